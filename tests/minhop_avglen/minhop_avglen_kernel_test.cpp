// The kernel of minhop_avglen on its own: its three ways of handling a
// source (the full search, the shortest-path search, exact counting) held
// against each other and against the plain enumeration of minhop_oracle.h,
// bit for bit, together with the path each source took: on many random
// inputs, and on cases built to sit on either side of every condition that
// chooses the path.
#include <gtest/gtest.h>

#include <omp.h>

#include <cmath>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "minhop_avglen.h"
#include "layer_repeated_sum.h"
#include "minhop_avglen/minhop_oracle.h"
#include "minhop_avglen/minhop_testing.h"

using namespace minhop_testing;

namespace {

struct kernel_run {
    std::vector<double> out;
    std::vector<uint8_t> took;  // per node: LAYER_TOOK_*, 0 when no source
    uint64_t visited = 0;
};

// compute_L and minhop_all_sources as the entry point runs them, with the
// scratch zero-filled as mxCalloc gives it and T the current team size.
kernel_run run_kernel(const problem &p, minhop_method method, team_stop *ts = nullptr,
                      uint64_t sources_per_block = 1)
{
    const uint64_t n = p.g.size();
    std::vector<uint64_t> jc(n + 1, 0), ir;
    for (uint64_t k = 0; k < n; ++k) {
        ir.insert(ir.end(), p.g[k].begin(), p.g[k].end());
        jc[k + 1] = ir.size();
    }
    const uint64_t E = ir.size();
    std::vector<double> L(n, 0.0), wlink(E);
    std::vector<uint8_t> seen(n, 0);
    compute_L(n, p.P.data(), p.order.data(), L.data(), seen.data());
    const uint64_t T = static_cast<uint64_t>(omp_get_max_threads());
    std::vector<uint64_t> block((minhop_scratch_bytes(n, E, T) + 7) / 8, 0);
    minhop_slot *slots = minhop_scratch_slots(block.data(), n, E, T);
    kernel_run r;
    r.out.assign(n * n, 0.0);
    r.took.assign(n, 0);
    r.visited = minhop_all_sources(n, ir.data(), jc.data(), p.W.data(), p.P.data(), p.order.data(),
                                   r.out.data(), L.data(), wlink.data(), slots, T, method,
                                   sources_per_block, r.took.data(), ts);
    return r;
}

const char *path_name(int took)
{
    switch (took) {
    case LAYER_TOOK_FULL:
        return "full search";
    case LAYER_TOOK_SHORTEST:
        return "shortest-path search";
    case LAYER_TOOK_COUNTING:
        return "exact counting";
    }
    return "no source";
}

// Runs all three methods; they must give the same bits, the full search
// must be what MINHOP_FULL_ONLY took everywhere, and the two others must agree
// on where the full search is needed. Returns the MINHOP_CHOOSE run.
kernel_run run_all(const problem &p)
{
    const kernel_run full = run_kernel(p, MINHOP_FULL_ONLY);
    const kernel_run shortest = run_kernel(p, MINHOP_NO_COUNTING);
    const kernel_run chosen = run_kernel(p, MINHOP_CHOOSE);
    EXPECT_TRUE(same_bits(shortest.out, full.out)) << "shortest-path search vs full search";
    EXPECT_TRUE(same_bits(chosen.out, full.out)) << "chosen paths vs full search";
    // Sources in blocks of several consecutive nodes, through the tiles of
    // P and Out (a block of 3 leaves a partial block at the end).
    for (uint64_t block : {uint64_t(3), uint64_t(MINHOP_BLOCK_MAX)}) {
        const kernel_run blocked = run_kernel(p, MINHOP_CHOOSE, nullptr, block);
        EXPECT_TRUE(same_bits(blocked.out, full.out)) << "blocks of " << block;
        EXPECT_EQ(blocked.took, chosen.took) << "blocks of " << block;
        EXPECT_EQ(blocked.visited, chosen.visited) << "blocks of " << block;
    }
    for (size_t s = 0; s < p.g.size(); ++s) {
        EXPECT_TRUE(full.took[s] == LAYER_TOOK_FULL || full.took[s] == 0);
        EXPECT_NE(shortest.took[s], LAYER_TOOK_COUNTING);
        EXPECT_EQ(shortest.took[s] == LAYER_TOOK_FULL, chosen.took[s] == LAYER_TOOK_FULL) << "node " << s;
    }
    return chosen;
}

}  // namespace

