// minhop_avglen_fast on random geometric networks (about 10 neighbours per
// node, W the Euclidean link lengths, P the hop distances, a shuffled order):
//   n = 700: minhop_avglen and minhop_avglen_fast, both called through the
//     stand-in host, side by side, with the largest relative difference of
//     their means;
//   n = 2,000 and n = 20,000: minhop_avglen_fast alone (minhop_avglen would
//     visit some 3e13 to 2e16 and far more paths): the module call at 2,000, the
//     kernel at 20,000 (the stand-in host would copy its 3.2 GB matrices);
//   the rows form for 1,000 sources of a 200,000-node network with sparse W
//     (the kernel, R being 1.6 GB);
//   the exact fallback (correct rounding where the double-double bound
//     cannot decide): how many sources and means take it on each network
//     above, and its cost on adversarial weights of the 2,000-node network
//     (lengths that cancel; weights from 2^-1000 to 2^1000) beside the
//     time of the Euclidean weights in the same run.
// Beside each time: the links the dynamic programmes pushed along, per
// second and per core, and the one-thread time where it is short.
//
// The peer (case "peer"): igraph's betweenness centrality in its C core,
// which does the same breadth-first counting of shortest paths from each
// source plus a backward pass, on the same graphs in the same run, one
// thread each: grids, random geometric and preferential-attachment networks
// of 1,000 to 20,000 nodes, the rows form (a sample of sources, igraph's
// betweenness from the same sources to all targets) and the drop-in form
// (every source, igraph's full betweenness; up to 10,000 nodes, its three
// n-by-n matrices growing as n^2). Runs alternate between the two; the
// ratio igraph / ours is given as the median and the range over the runs.
// Then ours on every thread beside igraph's one. Built with igraph only
// where pkg-config finds it (the toolbox does not depend on it); otherwise
// one line says the peer is absent.
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "bench_graphs.h"
#include "minhop_avglen_fast.h"
#include "standin/mex_loader.h"

#if defined(TOOLBOX_BENCH_IGRAPH)
#include <igraph.h>
#endif

