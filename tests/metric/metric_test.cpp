/*
 * metric/: the bits of what has a plain definition (the euclidean distance
 * against the loop written out, the square root against the processor's),
 * the symmetry and prepared forms of the hyperbolic distance, the domains
 * and special values. The errors in ulps are metric_accuracy_test's.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "float_bits.h"
#include "metric.h"

namespace {

const double kInf = INFINITY;
const double kNaN = NAN;
// This is pi rounded to a double. Dividing it by 2 or 4 only changes the exponent, so kPi / 2 and
// kPi / 4 are also the correctly rounded values and can be compared bit for bit below.
const double kPi = 3.141592653589793;

TEST(MetricSqrt, PortableMatchesTheInstructionBitForBit)
{
    std::mt19937_64 rng(7);
    // The fixed patterns are the edges of the format: both zeros, the smallest and largest
    // subnormal, the smallest normal, 1, 2, the largest finite value, both infinities, a NaN and
    // -1.
    std::vector<uint64_t> patterns = {0,
                                      0x8000000000000000ull,
                                      1,
                                      0x000fffffffffffffull,
                                      0x0010000000000000ull,
                                      0x3ff0000000000000ull,
                                      0x4000000000000000ull,
                                      0x7fefffffffffffffull,
                                      0x7ff0000000000000ull,
                                      0xfff0000000000000ull,
                                      0x7ff8000000000000ull,
                                      0xbff0000000000000ull};
    for (int i = 0; i < 2000000; ++i) {
        uint64_t b = rng();
        // Clearing the exponent field leaves the sign and the 52 fraction bits, so about half of
        // these are negative and must give NaN.
        if (i % 4 == 1) b &= 0x800fffffffffffffull; /* subnormals */
        // The exponent field becomes 1019 to 1027 with the sign cleared, which gives positive
        // values from 2^-4 up to just under 2^5. The remaining two quarters of the loop keep their
        // raw bits.
        if (i % 4 == 2) b = (b & 0x000fffffffffffffull) | (uint64_t)(1023 + (int)(rng() % 9) - 4) << 52;
        patterns.push_back(b);
    }
    /* squares of doubles and their neighbours (exact roots, near ties) */
    for (int i = 0; i < 200000; ++i) {
        // r lies in [1, 2), so r * r is in [1, 4) and its root is close to r. Adding or
        // subtracting 1 on the bit pattern steps to the adjacent double.
        const double r = bits_double((rng() & 0x000fffffffffffffull) | 0x3ff0000000000000ull);
        const uint64_t sq = double_bits(r * r);
        patterns.push_back(sq);
        patterns.push_back(sq + 1);
        patterns.push_back(sq - 1);
    }
    for (uint64_t b : patterns) {
        const double x = bits_double(b);
        const double want = std::sqrt(x);
        const double got = toolbox_sqrt_portable(x);
        // A NaN may carry any sign and payload, so only its being a NaN is checked. Everything
        // else is compared as bits, which also tells -0.0 from 0.0: the root of -0.0 is -0.0.
        if (std::isnan(want)) {
            ASSERT_TRUE(std::isnan(got)) << std::hexfloat << x;
            ASSERT_TRUE(std::isnan(toolbox_sqrt(x))) << std::hexfloat << x;
        } else {
            ASSERT_EQ(double_bits(got), double_bits(want)) << std::hexfloat << x;
            ASSERT_EQ(double_bits(toolbox_sqrt(x)), double_bits(want)) << std::hexfloat << x;
        }
    }
}

TEST(MetricEuclidean, IsTheLoopInOrder)
{
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> u(-1e3, 1e3);
    for (int rep = 0; rep < 20000; ++rep) {
        const uint64_t n = 1 + rng() % 5, d = 1 + rng() % 9;
        // Points are the rows of a column-major n-by-d matrix, so coordinate k of point a is at a
        // + k * n. With n = 3, point 1 has its coordinates at 1, 4, 7 and so on, which is why n is
        // passed as the stride.
        std::vector<double> X(n * d);
        // Every third round scales each coordinate by its own power of two from 2^-300 to 2^299.
        // The squares stay finite, but their sizes differ so much that the order of the additions
        // shows in the rounding.
        for (double &x : X) x = rep % 3 == 0 ? std::ldexp(u(rng), (int)(rng() % 600) - 300) : u(rng);
        const uint64_t a = rng() % n, b = rng() % n;
        double s = 0;
        // The squares are added in ascending k. Another order of summation could round differently
        // and fail the comparison of bits.
        for (uint64_t k = 0; k < d; ++k) {
            const double t = X[a + k * n] - X[b + k * n];
            s = s + t * t;
        }
        const double want = std::sqrt(s);
        ASSERT_EQ(double_bits(metric_euclidean(&X[a], &X[b], d, n)), double_bits(want));
    }
    // With one coordinate only the infinite difference counts. With two, the NaN is added to that
    // infinity and must win.
    const double p[2] = {kInf, 0}, q[2] = {0, kNaN};
    EXPECT_TRUE(std::isinf(metric_euclidean(p, q, 1, 1)));
    EXPECT_TRUE(std::isnan(metric_euclidean(p, q, 2, 1)));
}

