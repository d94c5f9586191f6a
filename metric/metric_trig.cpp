/*
 * metric_trig.cpp: sin, cos, atan and atan2 from basic operations.
 *
 * Reduction by pi/2 (Cody and Waite): n = nearest(x 2/pi), y = x - n pi/2
 * with pi/2 = P0 + P1 + P2 + P3 + P4, P0 .. P3 of 23 significant bits each
 * (so n Pi is exact for |n| < 2^30), P4 the next 53 bits (n P4 exact as two
 * doubles, two_prod); what is left of pi/2 is below 2^-150. x - n P0 is
 * exact (Sterbenz) and every later term is subtracted with its rounding
 * error kept (two_sum), the tail xl of a two-double x among them, so that
 * y = yh + yl has an absolute error below |n| 2^-150 + 2^-150 < 2^-119 for
 * |x| <= 2^30: relative to y below 2^-53 wherever |y| >= 2^-66 (a double
 * that close to a multiple of pi/2 would need 2/pi to have a continued-
 * fraction approximation far better than its known terms give in this
 * range; a two-double x can be put there on purpose, and then y keeps its
 * absolute error). Beyond 2^30 the callers do not reduce (see metric.h).
 *
 * sin y, |y| <= pi/4: y - y^3/6 in two-doubles (y^2 and y^3 from exact
 * products) and the rest y^5 (1/5! - z/7! + ... + z^6/17!), z = y^2, in
 * plain arithmetic (at most y/120), with yl (1 - z/2) for the tail of y;
 * left out: below y 2^-61. cos y: 1 - z/2 + z^2/24 + z^3 (-1/6! + ... +
 * z^6/18!) - y yl, with z = zh + zl exact (two_prod), 1 - zh/2 and z^2/24
 * formed as two-doubles, the rest (at most 0.0003) added to their errors. Both give a
 * two-double to about 2^-58 (what the hyperbolic distance takes);
 * metric_sin and metric_cos round it once: measured below 0.54 ulp.
 *
 * atan x, 0 <= x <= 1: j = floor(16 x), c = j/16; atan x = atan c +
 * atan t, t = (x - c) / (1 + x c), 0 <= t < 1/16 (atan c from a table of
 * head and tail, computed with mpmath: tests/metric/metric_constants.py).
 * x - c is exact (Sterbenz), 1 + x c is formed exactly as two doubles
 * (two_prod, fast_two_sum) and t carries its division's rounding error as
 * t_lo. atan t = t + t z (-1/3 + z/5 - ... - z^7/15) + t_lo, left out below
 * t 2^-64. Both terms are positive: atan c + t is formed exactly
 * (two_sum) and the rest added to its error.
 *
 * atan2(y, x): q = min/max of |x| and |y| as a two-double (the division's
 * remainder from exact products), atan q + q_lo / (1 + q^2) as above, then
 * pi/2 - a, pi - a as needed from the two-double a and two-double pi/2 and
 * pi, so that every octant ends in one rounding of a near-exact sum;
 * metric_atan (pi/2 - atan(1/x) beyond 1 the same way) and metric_atan2
 * measured within 0.5 ulp and a few thousandths.
 */
#include "metric.h"
#include "metric_float.h"

static const double PI_2R_0 = 0x1.921fb40000000p+0;
static const double PI_2R_1 = 0x1.4442d00000000p-24;
static const double PI_2R_2 = 0x1.8469880000000p-48;
static const double PI_2R_3 = 0x1.8cc5140000000p-72;
static const double PI_2R_4 = 0x1.80dc1cd129025p-95;
static const double TWO_OVER_PI = 0x1.45f306dc9c883p-1;
static const double PI_2_0 = 0x1.921fb54442d18p+0;
static const double PI_2_1 = 0x1.1a62633145c07p-54;
static const double PI_0 = 0x1.921fb54442d18p+1;
static const double PI_1 = 0x1.1a62633145c07p-53;

/* atan(j/16) = head + tail, j = 0 .. 16. */
static const double ATAN_TABLE[17][2] = {
    {0.0, 0.0},
    {0x1.ff55bb72cfde9p-5, 0x1.8db2c9e4b7039p-58},
    {0x1.fd5ba9aac2f6dp-4, 0x1.8cb225e627cfap-57},
    {0x1.7b97b4bce5b02p-3, 0x1.347b0b4f881cap-58},
    {0x1.f5b75f92c80ddp-3, 0x1.8ab6e3cf7afbdp-57},
    {0x1.362773707ebcbp-2, 0x1.9a716aed2634ap-55},
    {0x1.6f61941e4def0p-2, 0x1.1ce2a8c848b74p-55},
    {0x1.a64eec3cc23fcp-2, 0x1.6d909f257a400p-55},
    {0x1.dac670561bb4fp-2, 0x1.a2b7f222f65e2p-56},
    {0x1.0657e94db30cfp-1, 0x1.8a92da8272d87p-54},
    {0x1.1e00babdefeb3p-1, 0x1.e6d720d785997p-54},
    {0x1.345f01cce37bbp-1, 0x1.1021137c71102p-55},
    {0x1.4978fa3269ee1p-1, 0x1.2419a87f2a458p-56},
    {0x1.5d58987169b18p-1, 0x1.0028e4bc5e7cap-57},
    {0x1.700a7c5784633p-1, 0x1.9cf2cb6954843p-54},
    {0x1.819d0b7158a4cp-1, 0x1.90227758b11bap-54},
    {0x1.921fb54442d18p-1, 0x1.1a62633145c07p-55},
};