namespace {

double seconds_since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Smallest and median of `reps` timings.
struct timing {
    double best, median;
};
timing time_it(const std::function<void()> &fn, int reps)
{
    std::vector<double> times;
    for (int r = 0; r < reps; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        fn();
        times.push_back(seconds_since(t0));
    }
    std::sort(times.begin(), times.end());
    return {times.front(), times[times.size() / 2]};
}

// Link weights in adjacency order: the Euclidean length of each link.
std::vector<double> link_lengths(const bench_graphs::graph &g)
{
    std::vector<double> w(g.links());
    for (uint64_t k = 0; k < g.n; ++k)
        for (uint64_t e = g.jc[k]; e < g.jc[k + 1]; ++e) {
            const double dx = g.x[k] - g.x[g.ir[e]], dy = g.y[k] - g.y[g.ir[e]];
            w[e] = std::sqrt(dx * dx + dy * dy);
        }
    return w;
}

std::vector<double> shuffled_order(size_t n)
{
    std::vector<double> order(n);
    std::iota(order.begin(), order.end(), 1.0);
    std::shuffle(order.begin(), order.end(), std::mt19937_64(n));
    return order;
}

// The kernel of the drop-in form on its own: scratch, region, all sources.
struct kernel_run {
    std::vector<double> out;
    uint64_t links = 0;
    uint64_t exact_sources = 0, exact_targets = 0; /* taken by the exact fallback */
    int failure = MHF_OK;
};

kernel_run run_pairs(const bench_graphs::graph &g, const double *W, const double *P,
                     const std::vector<double> &order)
{
    const uint64_t n = g.n, T = team_max_threads();
    kernel_run r;
    r.out.assign(n * n, 0.0);
    std::vector<uint64_t> block((mhf_scratch_bytes(n, g.links(), T) + 7) / 8, 0), pos(n), target(n);
    std::vector<double> L(n, 0.0), wlink(g.links());
    std::vector<uint64_t> perm(n, 0), inv(n), jc2(n + 1), ir2(g.links());
    mhf_renumbered rg = {perm.data(), inv.data(), jc2.data(), ir2.data(), wlink.data()};
    std::vector<uint8_t> kind(n);
    mhf_slot *slots = mhf_scratch_slots(block.data(), n, g.links(), T);
    team_stop ts;
    team_stop_init(&ts, nullptr, nullptr);
    mhf_outcome outcome;
    outcome.item.store(UINT64_MAX);
    outcome.target = target.data();
    outcome.kind = kind.data();
    mhf_pairs(n, g.ir.data(), g.jc.data(), W, P, order.data(), r.out.data(), pos.data(), L.data(), &rg,
              slots, T, &ts, &outcome);
    for (uint64_t t = 0; t < T; ++t) {
        r.links += slots[t].links;
        r.exact_sources += slots[t].exact_sources;
        r.exact_targets += slots[t].exact_targets;
    }
    if (outcome.item.load() != UINT64_MAX) r.failure = kind[outcome.item.load()];
    return r;
}

void report_fallback(const kernel_run &r, uint64_t sources)
{
    std::printf("    exact fallback: %llu of %llu sources, %llu means\n",
                (unsigned long long)r.exact_sources, (unsigned long long)sources,
                (unsigned long long)r.exact_targets);
}

void report_links(const char *label, timing tm, uint64_t links, int threads)
{
    std::printf(
        "    %-34s %8.3f s (median %.3f), %.3g links, %.0f M links/s, %.1f ns per link per core\n", label,
        tm.best, tm.median, double(links), 1e-6 * double(links) / tm.best,
        1e9 * tm.best * threads / double(links));
}

int side_by_side(int n_nodes)
{
    const int threads = omp_get_max_threads();
    bench_graphs::graph g = bench_graphs::random_geometric(n_nodes, 10.0, 7);
    const size_t n = g.n;
    std::printf("  random geometric, n = %zu, %zu links, mean degree %.2f, %d threads\n", n, g.links(),
                g.mean_degree(), threads);
    auto G = standin::sparse_pattern(n, g.column_lists());
    auto W = standin::dense_square(n, bench_graphs::euclidean_distances(g));
    auto P = standin::dense_square(n, bench_graphs::hop_distances(g));
    auto order = standin::row_vector(shuffled_order(n));
    standin::mex_module slow(standin::module_path("matlab", "minhop_avglen.mexa64"));
    standin::mex_module fast(standin::module_path("matlab", "minhop_avglen_fast.mexa64"));
    standin::call_result rs, rf;
    const timing ts = time_it([&] { rs = slow.call(1, {G.get(), W.get(), P.get(), order.get()}); }, 3);
    const timing tf = time_it([&] { rf = fast.call(1, {G.get(), W.get(), P.get(), order.get()}); }, 5);
    if (rs.failed || rf.failed) {
        std::fprintf(stderr, "call failed: %s %s\n", rs.error_message.c_str(), rf.error_message.c_str());
        return 1;
    }
    const std::vector<double> a = standin::values(rs.outputs[0].get()),
                              b = standin::values(rf.outputs[0].get());
    double worst = 0;
    size_t nan_mismatch = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::isnan(a[i]) != std::isnan(b[i])) ++nan_mismatch;
        if (std::isfinite(a[i]) && a[i] != 0)
            worst = std::max(worst, std::fabs(a[i] - b[i]) / std::fabs(a[i]));
    }
    std::printf("    minhop_avglen (module call)        %8.3f s (median %.3f)\n", ts.best, ts.median);
    std::printf("    minhop_avglen_fast (module call)   %8.3f s (median %.3f): %.0fx faster\n", tf.best,
                tf.median, ts.best / tf.best);
    std::printf("    largest relative difference of the means: %.2g; NaN in one only: %zu\n", worst,
                nan_mismatch);
    return nan_mismatch != 0;
}

