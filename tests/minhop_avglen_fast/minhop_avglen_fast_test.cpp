// minhop_avglen_fast through the stand-in host, against exact rational
// arithmetic (exact_means.h) and against minhop_avglen itself:
//   - both forms on many small random graphs (one-way, repeated and
//     self-links, isolated nodes; real, whole, dyadic, zero, negative,
//     infinite and NaN weights): every mean the correctly rounded exact
//     mean, bit for bit, the NaN and infinite entries where the exact sums
//     have them;
//   - weights that need the exact path (lengths that cancel, weights far
//     apart, subnormal, near the largest double, means on a midpoint): the
//     same, in all three forms, on one thread and many;
//   - the drop-in's owners, counted pairs, NaN and zero entries as
//     minhop_avglen's, bit for bit wherever every addition is exact, and
//     needsFullSearch exactly where minhop_avglen would need its full search;
//   - rows against the drop-in's entries, sparse W against full W, one
//     thread against many, bit for bit;
//   - counts past 2^64 and past 2^256 (scaled) against the exact programme;
//   - the second output, the path counts, against exact whole numbers
//     rounded once (GMP): random graphs in both forms, ties past 2^53 and
//     2^200, counts near and past the largest double; the means unchanged
//     by asking for them, one thread against many;
//   - the error messages, the scratch.
#include <gtest/gtest.h>

#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "minhop_avglen/minhop_oracle.h"
#include "minhop_avglen/minhop_testing.h"
#include "minhop_avglen_fast/exact_means.h"
#include "standin/interrupt_check.h"
#include "standin/mex_loader.h"

using namespace standin;
using minhop_oracle::adjacency;
using minhop_testing::problem;
using minhop_testing::same_bits;

