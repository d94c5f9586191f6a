/*
 * compiler.h: the one place for what compilers spell differently. Every
 * other source of the modules, the shared rooms and the host layer is
 * plain C++17 with OpenMP 2.0 loops, and includes this header for:
 *
 *   toolbox_ctz64, toolbox_clz64, toolbox_popcount64   bit counts (x != 0
 *                                   for the first two);
 *   toolbox_add_overflow_u64        a + b modulo 2^64, and whether it wrapped;
 *   toolbox_u128 and toolbox_u128_* unsigned 128-bit integers: from 64 bits,
 *                                   sum (modulo 2^128), less-than, high and
 *                                   low halves, the largest value, the
 *                                   remainder by a 64-bit divisor, and the
 *                                   full product of two 64-bit words
 *                                   (toolbox_mul_64x64_128);
 *   toolbox_inf                     +Inf;
 *   toolbox_sqrt                    the correctly rounded square root (the
 *                                   processor's instruction, never a libm
 *                                   call; toolbox_sqrt_portable, the same
 *                                   bits from integer arithmetic);
 *   TOOLBOX_LIKELY, TOOLBOX_UNLIKELY, TOOLBOX_UNREACHABLE   hints;
 *   toolbox_pause                   the spin-wait hint of the processor;
 *   toolbox_prefetch, toolbox_prefetch_write   cache hints;
 *   TOOLBOX_HAVE_SSE2               1 where SSE2 may be used, with
 *                                   <emmintrin.h> included; 0 elsewhere;
 *   TOOLBOX_ALWAYS_INLINE           a function to be inlined wherever called;
 *   TOOLBOX_SCALAR_STORES           a function whose neighbouring scalar
 *                                   stores are not to be merged into vector
 *                                   stores (where a later narrow load of
 *                                   one of them would wait for the wide
 *                                   store: GCC's block vectoriser; empty
 *                                   elsewhere);
 *   TOOLBOX_HAVE_FMA_TARGET, TOOLBOX_TARGET_FMA, toolbox_fma,
 *   toolbox_cpu_has_fma, toolbox_fma_allowed
 *                                   fused multiply-add chosen at run time
 *                                   (below).
 *
 * GCC and clang (which define __GNUC__) get their builtins, Microsoft's
 * compiler its intrinsics; every other compiler, and any build with
 * TOOLBOX_NO_BUILTINS defined, gets portable code that gives the same
 * results (tests/checks/compiler_test.cpp holds the two against each other
 * on many values). The hints change no result. TOOLBOX_NO_SIMD turns SSE2
 * off where it would be on; the code that uses it has a scalar path with
 * the same bits.
 */
#ifndef TOOLBOX_HOST_COMPILER_H
#define TOOLBOX_HOST_COMPILER_H

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#if defined(__GNUC__) && !defined(TOOLBOX_NO_BUILTINS)
#define TOOLBOX_GNU_BUILTINS 1
#elif defined(_MSC_VER) && !defined(TOOLBOX_NO_BUILTINS)
#define TOOLBOX_MSVC_INTRINSICS 1
#include <intrin.h>
#endif

#if !defined(TOOLBOX_NO_SIMD) && \
    (defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2))
#define TOOLBOX_HAVE_SSE2 1
#include <emmintrin.h>
#else
#define TOOLBOX_HAVE_SSE2 0
#endif

/* ---- hints ------------------------------------------------------------------ */

#if defined(TOOLBOX_GNU_BUILTINS)
#define TOOLBOX_LIKELY(x) __builtin_expect(!!(x), 1)
#define TOOLBOX_UNLIKELY(x) __builtin_expect(!!(x), 0)
#define TOOLBOX_UNREACHABLE() __builtin_unreachable()
#elif defined(TOOLBOX_MSVC_INTRINSICS)
#define TOOLBOX_LIKELY(x) (x)
#define TOOLBOX_UNLIKELY(x) (x)
#define TOOLBOX_UNREACHABLE() __assume(0)
#else
#define TOOLBOX_LIKELY(x) (x)
#define TOOLBOX_UNLIKELY(x) (x)
#define TOOLBOX_UNREACHABLE() ((void)0)
#endif