int pairs_alone(int n_nodes, bool module_call)
{
    const int threads = omp_get_max_threads();
    bench_graphs::graph g = bench_graphs::random_geometric(n_nodes, 10.0, 11);
    const size_t n = g.n;
    std::printf("  random geometric, n = %zu, %zu links, mean degree %.2f\n", n, g.links(),
                g.mean_degree());
    const std::vector<double> order = shuffled_order(n);
    std::vector<double> P = bench_graphs::hop_distances(g);
    const std::vector<double> w = link_lengths(g);
    // The kernel reads W only where G stores a link: a W that holds the
    // lengths there (and 0 elsewhere) is the Euclidean W for it.
    std::vector<double> W(n * n, 0.0);
    for (uint64_t k = 0; k < n; ++k)
        for (uint64_t e = g.jc[k]; e < g.jc[k + 1]; ++e) W[k + g.ir[e] * n] = w[e];
    int failures = 0;
    if (module_call) {
        auto G = standin::sparse_pattern(n, g.column_lists());
        auto Wa = standin::dense_square(n, W), Pa = standin::dense_square(n, P);
        auto oa = standin::row_vector(order);
        standin::mex_module fast(standin::module_path("matlab", "minhop_avglen_fast.mexa64"));
        standin::call_result rf;
        const timing tm = time_it([&] { rf = fast.call(1, {G.get(), Wa.get(), Pa.get(), oa.get()}); }, 5);
        failures += rf.failed;
        std::printf("    minhop_avglen_fast (module call)   %8.3f s (median %.3f), %d threads\n", tm.best,
                    tm.median, threads);
    }
    kernel_run r;
    const timing tk = time_it([&] { r = run_pairs(g, W.data(), P.data(), order); }, module_call ? 5 : 2);
    failures += r.failure != MHF_OK;
    report_links("kernel", tk, r.links, threads);
    report_fallback(r, n);
    if (n <= 2000) {
        omp_set_num_threads(1);
        kernel_run one;
        const timing t1 = time_it([&] { one = run_pairs(g, W.data(), P.data(), order); }, 1);
        omp_set_num_threads(threads);
        report_links("kernel, 1 thread", t1, one.links, 1);
        std::printf(
            "    1 thread against %d: %.1fx; same bits: %s\n", threads, t1.best / tk.best,
            std::memcmp(one.out.data(), r.out.data(), n * n * sizeof(double)) == 0 ? "yes" : "NO");
        failures += std::memcmp(one.out.data(), r.out.data(), n * n * sizeof(double)) != 0;
    }
    return failures;
}