namespace {

const double Inf = std::numeric_limits<double>::infinity();

const mex_module &fast()
{
    static mex_module m(module_path("matlab", "minhop_avglen_fast.mexa64"));
    return m;
}

const mex_module &slow()
{
    static mex_module m(module_path("matlab", "minhop_avglen.mexa64"));
    return m;
}

struct outcome {
    bool failed = false;
    std::string id, message;
    std::vector<double> out;
};

outcome call(const mex_module &m, const std::vector<const mxArray *> &in)
{
    call_result r = m.call(1, in);
    EXPECT_EQ(r.blocks_left, 0u) << "mxCalloc blocks not freed";
    EXPECT_FALSE(r.wrote_output_then_failed);
    outcome o;
    o.failed = r.failed;
    o.id = r.error_id;
    o.message = r.error_message;
    if (!r.failed) o.out = values(r.outputs.at(0).get());
    return o;
}

outcome drop_in(const mex_module &m, const problem &p)
{
    const size_t n = p.g.size();
    auto G = sparse_pattern(n, p.g);
    auto W = dense_square(n, p.W), P = dense_square(n, p.P);
    auto order = row_vector(p.order);
    return call(m, {G.get(), W.get(), P.get(), order.get()});
}

// W as a sparse matrix: the entries on stored links (and a few more, which
// are never read), rows ascending.
array_ptr sparse_weights(const problem &p)
{
    const size_t n = p.g.size();
    std::vector<std::vector<uint64_t>> cols(n);
    for (size_t k = 0; k < n; ++k)
        for (uint64_t x : p.g[k]) cols[x].push_back(k);  // W(k, x): column x, row k
    for (size_t x = 0; x < n; ++x) {
        if (x % 3 == 0) cols[x].push_back((x + 1) % n);
        std::sort(cols[x].begin(), cols[x].end());
        cols[x].erase(std::unique(cols[x].begin(), cols[x].end()), cols[x].end());
    }
    std::vector<uint64_t> jc{0}, ir;
    for (auto &c : cols) {
        ir.insert(ir.end(), c.begin(), c.end());
        jc.push_back(ir.size());
    }
    array_ptr a = sparse_raw(STANDIN_DOUBLE, n, n, std::max<size_t>(ir.size(), 1), jc, ir);
    double *pr = mxGetPr(a.get());
    for (size_t x = 0; x < n; ++x)
        for (uint64_t e = jc[x]; e < jc[x + 1]; ++e) pr[e] = p.W[ir[e] + x * n];
    return a;
}

outcome rows(const problem &p, const std::vector<double> &sources, bool sparse)
{
    const size_t n = p.g.size();
    auto G = sparse_pattern(n, p.g);
    auto W = sparse ? sparse_weights(p) : dense_square(n, p.W);
    auto S = row_vector(sources);
    return call(fast(), {G.get(), W.get(), S.get()});
}

// The W the module reads: W on stored links, 0 elsewhere (so that the
// sparse and the full W say the same where it matters).
void zero_off_links(problem &p)
{
    const size_t n = p.g.size();
    std::vector<double> W(n * n, 0.0);
    for (size_t k = 0; k < n; ++k)
        for (uint64_t x : p.g[k]) W[k + x * n] = p.W[k + x * n];
    p.W = W;
}

std::string check_entry(double got, const exact_means::mean &want)
{
    using namespace exact_means;
    switch (want.k) {
    case UNREACHED:
    case NOT_A_NUMBER:
        return std::isnan(got) ? "" : "want NaN";
    case PLUS_INF:
        return got == Inf ? "" : "want +Inf";
    case MINUS_INF:
        return got == -Inf ? "" : "want -Inf";
    case FINITE:
        return check_rounded(got, want.value);
    }
    return "?";
}

// The owner rule and the counted pairs of minhop_avglen, from the plain
// oracle's hop bounds; the exact mean of a counted pair from its owner.
struct drop_in_reference {
    std::vector<exact_means::mean> out;  // n*n
    bool needs_full = false;
    size_t full_a = 0, full_b = 0;  // the first such pair: owner, other
};

drop_in_reference expected_drop_in(const problem &p)
{
    const size_t n = p.g.size();
    const std::vector<double> L = minhop_oracle::hop_bounds(n, p.P, p.order);
    auto owns = [&](size_t a, size_t b) { return L[a] > L[b] || (L[a] == L[b] && a < b); };
    drop_in_reference r;
    r.out.assign(n * n, exact_means::mean{});
    for (size_t i = 0; i < n; ++i) {
        const size_t s = static_cast<size_t>(p.order[i]) - 1;
        const std::vector<long> d = exact_means::hop_distances_from(p.g, s);
        const std::vector<exact_means::mean> m = exact_means::enumerate_from(p.g, p.W, s);
        for (size_t j = 0; j < n; ++j) {
            if (j == s || !owns(s, j)) continue;
            exact_means::mean x;  // NaN unless counted
            if (d[j] >= 0) {
                const double pj = p.P[s + j * n], hd = static_cast<double>(d[j]);
                if (pj == hd && (d[j] == 1 || L[s] > hd - 1)) x = m[j];
                if (pj > hd && std::isfinite(pj) && pj == std::floor(pj) && !r.needs_full) {
                    r.needs_full = true;
                    r.full_a = s;
                    r.full_b = j;
                }
            }
            if (x.k == exact_means::UNREACHED) x.k = exact_means::NOT_A_NUMBER;
            r.out[s + j * n] = x;
            r.out[j + s * n] = x;
        }
        if (r.needs_full) break;  // the first order position with one
    }
    for (size_t v = 0; v < n; ++v) {
        r.out[v + v * n].k = exact_means::FINITE;  // the diagonal stays 0
        r.out[v + v * n].value = 0;
    }
    return r;
}

// Random graphs of every shape that matters, and weights of every kind.
enum weights_kind { REAL, WHOLE, DYADIC, SPECIAL, ZERO, NEGATIVE_REAL };

problem random_problem(std::mt19937_64 &rng, int shape, weights_kind wk)
{
    using namespace minhop_testing;
    const size_t n = 1 + rng() % 9;
    problem p;
    const size_t isolated = shape % 5 == 4 ? std::min<size_t>(n - 1, 1 + rng() % 2) : 0;
    p.g = shape % 2 ? random_graph(rng, n, 0.2 + 0.1 * (rng() % 5), shape % 3 == 0)
                    : random_tree_plus(rng, n, isolated, int(rng() % 5), shape % 3 == 0);
    switch (wk) {
    case REAL:
        p.W = weights_of_kind(rng, p.g, REAL_WEIGHTS);
        break;
    case WHOLE:
        p.W = weights_of_kind(rng, p.g, INTEGER_WEIGHTS);
        break;
    case DYADIC:
        p.W = weights_of_kind(rng, p.g, DYADIC_WEIGHTS);
        break;
    case SPECIAL:
        p.W = random_weights(rng, p.g);
        break;
    case ZERO:
        p.W.assign(n * n, 0.0);
        break;
    case NEGATIVE_REAL: {
        p.W = weights_of_kind(rng, p.g, REAL_WEIGHTS);
        for (double &w : p.W)
            if (w == w && rng() % 3 == 0) w = -w;
        break;
    }
    }
    if (shape % 7 == 1) add_duplicates(rng, p.g);
    if (shape % 7 == 2 || shape % 7 == 5) make_one_way(rng, p.g);
    if (shape % 7 == 3) add_self_links(rng, p.g, p.W);
    zero_off_links(p);
    p.P = minhop_oracle::hop_distances(p.g);
    p.order = random_order(rng, n);
    return p;
}

// A rows-by-cols grid with real weights, each link's both ways.
struct bench_like {
    size_t n;
    adjacency cols;
    std::vector<double> W;
};

bench_like grid(size_t rows_, size_t cols_)
{
    bench_like g{rows_ * cols_, adjacency(rows_ * cols_), {}};
    g.W.assign(g.n * g.n, 0.0);
    std::mt19937_64 rng(rows_ * 1000 + cols_);
    std::uniform_real_distribution<double> len(0.5, 1.5);
    auto link = [&](size_t a, size_t b) {
        g.cols[a].push_back(b);
        g.cols[b].push_back(a);
        g.W[a + b * g.n] = g.W[b + a * g.n] = len(rng);
    };
    for (size_t c = 0; c < cols_; ++c)
        for (size_t r = 0; r < rows_; ++r) {
            if (r + 1 < rows_) link(r + c * rows_, r + 1 + c * rows_);
            if (c + 1 < cols_) link(r + c * rows_, r + (c + 1) * rows_);
        }
    for (auto &col : g.cols) std::sort(col.begin(), col.end());
    return g;
}

// Small calls on a team of three: on a machine shared with other jobs a
// full team spends most of a tiny call waiting for its threads.
struct small_team {
    int before = omp_get_max_threads();
    small_team() { omp_set_num_threads(3); }
    ~small_team() { omp_set_num_threads(before); }
};

std::vector<double> one_to(size_t n)
{
    std::vector<double> v(n);
    std::iota(v.begin(), v.end(), 1.0);
    return v;
}

TEST(MinhopAvglenFast, WorkedRingBothForms)
{
    const problem p = minhop_testing::from_links(
        4, {{0, 1, 1, 1}, {1, 2, 2, 2}, {2, 3, 3, 3}, {3, 0, 4, 4}}, {1, 2, 3, 4});
    const std::vector<double> ring =
        minhop_testing::by_rows(4, {0, 1, 5, 4, 1, 0, 2, 5, 5, 2, 0, 3, 4, 5, 3, 0});
    problem q = p;
    zero_off_links(q);
    for (const std::vector<double> &order :
         {std::vector<double>{1, 2, 3, 4}, {4, 3, 2, 1}, {2, 4, 1, 3}}) {
        q.order = order;
        const outcome o = drop_in(fast(), q);
        ASSERT_FALSE(o.failed) << o.message;
        EXPECT_TRUE(same_bits(o.out, ring));
    }
    for (bool sparse : {false, true}) {
        const outcome r = rows(q, {1, 3, 3}, sparse);
        ASSERT_FALSE(r.failed) << r.message;
        // R(k, t) at k + 3t: rows 1, 3, 3 of the ring.
        const double want[3][4] = {{0, 1, 5, 4}, {5, 2, 0, 3}, {5, 2, 0, 3}};
        for (size_t k = 0; k < 3; ++k)
            for (size_t t = 0; t < 4; ++t) EXPECT_EQ(bits(r.out[k + 3 * t]), bits(want[k][t]));
    }
    // No sources: a 0-by-4 R; one node: Out = 0.
    auto G = sparse_pattern(4, q.g);
    auto W = dense_square(4, q.W);
    auto none = dense(1, 0, {});
    call_result r0 = fast().call(1, {G.get(), W.get(), none.get()});
    ASSERT_FALSE(r0.failed) << r0.error_message;
    EXPECT_EQ(mxGetM(r0.outputs[0].get()), 0u);
    EXPECT_EQ(mxGetN(r0.outputs[0].get()), 4u);
}

// Every mean of both forms against the exact means, on many random graphs.
TEST(MinhopAvglenFast, RandomGraphsWithinOneUlpOfTheExactMeans)
{
    small_team team;
    std::mt19937_64 rng(20261221);
    int checked = 0;
    for (int round = 0; round < 420; ++round) {
        const weights_kind wk = weights_kind(round % 6);
        const problem p = random_problem(rng, round / 6, wk);
        const size_t n = p.g.size();
        SCOPED_TRACE("round " + std::to_string(round) + ", n = " + std::to_string(n));
        const outcome r = rows(p, one_to(n), round % 2 == 0);
        ASSERT_FALSE(r.failed) << r.id << ": " << r.message;
        for (size_t s = 0; s < n; ++s) {
            const std::vector<exact_means::mean> want = exact_means::enumerate_from(p.g, p.W, s);
            for (size_t t = 0; t < n; ++t) {
                const std::string bad = check_entry(r.out[s + t * n], want[t]);
                EXPECT_EQ(bad, "") << "R(" << s << ", " << t << ") = " << r.out[s + t * n];
                ++checked;
            }
        }
        const drop_in_reference want = expected_drop_in(p);
        const outcome o = drop_in(fast(), p);
        ASSERT_EQ(o.failed, want.needs_full) << o.id << ": " << o.message;
        if (o.failed) continue;
        for (size_t e = 0; e < n * n; ++e)
            EXPECT_EQ(check_entry(o.out[e], want.out[e]), "")
                << "Out(" << e % n << ", " << e / n << ") = " << o.out[e];
    }
    EXPECT_GT(checked, 10000);
}

// Whole and dyadic weights (every addition exact for minhop_avglen): the
// drop-in gives minhop_avglen's bits; with NaN and infinite weights the same
// entries are NaN and infinite; with moved P the same pairs are counted, and
// needsFullSearch names the first pair minhop_avglen would search in full.
TEST(MinhopAvglenFast, DropInAgreesWithMinhopAvglen)
{
    small_team team;
    std::mt19937_64 rng(77);
    int compared = 0, refused = 0;
    for (int round = 0; round < 300; ++round) {
        const weights_kind kinds[] = {WHOLE, DYADIC, ZERO, SPECIAL, REAL};
        const weights_kind wk = kinds[round % 5];
        problem p = random_problem(rng, round / 5, wk);
        if (round % 4 == 3) p.P = minhop_testing::perturbed(rng, p.P, 0.2);
        SCOPED_TRACE("round " + std::to_string(round));
        const outcome f = drop_in(fast(), p), m = drop_in(slow(), p);
        ASSERT_FALSE(m.failed) << m.message;
        const drop_in_reference want = expected_drop_in(p);
        ASSERT_EQ(f.failed, want.needs_full) << f.message;
        if (f.failed) {
            EXPECT_EQ(f.id, "minhop_avglen_fast:needsFullSearch");
            const std::string a = std::to_string(want.full_a + 1), b = std::to_string(want.full_b + 1);
            EXPECT_NE(f.message.find("nodes " + a + " and " + b), std::string::npos) << f.message;
            ++refused;
            continue;
        }
        const size_t n = p.g.size();
        // minhop_avglen as first released never handles the last order
        // position; with moved P that node may own pairs: left out here.
        const size_t last = size_t(p.order[n - 1]) - 1;
        const std::vector<double> L = minhop_oracle::hop_bounds(n, p.P, p.order);
        for (size_t e = 0; e < n * n; ++e) {
            const size_t a = e % n, b = e / n;
            if (a != b && (a == last || b == last)) {
                const size_t o = a == last ? b : a;
                if (!(L[o] > L[last] || (L[o] == L[last] && o < last))) continue;
            }
            const double x = f.out[e], y = m.out[e];
            EXPECT_EQ(std::isnan(x), std::isnan(y)) << e;
            if (std::isnan(x) || std::isnan(y)) continue;
            if (wk == WHOLE || wk == DYADIC || wk == ZERO || std::isinf(y))
                EXPECT_EQ(bits(x), bits(y))
                    << "Out(" << e % n << ", " << e / n << ") = " << x << ", minhop_avglen " << y;
            else if (want.out[e].k == exact_means::FINITE && x != y) {
                // They differ: the fast one is the correctly rounded exact mean.
                EXPECT_EQ(exact_means::check_rounded(x, want.out[e].value), "");
            }
            ++compared;
        }
    }
    EXPECT_GT(refused, 5);
    EXPECT_GT(compared, 3000);
}

// Rows of a symmetric problem are the drop-in's entries for the pairs each
// source owns, bit for bit; sparse W gives the bits of full W; one thread
// gives the bits of many.
TEST(MinhopAvglenFast, RowsSparseAndThreadsGiveTheSameBits)
{
    std::mt19937_64 rng(5);
    const int before = omp_get_max_threads();
    for (int round = 0; round < 60; ++round) {
        using namespace minhop_testing;
        const size_t n = 20 + rng() % 60;
        problem p;
        p.g = random_tree_plus(rng, n, rng() % 3, int(n), round % 2 == 0);
        p.W = weights_of_kind(rng, p.g, round % 3 == 0 ? INTEGER_WEIGHTS : REAL_WEIGHTS);
        zero_off_links(p);
        p.P = minhop_oracle::hop_distances(p.g);
        p.order = random_order(rng, n);
        std::vector<double> src = one_to(n);
        std::shuffle(src.begin(), src.end(), rng);
        src.push_back(src[0]);  // a repeated source is a repeated row
        omp_set_num_threads(1 + round % 7);
        const outcome full = rows(p, src, false), sparse = rows(p, src, true), o = drop_in(fast(), p);
        omp_set_num_threads(1);
        const outcome one = rows(p, src, false), one_o = drop_in(fast(), p);
        omp_set_num_threads(before);
        ASSERT_FALSE(full.failed || sparse.failed || o.failed || one.failed) << full.message << o.message;
        EXPECT_TRUE(same_bits(sparse.out, full.out));
        EXPECT_TRUE(same_bits(one.out, full.out));
        EXPECT_TRUE(same_bits(one_o.out, o.out));
        const std::vector<double> L = minhop_oracle::hop_bounds(n, p.P, p.order);
        const size_t m = src.size();
        for (size_t k = 0; k < m; ++k) {
            const size_t s = size_t(src[k]) - 1;
            for (size_t t = 0; t < n; ++t) {
                if (t == s || !(L[s] > L[t] || (L[s] == L[t] && s < t))) continue;
                ASSERT_EQ(bits(full.out[k + t * m]), bits(o.out[s + t * n])) << s << " " << t;
            }
        }
    }
}

// A chain of diamonds doubles the count at every diamond: 2^k paths. Far
// past 2^64 and past 2^256 (where the counts are scaled), with a plain chain
// beside it into the same end, so that counts of very different sizes meet.
TEST(MinhopAvglenFast, CountsPastTwoToThe64AndThe256)
{
    std::mt19937_64 rng(3);
    for (size_t k : {70, 300, 600}) {
        const size_t n = 3 * k + 1 + 2 * k;  // diamonds, then a plain chain of 2k - 1 nodes
        adjacency g(n);
        std::vector<double> W(n * n, 0.0);
        std::uniform_real_distribution<double> len(0.1, 2.0);
        auto link = [&](size_t a, size_t b) {
            g[a].push_back(b);
            g[b].push_back(a);
            W[a + b * n] = W[b + a * n] = len(rng);
        };
        for (size_t i = 0; i < k; ++i) {
            const size_t v = 3 * i, a = v + 1, b = v + 2, w = v + 3;
            link(v, a);
            link(v, b);
            link(a, w);
            link(b, w);
        }
        size_t prev = 0;
        for (size_t i = 0; i < 2 * k - 1; ++i) {
            link(prev, 3 * k + 1 + i);
            prev = 3 * k + 1 + i;
        }
        link(prev, 3 * k);  // the chain ends at the last diamond's end too
        for (auto &c : g) std::sort(c.begin(), c.end());
        problem p{g, W, minhop_oracle::hop_distances(g), one_to(n)};
        std::vector<mpz_class> C;
        const std::vector<exact_means::mean> want = exact_means::layered_from(g, W, 0, &C);
        EXPECT_GE(mpz_sizeinbase(C[3 * k].get_mpz_t(), 2), k);
        const outcome r = rows(p, {1}, true);
        ASSERT_FALSE(r.failed) << r.message;
        for (size_t t = 0; t < n; ++t)
            EXPECT_EQ(check_entry(r.out[t], want[t]), "") << "k = " << k << ", t = " << t;
    }
}

// Lengths of both signs that cancel far below their size: beyond the
// double-double bound, computed exactly. 1 -> 2 -> 4 and 1 -> 3 -> 4 with
// lengths 1e30 + 0.1 and -1e30 + 0.2: the mean (0.1 + 0.2) / 2 of the exact
// doubles lies exactly on the midpoint between 0.15 and its successor and
// goes to the even one; 1e30 + 0.1 and -1e30 + 0.3 (a mean just off it)
// goes to the nearer. Where the weights are whole numbers the sums are
// exact and the drop-in gives minhop_avglen's bits.
TEST(MinhopAvglenFast, CancellationIsCorrectlyRoundedTiesToEven)
{
    const size_t n = 4;
    adjacency g = {{1, 2}, {0, 3}, {0, 3}, {1, 2}};
    std::vector<double> W(n * n, 0.0);
    auto set = [&](size_t a, size_t b, double w) { W[a + b * n] = W[b + a * n] = w; };
    struct tie_case {
        double a, b, c, d, want;
    } cases[] = {
        // 10808639105689191 / 2^56: the midpoint of 5404319552844595 / 2^55
        // (odd) and 5404319552844596 / 2^55 (even).
        {1e30, 0.1, -1e30, 0.2, 5404319552844596.0 / 36028797018963968.0},
        {-1e30, 0.1, 1e30, 0.2, 5404319552844596.0 / 36028797018963968.0},
        // Doubles near 3 are 2^-51 apart: 3 + 2^-52 goes down to 3 (even),
        // 3 + 3 2^-52 up to 3 + 2^-50 (even); 3 + 2^-52 + 2^-61 up and
        // 3 + 2^-52 - 2^-61 down, a hair from the midpoint.
        {0x1p60, 3.0, -0x1p60, 3.0 + 0x1p-51, 3.0},
        {0x1p60, 3.0 + 0x1p-51, -0x1p60, 3.0 + 0x1p-50, 3.0 + 0x1p-50},
        {0x1p60, 0x1p-51 + 0x1p-60, -0x1p60, 6.0, 3.0 + 0x1p-51},
        {0x1p60, 0x1p-51 - 0x1p-60, -0x1p60, 6.0, 3.0},
    };
    for (const tie_case &c : cases) {
        set(0, 1, c.a);
        set(1, 3, c.b);
        set(0, 2, c.c);
        set(2, 3, c.d);
        problem p{g, W, minhop_oracle::hop_distances(g), {1, 2, 3, 4}};
        const mpq_class exact = (mpq_class(c.a) + mpq_class(c.b) + mpq_class(c.c) + mpq_class(c.d)) / 2;
        ASSERT_EQ(bits(exact_means::correctly_rounded(exact)), bits(c.want)) << c.b << " " << c.d;
        for (bool sparse : {false, true}) {
            const outcome r = rows(p, {1}, sparse);
            ASSERT_FALSE(r.failed) << r.message;
            EXPECT_EQ(bits(r.out[3]), bits(c.want)) << r.out[3] << " for " << c.b << " " << c.d;
        }
        const outcome o = drop_in(fast(), p);
        ASSERT_FALSE(o.failed) << o.message;
        EXPECT_EQ(bits(o.out[0 + 3 * n]), bits(c.want));
        EXPECT_EQ(bits(o.out[3 + 0 * n]), bits(c.want));
    }
    set(1, 3, 1.0);
    set(2, 3, 3.0);
    set(0, 1, 1e15);
    set(0, 2, -1e15);
    problem p{g, W, minhop_oracle::hop_distances(g), {1, 2, 3, 4}};
    const outcome ok = rows(p, {1}, false), m = drop_in(slow(), p), f = drop_in(fast(), p);
    ASSERT_FALSE(ok.failed || f.failed) << ok.message << f.message;
    EXPECT_EQ(ok.out[3], 2.0);
    EXPECT_TRUE(same_bits(f.out, m.out));
}

// Weights at the ends of the double range, each network in all three
// forms against the exact means: the largest finite double, 2^1023 and up
// (sums that overflow round to an infinity only from 2^1024 - 2^970 on),
// subnormals (means that are subnormal, or below half the least one and so
// a zero of their sign), both signs, and ordinary weights beside them.
TEST(MinhopAvglenFast, WeightsAcrossTheWholeDoubleRange)
{
    small_team team;
    const double big = std::numeric_limits<double>::max(), tiny = 0x1p-1074;
    // Two-node and three-node paths (1 - 2 - 3): the weights of the links
    // 1-2 and 2-3.
    const std::pair<double, double> paths[] = {
        {1e308, 1e308},
        {7 * tiny, 7 * tiny},
        {tiny, 0x1p-974},
        {0x1p-1060, 0x1p-990},
        {big, big},
        {big, -big},
        {0x1p1023, 0x1p1023},
        {0x1.8p1023, 0x1.fffffffffffffp1023},
        {-0x1.8p1023, -0x1p1023},
        {0x1p1023, 1.0},
        {tiny, tiny},
        {-tiny, 3 * tiny},
        {0x1p-1022, -0x1p-1023},
        {0x1.fffffffffffffp-1023, tiny},
        {-tiny, 1e-300},
        {1e-300, 3e5},
        {tiny, 0x1p1023},
        {-big, 0x1p-1074},
        {0x1p-537, 0x1p-537},
    };
    for (const auto &w : paths) {
        for (size_t n : {2, 3}) {
            adjacency g(n);
            std::vector<double> W(n * n, 0.0);
            auto set = [&](size_t a, size_t b, double x) {
                g[a].push_back(b);
                g[b].push_back(a);
                W[a + b * n] = W[b + a * n] = x;
            };
            set(0, 1, w.first);
            if (n == 3) set(1, 2, w.second);
            for (auto &c : g) std::sort(c.begin(), c.end());
            problem p{g, W, minhop_oracle::hop_distances(g), one_to(n)};
            std::vector<std::vector<exact_means::mean>> want(n);
            for (size_t s = 0; s < n; ++s) want[s] = exact_means::enumerate_from(g, W, s);
            for (bool sparse : {false, true}) {
                const outcome r = rows(p, one_to(n), sparse);
                ASSERT_FALSE(r.failed) << r.message;
                for (size_t s = 0; s < n; ++s)
                    for (size_t t = 0; t < n; ++t)
                        EXPECT_EQ(check_entry(r.out[s + t * n], want[s][t]), "")
                            << "weights " << w.first << ", " << w.second << ": R(" << s << ", " << t
                            << ")";
            }
            const drop_in_reference d = expected_drop_in(p);
            const outcome o = drop_in(fast(), p);
            ASSERT_FALSE(o.failed) << o.message;
            for (size_t e = 0; e < n * n; ++e)
                EXPECT_EQ(check_entry(o.out[e], d.out[e]), "")
                    << "weights " << w.first << ", " << w.second << ": Out(" << e % n << ", " << e / n
                    << ")";
        }
    }
    // A family: random small graphs whose weights are each scaled to a
    // random binade of the whole range (one network per round spanning
    // from subnormals to 2^1023), both signs.
    std::mt19937_64 rng(27);
    for (int round = 0; round < 60; ++round) {
        problem p = random_problem(rng, round, REAL);
        const size_t n = p.g.size();
        const int lo = -1074 + int(rng() % 1000), span = round % 3 == 0 ? 60 : 2097;
        for (double &x : p.W) {
            if (x == 0.0 || !std::isfinite(x)) continue;
            const int e = std::min(1023, lo + int(rng() % (span + 1)));
            x = std::ldexp(std::ldexp(x, -std::ilogb(x)), e);  // subnormal below 2^-1022
            if (rng() % 2) x = -x;
        }
        zero_off_links(p);
        SCOPED_TRACE("round " + std::to_string(round));
        for (bool sparse : {false, true}) {
            const outcome r = rows(p, one_to(n), sparse);
            ASSERT_FALSE(r.failed) << r.message;
            for (size_t s = 0; s < n; ++s) {
                const std::vector<exact_means::mean> want = exact_means::enumerate_from(p.g, p.W, s);
                for (size_t t = 0; t < n; ++t)
                    EXPECT_EQ(check_entry(r.out[s + t * n], want[t]), "")
                        << "R(" << s << ", " << t << ")";
            }
        }
        const drop_in_reference d = expected_drop_in(p);
        const outcome o = drop_in(fast(), p);
        ASSERT_FALSE(o.failed) << o.message;
        for (size_t e = 0; e < n * n; ++e) EXPECT_EQ(check_entry(o.out[e], d.out[e]), "") << e;
    }
}

// Random small networks whose weights are drawn from mixtures that the
// double-double bound cannot certify (the exact path takes them): every
// mean of the three forms the correctly rounded exact mean, and one thread
// the bits of many.
TEST(MinhopAvglenFast, MixturesBeyondTheBoundAreCorrectlyRounded)
{
    const double tiny = 0x1p-1074, inf = Inf, nan = std::nan("");
    const std::vector<std::vector<double>> mixtures = {
        {1.0, -1.0, 0.1, -0.3, 2.5, -2.5, 0.7},                         // lengths cancel
        {1e-300, 3e5, 1.0, 0.0, -1.5},                                  // 2^1010 apart
        {tiny, 3 * tiny, 0x1p-1040, 0x1p-1000, -0x1p-1060, 5 * tiny},   // subnormal
        {0x1p1000, 0x1.8p1000, -0x1p1000, 1.0, 0x1p-1000},              // 2^-1000 .. 2^1000
        {0x1.8p1023, 0x1.fffffffffffffp1023, 0x1p1023, -0x1.4p1023},    // 2^1023.x
        {1e-300, 3e5, -3e5, tiny, 0x1p1023, 0.1, -0.2, inf, nan, 0.0},  // all of it
        {0x1p60, -0x1p60, 0.1, 0.2, 0.3, 3.0, 0x1p-51},                 // ties and near ties
    };
    std::mt19937_64 rng(26);
    const int before = omp_get_max_threads();
    for (int round = 0; round < 210; ++round) {
        const std::vector<double> &mix = mixtures[round % mixtures.size()];
        problem p = random_problem(rng, round / 7, REAL);
        const size_t n = p.g.size();
        for (double &x : p.W)
            if (x != 0.0 && rng() % 5 != 0) x = mix[rng() % mix.size()];
        zero_off_links(p);
        SCOPED_TRACE("round " + std::to_string(round));
        std::vector<double> src = one_to(n);
        std::shuffle(src.begin(), src.end(), rng);
        std::vector<outcome> full, sparse, pairs;
        for (int threads : {1, 5}) {
            omp_set_num_threads(threads);
            full.push_back(rows(p, src, false));
            sparse.push_back(rows(p, src, true));
            pairs.push_back(drop_in(fast(), p));
        }
        omp_set_num_threads(before);
        for (const std::vector<outcome> *v : {&full, &sparse, &pairs})
            for (const outcome &o : *v) ASSERT_FALSE(o.failed) << o.id << ": " << o.message;
        EXPECT_TRUE(same_bits(full[0].out, full[1].out));
        EXPECT_TRUE(same_bits(sparse[0].out, full[1].out));
        EXPECT_TRUE(same_bits(sparse[1].out, full[1].out));
        EXPECT_TRUE(same_bits(pairs[0].out, pairs[1].out));
        for (size_t k = 0; k < n; ++k) {
            const size_t s = size_t(src[k]) - 1;
            const std::vector<exact_means::mean> want = exact_means::enumerate_from(p.g, p.W, s);
            for (size_t t = 0; t < n; ++t)
                EXPECT_EQ(check_entry(full[0].out[k + t * n], want[t]), "")
                    << "R(" << s << ", " << t << ")";
        }
        const drop_in_reference d = expected_drop_in(p);
        for (size_t e = 0; e < n * n; ++e) EXPECT_EQ(check_entry(pairs[0].out[e], d.out[e]), "") << e;
    }
}

// Weights far from 1 (all within 2^790 of each other) are scaled by one
// power of two inside: the means are those of the unscaled weights times
// that power, bit for bit, and certified; whole multiples of 2^-1000 give
// minhop_avglen's exact bits.
TEST(MinhopAvglenFast, WeightsFarFromOneAreScaledExactly)
{
    small_team team;
    std::mt19937_64 rng(8);
    for (int round = 0; round < 40; ++round) {
        using namespace minhop_testing;
        const size_t n = 10 + rng() % 30;
        problem p;
        p.g = random_tree_plus(rng, n, 0, int(n / 2), false);
        p.W = weights_of_kind(rng, p.g, round % 2 ? REAL_WEIGHTS : INTEGER_WEIGHTS);
        for (double &w : p.W)
            if (w == w && w < 0) w = -w;  // one sign: always certified
        zero_off_links(p);
        p.P = minhop_oracle::hop_distances(p.g);
        p.order = random_order(rng, n);
        const int shift = round % 4 < 2 ? -900 : 700;
        problem q = p;
        for (double &w : q.W) w = std::ldexp(w, shift);
        const outcome a = rows(p, one_to(n), round % 3 == 0), b = rows(q, one_to(n), round % 3 == 0);
        ASSERT_FALSE(a.failed || b.failed) << a.message << b.message;
        for (size_t e = 0; e < a.out.size(); ++e)
            ASSERT_EQ(bits(b.out[e]), bits(std::ldexp(a.out[e], shift)))
                << "round " << round << ", entry " << e;
        const outcome f = drop_in(fast(), q);
        ASSERT_FALSE(f.failed) << f.message;
        if (round % 2 == 0) EXPECT_TRUE(same_bits(f.out, drop_in(slow(), q).out));
    }
}

// Ctrl-C: both forms stop between sources and inside a long programme,
// raise minhop_avglen_fast:interrupted, destroy their output and give back
// their scratch; the same call run again gives the uninterrupted bits.
TEST(MinhopAvglenFast, InterruptedCallsLeaveNothingBehind)
{
    const bench_like g = grid(40, 40);
    problem p{g.cols, g.W, minhop_oracle::hop_distances(g.cols), one_to(g.n)};
    auto G = sparse_pattern(g.n, p.g);
    auto W = dense_square(g.n, p.W), P = dense_square(g.n, p.P);
    auto order = row_vector(p.order), src = row_vector(one_to(g.n));
    const outcome whole_rows = rows(p, one_to(g.n), false), whole_pairs = drop_in(fast(), p);
    ASSERT_FALSE(whole_rows.failed || whole_pairs.failed);
    for (size_t after : {1, 3, 40}) {
        call_result r =
            interrupted_then_whole(fast(), "minhop_avglen_fast", 1, {G.get(), W.get(), src.get()}, after);
        EXPECT_TRUE(same_bits(values(r.outputs.at(0).get()), whole_rows.out));
        r = interrupted_then_whole(fast(), "minhop_avglen_fast", 1,
                                   {G.get(), W.get(), P.get(), order.get()}, after);
        EXPECT_TRUE(same_bits(values(r.outputs.at(0).get()), whole_pairs.out));
    }
    expect_interrupted(fast(), "minhop_avglen_fast", 1, {G.get(), W.get(), src.get()}, 0, 0.01);
}

// Ctrl-C inside the exact path: one source of a grid whose weights span
// 2^-1000 to 2^1000, every mean of it exact (a long call of one work
// item), stops within a fraction of a second, gives back its scratch and
// destroys its output; run whole, it gives the bits of the same call on
// more threads.
TEST(MinhopAvglenFast, InterruptedInsideTheExactPath)
{
    const size_t side = 160, n = side * side;  // a grid, each link both ways
    adjacency cols(n);
    for (size_t c = 0; c < side; ++c)
        for (size_t r = 0; r < side; ++r) {
            const size_t v = r + c * side;
            if (r + 1 < side) cols[v].push_back(v + 1), cols[v + 1].push_back(v);
            if (c + 1 < side) cols[v].push_back(v + side), cols[v + side].push_back(v);
        }
    for (auto &c : cols) std::sort(c.begin(), c.end());
    // W sparse with G's pattern (the grid is symmetric: column x lists the
    // k with a link k -> x), weights 2^-1000 .. 2^1000.
    std::vector<uint64_t> jc{0}, ir;
    for (const auto &c : cols) {
        ir.insert(ir.end(), c.begin(), c.end());
        jc.push_back(ir.size());
    }
    std::mt19937_64 rng(9);
    auto G = sparse_pattern(n, cols);
    auto W = sparse_raw(STANDIN_DOUBLE, n, n, ir.size(), jc, ir);
    for (size_t e = 0; e < ir.size(); ++e)
        mxGetPr(W.get())[e] = std::ldexp(1.0 + double(rng() % 1000) / 1000.0, int(rng() % 2001) - 1000);
    auto src = row_vector({1.0});
    const int before = omp_get_max_threads();
    omp_set_num_threads(1);
    const auto t0 = std::chrono::steady_clock::now();
    const outcome whole = call(fast(), {G.get(), W.get(), src.get()});
    const double whole_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ASSERT_FALSE(whole.failed) << whole.message;
    ASSERT_GT(whole_s, 0.4) << "too short to interrupt inside";
    const auto t1 = std::chrono::steady_clock::now();
    expect_interrupted(fast(), "minhop_avglen_fast", 1, {G.get(), W.get(), src.get()}, 0, 0.1);
    const double stopped_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t1).count();
    EXPECT_LT(stopped_s, 0.1 + 0.2) << "the whole call takes " << whole_s << " s";
    omp_set_num_threads(4);
    const outcome again = call(fast(), {G.get(), W.get(), src.get()});
    omp_set_num_threads(before);
    EXPECT_TRUE(same_bits(again.out, whole.out));
}