/* 1/n! with the sign of the Taylor term, n = 0 .. 18. */
static const double SIN_COS_COEF[19] = {
    1.0,
    1.0,
    -0x1.0000000000000p-1,
    -0x1.5555555555555p-3,
    0x1.5555555555555p-5,
    0x1.1111111111111p-7,
    -0x1.6c16c16c16c17p-10,
    -0x1.a01a01a01a01ap-13,
    0x1.a01a01a01a01ap-16,
    0x1.71de3a556c734p-19,
    -0x1.27e4fb7789f5cp-22,
    -0x1.ae64567f544e4p-26,
    0x1.1eed8eff8d898p-29,
    0x1.6124613a86d09p-33,
    -0x1.93974a8c07c9dp-37,
    -0x1.ae7f3e733b81fp-41,
    0x1.ae7f3e733b81fp-45,
    0x1.952c77030ad4ap-49,
    -0x1.6827863b97d97p-53,
};

/* (-1)^k / (2k+1), k = 0 .. 7. */
static const double ATAN_COEF[8] = {
    1.0,
    -0x1.5555555555555p-2,
    0x1.999999999999ap-3,
    -0x1.2492492492492p-3,
    0x1.c71c71c71c71cp-4,
    -0x1.745d1745d1746p-4,
    0x1.3b13b13b13b14p-4,
    -0x1.1111111111111p-4,
};

int64_t metric_reduce_half_pi(double xh, double xl, double *yh, double *yl)
{
    const double nd = round_half_even(xh * TWO_OVER_PI);
    double r = xh - nd * PI_2R_0;
    double e1, e2, e3, e4, e5, p4, p4e;
    two_sum(r, -(nd * PI_2R_1), &r, &e1);
    two_sum(r, -(nd * PI_2R_2), &r, &e2);
    two_sum(r, -(nd * PI_2R_3), &r, &e3);
    two_sum(r, xl, &r, &e4);
    two_prod(nd, PI_2R_4, &p4, &p4e);
    two_sum(r, -p4, &r, &e5);
    const double tail = ((e1 + e2) + (e3 + e4)) + (e5 - p4e);
    fast_two_sum(r, tail, yh, yl);
    return (int64_t)nd;
}

void metric_sin_reduced(double yh, double yl, double *hi, double *lo)
{
    double zh, zl, c, ce, m, me;
    two_prod(yh, yh, &zh, &zl);
    two_prod(yh, zh, &c, &ce);
    ce += yh * zl;
    const double c6 = c * (1.0 / 6.0); /* its rounding is what c6l keeps */
    two_prod(c6, 6.0, &m, &me);
    const double c6l = (((c - m) - me) + ce) * (1.0 / 6.0);
    double r = SIN_COS_COEF[17];
    for (int n = 15; n >= 5; n -= 2) r = SIN_COS_COEF[n] + zh * r;
    const double rest = ((yh * zh) * zh) * r;
    double h, e;
    two_sum(yh, -c6, &h, &e);
    fast_two_sum(h, e + ((rest - c6l) + yl * (1.0 - 0.5 * zh)), hi, lo);
}

void metric_cos_reduced(double yh, double yl, double *hi, double *lo)
{
    double zh, zl, q, qe, m, me;
    two_prod(yh, yh, &zh, &zl);
    /* z^2/24 as two doubles from the exact zh^2 */
    two_prod(zh, zh, &q, &qe);
    qe += 2.0 * zh * zl;
    const double q24 = q * (1.0 / 24.0);
    two_prod(q24, 24.0, &m, &me);
    const double q24l = (((q - m) - me) + qe) * (1.0 / 24.0);
    double p = SIN_COS_COEF[18];
    for (int n = 16; n >= 6; n -= 2) p = SIN_COS_COEF[n] + zh * p;
    const double rest = ((zh * zh) * zh) * p;
    const double hz = 0.5 * zh;
    const double w = 1.0 - hz;
    const double err = (1.0 - w) - hz;
    double h, e;
    two_sum(w, q24, &h, &e);
    fast_two_sum(h, (err + e) + (((q24l + rest) - 0.5 * zl) - yh * yl), hi, lo);
}

