// minhop_avglen on the networks it is meant for, P their hop distances:
//   a random geometric graph, n = 300, mean degree 10, W Euclidean (real
//     weights: the shortest-path search, whose work is the number of counted
//     path prefixes);
//   a preferential-attachment graph, n = 5,000, 3 links per new node, with 5
//     isolated nodes (so P holds +Inf and most bounds are unlimited), W
//     random;
//   a 20-by-20 grid with unit weights (exact counting; about 3.5e10 paths
//     between opposite corners);
//   a 5-by-7 grid with an isolated node, small enough for the full search
//     (which then visits every simple path), for the speed-up.
// The module is timed through the stand-in host (the whole call: Out, the
// scratch, the bounds, the gather, the parallel loop). The kernel is then
// run on its own with the same team to report the path prefixes visited and
// which path each source took, on one thread for the cost per prefix on one
// core, and with the full search where that finishes; all must agree bit
// for bit with the module. Beside the module: the floor of any call (the
// team reads P and writes a fresh Out once), the module on one thread, and
// at the end how soon an interrupt stops an endless call.
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "bench_graphs.h"
#include "minhop_avglen.h"
#include "standin/mex_loader.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Median of at least `reps` timings, repeating while the total is under a
// second (at most 50).
double median_seconds(const std::function<void()> &fn, int reps)
{
    std::vector<double> times;
    double total = 0;
    while ((int)times.size() < reps || (total < 1.0 && times.size() < 50)) {
        const auto t0 = std::chrono::steady_clock::now();
        fn();
        times.push_back(seconds_since(t0));
        total += times.back();
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

struct kernel_run {
    std::vector<double> out;
    uint64_t visited = 0;
    uint64_t took[4] = {0, 0, 0, 0};
    double seconds = 0;
};

struct problem {
    std::string name;
    bench_graphs::graph g;
    standin::array_ptr G, W, P, order;
};

// The entry point's work, timed from compute_L to the end of the region.
kernel_run run_kernel(const problem &p, minhop_method method)
{
    const uint64_t n = p.g.n, E = p.g.links();
    const uint64_t T = (uint64_t)omp_get_max_threads();
    const double *W = mxGetPr(p.W.get()), *P = mxGetPr(p.P.get()), *order = mxGetPr(p.order.get());
    kernel_run r;
    r.out.assign(n * n, 0.0);
    std::vector<double> L(n, 0.0), wlink(E);
    std::vector<uint8_t> took(n, 0);
    std::vector<uint64_t> position(n);
    std::vector<uint64_t> block((minhop_scratch_bytes(n, E, T) + 7) / 8, 0);
    const auto t0 = std::chrono::steady_clock::now();
    compute_L_team(n, P, order, L.data(), position.data(), (uint64_t)omp_get_max_threads());
    minhop_slot *slots = minhop_scratch_slots(block.data(), n, E, T);
    r.visited = minhop_all_sources(n, p.g.ir.data(), p.g.jc.data(), W, P, order, r.out.data(),
                                 L.data(), wlink.data(), slots, T, method, minhop_block_for(n),
                                 took.data(), nullptr);
    r.seconds = seconds_since(t0);
    for (uint8_t t : took) r.took[t] += 1;
    return r;
}

problem make_problem(std::string name, bench_graphs::graph g, std::vector<double> W)
{
    const size_t n = g.n;
    std::vector<double> order(n);
    std::iota(order.begin(), order.end(), 1.0);
    std::shuffle(order.begin(), order.end(), std::mt19937_64(n));
    problem p{std::move(name), std::move(g), {}, {}, {}, {}};
    p.G = standin::sparse_pattern(n, p.g.column_lists());
    p.W = standin::dense_square(n, W);
    W.clear();
    W.shrink_to_fit();
    p.P = standin::dense_square(n, bench_graphs::hop_distances(p.g));
    p.order = standin::row_vector(order);
    return p;
}

// Random weights on the links, the same both ways.
std::vector<double> random_link_weights(const bench_graphs::graph &g, uint64_t seed)
{
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> value(0.01, 1.0);
    std::vector<double> W(g.n * g.n, 0.0);
    for (uint64_t k = 0; k < g.n; ++k)
        for (uint64_t e = g.jc[k]; e < g.jc[k + 1]; ++e)
            if (g.ir[e] > k) W[k + g.ir[e] * g.n] = W[g.ir[e] + k * g.n] = value(rng);
    return W;
}

std::vector<double> unit_link_weights(const bench_graphs::graph &g)
{
    std::vector<double> W(g.n * g.n, 0.0);
    for (uint64_t k = 0; k < g.n; ++k)
        for (uint64_t e = g.jc[k]; e < g.jc[k + 1]; ++e) W[k + g.ir[e] * g.n] = 1.0;
    return W;
}

bool same(const std::vector<double> &a, const double *b)
{
    return std::memcmp(a.data(), b, a.size() * sizeof(double)) == 0;
}

void report(const char *label, const kernel_run &r, int threads)
{
    std::printf("    %-22s %9.3g s, %11llu prefixes, paths: %llu full, %llu shortest, %llu counting",
                label, r.seconds, (unsigned long long)r.visited, (unsigned long long)r.took[1],
                (unsigned long long)r.took[2], (unsigned long long)r.took[3]);
    if (r.visited > 0)
        std::printf("; %.2f ns per prefix (%.1f core-ns on %d threads)",
                    1e9 * r.seconds / double(r.visited),
                    1e9 * r.seconds * threads / double(r.visited), threads);
    std::printf("\n");
}

// What any call must at least do with the memory: read P once and write
// Out once, a fresh zero-filled n-by-n matrix as the host gives it (its
// pages are first touched here), on the same team, column by column.
void streaming_floor(const problem &p)
{
    const uint64_t n = p.g.n;
    const double *P = mxGetPr(p.P.get());
    double *out = static_cast<double *>(std::calloc(n * n, sizeof(double)));
    if (out == nullptr) std::exit(1);
#pragma omp parallel for schedule(static)
    for (uint64_t k = 0; k < n; ++k)
        for (uint64_t v = 0; v < n; ++v) out[v + k * n] = P[v + k * n] + 1.0;
    volatile double keep = out[n * n / 2];
    (void)keep;
    std::free(out);
}

// How soon a call notices an interrupt: the stand-in host's query turns
// true 0.3 s after the call starts, on calls that would run for years.
void interrupt_latency(const standin::mex_module &module)
{
    const int threads = omp_get_max_threads();
    std::printf("  interrupt latency (the host's query turns true 0.3 s into an endless call), %d threads\n",
                threads);
    // K14 and an isolated node, P 2 off the diagonal (a whole number above
    // the hop distance: the full search, over every simple path of K14),
    // and a 30-by-30 grid with random weights (about 3e16 hop-shortest paths
    // between opposite corners).
    std::vector<std::pair<uint64_t, uint64_t>> k14;
    for (uint64_t a = 0; a < 14; ++a)
        for (uint64_t b = a + 1; b < 14; ++b) k14.push_back({a, b});
    bench_graphs::graph complete = bench_graphs::from_edges(14, k14);
    bench_graphs::add_isolated_nodes(complete, 1);
    std::vector<double> Pk(15 * 15, 2.0);
    for (uint64_t a = 0; a < 15; ++a) {
        Pk[a + a * 15] = 0;
        if (a < 14) Pk[a + 14 * 15] = Pk[14 + a * 15] = std::numeric_limits<double>::infinity();
    }
    const bench_graphs::graph grid = bench_graphs::grid(30, 30);
    struct endless {
        const char *name;
        const bench_graphs::graph *g;
        std::vector<double> W, P;
    } cases[] = {{"full search, K14 + 1 isolated", &complete, random_link_weights(complete, 3), Pk},
                 {"shortest-path search, 30-by-30 grid, W random", &grid, random_link_weights(grid, 5),
                  bench_graphs::hop_distances(grid)}};
    for (const endless &c : cases) {
        const size_t n = c.g->n;
        std::vector<double> ord(n);
        std::iota(ord.begin(), ord.end(), 1.0);
        auto G = standin::sparse_pattern(n, c.g->column_lists());
        auto W = standin::dense_square(n, c.W), P = standin::dense_square(n, c.P);
        auto order = standin::row_vector(ord);
        std::vector<double> late;
        for (int rep = 0; rep < 5; ++rep) {
            const auto t0 = std::chrono::steady_clock::now();
            standin_interrupt_after_seconds(0.3);
            const standin::call_result r = module.call(1, {G.get(), W.get(), P.get(), order.get()});
            late.push_back(seconds_since(t0) - 0.3);
            standin_interrupt_disarm();
            if (!r.failed || r.error_id != "minhop_avglen:interrupted" || r.blocks_left != 0) {
                std::fprintf(stderr, "not interrupted cleanly: %s\n", r.error_id.c_str());
                std::exit(1);
            }
        }
        std::sort(late.begin(), late.end());
        std::printf("    %-46s stops %.2g s after the query turns true (median of 5; max %.2g s)\n",
                    c.name, late[2], late[4]);
    }
}

struct plan {
    bool one_thread;  // also run the kernel on one thread
    bool full;        // also run the full search for every source
};

int bench(const standin::mex_module &module, const problem &p, plan what)
{
    const int threads = omp_get_max_threads();
    std::printf("  %s: n = %zu, %zu links, mean degree %.2f\n", p.name.c_str(), p.g.n,
                p.g.links(), p.g.mean_degree());
    standin::call_result last;
    auto call = [&] {
        last = module.call(1, {p.G.get(), p.W.get(), p.P.get(), p.order.get()});
        if (last.failed || last.blocks_left != 0) {
            std::fprintf(stderr, "call failed or leaked: %s\n", last.error_message.c_str());
            std::exit(1);
        }
    };
    call();  // warm-up
    const double module_seconds = median_seconds(call, 3);
    std::printf("    module                 %9.3g s per call (median), %d threads\n",
                module_seconds, threads);
    const std::vector<double> module_bits(mxGetPr(last.outputs[0].get()),
                                          mxGetPr(last.outputs[0].get()) + p.g.n * p.g.n);
    const double *module_out = module_bits.data();
    const double floor_seconds = median_seconds([&] { streaming_floor(p); }, 3);
    std::printf("    floor                  %9.3g s: the team reads P once and writes a fresh n-by-n matrix once\n",
                floor_seconds);

    int failures = 0;
    const kernel_run chosen = run_kernel(p, MINHOP_CHOOSE);
    report("kernel", chosen, threads);
    failures += !same(chosen.out, module_out);
    if (chosen.took[3] > 0 && what.full) {
        const kernel_run shortest = run_kernel(p, MINHOP_NO_COUNTING);
        report("kernel, no counting", shortest, threads);
        failures += !same(shortest.out, module_out);
    }
    if (what.one_thread) {
        omp_set_num_threads(1);
        const kernel_run one = run_kernel(p, MINHOP_CHOOSE);
        const double module_one = median_seconds(call, 3);
        omp_set_num_threads(threads);
        report("kernel, 1 thread", one, 1);
        failures += !same(one.out, module_out);
        std::printf("    module, 1 thread       %9.3g s per call (median): %.1fx from 1 to %d threads\n",
                    module_one, module_one / module_seconds, threads);
    }
    if (what.full) {
        const kernel_run full = run_kernel(p, MINHOP_FULL_ONLY);
        report("full search", full, threads);
        std::printf("    speed-up over the full search: %.0fx (kernel), %.0fx (module call)\n",
                    full.seconds / chosen.seconds, full.seconds / module_seconds);
        failures += !same(full.out, module_out);
    }
    if (failures) std::printf("    RESULTS DIFFER (%d runs)\n", failures);
    return failures;
}

}  // namespace

int main()
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const standin::mex_module module(standin::module_path("matlab", "minhop_avglen.mexa64"));
    std::printf("minhop_avglen: P the hop distances, order a random permutation; %d threads\n",
                omp_get_max_threads());
    int failures = 0;
    {
        bench_graphs::graph g = bench_graphs::random_geometric(300, 10.0, 300);
        std::vector<double> W = bench_graphs::euclidean_distances(g);
        failures += bench(module, make_problem("random geometric, W Euclidean", g, W), {true, false});
    }
    {
        bench_graphs::graph g = bench_graphs::preferential_attachment(5000, 3, 5000);
        bench_graphs::add_isolated_nodes(g, 5);
        std::vector<double> W = random_link_weights(g, 7);
        failures += bench(module, make_problem("preferential attachment + 5 isolated, W random",
                                               g, W), {true, false});
    }
    {
        bench_graphs::graph g = bench_graphs::grid(20, 20);
        failures += bench(module, make_problem("20-by-20 grid, unit weights", g,
                                               unit_link_weights(g)), {true, false});
    }
    {
        // Every simple path from each source is visited by the full search
        // (the isolated node makes every other bound +Inf): 4.7e8 prefixes.
        bench_graphs::graph g = bench_graphs::grid(5, 7);
        bench_graphs::add_isolated_nodes(g, 1);
        std::vector<double> W = random_link_weights(g, 11);
        failures += bench(module, make_problem("5-by-7 grid + 1 isolated, W random", g, W),
                          {true, true});
        failures += bench(module, make_problem("5-by-7 grid + 1 isolated, unit weights", g,
                                               unit_link_weights(g)), {false, true});
    }
    interrupt_latency(module);
    return failures ? 1 : 0;
}