// The scratch follows the work, not the team: a call takes one slot per
// thread and never more threads than sources, so one source takes the same
// bytes on one thread and on eight, three sources on eight threads what
// they take on three, and an empty list of sources takes no scratch at all
// (on a million nodes; the scratch of one slot alone would be ~100 MB).
TEST(MinhopAvglenFast, ScratchFollowsTheSourcesNotTheThreads)
{
    const size_t n = 3000;
    std::vector<std::vector<uint64_t>> ring(n);
    std::vector<double> weights(n * n, 0.0);
    for (size_t k = 0; k < n; ++k)
        for (size_t x : {(k + n - 1) % n, (k + 1) % n, (k + 7) % n, (k + n - 7) % n}) {
            ring[k].push_back(x);
            weights[k + x * n] = 1.0 + double((k * 31 + x) % 17) / 16.0;
        }
    for (auto &col : ring) std::sort(col.begin(), col.end());
    auto G = sparse_pattern(n, ring);
    auto W = dense_square(n, weights);
    const int before = omp_get_max_threads();
    auto run = [&](int threads, const std::vector<double> &src) {
        omp_set_num_threads(threads);
        auto S = row_vector(src);
        call_result r = fast().call(1, {G.get(), W.get(), S.get()});
        omp_set_num_threads(before);
        EXPECT_FALSE(r.failed) << r.error_message;
        EXPECT_EQ(r.blocks_left, 0u);
        return std::make_pair(r.scratch_peak_bytes,
                              r.failed ? std::vector<double>() : values(r.outputs.at(0).get()));
    };
    const auto one1 = run(1, {17}), one8 = run(8, {17});
    EXPECT_EQ(one8.first, one1.first) << "one source, eight threads";
    EXPECT_TRUE(same_bits(one8.second, one1.second));
    const auto three3 = run(3, {5, 2999, 1500}), three8 = run(8, {5, 2999, 1500});
    EXPECT_EQ(three8.first, three3.first) << "three sources, eight threads";
    EXPECT_TRUE(same_bits(three8.second, three3.second));
    EXPECT_GT(three3.first, one1.first);

    const size_t big = 1000000;
    auto Gbig = sparse_pattern(big, std::vector<std::vector<uint64_t>>(big));
    auto Wbig = sparse_pattern(big, std::vector<std::vector<uint64_t>>(big));
    auto none = row_vector({});
    call_result r = fast().call(1, {Gbig.get(), Wbig.get(), none.get()});
    ASSERT_FALSE(r.failed) << r.error_message;
    EXPECT_EQ(r.scratch_blocks, 0u);
    EXPECT_EQ(r.scratch_peak_bytes, 0u);
    EXPECT_EQ(mxGetM(r.outputs.at(0).get()), 0u);
    EXPECT_EQ(mxGetN(r.outputs.at(0).get()), big);
}

