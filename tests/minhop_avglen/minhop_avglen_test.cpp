// minhop_avglen through the stand-in host: the worked examples, the edge
// cases that matter, random graphs against the plain enumeration of
// minhop_oracle.h, and one thread against many, all bit for bit.
#include <gtest/gtest.h>

#include <omp.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "minhop_avglen/minhop_oracle.h"
#include "minhop_avglen/minhop_testing.h"
#include "standin/interrupt_check.h"
#include "standin/mex_loader.h"

using namespace standin;
using minhop_oracle::adjacency;
using minhop_testing::by_rows;
using minhop_testing::from_links;
using minhop_testing::problem;
using minhop_testing::same_bits;
using minhop_testing::weighted_link;

namespace {

using toolbox_testing::Inf_;
// The NaN that 0/0 gives at run time on this machine (sign bit set on
// x86-64): what the mean of a pair that no counted path reaches is.
using toolbox_testing::NaN_;

const mex_module &module()
{
    static mex_module m(module_path("matlab", "minhop_avglen.mexa64"));
    return m;
}

// Runs the module; every call must return an n-by-n Out and give back every
// block it took.
std::vector<double> run(const problem &p)
{
    const size_t n = p.g.size();
    auto G = sparse_pattern(n, p.g);
    auto W = dense_square(n, p.W), P = dense_square(n, p.P);
    auto order = row_vector(p.order);
    call_result r = module().call(1, {G.get(), W.get(), P.get(), order.get()});
    EXPECT_FALSE(r.failed) << r.error_id << ": " << r.error_message;
    EXPECT_EQ(r.blocks_left, 0u) << "mxCalloc blocks not freed";
    const mxArray *out = r.outputs.at(0).get();
    EXPECT_EQ(mxGetM(out), n);
    EXPECT_EQ(mxGetN(out), n);
    return values(out);
}

// The worked ring: links 0-1, 1-2, 2-3, 3-0 of weights 1, 2, 3, 4.
problem ring(const std::vector<double> &order)
{
    return from_links(4, {{0, 1, 1, 1}, {1, 2, 2, 2}, {2, 3, 3, 3}, {3, 0, 4, 4}}, order);
}

const std::vector<double> ring_out = by_rows(4, {0, 1, 5, 4,
                                                 1, 0, 2, 5,
                                                 5, 2, 0, 3,
                                                 4, 5, 3, 0});

problem with_P(problem p, size_t a, size_t b, double value)
{
    p.P[a + b * p.g.size()] = value;
    return p;
}

problem with_sym_P(problem p, size_t a, size_t b, double value)
{
    return with_P(with_P(p, a, b, value), b, a, value);
}

std::vector<double> with_sym(std::vector<double> out, size_t n, size_t a, size_t b, double value)
{
    out[a + b * n] = value;
    out[b + a * n] = value;
    return out;
}

struct example {
    const char *what;
    problem in;
    std::vector<double> out;
};

void run_table(const std::vector<example> &cases)
{
    for (const example &e : cases) {
        SCOPED_TRACE(e.what);
        EXPECT_TRUE(same_bits(run(e.in), e.out));
    }
}

}  // namespace

TEST(MinhopAvglen, ReportsReleaseAndLargeArrayApi)
{
    EXPECT_EQ(module().release(), 0x0002020Au);
    EXPECT_EQ(module().api(), 0x07300000u);
}

TEST(MinhopAvglen, WorkedExamples)
{
    const problem path = from_links(4, {{0, 1, 0.1, 0.1}, {1, 2, 0.2, 0.2}, {2, 3, 0.3, 0.3}},
                                    {2, 4, 1, 3});
    run_table({
        {"ring", ring({1, 2, 3, 4}), ring_out},
        {"ring, order reversed: other owners, same means", ring({4, 3, 2, 1}), ring_out},
        {"ring, P(0,1) = 3 counts only the 3-hop path 0-3-2-1",
         with_sym_P(ring({1, 2, 3, 4}), 0, 1, 3), with_sym(ring_out, 4, 0, 1, 9)},
        // Node 3 owns {0, 3} and sums from its end: (0 + 0.3) + 0.2 + 0.1;
        // from node 0 the sum would be 0.6000000000000001.
        {"path 0-1-2-3, order (2, 4, 1, 3)", path,
         by_rows(4, {0, 0.1, 0.30000000000000004, 0.6,
                     0.1, 0, 0.2, 0.5,
                     0.30000000000000004, 0.2, 0, 0.3,
                     0.6, 0.5, 0.3, 0})},
    });
}