int rows_sparse(int n_nodes, int sources)
{
    const int threads = omp_get_max_threads();
    bench_graphs::graph g = bench_graphs::random_geometric(n_nodes, 10.0, 13);
    const size_t n = g.n, m = sources;
    std::printf(
        "  rows form, random geometric, n = %zu, %zu links, mean degree %.2f, %zu sources, sparse W\n", n,
        g.links(), g.mean_degree(), m);
    // W sparse with G's pattern (columns sorted), W(a, b) the length of a-b.
    const std::vector<double> w = link_lengths(g);
    std::vector<double> Wpr(g.links());
    for (uint64_t b = 0; b < n; ++b)
        for (uint64_t e = g.jc[b]; e < g.jc[b + 1]; ++e) Wpr[e] = w[e]; /* symmetric lengths */
    std::vector<double> src(m);
    std::mt19937_64 rng(5);
    for (double &s : src) s = double(1 + rng() % n);
    const uint64_t T = team_max_threads();
    std::vector<uint64_t> block((mhf_scratch_bytes(n, g.links(), T) + 7) / 8, 0), target(m);
    std::vector<uint8_t> kind(m);
    std::vector<double> wlink(g.links());
    std::vector<uint64_t> perm(n), inv(n), jc2(n + 1), ir2(g.links());
    std::vector<double> R;
    uint64_t links = 0, exact_sources = 0, exact_targets = 0;
    bool failed = false;
    const timing tm = time_it(
        [&] {
            R.assign(m * n, 0.0);
            mhf_slot *slots = mhf_scratch_slots(block.data(), n, g.links(), T);
            team_stop ts;
            team_stop_init(&ts, nullptr, nullptr);
            mhf_outcome outcome;
            outcome.item.store(UINT64_MAX);
            outcome.target = target.data();
            outcome.kind = kind.data();
            std::fill(perm.begin(), perm.end(), 0);
            mhf_renumbered rg = {perm.data(), inv.data(), jc2.data(), ir2.data(), wlink.data()};
            mhf_rows(n, g.ir.data(), g.jc.data(), nullptr, g.ir.data(), g.jc.data(), Wpr.data(),
                     src.data(), m, R.data(), &rg, slots, T, &ts, &outcome);
            links = exact_sources = exact_targets = 0;
            for (uint64_t t = 0; t < T; ++t) {
                links += slots[t].links;
                exact_sources += slots[t].exact_sources;
                exact_targets += slots[t].exact_targets;
            }
            failed = outcome.item.load() != UINT64_MAX;
        },
        3);
    report_links("kernel (R zeroed inside the timing)", tm, links, threads);
    std::printf("    exact fallback: %llu of %zu sources, %llu means\n",
                (unsigned long long)exact_sources, m, (unsigned long long)exact_targets);
    // The floor: zeroing R and writing every element once, in the order the
    // rows are written (one strided pass per source).
    const timing tw = time_it(
        [&] {
            R.assign(m * n, 0.0);
#pragma omp parallel for schedule(dynamic, 1)
            for (size_t k = 0; k < m; ++k)
                for (size_t x = 0; x < n; ++x) R[k + x * m] = double(x);
        },
        3);
    std::printf("    floor: zero R, write it row by row   %8.3f s (median %.3f)\n", tw.best, tw.median);
    return failed;
}

// The exact fallback on adversarial weights of one 2,000-node network, the
// drop-in kernel, beside the Euclidean weights of the same network:
//   lengths that cancel: W(a, b) = 2^40 (h(b) - h(a)) + the Euclidean
//     length, h(v) = +1 or -1 at random: the weights alternate in sign
//     along a path (+-2^41 on every link between the two kinds of node)
//     and its length telescopes to 2^40 (h(t) - h(s)) + its Euclidean
//     length, for half the pairs 2^-40 of the sum of its |w|;
//   weights from 2^-1000 to 2^1000: each Euclidean length times 2^j, j a
//     random whole number in -1000 .. 1000.
int fallback_cost(int n_nodes)
{
    const int threads = omp_get_max_threads();
    bench_graphs::graph g = bench_graphs::random_geometric(n_nodes, 10.0, 11);
    const size_t n = g.n;
    std::printf("  exact fallback, random geometric, n = %zu, %zu links, drop-in kernel, %d threads\n", n,
                g.links(), threads);
    const std::vector<double> order = shuffled_order(n);
    std::vector<double> P = bench_graphs::hop_distances(g);
    const std::vector<double> w = link_lengths(g);
    std::mt19937_64 rng(17);
    std::vector<double> h(n);
    for (double &v : h) v = rng() % 2 ? 1.0 : -1.0;
    struct weights {
        const char *label;
        std::function<double(uint64_t k, uint64_t b, uint64_t e)> w;
    } cases[] = {
        {"Euclidean (the fast path)", [&](uint64_t, uint64_t, uint64_t e) { return w[e]; }},
        {"lengths that cancel",
         [&](uint64_t k, uint64_t b, uint64_t e) { return 0x1p40 * (h[b] - h[k]) + w[e]; }},
        {"weights from 2^-1000 to 2^1000",
         [&](uint64_t, uint64_t, uint64_t e) { return std::ldexp(w[e], int(rng() % 2001) - 1000); }},
    };
    int failures = 0;
    double fast = 0;
    for (const weights &c : cases) {
        std::vector<double> W(n * n, 0.0);
        for (uint64_t k = 0; k < n; ++k)
            for (uint64_t e = g.jc[k]; e < g.jc[k + 1]; ++e) W[k + g.ir[e] * n] = c.w(k, g.ir[e], e);
        kernel_run r;
        const timing tk =
            time_it([&] { r = run_pairs(g, W.data(), P.data(), order); }, fast == 0 ? 5 : 2);
        failures += r.failure != MHF_OK;
        if (fast == 0) fast = tk.best;
        std::printf("    %-34s %8.3f s (median %.3f), %.1fx the fast path\n", c.label, tk.best, tk.median,
                    tk.best / fast);
        report_fallback(r, n);
    }
    return failures;
}