TEST(MinhopAvglenFast, BadCallsRaiseTheirReasons)
{
    const size_t n = 3;
    adjacency g = {{1}, {0, 2}, {1}};
    auto G = sparse_pattern(n, g);
    auto W = dense_square(n, std::vector<double>(n * n, 1.0));
    auto P = dense_square(n, minhop_oracle::hop_distances(g));
    auto order = row_vector({1, 2, 3}), twice = row_vector({1, 1, 3});
    auto bad_source = row_vector({1, 4}), half = row_vector({1.5});
    auto W2 = dense_square(2, std::vector<double>(4, 1.0));
    auto Wlogical = sparse_raw(STANDIN_LOGICAL, n, n, 1, {0, 1, 1, 1}, {1});
    auto Wbad = sparse_raw(STANDIN_DOUBLE, n, n, 2, {0, 2, 2, 2}, {1, 0});  // rows descending
    auto src = row_vector({1});
    struct bad {
        std::vector<const mxArray *> in;
        const char *id;
    } cases[] = {
        {{G.get(), W.get()}, "notEnoughInputs"},
        {{G.get(), W.get(), P.get(), order.get(), src.get()}, "tooManyInputs"},
        {{W.get(), W.get(), src.get()}, "GNotSparse"},
        {{G.get(), W.get(), P.get(), twice.get()}, "orderNotPermutation"},
        {{G.get(), W2.get(), P.get(), order.get()}, "WWrongSize"},
        {{G.get(), W.get(), W2.get(), order.get()}, "PWrongSize"},
        {{G.get(), W2.get(), src.get()}, "WWrongSize"},
        {{G.get(), Wlogical.get(), src.get()}, "WNotRealDouble"},
        {{G.get(), Wbad.get(), src.get()}, "WMalformed"},
        {{G.get(), W.get(), bad_source.get()}, "sourcesNotNodeNumbers"},
        {{G.get(), W.get(), half.get()}, "sourcesNotNodeNumbers"},
        {{G.get(), W.get(), G.get()}, "sourcesNotRealDouble"},
    };
    for (const bad &c : cases) {
        const outcome o = call(fast(), c.in);
        EXPECT_TRUE(o.failed);
        EXPECT_EQ(o.id, std::string("minhop_avglen_fast:") + c.id) << o.message;
    }
    call_result three = fast().call(3, {G.get(), W.get(), src.get()});
    EXPECT_EQ(three.error_id, "minhop_avglen_fast:tooManyOutputs");
    EXPECT_EQ(three.error_message,
              "Expected at most 2 outputs, as in [Out, C] = minhop_avglen_fast(G, W, P, order) or "
              "[R, C] = minhop_avglen_fast(G, W, sources); got 3.");
}

}  // namespace

