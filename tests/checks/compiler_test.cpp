// host/compiler.h: its portable fallbacks (compiler_fallback.cpp, built with
// TOOLBOX_NO_BUILTINS) against GCC's builtins and unsigned __int128 on many
// values: random words, every single bit and its neighbours, and the edges
// (0, 1, all ones). The hints (prefetch, pause, expect) change no result and
// are only compiled here.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "compiler.h"
#include "compiler_fallback.h"

namespace {

#if !defined(TOOLBOX_GNU_BUILTINS) || !defined(__SIZEOF_INT128__)
#error "this test holds the fallbacks against GCC's builtins and unsigned __int128"
#endif

typedef unsigned __int128 u128;

// The cast comes before the shift: shifting a 64-bit word by 64 is undefined. {1, 5} becomes 2^64
// + 5.
u128 join(fallback::pair128 p) { return ((u128)p.hi << 64) | p.lo; }
// The inverse of join; the second cast keeps the low 64 bits, so 2^64 + 5 becomes {1, 5}.
fallback::pair128 part(u128 x) { return {(uint64_t)(x >> 64), (uint64_t)x}; }

// Words that reach every branch of the bit searches and carries.
std::vector<uint64_t> words()
{
    std::vector<uint64_t> w = {0,
                               1,
                               2,
                               3,
                               ~(uint64_t)0,
                               ~(uint64_t)0 - 1,
                               (uint64_t)1 << 63,
                               0x00000000ffffffffull,
                               0xffffffff00000000ull,
                               0x5555555555555555ull,
                               0xaaaaaaaaaaaaaaaaull};
    // For k = 4 this adds 16, 15, 17 and ~16. At k = 0, b - 1 is 0, so callers must expect zeros
    // and repeated words.
    for (int k = 0; k < 64; ++k) {
        const uint64_t b = (uint64_t)1 << k;
        w.push_back(b);
        w.push_back(b - 1);
        w.push_back(b + 1);
        w.push_back(~b);
    }
    // The fixed seed gives the same words on every run, so a failure can be repeated.
    std::mt19937_64 rng(20261221);
    for (int i = 0; i < 20000; ++i) {
        const uint64_t x = rng();
        w.push_back(x);
        // The shift stays within 0 to 63, as a shift by 64 would be undefined.
        w.push_back(x >> (rng() % 64));  // short words too
        w.push_back(x << (rng() % 64));  // and words with many trailing zeros
    }
    return w;
}

TEST(Compiler, BitCountsMatchTheBuiltins)
{
    for (uint64_t x : words()) {
        ASSERT_EQ(fallback::popcount64(x), __builtin_popcountll(x)) << x;
        ASSERT_EQ(toolbox_popcount64(x), __builtin_popcountll(x)) << x;
        // __builtin_ctzll and __builtin_clzll are undefined for 0, so only the population count is
        // compared there.
        if (x == 0) continue;
        ASSERT_EQ(fallback::ctz64(x), __builtin_ctzll(x)) << x;
        ASSERT_EQ(fallback::clz64(x), __builtin_clzll(x)) << x;
        ASSERT_EQ(toolbox_ctz64(x), __builtin_ctzll(x)) << x;
        ASSERT_EQ(toolbox_clz64(x), __builtin_clzll(x)) << x;
    }
}

TEST(Compiler, AddOverflowMatchesTheBuiltin)
{
    const std::vector<uint64_t> w = words();
    std::mt19937_64 rng(7);
    for (size_t i = 0; i < w.size(); ++i) {
        // Every word serves once as a, with a partner drawn at random from the same list, which
        // keeps edge values on both sides without trying all pairs.
        const uint64_t a = w[i], b = w[rng() % w.size()];
        uint64_t want, got;
        const bool wrapped = __builtin_add_overflow(a, b, &want);
        ASSERT_EQ(fallback::add_overflow_u64(a, b, &got), wrapped) << a << " + " << b;
        // The sum is compared after an overflow too: both must store it modulo 2^64. For a = 2^64
        // - 1 and b = 2, that is 1 with wrapped true.
        ASSERT_EQ(got, want);
        ASSERT_EQ(toolbox_add_overflow_u64(a, b, &got), wrapped);
        ASSERT_EQ(got, want);
    }
}

TEST(Compiler, Products128MatchUnsignedInt128)
{
    const std::vector<uint64_t> w = words();
    std::mt19937_64 rng(11);
    for (size_t i = 0; i < w.size(); ++i) {
        const uint64_t a = w[i], b = w[rng() % w.size()];
        // Widening a first makes the multiplication 128 bits wide; without the cast the high half
        // would be lost.
        const u128 want = (u128)a * b;
        ASSERT_TRUE(join(fallback::mul_64x64_128(a, b)) == want) << a << " * " << b;
        ASSERT_TRUE(toolbox_mul_64x64_128(a, b) == want);
    }
}

TEST(Compiler, Sums128AndOrderMatchUnsignedInt128)
{
    const std::vector<uint64_t> w = words();
    std::mt19937_64 rng(13);
    for (size_t i = 0; i < w.size(); ++i) {
        const u128 a = ((u128)w[rng() % w.size()] << 64) | w[i];
        const u128 b = ((u128)w[rng() % w.size()] << 64) | w[rng() % w.size()];
        ASSERT_TRUE(join(fallback::add_128(part(a), part(b))) == a + b);  // modulo 2^128
        ASSERT_EQ(fallback::less_128(part(a), part(b)), a < b);
        // Both orders and the equal case are asked, so a comparison that acts as "less or equal"
        // fails on the next line.
        ASSERT_EQ(fallback::less_128(part(b), part(a)), b < a);
        ASSERT_FALSE(fallback::less_128(part(a), part(a)));
        ASSERT_TRUE(join(fallback::from64(w[i])) == (u128)w[i]);
        // The OR keeps d from being 0, which would make a % d undefined. A drawn 0 becomes 1 or
        // 2^63; divisors with the top bit set allow remainders that need all 64 bits.
        const uint64_t d = w[rng() % w.size()] | (rng() % 2 ? 1 : (uint64_t)1 << 63);  // > 0
        ASSERT_EQ(fallback::mod64(part(a), d), (uint64_t)(a % d)) << d;
        ASSERT_EQ(toolbox_u128_mod64(a, d), (uint64_t)(a % d));
    }
    ASSERT_TRUE(join(fallback::max_128()) == ~(u128)0);
    ASSERT_TRUE(toolbox_u128_max() == ~(u128)0);
    // The carry out of the low word, and the wrap of the whole.
    ASSERT_TRUE(join(fallback::add_128({0, ~(uint64_t)0}, {0, 1})) == (u128)1 << 64);
    // Adding 1 to all ones carries through both words and leaves 0.
    ASSERT_TRUE(join(fallback::add_128(fallback::max_128(), {0, 1})) == 0);
}

TEST(Compiler, InfinityHasTheBitsOfTheBuiltin)
{
    const double a = fallback::inf(), b = toolbox_inf(), want = __builtin_inf();
    uint64_t x, y, z;
    // memcpy reads the bits without breaking the aliasing rules, as a pointer cast would.
    std::memcpy(&x, &a, 8);
    std::memcpy(&y, &b, 8);
    std::memcpy(&z, &want, 8);
    // Sign 0, all eleven exponent bits set and a zero fraction: positive infinity, not a NaN.
    EXPECT_EQ(x, 0x7ff0000000000000ull);
    EXPECT_EQ(y, z);
    EXPECT_EQ(x, z);
}

TEST(Compiler, CeilingHasTheBitsOfTheLibrarys)
{
    // Every binade's edges, halves, both signs, zeros, the 2^52 boundary,
    // infinities, NaN, and random doubles of every size.
    std::vector<double> xs = {0.0,       -0.0,  0.5,    -0.5,     1.0,          -1.0,
                              1.5,       -1.5,  0x1p52, -0x1p52,  0x1p52 - 0.5, -(0x1p52 - 0.5),
                              0x1p53,    1e300, -1e300, 4.9e-324, -4.9e-324,    HUGE_VAL,
                              -HUGE_VAL, NAN};
    std::mt19937_64 rng(1221);
    for (int i = 0; i < 20000; ++i) {
        uint64_t b = rng();
        // The mask keeps the sign and the 52 fraction bits and clears the exponent, which is then
        // drawn from 970 to 1089. An exponent of 1023 gives magnitudes from 1 up to 2; from 1075
        // on every value is already whole.
        b = (b & 0x800fffffffffffffull) | ((uint64_t)(970 + rng() % 120) << 52);  // 2^-53 .. 2^66
        double x;
        std::memcpy(&x, &b, 8);
        xs.push_back(x);
    }
    for (double x : xs) {
        const double got = toolbox_ceil(x), want = std::ceil(x);
        uint64_t g, w;
        std::memcpy(&g, &got, 8);
        std::memcpy(&w, &want, 8);
        // A NaN needs only to stay a NaN: its bits are not compared, and EXPECT_NE(got, got) holds
        // for nothing else.
        if (x != x) {
            EXPECT_NE(got, got);
            continue;
        }
        // Comparing bits tells -0.0 from 0.0, which == would not: the ceiling of -0.5 must be
        // -0.0.
        EXPECT_EQ(g, w) << x;
    }
}

TEST(Compiler, HintsCompileAndSse2FollowsTheTarget)
{
    double buf[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    toolbox_prefetch(buf);
    toolbox_prefetch_write(buf + 4);
    toolbox_pause();
    EXPECT_TRUE(TOOLBOX_LIKELY(buf[0] == 1.0));
    // buf[1] is 2.0, so the condition is false; the hint must hand on the truth value, not the
    // expected one.
    EXPECT_FALSE(TOOLBOX_UNLIKELY(buf[1] == 1.0));
#if defined(__SSE2__)
    EXPECT_EQ(TOOLBOX_HAVE_SSE2, 1);
#else
    EXPECT_EQ(TOOLBOX_HAVE_SSE2, 0);
#endif
    // False on every target, since the fallback file is built with TOOLBOX_NO_SIMD.
    EXPECT_FALSE(fallback::sse2());
}

}  // namespace