#if defined(TOOLBOX_BENCH_IGRAPH)
// One network of the peer comparison, with one weight per stored link
// (symmetric: the two directions of a link weigh the same).
struct peer_net {
    std::string label;
    bench_graphs::graph g;
    std::vector<double> wlink;
};

peer_net peer_network(const char *kind, size_t n)
{
    peer_net p;
    char label[96];
    if (std::strcmp(kind, "grid") == 0) {
        const size_t side = (size_t)std::lround(std::sqrt(double(n)));
        p.g = bench_graphs::grid(side, side);
        std::snprintf(label, sizeof label, "grid %zux%zu", side, side);
    } else if (std::strcmp(kind, "geometric") == 0) {
        p.g = bench_graphs::random_geometric(n, 10.0, 23);
        std::snprintf(label, sizeof label, "random geometric n = %zu", n);
    } else {
        p.g = bench_graphs::preferential_attachment(n, 3, 29);
        std::snprintf(label, sizeof label, "pref. attachment n = %zu", n);
    }
    p.label = label;
    const bench_graphs::graph &g = p.g;
    p.wlink.assign(g.links(), 0.0);
    if (!g.x.empty()) {
        p.wlink = link_lengths(g);
    } else {
        // Uniform in [0.01, 1) per link {a, b}, drawn at its stored a -> b
        // with a < b and copied to b -> a.
        std::mt19937_64 rng(31);
        std::uniform_real_distribution<double> value(0.01, 1.0);
        for (uint64_t k = 0; k < g.n; ++k)
            for (uint64_t e = g.jc[k]; e < g.jc[k + 1]; ++e)
                if (g.ir[e] > k) p.wlink[e] = value(rng);
        for (uint64_t k = 0; k < g.n; ++k)
            for (uint64_t e = g.jc[k]; e < g.jc[k + 1]; ++e)
                if (g.ir[e] < k) {
                    const uint64_t b = g.ir[e];
                    const uint64_t *at = std::lower_bound(&g.ir[g.jc[b]], &g.ir[g.jc[b + 1]], k);
                    p.wlink[e] = p.wlink[(uint64_t)(at - g.ir.data())];
                }
    }
    return p;
}

// The same graph for igraph: each undirected link once.
struct peer_igraph {
    igraph_t g;
    explicit peer_igraph(const bench_graphs::graph &bg)
    {
        igraph_vector_int_t edges;
        igraph_vector_int_init(&edges, 0);
        for (uint64_t k = 0; k < bg.n; ++k)
            for (uint64_t e = bg.jc[k]; e < bg.jc[k + 1]; ++e)
                if (bg.ir[e] > k) {
                    igraph_vector_int_push_back(&edges, (igraph_integer_t)k);
                    igraph_vector_int_push_back(&edges, (igraph_integer_t)bg.ir[e]);
                }
        igraph_create(&g, &edges, (igraph_integer_t)bg.n, IGRAPH_UNDIRECTED);
        igraph_vector_int_destroy(&edges);
    }
    ~peer_igraph() { igraph_destroy(&g); }
    // Betweenness from the given sources (all nodes when null) to all targets.
    void betweenness(const std::vector<double> *sources)
    {
        igraph_vector_t res;
        igraph_vector_init(&res, 0);
        if (sources == nullptr) {
            igraph_betweenness(&g, &res, igraph_vss_all(), IGRAPH_UNDIRECTED, nullptr);
        } else {
            igraph_vector_int_t src;
            igraph_vector_int_init(&src, (igraph_integer_t)sources->size());
            for (size_t i = 0; i < sources->size(); ++i)
                VECTOR(src)[i] = (igraph_integer_t)((*sources)[i] - 1);
            igraph_betweenness_subset(&g, &res, igraph_vss_all(), IGRAPH_UNDIRECTED,
                                      igraph_vss_vector(&src), igraph_vss_all(), nullptr);
            igraph_vector_int_destroy(&src);
        }
        igraph_vector_destroy(&res);
    }
};