// ---- the path counts, [R, C] = minhop_avglen_fast(...) ----

namespace {

struct counted {
    bool failed = false;
    std::string id, message;
    std::vector<double> out, C;
};

counted call_counts(const std::vector<const mxArray *> &in)
{
    call_result r = fast().call(2, in);
    EXPECT_EQ(r.blocks_left, 0u);
    EXPECT_FALSE(r.wrote_output_then_failed);
    counted c;
    c.failed = r.failed;
    c.id = r.error_id;
    c.message = r.error_message;
    if (r.failed) return c;
    EXPECT_EQ(mxGetM(r.outputs.at(1).get()), mxGetM(r.outputs.at(0).get()));
    EXPECT_EQ(mxGetN(r.outputs.at(1).get()), mxGetN(r.outputs.at(0).get()));
    c.out = values(r.outputs.at(0).get());
    c.C = values(r.outputs.at(1).get());
    return c;
}

counted rows_counts(const problem &p, const std::vector<double> &sources, bool sparse)
{
    const size_t n = p.g.size();
    auto G = sparse_pattern(n, p.g);
    auto W = sparse ? sparse_weights(p) : dense_square(n, p.W);
    auto S = row_vector(sources);
    return call_counts({G.get(), W.get(), S.get()});
}

counted drop_in_counts(const problem &p)
{
    const size_t n = p.g.size();
    auto G = sparse_pattern(n, p.g);
    auto W = dense_square(n, p.W), P = dense_square(n, p.P);
    auto order = row_vector(p.order);
    return call_counts({G.get(), W.get(), P.get(), order.get()});
}

// The exact number of hop-shortest paths from s to every node (the
// weights play no part): in breadth-first order, each node adds its count
// into every node one link further along each of its links.
std::vector<mpz_class> exact_counts(const adjacency &g, size_t s)
{
    const std::vector<long> d = exact_means::hop_distances_from(g, s);
    std::vector<size_t> queue{s};
    std::vector<mpz_class> C(g.size());
    C[s] = 1;
    std::vector<bool> queued(g.size(), false);
    queued[s] = true;
    for (size_t head = 0; head < queue.size(); ++head) {
        const size_t u = queue[head];
        for (uint64_t x : g[u]) {
            if (d[x] != d[u] + 1) continue;
            C[x] += C[u];
            if (!queued[x]) queued[x] = true, queue.push_back(x);
        }
    }
    return C;
}

// The rows form with G's pattern as W's (G symmetric: W(k, x) on the link
// k -> x is then stored in column x at row k), every weight w.
counted rows_counts_weighing(const adjacency &g, double w, const std::vector<double> &sources)
{
    const size_t n = g.size();
    auto G = sparse_pattern(n, g), W = sparse_pattern(n, g);
    double *pr = mxGetPr(W.get());
    for (size_t e = 0; e < mxGetJc_730(W.get())[n]; ++e) pr[e] = w;
    auto S = row_vector(sources);
    return call_counts({G.get(), W.get(), S.get()});
}

double rounded(const mpz_class &c) { return exact_means::correctly_rounded(mpq_class(c)); }

// The rows form's counts: 1 at the source, 0 where not reached.
std::vector<double> expected_row_counts(const adjacency &g, const std::vector<double> &sources)
{
    const size_t n = g.size(), m = sources.size();
    std::vector<double> want(m * n, 0.0);
    for (size_t k = 0; k < m; ++k) {
        const size_t s = size_t(sources[k]) - 1;
        const std::vector<mpz_class> C = exact_counts(g, s);
        for (size_t t = 0; t < n; ++t) want[k + t * m] = t == s ? 1.0 : rounded(C[t]);
    }
    return want;
}

// The drop-in's counts: those of the pairs whose paths are counted (the
// owner reaches the other end, P its hop distance within the owner's
// bound), in both entries of the pair; 0 elsewhere and on the diagonal.
std::vector<double> expected_pair_counts(const problem &p)
{
    const size_t n = p.g.size();
    const std::vector<double> L = minhop_oracle::hop_bounds(n, p.P, p.order);
    std::vector<double> want(n * n, 0.0);
    for (size_t s = 0; s < n; ++s) {
        const std::vector<long> d = exact_means::hop_distances_from(p.g, s);
        const std::vector<mpz_class> C = exact_counts(p.g, s);
        for (size_t j = 0; j < n; ++j) {
            if (j == s || d[j] < 0 || !(L[s] > L[j] || (L[s] == L[j] && s < j))) continue;
            const double hd = double(d[j]);
            if (p.P[s + j * n] == hd && (d[j] == 1 || L[s] > hd - 1))
                want[s + j * n] = want[j + s * n] = rounded(C[j]);
        }
    }
    return want;
}

void expect_same(const std::vector<double> &got, const std::vector<double> &want, const std::string &what)
{
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t e = 0; e < want.size(); ++e)
        ASSERT_EQ(bits(got[e]), bits(want[e]))
            << what << ": entry " << e << ", got " << got[e] << ", want " << want[e];
}

}  // namespace

