// greedy_routes through the stand-in host: the three-node examples of its
// help, random networks against the plain route walk (both rules, both
// forms, ties, one-way links, unsorted columns, self-links), one thread
// against many, greedy_hoplen on the Euclidean D computed in the same
// order, the bad calls, the warning, and interrupted calls.
#include <gtest/gtest.h>

#include <omp.h>

#include <string>
#include <tuple>

#include "greedy_routes/greedy_routes_plain.h"
#include "standin/interrupt_check.h"
#include "standin/mex_loader.h"

using namespace greedy_routes_plain;
using namespace standin;
using toolbox_testing::Inf_;
using toolbox_testing::NaN_;

namespace {

// Loaded on first use and then shared by the tests of this file, so a call runs on whatever state
// earlier calls left in the module.
const mex_module &module()
{
    static mex_module m(module_path("matlab", "greedy_routes.mexa64"));
    return m;
}

// The numbers must agree with those walk() takes: 0 is loop and 1 is progress.
const char *rule_name(int rule) { return rule == 0 ? "loop" : "progress"; }

// H stays empty when a call asks for one output, and both stay empty when it fails.
struct outputs {
    std::vector<double> R, H;
};

// One call; checks it succeeded, gave its scratch back and has the shape of
// its form.
outputs run(const network &g, const char *metric, bool pairs, const std::vector<double> &nodes, int rule,
            int nlhs = 2)
{
    // These owners must live until the call returns, since the call is handed only the raw
    // pointers from get().
    auto G = sparse_pattern(g.n, g.cols);
    auto X = dense(g.n, g.d, g.X);
    auto M = text(metric);
    auto F = text(pairs ? "pairs" : "targets");
    // In the pairs form `nodes` holds all sources and then all targets, which is a k-by-2 matrix
    // in column-major order: {1, 3, 2, 3, 1, 2} means 1 to 3, 3 to 1 and 2 to 2.
    auto V = pairs ? dense(nodes.size() / 2, 2, nodes) : row_vector(nodes);
    auto RN = text("rule");
    auto RV = text(rule_name(rule));
    call_result r =
        module().call(nlhs, {G.get(), X.get(), M.get(), F.get(), V.get(), RN.get(), RV.get()});
    // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that returns
    // a value. After a failure the empty result makes the caller's comparison fail too, unless it
    // expected nothing.
    EXPECT_FALSE(r.failed) << r.error_id << ": " << r.error_message;
    EXPECT_EQ(r.blocks_left, 0u);
    outputs o;
    if (r.failed) return o;
    // The targets form gives one row per source and one column per target; the pairs form gives
    // one row per pair.
    const size_t rows = pairs ? nodes.size() / 2 : g.n, cols = pairs ? 1 : nodes.size();
    for (int k = 0; k < nlhs; ++k) {
        const mxArray *a = r.outputs.at(k).get();
        EXPECT_EQ(mxGetM(a), rows);
        EXPECT_EQ(mxGetN(a), cols);
        (k == 0 ? o.R : o.H) = values(a);
    }
    return o;
}

// The plain walk for every (source, target) the call asks for, in the
// call's output order.
outputs plain(const network &g, const distance &dist, bool pairs, const std::vector<double> &nodes,
              int rule)
{
    // Nodes come in as 1-based doubles, as the module takes them, and walk() wants 0-based
    // indices, hence the - 1 throughout.
    outputs o;
    if (pairs) {
        const size_t k = nodes.size() / 2;
        for (size_t q = 0; q < k; ++q) {
            const route w = walk(g, dist, (uint64_t)nodes[q] - 1, (uint64_t)nodes[k + q] - 1, rule);
            o.R.push_back(w.R);
            o.H.push_back(w.H);
        }
    } else {
        for (double t : nodes)
            for (size_t s = 0; s < g.n; ++s) {
                // Targets run in the outer loop and sources in the inner one, so that the results
                // are appended column by column, the order in which run() reads the matrix.
                const route w = walk(g, dist, s, (uint64_t)t - 1, rule);
                o.R.push_back(w.R);
                o.H.push_back(w.H);
            }
    }
    return o;
}

std::string first_difference(const std::vector<double> &got, const std::vector<double> &want)
{
    if (got.size() != want.size()) return "sizes differ";
    for (size_t p = 0; p < got.size(); ++p)
        if (bits(got[p]) != bits(want[p]))
            return "entry " + std::to_string(p) + ": " + std::to_string(got[p]) + " vs " +
                   std::to_string(want[p]);
    return "";
}

// Needs both outputs in `got`: a call with one output has an empty H, which would count as a
// difference in size. Such calls compare R directly instead.
void expect_same(const outputs &got, const outputs &want)
{
    EXPECT_EQ(first_difference(got.R, want.R), "") << "R";
    EXPECT_EQ(first_difference(got.H, want.H), "") << "H";
}

std::vector<double> all_nodes(size_t n)
{
    std::vector<double> t;
    for (size_t k = 1; k <= n; ++k) t.push_back((double)k);
    return t;
}

// Random coordinates: small whole numbers (many ties of distance) or
// random doubles over several scales.
void random_points(std::mt19937_64 &rng, network &g, size_t d, bool grid)
{
    // g.n must be set before, since it fixes the size of X. Off the grid each coordinate is a
    // number in [-1, 1) scaled by a power of two from 1/16 to 16.
    g.d = d;
    g.X.resize(g.n * d);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (double &x : g.X) x = grid ? double(rng() % 4) : u(rng) * std::ldexp(1.0, int(rng() % 9) - 4);
}

}  // namespace