/* A hint inside a spin wait: lets the other hardware thread of the core run. */
static inline void toolbox_pause(void)
{
#if defined(TOOLBOX_GNU_BUILTINS) && (defined(__x86_64__) || defined(__i386__))
    __builtin_ia32_pause();
#elif defined(TOOLBOX_GNU_BUILTINS) && defined(__aarch64__)
    __asm__ __volatile__("yield");
#elif defined(TOOLBOX_MSVC_INTRINSICS) && (defined(_M_X64) || defined(_M_IX86))
    _mm_pause();
#endif
}

/* Fetch the cache line of p ahead of a read, or of a write. */
static inline void toolbox_prefetch(const void *p)
{
#if defined(TOOLBOX_GNU_BUILTINS)
    __builtin_prefetch(p);
#elif defined(TOOLBOX_MSVC_INTRINSICS) && (defined(_M_X64) || defined(_M_IX86))
    _mm_prefetch((const char *)p, _MM_HINT_T0);
#else
    (void)p;
#endif
}

static inline void toolbox_prefetch_write(const void *p)
{
#if defined(TOOLBOX_GNU_BUILTINS)
    __builtin_prefetch(p, 1);
#elif defined(TOOLBOX_MSVC_INTRINSICS) && (defined(_M_X64) || defined(_M_IX86))
    _mm_prefetch((const char *)p, _MM_HINT_T0);
#else
    (void)p;
#endif
}

#if defined(TOOLBOX_GNU_BUILTINS)
#define TOOLBOX_ALWAYS_INLINE inline __attribute__((always_inline))
#elif defined(TOOLBOX_MSVC_INTRINSICS)
#define TOOLBOX_ALWAYS_INLINE __forceinline
#else
#define TOOLBOX_ALWAYS_INLINE inline
#endif

#if defined(TOOLBOX_GNU_BUILTINS) && !defined(__clang__)
#define TOOLBOX_SCALAR_STORES __attribute__((optimize("no-tree-slp-vectorize")))
#else
#define TOOLBOX_SCALAR_STORES
#endif

/* ---- fused multiply-add, chosen at run time ---------------------------------- */

/*
 * The build never contracts a * b + c into one operation (-ffp-contract=off),
 * so that every result has the same bits on every machine. Code that wants
 * a fused multiply-add where it provably gives the same bits as its
 * portable form (the exact error term of a product, say) asks for it
 * explicitly, in a function of its own compiled for it:
 *
 *   TOOLBOX_HAVE_FMA_TARGET  1 where such a function is compiled (GCC and
 *                            clang on x86-64 outside Windows); 0 elsewhere,
 *                            and with TOOLBOX_NO_FMA or TOOLBOX_NO_BUILTINS
 *                            defined;
 *   TOOLBOX_TARGET_FMA       the mark of such a function (empty elsewhere);
 *   toolbox_fma(a, b, c)     a * b + c rounded once, only inside a function
 *                            so marked (where the processor has it);
 *   toolbox_cpu_has_fma()    whether this processor has the instruction
 *                            (false where TOOLBOX_HAVE_FMA_TARGET is 0);
 *   toolbox_fma_allowed()    the one choice callers make: the processor has
 *                            it and the environment variable TOOLBOX_NO_FMA
 *                            is not set (to anything), which forces the
 *                            portable path for a test or a comparison.
 *
 * 64-bit ARM always has the instruction, but its builds take the portable
 * path, and so do the Windows builds: the objects of both are checked to
 * hold no fused operation at all (the guard against contraction).
 */