// Both forms on random graphs with weights of every kind (NaN and infinite
// weights change no count): C the exact counts, and the means the bits of
// the call without C, on one thread and on many.
TEST(MinhopAvglenFastCounts, RandomGraphsBothFormsAgainstExactCounts)
{
    small_team team;
    std::mt19937_64 rng(2112);
    for (int round = 0; round < 240; ++round) {
        const problem p = random_problem(rng, round / 6, weights_kind(round % 6));
        const size_t n = p.g.size();
        SCOPED_TRACE("round " + std::to_string(round) + ", n = " + std::to_string(n));
        std::vector<double> src = one_to(n);
        std::shuffle(src.begin(), src.end(), rng);
        src.push_back(src[0]);
        const std::vector<double> want_rows = expected_row_counts(p.g, src);
        const outcome plain_rows = rows(p, src, round % 2 == 0), plain_pairs = drop_in(fast(), p);
        ASSERT_FALSE(plain_rows.failed) << plain_rows.message;
        for (int threads : {1, 4}) {
            omp_set_num_threads(threads);
            const counted r = rows_counts(p, src, round % 2 == 0);
            const counted o = drop_in_counts(p);
            omp_set_num_threads(3);
            ASSERT_FALSE(r.failed) << r.message;
            expect_same(r.C, want_rows, "rows C");
            expect_same(r.out, plain_rows.out, "rows R");
            ASSERT_EQ(o.failed, plain_pairs.failed) << o.message;
            if (o.failed) {
                EXPECT_EQ(o.id, "minhop_avglen_fast:needsFullSearch");
                continue;
            }
            expect_same(o.C, expected_pair_counts(p), "drop-in C");
            expect_same(o.out, plain_pairs.out, "drop-in Out");
        }
    }
}