TEST(MinhopAvglenKernel, RandomInputsAgreeOnEveryPath)
{
    // A small team: this test is about the paths; threads are tested below.
    const int default_threads = omp_get_max_threads();
    omp_set_num_threads(2);
    std::mt19937_64 rng(424242);
    const double densities[] = {0.15, 0.35, 0.6, 0.9};
    std::map<int, int> took_count;
    for (int trial = 0; trial < 500; ++trial) {
        // Now and then 16 nodes, whose per-node scratch arrays end exactly on
        // a cache line, so that a write past one would land in the next.
        const size_t n = trial % 10 == 9 ? 16 : trial % 12;
        // Dense graphs with unlimited bounds have too many simple paths for
        // the full search beyond 9 nodes.
        const double density = n > 9 ? densities[trial % 2] * 0.6 : densities[trial % 4];
        problem p;
        p.g = random_graph(rng, n, density, trial % 3 == 0);
        const int variant = trial % 5;  // 0 plain, 1 self-links, 2 doubled links, 3 one-way
        if (variant == 3) make_one_way(rng, p.g);
        if (variant == 2) add_duplicates(rng, p.g);
        p.W = weights_of_kind(rng, p.g, static_cast<weight_kind>((trial / 5) % 5));
        if (variant == 1) add_self_links(rng, p.g, p.W);
        const std::vector<double> hops = minhop_oracle::hop_distances(p.g);
        for (int k = 0; k < 3; ++k) {
            p.order = random_order(rng, n);
            p.P = k == 0 ? hops : perturbed(rng, hops, k == 1 ? 0.1 : 0.4);
            SCOPED_TRACE("trial " + std::to_string(trial) + ", P variant " + std::to_string(k));
            const kernel_run r = run_all(p);
            for (uint8_t t : r.took) took_count[t] += 1;
            // The oracle bounds walks by n - 1 hops, which a stored self-link
            // can exceed; elsewhere it is the definition.
            if (variant != 1)
                EXPECT_TRUE(same_bits(r.out, minhop_oracle::mean_lengths(p.g, p.W, p.P, p.order)));
        }
    }
    for (int path : {LAYER_TOOK_FULL, LAYER_TOOK_SHORTEST, LAYER_TOOK_COUNTING})
        EXPECT_GT(took_count[path], 200) << path_name(path);
    omp_set_num_threads(default_threads);
}

namespace {

// The weighted path 0-1-...-(k) with the given weights, order 1..n.
problem path_graph(const std::vector<double> &w)
{
    std::vector<weighted_link> links;
    for (size_t i = 0; i < w.size(); ++i) links.push_back({i, i + 1, w[i], w[i]});
    return from_links(w.size() + 1, links, one_to_n(w.size() + 1));
}

// k diamonds in a row: hub 0, then for each diamond i an upper node, a
// lower node and the next hub; every link weighs w. The hub at the end has
// 2^k shortest paths from node 0, all 2k hops long.
problem diamond_chain(size_t k, double w)
{
    std::vector<weighted_link> links;
    for (uint64_t i = 0; i < k; ++i) {
        const uint64_t hub = 3 * i, up = hub + 1, down = hub + 2, next = hub + 3;
        links.insert(links.end(),
                     {{hub, up, w, w}, {hub, down, w, w}, {up, next, w, w}, {down, next, w, w}});
    }
    return from_links(3 * k + 1, links, one_to_n(3 * k + 1));
}

problem set_W(problem p, uint64_t a, uint64_t b, double w)
{
    p.W[a + b * p.g.size()] = w;
    return p;
}

problem set_P(problem p, uint64_t a, uint64_t b, double v)
{
    p.P[a + b * p.g.size()] = v;
    return p;
}

struct path_case {
    const char *what;
    problem in;
    uint64_t source;
    int took;           // the path the source must take
    uint64_t pair = 0;  // when want_set: the mean of {source, pair}
    double want = 0;
    bool want_set = false;
};

path_case with_mean(path_case c, uint64_t j, double want)
{
    c.pair = j;
    c.want = want;
    c.want_set = true;
    return c;
}

void run_cases(const std::vector<path_case> &cases)
{
    for (const path_case &c : cases) {
        SCOPED_TRACE(c.what);
        const kernel_run r = run_all(c.in);
        EXPECT_STREQ(path_name(r.took[c.source]), path_name(c.took));
        if (c.want_set) {
            const size_t n = c.in.g.size();
            EXPECT_EQ(standin::bits(r.out[c.source + c.pair * n]), standin::bits(c.want))
                << r.out[c.source + c.pair * n] << ", want " << c.want;
        }
    }
}

}  // namespace