TEST(GreedyRoutes, ReportsReleaseAndLargeArrayApi)
{
    EXPECT_EQ(module().release(), 0x0002020Au);
    EXPECT_EQ(module().api(), 0x07300000u);
}

// The help's example: nodes 1, 2, 3 on a line at 0, -2 and 3, linked 1-2
// and 2-3. Toward 3, node 1 must pass 2, which lies farther from 3 than 1
// does: the loop rule takes that hop, the progress rule stops the route.
TEST(GreedyRoutes, HelpExampleBothRules)
{
    network g;
    g.n = 3;
    g.cols = {{1}, {0, 2}, {1}};
    g.d = 1;
    g.X = {0, -2, 3};
    // Column j is target j: R(1, 3) = 2 + 5 = 7 in 2 hops, R(3, 1) = 5 + 2.
    expect_same(run(g, "euclidean", false, {1, 2, 3}, 0),
                {{0, 2, 7, 2, 0, 5, 7, 5, 0}, {0, 1, 2, 1, 0, 1, 2, 1, 0}});
    // Only entry 6, source 1 toward target 3, changes to Inf. The way back from 3 to 1 survives,
    // because node 2 is 2 away from node 1 while node 3 is 3 away.
    expect_same(run(g, "euclidean", false, {1, 2, 3}, 1),
                {{0, 2, 7, 2, 0, 5, inf, 5, 0}, {0, 1, 2, 1, 0, 1, inf, 1, 0}});
    // [1 3; 3 1; 2 2]
    expect_same(run(g, "euclidean", true, {1, 3, 2, 3, 1, 2}, 1), {{inf, 7, 0}, {inf, 2, 0}});
    // The same pairs under the loop rule: 1 to 3 now arrives, with length 2 + 5 in 2 hops.
    expect_same(run(g, "euclidean", true, {1, 3, 2, 3, 1, 2}, 0), {{7, 7, 0}, {2, 2, 0}});
}

TEST(GreedyRoutes, RandomNetworksMatchThePlainWalk)
{
    std::mt19937_64 rng(22);
    // omp_set_num_threads outlasts the test, so the count found here is put back after each round
    // of calls.
    const int before = omp_get_max_threads();
    for (int trial = 0; trial < 120; ++trial) {
        const size_t n = 1 + rng() % 40;
        // The link probability is 0.05, 0.15, 0.25 or 0.35, and the share of links stored both
        // ways is 0, a half or all. Every third trial shuffles its columns and every fourth adds
        // self-links.
        network g = random_network(rng, n, 0.05 + 0.3 * double(rng() % 4) / 3, double(rng() % 3) / 2,
                                   trial % 3 == 0, trial % 4 == 0 ? 0.2 : 0.0);
        random_points(rng, g, 1 + rng() % 3, trial % 2 == 0);
        std::vector<double> targets = all_nodes(n), pairs;
        // Five targets are asked for a second time, so a repeated target must yield the same
        // column again.
        for (int r = 0; r < 5; ++r) targets.push_back(double(1 + rng() % n));
        // Up to 200 pairs among at most 40 nodes, so repeated targets, and sources that are their
        // own target, are common.
        const size_t k = 1 + rng() % 200;
        pairs.resize(2 * k);
        for (double &x : pairs) x = double(1 + rng() % n);
        for (int rule : {0, 1}) {
            SCOPED_TRACE("trial " + std::to_string(trial) + ", n " + std::to_string(n) + ", rule " +
                         rule_name(rule));
            // The reference depends on the rule but not on the thread count, so it is computed
            // once and each count is held to the same bits.
            const outputs want_t = plain(g, euclidean, false, targets, rule);
            const outputs want_p = plain(g, euclidean, true, pairs, rule);
            for (int threads : {1, 3, before}) {
                omp_set_num_threads(threads);
                expect_same(run(g, "euclidean", false, targets, rule), want_t);
                expect_same(run(g, "euclidean", true, pairs, rule), want_p);
            }
            // The checks are non-fatal, so this line is reached even after a mismatch, and the
            // one-output calls below run with the usual number of threads.
            omp_set_num_threads(before);
            // R alone: the same bits without H.
            EXPECT_EQ(first_difference(run(g, "euclidean", false, targets, rule, 1).R, want_t.R), "");
            EXPECT_EQ(first_difference(run(g, "euclidean", true, pairs, rule, 1).R, want_p.R), "");
        }
    }
}