TEST(MetricHyperbolic, SymmetricPreparedAndZeroOnItself)
{
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> ur(0, 40), ut(-10, 10);
    for (int rep = 0; rep < 100000; ++rep) {
        const double r1 = ur(rng), t1 = ut(rng);
        // Equal radii and angles 1e-9 apart give close pairs, where a formula that subtracts
        // nearly equal terms would lose its digits. Every twentieth round has both at once, so the
        // points almost coincide.
        const double r2 = rep % 4 == 0 ? r1 : ur(rng), t2 = rep % 5 == 0 ? t1 + 1e-9 : ut(rng);
        const double d = metric_hyperbolic(r1, t1, r2, t2);
        ASSERT_EQ(double_bits(d), double_bits(metric_hyperbolic(r2, t2, r1, t1)));
        const metric_hyperbolic_point a = metric_hyperbolic_prepare(r1, t1),
                                      b = metric_hyperbolic_prepare(r2, t2);
        ASSERT_EQ(double_bits(d), double_bits(metric_hyperbolic_prepared(&a, &b)));
        ASSERT_EQ(double_bits(d), double_bits(metric_hyperbolic_prepared(&b, &a)));
        ASSERT_GE(d, 0.0);
        /* the triangle through the origin bounds it: |r1 - r2| <= d <= r1 + r2 */
        ASSERT_LE(d, (r1 + r2) * (1 + 1e-15));
        // The slack is relative, so a distance of 0 passes only when the two radii are equal.
        ASSERT_GE(d * (1 + 1e-15), std::fabs(r1 - r2));
        // Comparing the bits with 0 demands +0.0; a plain comparison would let -0.0 through.
        ASSERT_EQ(double_bits(metric_hyperbolic(r1, t1, r1, t1)), 0u);
    }
    /* on a ray the distance is the difference of the radii */
    EXPECT_EQ(metric_hyperbolic(7.0, 1.0, 3.0, 1.0), 4.0);
    // A radius of 0 is the origin whatever its angle, so the distance is the other point's radius.
    EXPECT_EQ(metric_hyperbolic(2.5, -3.0, 0.0, 2.0), 2.5);
}

TEST(MetricHyperbolic, OffTheDomainIsNaN)
{
    // Each row is r1, t1, r2, t2 with a single coordinate outside the domain. The loop also swaps
    // the two points, so the check must hold for either argument.
    const double bad[][4] = {
        {-1.0, 0, 1, 0},
        {kNaN, 0, 1, 0},
        {1, kNaN, 1, 0},
        {kInf, 0, 1, 0},
        {1, kInf, 1, 0},
        {1, 0, METRIC_MAX_RADIUS * 2, 0},
        {1, -METRIC_MAX_ANGLE * 2, 1, 0},
    };
    for (const auto &c : bad) {
        EXPECT_TRUE(std::isnan(metric_hyperbolic(c[0], c[1], c[2], c[3]))) << c[0] << " " << c[1];
        EXPECT_TRUE(std::isnan(metric_hyperbolic(c[2], c[3], c[0], c[1]))) << c[0] << " " << c[1];
    }
    // The limits themselves belong to the domain, even with the two angles 2 * METRIC_MAX_ANGLE
    // apart.
    EXPECT_FALSE(
        std::isnan(metric_hyperbolic(METRIC_MAX_RADIUS, METRIC_MAX_ANGLE, 0, -METRIC_MAX_ANGLE)));
    // A radius of -0.0 counts as zero, not as negative, so a domain check must not go by the sign
    // bit.
    EXPECT_EQ(metric_hyperbolic(-0.0, 0, 0, 0), 0.0);
}