namespace {

// Paths from node 0 to one end: `diamonds` diamonds in a row (2^diamonds
// paths) and beside them `chains` plain chains, each also with `more`
// diamonds followed by plain links up to the same depth (2^more paths
// each; more < 0: a plain chain, one path). Every branch ends at the same
// node at the same depth, so its count is 2^diamonds + chains 2^more.
struct branches {
    adjacency g;
    size_t end = 0;
};

branches diamond_branches(size_t diamonds, size_t chains, int more)
{
    branches b;
    const size_t depth = 2 * diamonds;
    b.g.assign(1, {});
    auto node = [&] {
        b.g.emplace_back();
        return b.g.size() - 1;
    };
    auto link = [&](size_t x, size_t y) {
        b.g[x].push_back(y);
        b.g[y].push_back(x);
    };
    b.end = node();
    // A branch from 0 to end: k diamonds, then plain links to the depth.
    auto branch = [&](size_t k) {
        size_t at = 0, level = 0;
        for (size_t i = 0; i < k; ++i, level += 2) {
            const size_t a = node(), c = node();
            const size_t w = level + 2 == depth ? b.end : node();
            link(at, a), link(at, c), link(a, w), link(c, w);
            at = w;
        }
        for (; level < depth; ++level) {
            const size_t w = level + 1 == depth ? b.end : node();
            link(at, w);
            at = w;
        }
    };
    branch(diamonds);
    for (size_t c = 0; c < chains; ++c) branch(more < 0 ? 0 : size_t(more));
    for (auto &c : b.g) std::sort(c.begin(), c.end());
    return b;
}

}  // namespace

