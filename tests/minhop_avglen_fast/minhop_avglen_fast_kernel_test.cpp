// The kernel of minhop_avglen_fast on its own: its hop bounds (read column
// by column on the team) against the layering kernel's compute_L (row by
// row), bit for bit, on P with every kind of entry; and the double-double
// operations on cases whose exact results are known; the exact fallback's
// rounding step against exact rationals, and how often the fallback runs.
#include <gtest/gtest.h>

#include <omp.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <numeric>
#include <random>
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
        for (size_t v = 0; v < n; ++v) ASSERT_EQ(bits(got[v]), bits(want[v])) << "n = " << n << ", v = " << v;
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
        if (round % 7 == 2) { // a tie: c (2N + 1) / 2 over c, or a hair beside it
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
        const double got = mhf_round_quotient(la.data(), la.size(), negative, lc.data(), lc.size(), f, work.data());
        mpq_class q = mpq_class(a) / mpq_class(c) * exact_means::power_of_two(f);
        if (negative) q = -q;
        const double want = a == 0 ? 0.0 : exact_means::correctly_rounded(q);
        ASSERT_EQ(bits(got), bits(want)) << "a = " << a.get_str() << ", c = " << c.get_str() << ", f = " << f;
        ++checked;
    }
    EXPECT_GT(ties, 2000);
}

// The dynamic programme of the rows form over a small network, on T slots.
struct rows_run {
    std::vector<double> R;
    uint64_t exact_sources = 0, exact_targets = 0, done = 0;
};

rows_run run_rows(size_t n, const std::vector<std::vector<uint64_t>> &g, const std::vector<double> &W,
                  uint64_t T)
{
    std::vector<uint64_t> jc{0}, ir;
    for (const auto &c : g) {
        ir.insert(ir.end(), c.begin(), c.end());
        jc.push_back(ir.size());
    }
    const uint64_t E = ir.size();
    std::vector<unsigned char> block(mhf_scratch_bytes(n, E, T), 0);
    mhf_slot *slots = mhf_scratch_slots(block.data(), n, E, T);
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
    mhf_rows(n, ir.data(), jc.data(), W.data(), nullptr, nullptr, nullptr, sources.data(), n, R.data(), &rg,
             slots, T, &ts, &outcome);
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
        {"positive, far from one", [&](size_t, size_t) { return std::ldexp(u(rng), -1000 + int(rng() % 700)); }, 0, pairs / 10},
        {"alternating signs that cancel",
         [&](size_t a, size_t) { return (parity(a) ? 1.0 : -1.0) + std::ldexp(u(rng), -40); }, pairs / 3, pairs},
        {"2^-1000 to 2^1000", [&](size_t, size_t) { return std::ldexp(u(rng), -1000 + int(rng() % 2001)); }, pairs, pairs},
        {"subnormal", [&](size_t, size_t) { return std::ldexp(u(rng), -1074 + int(rng() % 40)); }, pairs, pairs},
    };
    for (const mixture &m : mixtures) {
        std::vector<double> W(n * n, 0.0);
        for (size_t a = 0; a < n; ++a)
            for (uint64_t b : g[a]) W[a + b * n] = m.w(a, b);
        const rows_run one = run_rows(n, g, W, 1), four = run_rows(n, g, W, 4);
        EXPECT_EQ(one.done, n);
        EXPECT_EQ(four.done, n);
        for (size_t e = 0; e < n * n; ++e) ASSERT_EQ(bits(one.R[e]), bits(four.R[e])) << m.name << " " << e;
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

}  // namespace