TEST(MinhopAvglen, EdgeCases)
{
    // Node 2 isolated, unreachable pairs +Inf in P.
    const std::vector<weighted_link> pair_and_isolated = {{0, 1, 2.5, 2.5}};
    // Two linked nodes, order (2, 1), P(1, 0) = 0: both bounds are 0, so
    // node 0 owns {0, 1} by the smaller index although it is last in order;
    // it searches like every other node.
    problem last_owner = from_links(2, {{0, 1, 7, 7}}, {2, 1});
    last_owner.P = by_rows(2, {0, 1, 0, 0});
    // Path 0-1-2 with different weights each way.
    const std::vector<weighted_link> asym = {{0, 1, 1, 10}, {1, 2, 2, 20}};
    // Every node linked to itself, the link stored first, in the middle, last,
    // and first of an unsorted column; W is NaN on them, so a counted path
    // through one would show.
    problem self_links = ring({1, 2, 3, 4});
    self_links.g = {{0, 1, 3}, {0, 1, 2}, {1, 3, 2}, {3, 0, 2}};

    run_table({
        {"n = 0", problem{}, {}},
        {"n = 1", from_links(1, {}, {1}), {0}},
        {"n = 1 with a positive diagonal P", with_P(from_links(1, {}, {1}), 0, 0, 5), {0}},
        {"isolated node last: its pairs are NaN, its diagonal 0",
         from_links(3, pair_and_isolated, {1, 2, 3}),
         by_rows(3, {0, 2.5, NaN_, 2.5, 0, NaN_, NaN_, NaN_, 0})},
        {"isolated node first: it owns its pairs",
         from_links(3, pair_and_isolated, {3, 1, 2}),
         by_rows(3, {0, 2.5, NaN_, 2.5, 0, NaN_, NaN_, NaN_, 0})},
        {"a pair owned by the last node is computed", last_owner, {0, 7, 7, 0}},
        {"asymmetric W, owners at the low end", from_links(3, asym, {1, 2, 3}),
         by_rows(3, {0, 1, 3, 1, 0, 2, 3, 2, 0})},
        {"asymmetric W, owners at the high end", from_links(3, asym, {3, 2, 1}),
         by_rows(3, {0, 10, 30, 10, 0, 20, 30, 20, 0})},
        {"stored self-links change nothing", self_links, ring_out},
    });
}

