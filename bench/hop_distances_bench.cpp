// hop_distances through the built module in the stand-in host, so the
// figure covers the whole call: the checks, turning the links around,
// creating P and the searches on the team. Beside it, in the same run: the
// floor that no module returning P can beat (a fresh n-by-n matrix written
// once, on the same team), the same call on one thread, and the plain
// serial search of bench_graphs.h (one search per source, rows of P with
// stride n), whose bits the module must match.
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench_graphs.h"
#include "standin/mex_loader.h"

#if TOOLBOX_BENCH_IGRAPH
#include <igraph.h>
#endif

namespace {

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point t0)
{
    return std::chrono::duration<double>(clock_type::now() - t0).count();
}

// f returns the seconds of one run.
template <class F> double best_of(int runs, F f)
{
    double best = 1e300;
    for (int r = 0; r < runs; ++r) best = std::min(best, f());
    return best;
}

// A fresh zero-filled n-by-n matrix, as the host creates P, written once
// column by column on the team.
double output_floor(size_t n)
{
    return best_of(5, [&] {
        const auto t0 = clock_type::now();
        double *P = static_cast<double *>(std::calloc(n * n, sizeof(double)));
#pragma omp parallel for schedule(dynamic, 1)
        for (size_t j = 0; j < n; ++j)
            for (size_t i = 0; i < n; ++i) P[i + j * n] = 1.0;
        volatile double sink = P[n * n - 1];
        (void)sink;
        const double s = seconds_since(t0);
        std::free(P);
        return s;
    });
}

// n nodes, `links` distinct random pairs, both directions stored.
bench_graphs::graph random_links(size_t n, size_t links, uint64_t seed)
{
    std::mt19937_64 rng(seed);
    std::vector<std::pair<uint64_t, uint64_t>> edges;
    std::vector<std::vector<uint64_t>> seen(n);
    while (edges.size() < links) {
        uint64_t a = rng() % n, b = rng() % n;
        if (a == b) continue;
        if (a > b) std::swap(a, b);
        if (std::find(seen[a].begin(), seen[a].end(), b) != seen[a].end()) continue;
        seen[a].push_back(b);
        edges.push_back({a, b});
    }
    return bench_graphs::from_edges(n, edges);
}

void bench(const standin::mex_module &module, const std::string &what, const bench_graphs::graph &g,
           int threads)
{
    const size_t n = g.n;
    auto G = standin::sparse_pattern(n, g.column_lists());
    standin::call_result r;
    auto call = [&] {
        r = standin::call_result();  // the last P is destroyed outside the timing
        const auto t0 = clock_type::now();
        r = module.call(1, {G.get()});
        const double s = seconds_since(t0);
        if (r.failed) {
            std::fprintf(stderr, "%s: %s\n", r.error_id.c_str(), r.error_message.c_str());
            std::exit(1);
        }
        return s;
    };
    omp_set_num_threads(threads);
    const double floor = output_floor(n);
    const double all = best_of(5, call);
    omp_set_num_threads(1);
    const double one = best_of(3, call);
    const auto t0 = clock_type::now();
    const std::vector<double> want = bench_graphs::hop_distances(g); /* on one thread */
    const double serial = seconds_since(t0);
    omp_set_num_threads(threads);
    const std::vector<double> got = standin::values(r.outputs[0].get());
    const bool same = got.size() == want.size() &&
                      std::memcmp(got.data(), want.data(), got.size() * sizeof(double)) == 0;
    std::printf("  %-34s %9.4f s  (P alone %7.4f s; 1 thread %7.4f s; plain serial search %7.4f s)%s\n",
                what.c_str(), all, floor, one, serial, same ? "" : "  BITS DIFFER");
}