// Points in the hyperbolic plane (a small grid of radii and angles: many
// ties, equal radii, nearby points; or spread out) and on the sphere (unit
// vectors, on a coarse grid or random): both rules, both forms, against the
// plain walk on metric/'s own distances.
TEST(GreedyRoutes, HyperbolicAndSphereMatchThePlainWalk)
{
    std::mt19937_64 rng(41);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    const int before = omp_get_max_threads();
    for (int trial = 0; trial < 80; ++trial) {
        const size_t n = 1 + rng() % 50;
        // Link probabilities of 0.08, 0.18 or 0.28; shuffled columns every third trial and
        // self-links every fifth.
        network g = random_network(rng, n, 0.08 + 0.1 * double(rng() % 3), double(rng() % 3) / 2,
                                   trial % 3 == 0, trial % 5 == 0 ? 0.2 : 0.0);
        // Four trials in a row cover the four cases: hyperbolic grid, sphere grid, hyperbolic
        // spread out, sphere random.
        const bool hyp = trial % 2 == 0, grid = trial % 4 < 2;
        g.d = hyp ? 2 : 3;
        g.X.assign(n * g.d, 0.0);
        for (size_t v = 0; v < n; ++v) {
            if (hyp) {
                // Grid radii are 0, 1 or 2, so several nodes can sit at the origin with different
                // angles. Spread-out radii run from 0 to 30.
                g.X[v] = grid ? double(rng() % 3) : 15.0 * (u(rng) + 1.0);
                // Angles reach 7 either way, a little more than a full turn of about 6.28, so they
                // are not confined to one period.
                g.X[v + n] = grid ? double(rng() % 4) * 1.5 : 7.0 * u(rng);
            } else {
                double x = grid ? double(rng() % 3) - 1.0 : u(rng),
                       y = grid ? double(rng() % 3) - 1.0 : u(rng);
                // On the grid z = 1 keeps the vector's length at 1 or more, so x = y = 0 still
                // gives a point on the sphere. Only nine directions exist there, so many nodes
                // coincide.
                double z = grid ? 1.0 : u(rng);
                const double r = std::sqrt(x * x + y * y + z * z);
                g.X[v] = x / r;
                g.X[v + n] = y / r;
                g.X[v + 2 * n] = z / r;
            }
        }
        std::vector<double> targets = all_nodes(n), pairs(2 * (1 + rng() % 100));
        for (double &x : pairs) x = double(1 + rng() % n);
        // The reference distance and the metric's name hang on the same flag; they must change
        // together, or the two sides would measure different things.
        const distance dist = hyp ? distance(hyperbolic) : distance(sphere);
        const char *metric = hyp ? "hyperbolic" : "sphere";
        for (int rule : {0, 1}) {
            SCOPED_TRACE("trial " + std::to_string(trial) + " " + metric + ", rule " + rule_name(rule));
            const outputs want_t = plain(g, dist, false, targets, rule);
            const outputs want_p = plain(g, dist, true, pairs, rule);
            for (int threads : {1, before}) {
                omp_set_num_threads(threads);
                expect_same(run(g, metric, false, targets, rule), want_t);
                expect_same(run(g, metric, true, pairs, rule), want_p);
            }
            omp_set_num_threads(before);
        }
    }
}