// Ours, the rows form for the given sources (sparse W), T threads: the
// links pushed, and into *exact the sources and means the exact fallback
// took (when not null).
uint64_t peer_rows(const peer_net &p, const std::vector<double> &src, uint64_t T,
                   uint64_t *exact = nullptr)
{
    const bench_graphs::graph &g = p.g;
    const uint64_t n = g.n, m = src.size(), E = g.links();
    std::vector<uint64_t> block((mhf_scratch_bytes(n, E, T) + 7) / 8, 0), target(m);
    std::vector<uint8_t> kind(m);
    std::vector<double> wlink(E), R(m * n, 0.0);
    std::vector<uint64_t> perm(n, 0), inv(n), jc2(n + 1), ir2(E);
    mhf_slot *slots = mhf_scratch_slots(block.data(), n, E, T);
    team_stop ts;
    team_stop_init(&ts, nullptr, nullptr);
    mhf_outcome outcome;
    outcome.item.store(UINT64_MAX);
    outcome.target = target.data();
    outcome.kind = kind.data();
    mhf_renumbered rg = {perm.data(), inv.data(), jc2.data(), ir2.data(), wlink.data()};
    mhf_rows(n, g.ir.data(), g.jc.data(), nullptr, g.ir.data(), g.jc.data(), p.wlink.data(), src.data(),
             m, R.data(), &rg, slots, T, &ts, &outcome);
    uint64_t links = 0;
    for (uint64_t t = 0; t < T; ++t) {
        links += slots[t].links;
        if (exact != nullptr) exact[0] += slots[t].exact_sources, exact[1] += slots[t].exact_targets;
    }
    if (outcome.item.load() != UINT64_MAX) std::printf("    FAILED: the rows form refused a source\n");
    return links;
}

// Runs a and b alternately `runs` times; prints their medians and the ratio
// b / a (median, smallest, largest over the runs).
void peer_compare(const char *what, const std::function<void()> &ours, const std::function<void()> &peer,
                  int runs, double *median_ratio)
{
    std::vector<double> ta, tb, ratio;
    for (int r = 0; r < runs; ++r) {
        auto t0 = std::chrono::steady_clock::now();
        ours();
        ta.push_back(seconds_since(t0));
        t0 = std::chrono::steady_clock::now();
        peer();
        tb.push_back(seconds_since(t0));
        ratio.push_back(tb.back() / ta.back());
    }
    std::sort(ta.begin(), ta.end());
    std::sort(tb.begin(), tb.end());
    std::sort(ratio.begin(), ratio.end());
    *median_ratio = ratio[ratio.size() / 2];
    std::printf("    %-8s ours %8.4f s, igraph %8.4f s: igraph / ours %.2fx (%.2f-%.2f)\n", what,
                ta[ta.size() / 2], tb[tb.size() / 2], *median_ratio, ratio.front(), ratio.back());
}

