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
 *   metric_scaled           m 2^e with 1 <= m < 2 (or m = 0) and a 64-bit e;
 *   metric_scaled2          the same with a two-double m: the products and
 *                           sums of the hyperbolic distance to about
 *                           2^-104, without overflow or underflow.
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

/* x 2^k for any k: exact unless the result leaves the normal range. */
static inline double scale_by(double x, int64_t k)
{
    while (k > 1000) {
        x *= 0x1p1000;
        k -= 1000;
    }
    while (k < -1000) {
        x *= 0x1p-1000;
        k += 1000;
    }
    return x * pow2(k);
}

/* (h + l) 2^e with 1 <= h < 2 and |l| <= ulp(h) / 2, or h = l = 0: the
 * products and sums of the hyperbolic distance to about 2^-104, without
 * overflow or underflow. */
typedef struct metric_scaled2 {
    double h, l;
    int64_t e;
} metric_scaled2;

static inline metric_scaled2 scaled2_zero(void)
{
    metric_scaled2 s;
    s.h = s.l = 0;
    s.e = 0;
    return s;
}

/* vh + vl as (h + l) 2^e, for vh >= 0 finite and |vl| <= ulp(vh) / 2;
 * exact (a tail below 2^-1022 may lose bits far below the head's). */
static inline metric_scaled2 scaled2_from(double vh, double vl)
{
    if (vh == 0) return scaled2_zero();
    const metric_scaled m = scaled_from(vh);
    metric_scaled2 s;
    s.h = m.m;
    s.l = scale_by(vl, -m.e);
    s.e = m.e;
    return s;
}

/* hi + lo with 1 <= hi + lo < 4 (hi >= 1) normalised into a metric_scaled2
 * of exponent e. */
static inline metric_scaled2 scaled2_norm(double hi, double lo, int64_t e)
{
    metric_scaled2 s;
    fast_two_sum(hi, lo, &s.h, &s.l);
    s.e = e;
    if (s.h >= 2) {
        s.h *= 0.5;
        s.l *= 0.5;
        ++s.e;
    }
    return s;
}

static inline metric_scaled2 scaled2_mul(metric_scaled2 a, metric_scaled2 b)
{
    if (a.h == 0 || b.h == 0) return scaled2_zero();
    double p, pe;
    two_prod(a.h, b.h, &p, &pe);
    pe += a.h * b.l + a.l * b.h;
    return scaled2_norm(p, pe, a.e + b.e);
}

/* a + b for a, b >= 0 (a term below 2^-1000 of the other is dropped). */
static inline metric_scaled2 scaled2_add(metric_scaled2 a, metric_scaled2 b)
{
    if (b.h == 0) return a;
    if (a.h == 0) return b;
    if (a.e < b.e) {
        const metric_scaled2 t = a;
        a = b;
        b = t;
    }
    const int64_t gap = a.e - b.e;
    if (gap > 1000) return a;
    const double f = pow2(-gap);
    double s, t;
    two_sum(a.h, b.h * f, &s, &t);
    return scaled2_norm(s, t + (a.l + b.l * f), a.e);
}

/* m 2^e as a double, one rounding (0 or +Inf beyond the range). */
static inline double scaled_to_double(double m, int64_t e)
{
    if (e > 1023) return (m * pow2(1023)) * pow2(e - 1023 > 1023 ? 1023 : e - 1023);
    if (e >= -1022) return m * pow2(e);
    if (e < -1100) return 0.0 * m;
    return (m * pow2(e + 100)) * pow2(-100); /* one rounding, the second */
}

/* (h + l) 2^e as a double, rounded once, also into the subnormals, for
 * 0 <= h < 2, |l| <= ulp(h) / 2 (0 or +Inf beyond the range). A subnormal
 * result is the nearest multiple N of 2^-1074: X = h 2^(e+1074) < 2^52 is
 * exact, N0 its nearest whole number, and X - N0 + l 2^(e+1074) says
 * whether the two-double lies past the midpoint. */
static inline double scaled2_to_double(double h, double l, int64_t e)
{
    if (e > -1022 || (e == -1022 && h >= 1)) return scaled_to_double(h + l, e);
    if (e < -1100) return 0.0 * h;
    const double f = pow2(e + 1074);
    const double X = h * f, L = l * f;
    const double N0 = (X + 0x1p52) - 0x1p52;
    const double rem = (X - N0) + L;
    const int odd = (int)((uint64_t)N0 & 1u);
    double N = N0;
    if (rem > 0.5 || (rem == 0.5 && odd))
        N += 1.0;
    else if (rem < -0.5 || (rem == -0.5 && odd))
        N -= 1.0;
    return N * 0x1p-1074;
}

/* ---- elementary functions on restricted domains ----------------------------- */

/* e^x = (hi + lo) 2^k, 0.7 < hi + lo < 1.42, |lo| <= ulp(hi) / 2, for
 * |x| <= 2^21. */
int64_t metric_exp_parts(double x, double *hi, double *lo);
/* sinh(x + xl) for 0 <= x <= 2^21 and |xl| <= ulp(x) / 2. */
metric_scaled2 metric_sinh_scaled(double x, double xl);
/* log(m 2^e) + corr for 1 <= m < 2, |e| < 2^22 and |corr| tiny beside the
 * result's last bit; the sum rounded once. */
double metric_log_scaled(double m, int64_t e, double corr);
/* log1p(wh + wl) for wh > -1/2 and |wl| <= ulp(wh), rounded once. */
double metric_log1p_parts(double wh, double wl);
/* x - n pi/2 = yh + yl with |yh + yl| <= pi/4 (plus a rounding), for
 * x = xh + xl, |xh| <= 2^30, |xl| <= ulp(xh); returns n. */
int64_t metric_reduce_half_pi(double xh, double xl, double *yh, double *yl);
/* sin and cos of yh + yl = *hi + *lo (|*lo| <= ulp(*hi) / 2), for
 * |yh| <= pi/4 + 2^-40, |yl| <= ulp(yh). */
void metric_sin_reduced(double yh, double yl, double *hi, double *lo);
void metric_cos_reduced(double yh, double yl, double *hi, double *lo);
/* atan x = hi + lo for 0 <= x <= 1. */
void metric_atan_parts(double x, double *hi, double *lo);
/* atan2(yh + yl, xh + xl) in [0, pi], rounded once, for two-doubles of
 * magnitude between 2^-900 and 2^900 (or zero), yh >= 0, not both zero. */
double metric_atan2_parts(double yh, double yl, double xh, double xl);

#endif
