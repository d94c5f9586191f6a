// shortest_lengths through the built module in the stand-in host (the
// whole call: checks, the gathering of the weighted links, the outputs and
// the searches on the team), beside figures measured in the same run:
//   - all pairs of a 10,000-node random geometric network (mean degree
//     about 10, Euclidean lengths, W sparse) beside hop_distances(G) on the
//     same network and the floor of any n-by-n result (a fresh matrix
//     written once on the team);
//   - 1,000 rows of a 1,000,000-node random geometric network beside its
//     floor, one sequential pass over the links per source on the team
//     (what any search that reads every link must do) plus writing the
//     rows, and beside a plain breadth-first search from the same sources;
//   - per core, against igraph's Dijkstra (igraph_distances_dijkstra) on
//     the same rows when the bench was built with libigraph (its bits
//     compared too); otherwise one line says the peer is absent.
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "bench_graphs.h"
#include "standin/mex_loader.h"

#if defined(TOOLBOX_HAVE_IGRAPH)
#include <igraph.h>
#endif

namespace {

using clock_type = std::chrono::steady_clock;
const double inf = std::numeric_limits<double>::infinity();

double seconds_since(clock_type::time_point t0)
{
    return std::chrono::duration<double>(clock_type::now() - t0).count();
}

template <class F> double best_of(int runs, F f)
{
    double best = 1e300;
    for (int r = 0; r < runs; ++r) best = std::min(best, f());
    return best;
}

// W(a, b) = the Euclidean distance of a and b on every link, sparse, with
// the pattern of G (the network is symmetric).
standin::array_ptr euclidean_sparse(const bench_graphs::graph &g, std::vector<double> &wlink)
{
    wlink.resize(g.links());
    for (uint64_t k = 0; k < g.n; ++k)
        for (uint64_t e = g.jc[k]; e < g.jc[k + 1]; ++e) {
            const double dx = g.x[k] - g.x[g.ir[e]], dy = g.y[k] - g.y[g.ir[e]];
            wlink[e] = std::sqrt(dx * dx + dy * dy);
        }
    standin::array_ptr W = standin::sparse_raw(STANDIN_DOUBLE, g.n, g.n, g.links(), g.jc, g.ir);
    std::memcpy(standin_data(W.get()), wlink.data(), wlink.size() * sizeof(double));
    return W;
}

standin::array_ptr graph_of(const bench_graphs::graph &g)
{
    return standin::sparse_raw(STANDIN_DOUBLE, g.n, g.n, g.links(), g.jc, g.ir);
}

// One call, timed; the outputs of the last call are kept in *r.
double timed_call(const standin::mex_module &m, int nlhs, const std::vector<const mxArray *> &in,
                  standin::call_result *r)
{
    *r = standin::call_result();
    const auto t0 = clock_type::now();
    *r = m.call(nlhs, in);
    const double s = seconds_since(t0);
    if (r->failed) {
        std::fprintf(stderr, "%s: %s\n", r->error_id.c_str(), r->error_message.c_str());
        std::exit(1);
    }
    return s;
}

// A fresh zero-filled m-by-n matrix written once, column by column, on the team.
double output_floor(size_t m, size_t n)
{
    const auto t0 = clock_type::now();
    double *P = static_cast<double *>(std::calloc(m * n, sizeof(double)));
#pragma omp parallel for schedule(dynamic, 64)
    for (int64_t j = 0; j < (int64_t)n; ++j)
        for (size_t i = 0; i < m; ++i) P[i + (size_t)j * m] = 1.0;
    volatile double sink = P[m * n - 1];
    (void)sink;
    const double s = seconds_since(t0);
    std::free(P);
    return s;
}

// One sequential pass over every link (32-bit targets and weights) per
// source on the team: the reading that a search touching every link does.
double link_pass_floor(const bench_graphs::graph &g, const std::vector<double> &wlink, size_t sources)
{
    std::vector<uint32_t> to(g.ir.begin(), g.ir.end());
    const uint64_t E = g.links();
    const auto t0 = clock_type::now();
    double total = 0;
#pragma omp parallel for schedule(dynamic, 1) reduction(+ : total)
    for (int64_t s = 0; s < (int64_t)sources; ++s) {
        double sum = 0;
        uint64_t hash = 0;
        for (uint64_t e = 0; e < E; ++e) {
            sum += wlink[e];
            hash += to[e];
        }
        total += sum + (double)hash;
    }
    volatile double sink = total;
    (void)sink;
    return seconds_since(t0);
}

// A plain breadth-first search from each source on the team (32-bit
// queue, hop counts per thread; no output).
double bfs_peer(const bench_graphs::graph &g, const std::vector<uint64_t> &sources)
{
    const size_t n = g.n;
    const auto t0 = clock_type::now();
#pragma omp parallel
    {
        std::vector<uint32_t> queue(n), dist(n, UINT32_MAX);
#pragma omp for schedule(dynamic, 1)
        for (int64_t i = 0; i < (int64_t)sources.size(); ++i) {
            const uint64_t s = sources[(size_t)i];
            size_t head = 0, tail = 0;
            dist[s] = 0;
            queue[tail++] = (uint32_t)s;
            while (head < tail) {
                const uint32_t u = queue[head++];
                for (uint64_t e = g.jc[u]; e < g.jc[u + 1]; ++e) {
                    const uint64_t x = g.ir[e];
                    if (dist[x] == UINT32_MAX) {
                        dist[x] = dist[u] + 1;
                        queue[tail++] = (uint32_t)x;
                    }
                }
            }
            for (size_t k = 0; k < tail; ++k) dist[queue[k]] = UINT32_MAX;
        }
    }
    return seconds_since(t0);
}

standin::array_ptr sources_of(const std::vector<uint64_t> &s)
{
    std::vector<double> v;
    for (uint64_t x : s) v.push_back(double(x + 1));
    return standin::row_vector(v);
}

#if defined(TOOLBOX_HAVE_IGRAPH)
// igraph's Dijkstra from the same sources on one thread; its bits
// compared with the module's rows R (m-by-n).
void igraph_peer(const bench_graphs::graph &g, const std::vector<double> &wlink,
                 const std::vector<uint64_t> &sources, const std::vector<double> &R, double ours)
{
    igraph_vector_int_t edges;
    igraph_vector_int_init(&edges, 2 * (igraph_integer_t)g.links());
    igraph_vector_t weights;
    igraph_vector_init(&weights, (igraph_integer_t)g.links());
    for (uint64_t k = 0, e = 0; k < g.n; ++k)
        for (; e < g.jc[k + 1]; ++e) {
            VECTOR(edges)[2 * e] = (igraph_integer_t)k;
            VECTOR(edges)[2 * e + 1] = (igraph_integer_t)g.ir[e];
            VECTOR(weights)[e] = wlink[e];
        }
    igraph_t ig;
    igraph_create(&ig, &edges, (igraph_integer_t)g.n, IGRAPH_DIRECTED);
    igraph_vector_int_t from;
    igraph_vector_int_init(&from, (igraph_integer_t)sources.size());
    for (size_t i = 0; i < sources.size(); ++i) VECTOR(from)[i] = (igraph_integer_t)sources[i];
    igraph_matrix_t res;
    igraph_matrix_init(&res, 0, 0);
    const auto t0 = clock_type::now();
    igraph_distances_dijkstra(&ig, &res, igraph_vss_vector(&from), igraph_vss_all(), &weights,
                              IGRAPH_OUT);
    const double theirs = seconds_since(t0);
    const size_t m = sources.size();
    bool same = true;
    for (size_t r = 0; r < m && same; ++r)
        for (size_t x = 0; x < g.n && same; ++x) {
            const double a = MATRIX(res, r, x), b = R[r + x * m];
            same = std::memcmp(&a, &b, sizeof a) == 0;
        }
    std::printf(
        "  igraph_distances_dijkstra (igraph %s), same %zu rows, 1 thread: %.3f s, %.2f ms per source"
        " (shortest_lengths %.2f ms)%s\n",
        IGRAPH_VERSION, m, theirs, 1e3 * theirs / double(m), 1e3 * ours / double(m),
        same ? "; same bits" : "; BITS DIFFER");
    igraph_matrix_destroy(&res);
    igraph_vector_int_destroy(&from);
    igraph_destroy(&ig);
    igraph_vector_destroy(&weights);
    igraph_vector_int_destroy(&edges);
}
#endif

}  // namespace