int peer_case(const char *kind, size_t n_nodes, bool rows_only)
{
    const peer_net p = peer_network(kind, n_nodes);
    const bench_graphs::graph &g = p.g;
    const uint64_t n = g.n, threads = team_max_threads();
    std::printf("  %s, %zu links, mean degree %.2f\n", p.label.c_str(), g.links(), g.mean_degree());
    peer_igraph ig(g);
    // Rows: up to 1,000 sources, spread over the nodes.
    const size_t m = std::min<size_t>(n, 1000);
    std::vector<double> src(m);
    for (size_t i = 0; i < m; ++i) src[i] = double(1 + (i * n) / m);
    double ratio = 0;
    const int runs = n <= 5000 ? 5 : 3;
    omp_set_num_threads(1);
    uint64_t links = 0;
    char what[32];
    std::snprintf(what, sizeof what, "rows %zu", m);
    peer_compare(
        what, [&] { links = peer_rows(p, src, 1); }, [&] { ig.betweenness(m == n ? nullptr : &src); },
        runs, &ratio);
    // Drop-in: every source.
    std::vector<double> W, P, order;
    if (n <= 10000 && !rows_only) {
        W.assign(n * n, 0.0);
        for (uint64_t k = 0; k < n; ++k)
            for (uint64_t e = g.jc[k]; e < g.jc[k + 1]; ++e) W[k + g.ir[e] * n] = p.wlink[e];
        omp_set_num_threads((int)threads);
        P = bench_graphs::hop_distances(g);
        omp_set_num_threads(1);
        order = shuffled_order(n);
        peer_compare(
            "drop-in", [&] { run_pairs(g, W.data(), P.data(), order); }, [&] { ig.betweenness(nullptr); },
            n <= 5000 ? 3 : 1, &ratio);
    }
    // Every thread against igraph's one.
    omp_set_num_threads((int)threads);
    const timing tr = time_it([&] { peer_rows(p, src, threads); }, 3);
    std::printf("    rows on %llu threads %8.4f s", (unsigned long long)threads, tr.median);
    if (!W.empty()) {
        const timing td = time_it([&] { run_pairs(g, W.data(), P.data(), order); }, 3);
        std::printf(", drop-in on %llu threads %8.4f s", (unsigned long long)threads, td.median);
    }
    uint64_t exact[2] = {0, 0};
    peer_rows(p, src, threads, exact);
    std::printf(" (%.3g links pushed by the rows; the exact fallback took %llu sources, %llu means)\n",
                double(links), (unsigned long long)exact[0], (unsigned long long)exact[1]);
    return 0;
}
#endif

// only: "" for every network, else "KIND" or "KIND:N" (one network), with
// ":rows" after it for the rows form alone (to profile it).
int peer_all(std::string only)
{
    const std::string suffix = ":rows";
    const bool rows_only = only.size() > suffix.size() &&
                           only.compare(only.size() - suffix.size(), suffix.size(), suffix) == 0;
    if (rows_only) only.resize(only.size() - suffix.size());
#if defined(TOOLBOX_BENCH_IGRAPH)
    std::printf("  igraph %s betweenness as the peer, one thread each (15-core machine, shared)\n",
                IGRAPH_VERSION);
    int failures = 0;
    for (const char *kind : {"grid", "geometric", "attachment"})
        for (size_t n : {1000, 5000, 20000}) {
            const std::string name = kind, sized = name + ":" + std::to_string(n);
            if (only.empty() || only == name || only == sized) failures += peer_case(kind, n, rows_only);
        }
    return failures;
#else
    (void)only;
    std::printf("  peer absent: igraph was not found by pkg-config when this benchmark was built\n");
    return 0;
#endif
}

}  // namespace

// With no argument every case runs; with arguments only the named ones
// (700, 2000, 20000, rows, fallback, peer; peer=KIND or peer=KIND:N for one
// kind of network, grid, geometric or attachment, or one network of it;
// peer=KIND:N:rows for its rows form alone).
int main(int argc, char **argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    auto wanted = [&](const char *name) {
        if (argc == 1) return true;
        for (int i = 1; i < argc; ++i)
            if (std::strcmp(argv[i], name) == 0) return true;
        return false;
    };
    std::printf("minhop_avglen_fast benchmark (%d threads)\n", omp_get_max_threads());
    int failures = 0;
    if (wanted("700")) failures += side_by_side(700);
    if (wanted("2000")) failures += pairs_alone(2000, true);
    if (wanted("20000")) failures += pairs_alone(20000, false);
    if (wanted("rows")) failures += rows_sparse(200000, 1000);
    if (wanted("fallback")) failures += fallback_cost(2000);
    if (wanted("peer")) failures += peer_all("");
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "peer=", 5) == 0) failures += peer_all(argv[i] + 5);
    if (failures) std::printf("FAILURES: %d\n", failures);
    return failures != 0;
}
