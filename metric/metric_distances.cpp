/*
 * metric_distances.cpp: the hyperbolic and the great-circle distance.
 *
 * Hyperbolic plane, curvature -1, polar coordinates (r, theta):
 *   cosh d = cosh r1 cosh r2 - sinh r1 sinh r2 cos(theta1 - theta2).
 * With cosh(r1 - r2) = cosh r1 cosh r2 - sinh r1 sinh r2 and
 * cosh x = 1 + 2 sinh^2(x/2) this is, with no cancellation left,
 *   A = sinh^2(d/2) = sinh^2((r1 - r2)/2) + sinh r1 sinh r2 sin^2(delta/2),
 * delta = theta1 - theta2, a sum of two terms that are never negative.
 * A is formed as m 2^e (metric_scaled), so that radii of several hundred
 * (sinh r1 sinh r2 beyond the doubles) and tiny angles do not overflow or
 * underflow. Then d = 2 asinh(sqrt A), taken as
 *   A < 2^-60:      d = 2 sqrt A (the next term, A/6, is below 2^-62);
 *   A > 2^60:       d = log(4A) (e^d = 4A + 2 + O(1/A): the rest is below
 *                   2^-61 while d > 43);
 *   otherwise:      d = log1p(2A + 2 sqrt(A (1 + A))), the same as
 *                   log((sqrt A + sqrt(1 + A))^2), with log1p's condition
 *                   w / ((1 + w) log1p w) at most 1.
 * delta is the exact difference theta1 - theta2 as two doubles (two_sum),
 * halved exactly and reduced by pi/2 (metric_trig.cpp): sin^2(delta/2) is
 * the square of the sine or cosine of the reduced angle, whichever its
 * quadrant asks. The prepared form holds r, theta and sinh r of one node;
 * the plain form prepares both ends and calls it, so both give the same
 * bits.
 *
 * Sphere: the angle between u and v is atan2(|u x v|, u . v), which needs
 * no unit length (rounding in the coordinates' lengths changes nothing) and
 * is well conditioned everywhere given accurate |u x v| and u . v. The dot
 * product is summed from exact products (two_prod, two_sum): its error is
 * about one rounding of the exact value. The cross product is taken as
 * (u - v) x v where u . v >= 0 and as u x (u + v) where it is negative (the
 * same vector, as v x v = u x u = 0): for nearby or nearly antipodal
 * points the small difference or sum is formed first, exactly or with one
 * rounding of a small number, so |u x v| keeps its relative accuracy where
 * the direct formula would cancel.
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
        const metric_scaled s = metric_sinh_scaled(r);
        p.sinh_m = s.m;
        p.sinh_e = s.e;
    } else {
        p.sinh_m = metric_nan();
        p.sinh_e = 0;
    }
    return p;
}

/* sin^2((th + tl) / 2) as m 2^e. */
static metric_scaled half_angle_sine_squared(double th, double tl)
{
    double yh, yl;
    const int64_t n = metric_reduce_half_pi(0.5 * th, 0.5 * tl, &yh, &yl);
    double s = (n & 1) ? metric_cos_reduced(yh, yl) : metric_sin_reduced(yh, yl);
    if (s < 0) s = -s;
    const metric_scaled ss = scaled_from(s);
    return scaled_mul(ss, ss);
}

double metric_hyperbolic_prepared(const metric_hyperbolic_point *a, const metric_hyperbolic_point *b)
{
    if (a->sinh_m != a->sinh_m || b->sinh_m != b->sinh_m) return metric_nan();
    double dh, dl;
    two_sum(a->theta, -b->theta, &dh, &dl);
    const metric_scaled s2 = half_angle_sine_squared(dh, dl);
    metric_scaled p;
    p.m = a->sinh_m;
    p.e = a->sinh_e;
    metric_scaled q;
    q.m = b->sinh_m;
    q.e = b->sinh_e;
    const metric_scaled cross = scaled_mul(scaled_mul(p, q), s2);
    const double half_gap = 0.5 * (a->r - b->r);
    const metric_scaled sh = metric_sinh_scaled(half_gap < 0 ? -half_gap : half_gap);
    const metric_scaled A = scaled_add(scaled_mul(sh, sh), cross);
    if (A.m == 0) return 0.0;
    if (A.e < -60) {
        /* d = 2 sqrt(A) */
        double m = A.m;
        int64_t e = A.e;
        if (e & 1) {
            m *= 2.0;
            --e;
        }
        return scaled_to_double(toolbox_sqrt(m), e / 2 + 1);
    }
    if (A.e > 60) return metric_log_scaled(A.m, A.e + 2, 0.0);
    const double x = A.m * pow2(A.e);
    const double w = 2.0 * (x + toolbox_sqrt(x * (1.0 + x)));
    return metric_log1p(w);
}

double metric_hyperbolic(double r1, double theta1, double r2, double theta2)
{
    const metric_hyperbolic_point a = metric_hyperbolic_prepare(r1, theta1);
    const metric_hyperbolic_point b = metric_hyperbolic_prepare(r2, theta2);
    return metric_hyperbolic_prepared(&a, &b);
}

/* a . b summed from exact products. */
static double exact_ish_dot(const double *a, const double *b)
{
    double p0, e0, p1, e1, p2, e2, s, t, s2, t2;
    two_prod(a[0], b[0], &p0, &e0);
    two_prod(a[1], b[1], &p1, &e1);
    two_prod(a[2], b[2], &p2, &e2);
    two_sum(p0, p1, &s, &t);
    two_sum(s, p2, &s2, &t2);
    return s2 + ((t + t2) + ((e0 + e1) + e2));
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
    const double dot = exact_ish_dot(a, b);
    double c[3];
    if (dot >= 0) {
        const double w[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
        c[0] = w[1] * b[2] - w[2] * b[1];
        c[1] = w[2] * b[0] - w[0] * b[2];
        c[2] = w[0] * b[1] - w[1] * b[0];
    } else {
        const double w[3] = {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
        c[0] = a[1] * w[2] - a[2] * w[1];
        c[1] = a[2] * w[0] - a[0] * w[2];
        c[2] = a[0] * w[1] - a[1] * w[0];
    }
    /* Tiny components (points within 2^-500 of each other or of antipodes)
     * are scaled up by 2^600 first, so that their squares do not underflow;
     * the scaling is exact both ways. */
    double big = 0;
    for (int i = 0; i < 3; ++i) {
        const double ac = c[i] < 0 ? -c[i] : c[i];
        if (ac > big) big = ac;
    }
    const int tiny = big < 0x1p-500;
    if (tiny)
        for (int i = 0; i < 3; ++i) c[i] *= 0x1p600;
    double y = toolbox_sqrt((c[0] * c[0] + c[1] * c[1]) + c[2] * c[2]);
    if (tiny) y = scaled_to_double(y, -600);
    if (y == 0 && dot == 0) return metric_nan(); /* a zero vector */
    return metric_atan2(y, dot);
}