#if defined(TOOLBOX_GNU_BUILTINS) && defined(__x86_64__) && !defined(_WIN32) && !defined(TOOLBOX_NO_FMA)
#define TOOLBOX_HAVE_FMA_TARGET 1
#define TOOLBOX_TARGET_FMA __attribute__((target("fma")))
#define toolbox_fma(a, b, c) __builtin_fma((a), (b), (c))
static inline bool toolbox_cpu_has_fma(void)
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("fma") != 0;
}
#else
#define TOOLBOX_HAVE_FMA_TARGET 0
#define TOOLBOX_TARGET_FMA
static inline bool toolbox_cpu_has_fma(void) { return false; }
#endif

static inline bool toolbox_fma_allowed(void)
{
    return toolbox_cpu_has_fma() && getenv("TOOLBOX_NO_FMA") == nullptr;
}

/* ---- bits ------------------------------------------------------------------- */

/* Trailing zero bits of x != 0. */
static inline int toolbox_ctz64(uint64_t x)
{
#if defined(TOOLBOX_GNU_BUILTINS)
    return __builtin_ctzll(x);
#elif defined(TOOLBOX_MSVC_INTRINSICS) && (defined(_M_X64) || defined(_M_ARM64))
    unsigned long at;
    _BitScanForward64(&at, x);
    return (int)at;
#else
    int k = 0;
    if ((x & 0xffffffffu) == 0) {
        k += 32;
        x >>= 32;
    }
    if ((x & 0xffffu) == 0) {
        k += 16;
        x >>= 16;
    }
    if ((x & 0xffu) == 0) {
        k += 8;
        x >>= 8;
    }
    if ((x & 0xfu) == 0) {
        k += 4;
        x >>= 4;
    }
    if ((x & 0x3u) == 0) {
        k += 2;
        x >>= 2;
    }
    if ((x & 0x1u) == 0) k += 1;
    return k;
#endif
}

/* Leading zero bits of x != 0. */
static inline int toolbox_clz64(uint64_t x)
{
#if defined(TOOLBOX_GNU_BUILTINS)
    return __builtin_clzll(x);
#elif defined(TOOLBOX_MSVC_INTRINSICS) && (defined(_M_X64) || defined(_M_ARM64))
    unsigned long at;
    _BitScanReverse64(&at, x);
    return 63 - (int)at;
#else
    int k = 0;
    if ((x >> 32) == 0) {
        k += 32;
        x <<= 32;
    }
    if ((x >> 48) == 0) {
        k += 16;
        x <<= 16;
    }
    if ((x >> 56) == 0) {
        k += 8;
        x <<= 8;
    }
    if ((x >> 60) == 0) {
        k += 4;
        x <<= 4;
    }
    if ((x >> 62) == 0) {
        k += 2;
        x <<= 2;
    }
    if ((x >> 63) == 0) k += 1;
    return k;
#endif
}

/* Set bits of x. (Microsoft's __popcnt64 needs a processor with POPCNT, so
 * that compiler takes the portable count.) */
static inline int toolbox_popcount64(uint64_t x)
{
#if defined(TOOLBOX_GNU_BUILTINS)
    return __builtin_popcountll(x);
#else
    x = x - ((x >> 1) & 0x5555555555555555ull);
    x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
    x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0full;
    return (int)((x * 0x0101010101010101ull) >> 56);
#endif
}

/* *sum = a + b modulo 2^64; true when that wrapped. */
static inline bool toolbox_add_overflow_u64(uint64_t a, uint64_t b, uint64_t *sum)
{
#if defined(TOOLBOX_GNU_BUILTINS)
    return __builtin_add_overflow(a, b, sum);
#else
    *sum = a + b;
    return *sum < a;
#endif
}

/* +Inf. */
static inline double toolbox_inf(void)
{
#if defined(TOOLBOX_GNU_BUILTINS)
    return __builtin_inf();
#else
    const uint64_t bits = 0x7ff0000000000000ull;
    double x;
    memcpy(&x, &bits, sizeof x);
    return x;
#endif
}

