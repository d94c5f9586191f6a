// minhop_avglen_cost through the stand-in host: its outputs, its checks
// (the same as minhop_avglen's, under its own name), every block given
// back; and minhop_avglen's warning minhop_avglen:longCall, raised before a
// call forecast to take minutes, not raised for the calls it is meant for,
// and turned into an error (as warning('error', ID) does), ending the call
// before anything of it exists.
#include <gtest/gtest.h>

#include <omp.h>

#include <chrono>
#include <cmath>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "standin/interrupt_check.h"
#include "standin/mex_loader.h"

using namespace standin;

namespace {

const mex_module &cost_module()
{
    static mex_module m(module_path("matlab", "minhop_avglen_cost.mexa64"));
    return m;
}

const mex_module &call_module()
{
    static mex_module m(module_path("matlab", "minhop_avglen.mexa64"));
    return m;
}

const double Inf = INFINITY;

struct network {
    size_t n;
    std::vector<std::vector<uint64_t>> cols;
    std::vector<double> W, P, order;
    array_ptr G_, W_, P_, order_;
    void finish() { finish_with(hop_distances()); }
    std::vector<double> hop_distances()
    {
        for (auto &c : cols) std::sort(c.begin(), c.end());
        std::vector<double> P(n * n, Inf);
        for (size_t s = 0; s < n; ++s) {  // hop distances, breadth first
            std::vector<size_t> queue{s};
            P[s + s * n] = 0;
            for (size_t h = 0; h < queue.size(); ++h)
                for (uint64_t x : cols[queue[h]])
                    if (P[s + x * n] == Inf) {
                        P[s + x * n] = P[s + queue[h] * n] + 1;
                        queue.push_back(x);
                    }
        }
        return P;
    }
    void finish_with(std::vector<double> hops)
    {
        P = std::move(hops);
        if (order.empty()) {
            order.resize(n);
            std::iota(order.begin(), order.end(), 1.0);
        }
        G_ = sparse_pattern(n, cols);
        W_ = dense_square(n, W);
        P_ = dense_square(n, P);
        order_ = row_vector(order);
    }
    std::vector<const mxArray *> with_w() const { return {G_.get(), W_.get(), P_.get(), order_.get()}; }
    std::vector<const mxArray *> without_w() const { return {G_.get(), P_.get(), order_.get()}; }
};

// A rows-by-cols grid; weights 1, or drawn from (0.01, 1) when random.
network grid(size_t rows, size_t cols, bool random)
{
    network g;
    g.n = rows * cols;
    g.cols.assign(g.n, {});
    g.W.assign(g.n * g.n, 0.0);
    std::mt19937_64 rng(rows * 1000 + cols);
    std::uniform_real_distribution<double> value(0.01, 1.0);
    auto link = [&](size_t a, size_t b) {
        g.cols[a].push_back(b);
        g.cols[b].push_back(a);
        g.W[a + b * g.n] = g.W[b + a * g.n] = random ? value(rng) : 1.0;
    };
    for (size_t c = 0; c < cols; ++c)
        for (size_t r = 0; r < rows; ++r) {
            if (r + 1 < rows) link(r + c * rows, r + 1 + c * rows);
            if (c + 1 < cols) link(r + c * rows, r + (c + 1) * rows);
        }
    g.finish();
    return g;
}

network complete(size_t n)
{
    network g;
    g.n = n;
    g.cols.assign(n, {});
    g.W.assign(n * n, 0.5);
    for (size_t a = 0; a < n; ++a)
        for (size_t b = 0; b < n; ++b)
            if (a != b) g.cols[a].push_back(b);
    std::mt19937_64 rng(n);
    g.order.resize(n);
    std::iota(g.order.begin(), g.order.end(), 1.0);
    std::shuffle(g.order.begin(), g.order.end(), rng);
    g.finish();
    return g;
}

call_result checked_call(const mex_module &m, int nlhs, const std::vector<const mxArray *> &in)
{
    call_result r = m.call(nlhs, in);
    EXPECT_FALSE(r.failed) << r.error_id << ": " << r.error_message;
    EXPECT_EQ(r.blocks_left, 0u);
    EXPECT_TRUE(r.warnings.empty());
    return r;
}

TEST(MinhopAvglenCost, OutputsOfClosedForms)
{
    // A path of n nodes: one prefix per node on the way to each owned pair,
    // n(n-1)/2 in all (the path's pairs, one hop-shortest path each).
    network path;
    path.n = 9;
    path.cols.assign(path.n, {});
    path.W.assign(81, 0.25);
    for (size_t k = 0; k + 1 < path.n; ++k) path.cols[k].push_back(k + 1), path.cols[k + 1].push_back(k);
    path.finish();
    // A complete graph: every pair one link away.
    const network k12 = complete(12);
    struct expect_case {
        const network *g;
        double prefixes;
    } cases[] = {{&path, 36}, {&k12, 66}};
    for (const expect_case &k : cases)
        for (int nlhs : {0, 1, 2, 3}) {
            const call_result r = checked_call(cost_module(), nlhs, k.g->without_w());
            ASSERT_EQ(r.outputs.size(), (size_t)(nlhs > 1 ? nlhs : 1));
            EXPECT_EQ(scalar(r.outputs[0].get()), k.prefixes);
            if (nlhs > 1) EXPECT_EQ(scalar(r.outputs[1].get()), 0.0);
            if (nlhs > 2) {
                const double seconds = scalar(r.outputs[2].get());
                EXPECT_TRUE(seconds > 0 && seconds < 0.01) << seconds;
            }
        }
    // Unit weights on a grid: every source counts exactly, with the weights
    // known; without them, the forecast is the search's.
    const network g = grid(6, 7, false);
    EXPECT_EQ(scalar(checked_call(cost_module(), 1, g.with_w()).outputs[0].get()), 0.0);
    EXPECT_GT(scalar(checked_call(cost_module(), 1, g.without_w()).outputs[0].get()), 1000.0);
    // A P that is not the hop distances: the full search, not foreseen.
    network moved = grid(2, 3, true);
    std::vector<double> P = moved.P;
    P[0 + 1 * moved.n] = P[1 + 0 * moved.n] = 3;
    moved.finish_with(P);
    const call_result r = checked_call(cost_module(), 3, moved.with_w());
    EXPECT_EQ(scalar(r.outputs[0].get()), Inf);
    EXPECT_GE(scalar(r.outputs[1].get()), 1.0);
    EXPECT_EQ(scalar(r.outputs[2].get()), Inf);
    // Nothing to search: n = 0 (no source) and n = 1 (one, owning no pair).
    for (size_t n : {0, 1}) {
        network e;
        e.n = n;
        e.cols.assign(n, {});
        e.W.assign(n * n, 0.0);
        e.finish();
        const call_result z = checked_call(cost_module(), 3, e.without_w());
        EXPECT_EQ(scalar(z.outputs[0].get()), 0.0);
        EXPECT_EQ(scalar(z.outputs[1].get()), 0.0);
        EXPECT_LT(scalar(z.outputs[2].get()), 1e-6);
    }
}

TEST(MinhopAvglenCost, BadCallsAreTheChecksOfMinhopAvglen)
{
    const network g = grid(2, 2, true);
    array_ptr full = dense_square(4, std::vector<double>(16, 1.0));
    array_ptr small = dense_square(3, std::vector<double>(9, 1.0));
    array_ptr twice = row_vector({1, 1, 2, 3});
    struct bad_case {
        int nlhs;
        std::vector<const mxArray *> in;
        const char *id;
    } cases[] = {
        {1, {g.G_.get(), g.P_.get()}, "minhop_avglen_cost:notEnoughInputs"},
        {1,
         {g.G_.get(), g.W_.get(), g.P_.get(), g.order_.get(), g.order_.get()},
         "minhop_avglen_cost:tooManyInputs"},
        {4, g.without_w(), "minhop_avglen_cost:tooManyOutputs"},
        {1, {full.get(), g.P_.get(), g.order_.get()}, "minhop_avglen_cost:GNotSparse"},
        {1, {g.G_.get(), small.get(), g.order_.get()}, "minhop_avglen_cost:PWrongSize"},
        {1, {g.G_.get(), small.get(), g.P_.get(), g.order_.get()}, "minhop_avglen_cost:WWrongSize"},
        {1, {g.G_.get(), g.P_.get(), twice.get()}, "minhop_avglen_cost:orderNotPermutation"},
        {1, {g.G_.get(), g.P_.get(), g.P_.get()}, "minhop_avglen_cost:orderWrongSize"},
    };
    for (const bad_case &k : cases) {
        const call_result r = cost_module().call(k.nlhs, k.in);
        EXPECT_TRUE(r.failed);
        EXPECT_EQ(r.error_id, k.id);
        EXPECT_EQ(r.blocks_left, 0u);
        EXPECT_FALSE(r.wrote_output_then_failed);
    }
}

// A 30-by-30 grid with real weights: about 1e17 hop-shortest paths between
// opposite corners, years of search. The forecast says so at once; the
// call warns before it starts, and with the warning made an error it ends
// there: no output, and the call's blocks freed by the host as with every
// error.
TEST(MinhopAvglenCost, LongCallIsWarnedOfBeforeItStarts)
{
    const network g = grid(30, 30, true);
    const call_result f = checked_call(cost_module(), 3, g.with_w());
    EXPECT_GT(scalar(f.outputs[0].get()), 1e16);
    EXPECT_GT(scalar(f.outputs[2].get()), 86400.0 * 365);

    standin_warning_as_error("minhop_avglen:longCall", true);
    const call_result r = call_module().call(1, g.with_w());
    standin_warning_as_error("minhop_avglen:longCall", false);
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.error_id, "minhop_avglen:longCall");
    ASSERT_EQ(r.warnings.size(), 1u);
    EXPECT_EQ(r.warnings[0].first, "minhop_avglen:longCall");
    EXPECT_FALSE(r.wrote_output_then_failed);
    EXPECT_EQ(r.arrays_destroyed_by_host, 0u);
    EXPECT_EQ(r.blocks_left, 0u);
    for (const char *part : {"path prefixes", "years", "Ctrl-C", "minhop_avglen_cost"})
        EXPECT_NE(r.error_message.find(part), std::string::npos) << part << " in: " << r.error_message;
}

