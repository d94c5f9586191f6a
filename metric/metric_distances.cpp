/*
 * metric_distances.cpp: the hyperbolic and the great-circle distance.
 *
 * Hyperbolic plane, curvature -1, polar coordinates (r, theta):
 *   cosh d = cosh r1 cosh r2 - sinh r1 sinh r2 cos(theta1 - theta2).
 * With cosh(r1 - r2) = cosh r1 cosh r2 - sinh r1 sinh r2 and
 * cosh x = 1 + 2 sinh^2(x/2) this is, with no cancellation left,
 *   A = sinh^2(d/2) = sinh^2((r1 - r2)/2) + sinh r1 sinh r2 sin^2(delta/2),
 * delta = theta1 - theta2, a sum of two terms that are never negative.
 * A is formed as (h + l) 2^e (metric_scaled2: two-doubles with an
 * exponent of their own), so that radii of several hundred (sinh r1
 * sinh r2 beyond the doubles) and tiny angles neither overflow nor
 * underflow, and so that A keeps about 2^-57 of relative accuracy: sinh and
 * sin come as two-doubles good to about 2^-58, (r1 - r2)/2 and delta are
 * the exact differences as two doubles (two_sum, halved exactly), and the
 * products and the sum of the two non-negative terms lose only about
 * 2^-104 each. Then d = 2 asinh(sqrt A), taken as
 *   A < 2^-60:      d = 2 sqrt A (the next term, A/6, is below 2^-62);
 *   A > 2^60:       d = log(4A) (e^d = 4A + 2 + O(1/A): the rest is below
 *                   2^-61 while d > 43);
 *   otherwise:      d = log1p(2A + 2 sqrt(A (1 + A))), the same as
 *                   log((sqrt A + sqrt(1 + A))^2), with the argument
 *                   formed as a two-double and log1p's condition
 *                   w / ((1 + w) log1p w) at most 1;
 * each ends in one rounding of a value good to about 2^-57, so d is within
 * 0.5 ulp and a few hundredths (measured below 0.54 ulp, tests/metric).
 * delta is reduced by pi/2 (metric_trig.cpp): sin^2(delta/2) is the square
 * of the sine or cosine of the reduced angle, whichever its quadrant asks.
 * The prepared form holds r, theta and sinh r (a two-double with its
 * exponent) of one node; the plain form prepares both ends and calls it,
 * so both give the same bits. Every step is symmetric in the two ends
 * (exact differences change sign, products commute), so d(a, b) = d(b, a).
 *
 * Sphere: the angle between u and v is atan2(|u x v|, u . v), which needs
 * no unit length (rounding in the coordinates' lengths changes nothing) and
 * is well conditioned everywhere given accurate |u x v| and u . v; near 0
 * and pi the angle is |u x v| / |u . v| or pi less it, and near pi/2 it is
 * pi/2 less u . v, so relative errors in the two become relative errors of
 * the angle at most. u . v is summed from exact products (two_prod,
 * two_sum) as a two-double. The cross product is taken as u x w, w = u - v
 * where u . v >= 0 and w = u + v where it is negative (the same vector up
 * to its sign, as u x u = 0): w is the exact sum as two-doubles, small for
 * nearby or nearly antipodal points, and each component of u x w comes from
 * exact products, so |u x v| keeps its relative accuracy where the direct
 * formula would cancel. Its length is the root of a two-double sum of
 * exact squares, corrected by one Newton step, and atan2 takes the
 * two-doubles (metric_atan2_parts): measured within 0.5 ulp and a few
 * thousandths. The points are put in one order first (by their bits), so
 * d(u, v) = d(v, u) exactly.
 */
#include "metric.h"
#include "metric_float.h"

static int radius_ok(double r) { return r >= 0 && r <= METRIC_MAX_RADIUS; }

static int angle_ok(double theta) { return theta >= -METRIC_MAX_ANGLE && theta <= METRIC_MAX_ANGLE; }

metric_hyperbolic_point metric_hyperbolic_prepare(double r, double theta)
{
    metric_hyperbolic_point p;
    p.r = r;
    p.theta = theta;
    if (radius_ok(r) && angle_ok(theta)) {
        const metric_scaled2 s = metric_sinh_scaled(r, 0.0);
        p.sinh_hi = s.h;
        p.sinh_lo = s.l;
        p.sinh_e = s.e;
    } else {
        p.sinh_hi = metric_nan();
        p.sinh_lo = 0;
        p.sinh_e = 0;
    }
    return p;
}

