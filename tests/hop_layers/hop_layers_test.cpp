// The layering kernel on its own (hop_layers.h), against plain rebuilds
// written here from its definition: the breadth-first layers and layered
// links, both target rules, the kept nodes, the compact indices and the two
// link lists, on many random graphs (self-links, links stored twice, one-way
// links, shuffled columns), one scratch reused for every source of a graph
// as the kernels reuse it; and path counts over the compact graph against
// the closed form of a grid.
#include <gtest/gtest.h>

#include <omp.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "minhop_avglen/minhop_oracle.h"
#include "minhop_avglen/minhop_testing.h"
#include "hop_layers.h"

using namespace minhop_testing;

namespace {

struct csc {
    std::vector<uint64_t> ir, jc;
    std::vector<double> wlink;  // a distinct weight per stored link: its index
};

csc to_csc(const adjacency &g)
{
    csc c;
    c.jc.push_back(0);
    for (const auto &col : g) {
        c.ir.insert(c.ir.end(), col.begin(), col.end());
        c.jc.push_back(c.ir.size());
    }
    for (size_t e = 0; e < c.ir.size(); ++e) c.wlink.push_back(0.5 + double(e));
    return c;
}

// One slot's layering scratch, zero-filled as the host's block.
struct scratch {
    std::vector<uint64_t> block;
    layer_graph lay;
    scratch(uint64_t n, uint64_t E)
    {
        layer_carver measure = {0};
        layer_graph_carve(&measure, &lay, n, E);
        block.assign(measure.at / 8 + 8, 0);
        uintptr_t at = reinterpret_cast<uintptr_t>(block.data());
        layer_carver c = {at + ((64 - (at & 63)) & 63)};
        layer_graph_carve(&c, &lay, n, E);
    }
};

// What the layers of s must be, rebuilt from the definition.
struct expected_layers {
    std::vector<long> d;                    // hop distance, -1 where not reached
    std::vector<uint64_t> queue;            // breadth-first order, s first
    std::vector<std::vector<size_t>> links; // per queue position: stored link indices
};

expected_layers plain_layers(const adjacency &g, const csc &c, uint64_t s)
{
    expected_layers x;
    x.d.assign(g.size(), -1);
    x.d[s] = 0;
    std::deque<uint64_t> q{s};
    while (!q.empty()) {
        const uint64_t u = q.front();
        q.pop_front();
        x.queue.push_back(u);
        for (uint64_t x2 : g[u])
            if (x.d[x2] < 0) {
                x.d[x2] = x.d[u] + 1;
                q.push_back(x2);
            }
    }
    for (uint64_t u : x.queue) {
        x.links.emplace_back();
        for (uint64_t e = c.jc[u]; e < c.jc[u + 1]; ++e)
            if (x.d[c.ir[e]] == x.d[u] + 1) x.links.back().push_back(e);
    }
    return x;
}

// Checks the breadth-first part and the compact graph of lay against the
// definition, for the targets given.
void check_layers(const adjacency &g, const csc &c, uint64_t s, const layer_graph &lay,
                  const std::vector<uint8_t> &is_target)
{
    const size_t n = g.size();
    const expected_layers x = plain_layers(g, c, s);
    ASSERT_EQ(lay.reached, x.queue.size());
    for (size_t q = 0; q < x.queue.size(); ++q) {
        const uint64_t u = x.queue[q];
        ASSERT_EQ(lay.queue[q], u) << "queue position " << q;
        ASSERT_EQ(lay.level[u], uint32_t(x.d[u] + 1));
        ASSERT_EQ(lay.rstart[q + 1] - lay.rstart[q], x.links[q].size()) << "node " << u;
        for (size_t l = 0; l < x.links[q].size(); ++l) {
            const layer_link &lk = lay.layered[lay.rstart[q] + l];
            EXPECT_EQ(lk.node, c.ir[x.links[q][l]]);
            EXPECT_EQ(lk.w, c.wlink[x.links[q][l]]);
        }
    }
    for (size_t u = 0; u < n; ++u)
        if (x.d[u] < 0) EXPECT_EQ(lay.level[u], 0u);
    for (size_t u = 0; u < n; ++u) EXPECT_EQ(lay.target[u], is_target[u]) << "node " << u;

    // Kept: a target, or a layered link to a kept node; deepest layer first.
    std::vector<uint8_t> kept(n, 0), inner(n, 0);
    for (size_t q = x.queue.size(); q-- > 0;) {
        const uint64_t u = x.queue[q];
        for (size_t e : x.links[q]) inner[u] |= kept[c.ir[e]];
        kept[u] = inner[u] || is_target[u];
    }
    std::vector<uint64_t> compact;  // compact index -> node
    for (size_t q = x.queue.size(); q-- > 0;)
        if (kept[x.queue[q]]) compact.push_back(x.queue[q]);
    ASSERT_EQ(lay.nc, compact.size());
    EXPECT_EQ(lay.kind[-1], 0);
    for (size_t u = 0; u < n; ++u)
        if (!kept[u]) EXPECT_EQ(lay.cid[u], 0u) << "node " << u;
    for (size_t k = 0; k < compact.size(); ++k) {
        const uint64_t u = compact[k];
        ASSERT_EQ(lay.cid[u], k + 1) << "node " << u;
        EXPECT_EQ(lay.kind[k], (is_target[u] ? LAYER_TARGET : 0) | (inner[u] ? LAYER_INNER : 0));
        // Its kept links in stored order, split by whether the head has children.
        std::vector<std::pair<uint64_t, double>> want_leaves, want_inner;
        const size_t q = std::find(x.queue.begin(), x.queue.end(), u) - x.queue.begin();
        for (size_t e : x.links[q]) {
            const uint64_t h = c.ir[e];
            if (!kept[h]) continue;
            const uint64_t hk = lay.cid[h] - 1;
            (inner[h] ? want_inner : want_leaves).push_back({hk, c.wlink[e]});
        }
        ASSERT_EQ(lay.lstart[k + 1] - lay.lstart[k], want_leaves.size()) << "node " << u;
        ASSERT_EQ(lay.istart[k + 1] - lay.istart[k], want_inner.size()) << "node " << u;
        for (size_t l = 0; l < want_leaves.size(); ++l) {
            EXPECT_EQ(lay.leaves[lay.lstart[k] + l].node, want_leaves[l].first);
            EXPECT_EQ(lay.leaves[lay.lstart[k] + l].w, want_leaves[l].second);
        }
        for (size_t l = 0; l < want_inner.size(); ++l) {
            EXPECT_EQ(lay.inner[lay.istart[k] + l].node, want_inner[l].first);
            EXPECT_EQ(lay.inner[lay.istart[k] + l].w, want_inner[l].second);
        }
    }
    if (lay.nc > 0) EXPECT_EQ(compact.back(), s);
}

bool whole(double p) { return std::isfinite(p) && p == std::floor(p); }

}  // namespace

