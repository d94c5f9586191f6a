/*
 * The sequential sum of count equal terms x, in closed form.
 *
 * Rounding to nearest is symmetric, so the sum of -x is minus the sum of x
 * (the first addition, +0.0 + x, is exact either way); a zero x leaves +0.0.
 * So let x > 0. The running sum s then never decreases and stays >= x.
 *
 * Cut the positive doubles into regions: region e (-1022 <= e <= 1023)
 * holds the doubles of [2^e, 2^(e+1)) (region -1022 also those below
 * 2^-1022); all of them are the multiples of u = 2^(e-52) in it, s = S*u
 * with S a whole number below 2^53, and B = 2^(e+1) = 2^53*u. Write
 * X = x/u (a real number) and F = floor(X).
 *
 * One addition from s = S*u in region e with s + x < B: the exact sum lies
 * in [2^e, B), where the doubles are the multiples of u (B included), so
 * it rounds to S*u + r*u where r = round(X) ties to even of the result's
 * last bit. Away from ties r is the same for every S. At a tie (X = k + 1/2)
 * the result is even; from an even S the two candidates S + k and S + k + 1
 * give the even one by the parity of k alone. So after one addition in the
 * region every further one adds the same D = r (a whole number), as long as
 * the sum before it satisfies S + X < 2^53, which for a whole S is
 * S <= 2^53 - 1 - F. From S the additions j = 0, 1, ... stay on that rule
 * while S + j*D <= 2^53 - 1 - F: that is m = floor((2^53 - 1 - F - S) / D) + 1
 * additions, after which the sum is (S + m*D)*u exactly (a whole number of
 * at most 2^53 units: D <= F + 1; 2^53 units is B, or +Inf past the top
 * region, which is what the rounding gives there too).
 *
 * The first additions, while the sum is a whole number of x's lowest
 * unit below 2^53 of them, are exact, and are taken at once as a product.
 *
 * So per region: take up to two additions one by one (the first may be the
 * tie step; the second gives D), then jump m additions at once; the next
 * addition leaves the region. If an addition leaves s unchanged (D == 0),
 * the sum has saturated: it never changes again. The sum grows at least
 * geometrically across regions (it at least doubles by the time it leaves
 * one), so a count below 2^64 passes at most 66 regions: O(64) steps.
 */
#include "layer_repeated_sum.h"

#include "add_in_order.h"
#include "compiler.h"
#include "float_bits.h"

/* Region of a positive finite double (1024 for +Inf). */
static inline int region_of(double s)
{
    const int field = (int)((double_bits(s) >> 52) & 0x7ff);
    return field == 0 ? -1022 : field - 1023;
}

/* s / u for s in its own region: the significand as a whole number. */
static inline uint64_t units_of(double s)
{
    const uint64_t b = double_bits(s);
    const uint64_t mant = b & (((uint64_t)1 << 52) - 1);
    return ((b >> 52) & 0x7ff) != 0 ? mant | ((uint64_t)1 << 52) : mant;
}

/* 2^(e - 52) for a region e: from 2^-1074 to 2^971, all doubles. */
static inline double unit_of_region(int e)
{
    const int k = e - 52;
    if (k >= -1022) return bits_double((uint64_t)(k + 1023) << 52);
    return bits_double((uint64_t)1 << (k + 1074));
}

/* Sum of count more additions of x > 0 to s >= x (finite or +Inf). */
static double layer_repeated_sum_positive(double s, double x, uint64_t count, bool *saturated)
{
    const uint64_t two53 = (uint64_t)1 << 53;
    const int ex = region_of(x);
    const uint64_t xunits = units_of(x);
    while (count > 0 && s - s == 0.0) {
        const int e = region_of(s);
        double t = add_in_order(s, x);
        --count;
        if (t == s) {
            *saturated = true;
            return s;
        }
        if (region_of(t) != e || count == 0) {
            s = t;
            continue;
        }
        const double t2 = add_in_order(t, x);
        --count;
        if (t2 == t) {
            *saturated = true;
            return t;
        }
        if (region_of(t2) != e || count == 0) {
            s = t2;
            continue;
        }
        /* x <= s < B, so ex <= e and F < 2^53. */
        const int shift = e - ex;
        const uint64_t F = shift >= 64 ? 0 : xunits >> shift;
        const uint64_t S = units_of(t2), D = units_of(t2) - units_of(t);
        uint64_t m = 0;
        if (S + F <= two53 - 1) m = (two53 - 1 - F - S) / D + 1;
        if (m > count) m = count;
        count -= m;
        s = (double)(S + m * D) * unit_of_region(e);
    }
    return s;
}

/* While k * (the odd part of x's significand) stays below 2^53, every
 * partial sum k * x is a whole number of x's lowest unit, below 2^53 of
 * them: so the first additions are exact (or the sum passes the top and is
 * +Inf from there on), and after k of them the sum is the product k * x,
 * rounded once the same way. The number of such additions, for x > 0: */
static inline uint64_t exact_additions(double x)
{
    const uint64_t u = units_of(x);
    return (((uint64_t)1 << 53) - 1) / (u >> toolbox_ctz64(u));
}

double layer_repeated_sum(double x, uint64_t count, bool *saturated)
{
    *saturated = false;
    if (count == 0 || x == 0.0) return 0.0;
    const double ax = x < 0.0 ? -x : x;
    if (ax - ax != 0.0) return x; /* +-Inf: every sum is x */
    uint64_t exact = exact_additions(ax);
    if (exact > count) exact = count;
    const double start = (double)exact * ax;
    const double sum = layer_repeated_sum_positive(start, ax, count - exact, saturated);
    return x < 0.0 ? -sum : sum;
}

double layer_repeated_sum_from(double s, double x, uint64_t count, bool *saturated)
{
    *saturated = false;
    if (x < 0.0) return -layer_repeated_sum_positive(-s, -x, count, saturated);
    return layer_repeated_sum_positive(s, x, count, saturated);
}