/* sin^2((th + tl) / 2). */
static metric_scaled2 half_angle_sine_squared(double th, double tl)
{
    double yh, yl, h, l;
    const int64_t n = metric_reduce_half_pi(0.5 * th, 0.5 * tl, &yh, &yl);
    if (n & 1)
        metric_cos_reduced(yh, yl, &h, &l);
    else
        metric_sin_reduced(yh, yl, &h, &l);
    if (h < 0) {
        h = -h;
        l = -l;
    }
    const metric_scaled2 s = scaled2_from(h, l);
    return scaled2_mul(s, s);
}

static metric_scaled2 point_sinh(const metric_hyperbolic_point *a)
{
    metric_scaled2 s;
    s.h = a->sinh_hi;
    s.l = a->sinh_lo;
    s.e = a->sinh_e;
    return s;
}

double metric_hyperbolic_prepared(const metric_hyperbolic_point *a, const metric_hyperbolic_point *b)
{
    if (a->sinh_hi != a->sinh_hi || b->sinh_hi != b->sinh_hi) return metric_nan();
    double dh, dl;
    two_sum(a->theta, -b->theta, &dh, &dl);
    const metric_scaled2 s2 = half_angle_sine_squared(dh, dl);
    const metric_scaled2 cross = scaled2_mul(scaled2_mul(point_sinh(a), point_sinh(b)), s2);
    /* (r1 - r2) / 2 exactly, as two doubles */
    double gh, gl;
    two_sum(a->r, -b->r, &gh, &gl);
    gh *= 0.5;
    gl *= 0.5;
    if (gh < 0) {
        gh = -gh;
        gl = -gl;
    }
    const metric_scaled2 sh = metric_sinh_scaled(gh, gl);
    const metric_scaled2 A = scaled2_add(scaled2_mul(sh, sh), cross);
    if (A.h == 0) return 0.0;
    if (A.e < -60) {
        /* d = 2 sqrt(A): the root of the two-double, one rounding */
        double m = A.h, ml = A.l;
        int64_t e = A.e;
        if (e & 1) {
            m *= 2.0;
            ml *= 2.0;
            --e;
        }
        const double rh = toolbox_sqrt(m);
        double r2, r2e;
        two_prod(rh, rh, &r2, &r2e);
        const double rl = (((m - r2) - r2e) + ml) / (2.0 * rh);
        double dh, dl;
        fast_two_sum(rh, rl, &dh, &dl);
        return scaled2_to_double(dh, dl, e / 2 + 1);
    }
    if (A.e > 60) return metric_log_scaled(A.h, A.e + 2, A.l / A.h);
    /* w = 2 (x + sqrt(x + x^2)) as two doubles: x^2 exact, x + x^2 and
     * its root (one Newton step from the rounded root) to about 2^-104,
     * then log1p of the two. */
    const double f = pow2(A.e);
    const double x = A.h * f, xl = A.l * f;
    double x2, x2e, th, tl;
    two_prod(x, x, &x2, &x2e);
    two_sum(x, x2, &th, &tl);
    tl += x2e + xl * (1.0 + 2.0 * x);
    const double rh = toolbox_sqrt(th);
    double r2, r2e;
    two_prod(rh, rh, &r2, &r2e);
    const double rl = (((th - r2) - r2e) + tl) / (2.0 * rh);
    double wh, wl;
    two_sum(x, rh, &wh, &wl);
    wl += rl + xl;
    return metric_log1p_parts(2.0 * wh, 2.0 * wl);
}

double metric_hyperbolic(double r1, double theta1, double r2, double theta2)
{
    const metric_hyperbolic_point a = metric_hyperbolic_prepare(r1, theta1);
    const metric_hyperbolic_point b = metric_hyperbolic_prepare(r2, theta2);
    return metric_hyperbolic_prepared(&a, &b);
}

/* a . b = hi + lo, summed from exact products (two_prod, two_sum): the
 * error is a few units of 2^-106 of the terms. */
static void dot_parts(const double *a, const double *b, double *hi, double *lo)
{
    double p0, e0, p1, e1, p2, e2, s, t, s2, t2;
    two_prod(a[0], b[0], &p0, &e0);
    two_prod(a[1], b[1], &p1, &e1);
    two_prod(a[2], b[2], &p2, &e2);
    two_sum(p0, p1, &s, &t);
    two_sum(s, p2, &s2, &t2);
    fast_two_sum(s2, (t + t2) + ((e0 + e1) + e2), hi, lo);
}