TEST(MinhopAvglen, TheLastNodeInOrderOwnsPairsWithAnotherP)
{
    // With another P than the hop distances the last node in order can own
    // pairs; they get their mean, or NaN, never 0.
    //
    // The ring 1-2-3-4-5-1 with unit weights, P the hop distances with row
    // and column 1 NaN but P(1, 1) = 0, order (2, 3, 4, 5, 1): nodes 5 and 1
    // both have bound 0, so node 1, last, owns {1, 5}, whose P is NaN.
    std::vector<weighted_link> five;
    for (uint64_t k = 0; k < 5; ++k) five.push_back({k, (k + 1) % 5, 1, 1});
    problem ring5 = from_links(5, five, {2, 3, 4, 5, 1});
    std::vector<double> ring5_out = ring5.P;
    for (size_t k = 1; k < 5; ++k) {
        ring5.P[0 + k * 5] = ring5.P[k + 0 * 5] = NaN_;
        ring5_out[0 + k * 5] = ring5_out[k + 0 * 5] = NaN_;
    }
    problem ring5_one_to_n = ring5;
    ring5_one_to_n.order = {1, 2, 3, 4, 5};
    // The worked ring with P(4, 4) = 3: node 4's bound, 3, is the largest,
    // so node 4, last in order 1:4, owns all its pairs.
    problem ring_p44 = with_P(ring({1, 2, 3, 4}), 3, 3, 3);
    run_table({
        {"ring of 5, P NaN on node 1's pairs, node 1 last", ring5, ring5_out},
        {"... and in order 1:5", ring5_one_to_n, ring5_out},
        {"ring, P(4, 4) = 3: node 4 last owns its pairs", ring_p44, ring_out},
    });
    // Against the plain enumeration too, with the last node's bound raised
    // above every other on random graphs.
    std::mt19937_64 rng(17);
    for (int trial = 0; trial < 40; ++trial) {
        const size_t n = 2 + trial % 7;
        problem p;
        p.g = minhop_testing::random_graph(rng, n, 0.4, trial % 2 == 0);
        p.W = minhop_testing::random_weights(rng, p.g);
        p.P = minhop_oracle::hop_distances(p.g);
        p.order = minhop_testing::random_order(rng, n);
        const size_t last = static_cast<size_t>(p.order[n - 1]) - 1;
        p.P[last + last * n] = static_cast<double>(n);
        SCOPED_TRACE("trial " + std::to_string(trial));
        EXPECT_TRUE(same_bits(run(p), minhop_oracle::mean_lengths(p.g, p.W, p.P, p.order)));
    }
}

TEST(MinhopAvglen, UncountablePEntriesGiveNaN)
{
    // Each P(0, 2) = P(2, 0) below is never the hop count of a path that
    // node 0's search counts, so the pair's mean is 0/0; all else stays.
    std::vector<example> cases;
    const char *what[] = {"+Inf", "NaN", "fractional", "below 1", "0"};
    const double value[] = {Inf_, NaN_, 1.5, 0.5, 0};
    for (int i = 0; i < 5; ++i)
        cases.push_back({what[i], with_sym_P(ring({1, 2, 3, 4}), 0, 2, value[i]),
                         with_sym(ring_out, 4, 0, 2, NaN_)});
    // With order reversed node 2 owns {2, 3}, and node 3 comes before it,
    // so P(2, 3) = 3 stays out of node 2's bound (2): the path 2-1-0-3
    // exists but is never reached.
    cases.push_back({"above the hop count the search reaches",
                     with_P(ring({4, 3, 2, 1}), 2, 3, 3), with_sym(ring_out, 4, 2, 3, NaN_)});
    run_table(cases);
}

using namespace minhop_testing;

namespace {

// Many small calls: a small team keeps each call's start and end cheap on a
// busy machine (the team size itself is tested below).
struct small_team {
    int before = omp_get_max_threads();
    small_team() { omp_set_num_threads(3); }
    ~small_team() { omp_set_num_threads(before); }
};

}  // namespace

TEST(MinhopAvglen, RandomGraphsMatchThePlainEnumeration)
{
    small_team team;
    std::mt19937_64 rng(20261221);
    const double densities[] = {0.15, 0.35, 0.6, 0.9};
    for (int trial = 0; trial < 240; ++trial) {
        const size_t n = trial % 10;
        problem p;
        p.g = random_graph(rng, n, densities[trial % 4], trial % 3 == 0);
        // Real weights for the shortest-path search, whole ones (some
        // special) for exact counting.
        p.W = trial % 2 ? random_weights(rng, p.g)
                        : weights_of_kind(rng, p.g, trial % 4 ? INTEGER_WEIGHTS : MIXED_WEIGHTS);
        const std::vector<double> hops = minhop_oracle::hop_distances(p.g);
        for (int k = 0; k < 3; ++k) {
            p.order = random_order(rng, n);
            p.P = k == 0 ? hops : perturbed(rng, hops, k == 1 ? 0.1 : 0.4);
            SCOPED_TRACE("trial " + std::to_string(trial) + ", variant " + std::to_string(k));
            EXPECT_TRUE(same_bits(run(p), minhop_oracle::mean_lengths(p.g, p.W, p.P, p.order)));
        }
    }
}

