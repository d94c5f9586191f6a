// layer_repeated_sum against the plain loop of additions it replaces: bit for
// bit, with the saturation flag, on ties, subnormals, the top of the range
// and random terms; and closed forms where no loop can reach.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <random>

#include "layer_repeated_sum.h"
#include "standin/module_testing.h"

using toolbox_testing::bits;

namespace {

// s, then count times s = s + x, one rounding at a time. Saturated: some
// addition of a nonzero x left a finite s unchanged.
double plain_sum(double s, double x, uint64_t count, bool *saturated)
{
    *saturated = false;
    for (uint64_t k = 0; k < count; ++k) {
        volatile double t = s + x;
        if (t == s && x != 0.0 && isfinite(s)) *saturated = true;
        s = t;
    }
    return s;
}

void expect_same(double s0, double x, uint64_t count)
{
    bool got_sat, want_sat;
    const double got = s0 == 0.0 ? layer_repeated_sum(x, count, &got_sat)
                                 : layer_repeated_sum_from(s0, x, count, &got_sat);
    const double want = plain_sum(s0, x, count, &want_sat);
    EXPECT_EQ(bits(got), bits(want)) << "s0 = " << s0 << ", x = " << x << ", count = " << count;
    EXPECT_EQ(got_sat, want_sat) << "s0 = " << s0 << ", x = " << x << ", count = " << count;
}

TEST(RepeatedSum, ChosenTermsFromZero)
{
    // Whole numbers, ties at some region (odd multiples of halves), the
    // largest significands, thirds and tenths, subnormals, huge terms.
    const double terms[] = {
        1.0, 3.0, 1.5, 0.75,      0.1,       1.0 / 3.0,   1.0 + 0x1p-52, 0x1.fffffffffffffp0,
        7.0, 5.0, 2.5, 0x1p-1074, 0x3p-1074, 0x1.8p-1022, 1e300,         1e308};
    const uint64_t counts[] = {0, 1, 2, 3, 10, 1000, 123457, 2000000};
    for (double x : terms)
        for (uint64_t c : counts) {
            expect_same(0.0, x, c);
            expect_same(0.0, -x, c);
        }
}

TEST(RepeatedSum, RandomTermsAndLargeStarts)
{
    std::mt19937_64 rng(20261221);
    for (int i = 0; i < 2000; ++i) {
        // Random significands over a wide range of exponents.
        double x = ldexp((double)(rng() >> 11), (int)(rng() % 200) - 153);
        if (i % 3 == 0) x = ldexp((double)((rng() >> (11 + rng() % 50)) | 1), (int)(rng() % 40) - 20);
        expect_same(0.0, x, rng() % (i < 1800 ? 5000 : 1000000));
        // Starting near 2^40 .. 2^70 with small whole terms: saturation
        // and ties to even within reach of the loop.
        double s0 = ldexp(1.0, 40 + (int)(rng() % 30)) * (1.0 + (double)(rng() % 1000) / 1000.0);
        const double step = ldexp((double)(rng() % 64 + 1), (int)(rng() % 20));
        if (s0 < step) s0 = step;
        expect_same(s0, step, rng() % 100000);
        expect_same(-s0, -step, rng() % 1000);
    }
}

TEST(RepeatedSum, OverflowAndZeros)
{
    expect_same(0.0, 1e308, 3);  // +Inf, not saturated
    expect_same(0x1.fffffffffff00p1023, 1e292, 100);
    bool sat;
    EXPECT_EQ(bits(layer_repeated_sum(0.0, 1000, &sat)), bits(0.0));
    EXPECT_EQ(bits(layer_repeated_sum(-0.0, 1000, &sat)), bits(0.0));  // +0.0 + -0.0 is +0.0
    EXPECT_EQ(bits(layer_repeated_sum(5.0, 0, &sat)), bits(0.0));
}

TEST(RepeatedSum, ClosedFormsPastAnyLoop)
{
    bool sat;
    // Ones are exact up to 2^53; 2^53 + 1 rounds back to 2^53.
    EXPECT_EQ(layer_repeated_sum(1.0, (uint64_t)1 << 53, &sat), 0x1p53);
    EXPECT_FALSE(sat);
    EXPECT_EQ(layer_repeated_sum(1.0, ((uint64_t)1 << 53) + 5, &sat), 0x1p53);
    EXPECT_TRUE(sat);
    EXPECT_EQ(layer_repeated_sum(-1.0, ~(uint64_t)0, &sat), -0x1p53);
    EXPECT_TRUE(sat);
    // 2^k copies of 2^-j: exact while below 2^53 units.
    EXPECT_EQ(layer_repeated_sum(0x1p-10, (uint64_t)1 << 50, &sat), 0x1p40);
    EXPECT_FALSE(sat);
    // 198 (a 100-by-100 grid's corner pair): it stops growing once half an
    // ulp of the sum passes 198, at 2^61.
    EXPECT_EQ(layer_repeated_sum(198.0, ~(uint64_t)0, &sat), 0x1p61);
    EXPECT_TRUE(sat);
}

}  // namespace