// The rows form on chosen sources: P = hop_distances(G, sources), m-by-n.
// Beside it, the floor of any call that returns those rows (a fresh m-by-n
// matrix written once on the team) and the plain serial search from 10 of
// the sources (one search per source, its row written with stride m),
// whose rows the module must match bit for bit.
void bench_rows(const standin::mex_module &module, const std::string &what, const bench_graphs::graph &g,
                size_t m, int threads)
{
    const size_t n = g.n;
    auto G = standin::sparse_pattern(n, g.column_lists());
    std::mt19937_64 rng(99);
    std::vector<double> s(m);
    for (double &x : s) x = double(1 + rng() % n);
    auto S = standin::row_vector(s);
    standin::call_result r;
    auto call = [&] {
        r = standin::call_result();
        const auto t0 = clock_type::now();
        r = module.call(1, {G.get(), S.get()});
        const double t = seconds_since(t0);
        if (r.failed) {
            std::fprintf(stderr, "%s: %s\n", r.error_id.c_str(), r.error_message.c_str());
            std::exit(1);
        }
        return t;
    };
    omp_set_num_threads(threads);
    const double floor = best_of(3, [&] {
        const auto t0 = clock_type::now();
        double *P = static_cast<double *>(std::calloc(m * n, sizeof(double)));
#pragma omp parallel for schedule(static)
        for (size_t j = 0; j < n; ++j)
            for (size_t i = 0; i < m; ++i) P[i + j * m] = 1.0;
        volatile double sink = P[m * n - 1];
        (void)sink;
        const double t = seconds_since(t0);
        std::free(P);
        return t;
    });
    const double all = best_of(3, call);
    const size_t few = std::min<size_t>(10, m);
    std::vector<double> want(few * n, 0.0);
    const auto t0 = clock_type::now();
    for (size_t k = 0; k < few; ++k) {
        std::vector<double> d(n, HUGE_VAL);
        std::vector<uint64_t> queue{uint64_t(s[k]) - 1};
        d[queue[0]] = 0.0;
        for (size_t head = 0; head < queue.size(); ++head) {
            const uint64_t u = queue[head];
            for (uint64_t e = g.jc[u]; e < g.jc[u + 1]; ++e)
                if (d[g.ir[e]] == HUGE_VAL) d[g.ir[e]] = d[u] + 1.0, queue.push_back(g.ir[e]);
        }
        for (size_t v = 0; v < n; ++v) want[k + v * few] = d[v];
    }
    const double serial = seconds_since(t0) * double(m) / double(few);
    const double *got = mxGetPr(r.outputs[0].get());
    bool same = true;
    for (size_t k = 0; k < few; ++k)
        for (size_t v = 0; v < n; ++v) same &= std::memcmp(&got[k + v * m], &want[k + v * few], 8) == 0;
    std::printf(
        "  %-34s %9.4f s  (the %zu rows alone %7.4f s; plain serial search %7.1f s for %zu "
        "sources, from %zu)%s\n",
        what.c_str(), all, m, floor, serial, m, few, same ? "" : "  BITS DIFFER");
    // Per core: the module on one thread and igraph's distances (its C
    // core, one thread) on the same 20 sources.
    const size_t k = std::min<size_t>(20, m);
    auto Sk = standin::row_vector(std::vector<double>(s.begin(), s.begin() + long(k)));
    omp_set_num_threads(1);
    standin::call_result one;
    const double ours = best_of(2, [&] {
        one = standin::call_result();
        const auto t1 = clock_type::now();
        one = module.call(1, {G.get(), Sk.get()});
        return seconds_since(t1);
    });
    omp_set_num_threads(threads);
#if TOOLBOX_BENCH_IGRAPH
    igraph_vector_int_t edges;
    igraph_vector_int_init(&edges, 0);
    for (size_t u = 0; u < n; ++u)
        for (uint64_t e = g.jc[u]; e < g.jc[u + 1]; ++e) {
            igraph_vector_int_push_back(&edges, (igraph_integer_t)u);
            igraph_vector_int_push_back(&edges, (igraph_integer_t)g.ir[e]);
        }
    igraph_t ig;
    igraph_create(&ig, &edges, (igraph_integer_t)n, IGRAPH_DIRECTED);
    igraph_vector_int_destroy(&edges);
    igraph_vector_int_t from;
    igraph_vector_int_init(&from, (igraph_integer_t)k);
    for (size_t i = 0; i < k; ++i) VECTOR(from)[i] = (igraph_integer_t)(s[i] - 1);
    igraph_matrix_t res;
    igraph_matrix_init(&res, 0, 0);
    const double theirs = best_of(2, [&] {
        const auto t1 = clock_type::now();
        igraph_distances(&ig, &res, igraph_vss_vector(&from), igraph_vss_all(), IGRAPH_OUT);
        return seconds_since(t1);
    });
    const double *mine = mxGetPr(one.outputs[0].get());
    bool agree = true;
    for (size_t i = 0; i < k; ++i)
        for (size_t v = 0; v < n; ++v) {
            const double d = MATRIX(res, (igraph_integer_t)i, (igraph_integer_t)v);
            agree &= (std::isinf(d) ? HUGE_VAL : d) == mine[i + v * k];
        }
    igraph_matrix_destroy(&res);
    igraph_vector_int_destroy(&from);
    igraph_destroy(&ig);
    std::printf(
        "  per core, %zu sources: the module on 1 thread %7.3f s, igraph_distances (igraph's C "
        "core, 1 thread) %7.3f s: igraph takes %.2fx the module's time%s\n",
        k, ours, theirs, theirs / ours, agree ? "" : "  DISTANCES DIFFER");
#else
    std::printf("  per core, %zu sources: the module on 1 thread %7.3f s (igraph not found: no peer)\n",
                k, ours);
#endif
}

}  // namespace

int main(int argc, char **argv)
{
    standin::mex_module module(standin::module_path("matlab", "hop_distances.mexa64"));
    const int threads = omp_get_max_threads();
    std::printf("hop_distances through the stand-in host, best of 5 calls, %d threads\n", threads);
    bench(module, "70-by-70 grid (4900 nodes)", bench_graphs::grid(70, 70), threads);
    bench(module, "10000 nodes, 50000 random links", random_links(10000, 50000, 17), threads);
    bench(module, "10000 nodes, pref. attachment m=5", bench_graphs::preferential_attachment(10000, 5, 5),
          threads);
    // The rows of 1000 sources (or argv[1]) of a million-node random
    // geometric network: P alone is 8 GB at 1000 sources.
    const size_t m = argc > 1 ? size_t(std::strtoull(argv[1], nullptr, 10)) : 1000;
    const bench_graphs::graph rgg = bench_graphs::random_geometric(1000000, 10, 21);
    std::printf("hop_distances(G, sources), %zu sources, %d threads; %zu nodes, mean degree %.2f:\n", m,
                threads, rgg.n, rgg.mean_degree());
    bench_rows(module, "random geometric, 10^6 nodes", rgg, m, threads);
    return 0;
}