TEST(MetricSphere, SpecialPoints)
{
    const double e1[3] = {1, 0, 0}, e2[3] = {0, 1, 0}, m1[3] = {-1, 0, 0}, z[3] = {0, 0, 0};
    const double nan_v[3] = {0, kNaN, 1}, big[3] = {3, 0, 0};
    EXPECT_EQ(metric_sphere(e1, e1, 1), 0.0);
    EXPECT_EQ(double_bits(metric_sphere(e1, m1, 1)), double_bits(kPi));
    EXPECT_EQ(double_bits(metric_sphere(e1, e2, 1)), double_bits(kPi / 2));
    EXPECT_EQ(metric_sphere(big, e1, 1), 0.0);
    // A zero vector has no direction, hence no angle to anything.
    EXPECT_TRUE(std::isnan(metric_sphere(e1, z, 1)));
    EXPECT_TRUE(std::isnan(metric_sphere(nan_v, e1, 1)));
    // Squares of 1e300 overflow and squares of 1e-300 underflow to zero, so these vectors need
    // scaling before any product is formed. Both stand at 45 degrees to e1.
    const double inf_v[3] = {kInf, 0, 0}, huge[3] = {1e300, 1e300, 0}, tiny[3] = {1e-300, 0, 1e-300};
    EXPECT_TRUE(std::isnan(metric_sphere(inf_v, e1, 1)));
    EXPECT_EQ(double_bits(metric_sphere(huge, e1, 1)), double_bits(kPi / 4));
    EXPECT_EQ(double_bits(metric_sphere(tiny, e1, 1)), double_bits(kPi / 4));
    // The directions (1, 1, 0) and (1, 0, 1) have cosine 1/2, hence pi/3. The constant is written
    // out because kPi / 3 would round an already rounded value again.
    EXPECT_EQ(double_bits(metric_sphere(huge, tiny, 1)),
              double_bits(0x1.0c152382d7366p+0)); /* pi/3 rounded */
    std::mt19937_64 rng(5);
    std::normal_distribution<double> g;
    for (int rep = 0; rep < 100000; ++rep) {
        double u[3], v[3];
        for (int i = 0; i < 3; ++i) {
            u[i] = g(rng);
            // Every third round makes v almost opposite to u, off by about 1e-12 in each
            // component, so the angle is close to pi, where an arc cosine is badly conditioned.
            v[i] = rep % 3 ? g(rng) : -u[i] * (1 + 1e-12 * g(rng));
        }
        const double d = metric_sphere(u, v, 1);
        ASSERT_EQ(double_bits(d), double_bits(metric_sphere(v, u, 1)));
        /* lengths change nothing: the vectors times powers of two */
        const int ku = (int)(rng() % 1201) - 600, kv = (int)(rng() % 1201) - 600;
        double su[3], sv[3];
        for (int i = 0; i < 3; ++i) {
            su[i] = std::ldexp(u[i], ku);
            sv[i] = std::ldexp(v[i], kv);
        }
        ASSERT_EQ(double_bits(d), double_bits(metric_sphere(su, sv, 1)));
        ASSERT_GE(d, 0.0);
        ASSERT_LE(d, kPi);
    }
}

TEST(MetricElementary, SpecialValues)
{
    EXPECT_EQ(metric_exp(0.0), 1.0);
    EXPECT_EQ(metric_exp(-kInf), 0.0);
    EXPECT_EQ(metric_exp(kInf), kInf);
    // The largest finite double is about e^709.78, so 710 already overflows.
    EXPECT_EQ(metric_exp(710.0), kInf);
    EXPECT_TRUE(std::isnan(metric_exp(kNaN)));
    EXPECT_EQ(metric_log(1.0), 0.0);
    EXPECT_EQ(metric_log(0.0), -kInf);
    EXPECT_EQ(metric_log(kInf), kInf);
    EXPECT_TRUE(std::isnan(metric_log(-1.0)));
    EXPECT_TRUE(std::isnan(metric_log(kNaN)));
    EXPECT_EQ(metric_log1p(0.0), 0.0);
    EXPECT_EQ(metric_log1p(-1.0), -kInf);
    EXPECT_EQ(metric_log1p(kInf), kInf);
    EXPECT_TRUE(std::isnan(metric_log1p(-2.0)));
    EXPECT_EQ(metric_sinh(0.0), 0.0);
    EXPECT_EQ(metric_sinh(kInf), kInf);
    EXPECT_EQ(metric_sinh(-kInf), -kInf);
    // For so small an argument the next term, x^3 / 6, is far below the last place, so the result
    // is x itself.
    EXPECT_EQ(metric_sinh(-1e-300), -1e-300);
    EXPECT_EQ(metric_sin(0.0), 0.0);
    EXPECT_EQ(metric_cos(0.0), 1.0);
    EXPECT_TRUE(std::isnan(metric_sin(kInf)));
    // Beyond the largest accepted argument the answer is NaN rather than an inaccurate value.
    EXPECT_TRUE(std::isnan(metric_cos(METRIC_MAX_TRIG_ARGUMENT * 2)));
    EXPECT_EQ(metric_sin(1e-300), 1e-300);
    /* odd functions keep the sign of zero */
    EXPECT_EQ(double_bits(metric_sin(-0.0)), double_bits(-0.0));
    EXPECT_EQ(double_bits(metric_sinh(-0.0)), double_bits(-0.0));
    EXPECT_EQ(double_bits(metric_atan(-0.0)), double_bits(-0.0));
    // log1p is not odd, but it behaves as x near zero and so carries the sign over as well.
    EXPECT_EQ(double_bits(metric_log1p(-0.0)), double_bits(-0.0));
    EXPECT_EQ(double_bits(metric_atan(kInf)), double_bits(kPi / 2));
    EXPECT_EQ(double_bits(metric_atan(-kInf)), double_bits(-kPi / 2));
    EXPECT_EQ(double_bits(metric_atan2(0.0, -1.0)), double_bits(kPi));
    // On the negative x axis the sign of a zero y chooses the side of the cut: +0.0 gives pi, -0.0
    // gives -pi.
    EXPECT_EQ(double_bits(metric_atan2(-0.0, -1.0)), double_bits(-kPi));
    EXPECT_EQ(double_bits(metric_atan2(-0.0, 1.0)), double_bits(-0.0));
    EXPECT_EQ(double_bits(metric_atan2(1.0, 1.0)), double_bits(kPi / 4));
    EXPECT_EQ(double_bits(metric_atan2(kInf, kInf)), double_bits(kPi / 4));
    EXPECT_EQ(double_bits(metric_atan2(1.0, 0.0)), double_bits(kPi / 2));
    EXPECT_TRUE(std::isnan(metric_atan2(kNaN, 1.0)));
}