TEST(MinhopAvglenKernel, WhenTheShortestPathSearchIsAllowed)
{
    const double NaN = run_time_nan();
    // The ring 0-1-2-3-4-0 with whole weights and an isolated node 5, so
    // that node 0's bound is +Inf; node 0 owns everything.
    const problem ring = from_links(
        6, {{0, 1, 1, 1}, {1, 2, 2, 2}, {2, 3, 3, 3}, {3, 4, 4, 4}, {4, 0, 5, 5}}, one_to_n(6));
    // The same ring where node 2 comes first in order and P(2, 2) = 2.5
    // lifts its bound above node 0's: node 2 owns {0, 2}.
    problem ring_2_owns = from_links(
        5, {{0, 1, 1, 1}, {1, 2, 2, 2}, {2, 3, 3, 3}, {3, 4, 4, 4}, {4, 0, 5, 5}}, {3, 1, 2, 4, 5});
    problem ring_0_owns = ring_2_owns;
    ring_2_owns.P[2 + 2 * 5] = 2.5;
    // The path 0-1-2-3 with real weights, node 3 first in order with a row of
    // zeros in P: node 0 owns {0, 3} (its bound is 2) but reaches 3 hops only
    // with a bound above 2.
    problem path = path_graph({0.1, 0.2, 0.3});
    path.order = {4, 1, 2, 3};
    for (size_t k = 0; k < 4; ++k) path.P[3 + k * 4] = 0;
    // The path 0-1-2, node 1 first with a zero row, P(0, 2) = 0.5: node 0's
    // bound is 0.5, and its first hop still counts.
    problem first_hop = path_graph({0.25, 0.5});
    first_hop.order = {2, 1, 3};
    for (size_t k = 0; k < 3; ++k) first_hop.P[1 + k * 3] = 0;
    first_hop.P[0 + 2 * 3] = 0.5;
    // The ring again, with node 5 unreachable but P 3 on all its pairs, so
    // that all bounds but 5's are 3 and node 0 still owns everything.
    problem unreached = ring;
    for (size_t k = 0; k < 5; ++k) unreached.P[k + 5 * 6] = unreached.P[5 + k * 6] = 3;
    // Node 0 with a self-link stored first: the full search steps through it
    // (and clears 0's flag on the way back); no such walk is counted.
    problem self_first = ring;
    self_first.g[0].insert(self_first.g[0].begin(), 0);
    self_first.W[0] = 7;

    run_cases({
        {"hop distances", ring, 0, LAYER_TOOK_COUNTING},
        {"P(0, 2) a whole number above the distance", set_P(ring, 0, 2, 3), 0, LAYER_TOOK_FULL},
        {"P(0, 2) a huge whole number", set_P(ring, 0, 2, 1e300), 0, LAYER_TOOK_FULL},
        with_mean(
            {"P(0, 2) fractional above the distance", set_P(ring, 0, 2, 2.5), 0, LAYER_TOOK_COUNTING}, 2,
            NaN),
        with_mean({"P(0, 2) +Inf", set_P(ring, 0, 2, Inf), 0, LAYER_TOOK_COUNTING}, 2, NaN),
        with_mean({"P(0, 2) NaN", set_P(ring, 0, 2, NaN), 0, LAYER_TOOK_COUNTING}, 2, NaN),
        with_mean({"P(0, 2) below the distance", set_P(ring, 0, 2, 1), 0, LAYER_TOOK_COUNTING}, 2, NaN),
        with_mean({"P(0, 5) whole, node 5 unreachable", unreached, 0, LAYER_TOOK_COUNTING}, 5, NaN),
        with_mean({"... and node 0 still owns {0, 2}", unreached, 0, LAYER_TOOK_COUNTING}, 2, 3),
        {"P(0, 2) whole above, 0 owns {0, 2}", set_P(ring_0_owns, 0, 2, 3), 0, LAYER_TOOK_FULL},
        {"P(0, 2) whole above, 2 owns {0, 2}", set_P(ring_2_owns, 0, 2, 3), 0, LAYER_TOOK_COUNTING},
        with_mean({"owned target beyond the bound", path, 0, LAYER_TOOK_SHORTEST}, 3, NaN),
        with_mean({"owned target just within the bound", set_P(path, 0, 0, 2.5), 0, LAYER_TOOK_SHORTEST},
                  3, 0.6000000000000001),
        with_mean({"bound below 1, first hop", first_hop, 0, LAYER_TOOK_COUNTING}, 1, 0.25),
        {"self-link of the source stored first", self_first, 0, LAYER_TOOK_COUNTING},
    });
}