TEST(TspLayers, RandomGraphsMatchTheDefinitionForEveryRule)
{
    std::mt19937_64 rng(2718);
    int refused = 0, owned_targets = 0;
    for (int trial = 0; trial < 300; ++trial) {
        const size_t n = 1 + trial % 23;
        adjacency g = random_graph(rng, n, trial % 4 == 0 ? 0.5 : 0.15, trial % 3 == 0);
        std::vector<double> W(n * n, 1.0);
        if (trial % 5 == 1) add_self_links(rng, g, W);
        if (trial % 5 == 2) add_duplicates(rng, g);
        if (trial % 5 == 3) make_one_way(rng, g);
        const csc c = to_csc(g);
        std::vector<double> P = minhop_oracle::hop_distances(g);
        if (trial % 2) P = perturbed(rng, P, 0.2);
        const std::vector<double> order = random_order(rng, n);
        std::vector<double> L(n, 0.0);
        std::vector<uint8_t> seen(n, 0);
        compute_L(n, P.data(), order.data(), L.data(), seen.data());
        EXPECT_EQ(L, minhop_oracle::hop_bounds(n, P, order));

        scratch sc(n, c.ir.size());  // one scratch for every source and rule
        for (uint64_t s = 0; s < n; ++s) {
            SCOPED_TRACE("trial " + std::to_string(trial) + ", source " + std::to_string(s));
            const expected_layers x = plain_layers(g, c, s);

            // Every reached node but s.
            ASSERT_TRUE(layer_build(&sc.lay, n, c.ir.data(), c.jc.data(), c.wlink.data(), s,
                                         LAYER_TARGETS_REACHED, nullptr, nullptr));
            std::vector<uint8_t> reached(n, 0);
            for (size_t u = 0; u < n; ++u) reached[u] = x.d[u] > 0;
            check_layers(g, c, s, sc.lay, reached);
            layer_reset(&sc.lay);

            // The owner's targets, and the condition.
            std::vector<uint8_t> owned(n, 0);
            bool ok = true;
            for (size_t u = 0; u < n; ++u) {
                if (x.d[u] <= 0 || !layer_owns(L.data(), s, u)) continue;
                const double p = P[s + u * n], d = double(x.d[u]);
                if (p > d && whole(p)) ok = false;
                owned[u] = p == d && (x.d[u] == 1 || L[s] > d - 1);
            }
            const bool built = layer_build(&sc.lay, n, c.ir.data(), c.jc.data(),
                                                c.wlink.data(), s, LAYER_TARGETS_OWNED, P.data(),
                                                L.data());
            EXPECT_EQ(built, ok);
            refused += !built;
            if (built) {
                check_layers(g, c, s, sc.lay, owned);
                for (uint8_t t : owned) owned_targets += t;
            } else {
                EXPECT_EQ(sc.lay.nc, 0u);
            }
            layer_reset(&sc.lay);
            for (size_t u = 0; u < n; ++u)
                ASSERT_TRUE(sc.lay.level[u] == 0 && sc.lay.cid[u] == 0 && sc.lay.target[u] == 0)
                    << "node " << u << " not reset";
        }
    }
    EXPECT_GT(refused, 100);
    EXPECT_GT(owned_targets, 1000);
}