// Hubs whose neighbours lie within a few units of the last place of one
// another (radii and angles a few times 2^-40 apart, vectors alike), where
// the pairs form's cheap keys cannot tell them apart and the exact
// distances must decide; radii near 80, the largest that keys are made
// for, and past it, where every distance is computed.
TEST(GreedyRoutes, NearTiesAtHubsMatchThePlainWalk)
{
    std::mt19937_64 rng(77);
    for (int trial = 0; trial < 30; ++trial) {
        // From 40 to 239 nodes. The three hubs are nodes 0 to 2, so the other nodes start at index
        // 3, and each hub gets about a third of them.
        const size_t n = 40 + rng() % 200, hubs = 3;
        network g;
        g.n = n;
        g.cols.assign(n, {});
        for (size_t v = hubs; v < n; ++v) {
            const size_t h = rng() % hubs;
            g.cols[h].push_back(v);
            g.cols[v].push_back(h);
            // About a quarter of the outer nodes also get a one-way link to some outer node, which
            // may be the node itself.
            if (rng() % 4 == 0) g.cols[v].push_back(hubs + rng() % (n - hubs));
        }
        // Chains the hubs 0 - 1 - 2 both ways, so that outer nodes of different hubs are joined.
        // These links come after the outer ones, so the hubs' columns are not sorted.
        for (size_t h = 0; h + 1 < hubs; ++h) {
            g.cols[h].push_back(h + 1);
            g.cols[h + 1].push_back(h);
        }
        // Of every three trials, two are hyperbolic and the third is on the sphere.
        const bool hyp = trial % 3 != 2;
        // Trials 0, 6, 12 and so on use radius 79, just under the limit for keys; trials 1, 4, 7
        // use 400, well past it; trials 3, 9, 15 use 12. The sphere trials do not read it.
        const double base = trial % 3 == 1 ? 400.0 : trial % 6 == 0 ? 79.0 : 12.0;
        g.d = hyp ? 2 : 3;
        g.X.assign(n * g.d, 0.0);
        for (size_t v = 0; v < n; ++v) {
            // An offset of 0 to 4 steps of 2^-40, so some nodes also get exactly the same one.
            const double tiny = std::ldexp(double(rng() % 5), -40);
            if (hyp) {
                // The hubs sit at radii 1, 2 and 3, the others at almost one radius. A step of
                // 2^-44 is one unit in the last place at 400 and several at 79 and 12, so the
                // offsets survive the addition and the radii really differ.
                g.X[v] = v < hubs ? double(v + 1) : base + std::ldexp(double(rng() % 3), -44);
                g.X[v + n] = 1.0 + tiny;
            } else {
                // (0.6, 0.8, 0) already has length 1, so dividing by r below only corrects for the
                // tiny offsets and the points stay close together.
                const double x = 0.6 + tiny, y = 0.8 - std::ldexp(double(rng() % 5), -40), z = 0.0;
                const double r = std::sqrt(x * x + y * y + z * z);
                g.X[v] = x / r;
                g.X[v + n] = y / r;
                g.X[v + 2 * n] = z / r;
            }
        }
        std::vector<double> pairs(2 * 300);
        for (double &x : pairs) x = double(1 + rng() % n);
        const distance dist = hyp ? distance(hyperbolic) : distance(sphere);
        for (int rule : {0, 1}) {
            SCOPED_TRACE("trial " + std::to_string(trial) + ", rule " + rule_name(rule));
            const outputs want = plain(g, dist, true, pairs, rule);
            expect_same(run(g, hyp ? "hyperbolic" : "sphere", true, pairs, rule), want);
        }
    }
}

// Many nodes, so that the team's threads share the targets and the blocks of
// pairs, and long routes on a ring with a chord or two.
TEST(GreedyRoutes, LargerNetworksOneThreadAgainstMany)
{
    std::mt19937_64 rng(7);
    for (int trial = 0; trial < 3; ++trial) {
        const size_t n = 1500;
        // With probability 3 / 1500 a node is joined to about three others on average, and 0.7 of
        // these links are stored both ways.
        network g = random_network(rng, n, 3.0 / n, 0.7, trial == 1, 0.0);
        // The ring gives each node at least one node to forward to, closing with 1499 to 0. It is
        // appended after the columns were sorted or shuffled, so even the sorted ones can end out
        // of order, and a link may be stored twice.
        for (size_t k = 0; k < n; ++k) g.cols[k].push_back((k + 1) % n);  // a one-way ring
        // In the last trial the grid has just 4 * 4 = 16 places for 1500 nodes, so ties are
        // everywhere and the stored order decides.
        random_points(rng, g, 2, trial == 2);
        std::vector<double> targets, pairs(2 * 700);
        // Forty targets still make 40 * 1500 = 60000 routes for the plain walk to follow.
        for (int r = 0; r < 40; ++r) targets.push_back(double(1 + rng() % n));
        for (double &x : pairs) x = double(1 + rng() % n);
        for (int rule : {0, 1}) {
            const outputs want_t = plain(g, euclidean, false, targets, rule);
            const outputs want_p = plain(g, euclidean, true, pairs, rule);
            const int before = omp_get_max_threads();
            for (int threads : {1, before}) {
                omp_set_num_threads(threads);
                expect_same(run(g, "euclidean", false, targets, rule), want_t);
                expect_same(run(g, "euclidean", true, pairs, rule), want_p);
            }
            omp_set_num_threads(before);
        }
    }
}