TEST(MinhopAvglenKernel, WhenExactCountingIsAllowed)
{
    const double two51 = std::ldexp(1.0, 51), two53 = std::ldexp(1.0, 53);
    // The diamond 0-1-3, 0-2-3 with whole weights; node 0 owns all.
    const problem diamond =
        from_links(4, {{0, 1, 1, 1}, {0, 2, 2, 2}, {1, 3, 3, 3}, {2, 3, 4, 4}}, one_to_n(4));
    // The same with a link 1-2 inside a layer, which no shortest path uses.
    const problem chorded = from_links(
        4, {{0, 1, 1, 1}, {0, 2, 2, 2}, {1, 3, 3, 3}, {2, 3, 4, 4}, {1, 2, 0.1, 0.1}}, one_to_n(4));
    auto diamond_w = [&](double a, double b, double c, double d) {
        return from_links(4, {{0, 1, a, a}, {0, 2, b, b}, {1, 3, c, c}, {2, 3, d, d}}, one_to_n(4));
    };
    // Ten diamonds in a row: 1024 paths of 20 hops to the far hub, 30. With
    // all weights m (odd, so the unit is 1), 1024 * 20 * m against 2^53.
    const double m_below = std::floor((two53 - 1) / (1024 * 20)),
                 m = std::fmod(m_below, 2) ? m_below : m_below - 1;

    run_cases({
        with_mean({"whole weights", diamond, 0, LAYER_TOOK_COUNTING}, 3, 5),
        {"one real weight on a shortest path", set_W(diamond, 1, 3, 0.1), 0, LAYER_TOOK_SHORTEST},
        {"a real weight off the shortest paths", chorded, 0, LAYER_TOOK_COUNTING},
        {"a real weight against the direction of travel", set_W(diamond, 3, 1, 0.1), 0,
         LAYER_TOOK_COUNTING},
        with_mean({"multiples of 2^-3", diamond_w(0.125, 0.375, 1.5, 2.625), 0, LAYER_TOOK_COUNTING}, 3,
                  2.3125),
        {"+Inf on a shortest path", set_W(diamond, 0, 2, Inf), 0, LAYER_TOOK_SHORTEST},
        {"NaN on a shortest path", set_W(diamond, 2, 3, run_time_nan()), 0, LAYER_TOOK_SHORTEST},
        {"paths * longest = 2^53 - 2 units", diamond_w(two51, 1, two51 - 1, 1), 0, LAYER_TOOK_COUNTING},
        {"paths * longest = 2^53 units", diamond_w(two51, 1, two51, 1), 0, LAYER_TOOK_SHORTEST},
        {"one weight of 2^53 units", diamond_w(two53, 1, 1, 1), 0, LAYER_TOOK_SHORTEST},
        {"all weights whole multiples of 2^53", diamond_w(two53, two53, 3 * two53, two53), 0,
         LAYER_TOOK_COUNTING},
        // Equal weights: every path's running lengths are the same, so the
        // sums are counted in closed form even where they round.
        with_mean({"2^1023 + 2^1023 overflows",
                   path_graph({std::ldexp(1.0, 1023), std::ldexp(1.0, 1023)}), 0, LAYER_TOOK_COUNTING},
                  2, Inf),
        with_mean({"2^1023 + 2^1022 + 2^1022 overflows",
                   path_graph({std::ldexp(1.0, 1023), std::ldexp(1.0, 1022), std::ldexp(1.0, 1022)}), 0,
                   LAYER_TOOK_SHORTEST},
                  3, Inf),
        with_mean({"2^1000 + 2^1000", path_graph({std::ldexp(1.0, 1000), std::ldexp(1.0, 1000)}), 0,
                   LAYER_TOOK_COUNTING},
                  2, std::ldexp(1.0, 1001)),
        with_mean({"subnormal weights",
                   diamond_w(std::ldexp(3, -1074), std::ldexp(1, -1074), std::ldexp(5, -1074),
                             std::ldexp(1, -1074)),
                   0, LAYER_TOOK_COUNTING},
                  3, std::ldexp(5, -1074)),
        with_mean({"negative weights summing to zero", diamond_w(-2, 3, 2, -3), 0, LAYER_TOOK_COUNTING},
                  3, 0.0),
        with_mean({"all weights -0.0", diamond_w(-0.0, -0.0, -0.0, -0.0), 0, LAYER_TOOK_COUNTING}, 3,
                  0.0),
        with_mean({"1024 paths * 20 * m below 2^53", diamond_chain(10, m), 0, LAYER_TOOK_COUNTING}, 30,
                  20 * m),
        {"1024 paths * 20 * (m + 2) above 2^53, all of one length", diamond_chain(10, m + 2), 0,
         LAYER_TOOK_COUNTING},
        {"... and one of them longer", set_W(set_W(diamond_chain(10, m + 2), 0, 1, m + 4), 1, 0, m + 4),
         0, LAYER_TOOK_SHORTEST},
        {"... or all weights m + 2 or m + 4, lengths by position",
         set_W(set_W(set_W(set_W(diamond_chain(10, m + 2), 0, 1, m + 4), 1, 0, m + 4), 0, 2, m + 4), 2, 0,
               m + 4),
         0, LAYER_TOOK_COUNTING},
    });
}

