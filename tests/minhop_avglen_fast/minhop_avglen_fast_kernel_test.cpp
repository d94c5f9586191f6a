// The kernel of minhop_avglen_fast on its own: its hop bounds (read column
// by column on the team) against the layering kernel's compute_L (row by
// row), bit for bit, on P with every kind of entry; and the double-double
// operations on cases whose exact results are known.
#include <gtest/gtest.h>

#include <omp.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

#include "double_double.h"
#include "minhop_avglen_fast.h"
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

}  // namespace