/* sin or cos of x as n says: quadrant n mod 4. */
static double sin_cos_of(double x, int cosine)
{
    if (x != x) return x + x;
    const double ax = x < 0 ? -x : x;
    if (!(ax <= METRIC_MAX_TRIG_ARGUMENT)) return metric_nan();
    if (ax == 0) return cosine ? 1.0 : x; /* keeps the sign of zero */
    double yh, yl;
    const int64_t n = metric_reduce_half_pi(x, 0.0, &yh, &yl) + cosine;
    double h, l;
    if (n & 1)
        metric_cos_reduced(yh, yl, &h, &l);
    else
        metric_sin_reduced(yh, yl, &h, &l);
    const double v = h + l;
    return (n & 2) ? -v : v;
}

double metric_sin(double x) { return sin_cos_of(x, 0); }

double metric_cos(double x) { return sin_cos_of(x, 1); }

void metric_atan_parts(double x, double *hi, double *lo)
{
    const int j = (int)(x * 16.0);
    double th, tl;
    if (j == 0) {
        th = x;
        tl = 0.0;
    } else {
        const double c = (double)j * 0.0625;
        const double num = x - c;
        double p, pe, d, de;
        two_prod(x, c, &p, &pe);
        fast_two_sum(1.0, p, &d, &de);
        de += pe;
        th = num / d;
        double q, qe;
        two_prod(th, d, &q, &qe);
        tl = (((num - q) - qe) - th * de) / d;
    }
    const double z = th * th;
    double a = ATAN_COEF[7];
    for (int k = 6; k >= 1; --k) a = ATAN_COEF[k] + z * a;
    double s, e;
    two_sum(ATAN_TABLE[j][0], th, &s, &e);
    const double rest = e + (ATAN_TABLE[j][1] + (tl + (th * z) * a));
    fast_two_sum(s, rest, hi, lo);
}

double metric_atan(double x)
{
    if (x != x) return x + x;
    const double ax = x < 0 ? -x : x;
    double r;
    if (ax <= 1.0) {
        double hi, lo;
        metric_atan_parts(ax, &hi, &lo);
        r = hi + lo;
    } else if (ax < 0x1p500) {
        r = metric_atan2_parts(ax, 0.0, 1.0, 0.0); /* pi/2 - atan(1/ax) */
    } else {
        /* atan(1/ax) = 1/ax, far below half an ulp of pi/2 */
        r = metric_atan2_parts(1.0, 0.0, 0.0, 0.0);
    }
    return (double_bits(x) >> 63) ? -r : r; /* odd, -0 included */
}

double metric_atan2_parts(double yh, double yl, double xh, double xl)
{
    const int neg_x = xh < 0 || (xh == 0 && (double_bits(xh) >> 63));
    const double axh = neg_x ? -xh : xh, axl = neg_x ? -xl : xl;
    const int steep = yh > axh;
    const double nh = steep ? axh : yh, nl = steep ? axl : yl;
    const double dh = steep ? yh : axh, dl = steep ? yl : axl;
    /* q = n / d = qh + ql; qh <= 1 as nh <= dh */
    const double qh = nh / dh;
    if (!(qh >= 0 && qh <= 1)) return metric_nan(); /* NaN parts */
    double p, pe;
    two_prod(qh, dh, &p, &pe);
    const double ql = (((nh - p) - pe) + (nl - qh * dl)) / dh;
    double hi, lo;
    metric_atan_parts(qh, &hi, &lo);
    lo += ql / (1.0 + qh * qh);
    if (steep) {
        double s, e;
        two_sum(PI_2_0, -hi, &s, &e);
        fast_two_sum(s, e + (PI_2_1 - lo), &hi, &lo);
    }
    if (!neg_x) return hi + lo;
    double s, e;
    two_sum(PI_0, -hi, &s, &e);
    return s + (e + (PI_1 - lo));
}

double metric_atan2(double y, double x)
{
    if (x != x || y != y) return x + y;
    const double ax = x < 0 ? -x : x, ay = y < 0 ? -y : y;
    const int neg_y = (double_bits(y) >> 63) != 0;
    const double sign_x = (double_bits(x) >> 63) ? -1.0 : 1.0;
    const double inf = toolbox_inf();
    double r;
    if (ay == inf) {
        r = metric_atan2_parts(1.0, 0.0, ax == inf ? sign_x : 0.0, 0.0);
    } else if (ax == inf || (ax == 0 && ay == 0)) {
        r = metric_atan2_parts(0.0, 0.0, sign_x, 0.0); /* 0 or pi */
    } else {
        /* Both scaled by one power of two that brings the larger near 1:
         * exact, but for a smaller one so far below that the quotient
         * underflows either way. */
        const metric_scaled big = scaled_from(ax > ay ? ax : ay);
        double sy = ay, sx = x;
        int64_t e = big.e;
        if (e < -1000) {
            sy *= 0x1p600;
            sx *= 0x1p600;
            e += 600;
        } else if (e > 1000) {
            sy *= 0x1p-600;
            sx *= 0x1p-600;
            e -= 600;
        }
        sy *= pow2(-e);
        sx *= pow2(-e);
        r = metric_atan2_parts(sy, 0.0, sx, 0.0);
    }
    return neg_y ? -r : r;
}