TEST(MinhopAvglenKernel, ExactCountingOverAstronomicallyManyPaths)
{
    // Far beyond any enumeration, so against closed forms: with equal
    // weights every shortest path to a node d hops away has length d * w.
    for (const auto &[k, w] : {std::pair<size_t, double>{40, 1.0}, {40, 0.75}, {63, 0.0}}) {
        SCOPED_TRACE(std::to_string(k) + " diamonds, weight " + std::to_string(w));
        const problem p = diamond_chain(k, w);
        const kernel_run r = run_kernel(p, MINHOP_CHOOSE);
        const size_t n = p.g.size();
        std::vector<double> want(n * n);
        for (size_t i = 0; i < n * n; ++i) want[i] = p.P[i] * w;
        EXPECT_TRUE(same_bits(r.out, want));
        for (size_t s = 0; s + 1 < n; ++s) EXPECT_EQ(r.took[s], LAYER_TOOK_COUNTING) << "node " << s;
        EXPECT_EQ(r.visited, 0u);
    }
}

TEST(MinhopAvglenKernel, OneThreadAndManyTakeTheSamePathsAndBits)
{
    const int default_threads = omp_get_max_threads();
    const int many = std::max(omp_get_num_procs(), 4);
    std::mt19937_64 rng(99);
    for (int trial = 0; trial < 7; ++trial) {
        // The last trial is large enough for the module's own blocks of
        // sources (minhop_block_for).
        const size_t n = trial == 6 ? 1200 : 50 + 10 * trial, isolated = trial % 2 ? 4 : 0;
        problem p;
        p.g = random_tree_plus(rng, n, isolated, 4 + trial, true);
        p.W = weights_of_kind(rng, p.g, trial % 2 ? INTEGER_WEIGHTS : REAL_WEIGHTS);
        p.P = perturbed(rng, minhop_oracle::hop_distances(p.g), trial % 3 == 2 ? 0.02 : 0.0);
        p.order = random_order(rng, n);
        SCOPED_TRACE("trial " + std::to_string(trial));
        omp_set_num_threads(1);
        const kernel_run one = run_all(p);
        omp_set_num_threads(many);
        const kernel_run lots = run_all(p);
        EXPECT_TRUE(same_bits(lots.out, one.out));
        EXPECT_EQ(lots.took, one.took);
        EXPECT_EQ(lots.visited, one.visited);
    }
    omp_set_num_threads(default_threads);
}