// Counts past 2^53: exact ties (2^53 + 1, 2^54 + 2, 2^54 + 6, 2^200 +
// 2^147) go to the even neighbour, a count just past a tie (2^200 + 2^147
// + 1) up; each bit for bit the exact count rounded once, in both forms.
TEST(MinhopAvglenFastCounts, TiesPastTwoToThe53AreRoundedOnceToEven)
{
    struct cfg {
        size_t diamonds, chains;
        int more;
        int extra_plain;  // plain chains besides
        double want;
    };
    const cfg cases[] = {
        {53, 1, -1, 0, 0x1p53},               // 2^53 + 1: tie, down to even
        {53, 3, -1, 0, 0x1p53 + 4},           // 2^53 + 3: tie, up to even
        {54, 2, -1, 0, 0x1p54},               // 2^54 + 2: tie, down
        {54, 6, -1, 0, 0x1p54 + 8},           // 2^54 + 6: tie, up
        {54, 5, -1, 0, 0x1p54 + 4},           // 2^54 + 5: nearer 2^54 + 4
        {200, 1, 147, 0, 0x1p200},            // 2^200 + 2^147: tie, down
        {200, 1, 147, 1, 0x1p200 + 0x1p148},  // one more path: up
        {200, 3, 147, 0, 0x1p200 + 0x1p149},  // 2^200 + 3 2^147: tie, up
    };
    for (const cfg &c : cases) {
        branches b = diamond_branches(c.diamonds, c.chains, c.more);
        if (c.extra_plain) {
            // One more plain chain to the end at the same depth.
            const size_t depth = 2 * c.diamonds;
            size_t at = 0;
            for (size_t level = 0; level < depth; ++level) {
                size_t w = b.end;
                if (level + 1 < depth) {
                    b.g.emplace_back();
                    w = b.g.size() - 1;
                }
                b.g[at].push_back(w);
                b.g[w].push_back(at);
                at = w;
            }
            for (auto &col : b.g) std::sort(col.begin(), col.end());
        }
        const size_t n = b.g.size();
        SCOPED_TRACE("2^" + std::to_string(c.diamonds) + " + " + std::to_string(c.chains) + " branches");
        const std::vector<mpz_class> C = exact_counts(b.g, 0);
        ASSERT_EQ(rounded(C[b.end]), c.want);  // the construction, checked
        const std::vector<double> src{1.0, double(b.end + 1)};
        const counted r = rows_counts_weighing(b.g, 1.25, src);
        ASSERT_FALSE(r.failed) << r.message;
        EXPECT_EQ(bits(r.C[0 + 2 * b.end]), bits(c.want));
        expect_same(r.C, expected_row_counts(b.g, src), "rows");
        if (n <= 700) {
            std::vector<double> W(n * n, 0.0);
            std::mt19937_64 rng(c.diamonds);
            for (size_t k = 0; k < n; ++k)
                for (uint64_t x : b.g[k]) W[k + x * n] = 1.0 + double(rng() % 100) / 64.0;
            problem p{b.g, W, minhop_oracle::hop_distances(b.g), one_to(n)};
            const counted o = drop_in_counts(p);
            ASSERT_FALSE(o.failed) << o.message;
            expect_same(o.C, expected_pair_counts(p), "drop-in");
        }
    }
}

// Layers of `width` nodes, each linked to every node of the next (width^2
// links a layer), the last layer into one end: width^layers paths to it.
// 3^645 and 3^646 just below the largest double, rounded once; 3^647 and
// 16^260 past it: +Inf. The counts are scaled inside; both forms agree.
TEST(MinhopAvglenFastCounts, CountsNearAndPastTheLargestDouble)
{
    for (auto [width, layers] : {std::pair<size_t, size_t>{3, 645}, {3, 646}, {3, 647}, {16, 260}}) {
        const size_t n = 1 + width * layers + 1;
        adjacency g(n);
        auto at = [&](size_t layer, size_t i) { return 1 + (layer - 1) * width + i; };
        for (size_t i = 0; i < width; ++i) g[0].push_back(at(1, i));
        for (size_t l = 1; l < layers; ++l)
            for (size_t i = 0; i < width; ++i)
                for (size_t j = 0; j < width; ++j) g[at(l, i)].push_back(at(l + 1, j));
        for (size_t i = 0; i < width; ++i) g[at(layers, i)].push_back(n - 1);
        // Both ways, so that the drop-in's P is symmetric.
        for (size_t k = 0; k < n; ++k)
            for (uint64_t x : std::vector<uint64_t>(g[k])) g[x].push_back(k);
        for (auto &c : g) {
            std::sort(c.begin(), c.end());
            c.erase(std::unique(c.begin(), c.end()), c.end());
        }
        SCOPED_TRACE(std::to_string(width) + "^" + std::to_string(layers));
        const mpz_class want_count = exact_counts(g, 0)[n - 1];
        const double want = rounded(want_count);
        mpz_class w = width;
        mpz_pow_ui(w.get_mpz_t(), w.get_mpz_t(), layers);
        ASSERT_EQ(want_count, w);
        EXPECT_EQ(std::isinf(want), width == 16 || layers == 647);
        const std::vector<double> src{1.0, double(n), 2.0};
        const counted r = rows_counts_weighing(g, 0.5, src);
        ASSERT_FALSE(r.failed) << r.message;
        EXPECT_EQ(bits(r.C[0 + 3 * (n - 1)]), bits(want));
        EXPECT_EQ(bits(r.C[1 + 3 * 0]), bits(want));  // the same paths the other way
        expect_same(r.C, expected_row_counts(g, src), "rows");
        if (width == 3 && layers == 647) {
            // The drop-in: the pair of the two ends, whichever owns it.
            std::vector<double> W(n * n, 0.0);
            for (size_t k = 0; k < n; ++k)
                for (uint64_t x : g[k]) W[k + x * n] = 0.5;
            problem p{g, W, minhop_oracle::hop_distances(g), one_to(n)};
            const counted o = drop_in_counts(p);
            ASSERT_FALSE(o.failed) << o.message;
            EXPECT_EQ(bits(o.C[0 + (n - 1) * n]), bits(want));
            EXPECT_EQ(bits(o.C[(n - 1) + 0 * n]), bits(want));
        }
    }
}

// Asking for C: no sources give a 0-by-n C; Ctrl-C destroys both outputs
// and gives back the scratch; the call run again gives the same bits.
TEST(MinhopAvglenFastCounts, EmptyListAndCtrlC)
{
    const bench_like g = grid(40, 40);
    problem p{g.cols, g.W, minhop_oracle::hop_distances(g.cols), one_to(g.n)};
    auto G = sparse_pattern(g.n, p.g);
    auto W = dense_square(g.n, p.W), P = dense_square(g.n, p.P);
    auto order = row_vector(p.order), src = row_vector(one_to(g.n)), none = dense(1, 0, {});
    call_result r0 = fast().call(2, {G.get(), W.get(), none.get()});
    ASSERT_FALSE(r0.failed) << r0.error_message;
    EXPECT_EQ(mxGetM(r0.outputs.at(1).get()), 0u);
    EXPECT_EQ(mxGetN(r0.outputs.at(1).get()), g.n);
    const counted whole_rows = rows_counts(p, one_to(g.n), false), whole_pairs = drop_in_counts(p);
    ASSERT_FALSE(whole_rows.failed || whole_pairs.failed);
    for (size_t after : {1, 3, 40}) {
        call_result r =
            interrupted_then_whole(fast(), "minhop_avglen_fast", 2, {G.get(), W.get(), src.get()}, after);
        expect_same(values(r.outputs.at(1).get()), whole_rows.C, "rows after the interrupt");
        r = interrupted_then_whole(fast(), "minhop_avglen_fast", 2,
                                   {G.get(), W.get(), P.get(), order.get()}, after);
        expect_same(values(r.outputs.at(1).get()), whole_pairs.C, "drop-in after the interrupt");
    }
}

// With C asked for, the memory guard counts both outputs: a million rows
// of a three-million-node empty network (24 TB each) is refused, naming
// the rows form with its 16 n bytes per row; nothing is taken.
TEST(MinhopAvglenFastCounts, TheMemoryGuardCountsBothOutputs)
{
    const size_t n = 3000000;
    array_ptr G(standin_create_sparse(STANDIN_DOUBLE, n, n, 0));
    array_ptr W(standin_create_sparse(STANDIN_DOUBLE, n, n, 0));
    auto S = row_vector(std::vector<double>(1000000, 7.0));
    call_result r = fast().call(2, {G.get(), W.get(), S.get()});
    ASSERT_TRUE(r.failed);
    EXPECT_EQ(r.error_id, "minhop_avglen_fast:notEnoughMemory") << r.error_message;
    EXPECT_NE(r.error_message.find("needs 48.0 TB"), std::string::npos) << r.error_message;
    EXPECT_NE(r.error_message.find("[R, C] = minhop_avglen_fast(G, W, sources) needs 16 n bytes per row"),
              std::string::npos)
        << r.error_message;
    EXPECT_EQ(r.scratch_blocks, 0u);
}
