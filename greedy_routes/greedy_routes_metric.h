/*
 * The points of greedy_routes and the distance between two of them, from
 * the shared room metric/ (IEEE basic operations only: the same bits on
 * every platform).
 *
 * X is n-by-d, column-major (coordinate c of node v at X[v + c*n]). Metrics:
 *   euclidean   any d >= 1: metric_euclidean, s = 0; for c = 0 .. d-1
 *               { t = xa_c - xb_c; s = s + t*t; } sqrt(s), in that order, as
 *               sqrt(sum((X(a,:) - X(b,:)).^2)) computes it;
 *   hyperbolic  d = 2, polar coordinates (r, theta) in the hyperbolic plane
 *               of curvature -1: metric_hyperbolic_prepared on the points
 *               prepared once per call (the bits of metric_hyperbolic);
 *   sphere      d = 3, unit vectors: metric_sphere, the great-circle
 *               distance.
 * greedy_routes_dist(p, a, b) is the one function every distance of the
 * module comes from, a always first.
 */
#ifndef TOOLBOX_GREEDY_ROUTES_METRIC_H
#define TOOLBOX_GREEDY_ROUTES_METRIC_H

#include <stdint.h>

#include "metric.h"

enum greedy_routes_metric {
    GREEDY_ROUTES_EUCLIDEAN = 0,
    GREEDY_ROUTES_HYPERBOLIC = 1,
    GREEDY_ROUTES_SPHERE = 2,
};

struct greedy_routes_points {
    const double *X; /* n-by-d coordinates */
    uint64_t n, d;
    int metric;                         /* a greedy_routes_metric */
    const metric_hyperbolic_point *hyp; /* 'hyperbolic': n prepared points */
};

/* The prepared points of 'hyperbolic' (hyp, n entries). */
static inline void greedy_routes_prepare(const double *X, uint64_t n, metric_hyperbolic_point *hyp)
{
    for (uint64_t v = 0; v < n; ++v) hyp[v] = metric_hyperbolic_prepare(X[v], X[v + n]);
}

static inline double greedy_routes_dist(const greedy_routes_points *p, uint64_t a, uint64_t b)
{
    switch (p->metric) {
    case GREEDY_ROUTES_HYPERBOLIC:
        return metric_hyperbolic_prepared(p->hyp + a, p->hyp + b);
    case GREEDY_ROUTES_SPHERE:
        return metric_sphere(p->X + a, p->X + b, p->n);
    default:
        return metric_euclidean(p->X + a, p->X + b, p->d, p->n);
    }
}

#endif