namespace {

// A host query that says "interrupted" from its fire-th question on, and
// notes whether any question came from another thread than the caller's.
struct fake_host {
    uint64_t asked = 0, fire = 0;
    std::thread::id caller = std::this_thread::get_id();
    bool foreign = false;
    static bool query(void *ctx)
    {
        auto *h = static_cast<fake_host *>(ctx);
        if (std::this_thread::get_id() != h->caller) h->foreign = true;
        return ++h->asked >= h->fire;
    }
};

}  // namespace

TEST(MinhopAvglenKernel, AnInterruptStopsEveryThreadInsideLongSearches)
{
    // Each source here would search for minutes: the call returns only if
    // every thread notices the stop inside its search.
    const int default_threads = omp_get_max_threads();
    const problem full = endless_full_search(14), layered = endless_layered_search();
    for (int threads : {1, 4, std::max(omp_get_num_procs(), 4)})
        for (uint64_t fire : {1, 2, 40}) {
            for (const problem *p : {&full, &layered}) {
                SCOPED_TRACE(std::to_string(threads) + " threads, interrupt at question " +
                             std::to_string(fire) + (p == &full ? ", full search" : ", layered search"));
                omp_set_num_threads(threads);
                fake_host host;
                host.fire = fire;
                team_stop ts;
                team_stop_init(&ts, fake_host::query, &host);
                run_kernel(*p, MINHOP_CHOOSE, &ts);
                EXPECT_TRUE(team_stopped(&ts));
                EXPECT_GE(host.asked, fire);
                EXPECT_FALSE(host.foreign) << "the host was asked from a worker thread";
            }
        }
    omp_set_num_threads(default_threads);
}

TEST(MinhopAvglenKernel, AskingWithoutAnInterruptChangesNoBit)
{
    // The same calls with a host that is asked and never says stop, and with
    // no stop flag at all: the same bits, paths and prefix counts.
    const int default_threads = omp_get_max_threads();
    omp_set_num_threads(std::max(omp_get_num_procs(), 4));
    std::mt19937_64 rng(1313);
    for (int trial = 0; trial < 8; ++trial) {
        const size_t n = 40 + 15 * trial;
        problem p;
        p.g = random_tree_plus(rng, n, trial % 2 ? 3 : 0, 3 * trial, trial % 3 == 0);
        p.W = weights_of_kind(rng, p.g, trial % 2 ? INTEGER_WEIGHTS : REAL_WEIGHTS);
        p.P = perturbed(rng, minhop_oracle::hop_distances(p.g), trial % 4 == 3 ? 0.02 : 0.0);
        p.order = random_order(rng, n);
        SCOPED_TRACE("trial " + std::to_string(trial));
        fake_host host;
        host.fire = UINT64_MAX;
        for (minhop_method method : {MINHOP_CHOOSE, MINHOP_NO_COUNTING, MINHOP_FULL_ONLY})
            for (uint64_t block : {uint64_t(1), uint64_t(MINHOP_BLOCK_MAX)}) {
                team_stop ts;
                team_stop_init(&ts, fake_host::query, &host);
                const kernel_run asked = run_kernel(p, method, &ts, block);
                const kernel_run plain = run_kernel(p, method);
                EXPECT_FALSE(team_stopped(&ts));
                EXPECT_TRUE(same_bits(asked.out, plain.out));
                EXPECT_EQ(asked.took, plain.took);
                EXPECT_EQ(asked.visited, plain.visited);
            }
        EXPECT_FALSE(host.foreign);
        // On one thread, the calling thread takes every source and asks.
        omp_set_num_threads(1);
        fake_host alone;
        alone.fire = UINT64_MAX;
        team_stop ts;
        team_stop_init(&ts, fake_host::query, &alone);
        EXPECT_TRUE(same_bits(run_kernel(p, MINHOP_CHOOSE, &ts).out, run_kernel(p, MINHOP_CHOOSE).out));
        EXPECT_GE(alone.asked, n);
        omp_set_num_threads(std::max(omp_get_num_procs(), 4));
    }
    omp_set_num_threads(default_threads);
}

