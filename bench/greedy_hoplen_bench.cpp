// greedy_hoplen on random geometric graphs (about 10 neighbours per node, D
// the Euclidean distances), called through the built module in the stand-in
// host, so the figure covers the whole call: the checks, the scratch, the
// per-link gather, creating Out and the parallel loop over targets.
//
// Beside it, in the same run and measured the same way, the floor module
// (mode 4 of tests/checks/host_probe_mex.cpp): creating Out and writing every column of it
// on the team (the stand-in host hands out untouched memory, so the writes
// include the kernel's page faults), and the same with one pass over the
// links per target. The calls are made in turn, each output destroyed
// outside the timing; figures are the median with the fastest and slowest.
// It also times one thread, and the plain kernel that reads every hop
// length from D in place, and checks that all give the same bits.
//
// GREEDY_HOPLEN_MODULE=path times another build of the module (an older
// one, for a before-and-after in one run).
#include <omp.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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

// Processor time of the whole process so far (every thread, user and
// system): less disturbed than the wall clock when others share the cores,
// though threads that spin while they wait count too.
double cpu_seconds()
{
    struct rusage u;
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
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

struct timing {
    std::vector<double> s, cpu;
    void add(double x, double c)
    {
        s.push_back(x);
        cpu.push_back(c);
    }
    double median()
    {
        std::sort(s.begin(), s.end());
        return s[s.size() / 2];
    }
    double lo()
    {
        std::sort(s.begin(), s.end());
        return s.front();
    }
    double hi()
    {
        std::sort(s.begin(), s.end());
        return s.back();
    }
    void print(const char *what)
    {
        std::sort(cpu.begin(), cpu.end());
        std::printf("    %-50s median %.4f s  (fastest %.4f, slowest %.4f); processor time %.3f s\n",
                    what, median(), lo(), hi(), cpu[cpu.size() / 2]);
    }
};

}  // namespace

int main()
{
    const char *other = std::getenv("GREEDY_HOPLEN_MODULE");
    const std::string path = other ? other : standin::module_path("matlab", "greedy_hoplen.mexa64");
    standin::mex_module module(path);
    standin::mex_module floor_module(HOST_PROBE_MODULE);
    const int threads = omp_get_max_threads();
    std::printf("greedy_hoplen: random geometric graph, mean degree 10, D Euclidean; %d threads\n",
                threads);
    if (other) std::printf("  module %s\n", path.c_str());
    for (size_t n : {2000, 8000}) {
        const bench_graphs::graph g = bench_graphs::random_geometric(n, 10.0, 1234 + n);
        const std::vector<double> D = bench_graphs::euclidean_distances(g);
        auto G = standin::sparse_pattern(n, g.column_lists());
        auto Dm = standin::dense_square(n, D);
        auto floor_mode = standin::dense_square(1, {4.0});
        auto m1 = standin::dense_square(1, {1.0});
        auto m2 = standin::dense_square(1, {2.0});

        auto timed = [&](const standin::mex_module &m, std::vector<const mxArray *> in, timing &t) {
            const double c0 = cpu_seconds();
            const auto t0 = std::chrono::steady_clock::now();
            standin::call_result r = m.call(1, in);
            t.add(seconds_since(t0), cpu_seconds() - c0);
            if (r.failed || r.blocks_left != 0) {
                std::fprintf(stderr, "call failed or leaked: %s\n", r.error_message.c_str());
                std::exit(1);
            }
            return r;  // destroyed by the caller, outside the timing
        };
        timing warm, mod, write, links, one;
        standin::call_result last = timed(module, {G.get(), Dm.get()}, warm);
        const int reps = n <= 2000 ? 15 : 7;
        for (int k = 0; k < reps; ++k) {
            timed(floor_module, {floor_mode.get(), G.get(), m1.get()}, write);
            timed(floor_module, {floor_mode.get(), G.get(), m2.get()}, links);
            last = timed(module, {G.get(), Dm.get()}, mod);
        }

        omp_set_num_threads(1);
        standin::call_result single = timed(module, {G.get(), Dm.get()}, one);
        omp_set_num_threads(threads);

        const auto t1 = std::chrono::steady_clock::now();
        const std::vector<double> plain = in_place_reads(g, D);
        const double plain_time = seconds_since(t1);
        const size_t bytes = n * n * sizeof(double);
        const bool same = std::memcmp(plain.data(), mxGetPr(last.outputs[0].get()), bytes) == 0 &&
                          std::memcmp(plain.data(), mxGetPr(single.outputs[0].get()), bytes) == 0;

        std::printf("  n = %5zu (%zu links, mean degree %.2f), %d calls each, in turn:\n", n, g.links(),
                    g.mean_degree(), reps);
        mod.print("greedy_hoplen(G, D)");
        write.print("floor: create Out, write it on the team");
        links.print("floor: the same + one pass over the links per target");
        std::printf("    greedy_hoplen / floor (medians): %.2f, %.2f\n", mod.median() / write.median(),
                    mod.median() / links.median());
        std::printf("    1 thread %.4f s; hop lengths read from D in place (%d threads) %.4f s%s\n",
                    one.median(), threads, plain_time, same ? "" : "  RESULTS DIFFER");
        if (!same) return 1;
    }
    return 0;
}