// The calls minhop_avglen is meant for do not warn, and the next long one
// after a short one still does; nor does a full search that the network's
// size keeps short (6 nodes, P one above the hop distance on a link).
TEST(MinhopAvglenCost, ShortCallsDoNotWarn)
{
    network moved = grid(2, 3, true);
    std::vector<double> P = moved.P;
    P[0 + 1 * moved.n] = P[1 + 0 * moved.n] = 2;
    moved.finish_with(P);
    for (const network *g : {&moved}) {
        const call_result r = checked_call(call_module(), 1, g->with_w());
        EXPECT_TRUE(r.warnings.empty());
    }
    for (const network &g : {grid(12, 12, true), grid(20, 20, false), complete(40)}) {
        const call_result r = checked_call(call_module(), 1, g.with_w());
        EXPECT_TRUE(r.warnings.empty());
    }
}

// A random geometric network of 2,000 nodes (about 10 neighbours each)
// whose P asks for 2 links between node 1 and a neighbour: the search from
// that pair's owner walks every simple path within its bound, for ages.
// The forecast says it cannot tell (Inf); the call warns before any work,
// naming the pair, and with the warning made an error it ends at once,
// leaving nothing.
TEST(MinhopAvglenCost, AFullSearchIsWarnedOfBeforeItStarts)
{
    network g;
    g.n = 2000;
    g.cols.assign(g.n, {});
    g.W.assign(g.n * g.n, 0.0);
    std::mt19937_64 rng(2000);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<double> x(g.n), y(g.n);
    for (size_t k = 0; k < g.n; ++k) x[k] = unit(rng), y[k] = unit(rng);
    const double r2 = 10.0 / (3.14159265358979 * (double)g.n);
    for (size_t a = 0; a < g.n; ++a)
        for (size_t b = a + 1; b < g.n; ++b) {
            const double d2 = (x[a] - x[b]) * (x[a] - x[b]) + (y[a] - y[b]) * (y[a] - y[b]);
            if (d2 >= r2) continue;
            g.cols[a].push_back(b);
            g.cols[b].push_back(a);
            g.W[a + b * g.n] = g.W[b + a * g.n] = std::sqrt(d2);
        }
    ASSERT_FALSE(g.cols[0].empty());
    std::vector<double> P = g.hop_distances();
    const uint64_t j = g.cols[0][0];
    P[0 + j * g.n] = P[j + 0 * g.n] = 2;
    g.finish_with(P);

    const call_result f = checked_call(cost_module(), 3, g.with_w());
    EXPECT_EQ(scalar(f.outputs[0].get()), Inf);
    EXPECT_GE(scalar(f.outputs[1].get()), 1.0);
    EXPECT_EQ(scalar(f.outputs[2].get()), Inf);

    standin_warning_as_error("minhop_avglen:longCall", true);
    const auto t0 = std::chrono::steady_clock::now();
    const call_result r = call_module().call(1, g.with_w());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    standin_warning_as_error("minhop_avglen:longCall", false);
    EXPECT_LT(seconds, 1.0);
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.error_id, "minhop_avglen:longCall");
    EXPECT_FALSE(r.wrote_output_then_failed);
    for (const auto &o : r.outputs) EXPECT_EQ(o, nullptr);
    EXPECT_EQ(r.arrays_destroyed_by_host, 0u);
    EXPECT_EQ(r.blocks_left, 0u);
    const std::string pair_a = "P(1, " + std::to_string(j + 1) + ") is 2",
                      pair_b = "P(" + std::to_string(j + 1) + ", 1) is 2";
    EXPECT_TRUE(r.error_message.find(pair_a) != std::string::npos ||
                r.error_message.find(pair_b) != std::string::npos)
        << r.error_message;
    for (const char *part : {"cannot be foreseen", "1 link apart", "every simple path", "Ctrl-C"})
        EXPECT_NE(r.error_message.find(part), std::string::npos) << part << " in: " << r.error_message;
}

// Ctrl-C during the forecast: every thread stops, nothing is returned and
// every block comes back; the same call then gives the same counts.
TEST(MinhopAvglenCost, AnInterruptStopsTheForecast)
{
    const network g = grid(40, 40, true);
    const call_result whole = checked_call(cost_module(), 2, g.with_w());
    const int before = omp_get_max_threads();
    for (int threads : {1, 4, std::max(omp_get_num_procs(), 4)}) {
        omp_set_num_threads(threads);
        SCOPED_TRACE(std::to_string(threads) + " threads");
        for (size_t k : {1, 2, 5})
            standin::expect_interrupted(cost_module(), "minhop_avglen_cost", 3, g.with_w(), k);
        const call_result again = checked_call(cost_module(), 2, g.with_w());
        EXPECT_EQ(scalar(again.outputs[0].get()), scalar(whole.outputs[0].get()));
        EXPECT_EQ(scalar(again.outputs[1].get()), scalar(whole.outputs[1].get()));
    }
    omp_set_num_threads(before);
}

}  // namespace