TEST(MetricAnyBits, EveryDoubleGivesAResultInRange)
{
    /* every kind of bit pattern (NaNs, infinities, subnormals, huge and
     * ordinary values): no fault (the sanitizer tree runs this too), NaN in
     * gives NaN out, and each result lies in its function's range */
    std::mt19937_64 rng(13);
    auto any = [&]() {
        const uint64_t b = rng();
        switch (rng() % 4) {
        case 0:
            return bits_double(b);
        case 1:
            return bits_double(b & 0x800fffffffffffffull);
        case 2:
            // The exponent field is all ones or all zeros. With random fraction bits the first is
            // nearly always a NaN, since an infinity needs a zero fraction.
            return bits_double((b & 0x800fffffffffffffull) | (rng() % 2 ? 0x7ff0000000000000ull : 0));
        default:
            // A value in [1, 2) times 2^-40 to 2^39: positive and of ordinary size.
            return std::ldexp(bits_double((b & 0x000fffffffffffffull) | 0x3ff0000000000000ull),
                              (int)(rng() % 80) - 40);
        }
    };
    for (int rep = 0; rep < 300000; ++rep) {
        const double x = any(), y = any();
        const double unary[] = {metric_exp(x), metric_log(x), metric_log1p(x), metric_sinh(x),
                                metric_sin(x), metric_cos(x), metric_atan(x)};
        if (std::isnan(x))
            for (double r : unary) ASSERT_TRUE(std::isnan(r));
        // The indices follow the order of the initialiser above, so inserting or moving a function
        // there means changing them here.
        const double e = unary[0], s = unary[4], c = unary[5], a = unary[6];
        ASSERT_TRUE(std::isnan(e) || e >= 0) << std::hexfloat << x;
        ASSERT_TRUE(std::isnan(s) || (s >= -1 && s <= 1)) << std::hexfloat << x;
        ASSERT_TRUE(std::isnan(c) || (c >= -1 && c <= 1)) << std::hexfloat << x;
        ASSERT_TRUE(std::isnan(a) || std::fabs(a) <= kPi / 2) << std::hexfloat << x;
        const double t = metric_atan2(x, y);
        // atan2 has a value for every pair without a NaN, infinities and zeros included, so here
        // the NaN check goes both ways.
        ASSERT_EQ(std::isnan(t), std::isnan(x) || std::isnan(y));
        ASSERT_TRUE(std::isnan(t) || std::fabs(t) <= kPi);
        // The order in which the two any() arguments are evaluated is unspecified, so compilers
        // may pair the values differently. NaN is accepted because random points often lie outside
        // the domain.
        const double h = metric_hyperbolic(x, y, any(), any());
        ASSERT_TRUE(std::isnan(h) || h >= 0);
        const double u[3] = {x, y, any()}, v[3] = {any(), any(), any()};
        const double d = metric_sphere(u, v, 1);
        ASSERT_TRUE(std::isnan(d) || (d >= 0 && d <= kPi));
    }
}

}  // namespace