TEST(GreedyRoutes, EuclideanMatchesGreedyHoplenOnTheSameDistances)
{
    static mex_module hoplen(module_path("matlab", "greedy_hoplen.mexa64"));
    std::mt19937_64 rng(3);
    for (int trial = 0; trial < 40; ++trial) {
        const size_t n = 1 + rng() % 70;
        network g =
            random_network(rng, n, 0.15, double(rng() % 3) / 2, trial % 2 == 1, trial % 5 == 0 ? 0.2 : 0);
        random_points(rng, g, 1 + rng() % 4, trial % 3 == 0);
        // Filled by the same euclidean() that the plain walk uses, since a D summed in another
        // order could differ in the last bit and turn a tie the other way.
        std::vector<double> D(n * n);
        for (size_t a = 0; a < n; ++a)
            for (size_t b = 0; b < n; ++b) D[a + b * n] = euclidean(g, a, b);
        auto G = sparse_pattern(n, g.cols);
        auto DD = dense_square(n, D);
        call_result h = hoplen.call(1, {G.get(), DD.get()});
        // Fatal here, because the outputs of a failed call could not be read below.
        ASSERT_FALSE(h.failed) << h.error_message;
        SCOPED_TRACE("trial " + std::to_string(trial));
        // The loop rule is the one to compare with: the progress rule also stops routes that would
        // have to move away from the target for a hop.
        EXPECT_EQ(
            first_difference(run(g, "euclidean", false, all_nodes(n), 0).R, values(h.outputs[0].get())),
            "");
    }
}

TEST(GreedyRoutes, EmptyAndSingle)
{
    network g0;
    // With d = 2, X is 0-by-2. A matrix with no columns is refused even when it has rows, as the
    // bad calls below show.
    g0.d = 2;
    outputs o = run(g0, "euclidean", false, {}, 0);
    EXPECT_TRUE(o.R.empty());
    o = run(g0, "euclidean", true, {}, 1);
    EXPECT_TRUE(o.R.empty());
    network g1;
    g1.n = 1;
    // The only node links to itself, but a route from a node to itself has length 0 and no hops,
    // so the link is never followed. Asking for target 1 twice gives two columns.
    g1.cols = {{0}};
    g1.d = 1;
    g1.X = {2.5};
    expect_same(run(g1, "euclidean", false, {1, 1}, 0), {{0, 0}, {0, 0}});
    expect_same(run(g1, "euclidean", true, {1, 1}, 0), {{0}, {0}});
}

// Coordinates so large that a distance overflows: such a neighbour is never
// picked, and a route whose length overflows counts as failed (R = H = Inf),
// in both forms alike.
TEST(GreedyRoutes, OverflowingLengthsFail)
{
    network g;
    g.n = 3;
    g.cols = {{1}, {0, 2}, {1}};
    g.d = 1;
    // The squares are what overflow: (1e200)^2 is past the largest double, about 1.8e308, while
    // (1e100)^2 = 1e200 is well within it.
    g.X = {-1e200, 0, 1e100};  // dist(1, 2) and dist(1, 3) overflow
    for (int rule : {0, 1}) {
        const outputs want = plain(g, euclidean, false, all_nodes(3), rule);
        expect_same(run(g, "euclidean", false, all_nodes(3), rule), want);
        // The literal values below check the plain walk itself, which would otherwise be the only
        // witness. Entry s + 3 * t holds source s and target t, counted from 0. A listed target is
        // taken whatever its distance, so this route does arrive and fails by its length.
        EXPECT_EQ(want.R[1], inf);  // 2 -> 1, its one hop overflowing
        EXPECT_EQ(want.H[1], inf);
        EXPECT_EQ(want.R[5], 1e100);  // 3 -> 2
        EXPECT_EQ(want.R[6], inf);    // 1 -> 2 -> 3, its first hop overflowing
        EXPECT_EQ(want.H[6], inf);
    }
}

