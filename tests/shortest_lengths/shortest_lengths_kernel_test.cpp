// The kernel of shortest_lengths on its own: the renumbered network is the
// given one under a permutation (every link once, its weight with it); a
// search gives the least sums of a plain Bellman-Ford loop over the
// renumbered links and leaves its slot as it found it, whole or stopped
// part-way; a gathering ends at the first bad weight in stored order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "shortest_lengths.h"
#include "standin/module_testing.h"

using toolbox_testing::bits;
using toolbox_testing::Inf_;
using toolbox_testing::NaN_;

namespace {

// Links in compressed columns: those of node k are ir[jc[k]] up to, not including, ir[jc[k + 1]],
// with w in step with ir. jc starts with its 0, so one push per column brings it to n + 1 entries.
struct network {
    size_t n = 0;
    std::vector<uint64_t> jc{0}, ir;
    std::vector<double> w;  // per stored link
};

// Each ordered pair of nodes is linked with probability p, a node with itself included.
network random_network(std::mt19937_64 &rng, size_t n, double p)
{
    std::uniform_real_distribution<double> u(0.0, 1.0);
    // These weights make trouble for sums: zeros and equal values give ties, 0.1 + 0.2 rounds,
    // 1e-17 vanishes when added to 1.0, two of 1e308 overflow to Inf, and a link of weight Inf
    // never shortens anything.
    const double kinds[] = {0.0, 0.5, 1.0, 0.1, 0.2, 1e-17, 1e308, Inf_};
    network g;
    g.n = n;
    for (size_t k = 0; k < n; ++k) {
        for (size_t x = 0; x < n; ++x)
            if (u(rng) < p) {
                g.ir.push_back(x);
                g.w.push_back(u(rng) < 0.5 ? kinds[rng() % 8] : 3 * u(rng));
            }
        // An empty column repeats the previous offset.
        g.jc.push_back(g.ir.size());
    }
    return g;
}

// net points into the vectors beside it. A copy of this struct would still point into the vectors
// of the original, and resizing a vector can leave net dangling.
struct renumbered {
    std::vector<uint64_t> jc;
    std::vector<uint32_t> to, perm, inv;
    std::vector<double> w;
    sl_net net;
};

void renumber(const network &g, renumbered &r)
{
    r.jc.assign(g.n + 1, 0);
    r.to.assign(g.ir.size(), 0);
    r.w.assign(g.ir.size(), 0.0);
    r.perm.assign(g.n, 0);
    r.inv.assign(g.n, 0);
    // The pointers are taken only after every assign, since an assign may move the storage.
    r.net = {g.n, r.jc.data(), r.to.data(), r.w.data(), r.perm.data(), r.inv.data()};
    sl_renumber(g.n, g.ir.data(), g.jc.data(), g.w.data(), &r.net);
}

}  // namespace

TEST(ShortestLengthsKernel, RenumberedNetworkIsTheSameNetwork)
{
    std::mt19937_64 rng(3);
    for (int trial = 0; trial < 40; ++trial) {
        const network g = random_network(rng, 1 + rng() % 40, 0.02 + 0.2 * (trial % 4));
        renumbered r;
        renumber(g, r);
        for (size_t u = 0; u < g.n; ++u) {
            // The range check comes first because perm[u] is an index into inv on the next line.
            // Together the two show that perm is one-to-one: two nodes with the same new number
            // could not both be given back by inv.
            ASSERT_LT(r.perm[u], g.n);
            ASSERT_EQ(r.inv[r.perm[u]], u);
        }
        for (size_t i = 0; i < g.n; ++i) {
            const uint64_t k = r.inv[i];
            // Equal counts keep e2 within the links of node i in the loop below, which also
            // requires the links of a node to keep their stored order.
            ASSERT_EQ(r.jc[i + 1] - r.jc[i], g.jc[k + 1] - g.jc[k]);
            for (uint64_t e = g.jc[k], e2 = r.jc[i]; e < g.jc[k + 1]; ++e, ++e2) {
                ASSERT_EQ(r.to[e2], r.perm[g.ir[e]]);
                ASSERT_EQ(bits(r.w[e2]), bits(g.w[e]));
            }
        }
    }
}

