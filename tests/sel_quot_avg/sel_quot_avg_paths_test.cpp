// sel_quot_avg's sweep built both ways on this machine, with SSE2 and on
// the scalar path (sel_quot_avg_scalar_kernel.cpp), must give the same bits
// on many random inputs: NaNs of both signs with payloads, quiet and
// signalling, infinities, signed zeros, subnormals, extremes, zero
// denominators, mask bytes anywhere in 1..255, and sizes on both sides of
// every block edge (the 8-byte mask words of the scalar path, the 64-row
// bands, the 64-column prefetch ring, the 256-column rounds of the row walk,
// the cached mask words). Data of one sign, small integers (ties) and huge
// values make the sweep predict rows, meet ties and cross binades, so both
// its passes and its exact walks are compared.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "sel_quot_avg.h"
#include "sel_quot_avg/sel_quot_plain.h"
#include "standin/module_testing.h"

sel_quot_sums sel_quot_sweep_scalar(uint64_t n, const double *A, const double *B, const double *C,
                                    const uint8_t *M);
sel_quot_sums sel_quot_sweep_cached_scalar(uint64_t n, const double *A, const double *B,
                                           const double *C, const uint8_t *M,
                                           uint64_t *mask_words, uint64_t mask_capacity);

namespace {

using toolbox_testing::bits;
using toolbox_testing::from_bits;

struct matrices {
    uint64_t n = 0;
    std::vector<double> a, b, c;
    std::vector<uint8_t> m;
};

const uint64_t specials[] = {
    0, 0x8000000000000000,                     // +0, -0
    0x7ff0000000000000, 0xfff0000000000000,    // +-Inf
    0x7ff8000000000000, 0xfff8000000000000,    // quiet NaNs of both signs
    0x7ff8000000000abc, 0xfff80000000000de,    // with payloads
    0x7ff4000000000123, 0xfff0000000000001,    // signalling
    1, 0x800fffffffffffff, 0x0008000000000000, // subnormals
    0x0010000000000000, 0x7fefffffffffffff,    // least normal, largest
    0xffefffffffffffff};
const size_t nspecial = sizeof specials / sizeof specials[0];

enum kind { MIXED, ONE_SIGN, SMALL_INTEGERS, HUGE_AND_TINY };

// One value of the given kind; `special` in 1/1000 is the share of special
// values among A, B and C, `zeros` that of zero denominators.
double draw(std::mt19937_64 &g, kind k, int which, unsigned special, unsigned zeros)
{
    if (which == 2 && g() % 1000 < zeros) return g() & 1 ? -0.0 : 0.0;
    if (g() % 1000 < special) return from_bits(specials[g() % nspecial]);
    const uint64_t r = g();
    switch (k) {
    case MIXED:  // magnitudes 2^-20 .. 2^20, either sign, random mantissa
        return from_bits((r & 0x800fffffffffffffu) | ((1023 - 20 + (r >> 52) % 41) << 52));
    case ONE_SIGN:
        return from_bits((r & 0x000fffffffffffffu) | ((1022 + (r >> 52) % 3) << 52));
    case SMALL_INTEGERS:
        return which == 2 ? (double)(1u << (r % 3)) : (double)(r % 9) - (r >> 60 == 0 ? 4.0 : 0.0);
    case HUGE_AND_TINY:
        return from_bits((r & 0x800fffffffffffffu) | ((r >> 63 ? 1 + (r >> 52) % 80 : 1940 + (r >> 52) % 100) << 52));
    }
    return 0.0;
}

matrices random_matrices(std::mt19937_64 &g, uint64_t n, kind k, unsigned density_percent,
                         unsigned special, unsigned zeros)
{
    matrices x;
    x.n = n;
    for (uint64_t p = 0; p < n * n; ++p) {
        x.a.push_back(draw(g, k, 0, special, zeros));
        x.b.push_back(draw(g, k, 1, special, zeros));
        x.c.push_back(draw(g, k, 2, special, zeros));
        x.m.push_back(g() % 100 < density_percent ? static_cast<uint8_t>(1 + g() % 255) : 0);
    }
    return x;
}

#define EXPECT_SAME_BITS(got, want)                                   \
    do {                                                              \
        EXPECT_EQ(bits((got).sum_a), bits((want).sum_a));             \
        EXPECT_EQ(bits((got).sum_b), bits((want).sum_b));             \
        EXPECT_EQ(bits((got).count), bits((want).count));             \
    } while (0)

}  // namespace