TEST(GreedyRoutes, BadCallsRaiseTheirIdentifiers)
{
    // G and X are the good inputs; most of the others spoil a single property of them. Matrices
    // are column-major, so for 'hyperbolic' the first three numbers are radii and the last three
    // are angles.
    auto G = sparse_pattern(3, {{1}, {0, 2}, {1}});
    auto X = dense(3, 2, {0, 1, 2, 0, 0, 0});
    auto Xr = dense(3, 2, {0, -1, 2, 0, 0, 0});
    // Radius 2e6 is past 2^20 = 1048576, and in the next matrix the angle -1e9 is past 2^29 =
    // 536870912 in size, so the limit on angles must hold for negative ones too.
    auto Xbig = dense(3, 2, {0, 1, 2e6, 0, 0, 0});
    auto Xturn = dense(3, 2, {0, 1, 2, 0, -1e9, 0});
    auto X1 = dense(3, 1, {0, 1, 2});
    auto X3 = dense(3, 3, {1, 0, 0, 0, 1, 0, 0, 0, 1});
    // The second row has length 1.001, so an error of one part in a thousand must already be
    // refused.
    auto X3bad = dense(3, 3, {1, 0, 0, 0, 1.001, 0, 0, 0, 1});
    auto Xnan = dense(3, 2, {0, NaN_, 2, 0, 0, 0});
    auto Xinf = dense(3, 2, {0, 1, 2, 0, Inf_, 0});
    auto X0 = dense(3, 0, {});
    auto Xrows = dense(2, 2, {0, 1, 2, 3});
    auto eu = text("euclidean"), hy = text("hyperbolic"), sp = text("sphere"), bad = text("manhattan");
    auto tg = text("targets"), pr = text("pairs"), ru = text("rule"), lo = text("loop"),
         no = text("none");
    auto one = row_vector({1}), zero = row_vector({0}), four = row_vector({4}), half = row_vector({1.5});
    // The pair (1, 3) is good, st3 has three columns instead of two, and stbad names node 9 of 3.
    auto st = dense(1, 2, {1, 3}), st3 = dense(1, 3, {1, 2, 3}), stbad = dense(1, 2, {1, 9});
    auto full = dense(3, 3, std::vector<double>(9, 1.0));
    auto logi = logical(1, 1, {1});
    // The rows hold raw pointers, so the arrays above must stay alive until the loop is done.
    struct bad_call {
        const char *what;
        std::vector<const mxArray *> in;
        int nlhs;
        const char *id;
    };
    // Some rows also fix which error wins. Two forms, or a rule given twice with no form at all,
    // must report repeatedOption and not missingForm.
    const bad_call cases[] = {
        {"four inputs", {G.get(), X.get(), eu.get(), tg.get()}, 1, "notEnoughInputs"},
        {"eight inputs",
         {G.get(), X.get(), eu.get(), tg.get(), one.get(), ru.get(), lo.get(), lo.get()},
         1,
         "tooManyInputs"},
        {"three outputs", {G.get(), X.get(), eu.get(), tg.get(), one.get()}, 3, "tooManyOutputs"},
        {"full G", {full.get(), X.get(), eu.get(), tg.get(), one.get()}, 1, "GNotSparse"},
        {"unknown metric", {G.get(), X.get(), bad.get(), tg.get(), one.get()}, 1, "METRICUnknown"},
        {"metric not text", {G.get(), X.get(), one.get(), tg.get(), one.get()}, 1, "METRICUnknown"},
        {"X logical", {G.get(), logi.get(), eu.get(), tg.get(), one.get()}, 1, "XNotRealDouble"},
        {"X rows", {G.get(), Xrows.get(), eu.get(), tg.get(), one.get()}, 1, "XWrongSize"},
        {"X no columns", {G.get(), X0.get(), eu.get(), tg.get(), one.get()}, 1, "XWrongSize"},
        {"X NaN", {G.get(), Xnan.get(), eu.get(), tg.get(), one.get()}, 1, "XNotFinite"},
        {"X Inf", {G.get(), Xinf.get(), eu.get(), tg.get(), one.get()}, 1, "XNotFinite"},
        {"hyperbolic one column", {G.get(), X1.get(), hy.get(), tg.get(), one.get()}, 1, "XWrongSize"},
        {"hyperbolic negative r",
         {G.get(), Xr.get(), hy.get(), tg.get(), one.get()},
         1,
         "XNegativeRadius"},
        {"hyperbolic r past 2^20",
         {G.get(), Xbig.get(), hy.get(), tg.get(), one.get()},
         1,
         "XOutOfRange"},
        {"hyperbolic theta past 2^29",
         {G.get(), Xturn.get(), hy.get(), tg.get(), one.get()},
         1,
         "XOutOfRange"},
        {"sphere two columns", {G.get(), X.get(), sp.get(), tg.get(), one.get()}, 1, "XWrongSize"},
        {"sphere not unit", {G.get(), X3bad.get(), sp.get(), tg.get(), one.get()}, 1, "XNotUnit"},
        {"unknown option", {G.get(), X.get(), eu.get(), no.get(), one.get()}, 1, "unknownOption"},
        {"option not text", {G.get(), X.get(), eu.get(), one.get(), one.get()}, 1, "unknownOption"},
        {"option without value",
         {G.get(), X.get(), eu.get(), tg.get(), one.get(), ru.get()},
         1,
         "missingValue"},
        {"rule only", {G.get(), X.get(), eu.get(), ru.get(), lo.get()}, 1, "missingForm"},
        {"both forms",
         {G.get(), X.get(), eu.get(), tg.get(), one.get(), pr.get(), st.get()},
         1,
         "repeatedOption"},
        {"rule twice",
         {G.get(), X.get(), eu.get(), ru.get(), lo.get(), ru.get(), lo.get()},
         1,
         "repeatedOption"},
        {"unknown rule",
         {G.get(), X.get(), eu.get(), tg.get(), one.get(), ru.get(), no.get()},
         1,
         "ruleUnknown"},
        {"target 0", {G.get(), X.get(), eu.get(), tg.get(), zero.get()}, 1, "targetsNotNodes"},
        {"target past n", {G.get(), X.get(), eu.get(), tg.get(), four.get()}, 1, "targetsNotNodes"},
        {"target 1.5", {G.get(), X.get(), eu.get(), tg.get(), half.get()}, 1, "targetsNotNodes"},
        {"targets logical",
         {G.get(), X.get(), eu.get(), tg.get(), logi.get()},
         1,
         "targetsNotRealDouble"},
        {"pairs 1-by-3", {G.get(), X.get(), eu.get(), pr.get(), st3.get()}, 1, "pairsWrongSize"},
        {"pairs past n", {G.get(), X.get(), eu.get(), pr.get(), stbad.get()}, 1, "pairsNotNodes"},
    };
    for (const bad_call &c : cases) {
        SCOPED_TRACE(c.what);
        // Taken before the call, as the test's own inputs are live arrays too; only a change in
        // the count would show something left behind.
        const size_t live = standin_live_arrays();
        call_result r = module().call(c.nlhs, c.in);
        EXPECT_TRUE(r.failed);
        EXPECT_EQ(r.error_id, std::string("greedy_routes:") + c.id) << r.error_message;
        // An error must leave no scratch behind, and the next two counters ask more: that the host
        // found nothing it had to free or destroy on the call's behalf.
        EXPECT_EQ(r.blocks_left, 0u);
        EXPECT_EQ(r.blocks_freed_by_host, 0u);
        EXPECT_EQ(r.arrays_destroyed_by_host, 0u);
        EXPECT_EQ(standin_live_arrays(), live);
    }
    // The good calls beside them pass: unit vectors for 'sphere', rule
    // first, pairs form.
    for (auto in : std::vector<std::vector<const mxArray *>>{
             {G.get(), X3.get(), sp.get(), tg.get(), one.get()},
             {G.get(), X.get(), eu.get(), ru.get(), lo.get(), pr.get(), st.get()},
             {G.get(), X.get(), hy.get(), tg.get(), one.get()}}) {
        call_result r = module().call(2, in);
        EXPECT_FALSE(r.failed) << r.error_id << ": " << r.error_message;
    }
}