/* The least whole number not below x, from basic operations only (no libm,
 * the same bits everywhere): doubles of magnitude 2^52 or more, infinities
 * and NaN are returned as they are; ceil of a number in (-1, 0] is -0.0. */
static inline double toolbox_ceil(double x)
{
    if (!(x > -4503599627370496.0 && x < 4503599627370496.0)) return x;
    double t = (double)(int64_t)x; /* toward zero */
    if (t < x) t += 1.0;
    uint64_t bits;
    memcpy(&bits, &x, sizeof bits);
    if (t == 0.0 && (bits >> 63) != 0) t = -0.0;
    return t;
}

/* ---- 128-bit integers ------------------------------------------------------- */

#if defined(TOOLBOX_GNU_BUILTINS) && defined(__SIZEOF_INT128__)
typedef unsigned __int128 toolbox_u128;

static inline toolbox_u128 toolbox_u128_from64(uint64_t x) { return x; }
static inline toolbox_u128 toolbox_u128_add(toolbox_u128 a, toolbox_u128 b) { return a + b; }
static inline bool toolbox_u128_less(toolbox_u128 a, toolbox_u128 b) { return a < b; }
static inline uint64_t toolbox_u128_hi(toolbox_u128 x) { return (uint64_t)(x >> 64); }
static inline uint64_t toolbox_u128_lo(toolbox_u128 x) { return (uint64_t)x; }
static inline toolbox_u128 toolbox_u128_max(void) { return ~(toolbox_u128)0; }
static inline toolbox_u128 toolbox_mul_64x64_128(uint64_t a, uint64_t b) { return (toolbox_u128)a * b; }
static inline uint64_t toolbox_u128_mod64(toolbox_u128 x, uint64_t d) { return (uint64_t)(x % d); }
#else
struct toolbox_u128 {
    uint64_t hi, lo;
};

static inline toolbox_u128 toolbox_u128_from64(uint64_t x)
{
    toolbox_u128 r = {0, x};
    return r;
}

static inline toolbox_u128 toolbox_u128_add(toolbox_u128 a, toolbox_u128 b)
{
    toolbox_u128 r;
    r.lo = a.lo + b.lo;
    r.hi = a.hi + b.hi + (r.lo < a.lo ? 1u : 0u);
    return r;
}

static inline bool toolbox_u128_less(toolbox_u128 a, toolbox_u128 b)
{
    return a.hi < b.hi || (a.hi == b.hi && a.lo < b.lo);
}

static inline uint64_t toolbox_u128_hi(toolbox_u128 x) { return x.hi; }
static inline uint64_t toolbox_u128_lo(toolbox_u128 x) { return x.lo; }

static inline toolbox_u128 toolbox_u128_max(void)
{
    toolbox_u128 r = {~(uint64_t)0, ~(uint64_t)0};
    return r;
}

static inline toolbox_u128 toolbox_mul_64x64_128(uint64_t a, uint64_t b)
{
    toolbox_u128 r;
#if defined(TOOLBOX_MSVC_INTRINSICS) && defined(_M_X64)
    r.lo = _umul128(a, b, &r.hi);
#else
    /* Schoolbook on 32-bit halves: every partial product fits in 64 bits. */
    const uint64_t a0 = a & 0xffffffffu, a1 = a >> 32, b0 = b & 0xffffffffu, b1 = b >> 32;
    const uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    const uint64_t mid = (p00 >> 32) + (p01 & 0xffffffffu) + (p10 & 0xffffffffu);
    r.lo = (mid << 32) | (p00 & 0xffffffffu);
    r.hi = p11 + (p01 >> 32) + (p10 >> 32) + (mid >> 32);
#endif
    return r;
}

/* x mod d, d > 0: long division a bit at a time (r < d throughout; when
 * 2r + bit passes 2^64, subtracting d wraps to the right value). */
