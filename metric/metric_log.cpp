/*
 * metric_log.cpp: log and log1p from basic operations.
 *
 * log(m 2^e), 1 <= m < 2: with f = m (or m/2 and e + 1 when m > sqrt 2),
 * 1/sqrt 2 <= f <= sqrt 2, u = f - 1 is exact (Sterbenz) and
 *   log f = 2 atanh s = u - (u s - 2 s^3 (1/3 + s^2/5 + ... + s^20/23)),
 *   s = u / (2 + u), |s| <= 0.1716,
 * since 2s = u - us. The terms left out are below 2 s^25/25 < s 2^-62.
 * u s = u^2 / (2 + u) (at most 0.21 |u|) is formed as two doubles from the
 * exact u^2 and 2 + u; the series part is at most u^2/12 < 0.015 |u|, so
 * its roundings count 2^-6. e log 2 = e LN2_0 + e LN2_1 with LN2_0 of 30
 * bits (exact for |e| < 2^23); e LN2_0 + u - (u s)'s head is summed with
 * its rounding errors kept (two_sum) and everything else added to them
 * before the one final rounding: log to about 2^-60 beside the rounding,
 * measured below 0.53 ulp (tests/metric).
 *
 * log1p w: z = 1 + w rounded and its exact error c = w - (z - 1) (Dekker's
 * sum, 1 or w the larger); log(1 + w) = log z + log(1 + c/z) = log z + c/z
 * to within (c/z)^2 < 2^-106; c/z joins the corrections of log z above
 * (and so does the tail of a two-double w, metric_log1p_parts). There
 * c/z is below 2^-33 of the result for |w| >= 2^-20; below that the series
 * w - w^2/2 + w^3/3 - w^4/4 is summed instead.
 */
#include "metric.h"
#include "metric_float.h"

static const double LN2_0 = 0x1.62e42fe800000p-1;
static const double LN2_1 = 0x1.e8e7bcd5e4f1ep-31;
static const double SQRT2 = 0x1.6a09e667f3bcdp+0;

/* 1/(2k+1) for k = 1 .. 11. */
static const double INV_ODD[12] = {
    1.0,
    0x1.5555555555555p-2,
    0x1.999999999999ap-3,
    0x1.2492492492492p-3,
    0x1.c71c71c71c71cp-4,
    0x1.745d1745d1746p-4,
    0x1.3b13b13b13b14p-4,
    0x1.1111111111111p-4,
    0x1.e1e1e1e1e1e1ep-5,
    0x1.af286bca1af28p-5,
    0x1.8618618618618p-5,
    0x1.642c8590b2164p-5,
};

double metric_log_scaled(double m, int64_t e, double corr)
{
    if (m > SQRT2) {
        m *= 0.5;
        ++e;
    }
    const double u = m - 1.0;
    /* u s = u^2 / (2 + u) as two doubles: u^2 and 2 + u exact */
    double u2, u2e, dh, dl, p, pe;
    two_prod(u, u, &u2, &u2e);
    two_sum(2.0, u, &dh, &dl);
    const double inv = 1.0 / dh;
    const double ch = u2 * inv; /* its rounding is what cl keeps */
    two_prod(ch, dh, &p, &pe);
    const double cl = (((u2 - p) - pe) + (u2e - ch * dl)) * inv;
    const double s = u / dh;
    const double z = s * s;
    double q = INV_ODD[11];
    for (int k = 10; k >= 1; --k) q = INV_ODD[k] + z * q;
    const double ed = (double)e;
    double h, l, h2, l2;
    two_sum(ed * LN2_0, u, &h, &l);
    two_sum(h, -ch, &h2, &l2);
    return h2 + ((l + l2) + ((ed * LN2_1 + corr) - (cl - 2.0 * (s * z) * q)));
}

double metric_log(double x)
{
    if (x != x) return x + x;
    if (x < 0) return metric_nan();
    if (x == 0) return -toolbox_inf();
    if (x == toolbox_inf()) return x;
    const metric_scaled s = scaled_from(x);
    return metric_log_scaled(s.m, s.e, 0.0);
}

double metric_log1p_parts(double wh, double wl)
{
    const double aw = wh < 0 ? -wh : wh;
    if (aw < 0x1p-20) {
        /* w - w^2/2 + w^3/3 - w^4/4 (left out: below w 2^-100), w^2 exact;
         * all but w is below 2^-21 w, so the sum rounds once */
        double zh, zl;
        two_prod(wh, wh, &zh, &zl);
        const double rest =
            -0.5 * zh + ((-0.5 * zl + (wh * zh) * (1.0 / 3.0 - 0.25 * wh)) + wl * (1.0 - wh));
        return wh + rest;
    }
    const double z = 1.0 + wh;
    const double c = aw <= 1.0 ? wh - (z - 1.0) : 1.0 - (z - wh);
    const metric_scaled s = scaled_from(z);
    return metric_log_scaled(s.m, s.e, (c + wl) / z);
}

double metric_log1p(double w)
{
    if (w != w) return w + w;
    if (w < -1.0) return metric_nan();
    if (w == -1.0) return -toolbox_inf();
    if (w == toolbox_inf()) return w;
    /* Tiny w: log1p w = w (1 - w/2 + ...) rounds to w below 2^-54. */
    const double aw = w < 0 ? -w : w;
    if (aw < 0x1p-54) return w;
    return metric_log1p_parts(w, 0.0);
}
