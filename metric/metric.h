/*
 * metric.h: distances between nodes given by coordinates, and the
 * elementary functions they need, computed from IEEE basic operations only
 * (+ - * / sqrt and comparisons, each rounded to nearest on its own; no
 * libm call, no fused multiply-add, no long double), so that every platform
 * gives the same bits.
 *
 * Names and terms:
 *   metric_      the prefix of this room.
 *   X            coordinates, n-by-d, column-major: coordinate k of node a
 *                at X[a + k n]; the functions take a pointer to a node's
 *                first coordinate and the stride n between coordinates.
 *   euclidean    sqrt(sum_k (xa_k - xb_k)^2), summed in the order
 *                k = 0 .. d-1, as sqrt(sum((X(a,:) - X(b,:)).^2)) does in
 *                MATLAB and Octave: the same bits.
 *   hyperbolic   the distance in the hyperbolic plane of curvature -1
 *                between the points (r1, theta1) and (r2, theta2) in polar
 *                coordinates (the native disk model): cosh d = cosh r1 cosh r2
 *                - sinh r1 sinh r2 cos(theta1 - theta2).
 *   prepared     the per-node values of the hyperbolic distance (r, theta,
 *                sinh r), computed once per node; the distance from two
 *                prepared points has the bits of the plain form.
 *   sphere       the great-circle distance (angle, in radians) between two
 *                vectors of R^3, meant to be unit vectors.
 *   ulp          the spacing of the doubles at the exact result; errors are
 *                measured against mpmath (tests/metric).
 *
 * Accuracy: each function rounds once a value it has formed to about
 * 2^-57 (its file gives the argument), so its error is 0.5 ulp and a few
 * hundredths; the largest errors measured against mpmath's exact values,
 * on about 1.7 million random and adversarial arguments in all
 * (tests/metric/, whose test fails past 0.6 ulp), are
 *   metric_exp 0.522, metric_log 0.526, metric_log1p 0.514,
 *   metric_sinh 0.515, metric_sin 0.538, metric_cos 0.534,
 *   metric_atan 0.500, metric_atan2 0.501 (ulp),
 *   metric_hyperbolic 0.533 ulp, metric_sphere 0.500 ulp,
 * subnormal results included (rounded once too).
 *
 * Domains and special values. NaN in gives NaN out. The hyperbolic
 * distance takes 0 <= r <= METRIC_MAX_RADIUS (2^20) and |theta| <=
 * METRIC_MAX_ANGLE (2^29 radians; there the reduction of theta1 - theta2
 * by multiples of pi/2 is exact to 2^-119); any other radius or angle
 * (negative, larger, infinite) gives NaN, which the callers rule out by
 * their checks. The sphere distance is the angle between any two vectors
 * of finite, nonzero length (their lengths change no bit); a zero or an
 * infinite vector gives NaN. metric_sin and metric_cos take |x| <=
 * METRIC_MAX_TRIG_ARGUMENT (2^30), NaN beyond. The elementary functions
 * give C99's values at zeros (with their signs) and infinities. The
 * euclidean distance is plain IEEE arithmetic (Inf and NaN as IEEE gives
 * them).
 *
 * Cost, one thread of this machine (bench/metric_bench.cpp): about 190 ns
 * for a prepared hyperbolic distance (2 to 2.5 times the same formula
 * through libm's cosh and acosh), 260 ns plain, 120 ns for the sphere
 * distance, 20 to 45 ns for an elementary function.
 */
#ifndef TOOLBOX_METRIC_H
#define TOOLBOX_METRIC_H

#include <stdint.h>

#include "compiler.h"

#define METRIC_MAX_RADIUS 1048576.0
#define METRIC_MAX_ANGLE 536870912.0
#define METRIC_MAX_TRIG_ARGUMENT 1073741824.0

/* sqrt(sum_k (xa[k stride] - xb[k stride])^2), k = 0 .. d-1 in order. */
static inline double metric_euclidean(const double *xa, const double *xb, uint64_t d, uint64_t stride)
{
    double s = 0.0;
    for (uint64_t k = 0; k < d; ++k) {
        const double t = xa[k * stride] - xb[k * stride];
        s = s + t * t;
    }
    return toolbox_sqrt(s);
}

typedef struct metric_hyperbolic_point {
    double r;     /* radius */
    double theta; /* angle */
    /* sinh r = (sinh_hi + sinh_lo) 2^sinh_e, 1 <= sinh_hi < 2 (or 0); NaN
     * in sinh_hi off the domain */
    double sinh_hi, sinh_lo;
    int64_t sinh_e;
} metric_hyperbolic_point;

/* The hyperbolic distance of (r1, theta1) and (r2, theta2). */
double metric_hyperbolic(double r1, double theta1, double r2, double theta2);

/* One node's values for metric_hyperbolic_prepared. */
metric_hyperbolic_point metric_hyperbolic_prepare(double r, double theta);

/* The hyperbolic distance of two prepared points: the bits of
 * metric_hyperbolic(a->r, a->theta, b->r, b->theta). */
double metric_hyperbolic_prepared(const metric_hyperbolic_point *a, const metric_hyperbolic_point *b);

/* The great-circle distance of u and v, coordinates u[0], u[stride],
 * u[2 stride] (and v's alike). */
double metric_sphere(const double *u, const double *v, uint64_t stride);

/* The elementary functions. */
double metric_exp(double x);
double metric_log(double x);
double metric_log1p(double x);
double metric_sinh(double x);
double metric_sin(double x);
double metric_cos(double x);
double metric_atan(double x);
double metric_atan2(double y, double x);

#endif