TEST(MinhopAvglen, StoredSelfLinksChangeNothingWithHopDistances)
{
    // The search steps through a self-link (and, from the source's own, can
    // come back to the source), but no such path has the hop count that P
    // gives, so Out is that of the graph without them.
    small_team team;
    std::mt19937_64 rng(77);
    for (int trial = 0; trial < 60; ++trial) {
        const size_t n = 1 + trial % 8;
        problem p;
        p.g = random_graph(rng, n, 0.5, false);
        p.W = random_weights(rng, p.g);
        p.P = minhop_oracle::hop_distances(p.g);
        p.order = random_order(rng, n);
        const std::vector<double> want = minhop_oracle::mean_lengths(p.g, p.W, p.P, p.order);
        add_self_links(rng, p.g, p.W);
        SCOPED_TRACE("trial " + std::to_string(trial));
        EXPECT_TRUE(same_bits(run(p), want));
    }
}

TEST(MinhopAvglen, OneThreadAndManyGiveTheSameBits)
{
    const int default_threads = omp_get_max_threads();
    const int many = std::max(omp_get_num_procs(), 4);
    std::mt19937_64 rng(5);
    for (int trial = 0; trial < 6; ++trial) {
        const size_t n = 60 + 10 * trial, isolated = trial % 2 ? 5 : 0;
        problem p;
        p.g = random_tree_plus(rng, n, isolated, 4 + trial, trial % 3 == 1);
        p.W = random_weights(rng, p.g);
        p.P = perturbed(rng, minhop_oracle::hop_distances(p.g), trial % 3 == 2 ? 0.05 : 0.0);
        p.order = random_order(rng, n);
        SCOPED_TRACE("trial " + std::to_string(trial));
        omp_set_num_threads(1);
        const std::vector<double> one = run(p);
        for (int threads : {many, 3}) {
            omp_set_num_threads(threads);
            EXPECT_TRUE(same_bits(run(p), one)) << threads << " threads";
        }
        EXPECT_TRUE(same_bits(one, minhop_oracle::mean_lengths(p.g, p.W, p.P, p.order)));
    }
    omp_set_num_threads(default_threads);
}

// No more threads than sources: the ring of four nodes takes the scratch of
// four slots on a team of twelve, and the same bits.
TEST(MinhopAvglen, ScratchFollowsTheSourcesNotTheThreads)
{
    const problem p = ring({1, 2, 3, 4});
    auto G = sparse_pattern(4, p.g);
    auto W = dense_square(4, p.W), P = dense_square(4, p.P);
    auto order = row_vector(p.order);
    const int before = omp_get_max_threads();
    size_t peak[2] = {0, 0};
    int k = 0;
    for (int threads : {4, 12}) {
        omp_set_num_threads(threads);
        call_result r = module().call(1, {G.get(), W.get(), P.get(), order.get()});
        omp_set_num_threads(before);
        ASSERT_FALSE(r.failed) << r.error_message;
        EXPECT_TRUE(same_bits(values(r.outputs.at(0).get()), ring_out)) << threads << " threads";
        peak[k++] = r.scratch_peak_bytes;
    }
    EXPECT_EQ(peak[1], peak[0]);
}

