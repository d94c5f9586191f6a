/*
 * metric_float.h: the arithmetic the elementary functions of metric/ are
 * built from, basic IEEE operations only (+ - * / and comparisons, each
 * rounded to nearest on its own; no fused multiply-add, no libm).
 *
 *   two_sum, fast_two_sum   a + b = s + e exactly (Knuth; Dekker when
 *                           |a| >= |b|);
 *   two_prod                a * b = p + e exactly (Dekker's product on
 *                           Veltkamp's halves; |a|, |b| below 2^995);
 *   round_half_even         the nearest whole number (|x| < 2^51);
 *   pow2                    2^k for -1022 <= k <= 1023;
 *   metric_scaled           m 2^e with 1 <= m < 2 (or m = 0) and a 64-bit
 *                           e: the products and sums of the hyperbolic
 *                           distance without overflow or underflow.
 *
 * The internal elementary functions (declared at the end) each state their
 * domain, method and error at their definition.
 */
#ifndef TOOLBOX_METRIC_FLOAT_H
#define TOOLBOX_METRIC_FLOAT_H

#include <stdint.h>

#include "compiler.h"
#include "float_bits.h"

static inline void two_sum(double a, double b, double *s, double *e)
{
    const double sum = a + b;
    const double bb = sum - a;
    *e = (a - (sum - bb)) + (b - bb);
    *s = sum;
}

static inline void fast_two_sum(double a, double b, double *s, double *e)
{
    const double sum = a + b;
    *e = b - (sum - a);
    *s = sum;
}

static inline void veltkamp_split(double a, double *hi, double *lo)
{
    const double c = 134217729.0 * a; /* 2^27 + 1 */
    const double h = c - (c - a);
    *hi = h;
    *lo = a - h;
}

static inline void two_prod(double a, double b, double *p, double *e)
{
    double ah, al, bh, bl;
    veltkamp_split(a, &ah, &al);
    veltkamp_split(b, &bh, &bl);
    const double prod = a * b;
    *e = ((ah * bh - prod) + ah * bl + al * bh) + al * bl;
    *p = prod;
}

/* x rounded to a whole number, ties to even, for |x| < 2^51. */
static inline double round_half_even(double x)
{
    const double shift = 0x1.8p52;
    return (x + shift) - shift;
}

static inline double pow2(int64_t k) { return bits_double((uint64_t)(k + 1023) << 52); }

static inline double metric_nan(void) { return bits_double(0x7ff8000000000000ull); }

typedef struct metric_scaled {
    double m; /* 1 <= m < 2, or 0 */
    int64_t e;
} metric_scaled;

/* x >= 0 finite as m 2^e (exact). */
static inline metric_scaled scaled_from(double x)
{
    metric_scaled s;
    if (x == 0) {
        s.m = 0;
        s.e = 0;
        return s;
    }
    int64_t shift = 0;
    if (x < 0x1p-1022) {
        x *= 0x1p64;
        shift = 64;
    }
    const uint64_t b = double_bits(x);
    s.e = (int64_t)(b >> 52) - 1023 - shift;
    s.m = bits_double((b & 0x000fffffffffffffull) | 0x3ff0000000000000ull);
    return s;
}

/* 1 <= m < 4 back to 1 <= m < 2 (exact). */
static inline metric_scaled scaled_norm(double m, int64_t e)
{
    metric_scaled s;
    if (m >= 2) {
        m *= 0.5;
        ++e;
    }
    s.m = m;
    s.e = m == 0 ? 0 : e;
    return s;
}

/* a b, one rounding. */
static inline metric_scaled scaled_mul(metric_scaled a, metric_scaled b)
{
    return scaled_norm(a.m * b.m, a.e + b.e);
}

/* a + b, one rounding (a term below 2^-1000 of the other cannot change the
 * rounded sum and is dropped). */
static inline metric_scaled scaled_add(metric_scaled a, metric_scaled b)
{
    if (b.m == 0) return a;
    if (a.m == 0) return b;
    if (a.e < b.e) {
        const metric_scaled t = a;
        a = b;
        b = t;
    }
    const int64_t gap = a.e - b.e;
    if (gap > 1000) return a;
    return scaled_norm(a.m + b.m * pow2(-gap), a.e);
}

/* m 2^e as a double, one rounding (0 or +Inf beyond the range). */
static inline double scaled_to_double(double m, int64_t e)
{
    if (e > 1023) return m * pow2(1023) * pow2(e - 1023 > 1023 ? 1023 : e - 1023);
    if (e >= -1022) return m * pow2(e);
    if (e < -1100) return 0.0 * m;
    return (m * pow2(e + 64)) * pow2(-64);
}

/* ---- elementary functions on restricted domains ----------------------------- */

/* e^x = (hi + lo) 2^k, 0.7 < hi + lo < 1.42, for |x| <= 2^21 (k exact). */
int64_t metric_exp_parts(double x, double *hi, double *lo);
/* sinh x as m 2^e for 0 <= x <= 2^21. */
metric_scaled metric_sinh_scaled(double x);
/* log(m 2^e) + corr for 1 <= m < 2, |e| < 2^22 and |corr| tiny beside the
 * result's last bit; the sum rounded once. */
double metric_log_scaled(double m, int64_t e, double corr);
/* x - n pi/2 = yh + yl with |yh + yl| <= pi/4 (plus a rounding), for
 * x = xh + xl, |xh| <= 2^30, |xl| <= ulp(xh); returns n. */
int64_t metric_reduce_half_pi(double xh, double xl, double *yh, double *yl);
/* sin and cos of yh + yl, |yh| <= pi/4 + 2^-40, |yl| <= ulp(yh). */
double metric_sin_reduced(double yh, double yl);
double metric_cos_reduced(double yh, double yl);
/* atan x = hi + lo for 0 <= x <= 1. */
void metric_atan_parts(double x, double *hi, double *lo);

#endif
