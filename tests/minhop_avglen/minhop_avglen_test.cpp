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
#include "standin/mex_loader.h"

using namespace standin;
using minhop_oracle::adjacency;

namespace {

const double Inf_ = std::numeric_limits<double>::infinity();
// The NaN that 0/0 gives at run time on this machine (sign bit set on
// x86-64): what the mean of a pair that no counted path reaches is.
volatile double zero = 0.0;
const double NaN_ = zero / zero;

const mex_module &module()
{
    static mex_module m(module_path("matlab", "minhop_avglen.mexa64"));
    return m;
}

struct problem {
    adjacency g;                   // column k: the neighbours of k, in stored order
    std::vector<double> W, P, order;
};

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

// Compares two n-by-n column-major matrices bit for bit, naming the first
// few differing entries.
::testing::AssertionResult same_bits(const std::vector<double> &got, const std::vector<double> &want)
{
    if (got.size() != want.size())
        return ::testing::AssertionFailure() << got.size() << " elements, want " << want.size();
    const size_t n = static_cast<size_t>(std::lround(std::sqrt(static_cast<double>(want.size()))));
    std::string diffs;
    int shown = 0;
    for (size_t p = 0; p < want.size(); ++p) {
        if (bits(got[p]) == bits(want[p])) continue;
        if (shown++ == 4) break;
        char line[160];
        std::snprintf(line, sizeof line, "\n  Out(%zu,%zu) = %.17g (%016llx), want %.17g (%016llx)",
                      p % n, p / n, got[p], (unsigned long long)bits(got[p]), want[p],
                      (unsigned long long)bits(want[p]));
        diffs += line;
    }
    if (shown == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "entries differ:" << diffs;
}

// Rows as written, stored column-major.
std::vector<double> by_rows(size_t n, const std::vector<double> &rows)
{
    std::vector<double> v(n * n);
    for (size_t r = 0; r < n; ++r)
        for (size_t c = 0; c < n; ++c) v[r + c * n] = rows[r * n + c];
    return v;
}

struct weighted_link {
    uint64_t a, b;
    double w_ab, w_ba;
};

// A graph from its links, columns in ascending row order as MATLAB stores
// them, P its hop distances, and W NaN off the links (never read).
problem from_links(size_t n, const std::vector<weighted_link> &links, const std::vector<double> &order)
{
    problem p{adjacency(n), std::vector<double>(n * n, NaN_), {}, order};
    for (const weighted_link &l : links) {
        p.g[l.a].push_back(l.b);
        p.g[l.b].push_back(l.a);
        p.W[l.a + l.b * n] = l.w_ab;
        p.W[l.b + l.a * n] = l.w_ba;
    }
    for (auto &col : p.g) std::sort(col.begin(), col.end());
    p.P = minhop_oracle::hop_distances(p.g);
    return p;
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
    // node 0 owns {0, 1} by the smaller index, but it is last in order and
    // never a source.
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
        {"a pair owned by the last node stays 0", last_owner, {0, 0, 0, 0}},
        {"asymmetric W, owners at the low end", from_links(3, asym, {1, 2, 3}),
         by_rows(3, {0, 1, 3, 1, 0, 2, 3, 2, 0})},
        {"asymmetric W, owners at the high end", from_links(3, asym, {3, 2, 1}),
         by_rows(3, {0, 10, 30, 10, 0, 20, 30, 20, 0})},
        {"stored self-links change nothing", self_links, ring_out},
    });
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

namespace {

// A random graph without self-links: each pair linked with probability
// density; columns in ascending order, or shuffled when asked.
adjacency random_graph(std::mt19937_64 &rng, size_t n, double density, bool shuffled)
{
    std::bernoulli_distribution linked(density);
    adjacency g(n);
    for (size_t a = 0; a < n; ++a)
        for (size_t b = a + 1; b < n; ++b)
            if (linked(rng)) {
                g[a].push_back(b);
                g[b].push_back(a);
            }
    for (auto &col : g) {
        std::sort(col.begin(), col.end());
        if (shuffled) std::shuffle(col.begin(), col.end(), rng);
    }
    return g;
}

// Weights on the links, each direction drawn on its own, now and then a
// special value; NaN off the links, where the module must not read.
std::vector<double> random_weights(std::mt19937_64 &rng, const adjacency &g)
{
    const size_t n = g.size();
    std::uniform_real_distribution<double> value(0.01, 10.0);
    std::uniform_int_distribution<int> special(0, 99);
    const double specials[] = {-0.0, 0.0, -3.25, Inf_, NaN_};
    std::vector<double> W(n * n, NaN_);
    for (size_t k = 0; k < n; ++k)
        for (uint64_t x : g[k]) {
            const int sp = special(rng);
            W[k + x * n] = sp < 5 ? specials[sp] : value(rng);
        }
    return W;
}

// Hop distances with some entries moved: raised, lowered, fractional, NaN,
// +Inf, zero, negative; the diagonal too.
std::vector<double> perturbed(std::mt19937_64 &rng, std::vector<double> P, double rate)
{
    std::bernoulli_distribution move(rate);
    std::uniform_int_distribution<int> kind(0, 7);
    for (double &p : P) {
        if (!move(rng)) continue;
        switch (kind(rng)) {
        case 0: p = p + 1; break;
        case 1: p = p - 1; break;
        case 2: p = p + 0.5; break;
        case 3: p = NaN_; break;
        case 4: p = Inf_; break;
        case 5: p = 0; break;
        case 6: p = -2; break;
        case 7: p = p + 3; break;
        }
    }
    return P;
}

std::vector<double> random_order(std::mt19937_64 &rng, size_t n)
{
    std::vector<double> order(n);
    std::iota(order.begin(), order.end(), 1.0);
    std::shuffle(order.begin(), order.end(), rng);
    return order;
}

}  // namespace

TEST(MinhopAvglen, RandomGraphsMatchThePlainEnumeration)
{
    std::mt19937_64 rng(20261221);
    const double densities[] = {0.15, 0.35, 0.6, 0.9};
    for (int trial = 0; trial < 240; ++trial) {
        const size_t n = trial % 10;
        problem p;
        p.g = random_graph(rng, n, densities[trial % 4], trial % 3 == 0);
        p.W = random_weights(rng, p.g);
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
    std::mt19937_64 rng(77);
    for (int trial = 0; trial < 60; ++trial) {
        const size_t n = 1 + trial % 8;
        problem p;
        p.g = random_graph(rng, n, 0.5, false);
        p.W = random_weights(rng, p.g);
        p.P = minhop_oracle::hop_distances(p.g);
        p.order = random_order(rng, n);
        const std::vector<double> want = minhop_oracle::mean_lengths(p.g, p.W, p.P, p.order);
        std::uniform_real_distribution<double> value(0.01, 10.0);
        for (size_t k = 0; k < n; ++k) {
            if (rng() % 2) continue;
            auto &col = p.g[k];
            col.insert(col.begin() + static_cast<long>(rng() % (col.size() + 1)), k);
            p.W[k + k * n] = value(rng);
        }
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
        // A random tree with a few extra links: few enough simple paths for
        // the exhaustive search, and enough sources for many threads to
        // share. Every other graph gets isolated nodes, so that P holds +Inf
        // and most bounds are unlimited.
        const size_t n = 60 + 10 * trial, isolated = trial % 2 ? 5 : 0;
        problem p;
        p.g.assign(n, {});
        auto add_link = [&](uint64_t a, uint64_t b) {
            if (a == b || std::count(p.g[a].begin(), p.g[a].end(), b)) return;
            p.g[a].push_back(b);
            p.g[b].push_back(a);
        };
        for (uint64_t k = 1; k < n - isolated; ++k) add_link(k, rng() % k);
        for (int extra = 0; extra < 4 + trial; ++extra) add_link(rng() % (n - isolated), rng() % (n - isolated));
        for (auto &col : p.g) {
            std::sort(col.begin(), col.end());
            if (trial % 3 == 1) std::shuffle(col.begin(), col.end(), rng);
        }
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
