// The forecast of minhop_avglen_cost against what the search really does:
// per source and in total, the prefixes the kernel of minhop_avglen visits
// (its slot's visited count) and the path it takes, on many random inputs,
// with the weights known (exact) and without them (as if no source could
// count); and against closed forms, the numbers of monotone lattice paths of
// a grid and the pairs of a complete graph.
#include <gtest/gtest.h>

#include <omp.h>

#include <cmath>
#include <random>
#include <vector>

#include "minhop_avglen.h"
#include "minhop_avglen/minhop_testing.h"
#include "layer_forecast.h"
#include "minhop_avglen_long_call.h"

using namespace minhop_testing;

namespace {

struct csc {
    std::vector<uint64_t> jc, ir;
};

csc columns(const adjacency &g)
{
    csc c;
    c.jc.assign(g.size() + 1, 0);
    for (size_t k = 0; k < g.size(); ++k) {
        c.ir.insert(c.ir.end(), g[k].begin(), g[k].end());
        c.jc[k + 1] = c.ir.size();
    }
    return c;
}

std::vector<double> bounds(const problem &p)
{
    const size_t n = p.g.size();
    std::vector<double> L(n, 0.0);
    std::vector<uint8_t> seen(n, 0);
    compute_L(n, p.P.data(), p.order.data(), L.data(), seen.data());
    return L;
}

// What minhop_avglen's kernel does per source: the path and the prefixes
// its search visits, source by source in order, one slot.
struct per_source {
    std::vector<int> took;
    std::vector<uint64_t> visited;
};

per_source run_search(const problem &p, const std::vector<double> &L, minhop_method method)
{
    const uint64_t n = p.g.size();
    const csc c = columns(p.g);
    const uint64_t E = c.ir.size();
    std::vector<double> wlink(E), out(n * n, 0.0);
    for (uint64_t k = 0; k < n; ++k)
        for (uint64_t e = c.jc[k]; e < c.jc[k + 1]; ++e) wlink[e] = p.W[k + c.ir[e] * n];
    std::vector<uint64_t> block((minhop_scratch_bytes(n, E, 1) + 7) / 8, 0);
    minhop_slot *slot = minhop_scratch_slots(block.data(), n, E, 1);
    per_source r;
    r.took.assign(n, 0);
    r.visited.assign(n, 0);
    for (uint64_t i = 0; i < layer_forecast_source_count(n); ++i) {
        const uint64_t s = (uint64_t)p.order[i] - 1;
        const uint64_t before = slot->visited;
        r.took[s] = compute_tsp_proj_main(n, c.ir.data(), c.jc.data(), p.W.data(), wlink.data(),
                                          p.P.data(), out.data(), L.data(), slot, s, method);
        r.visited[s] = slot->visited - before;
    }
    return r;
}

// The forecast, source by source, one slot.
per_source run_forecast(const problem &p, const std::vector<double> &L, bool weighed)
{
    const uint64_t n = p.g.size();
    const csc c = columns(p.g);
    const uint64_t E = c.ir.size();
    std::vector<double> wlink(E, 0.0);
    if (weighed)
        for (uint64_t k = 0; k < n; ++k)
            for (uint64_t e = c.jc[k]; e < c.jc[k + 1]; ++e) wlink[e] = p.W[k + c.ir[e] * n];
    std::vector<uint64_t> block((layer_forecast_scratch_bytes(n, E, 1) + 7) / 8, 0);
    layer_forecast_slot *slot = layer_forecast_scratch_slots(block.data(), n, E, 1);
    per_source r;
    r.took.assign(n, 0);
    r.visited.assign(n, 0);
    for (uint64_t i = 0; i < layer_forecast_source_count(n); ++i) {
        const uint64_t s = (uint64_t)p.order[i] - 1;
        const layer_source_forecast sc = layer_forecast_source(n, c.ir.data(), c.jc.data(), wlink.data(),
                                                               weighed, p.P.data(), L.data(), slot, s);
        r.took[s] = sc.took;
        EXPECT_LT(sc.prefixes, (unsigned __int128)1 << 64);
        r.visited[s] = (uint64_t)sc.prefixes;
    }
    return r;
}

// What the whole call does, through the kernel's own team loop (the test
// hook minhop_all_sources): the prefixes visited and the sources that took
// the full search.
struct whole_call {
    uint64_t visited = 0, nfull = 0;
};

whole_call run_call(const problem &p, minhop_method method)
{
    const uint64_t n = p.g.size();
    const csc c = columns(p.g);
    const uint64_t E = c.ir.size();
    const std::vector<double> L = bounds(p);
    const uint64_t T = (uint64_t)omp_get_max_threads();
    std::vector<double> wlink(E), out(n * n, 0.0);
    std::vector<uint8_t> took(n, 0);
    std::vector<uint64_t> block((minhop_scratch_bytes(n, E, T) + 7) / 8, 0);
    minhop_slot *slots = minhop_scratch_slots(block.data(), n, E, T);
    whole_call w;
    w.visited = minhop_all_sources(n, c.ir.data(), c.jc.data(), p.W.data(), p.P.data(), p.order.data(),
                                   out.data(), L.data(), wlink.data(), slots, T, method,
                                   minhop_block_for(n), took.data(), nullptr);
    for (uint8_t t : took) w.nfull += t == LAYER_TOOK_FULL;
    return w;
}

// The whole forecast on the team, as the entry point runs it.
layer_forecast_total run_total(const problem &p, bool weighed)
{
    const uint64_t n = p.g.size();
    const csc c = columns(p.g);
    const uint64_t E = c.ir.size();
    const std::vector<double> L = bounds(p);
    const uint64_t T = (uint64_t)omp_get_max_threads();
    std::vector<double> wlink(E, 0.0);
    std::vector<uint64_t> block((layer_forecast_scratch_bytes(n, E, T) + 7) / 8, 0);
    layer_forecast_slot *slots = layer_forecast_scratch_slots(block.data(), n, E, T);
    return layer_forecast_team(n, c.ir.data(), c.jc.data(), weighed ? p.W.data() : nullptr, wlink.data(),
                               p.P.data(), p.order.data(), L.data(), slots, T, nullptr, 0);
}

// Source by source: the forecast names the path the search takes (with the
// weights; without them, as if counting were never allowed) and, unless it
// is the full search, the prefixes it visits. The total agrees.
void check_against_search(const problem &p, const std::string &what)
{
    const std::vector<double> L = bounds(p);
    for (bool weighed : {true, false}) {
        SCOPED_TRACE(what + (weighed ? ", W known" : ", W not known"));
        const per_source search = run_search(p, L, weighed ? MINHOP_CHOOSE : MINHOP_NO_COUNTING);
        const per_source forecast = run_forecast(p, L, weighed);
        uint64_t nfull = 0, visited = 0;
        for (size_t s = 0; s < p.g.size(); ++s) {
            /* A source with nothing to count reports counting from the
             * search, and visits nothing either way. */
            const bool empty =
                search.took[s] == LAYER_TOOK_COUNTING && forecast.took[s] == LAYER_TOOK_SHORTEST;
            if (!empty || weighed) EXPECT_EQ(forecast.took[s], search.took[s]) << "node " << s;
            if (search.took[s] == LAYER_TOOK_FULL) {
                ++nfull;
                continue;
            }
            EXPECT_EQ(forecast.visited[s], search.visited[s]) << "node " << s;
            visited += search.visited[s];
        }
        const whole_call call = run_call(p, weighed ? MINHOP_CHOOSE : MINHOP_NO_COUNTING);
        EXPECT_EQ(call.nfull, nfull);
        if (nfull == 0) EXPECT_EQ(call.visited, visited);
        for (int threads : {1, 4, 7}) {
            omp_set_num_threads(threads);
            const layer_forecast_total total = run_total(p, weighed);
            EXPECT_EQ(total.nfull, nfull);
            EXPECT_EQ(total.sources, layer_forecast_source_count(p.g.size()));
            if (nfull > 0)
                EXPECT_EQ(total.prefixes, Inf);
            else
                EXPECT_EQ(total.prefixes, (double)visited);
        }
        omp_set_num_threads(omp_get_num_procs());
    }
}

TEST(MinhopAvglenCostKernel, RandomInputsAgreeWithTheSearch)
{
    std::mt19937_64 rng(20261221);
    const weight_kind kinds[] = {REAL_WEIGHTS, INTEGER_WEIGHTS, DYADIC_WEIGHTS, MIXED_WEIGHTS,
                                 NAN_WEIGHTS};
    for (int round = 0; round < 120; ++round) {
        /* Moved P sends sources to the full search, whose work grows with
         * the simple paths: those rounds take trees with a few more links. */
        const bool moved = round % 4 == 3;
        const size_t n = 2 + rng() % 40;
        problem p;
        p.g = moved || round % 3 == 0
                  ? random_tree_plus(rng, n, rng() % 3, (int)(rng() % 5), round % 2)
                  : random_graph(rng, n, 0.05 + 0.3 * (double)(rng() % 100) / 100, round % 2);
        if (round % 5 == 1) add_duplicates(rng, p.g);
        if (round % 7 == 2) make_one_way(rng, p.g);
        p.W = weights_of_kind(rng, p.g, kinds[round % 5]);
        if (round % 11 == 3) add_self_links(rng, p.g, p.W);
        p.P = minhop_oracle::hop_distances(p.g);
        if (moved) p.P = perturbed(rng, p.P, 0.05);
        p.order = random_order(rng, n);
        check_against_search(p, "round " + std::to_string(round));
    }
}

// Monotone lattice paths: C(a + b, a).
double binomial(int top, int k)
{
    double c = 1;
    for (int i = 1; i <= k; ++i) c = c * (top - k + i) / i;
    return c;
}

adjacency grid(int rows, int cols)
{
    adjacency g(rows * cols);
    auto id = [&](int r, int c) { return (uint64_t)(r + c * rows); };
    for (int c = 0; c < cols; ++c)
        for (int r = 0; r < rows; ++r) {
            if (r + 1 < rows) g[id(r, c)].push_back(id(r + 1, c)), g[id(r + 1, c)].push_back(id(r, c));
            if (c + 1 < cols) g[id(r, c)].push_back(id(r, c + 1)), g[id(r, c + 1)].push_back(id(r, c));
        }
    for (auto &col : g) std::sort(col.begin(), col.end());
    return g;
}

// A source that owns every pair of an a-by-b grid (its bound above all
// others) reaches every node by its monotone lattice paths: the paths from
// it into the quadrant of width w and height h (itself included) number
// C(w + h, w) - 1, less the empty one; the four quadrants share their
// half-axes, whose nodes are reached by one straight path each.
TEST(MinhopAvglenCostKernel, GridSourceThatOwnsEverything)
{
    for (int rows : {1, 2, 5, 8})
        for (int cols : {3, 6, 9}) {
            problem p;
            p.g = grid(rows, cols);
            const uint64_t n = p.g.size();
            p.P = minhop_oracle::hop_distances(p.g);
            p.W.assign(n * n, 1.0);
            const csc c = columns(p.g);
            std::vector<double> wlink(c.ir.size(), 0.0);
            std::vector<uint64_t> block((layer_forecast_scratch_bytes(n, c.ir.size(), 1) + 7) / 8, 0);
            layer_forecast_slot *slot = layer_forecast_scratch_slots(block.data(), n, c.ir.size(), 1);
            for (int r0 = 0; r0 < rows; ++r0)
                for (int c0 = 0; c0 < cols; ++c0) {
                    const uint64_t s = (uint64_t)(r0 + c0 * rows);
                    std::vector<double> L(n, 0.0);
                    L[s] = Inf;
                    double want = 0;
                    for (int down : {r0 + 1, rows - r0})
                        for (int right : {c0 + 1, cols - c0}) want += binomial(down + right, down) - 2;
                    want -= (rows - 1) + (cols - 1);
                    for (bool weighed : {false, true}) {
                        const layer_source_forecast sc =
                            layer_forecast_source(n, c.ir.data(), c.jc.data(), wlink.data(), weighed,
                                                  p.P.data(), L.data(), slot, s);
                        if (weighed) {
                            EXPECT_EQ(sc.took, LAYER_TOOK_COUNTING);  // all weights 0
                            continue;
                        }
                        EXPECT_EQ(sc.took, LAYER_TOOK_SHORTEST);
                        EXPECT_EQ((double)(uint64_t)sc.prefixes, want)
                            << rows << "-by-" << cols << " grid, source (" << r0 << ", " << c0 << ")";
                    }
                }
        }
}

// The whole call on a complete graph visits one prefix per pair (every
// owned pair is one link away; with the weights known, fewer, as a source
// that owns a single pair counts it exactly), and on a large grid from one corner far
// more than 2^64 prefixes would need: the count saturates instead of
// wrapping.
TEST(MinhopAvglenCostKernel, CompleteGraphAndHugeCounts)
{
    for (size_t n : {2, 3, 10, 31}) {
        problem p;
        p.g.assign(n, {});
        for (size_t a = 0; a < n; ++a)
            for (size_t b = 0; b < n; ++b)
                if (a != b) p.g[a].push_back(b);
        p.P = minhop_oracle::hop_distances(p.g);
        std::mt19937_64 rng(n);
        p.W = weights_of_kind(rng, p.g, REAL_WEIGHTS);
        p.order = random_order(rng, n);
        const layer_forecast_total total = run_total(p, false);
        EXPECT_EQ(total.prefixes, (double)(n * (n - 1) / 2)) << n << " nodes";
        EXPECT_EQ(total.nfull, 0u);
        check_against_search(p, std::to_string(n) + " nodes, complete");
    }
    problem p;
    p.g = grid(70, 70);
    const uint64_t n = p.g.size();
    p.P = minhop_oracle::hop_distances(p.g);
    p.W.assign(n * n, 0.5);
    const csc c = columns(p.g);
    std::vector<double> wlink(c.ir.size(), 0.0), L(n, 0.0);
    L[0] = Inf;
    std::vector<uint64_t> block((layer_forecast_scratch_bytes(n, c.ir.size(), 1) + 7) / 8, 0);
    layer_forecast_slot *slot = layer_forecast_scratch_slots(block.data(), n, c.ir.size(), 1);
    const layer_source_forecast sc = layer_forecast_source(n, c.ir.data(), c.jc.data(), wlink.data(),
                                                           false, p.P.data(), L.data(), slot, 0);
    // C(140, 70) - 2 is about 9.4e40, beyond 2^128: saturated.
    EXPECT_EQ(sc.prefixes, ~(unsigned __int128)0);
}

// The bound of the long-call check's step 0 holds every search of a small
// network: chains of complete bipartite layers (the layer sizes that make
// the most paths) reach it, random graphs stay below it.
TEST(MinhopAvglenCostKernel, SmallNetworkBoundHoldsEverySearch)
{
    std::mt19937_64 rng(64);
    for (int round = 0; round < 200; ++round) {
        problem p;
        const size_t n = 2 + rng() % 18;
        if (round % 2 == 0) {
            p.g = random_graph(rng, n, 0.1 + 0.6 * (double)(rng() % 100) / 100, false);
        } else {
            // Layers of random sizes after node 0, each linked to all of the next.
            size_t next = 1;
            std::vector<std::vector<size_t>> layers{{0}};
            while (next < n) {
                const size_t size = std::min(n - next, (size_t)(1 + rng() % 4));
                layers.push_back({});
                for (size_t k = 0; k < size; ++k) layers.back().push_back(next++);
            }
            p.g.assign(n, {});
            for (size_t l = 0; l + 1 < layers.size(); ++l)
                for (size_t a : layers[l])
                    for (size_t b : layers[l + 1]) p.g[a].push_back(b), p.g[b].push_back(a);
            for (auto &col : p.g) std::sort(col.begin(), col.end());
        }
        p.P = minhop_oracle::hop_distances(p.g);
        p.W.assign(n * n, 0.5);
        p.order = one_to_n(n);
        const csc c = columns(p.g);
        std::vector<double> wlink(c.ir.size(), 0.0), L(n, 0.0);
        L[0] = Inf;  // source 0 owns every pair
        std::vector<uint64_t> block((layer_forecast_scratch_bytes(n, c.ir.size(), 1) + 7) / 8, 0);
        layer_forecast_slot *slot = layer_forecast_scratch_slots(block.data(), n, c.ir.size(), 1);
        const layer_source_forecast sc = layer_forecast_source(n, c.ir.data(), c.jc.data(), wlink.data(),
                                                               false, p.P.data(), L.data(), slot, 0);
        EXPECT_LE((double)(uint64_t)sc.prefixes, minhop_prefix_bound(n - 1)) << "round " << round;
    }
    // The bound itself: 1, 2, 4, 6, 10, 15 for 1 .. 6 other nodes (layers
    // 1; 2 or 1,1; 1,3 or 2,2 ... as a*(1 + bound of the rest) gives).
    const double want[] = {0, 1, 2, 4, 6, 10, 15};
    for (uint64_t m = 0; m <= 6; ++m) EXPECT_EQ(minhop_prefix_bound(m), want[m]) << m;
}

}  // namespace
