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
 * e^r = 1 + rh + rh^2/2 + rh^3 (1/3! + rh/4! + ... + rh^11/14!) + rl (1 + rh):
 * the Taylor terms left out are below 0.3466^15/15! < 2^-62, rl^2 below
 * 2^-110. 1 + rh + rh^2/2 is summed exactly (two_sum, rh^2 by two_prod),
 * and the rest, at most 0.007 in size, is added to its errors, so that
 * e^r = hi + lo to about 2^-60 (the Horner sum's roundings count 0.007).
 * metric_exp rounds hi + lo once and scales by 2^k (a subnormal result is
 * rounded once, from the two-double): measured below 0.53 ulp.
 *
 * sinh x for 0 <= x < 1: x + x^3/6 in two-doubles and the rest x^5 (1/5!
 * + ... + x^14/19!) in plain arithmetic (left out: below x 2^-60; the rest
 * is at most x/120). For x >= 1: (e^x - e^-x) / 2 with e^x = (hi + lo) 2^k
 * from above and e^-x = 2^-k / (hi + lo) as two doubles; the subtracted
 * part is at most e^-2 = 0.135 of e^x. Both give sinh x to about 2^-58, a
 * two-double for the hyperbolic distance; metric_sinh rounds it once:
 * measured below 0.52 ulp.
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
    /* e^r = 1 + rh + rh^2/2 + rh^3 q(rh) + rl (1 + rh) */
    double q = INV_FACT[14];
    for (int n = 13; n >= 3; --n) q = INV_FACT[n] + rh * q;
    double zh, zl, h, e, h2, e2;
    two_prod(rh, rh, &zh, &zl);
    two_sum(1.0, rh, &h, &e);
    two_sum(h, 0.5 * zh, &h2, &e2);
    const double rest = (e + e2) + ((0.5 * zl + rl * (1.0 + rh)) + (rh * zh) * q);
    fast_two_sum(h2, rest, hi, lo);
    return k;
}

double metric_exp(double x)
{
    if (x != x) return x + x;
    if (x > 709.8) return toolbox_inf();
    if (x < -745.2) return 0.0;
    double hi, lo;
    const int64_t k = metric_exp_parts(x, &hi, &lo);
    return scaled2_to_double(hi, lo, k);
}

/* sinh(x + xl) = hi + lo for 0 <= x < 1: x + x^3/6 as two doubles, the
 * rest x^5 (1/5! + z/7! + ... + z^7/19!), z = x^2, in plain arithmetic (at
 * most x/120, so its roundings count 2^-7); cosh x = 1 + z/2 + z^2/24 to
 * 2^-9 for the tail xl. */
static void sinh_taylor(double x, double xl, double *hi, double *lo)
{
    double zh, zl, c, ce, m, me;
    two_prod(x, x, &zh, &zl);
    two_prod(x, zh, &c, &ce);
    ce += x * zl;
    const double c6 = c * (1.0 / 6.0); /* its rounding is what c6l keeps */
    two_prod(c6, 6.0, &m, &me);
    const double c6l = (((c - m) - me) + ce) * (1.0 / 6.0);
    double r = INV_FACT[19];
    for (int n = 17; n >= 5; n -= 2) r = INV_FACT[n] + zh * r;
    const double rest = ((x * zh) * zh) * r;
    const double cosh_x = 1.0 + zh * (0.5 + zh * (1.0 / 24.0));
    double h, e;
    two_sum(x, c6, &h, &e);
    fast_two_sum(h, e + ((c6l + rest) + xl * cosh_x), hi, lo);
}

metric_scaled2 metric_sinh_scaled(double x, double xl)
{
    if (x < 1.0) {
        double h, l;
        sinh_taylor(x, xl, &h, &l);
        return scaled2_from(h, l);
    }
    double eh, el;
    const int64_t k = metric_exp_parts(x, &eh, &el);
    /* sinh = 2^(k-1) (E - f/E), cosh = 2^(k-1) (E + f/E), E = eh + el,
     * f = 2^-2k; f/E below 2^-1000 of E is dropped. 1/E = q + ql. */
    double h = eh, l = el, fq = 0;
    if (k < 500) {
        const double f = pow2(-2 * k);
        const double q = 1.0 / eh;
        double m, me;
        two_prod(q, eh, &m, &me);
        const double ql = (((1.0 - m) - me) - q * el) * q;
        fq = f * q;
        double e;
        two_sum(eh, -fq, &h, &e);
        l = e + (el - f * ql);
    }
    double vh, vl;
    fast_two_sum(h, l + xl * (eh + fq), &vh, &vl);
    metric_scaled2 s = scaled2_from(vh, vl);
    s.e += k - 1;
    return s;
}

double metric_sinh(double x)
{
    if (x != x) return x + x;
    const double ax = x < 0 ? -x : x;
    double r;
    if (ax < 1.0) {
        double h, l;
        sinh_taylor(ax, 0.0, &h, &l);
        r = h + l;
    } else if (ax > 710.5) {
        r = toolbox_inf();
    } else {
        const metric_scaled2 s = metric_sinh_scaled(ax, 0.0);
        r = scaled_to_double(s.h + s.l, s.e);
    }
    return (double_bits(x) >> 63) ? -r : r; /* odd, -0 included */
}