TEST(MinhopAvglenKernel, EqualWeightsAreCountedInClosedFormWithTheSearchesBits)
{
    // One weight on every link, chosen so that running lengths and sums
    // round: every path into a node d hops away has the running length of
    // d additions of w, and the mean is that length (the sequential sum of
    // three lengths 0.2 already rounds). The closed form must give the full
    // search's bits, and every source whose paths are layered must take it.
    const int default_threads = omp_get_max_threads();
    omp_set_num_threads(2);
    std::mt19937_64 rng(31337);
    const double weights[] = {
        0.1, 1.0 / 3.0, 1.0 + std::ldexp(1.0, -49), std::ldexp(3.0, -1074), 1e300, -0.7, 7.0, -0.0};
    for (int trial = 0; trial < 160; ++trial) {
        const size_t n = 4 + trial % 7;
        const double w = weights[trial % 8];
        problem p;
        p.g = random_graph(rng, n, trial % 2 ? 0.5 : 0.9, trial % 3 == 0);
        if (trial % 4 == 1) make_one_way(rng, p.g);
        if (trial % 4 == 2) add_duplicates(rng, p.g);
        p.W.assign(n * n, w);
        p.P = minhop_oracle::hop_distances(p.g);
        p.order = random_order(rng, n);
        SCOPED_TRACE("trial " + std::to_string(trial) + ", weight " + std::to_string(w));
        const kernel_run r = run_all(p);
        for (size_t s = 0; s < n; ++s)
            EXPECT_TRUE(r.took[s] == LAYER_TOOK_COUNTING || r.took[s] == 0) << "node " << s;
        if (trial % 4 == 1) continue;  // one-way links: not every pair is reached from its owner
        for (size_t a = 0; a < n; ++a)
            for (size_t b = 0; b < n; ++b) {
                const double d = p.P[a + b * n];
                if (a == b || !(d < Inf)) continue;
                double len = 0.0;
                for (double h = 0; h < d; ++h) len = add_in_order(len, w);
                EXPECT_EQ(standin::bits(r.out[a + b * n]), standin::bits(len)) << a << ", " << b;
            }
    }
    omp_set_num_threads(default_threads);
}

namespace {

// The k-by-k grid, node r + c*k, links to the four neighbours, weight w.
problem grid(size_t k, double w)
{
    std::vector<weighted_link> links;
    for (uint64_t c = 0; c < k; ++c)
        for (uint64_t r = 0; r < k; ++r) {
            const uint64_t v = r + c * k;
            if (r + 1 < k) links.push_back({v, v + 1, w, w});
            if (c + 1 < k) links.push_back({v, v + k, w, w});
        }
    return from_links(k * k, links, one_to_n(k * k));
}

// binom(a + b, a), or 2^64 - 1 where it is that or more.
uint64_t lattice_paths(uint64_t a, uint64_t b)
{
    unsigned __int128 c = 1;
    for (uint64_t i = 1; i <= b; ++i) {
        c = c * (a + i) / i;  // exact: a product of i consecutive numbers over i!
        if (c >> 64) return ~(uint64_t)0;
    }
    return (uint64_t)c;
}

}  // namespace