TEST(GreedyRoutes, SelfLinksWarnUnderTheLoopRuleOnly)
{
    // Nodes 1 and 2 list themselves and node 3 does not, which gives the two diagonal entries that
    // the message must count.
    auto G = sparse_pattern(3, {{0, 1}, {0, 1}, {1}});
    auto X = dense(3, 1, {0, 1, 2});
    auto eu = text("euclidean"), tg = text("targets"), ru = text("rule");
    auto lo = text("loop"), pg = text("progress");
    auto t = row_vector({3});
    const std::string id = "greedy_routes:selfLinks";
    // No rule is given, and the warning still speaks of 'loop', so this also pins the default.
    call_result r = module().call(1, {G.get(), X.get(), eu.get(), tg.get(), t.get()});
    ASSERT_FALSE(r.failed);
    ASSERT_EQ(r.warnings.size(), 1u);
    EXPECT_EQ(r.warnings[0].first, id);
    // rfind with start 0 can match only at the front, so this tests the beginning of the message
    // and leaves the rest free to change.
    EXPECT_EQ(
        r.warnings[0].second.rfind("G stores 2 diagonal entries (self-links); under the rule 'loop'", 0),
        0u)
        << r.warnings[0].second;
    // Under the progress rule the next node must be strictly closer to the target, which a node
    // never is to itself, so a self-link cannot be what stops a route.
    r = module().call(1, {G.get(), X.get(), eu.get(), tg.get(), t.get(), ru.get(), pg.get()});
    ASSERT_FALSE(r.failed);
    EXPECT_TRUE(r.warnings.empty());
    // Turned into an error: nothing created, nothing taken.
    r = call_result();
    // The empty result assigned just before drops the earlier call's outputs, so that they are not
    // part of this count.
    const size_t live = standin_live_arrays();
    // Switched on for this one call and off again before the checks, so that later calls see an
    // ordinary warning.
    standin_warning_as_error(id.c_str(), true);
    r = module().call(2, {G.get(), X.get(), eu.get(), tg.get(), t.get(), ru.get(), lo.get()});
    standin_warning_as_error(id.c_str(), false);
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.error_id, id);
    EXPECT_EQ(r.blocks_freed_by_host, 0u);
    EXPECT_EQ(r.arrays_destroyed_by_host, 0u);
    EXPECT_EQ(standin_live_arrays(), live);
}

