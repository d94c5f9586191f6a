// Small calls on one thread and on the full team, side by side: the same
// call through the stand-in host, alternately with omp_set_num_threads(1)
// and with the runtime's default team (T, every core unless
// OMP_NUM_THREADS says otherwise), each figure the median of many calls
// with the fastest and slowest beside it, and their ratio. The module
// chooses its own team within T (fewer threads for a small call, and on a
// busy machine no more than the idle cores); a ratio above 1 is a small
// call that its team makes slower than one thread. The bits of both must
// agree.
//
//   small_calls_bench [calls]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include <omp.h>

#include "bench_graphs.h"
#include "standin/mex_loader.h"

namespace {

double seconds_now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct timing {
    double median = 0, low = 0, high = 0;
};

timing summary(std::vector<double> t)
{
    std::sort(t.begin(), t.end());
    return {t[t.size() / 2], t.front(), t.back()};
}

std::string show(const timing &t)
{
    char s[64];
    std::snprintf(s, sizeof s, "%8.3f [%8.3f %8.3f]", 1e3 * t.median, 1e3 * t.low, 1e3 * t.high);
    return s;
}

std::vector<double> shuffled_order(size_t n)
{
    std::vector<double> order(n);
    std::iota(order.begin(), order.end(), 1.0);
    std::shuffle(order.begin(), order.end(), std::mt19937_64(n));
    return order;
}

// All outputs of a call, one after another.
std::vector<double> outputs_of(const standin::call_result &r)
{
    std::vector<double> v;
    for (const auto &o : r.outputs) {
        const std::vector<double> x = standin::values(o.get());
        v.insert(v.end(), x.begin(), x.end());
    }
    return v;
}

// One case: calls alternate between one thread and T threads, so that the
// load of the machine meets both alike.
void run_case(const char *module_name, const std::string &what, const std::vector<const mxArray *> &in,
              int nlhs, int calls, int T)
{
    standin::mex_module module(standin::module_path("matlab", std::string(module_name) + ".mexa64"));
    std::vector<double> one, all, out_one, out_all;
    for (int k = 0; k < calls; ++k) {
        for (int team : {1, T}) {
            omp_set_num_threads(team);
            const double t0 = seconds_now();
            standin::call_result r = module.call(nlhs, in);
            const double s = seconds_now() - t0;
            if (r.failed) {
                std::fprintf(stderr, "%s: %s: %s\n", module_name, r.error_id.c_str(),
                             r.error_message.c_str());
                std::exit(1);
            }
            (team == 1 ? one : all).push_back(s);
            if (k == 0) (team == 1 ? out_one : out_all) = outputs_of(r);
        }
    }
    omp_set_num_threads(T);
    const timing t1 = summary(one), tT = summary(all);
    const bool same = out_one.size() == out_all.size() &&
                      std::memcmp(out_one.data(), out_all.data(), out_one.size() * sizeof(double)) == 0;
    std::printf("%-18s %-30s | %s | %s | %5.2f%s\n", module_name, what.c_str(), show(t1).c_str(),
                show(tT).c_str(), tT.median / t1.median, same ? "" : "  BITS DIFFER");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char **argv)
{
    const int calls = argc > 1 ? std::atoi(argv[1]) : 21;
    const int T = omp_get_max_threads();
    std::printf(
        "small calls through the stand-in host; milliseconds per call: median [fastest slowest] "
        "of %d; T = %d\n",
        calls, T);
    std::printf("%-18s %-30s | %-29s | %-29s | %s\n", "module", "call", "one thread", "T threads",
                "T/one");

    using namespace bench_graphs;
    const graph grid32 = grid(32, 32);
    const graph geo = random_geometric(1000, 10.0, 7);
    const graph small_geo = random_geometric(300, 8.0, 3);
    for (const graph *g : {&grid32, &geo, &small_geo}) {
        const size_t n = g->n;
        const std::string name = g == &grid32 ? "32-by-32 grid" : "geometric, n = " + std::to_string(n);
        auto G = standin::sparse_pattern(n, g->column_lists());
        run_case("hop_distances", name, {G.get()}, 1, calls, T);
        auto W =
            standin::dense_square(n, g == &grid32 ? random_link_weights(*g, 5) : euclidean_distances(*g));
        auto P = standin::dense_square(n, hop_distances(*g));
        auto order = standin::row_vector(shuffled_order(n));
        run_case("minhop_avglen_fast", name + ", drop-in", {G.get(), W.get(), P.get(), order.get()}, 1,
                 calls, T);
        if (g != &grid32) {
            auto D = standin::dense_square(n, euclidean_distances(*g));
            run_case("greedy_hoplen", name, {G.get(), D.get()}, 1, calls, T);
        }
    }
    std::mt19937_64 rng(11);
    for (size_t n : {100, 300, 600, 1000, 2000}) {
        std::vector<double> a(n * n), b(n * n), c(n * n);
        std::vector<uint8_t> m(n * n);
        for (size_t p = 0; p < n * n; ++p) {
            a[p] = 0.5 + (double)(rng() % 1000) / 700.0;
            b[p] = 0.5 + (double)(rng() % 1000) / 900.0;
            c[p] = 0.5 + (double)(rng() % 1000) / 600.0;
            m[p] = rng() % 2;
        }
        auto A = standin::dense(n, n, a), B = standin::dense(n, n, b), C = standin::dense(n, n, c);
        auto M = standin::logical(n, n, m);
        run_case("sel_quot_avg", "n = " + std::to_string(n) + ", half selected",
                 {A.get(), B.get(), C.get(), M.get()}, 2, calls, T);
    }
    return 0;
}
