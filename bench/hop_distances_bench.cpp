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
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_graphs.h"
#include "standin/mex_loader.h"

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

}  // namespace

int main()
{
    standin::mex_module module(standin::module_path("matlab", "hop_distances.mexa64"));
    const int threads = omp_get_max_threads();
    std::printf("hop_distances through the stand-in host, best of 5 calls, %d threads\n", threads);
    bench(module, "70-by-70 grid (4900 nodes)", bench_graphs::grid(70, 70), threads);
    bench(module, "10000 nodes, 50000 random links", random_links(10000, 50000, 17), threads);
    bench(module, "10000 nodes, pref. attachment m=5", bench_graphs::preferential_attachment(10000, 5, 5),
          threads);
    return 0;
}