TEST(TspLayers, PathCountsOnTheCompactGraphOfAGrid)
{
    // A 9-by-13 grid from its corner: the layered paths to (i, j) number
    // C(i + j, i). A dynamic programme over the compact graph, as a consumer
    // would run it: compact nodes from the root down, counts pushed along
    // both lists.
    const size_t rows = 9, cols = 13, n = rows * cols;
    adjacency g(n);
    auto id = [&](size_t i, size_t j) { return i + j * rows; };
    for (size_t j = 0; j < cols; ++j)
        for (size_t i = 0; i < rows; ++i) {
            if (i + 1 < rows) { g[id(i, j)].push_back(id(i + 1, j)); g[id(i + 1, j)].push_back(id(i, j)); }
            if (j + 1 < cols) { g[id(i, j)].push_back(id(i, j + 1)); g[id(i, j + 1)].push_back(id(i, j)); }
        }
    for (auto &col : g) std::sort(col.begin(), col.end());
    const csc c = to_csc(g);
    scratch sc(n, c.ir.size());
    ASSERT_TRUE(layer_build(&sc.lay, n, c.ir.data(), c.jc.data(), c.wlink.data(), 0,
                                 LAYER_TARGETS_REACHED, nullptr, nullptr));
    const layer_graph &lay = sc.lay;
    ASSERT_EQ(lay.nc, n);
    std::vector<uint64_t> paths(lay.nc, 0);
    paths[lay.nc - 1] = 1;
    for (uint64_t k = lay.nc; k-- > 0;) {
        for (uint64_t l = lay.lstart[k]; l < lay.lstart[k + 1]; ++l) paths[lay.leaves[l].node] += paths[k];
        for (uint64_t l = lay.istart[k]; l < lay.istart[k + 1]; ++l) paths[lay.inner[l].node] += paths[k];
    }
    for (size_t j = 0; j < cols; ++j)
        for (size_t i = 0; i < rows; ++i) {
            uint64_t want = 1;  // C(i + j, i), exactly
            for (uint64_t t = 1; t <= i; ++t) want = want * (j + t) / t;
            EXPECT_EQ(paths[lay.cid[id(i, j)] - 1], want) << "(" << i << ", " << j << ")";
        }
    // Only the far corner has no children.
    EXPECT_EQ(lay.kind[lay.cid[id(rows - 1, cols - 1)] - 1], LAYER_TARGET);
    EXPECT_EQ(lay.lstart[lay.nc] + lay.istart[lay.nc], c.ir.size() / 2);
    layer_reset(&sc.lay);
}

TEST(TspLayers, HopBoundsOnTheTeamAreTheSameBits)
{
    // compute_L_team against compute_L: P with every kind of value (NaN,
    // +-Inf, -0.0, negatives, fractions, repeats), sizes around the team's
    // threshold and its bands of rows, one thread and many.
    std::mt19937_64 rng(4242);
    const double values[] = {0.0, -0.0, 1.0, 2.0, 2.5, -3.0, 7.0, 1e300,
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(), run_time_nan()};
    const int before = omp_get_max_threads();
    for (size_t n : {1, 5, 511, 512, 700, 1025}) {
        std::vector<double> P(n * n);
        std::uniform_int_distribution<size_t> pick(0, std::size(values) - 1);
        std::uniform_real_distribution<double> real(0, 50);
        for (double &p : P) p = rng() % 3 == 0 ? values[pick(rng)] : std::floor(real(rng));
        const std::vector<double> order = random_order(rng, n);
        std::vector<double> want(n, 0.0);
        std::vector<uint8_t> seen(n, 0);
        compute_L(n, P.data(), order.data(), want.data(), seen.data());
        for (int threads : {1, 4, 15}) {
            omp_set_num_threads(threads);
            std::vector<double> got(n, 0.0);
            std::vector<uint64_t> position(n);
            compute_L_team(n, P.data(), order.data(), got.data(), position.data(), (uint64_t)omp_get_max_threads());
            for (size_t v = 0; v < n; ++v)
                ASSERT_EQ(standin::bits(got[v]), standin::bits(want[v]))
                    << "n = " << n << ", node " << v << ", " << threads << " threads";
        }
    }
    omp_set_num_threads(before);
}