TEST(ShortestLengthsKernel, SearchesGiveTheLeastSumsAndLeaveTheirSlotAsFound)
{
    std::mt19937_64 rng(4);
    for (int trial = 0; trial < 60; ++trial) {
        const network g = random_network(rng, 1 + rng() % 60, 0.03 + 0.1 * (trial % 3));
        renumbered r;
        renumber(g, r);
        const size_t n = g.n;
        std::vector<unsigned char> bytes(sl_slot_bytes(n, 1));
        sl_slot slot;
        sl_slot_carve(&slot, bytes.data(), n, 1);
        // There are n + 1 node entries, one more than the network has nodes. The search expects
        // them in this state and must put the first n back into it, as checked below.
        for (size_t y = 0; y <= n; ++y) slot.node[y] = sl_node{Inf_, 0, 0};
        team_stop ts;
        team_stop_init(&ts, nullptr, nullptr, 1);
        // s is a renumbered node, as are the places in dist, so no perm is needed to compare with
        // d.
        const uint64_t s = rng() % n;
        ASSERT_TRUE(sl_source(&r.net, &slot, s, slot.dist, slot.hops, &ts, 0));
        // Bellman-Ford over the renumbered links, sums from s outward.
        std::vector<double> d(n, Inf_);
        d[s] = 0.0;
        // Weights are never negative and only a strict decrease counts as a change, so cycles of
        // zero weight do not keep the loop going. Rounded addition keeps order (a <= b gives a + w
        // <= b + w), so the least sums do not depend on the order of the links and can be compared
        // bit for bit. An unreached node is at Inf and lowers nothing.
        for (bool changed = true; changed;) {
            changed = false;
            for (size_t u = 0; u < n; ++u)
                for (uint64_t e = r.jc[u]; e < r.jc[u + 1]; ++e)
                    if (d[u] + r.w[e] < d[r.to[e]]) d[r.to[e]] = d[u] + r.w[e], changed = true;
        }
        for (size_t y = 0; y < n; ++y) {
            ASSERT_EQ(bits(slot.dist[y]), bits(d[y])) << "trial " << trial << ", node " << y;
            ASSERT_EQ(bits(slot.node[y].d), bits(Inf_));
            ASSERT_EQ(slot.node[y].h, 0u);
            ASSERT_EQ(slot.node[y].place, 0u);
        }
    }
    // Stopped at once: false, and the slot as it was.
    std::mt19937_64 rng2(5);
    // About 30 links per node, some 90,000 in all, so the search has plenty left to do when it is
    // told to stop.
    const network g = random_network(rng2, 3000, 0.01);
    renumbered r;
    renumber(g, r);
    std::vector<unsigned char> bytes(sl_slot_bytes(g.n, 1));
    sl_slot slot;
    sl_slot_carve(&slot, bytes.data(), g.n, 1);
    for (size_t y = 0; y <= g.n; ++y) slot.node[y] = sl_node{Inf_, 0, 0};
    team_stop ts;
    team_stop_init(&ts, nullptr, nullptr, 1);
    // Set before the search starts, so the stop does not depend on timing.
    ts.stop.store(1);
    EXPECT_FALSE(sl_source(&r.net, &slot, 0, slot.dist, slot.hops, &ts, 0));
    for (size_t y = 0; y < g.n; ++y) {
        ASSERT_EQ(bits(slot.node[y].d), bits(Inf_));
        ASSERT_EQ(slot.node[y].place, 0u);
    }
}

TEST(ShortestLengthsKernel, GatheringStopsAtTheFirstBadWeightInStoredOrder)
{
    // Links 0 -> 1, 0 -> 2 (column 0), 1 -> 0 (column 1); W full, 3-by-3.
    const std::vector<uint64_t> jc{0, 2, 3, 3}, ir{1, 2, 0};
    std::vector<double> W(9, 0.0), w(3);
    team_stop ts;
    team_stop_init(&ts, nullptr, nullptr, 1);
    struct row {
        double w01, w02, w10;
        int result;
        uint64_t bad;
    };
    // bad is the place of the link in ir. -0.0 and Inf pass as weights. In the third row the -1 at
    // place 1 is reported, not the NaN at place 2; in the fourth the NaN at place 0 comes before
    // both negatives.
    const row rows[] = {{1, 2, 3, SL_GATHERED, 0},
                        {-0.0, Inf_, 0, SL_GATHERED, 0},
                        {1, -1, NaN_, SL_NEGATIVE, 1},
                        {NaN_, -1, -1, SL_NAN, 0},
                        {1, 2, -Inf_, SL_NEGATIVE, 2}};
    for (const row &c : rows) {
        // The weight of a link from i to j is at W[i + j * 3], row i and column j, while ir and jc
        // keep that link in column i. So 0 -> 1 reads W[3], 0 -> 2 reads W[6] and 1 -> 0 reads
        // W[1].
        W[0 + 1 * 3] = c.w01, W[0 + 2 * 3] = c.w02, W[1 + 0 * 3] = c.w10;
        W[2 + 2 * 3] = -7;  // off the links: never read
        uint64_t bad = 99;
        const int got = sl_gather_weights(3, ir.data(), jc.data(), W.data(), nullptr, nullptr, nullptr,
                                          w.data(), &bad, &ts);
        EXPECT_EQ(got, c.result);
        // bad is compared only after a failure; the 99 it starts with matches no expected place,
        // so a gathering that fails without setting it is caught.
        if (got != SL_GATHERED) EXPECT_EQ(bad, c.bad);
    }
}
