// minhop_avglen_cost against the calls it forecasts: for each network, the
// call of minhop_avglen and of minhop_avglen_cost (both with W) through the
// stand-in host on the whole team, their median times, the forecast
// seconds and prefixes, and the forecast's error (actual / forecast, the
// forecast calibrated at the moment of its call). Also printed: the terms
// of the time model (prefixes, n times sources, links scanned, n*n) from
// which its constants in layer_forecast.cpp were fitted.
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "bench_graphs.h"
#include "layer_forecast.h"
#include "standin/mex_loader.h"

namespace {

// Runs fn at least reps times, then goes on until the timings add up to a second or 30 are taken.
// With reps = 3, a call of 0.3 s runs 4 times (1.2 s in total) and one of 10 s runs 3 times. For
// an even count the upper of the two middle values is returned.
double median_seconds(const std::function<void()> &fn, int reps)
{
    std::vector<double> times;
    double total = 0;
    while ((int)times.size() < reps || (total < 1.0 && times.size() < 30)) {
        const auto t0 = std::chrono::steady_clock::now();
        fn();
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        total += times.back();
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Ends the program when a call fails or leaves blocks behind, so callers can read the outputs of
// the result without a test of their own.
standin::call_result checked(const standin::mex_module &m, int nlhs,
                             const std::vector<const mxArray *> &in)
{
    standin::call_result r = m.call(nlhs, in);
    if (r.failed || r.blocks_left != 0) {
        std::fprintf(stderr, "call failed or leaked: %s\n", r.error_message.c_str());
        std::exit(1);
    }
    return r;
}

void bench(const standin::mex_module &call, const standin::mex_module &cost, const char *name,
           const bench_graphs::graph &g, const std::vector<double> &Wv)
{
    const size_t n = g.n;
    std::vector<double> ord(n);
    std::iota(ord.begin(), ord.end(), 1.0);
    // Shuffles the 1-based node numbers with n as the seed, so repeated runs of this program time
    // the same permutation.
    std::shuffle(ord.begin(), ord.end(), std::mt19937_64(n));
    standin::array_ptr G = standin::sparse_pattern(n, g.column_lists());
    standin::array_ptr W = standin::dense_square(n, Wv);
    std::vector<double> Pv = bench_graphs::hop_distances(g);
    standin::array_ptr P = standin::dense_square(n, Pv);
    standin::array_ptr order = standin::row_vector(ord);

    // Keeps the result of the last timed forecast call; the prefixes are read from its output 0
    // and the seconds from its output 2.
    standin::call_result fc;
    const double cost_s = median_seconds(
        [&] {
            fc = checked(cost, 3, {G.get(), W.get(), P.get(), order.get()});
        },
        3);
    const double prefixes = mxGetPr(fc.outputs[0].get())[0];
    const double forecast = mxGetPr(fc.outputs[2].get())[0];
    // Calls forecast to take more than half a minute are not run.
    const bool run = forecast < 30.0;
    // Stays 0 when the call is skipped, so the lines printed below test run before they divide by
    // it or show it.
    const double call_s = run ? median_seconds(
                                    [&] {
                                        checked(call, 1, {G.get(), W.get(), P.get(), order.get()});
                                    },
                                    3)
                              : 0.0;
    // Each forecast (calibrated at the moment of its call) against the call
    // right after it: the range of actual / forecast over 5 pairs.
    double lo = 1e300, hi = 0.0;
    // A forecast of 2 s followed by a call of 2.5 s gives the ratio 1.25. When run is false the
    // loop body is never entered, and lo and hi keep their starting values, which are then not
    // printed.
    for (int rep = 0; run && rep < 5; ++rep) {
        const standin::call_result f = checked(cost, 3, {G.get(), W.get(), P.get(), order.get()});
        const double said = mxGetPr(f.outputs[2].get())[0];
        const auto t0 = std::chrono::steady_clock::now();
        checked(call, 1, {G.get(), W.get(), P.get(), order.get()});
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        lo = std::min(lo, took / said);
        hi = std::max(hi, took / said);
    }

    // The model's terms, from the kernel.
    const uint64_t E = g.jc[n], T = (uint64_t)omp_get_max_threads();
    std::vector<double> L(n, 0.0), wlink(E, 0.0);
    std::vector<uint8_t> seen(n, 0);
    // Has to come before the forecast functions below, which all take L; until here it holds only
    // zeros.
    compute_L(n, Pv.data(), ord.data(), L.data(), seen.data());
    // Rounds the byte count up to whole 8-byte words: 20 bytes become 3 words. The slots are laid
    // out in this block for T threads, so it must outlive the call that uses them, and T must be
    // the same in all three places.
    std::vector<uint64_t> block((layer_forecast_scratch_bytes(n, E, T) + 7) / 8, 0);
    layer_forecast_slot *slots = layer_forecast_scratch_slots(block.data(), n, E, T);
    const layer_forecast_total t =
        layer_forecast_team(n, g.ir.data(), g.jc.data(), Wv.data(), wlink.data(), Pv.data(), ord.data(),
                            L.data(), slots, T, nullptr, 0);
    // The sample that decides whether minhop_avglen looks at all sources
    // before it warns of a long call.
    const uint64_t sources = layer_forecast_source_count(n);
    // Room for the 16 + 16 positions asked for in the next call. The count it returns, not 32, is
    // passed on with the list.
    std::vector<uint64_t> pos(32);
    const uint64_t count = layer_forecast_sample(n, ord.data(), L.data(), 16, 16, pos.data());
    std::vector<uint64_t> block2((layer_forecast_scratch_bytes(n, E, T) + 7) / 8, 0);
    const layer_forecast_total sample = layer_forecast_team(
        n, g.ir.data(), g.jc.data(), Wv.data(), wlink.data(), Pv.data(), ord.data(), L.data(),
        layer_forecast_scratch_slots(block2.data(), n, E, T), T, pos.data(), count);
    // Step 1 of minhop_avglen's long-call check: 2 sources on the calling
    // thread, timed (best of 5) against the call.
    double step1 = 1e30, step1_forecast = 0;
    // The scratch and the link weights are allocated anew before the clock starts, so their cost
    // stays out of step 1, while choosing the sources and forecasting them are timed. The scaling
    // comes after the clock is read. The smallest time is kept, but the forecast of the last
    // repeat.
    for (int rep = 0; rep < 5; ++rep) {
        std::vector<uint64_t> one((layer_forecast_scratch_bytes(n, E, 1) + 7) / 8, 0);
        std::vector<double> wl(E, 0.0);
        const auto t0 = std::chrono::steady_clock::now();
        uint64_t p4[4];
        const uint64_t c4 = layer_forecast_sample(n, ord.data(), L.data(), 1, 1, p4);
        layer_forecast_total s4 = layer_forecast_serial(
            n, g.ir.data(), g.jc.data(), Wv.data(), wl.data(), Pv.data(), ord.data(), L.data(),
            layer_forecast_scratch_slots(one.data(), n, E, 1), p4, c4);
        step1 =
            std::min(step1, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        // Stretches the sampled totals to all sources. With 400 sources and 2 sampled the scale is
        // 200, so 1500 known prefixes become 300000. If one of the two is counted in nfull, the
        // sources become (2 - 1) * 200 = 200. The scale must be taken before s4.sources is
        // overwritten, and nfull cleared only after it has been subtracted.
        const double scale = (double)sources / (double)s4.sources;
        s4.known *= scale;
        s4.links = (uint64_t)((double)s4.links * scale);
        s4.sources = (uint64_t)((double)(s4.sources - s4.nfull) * scale);
        s4.nfull = 0;
        step1_forecast = layer_forecast_seconds(n, &s4, T);
    }
    std::printf("  %s: n = %zu, %zu links\n", name, n, (size_t)E);
    // The limit 60.0 / 64 is 0.9375 s: a scaled forecast of 1.2 s prints that step 2 follows, one
    // of 0.5 s does not.
    std::printf("    long-call check, step 1: %.3g ms (%.2f%% of the call), scaled forecast %.3g s%s\n",
                1e3 * step1, run ? 100.0 * step1 / call_s : 0.0, step1_forecast,
                step1_forecast > 60.0 / 64 ? ", step 2 follows" : "");
    // Only the prefixes are scaled: 1e6 found in 32 of 400 sources print as 1.25e7. The largest
    // source is shown as the sample gave it.
    std::printf("    sample of %llu sources: %.3g prefixes when scaled to all, largest source %.3g s\n",
                (unsigned long long)sample.sources,
                sample.known * (double)sources / (double)sample.sources, sample.longest_work);
    if (run)
        std::printf(
            "    call %9.3g s, forecast %9.3g s (measured/forecast %.2f; 5 pairs %.2f to %.2f); "
            "forecast call %9.3g s (%.1f%% of the call)\n",
            call_s, forecast, call_s / forecast, lo, hi, cost_s, 100.0 * cost_s / call_s);
    else
        std::printf("    call not run, forecast %9.3g s; forecast call %9.3g s\n", forecast, cost_s);
    // The prefixes come from the forecast module, the other terms from the kernel run over all
    // sources. Sources counted in nfull are left out of the n*sources term, as in the scaling of
    // step 1.
    std::printf("    terms: %.6g prefixes, %.6g n*sources, %.6g links, %.6g n*n; longest source %.3g s\n",
                prefixes, (double)n * (double)(t.sources - t.nfull), (double)t.links,
                (double)n * (double)n, t.longest_work);
}

}  // namespace

int main()
{
    // Line buffering shows each finished line at once even when the output goes to a file or pipe,
    // which matters with calls that take many seconds.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const standin::mex_module call(standin::module_path("matlab", "minhop_avglen.mexa64"));
    const standin::mex_module cost(standin::module_path("matlab", "minhop_avglen_cost.mexa64"));
    std::printf(
        "minhop_avglen_cost: forecast against the call, P the hop distances, order a random "
        "permutation; %d threads\n",
        omp_get_max_threads());
    for (size_t n : {300, 400, 500, 700, 900, 1000}) {
        bench_graphs::graph g = bench_graphs::random_geometric(n, 10.0, n);
        const std::string name = "random geometric " + std::to_string(n) + ", W Euclidean";
        bench(call, cost, name.c_str(), g, bench_graphs::euclidean_distances(g));
    }
    {
        bench_graphs::graph g = bench_graphs::preferential_attachment(5000, 3, 5000);
        // The nodes must be added before the weights are made: W is n-by-n for the final n of
        // 5005, and bench takes n from the graph.
        bench_graphs::add_isolated_nodes(g, 5);
        bench(call, cost, "preferential attachment + 5 isolated, W random", g,
              bench_graphs::random_link_weights(g, 7));
    }
    {
        bench_graphs::graph g = bench_graphs::preferential_attachment(2000, 2, 2000);
        bench(call, cost, "preferential attachment 2000, W random", g,
              bench_graphs::random_link_weights(g, 8));
    }
    {
        bench_graphs::graph g = bench_graphs::grid(20, 20);
        bench(call, cost, "20-by-20 grid, unit weights", g, bench_graphs::unit_link_weights(g));
    }
    {
        bench_graphs::graph g = bench_graphs::grid(12, 12);
        bench(call, cost, "12-by-12 grid, W random", g, bench_graphs::random_link_weights(g, 12));
    }
    {
        // With 3600 nodes, W and P hold 12,960,000 doubles each, about 104 MB per matrix.
        bench_graphs::graph g = bench_graphs::grid(60, 60);
        bench(call, cost, "60-by-60 grid, unit weights", g, bench_graphs::unit_link_weights(g));
    }
    // The exit status does not depend on how good the forecasts were; only a failed or leaking
    // call ends the program with 1, through checked.
    return 0;
}
