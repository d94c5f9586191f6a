/*
 * The points of greedy_routes and the distance between two of them.
 *
 * X is n-by-d, column-major (coordinate c of node v at X[v + c*n]). Metrics:
 *   euclidean   any d >= 1: s = 0; for c = 0 .. d-1 { t = xa_c - xb_c;
 *               s = s + t*t; } sqrt(s), in that order, as
 *               sqrt(sum((X(a,:) - X(b,:)).^2)) computes it;
 *   hyperbolic  d = 2, polar coordinates (r, theta) in the hyperbolic plane
 *               of curvature -1;
 *   sphere      d = 3, unit vectors, the great-circle distance.
 * greedy_routes_dist(p, a, b) is the one function every distance of the
 * module comes from, a always first.
 */
#ifndef TOOLBOX_GREEDY_ROUTES_METRIC_H
#define TOOLBOX_GREEDY_ROUTES_METRIC_H

#include <stdint.h>

#include "compiler.h"

#if !TOOLBOX_HAVE_SSE2
#include <math.h>
#endif

enum greedy_routes_metric {
    GREEDY_ROUTES_EUCLIDEAN = 0,
    GREEDY_ROUTES_HYPERBOLIC = 1,
    GREEDY_ROUTES_SPHERE = 2,
};

struct greedy_routes_points {
    const double *X; /* n-by-d coordinates */
    uint64_t n, d;
    int metric; /* a greedy_routes_metric */
};

static inline double greedy_routes_sqrt(double s)
{
#if TOOLBOX_HAVE_SSE2
    return _mm_cvtsd_f64(_mm_sqrt_sd(_mm_setzero_pd(), _mm_set_sd(s)));
#else
    return sqrt(s);
#endif
}

static inline double greedy_routes_euclidean(const double *X, uint64_t n, uint64_t d, uint64_t a,
                                             uint64_t b)
{
    double s = 0.0;
    for (uint64_t c = 0; c < d; ++c) {
        const double t = X[a + c * n] - X[b + c * n];
        s = s + t * t;
    }
    return greedy_routes_sqrt(s);
}

static inline double greedy_routes_dist(const greedy_routes_points *p, uint64_t a, uint64_t b)
{
    return greedy_routes_euclidean(p->X, p->n, p->d, a, b);
}

#endif
