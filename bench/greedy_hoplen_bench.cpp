// greedy_hoplen on random geometric graphs (about 10 neighbours per node, D
// the Euclidean distances), called through the built module in the stand-in
// host, so the figure covers the whole call: creating Out, the scratch, the
// per-link gather and the parallel loop over targets. For comparison it
// also times the plain kernel that reads every hop length from D in place,
// on the same team, and checks that both give the same bits.
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench_graphs.h"
#include "greedy_hoplen.h"
#include "standin/mex_loader.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The module's call, with every hop length read from D where it lies.
std::vector<double> in_place_reads(const bench_graphs::graph &g, const std::vector<double> &D)
{
    const uint64_t n = g.n, T = omp_get_max_threads();
    std::vector<double> out(n * n, 0.0);
    std::vector<uint64_t> nexthop(n * T), stack(n * T);
    const double inf = std::numeric_limits<double>::infinity();
#pragma omp parallel
    {
        const uint64_t t = omp_get_thread_num();
#pragma omp for schedule(dynamic, 1) nowait
        for (uint64_t j = 0; j < n; ++j) {
            find_next_to_j(n, g.ir.data(), g.jc.data(), D.data(), nexthop.data(), t, j, inf);
            greedy_routing_to_j(n, D.data(), out.data(), nexthop.data(), stack.data(), t, j, inf);
        }
    }
    return out;
}

}  // namespace

int main()
{
    standin::mex_module module(standin::module_path("matlab", "greedy_hoplen.mexa64"));
    const int threads = omp_get_max_threads();
    std::printf("greedy_hoplen: random geometric graph, mean degree 10, D Euclidean; %d threads\n",
                threads);
    for (size_t n : {2000, 8000}) {
        const bench_graphs::graph g = bench_graphs::random_geometric(n, 10.0, 1234 + n);
        const std::vector<double> D = bench_graphs::euclidean_distances(g);
        auto G = standin::sparse_pattern(n, g.column_lists());
        auto Dm = standin::dense_square(n, D);

        auto call = [&] {
            standin::call_result r = module.call(1, {G.get(), Dm.get()});
            if (r.failed || r.blocks_left != 0) {
                std::fprintf(stderr, "call failed or leaked: %s\n", r.error_message.c_str());
                std::exit(1);
            }
            return r;
        };
        call();  // warm-up
        const int reps = n <= 2000 ? 7 : 3;
        std::vector<double> times;
        standin::call_result last;
        for (int k = 0; k < reps; ++k) {
            const auto t0 = std::chrono::steady_clock::now();
            last = call();
            times.push_back(seconds_since(t0));
        }
        std::sort(times.begin(), times.end());

        omp_set_num_threads(1);
        auto t1 = std::chrono::steady_clock::now();
        call();
        const double one_thread = seconds_since(t1);
        omp_set_num_threads(threads);

        t1 = std::chrono::steady_clock::now();
        const std::vector<double> plain = in_place_reads(g, D);
        const double plain_time = seconds_since(t1);
        const bool same = std::memcmp(plain.data(), mxGetPr(last.outputs[0].get()),
                                      n * n * sizeof(double)) == 0;

        std::printf("  n = %5zu (%zu links, mean degree %.2f): module %.4f s per call "
                    "(median of %d, best %.4f); 1 thread %.4f s; "
                    "hop lengths read from D in place %.4f s%s\n",
                    n, g.links(), g.mean_degree(), times[times.size() / 2], reps, times[0],
                    one_thread, plain_time, same ? "" : "  RESULTS DIFFER");
        if (!same) return 1;
    }
    return 0;
}