int main(int argc, char **argv)
{
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    standin::mex_module sl(standin::module_path("matlab", "shortest_lengths.mexa64"));
    standin::mex_module hd(standin::module_path("matlab", "hop_distances.mexa64"));
    const int threads = omp_get_max_threads();
    std::printf("shortest_lengths through the stand-in host, %d threads (times in s)\n", threads);
    standin::call_result r;

    {
        const size_t n = quick ? 3000 : 10000;
        const bench_graphs::graph g = bench_graphs::random_geometric(n, 10.0, 11);
        std::vector<double> wlink;
        auto G = graph_of(g);
        auto W = euclidean_sparse(g, wlink);
        const double floor = best_of(3, [&] { return output_floor(n, n); });
        const double hops = best_of(3, [&] { return timed_call(hd, 1, {G.get()}, &r); });
        const double ours = best_of(3, [&] { return timed_call(sl, 1, {G.get(), W.get()}, &r); });
        const double both = best_of(3, [&] { return timed_call(sl, 2, {G.get(), W.get()}, &r); });
        std::printf("all pairs, %zu nodes, %zu links (random geometric, Euclidean W sparse):\n", n,
                    g.links());
        std::printf(
            "  shortest_lengths(G, W) %.3f   [D, H] %.3f   hop_distances(G) %.3f (ratio %.2f)   "
            "n-by-n written once %.3f\n",
            ours, both, hops, ours / hops, floor);
    }

    {
        const size_t n = quick ? 100000 : 1000000, m = quick ? 100 : 1000;
        const auto tg = clock_type::now();
        const bench_graphs::graph g = bench_graphs::random_geometric(n, 10.0, 12);
        std::vector<double> wlink;
        auto G = graph_of(g);
        auto W = euclidean_sparse(g, wlink);
        std::mt19937_64 rng(13);
        std::vector<uint64_t> src(m);
        for (uint64_t &s : src) s = rng() % n;
        auto S = sources_of(src);
        std::printf(
            "%zu rows, %zu nodes, %zu links (random geometric, Euclidean W sparse; built in %.1f):\n", m,
            n, g.links(), seconds_since(tg));
        const double ours = timed_call(sl, 1, {G.get(), W.get(), S.get()}, &r);
        r = standin::call_result();
        const double out = output_floor(m, n);
        const double links = link_pass_floor(g, wlink, m);
        const double bfs = bfs_peer(g, src);
        std::printf(
            "  shortest_lengths(G, W, sources) %.3f   floor: a pass over the links per source %.3f"
            " + the rows written %.3f = %.3f (ratio %.2f)   breadth-first search from the sources"
            " %.3f\n",
            ours, links, out, links + out, ours / (links + out), bfs);
        // Per core: a few rows on one thread, and igraph on the same rows.
        const size_t few = quick ? 5 : 20;
        std::vector<uint64_t> some(src.begin(), src.begin() + few);
        auto S1 = sources_of(some);
        omp_set_num_threads(1);
        auto S0 = sources_of({src[0]});
        const double fixed = timed_call(sl, 1, {G.get(), W.get(), S0.get()}, &r);
        const double one = timed_call(sl, 1, {G.get(), W.get(), S1.get()}, &r);
        omp_set_num_threads(threads);
        std::printf(
            "  1 thread, %zu rows: %.3f, %.2f ms per source (%.2f ms with the call's own cost of one row"
            " aside; %d threads: %.2f ms per source per thread)\n",
            few, one, 1e3 * one / double(few), 1e3 * (one - fixed) / double(few - 1), threads,
            1e3 * ours * threads / double(m));
#if defined(TOOLBOX_HAVE_IGRAPH)
        igraph_peer(g, wlink, some, standin::values(r.outputs[0].get()), one);
#else
        std::printf("  igraph: absent (libigraph not found by pkg-config when the bench was built)\n");
#endif
    }
    return 0;
}
