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
    const float *key;                   /* 'hyperbolic': 4n values for greedy_routes_key, or null */
};

/*
 * Telling far neighbours apart cheaply (the pairs form, which scans the
 * neighbours of every node a route passes, hubs of thousands included).
 * greedy_routes_key(p, v, tv, &err) is a value that grows with dist(v, t),
 * within err of an exact such value: for 'hyperbolic', cosh d = cosh rv
 * cosh rt - sinh rv sinh rt (cos thv cos tht + sin thv sin tht) from the
 * per-node values of greedy_routes_prepare_keys; for 'sphere', -u.v. After
 * the exact distance d of the best neighbour so far (key k, error e),
 * greedy_routes_key_bound gives U such that a neighbour with key - err > U
 * has a computed distance strictly above d, so the scan skips it without
 * computing its distance: the same choice, the same bits.
 *
 * Why. Hyperbolic: the per-node values are kept as floats (16 bytes a
 * node, so that more of them stay in cache while a hub's neighbours are
 * scanned), each within 2^-24 (and a few u) of its exact value, and the key
 * is formed from them in double: within 2^-21 (cosh cosh + sinh sinh) of
 * cosh of the exact distance; err is 2^-19 (cosh cosh + sinh sinh). A
 * skipped v has cosh dv > cosh db (1 + delta), delta = 2^-40 (d + 1), so dv
 * exceeds db by at least delta / 2 (cosh(y + D) - cosh y <= cosh(y + D)
 * D); the distances are computed within 2u of the exact ones (metric.h:
 * below 0.6 ulp; the argument holds up to 4 ulp, 8u), and delta / 2
 * exceeds those errors many times over. Floats overflow past cosh 88, so
 * no keys are made when a radius exceeds 80 (every distance is then
 * computed). Sphere: the rows are unit vectors within 1e-12, so u.v is
 * within 2.1e-12 of the cosine of the angle; a key above -u.v(best) +
 * 2^-30 leaves an angle larger by 9e-10, far beyond the 16u pi of two
 * computed angles.
 */
#define GREEDY_ROUTES_KEY_MAX_RADIUS 80.0

/* The per-node values (cosh r, sinh r, cos theta, sin theta) of
 * 'hyperbolic' into key (4n entries); false, and nothing written, when a
 * radius exceeds GREEDY_ROUTES_KEY_MAX_RADIUS. */
static inline bool greedy_routes_prepare_keys(const double *X, uint64_t n, float *key)
{
    for (uint64_t v = 0; v < n; ++v)
        if (!(X[v] <= GREEDY_ROUTES_KEY_MAX_RADIUS)) return false;
    for (uint64_t v = 0; v < n; ++v) {
        const double e = metric_exp(X[v]);
        key[4 * v] = (float)(0.5 * (e + 1.0 / e));
        key[4 * v + 1] = (float)metric_sinh(X[v]);
        key[4 * v + 2] = (float)metric_cos(X[v + n]);
        key[4 * v + 3] = (float)metric_sin(X[v + n]);
    }
    return true;
}

/* Whether the pairs form may use keys with these points. */
static inline bool greedy_routes_has_keys(const greedy_routes_points *p)
{
    return p->metric == GREEDY_ROUTES_SPHERE ||
           (p->metric == GREEDY_ROUTES_HYPERBOLIC && p->key != nullptr);
}

static inline double greedy_routes_key(const greedy_routes_points *p, uint64_t v, uint64_t t, double *err)
{
    if (p->metric == GREEDY_ROUTES_SPHERE) {
        const double *X = p->X;
        const uint64_t n = p->n;
        *err = 0.0;
        return -(X[v] * X[t] + X[v + n] * X[t + n] + X[v + 2 * n] * X[t + 2 * n]);
    }
    const float *a = p->key + 4 * v, *b = p->key + 4 * t;
    const double cc = (double)a[0] * (double)b[0], ss = (double)a[1] * (double)b[1];
    *err = 0x1p-19 * (cc + ss);
    return cc - ss * ((double)a[2] * (double)b[2] + (double)a[3] * (double)b[3]);
}

/* A hint: v's key values will be read soon. */
static inline void greedy_routes_key_prefetch(const greedy_routes_points *p, uint64_t v)
{
    if (p->metric == GREEDY_ROUTES_SPHERE)
        toolbox_prefetch(p->X + v);
    else
        toolbox_prefetch(p->key + 4 * v);
}

static inline double greedy_routes_key_bound(const greedy_routes_points *p, double key, double err,
                                             double d)
{
    if (p->metric == GREEDY_ROUTES_SPHERE) return key + 0x1p-30;
    return (key + err) * (1.0 + 0x1p-40 * (d + 1.0));
}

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