TEST(MinhopAvglen, GridsMatchTheirClosedForms)
{
    // On a grid every hop-shortest path between (r1, c1) and (r2, c2) takes
    // |r1 - r2| steps along columns and |c1 - c2| along rows, so with one
    // weight per direction its length, and the mean, is fixed: a check far
    // beyond any enumeration (opposite corners of the 20-by-20 grid have
    // about 3.5e10 such paths), for one thread and many.
    const int default_threads = omp_get_max_threads();
    struct grid_case {
        size_t rows, cols;
        double along_column, along_row;
    };
    for (const grid_case &c : {grid_case{20, 20, 1, 1}, grid_case{13, 17, 2, 0.5}}) {
        const size_t n = c.rows * c.cols;
        std::vector<weighted_link> links;
        for (size_t col = 0; col < c.cols; ++col)
            for (size_t r = 0; r < c.rows; ++r) {
                const uint64_t k = r + col * c.rows;
                if (r + 1 < c.rows) links.push_back({k, k + 1, c.along_column, c.along_column});
                if (col + 1 < c.cols) links.push_back({k, k + c.rows, c.along_row, c.along_row});
            }
        std::mt19937_64 rng(n);
        const problem p = from_links(n, links, random_order(rng, n));
        std::vector<double> want(n * n);
        for (size_t a = 0; a < n; ++a)
            for (size_t b = 0; b < n; ++b) {
                const double dr = std::fabs(double(a % c.rows) - double(b % c.rows));
                const double dc = std::fabs(double(a / c.rows) - double(b / c.rows));
                want[a + b * n] = dr * c.along_column + dc * c.along_row;
            }
        for (int threads : {1, std::max(omp_get_num_procs(), 4)}) {
            omp_set_num_threads(threads);
            SCOPED_TRACE(std::to_string(c.rows) + "-by-" + std::to_string(c.cols) + ", " +
                         std::to_string(threads) + " threads");
            EXPECT_TRUE(same_bits(run(p), want));
        }
    }
    omp_set_num_threads(default_threads);
}

namespace {

// The four inputs of a problem as host arrays.
struct host_inputs {
    array_ptr G, W, P, order;
    explicit host_inputs(const problem &p)
        : G(sparse_pattern(p.g.size(), p.g)), W(dense_square(p.g.size(), p.W)),
          P(dense_square(p.g.size(), p.P)), order(row_vector(p.order))
    {
    }
    std::vector<const mxArray *> all() const { return {G.get(), W.get(), P.get(), order.get()}; }
};

}  // namespace

TEST(MinhopAvglen, AnInterruptEndsAnEndlessCallCleanly)
{
    // Calls that would run for minutes or years, by the full search and by
    // the shortest-path search: interrupted at the first questions or after
    // a while, every thread must stop, Out must go and every block come back.
    const host_inputs full(minhop_testing::endless_full_search(14));
    const host_inputs layered(minhop_testing::endless_layered_search());
    const int before = omp_get_max_threads();
    for (int threads : {1, 4, std::max(omp_get_num_procs(), 4)}) {
        omp_set_num_threads(threads);
        SCOPED_TRACE(std::to_string(threads) + " threads");
        for (const host_inputs *in : {&full, &layered}) {
            for (size_t k : {1, 2, 30}) standin::expect_interrupted(module(), "minhop_avglen", 1, in->all(), k);
            standin::expect_interrupted(module(), "minhop_avglen", 1, in->all(), 0, 0.05);
        }
    }
    omp_set_num_threads(before);
}

TEST(MinhopAvglen, AfterAnInterruptTheSameCallGivesTheSameBits)
{
    // A call of some milliseconds, interrupted, then run whole: the bits of
    // a call made before any interrupt.
    std::mt19937_64 rng(5);
    problem p;
    p.g = minhop_testing::random_tree_plus(rng, 400, 2, 400, true);
    p.W = minhop_testing::random_weights(rng, p.g);
    p.P = minhop_oracle::hop_distances(p.g);
    p.order = minhop_testing::random_order(rng, 400);
    const std::vector<double> want = run(p);
    const host_inputs in(p);
    const int before = omp_get_max_threads();
    for (int threads : {1, 4, std::max(omp_get_num_procs(), 4)}) {
        omp_set_num_threads(threads);
        for (size_t k : {1, 3}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, question " + std::to_string(k));
            const call_result again = standin::interrupted_then_whole(module(), "minhop_avglen", 1, in.all(), k);
            ASSERT_TRUE(again.outputs.at(0));
            EXPECT_TRUE(same_bits(values(again.outputs[0].get()), want));
        }
    }
    omp_set_num_threads(before);
}