TEST(GreedyRoutes, InterruptedCallsGiveEverythingBackAndTheNextIsRight)
{
    std::mt19937_64 rng(5);
    // Each node has about six links, all stored both ways, so a route can usually go back the way
    // it came.
    network g = random_network(rng, 20000, 6.0 / 20000, 1.0, false, 0.0);
    random_points(rng, g, 2, false);
    // Enough work that the calling thread takes some of it even when it
    // joins its team late on a loaded machine.
    std::vector<double> targets, pairs(2 * 100000);
    // In the targets form this makes 60 * 20000 = 1.2 million routes, against 100000 in the pairs
    // form.
    for (int r = 0; r < 60; ++r) targets.push_back(double(1 + rng() % g.n));
    for (double &x : pairs) x = double(1 + rng() % g.n);
    auto G = sparse_pattern(g.n, g.cols);
    auto X = dense(g.n, g.d, g.X);
    auto eu = text("euclidean"), tg = text("targets"), pr = text("pairs");
    auto T = row_vector(targets);
    auto P = dense(pairs.size() / 2, 2, pairs);
    // The calls below name no rule, so these references use the loop rule, the default.
    const outputs want_t = plain(g, euclidean, false, targets, 0);
    const outputs want_p = plain(g, euclidean, true, pairs, 0);
    const int before = omp_get_max_threads();
    for (int threads : {1, 4, before}) {
        omp_set_num_threads(threads);
        // Early and later queries, so that the call is stopped both near its start and after some
        // of the work is done.
        for (size_t k : {1, 2, 5, 30}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, interrupted at query " + std::to_string(k));
            call_result r = interrupted_then_whole(module(), "greedy_routes", 2,
                                                   {G.get(), X.get(), eu.get(), tg.get(), T.get()}, k);
            // Stops the test if the second output is missing, since the lines below read through
            // its pointer.
            ASSERT_TRUE(r.outputs.at(1));
            EXPECT_EQ(first_difference(values(r.outputs[0].get()), want_t.R), "");
            EXPECT_EQ(first_difference(values(r.outputs[1].get()), want_t.H), "");
            // One output is asked for this time, so the pairs form is also interrupted without H.
            r = interrupted_then_whole(module(), "greedy_routes", 1,
                                       {G.get(), X.get(), eu.get(), pr.get(), P.get()}, k);
            ASSERT_TRUE(r.outputs.at(0));
            EXPECT_EQ(first_difference(values(r.outputs[0].get()), want_p.R), "");
        }
    }
    omp_set_num_threads(before);
}
