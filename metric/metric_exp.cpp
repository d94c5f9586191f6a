/*
 * metric_exp.cpp: e^x and sinh x from basic operations.
 *
 * e^x. Reduction: k = nearest(x / log 2), r = x - k log 2, |r| <= 0.3466
 * (plus a rounding). log 2 = LN2_0 + LN2_1 with LN2_0 of 30 significant
 * bits, so k LN2_0 is exact for |k| < 2^23 and x - k LN2_0 is exact
 * (Sterbenz: the two are within a factor 2 when k != 0); r = rh + rl with
 * rl the exact rounding error of subtracting k LN2_1 (two_sum). The error
 * of the reduction is below |k| 2^-84 (the rest of log 2) plus the rounding
 * of k LN2_1 (|k| 2^-84): below 2^-62 relative to e^x for |k| < 2^21.
 * e^r = 1 + rh + rh^2 (1/2! + rh/3! + ... + rh^12/14!) + rl: the Taylor
 * terms left out are below 0.3466^15/15! < 2^-62. 1 + rh is formed
 * exactly (two_sum) and the rest, at most 0.07 in size, is added to its
 * error: hi = 1 + rh rounded, lo the rest, hi + lo = e^r (1 + 2^-60).
 * metric_exp rounds hi + lo once and scales by 2^k: about 0.5 ulp plus
 * 0.07 times the relative error of the Horner sum; measured below 0.51 ulp
 * (tests/metric).
 *
 * sinh x, 0 <= x < 1: x + x z (1/3! + z (1/5! + ... + z^8/19!)), z = x^2;
 * the terms left out are below x 2^-60; every term is positive and the
 * part added to x is at most 0.18 x, so the sum has the final rounding and
 * 0.18 times a few roundings. For x >= 1: (e^x - e^-x) / 2 with e^x =
 * (hi + lo) 2^k from above and e^-x = 2^-k / (hi + lo): the subtracted part
 * is at most e^-2 = 0.135 of e^x, so its error counts 0.16 times. Both
 * measured below 1 ulp.
 */
#include "metric.h"
#include "metric_float.h"

static const double LN2_0 = 0x1.62e42fe800000p-1;
static const double LN2_1 = 0x1.e8e7bcd5e4f1ep-31;
static const double INV_LN2 = 0x1.71547652b82fep+0;

/* 1/n! for n = 2 .. 19. */
static const double INV_FACT[20] = {
    1.0,
    1.0,
    0x1.0000000000000p-1,
    0x1.5555555555555p-3,
    0x1.5555555555555p-5,
    0x1.1111111111111p-7,
    0x1.6c16c16c16c17p-10,
    0x1.a01a01a01a01ap-13,
    0x1.a01a01a01a01ap-16,
    0x1.71de3a556c734p-19,
    0x1.27e4fb7789f5cp-22,
    0x1.ae64567f544e4p-26,
    0x1.1eed8eff8d898p-29,
    0x1.6124613a86d09p-33,
    0x1.93974a8c07c9dp-37,
    0x1.ae7f3e733b81fp-41,
    0x1.ae7f3e733b81fp-45,
    0x1.952c77030ad4ap-49,
    0x1.6827863b97d97p-53,
    0x1.2f49b46814157p-57,
};

int64_t metric_exp_parts(double x, double *hi, double *lo)
{
    const double kd = round_half_even(x * INV_LN2);
    const int64_t k = (int64_t)kd;
    double rh, rl;
    two_sum(x - kd * LN2_0, -(kd * LN2_1), &rh, &rl);
    double p = INV_FACT[14];
    for (int n = 13; n >= 2; --n) p = INV_FACT[n] + rh * p;
    double h, e;
    two_sum(1.0, rh, &h, &e);
    *hi = h;
    *lo = e + (rl + (rh * rh) * p);
    return k;
}

double metric_exp(double x)
{
    if (x != x) return x + x;
    if (x > 709.8) return toolbox_inf();
    if (x < -745.2) return 0.0;
    double hi, lo;
    const int64_t k = metric_exp_parts(x, &hi, &lo);
    return scaled_to_double(hi + lo, k);
}

static double sinh_taylor(double x)
{
    const double z = x * x;
    double p = INV_FACT[19];
    for (int n = 17; n >= 3; n -= 2) p = INV_FACT[n] + z * p;
    return x + x * (z * p);
}

metric_scaled metric_sinh_scaled(double x)
{
    if (x < 1.0) return scaled_from(sinh_taylor(x));
    double hi, lo;
    const int64_t k = metric_exp_parts(x, &hi, &lo);
    /* e^-x / 2^k = 2^-2k / (hi + lo); below 2^-1000 of e^x it is dropped. */
    double v = hi + lo;
    if (k < 500) v = hi + (lo - pow2(-2 * k) / (hi + lo));
    metric_scaled s = scaled_from(v);
    s.e += k - 1;
    return s;
}

double metric_sinh(double x)
{
    if (x != x) return x + x;
    const double ax = x < 0 ? -x : x;
    double r;
    if (ax < 1.0) {
        r = sinh_taylor(ax);
    } else if (ax > 710.5) {
        r = toolbox_inf();
    } else {
        const metric_scaled s = metric_sinh_scaled(ax);
        r = scaled_to_double(s.m, s.e);
    }
    return x < 0 ? -r : r;
}
