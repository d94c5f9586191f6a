// The kernel of minhop_avglen_fast on its own: its hop bounds (read column
// by column on the team) against the layering kernel's compute_L (row by
// row), bit for bit, on P with every kind of entry; and the double-double
// operations on cases whose exact results are known; the exact fallback's
// rounding step against exact rationals, and how often the fallback runs;
// products by fused multiply-add against Dekker's, and ties decided exactly.
#include <gtest/gtest.h>

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "double_double.h"
#include "exact_fallback.h"
#include "minhop_avglen_fast.h"
#include "minhop_avglen_fast/exact_means.h"
#include "standin/module_testing.h"

using toolbox_testing::bits;

namespace {

TEST(MinhopAvglenFastKernel, HopBoundsAreThoseOfComputeL)
{
    std::mt19937_64 rng(11);
    const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
    const double specials[] = {0.0, -0.0, -2.0, 0.5, 3.0, inf, -inf, nan, 7.0};
    for (int round = 0; round < 200; ++round) {
        const size_t n = rng() % 700;
        std::vector<double> P(n * n), order(n);
        for (double &p : P) p = rng() % 3 ? double(rng() % 9) : specials[rng() % 9];
        std::iota(order.begin(), order.end(), 1.0);
        std::shuffle(order.begin(), order.end(), rng);
        std::vector<double> want(n, 0.0), got(n, 0.0);
        std::vector<uint8_t> seen(n, 0);
        std::vector<uint64_t> pos(n);
        compute_L(n, P.data(), order.data(), want.data(), seen.data());
        for (size_t i = 0; i < n; ++i) pos[size_t(order[i]) - 1] = i;
        omp_set_num_threads(1 + round % 5);
#pragma omp parallel
        layer_hop_bounds(n, P.data(), pos.data(), got.data());
        for (size_t v = 0; v < n; ++v)
            ASSERT_EQ(bits(got[v]), bits(want[v])) << "n = " << n << ", v = " << v;
    }
}

TEST(MinhopAvglenFastKernel, DoubleDoubleOperations)
{
    // two_prod and two_sum are exact: (2^27 + 1)^2 = 2^54 + 2^28 + 1.
    const dd p = two_prod(134217729.0, 134217729.0);
    EXPECT_EQ(p.hi, 18014398777917440.0);
    EXPECT_EQ(p.lo, 1.0);
    const dd s = two_sum(1.0, 0x1p-60);
    EXPECT_EQ(s.hi, 1.0);
    EXPECT_EQ(s.lo, 0x1p-60);
    // Whole numbers with zero low parts add and multiply exactly.
    const dd a = dd_add({0x1p52, 0.0}, {3.0, 0.0});
    EXPECT_EQ(a.hi, 0x1p52 + 3.0);
    EXPECT_EQ(a.lo, 0.0);
    const dd m = dd_mul_d({12345.0, 0.0}, 0.25);
    EXPECT_EQ(m.hi, 3086.25);
    EXPECT_EQ(m.lo, 0.0);
    // (1 + 2^-60) / 3 to about 106 bits: q * 3 comes back within 2^-104.
    const dd q = dd_div({1.0, 0x1p-60}, {3.0, 0.0});
    const dd back = dd_mul_d(q, 3.0);
    EXPECT_EQ(back.hi, 1.0);
    EXPECT_LT(std::fabs(back.lo - 0x1p-60), 0x1p-104);
}

// The rounding step on its own: a 2^f / c for random whole numbers of up
// to a few hundred bits, exponents across the whole range (subnormal and
// overflowing quotients, quotients below half the least subnormal), and
// quotients put on a midpoint or a hair beside one on purpose, against the
// exact rational rounded from its definition.
TEST(MinhopAvglenFastKernel, RoundingStepIsCorrectRounding)
{
    std::mt19937_64 rng(2026);
    auto limbs_of = [](const mpz_class &z) {
        std::vector<uint64_t> v((mpz_sizeinbase(z.get_mpz_t(), 2) + 63) / 64 + 1, 0);
        size_t count = 0;
        mpz_export(v.data(), &count, -1, sizeof(uint64_t), 0, 0, z.get_mpz_t());
        v.resize(std::max<size_t>(count, 1));
        return v;
    };
    auto random_whole = [&](int bits) {
        mpz_class z = 0;
        for (int b = 0; b < bits; b += 32) {
            z <<= 32;
            z += (unsigned long)(rng() & 0xffffffffu);
        }
        return z;
    };
    int checked = 0, ties = 0;
    for (int round = 0; round < 20000; ++round) {
        mpz_class a = random_whole(1 + int(rng() % 300)), c = random_whole(1 + int(rng() % 300));
        if (c == 0) c = 1;
        if (round % 5 == 1) a = 0;
        if (round % 7 == 2) {  // a tie: c (2N + 1) / 2 over c, or a hair beside it
            mpz_class N = random_whole(53) >> int(rng() % 40);
            a = c * (2 * N + 1);
            if (round % 3 == 0) a += 1;
            if (round % 3 == 1 && a > 0) a -= 1;
            ++ties;
        }
        const long bits_a = a == 0 ? 0 : (long)mpz_sizeinbase(a.get_mpz_t(), 2);
        const long bits_c = (long)mpz_sizeinbase(c.get_mpz_t(), 2);
        // f puts the quotient anywhere from 2^-1100 to 2^1030.
        const long target = -1100 + long(rng() % 2131);
        const long f = target - (bits_a - bits_c);
        const bool negative = rng() % 2;
        const std::vector<uint64_t> la = limbs_of(a), lc = limbs_of(c);
        std::vector<uint64_t> work(4 * (std::max(la.size(), lc.size()) + 3));
        const double got =
            mhf_round_quotient(la.data(), la.size(), negative, lc.data(), lc.size(), f, work.data());
        mpq_class q = mpq_class(a) / mpq_class(c) * exact_means::power_of_two(f);
        if (negative) q = -q;
        const double want = a == 0 ? 0.0 : exact_means::correctly_rounded(q);
        ASSERT_EQ(bits(got), bits(want))
            << "a = " << a.get_str() << ", c = " << c.get_str() << ", f = " << f;
        ++checked;
    }
    EXPECT_GT(ties, 2000);
}

// The dynamic programme of the rows form over a small network, on T slots.
struct rows_run {
    std::vector<double> R;
    uint64_t exact_sources = 0, exact_targets = 0, done = 0;
};

// fma: 1 or 0 sets every slot's choice of products (1 only where the
// processor has the instruction), -1 leaves the call's own choice.
rows_run run_rows(size_t n, const std::vector<std::vector<uint64_t>> &g, const std::vector<double> &W,
                  uint64_t T, int fma = -1)
{
    std::vector<uint64_t> jc{0}, ir;
    for (const auto &c : g) {
        ir.insert(ir.end(), c.begin(), c.end());
        jc.push_back(ir.size());
    }
    const uint64_t E = ir.size();
    std::vector<unsigned char> block(mhf_scratch_bytes(n, E, T), 0);
    mhf_slot *slots = mhf_scratch_slots(block.data(), n, E, T);
    if (fma >= 0)
        for (uint64_t t = 0; t < T; ++t) slots[t].fma = fma != 0;
    std::vector<uint64_t> perm(n, 0), inv(n), jc2(n + 1), ir2(E + 1);
    std::vector<double> wlink(E + 1), sources(n), R(n * n, 0.0);
    mhf_renumbered rg{perm.data(), inv.data(), jc2.data(), ir2.data(), wlink.data()};
    std::iota(sources.begin(), sources.end(), 1.0);
    std::vector<uint64_t> target(n);
    std::vector<uint8_t> kind(n);
    mhf_outcome outcome;
    outcome.item.store(UINT64_MAX);
    outcome.target = target.data();
    outcome.kind = kind.data();
    team_stop ts;
    team_stop_init(&ts, nullptr, nullptr);
    omp_set_num_threads((int)T);
    mhf_rows(n, ir.data(), jc.data(), W.data(), nullptr, nullptr, nullptr, sources.data(), n, R.data(),
             &rg, slots, T, &ts, &outcome);
    rows_run r;
    r.R = R;
    for (uint64_t t = 0; t < T; ++t) {
        r.exact_sources += slots[t].exact_sources;
        r.exact_targets += slots[t].exact_targets;
        r.done += slots[t].done;
    }
    return r;
}

// The fallback runs where the bound cannot decide: for a few targets with
// weights of one sign (those whose double-double mean lies on or a hair
// from a midpoint between two doubles: exact ties are common where a mean
// has only a few more bits than a double), for the targets at an even hop
// count where the lengths of alternating signs cancel to 2^-40 of their
// size, for every target where weights lie 2^1000 apart or are subnormal;
// and the bits are the same on one slot and on four.
TEST(MinhopAvglenFastKernel, FallbackRunsOnlyWhereTheBoundCannotDecide)
{
    std::mt19937_64 rng(31);
    const size_t side = 12, n = side * side;  // a grid, each link both ways
    std::vector<std::vector<uint64_t>> g(n);
    for (size_t r = 0; r < side; ++r)
        for (size_t c = 0; c < side; ++c) {
            const size_t v = r + c * side;
            if (r > 0) g[v].push_back(v - 1);
            if (r + 1 < side) g[v].push_back(v + 1);
            if (c > 0) g[v].push_back(v - side);
            if (c + 1 < side) g[v].push_back(v + side);
        }
    for (auto &c : g) std::sort(c.begin(), c.end());
    std::uniform_real_distribution<double> u(0.5, 1.5);
    const uint64_t pairs = n * (n - 1);
    auto parity = [&](size_t v) { return (v % side + v / side) % 2; };
    struct mixture {
        const char *name;
        std::function<double(size_t, size_t)> w;
        uint64_t at_least, at_most; /* targets the fallback takes */
    } mixtures[] = {
        {"positive", [&](size_t, size_t) { return u(rng); }, 0, pairs / 10},
        {"positive, far from one",
         [&](size_t, size_t) { return std::ldexp(u(rng), -1000 + int(rng() % 700)); }, 0, pairs / 10},
        {"alternating signs that cancel",
         [&](size_t a, size_t) { return (parity(a) ? 1.0 : -1.0) + std::ldexp(u(rng), -40); }, pairs / 3,
         pairs},
        {"2^-1000 to 2^1000",
         [&](size_t, size_t) { return std::ldexp(u(rng), -1000 + int(rng() % 2001)); }, pairs, pairs},
        {"subnormal", [&](size_t, size_t) { return std::ldexp(u(rng), -1074 + int(rng() % 40)); }, pairs,
         pairs},
    };
    for (const mixture &m : mixtures) {
        std::vector<double> W(n * n, 0.0);
        for (size_t a = 0; a < n; ++a)
            for (uint64_t b : g[a]) W[a + b * n] = m.w(a, b);
        const rows_run one = run_rows(n, g, W, 1), four = run_rows(n, g, W, 4);
        EXPECT_EQ(one.done, n);
        EXPECT_EQ(four.done, n);
        for (size_t e = 0; e < n * n; ++e)
            ASSERT_EQ(bits(one.R[e]), bits(four.R[e])) << m.name << " " << e;
        EXPECT_EQ(one.exact_sources, four.exact_sources) << m.name;
        EXPECT_EQ(one.exact_targets, four.exact_targets) << m.name;
        EXPECT_GE(one.exact_targets, m.at_least) << m.name;
        EXPECT_LE(one.exact_targets, m.at_most) << m.name;
        // Against the exact means, for two sources.
        for (size_t s : {size_t(0), n / 2 + 3}) {
            const std::vector<exact_means::mean> want = exact_means::layered_from(g, W, s);
            for (size_t t = 0; t < n; ++t)
                ASSERT_EQ(exact_means::check_rounded(one.R[s + t * n], want[t].value), "")
                    << m.name << ", R(" << s << ", " << t << ")";
        }
    }
}

// The drop-in form over a small network (P the hop distances, order 1..n),
// on T slots; fma as for run_rows.
std::vector<double> run_pairs(size_t n, const std::vector<std::vector<uint64_t>> &g,
                              const std::vector<double> &W, uint64_t T, int fma)
{
    std::vector<uint64_t> jc{0}, ir;
    for (const auto &c : g) {
        ir.insert(ir.end(), c.begin(), c.end());
        jc.push_back(ir.size());
    }
    const uint64_t E = ir.size();
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> P(n * n, inf);
    for (size_t s = 0; s < n; ++s) {
        const std::vector<long> d = exact_means::hop_distances_from(g, s);
        for (size_t t = 0; t < n; ++t)
            if (d[t] >= 0) P[s + t * n] = double(d[t]);
    }
    std::vector<unsigned char> block(mhf_scratch_bytes(n, E, T), 0);
    mhf_slot *slots = mhf_scratch_slots(block.data(), n, E, T);
    for (uint64_t t = 0; t < T; ++t) slots[t].fma = fma != 0;
    std::vector<uint64_t> perm(n, 0), inv(n), jc2(n + 1), ir2(E + 1), pos(n), target(n);
    std::vector<double> wlink(E + 1), order(n), L(n, 0.0), Out(n * n, 0.0);
    std::iota(order.begin(), order.end(), 1.0);
    mhf_renumbered rg{perm.data(), inv.data(), jc2.data(), ir2.data(), wlink.data()};
    std::vector<uint8_t> kind(n);
    mhf_outcome outcome;
    outcome.item.store(UINT64_MAX);
    outcome.target = target.data();
    outcome.kind = kind.data();
    team_stop ts;
    team_stop_init(&ts, nullptr, nullptr);
    omp_set_num_threads((int)T);
    mhf_pairs(n, ir.data(), jc.data(), W.data(), P.data(), order.data(), Out.data(), pos.data(), L.data(),
              &rg, slots, T, &ts, &outcome);
    EXPECT_EQ(outcome.item.load(), UINT64_MAX);
    return Out;
}

// A random network of n nodes, each link both ways, columns sorted: a
// grid, a sparse random graph, or preferential attachment, by kind.
std::vector<std::vector<uint64_t>> random_network(int kind, size_t n, std::mt19937_64 &rng)
{
    std::vector<std::vector<uint64_t>> g(n);
    auto link = [&](size_t a, size_t b) {
        if (a == b || std::find(g[a].begin(), g[a].end(), b) != g[a].end()) return;
        g[a].push_back(b);
        g[b].push_back(a);
    };
    if (kind == 0) {
        const size_t side = std::max<size_t>(1, (size_t)std::sqrt(double(n)));
        for (size_t v = 0; v < n; ++v) {
            if (v % side + 1 < side && v + 1 < n) link(v, v + 1);
            if (v + side < n) link(v, v + side);
        }
    } else if (kind == 1) {
        for (size_t i = 0; i < 2 * n; ++i) link(rng() % n, rng() % n);
    } else {
        std::vector<size_t> ends;
        for (size_t v = 1; v < n; ++v) {
            for (int k = 0; k < 2; ++k) {
                const size_t u = ends.empty() || rng() % 4 == 0 ? rng() % v : ends[rng() % ends.size()];
                link(u, v);
                ends.push_back(u);
                ends.push_back(v);
            }
        }
    }
    for (auto &c : g) std::sort(c.begin(), c.end());
    return g;
}

// The products of the double-double programme may take their error term
// from a fused multiply-add where the processor has one: the bits of every
// result are the same as with Dekker's product, on every kind of network
// and weights (in range, ties, far from one, cancelling, not finite), in
// both forms, on one slot and on three; and the state the programme leaves
// in every node of one source is the same, field by field.
TEST(MinhopAvglenFastKernel, FusedMultiplyAddGivesTheSameBits)
{
    if (!toolbox_cpu_has_fma()) GTEST_SKIP() << "this processor has no fused multiply-add";
    std::mt19937_64 rng(41);
    const double inf = std::numeric_limits<double>::infinity();
    std::uniform_real_distribution<double> u(0.01, 1.0);
    const std::function<double()> mixtures[] = {
        [&] { return u(rng); },
        [&] { return 1.0 + double(rng() % 8) / 8; }, /* few bits: many ties */
        [&] { return (rng() % 2 ? 1.0 : -1.0) * u(rng); },
        [&] { return std::ldexp(u(rng), -600 + int(rng() % 40)); },
        [&] { return std::ldexp(u(rng), -700 + int(rng() % 1400)); },
        [&] { return rng() % 50 ? u(rng) : (rng() % 2 ? inf : -inf); },
    };
    int compared = 0;
    for (int round = 0; round < 60; ++round) {
        const size_t n = 20 + rng() % 120;
        const auto g = random_network(round % 3, n, rng);
        const auto &weight = mixtures[(round / 3) % 6];
        std::vector<double> W(n * n, 0.0);
        for (size_t a = 0; a < n; ++a)
            for (uint64_t b : g[a])
                if (b > a) W[a + b * n] = W[b + a * n] = weight();
        const uint64_t T = 1 + 2 * (round % 2);
        const rows_run plain = run_rows(n, g, W, T, 0), fused = run_rows(n, g, W, T, 1);
        for (size_t e = 0; e < n * n; ++e)
            ASSERT_EQ(bits(plain.R[e]), bits(fused.R[e])) << "round " << round << ", rows " << e;
        const std::vector<double> a = run_pairs(n, g, W, T, 0), b = run_pairs(n, g, W, T, 1);
        for (size_t e = 0; e < n * n; ++e)
            ASSERT_EQ(bits(a[e]), bits(b[e])) << "round " << round << ", drop-in " << e;
        // One source's programme, both ways, in the one-pass rows form
        // (where the weights allow it) and over the compact graph.
        std::vector<uint64_t> jc{0}, ir;
        for (const auto &c : g) {
            ir.insert(ir.end(), c.begin(), c.end());
            jc.push_back(ir.size());
        }
        std::vector<double> wlink(ir.size());
        for (size_t k = 0; k < n; ++k)
            for (uint64_t e = jc[k]; e < jc[k + 1]; ++e) wlink[e] = W[k + ir[e] * n];
        for (int one_pass = 0; one_pass < 2; ++one_pass) {
            std::vector<unsigned char> block[2];
            mhf_slot *slot[2];
            int r[2];
            for (int f = 0; f < 2; ++f) {
                block[f].assign(mhf_scratch_bytes(n, ir.size(), 1), 0);
                slot[f] = mhf_scratch_slots(block[f].data(), n, ir.size(), 1);
                slot[f]->fma = f != 0;
                slot[f]->weights_in_range = one_pass && round / 3 % 6 < 3;
                team_stop ts;
                team_stop_init(&ts, nullptr, nullptr);
                uint64_t at = 0;
                r[f] = mhf_source(n, ir.data(), jc.data(), wlink.data(), nullptr, nullptr, MHF_ROWS,
                                  nullptr, slot[f], round % n, &ts, 0, &at);
            }
            ASSERT_EQ(r[0], MHF_OK);
            ASSERT_EQ(r[1], MHF_OK);
            ASSERT_EQ(slot[0]->lay.reached, slot[1]->lay.reached);
            for (uint64_t k = 0; k < slot[0]->lay.reached; ++k) {
                const mhf_node &x = slot[0]->node[k], &y = slot[1]->node[k];
                ASSERT_EQ(bits(x.sh), bits(y.sh)) << "round " << round << ", node " << k;
                ASSERT_EQ(bits(x.ch), bits(y.ch)) << "round " << round << ", node " << k;
                ASSERT_EQ(bits(x.cl), bits(y.cl)) << "round " << round << ", node " << k;
                ASSERT_EQ(bits(x.sl), bits(y.sl)) << "round " << round << ", node " << k;
                ASSERT_EQ(bits(x.a), bits(y.a)) << "round " << round << ", node " << k;
                ASSERT_EQ(x.e, y.e);
                ASSERT_EQ(x.kinds, y.kinds);
                ++compared;
            }
        }
    }
    EXPECT_GT(compared, 5000);
}

// The choice of products is made in one place: the processor has the
// instruction and the environment does not set TOOLBOX_NO_FMA, which
// forces the portable products on every slot a call carves.
TEST(MinhopAvglenFastKernel, TheEnvironmentForcesThePortableProducts)
{
    const char *before = std::getenv("TOOLBOX_NO_FMA");
    const std::string kept = before != nullptr ? before : "";
    auto slot_choice = [] {
        std::vector<unsigned char> block(mhf_scratch_bytes(4, 4, 2), 0);
        mhf_slot *slots = mhf_scratch_slots(block.data(), 4, 4, 2);
        EXPECT_EQ(slots[0].fma, slots[1].fma);
        return slots[0].fma;
    };
    setenv("TOOLBOX_NO_FMA", "1", 1);
    EXPECT_FALSE(toolbox_fma_allowed());
    EXPECT_FALSE(slot_choice());
    unsetenv("TOOLBOX_NO_FMA");
    EXPECT_EQ(toolbox_fma_allowed(), toolbox_cpu_has_fma());
    EXPECT_EQ(slot_choice(), toolbox_cpu_has_fma());
#if TOOLBOX_HAVE_FMA_TARGET
    EXPECT_EQ(toolbox_cpu_has_fma(), __builtin_cpu_supports("fma") != 0);
#else
    EXPECT_FALSE(toolbox_cpu_has_fma());
#endif
    if (before != nullptr) setenv("TOOLBOX_NO_FMA", kept.c_str(), 1);
}

// Means on a midpoint between two doubles (ties: lengths of few bits, sums
// of one more bit than a double) are decided exactly where the
// double-double values are exact, each the correctly rounded exact mean,
// ties to even, in both forms; the exact fallback is left with few.
TEST(MinhopAvglenFastKernel, TiesAreDecidedExactly)
{
    std::mt19937_64 rng(43);
    uint64_t ties = 0, checked = 0, fallback = 0;
    for (int round = 0; round < 32; ++round) {
        const size_t n = 20 + rng() % 60;
        const auto g = random_network(round % 3, n, rng);
        std::vector<double> W(n * n, 0.0);
        /* One weight on every link in some rounds: every mean is d w, a
         * tie wherever d w takes one bit more than a double, over counts
         * that are rarely powers of two (the quotient then falls on either
         * side of the midpoint). */
        const double same = 1.0 + std::ldexp(double(2 * (rng() % 1000) + 1), -52);
        for (size_t a = 0; a < n; ++a)
            for (uint64_t b : g[a])
                if (b > a) {
                    /* 1 + k 2^-52 for a few k near 2^52: sums of two carry
                     * into a bit beyond the double */
                    const double w =
                        round % 4 == 1
                            ? same
                            : std::ldexp(1.0 + std::ldexp(double(rng() % 8 + (1ull << 51) - 4), -52),
                                         int(rng() % 3) - (round % 2 ? 1 : 0));
                    W[a + b * n] = W[b + a * n] = (round % 4 == 3 ? -w : w);
                }
        const rows_run rows = run_rows(n, g, W, 1 + round % 3);
        const std::vector<double> out = run_pairs(n, g, W, 1 + round % 3, toolbox_fma_allowed());
        fallback += rows.exact_targets;
        for (size_t s = 0; s < n; ++s) {
            const std::vector<exact_means::mean> want = exact_means::layered_from(g, W, s);
            for (size_t t = 0; t < n; ++t) {
                if (t == s || want[t].k != exact_means::FINITE) continue;
                bool tie = false;
                exact_means::nearest(want[t].value, &tie);
                ties += tie;
                ASSERT_EQ(exact_means::check_rounded(rows.R[s + t * n], want[t].value), "")
                    << "round " << round << ", R(" << s << ", " << t << ")";
                ASSERT_EQ(exact_means::check_rounded(out[s + t * n], want[t].value), "")
                    << "round " << round << ", Out(" << s << ", " << t << ")";
                ++checked;
            }
        }
    }
    EXPECT_GT(ties, checked / 20);
    EXPECT_LT(fallback, ties / 10);
}

// The exact rounding of an exact double-double S by a whole C: from the
// nearest double or either neighbour as the candidate, against the exact
// quotient, on ties (S = C times a midpoint) and off them, with C small,
// a power of two or up to 2^53, S of either sign from 2^-800 to 2^800. From
// the nearest double it always decides; from a neighbour only at a tie.
TEST(MinhopAvglenFastKernel, ExactRoundingOfADoubleDoubleQuotient)
{
    std::mt19937_64 rng(47);
    int decided_ties = 0, refused = 0;
    for (int round = 0; round < 60000; ++round) {
        const int kind = round % 4;
        mpz_class Cz = kind == 0   ? mpz_class(1 + rng() % 16)
                       : kind == 1 ? mpz_class(1) << int(rng() % 52)
                                   : mpz_class((unsigned long)(1 + (rng() >> (11 + rng() % 40))));
        if (Cz >= (mpz_class(1) << 53)) Cz = (mpz_class(1) << 53) - 1;
        const double C = Cz.get_d();
        const double d1 = std::ldexp(1.0 + double(rng() >> 12) * 0x1p-52, -800 + int(rng() % 1600));
        const double d2 = std::nextafter(d1, 2 * d1);
        mpq_class M;
        const bool tie = round % 2 == 0;
        if (tie) {
            M = (mpq_class(d1) + mpq_class(d2)) / 2;
        } else {
            /* d1 plus a random fraction of the gap, a few bits long */
            mpq_class fraction(long(rng() % 64), 64);
            fraction.canonicalize();
            M = mpq_class(d1) + (mpq_class(d2) - mpq_class(d1)) * fraction;
        }
        const bool negative = rng() % 2;
        if (negative) M = -M;
        const mpq_class S = M * mpq_class(Cz);
        const double hi = exact_means::correctly_rounded(S);
        const mpq_class rest = S - mpq_class(hi);
        const double lo = rest.get_d();
        if (mpq_class(lo) != rest) continue; /* not a double-double */
        const double want = exact_means::correctly_rounded(M);
        for (int c = 0; c < 3; ++c) {
            double m = c == 0 ? want : std::nextafter(want, c == 1 ? 0.0 : 2 * want);
            const bool ok = mhf_exact_rounding(hi, lo, C, &m);
            if (c == 0) ASSERT_TRUE(ok) << "round " << round;
            if (ok) {
                ASSERT_EQ(bits(m), bits(want)) << "round " << round << ", candidate " << c;
                decided_ties += tie && c != 0;
            } else {
                ++refused;
            }
        }
    }
    EXPECT_GT(decided_ties, 10000);
    EXPECT_GT(refused, 10000);
}

}  // namespace