/* x1 y2 - x2 y1 = hi + lo from exact products. */
static void cross_term(double x1, double y2, double x2, double y1, double *hi, double *lo)
{
    double p, pe, q, qe, s, t;
    two_prod(x1, y2, &p, &pe);
    two_prod(x2, y1, &q, &qe);
    two_sum(p, -q, &s, &t);
    fast_two_sum(s, t + (pe - qe), hi, lo);
}

/* u before v in the order of their coordinates' bit patterns. */
static int comes_first(const double *u, const double *v)
{
    for (int i = 0; i < 3; ++i)
        if (double_bits(u[i]) != double_bits(v[i])) return double_bits(u[i]) < double_bits(v[i]);
    return 1;
}

double metric_sphere(const double *u, const double *v, uint64_t stride)
{
    double a[3] = {u[0], u[stride], u[2 * stride]};
    double b[3] = {v[0], v[stride], v[2 * stride]};
    /* The same operations whichever point comes first: d(u, v) = d(v, u). */
    if (!comes_first(a, b))
        for (int i = 0; i < 3; ++i) {
            const double t = a[i];
            a[i] = b[i];
            b[i] = t;
        }
    for (int i = 0; i < 3; ++i)
        if (a[i] != a[i] || b[i] != b[i]) return a[i] + b[i];
    /* Each vector scaled by a power of two that brings its largest
     * component into [1, 2) (exact, the angle unchanged): every product
     * below stays in range whatever the lengths. Infinite or zero vectors
     * have no direction: NaN. */
    double *ends[2] = {a, b};
    for (int t = 0; t < 2; ++t) {
        double *w = ends[t];
        double big = 0;
        for (int i = 0; i < 3; ++i) {
            const double c = w[i] < 0 ? -w[i] : w[i];
            if (c > big) big = c;
        }
        if (big == 0 || big == toolbox_inf()) return metric_nan();
        const int64_t e = scaled_from(big).e;
        for (int i = 0; i < 3; ++i) w[i] = scale_by(w[i], -e);
    }
    double xh, xl;
    dot_parts(a, b, &xh, &xl);
    /* w = a - b where a . b >= 0, a + b where it is negative, as
     * two-doubles (exact), and c = a x w = -+(a x b), whose length is all
     * the angle needs: the cross product of the heads from exact products,
     * that of the tails (below 2^-53 of it) in plain arithmetic. */
    const double sg = xh >= 0 ? -1.0 : 1.0;
    double wh[3], wl[3];
    for (int i = 0; i < 3; ++i) two_sum(a[i], sg * b[i], &wh[i], &wl[i]);
    double ch[3], cl[3];
    for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3, k = (i + 2) % 3;
        cross_term(a[j], wh[k], a[k], wh[j], &ch[i], &cl[i]);
        cl[i] += a[j] * wl[k] - a[k] * wl[j];
    }
    /* Tiny components (points within 2^-500 of each other or of antipodes)
     * are scaled up by 2^600 first, so that their squares do not underflow;
     * the scaling is exact both ways. */
    double big = 0;
    for (int i = 0; i < 3; ++i) {
        const double ac = ch[i] < 0 ? -ch[i] : ch[i];
        if (ac > big) big = ac;
    }
    const int tiny = big < 0x1p-500;
    if (tiny)
        for (int i = 0; i < 3; ++i) {
            ch[i] *= 0x1p600;
            cl[i] *= 0x1p600;
        }
    /* |c|^2 = sh + sl from exact squares of the heads, 2 ch cl beside */
    double sh = 0, sl = 0;
    for (int i = 0; i < 3; ++i) {
        double p, pe, t;
        two_prod(ch[i], ch[i], &p, &pe);
        two_sum(sh, p, &sh, &t);
        sl += t + (pe + 2.0 * ch[i] * cl[i]);
    }
    fast_two_sum(sh, sl, &sh, &sl);
    /* |c| = yh + yl: the root of the head, corrected by one Newton step */
    double yh = toolbox_sqrt(sh), yl = 0;
    if (yh > 0) {
        double q, qe;
        two_prod(yh, yh, &q, &qe);
        yl = (((sh - q) - qe) + sl) / (2.0 * yh);
    }
    if (tiny) {
        /* d = atan2(y, x) with y below 2^-490 |x| (|x| >= 1 after the
         * scaling): atan(y/|x|) = y/|x|, or pi less it */
        const double ratio = scaled_to_double(yh / (xh < 0 ? -xh : xh), -600);
        if (xh > 0) return ratio;
        return metric_atan2_parts(0.0, 0.0, -1.0, 0.0) - ratio;
    }
    return metric_atan2_parts(yh, yl, xh, xl);
}