TEST(MinhopAvglenKernel, GridsWithEqualLengthsPastEnumeration)
{
    // Unit links: a pair dx + dy hops apart has binom(dx + dy, dx) paths of
    // length x = dx + dy, and its mean is x. The corner pair of the 27-by-27
    // grid has about 5e14 paths, where the sequential sum of x drifts (the
    // bits of layer_repeated_sum, held against the plain loop in its own
    // test: 51.2877 for 51 hops); from the 33-by-33 grid on that sum
    // saturates; past 2^64 paths too. Every mean must be x all the same.
    for (size_t k : {27, 30, 40}) {
        SCOPED_TRACE(std::to_string(k) + "-by-" + std::to_string(k) + " grid");
        const problem p = [&] {
            problem q = grid(k, 1.0);
            q.P = minhop_oracle::hop_distances(q.g);
            return q;
        }();
        const kernel_run r = run_kernel(p, MINHOP_CHOOSE);
        const size_t n = k * k;
        size_t exact = 0, drifting = 0, saturated = 0, past64 = 0;
        for (size_t a = 0; a < n; ++a)
            for (size_t b = 0; b < n; ++b) {
                const uint64_t dx = a % k > b % k ? a % k - b % k : b % k - a % k;
                const uint64_t dy = a / k > b / k ? a / k - b / k : b / k - a / k;
                const double x = (double)(dx + dy);
                ASSERT_EQ(standin::bits(r.out[a + b * n]), standin::bits(x))
                    << "pair " << a << ", " << b << ": " << r.out[a + b * n] << ", want " << x;
                if (a >= b) continue;
                const uint64_t C = lattice_paths(dx, dy);
                bool sat = false;
                const double total = layer_repeated_sum(x, C, &sat);
                if ((double)C * x < std::ldexp(1.0, 53))
                    ++exact;
                else if (sat)
                    ++saturated;
                else if (standin::bits(total / (double)C) != standin::bits(x))
                    ++drifting;
                if (C == ~(uint64_t)0) ++past64;
            }
        EXPECT_GT(exact, 0u);
        EXPECT_GT(drifting, 0u);
        if (k == 40) {
            EXPECT_GT(saturated, 0u);
            EXPECT_GT(past64, 0u);
        }
        for (size_t s = 0; s < n; ++s) EXPECT_TRUE(r.took[s] == LAYER_TOOK_COUNTING || r.took[s] == 0);
        if (k == 30) {
            // A 56-hop pair whose sequential sum gives 62.654.
            bool sat = false;
            const uint64_t C = lattice_paths(27, 29);
            EXPECT_GT(layer_repeated_sum(56.0, C, &sat) / (double)C, 62.6);
            EXPECT_EQ(r.out[2 + 899 * n], 56.0);
        }
    }
}

TEST(MinhopAvglenKernel, TheHundredByHundredGridGivesTheHopDistances)
{
    // The 100-by-100 grid with unit links: every mean is the hop distance
    // (2.5 million of its pairs drifted by up to 25% with the sequential
    // sum: pair 1947, 1, 65 hops apart, gave 81.2378). Built directly, with
    // P in closed form: 10,000 nodes.
    const size_t k = 100, n = k * k;
    problem p;
    p.g.resize(n);
    for (uint64_t c = 0; c < k; ++c)
        for (uint64_t r = 0; r < k; ++r) {
            const uint64_t v = r + c * k;
            if (c > 0) p.g[v].push_back(v - k);
            if (r > 0) p.g[v].push_back(v - 1);
            if (r + 1 < k) p.g[v].push_back(v + 1);
            if (c + 1 < k) p.g[v].push_back(v + k);
        }
    p.W.assign(n * n, 1.0);
    p.P.resize(n * n);
    for (size_t b = 0; b < n; ++b)
        for (size_t a = 0; a < n; ++a) {
            const double dr = std::fabs(double(a % k) - double(b % k));
            const double dc = std::fabs(double(a / k) - double(b / k));
            p.P[a + b * n] = dr + dc;
        }
    p.order = one_to_n(n);
    const kernel_run r = run_kernel(p, MINHOP_CHOOSE);
    EXPECT_EQ(r.out[1946], 65.0);
    EXPECT_TRUE(same_bits(r.out, p.P));
    EXPECT_EQ(r.visited, 0u);
}