TEST(SelQuotPaths, ScalarAndSse2GiveTheSameBits)
{
    std::mt19937_64 g(0x5ca1a7);
    std::vector<uint64_t> sizes;
    for (uint64_t n = 0; n <= 20; ++n) sizes.push_back(n);
    for (uint64_t n : {31, 32, 33, 63, 64, 65, 66, 71, 72, 73, 127, 128, 129, 191, 192, 193, 255, 256, 257, 320})
        sizes.push_back(n);
    const unsigned densities[] = {0, 1, 10, 50, 90, 100};
    const kind kinds[] = {MIXED, ONE_SIGN, SMALL_INTEGERS, HUGE_AND_TINY};
    const uint64_t capacities[] = {0, 1, 7, 63, 64, 65, SEL_QUOT_MASK_WORDS};
    uint64_t trial = 0;
    for (uint64_t n : sizes)
        for (unsigned d : densities)
            for (kind k : kinds) {
                ++trial;
                // no special values, about two per matrix, or a tenth of them
                const unsigned special = trial % 3 == 0 ? 0 : trial % 3 == 1 ? 2000 / (n * n + 1) : 100;
                const unsigned zeros = trial % 4 == 0 ? 0 : 20;
                matrices x = random_matrices(g, n, k, d, special, zeros);
                SCOPED_TRACE(testing::Message() << "n = " << n << ", density " << d << "%, kind " << k
                                                << ", specials " << special << "/1000");
                const sel_quot_sums sse2 = sel_quot_sweep(n, x.a.data(), x.b.data(), x.c.data(), x.m.data());
                const sel_quot_sums scalar =
                    sel_quot_sweep_scalar(n, x.a.data(), x.b.data(), x.c.data(), x.m.data());
                EXPECT_SAME_BITS(scalar, sse2);
                const plain_sums p = sel_quot_plain_sums(n, x.a.data(), x.b.data(), x.c.data(), x.m.data());
                EXPECT_SAME_BITS(scalar, p);
                const uint64_t mc = capacities[trial % (sizeof capacities / sizeof capacities[0])];
                std::vector<uint64_t> w1(mc + 1), w2(mc + 1);
                EXPECT_SAME_BITS(sel_quot_sweep_cached_scalar(n, x.a.data(), x.b.data(), x.c.data(),
                                                              x.m.data(), w1.data(), mc),
                                 sel_quot_sweep_cached(n, x.a.data(), x.b.data(), x.c.data(), x.m.data(),
                                                       w2.data(), mc));
            }
}

// The mask words of a full band: every pattern of zero and nonzero bytes in
// each 8-byte group, with every byte value, must select exactly as the
// bytes do (the scalar path reads them eight at a time).
TEST(SelQuotPaths, EveryMaskByteSelects)
{
    const uint64_t n = 64;
    std::vector<double> a(n * n), b(n * n), c(n * n, 1.0);
    for (uint64_t p = 0; p < n * n; ++p) {
        a[p] = (double)(p % 61) + 0.25;  // distinct rows give distinct sums
        b[p] = (double)(p % 7) - 3.0;
    }
    std::mt19937_64 g(77);
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> m(n * n);
        for (uint64_t p = 0; p < n * n; ++p) {
            const uint64_t r = g();
            // runs of 0, 0x80, 0x01, 0x7f, 0xff and random bytes
            const uint8_t pick[] = {0, 0x80, 0x01, 0x7f, 0xff, static_cast<uint8_t>(r >> 8)};
            m[p] = round < 256 ? static_cast<uint8_t>(((p + round) % 3 == 0) ? 0 : (p * 7 + round) % 256)
                               : pick[r % 6];
        }
        SCOPED_TRACE(round);
        const plain_sums want = sel_quot_plain_sums(n, a.data(), b.data(), c.data(), m.data());
        EXPECT_SAME_BITS(sel_quot_sweep_scalar(n, a.data(), b.data(), c.data(), m.data()), want);
        EXPECT_SAME_BITS(sel_quot_sweep(n, a.data(), b.data(), c.data(), m.data()), want);
    }
}