static inline uint64_t toolbox_u128_mod64(toolbox_u128 x, uint64_t d)
{
    uint64_t r = 0;
    for (int i = 127; i >= 0; --i) {
        const uint64_t bit = i >= 64 ? (x.hi >> (i - 64)) & 1u : (x.lo >> i) & 1u;
        const uint64_t top = r >> 63;
        r = (r << 1) | bit;
        if (top != 0 || r >= d) r -= d;
    }
    return r;
}
#endif

/* ---- square root ------------------------------------------------------------ */

/* The correctly rounded square root from integer operations only: the
 * significand, made even in its exponent, gives its root one bit at a time
 * (the schoolbook digit recurrence, two radicand bits per step, the
 * remainder kept below 2^57), 54 bits and a sticky remainder, then rounded
 * to nearest, ties to even. sqrt(-0) = -0, sqrt(+Inf) = +Inf, negative
 * numbers and NaN give NaN. */
static inline double toolbox_sqrt_portable(double x)
{
    uint64_t b;
    memcpy(&b, &x, sizeof b);
    const uint64_t exp_field = (b >> 52) & 0x7ff;
    if ((b << 1) == 0 || b == 0x7ff0000000000000ull) return x; /* +-0, +Inf */
    if ((b >> 63) != 0 || exp_field == 0x7ff) {                /* negative or NaN */
        const uint64_t nan = 0x7ff8000000000000ull;
        if (exp_field == 0x7ff && (b << 12) != 0) return x + x;
        memcpy(&x, &nan, sizeof x);
        return x;
    }
    int64_t e;
    uint64_t m;
    if (exp_field == 0) { /* subnormal: normalise */
        m = b & 0x000fffffffffffffull;
        e = -1022 - 52;
        while ((m >> 52) == 0) {
            m <<= 1;
            --e;
        }
    } else {
        m = (b & 0x000fffffffffffffull) | 0x0010000000000000ull;
        e = (int64_t)exp_field - 1023 - 52;
    }
    /* x = m 2^e with 2^52 <= m < 2^53; make e even (m < 2^54). */
    if (e & 1) {
        m <<= 1;
        --e;
    }
    /* The root of m 2^54 (108 bits, fed two at a time: m's 54 bits as 27
     * pairs, then 27 pairs of zeros) gives q with 2^53 <= q < 2^54. */
    uint64_t q = 0, r = 0;
    for (int i = 0; i < 54; ++i) {
        const uint64_t pair = i < 27 ? (m >> (52 - 2 * i)) & 3u : 0u;
        r = (r << 2) | pair;
        const uint64_t t = (q << 2) | 1u;
        if (r >= t) {
            r -= t;
            q = (q << 1) | 1u;
        } else {
            q <<= 1;
        }
    }
    /* sqrt(x) = (q + rest) 2^(e/2 - 27), 0 <= rest < 1; keep 53 bits. */
    uint64_t mant = q >> 1;
    if ((q & 1u) && (r != 0 || (mant & 1u))) ++mant;
    int64_t re = e / 2 - 27 + 1 + 52; /* the exponent of mant's leading bit */
    if (mant >> 53) {
        mant >>= 1;
        ++re;
    }
    const uint64_t out = ((uint64_t)(re + 1023) << 52) | (mant & 0x000fffffffffffffull);
    memcpy(&x, &out, sizeof x);
    return x;
}

/* sqrt(x), correctly rounded: the SSE2 or AArch64 instruction where the
 * compiler gives it (no errno, so no libm call), else the integer version. */
static inline double toolbox_sqrt(double x)
{
#if TOOLBOX_HAVE_SSE2
    return _mm_cvtsd_f64(_mm_sqrt_sd(_mm_setzero_pd(), _mm_set_sd(x)));
#elif defined(TOOLBOX_GNU_BUILTINS) && defined(__aarch64__)
    double y;
    __asm__("fsqrt %d0, %d1" : "=w"(y) : "w"(x));
    return y;
#else
    return toolbox_sqrt_portable(x);
#endif
}

#endif
