/*
 * Greedy routes from coordinates, both forms.
 *
 * Targets form, per block of GREEDY_ROUTES_BLOCK targets j: the distance of
 * every node to each j, once (near[v*B + b] = dist(v, j_b), side by side so
 * that a link reads one cache line for all of them); one pass over every
 * node's stored neighbours picks its next hop toward each j from near, with
 * the comparisons of one target's scan done lane by lane
 * (greedy_routes_next_hops); then, per target,
 * every route is resolved once (greedy_routes_resolve): walk forward from a
 * source not yet resolved to the first node whose outcome is known (a last
 * hop into j, a node without a next hop, a resolved node, or a node on the
 * walk itself: a cycle), then unwind, adding each earlier hop on the left.
 * The hop-count column is the memo (0: not yet resolved, -1: on the walk),
 * since a route of length 0 cannot be told from an unknown one by R. So the
 * work per target is n distances, one pass over the links, and at most one
 * more distance (the hop length) per node.
 *
 * Pairs form, per pair (s, t): the route is walked from s, each step reading
 * dist(v, t) of the current node's neighbours only (and of those only the
 * ones a cheap key cannot show to be farther than the best so far:
 * greedy_routes_metric.h), the hop lengths kept in
 * order and added from the target end once the route arrives. Under the
 * loop rule each node passed is stamped with the pair's own number, so a
 * route that comes back to a stamped node has entered a cycle and fails;
 * under the progress rule distances fall strictly and no node comes back.
 *
 * Why the forms agree. Both pick the next hop of k toward j by the same scan
 * of k's stored neighbours over the same bits dist(v, j), apply the progress
 * test to the same dist(k, j), take the same hop lengths dist(k, h) (and
 * dist(k, j) = near[k] for a last hop) and add them in the same order, with
 * the same rule that once the remainder is +Inf no sum is formed. A route
 * fails in one form exactly when it fails in the other: at a node without a
 * next hop, or (loop rule) on entering a cycle, which the targets form sees
 * as a node on its walk (or one resolved to failure) and the pairs form as a
 * stamped node.
 */
#include "greedy_routes.h"

#include "add_in_order.h"
#include "compiler.h"
#include "team_loop.h"

/* Neighbours ahead of the scan whose keys are fetched early: a hub's
 * neighbours lie all over the node arrays. */
#define GREEDY_ROUTES_AHEAD 16

/* ---- Targets form ---- */

void greedy_routes_next_hops(uint64_t n, const uint64_t *ir, const uint64_t *jc, const double *near,
                             uint64_t *next, const uint64_t *j, uint64_t nb, int rule, double inf)
{
    const uint64_t B = GREEDY_ROUTES_BLOCK;
    for (uint64_t k = 0; k < n; ++k) {
        double best[GREEDY_ROUTES_BLOCK];
        uint64_t pick[GREEDY_ROUTES_BLOCK];
        bool met[GREEDY_ROUTES_BLOCK];
        for (uint64_t b = 0; b < B; ++b) {
            best[b] = inf;
            pick[b] = GREEDY_ROUTES_NO_HOP;
            met[b] = false;
        }
        for (uint64_t e = jc[k]; e < jc[k + 1]; ++e) {
            const uint64_t v = ir[e];
            const double *row = near + v * B;
            for (uint64_t b = 0; b < B; ++b) {
                met[b] = met[b] || (b < nb && v == j[b]); /* the target wins whenever it is met */
                if (best[b] > row[b]) {                   /* false for NaN; ties keep the first */
                    best[b] = row[b];
                    pick[b] = v;
                }
            }
        }
        for (uint64_t b = 0; b < nb; ++b) {
            uint64_t h = met[b] ? j[b] : pick[b];
            if (k == j[b]) h = GREEDY_ROUTES_NO_HOP;
            if (rule == GREEDY_ROUTES_PROGRESS && !met[b] && !(best[b] < near[k * B + b]))
                h = GREEDY_ROUTES_NO_HOP;
            next[b * n + k] = h;
        }
    }
}

void greedy_routes_resolve(const greedy_routes_points *p, const double *near, uint64_t stride,
                           const uint64_t *next, uint64_t *stack, double *R, double *H, uint64_t j,
                           double inf)
{
    const uint64_t n = p->n;
    for (uint64_t i = 0; i < n; ++i) {
        if (i == j || H[i] != 0.0) continue;
        uint64_t k = i, depth = 0;
        double x, hc = inf;
        for (;;) {
            H[k] = -1.0; /* on the walk */
            const uint64_t h = next[k];
            if (h == GREEDY_ROUTES_NO_HOP) {
                x = inf;
                break;
            }
            if (h == j) { /* last hop: dist(k, j) */
                x = near[k * stride];
                hc = 1.0;
                break;
            }
            const double hh = H[h];
            if (hh == -1.0) { /* back on the walk: a cycle */
                x = inf;
                break;
            }
            if (hh != 0.0) { /* resolved: a length or a failure */
                x = R[h] == inf ? inf : add_in_order(greedy_routes_dist(p, k, h), R[h]);
                hc = hh + 1.0;
                break;
            }
            stack[depth++] = k;
            k = h;
        }
        if (x == inf) hc = inf;
        R[k] = x;
        H[k] = hc;
        while (depth > 0) {
            const uint64_t h = k;
            k = stack[--depth];
            x = x == inf ? inf : add_in_order(greedy_routes_dist(p, k, h), x);
            hc = x == inf ? inf : hc + 1.0;
            R[k] = x;
            H[k] = hc;
        }
    }
    if (j < n) {
        R[j] = 0.0;
        H[j] = 0.0;
    }
}

void greedy_routes_all_targets(const greedy_routes_points *p, const uint64_t *ir, const uint64_t *jc,
                               const uint64_t *tgt, uint64_t m, int rule, double *R, double *H,
                               double *scratch, team_stop *ts, double inf)
{
    const uint64_t n = p->n, B = GREEDY_ROUTES_BLOCK;
    team_loop((uint64_t)team_threads(ts), (m + B - 1) / B, 1, ts, team_nothing(),
              [&](uint64_t t, uint64_t blk) {
                  double *slot = scratch + t * greedy_routes_target_slot_entries(n);
                  double *near = slot;
                  uint64_t *next = reinterpret_cast<uint64_t *>(slot + B * n);
                  uint64_t *stack = reinterpret_cast<uint64_t *>(slot + 2 * B * n);
                  double *rcol = slot + (2 * B + 1) * n, *hcol = slot + (2 * B + 2) * n;
                  const uint64_t c0 = blk * B, nb = m - c0 < B ? m - c0 : B;
                  const uint64_t *j = tgt + c0;
                  for (uint64_t v = 0; v < n; ++v) {
                      if (v % GREEDY_ROUTES_STOP_NODES == 0 && v > 0 && team_should_stop(ts, t)) return;
                      for (uint64_t b = 0; b < B; ++b)
                          near[v * B + b] = b < nb ? greedy_routes_dist(p, v, j[b]) : inf;
                  }
                  if (team_should_stop(ts, t)) return;
                  greedy_routes_next_hops(n, ir, jc, near, next, j, nb, rule, inf);
                  for (uint64_t b = 0; b < nb; ++b) {
                      if (team_should_stop(ts, t)) return;
                      for (uint64_t v = 0; v < n; ++v) hcol[v] = 0.0;
                      greedy_routes_resolve(p, near + b, B, next + b * n, stack, rcol, hcol, j[b], inf);
                      /* The columns are built in the slot, where the walk's scattered
             * reads and writes stay in cache, and written to R and H once
             * each, in order. */
                      double *r_out = R + (c0 + b) * n;
                      for (uint64_t v = 0; v < n; ++v) r_out[v] = rcol[v];
                      if (H != nullptr) {
                          double *h_out = H + (c0 + b) * n;
                          for (uint64_t v = 0; v < n; ++v) h_out[v] = hcol[v];
                      }
                  }
              });
}

/* ---- Pairs form ---- */

void greedy_routes_pair(const greedy_routes_points *p, const uint64_t *ir, const uint64_t *jc, uint64_t s,
                        uint64_t t, int rule, uint64_t *mark, uint64_t stamp, double *hops, double *R,
                        double *H, double inf)
{
    *R = 0.0;
    *H = 0.0;
    if (s == t) return;
    uint64_t k = s, m = 0;
    double here = greedy_routes_dist(p, s, t); /* dist(k, t) of the current node */
    bool arrived = false;
    const bool keys = greedy_routes_has_keys(p);
    for (;;) {
        mark[k] = stamp;
        uint64_t h = GREEDY_ROUTES_NO_HOP;
        double best = inf, bound = inf;
        const uint64_t end = jc[k + 1];
        for (uint64_t e = jc[k]; e < end; ++e) {
            const uint64_t v = ir[e];
            if (v == t) {
                h = t;
                break;
            }
            if (keys && e + GREEDY_ROUTES_AHEAD < end)
                greedy_routes_key_prefetch(p, ir[e + GREEDY_ROUTES_AHEAD]);
            double key = 0.0, err = 0.0;
            if (keys) {
                key = greedy_routes_key(p, v, t, &err);
                if (key - err > bound) continue; /* surely farther than the best */
            }
            const double dv = greedy_routes_dist(p, v, t);
            if (best > dv) {
                h = v;
                best = dv;
                if (keys) bound = greedy_routes_key_bound(p, key, err, dv);
            }
        }
        if (h == t) {
            hops[m++] = here; /* last hop: dist(k, t) */
            arrived = true;
            break;
        }
        if (h == GREEDY_ROUTES_NO_HOP) break;
        if (rule == GREEDY_ROUTES_PROGRESS ? !(best < here) : mark[h] == stamp) break;
        hops[m++] = greedy_routes_dist(p, k, h);
        k = h;
        here = best;
    }
    if (!arrived) {
        *R = inf;
        *H = inf;
        return;
    }
    double x = hops[m - 1];
    for (uint64_t q = m - 1; q-- > 0;) x = x == inf ? inf : add_in_order(hops[q], x);
    *R = x;
    *H = x == inf ? inf : (double)m;
}

void greedy_routes_all_pairs(const greedy_routes_points *p, const uint64_t *ir, const uint64_t *jc,
                             const uint64_t *src, const uint64_t *dst, uint64_t k, int rule, double *R,
                             double *H, uint64_t *scratch, team_stop *ts, double inf)
{
    const uint64_t n = p->n;
    const uint64_t B = GREEDY_ROUTES_PAIR_BLOCK;
    team_loop((uint64_t)team_threads(ts), (k + B - 1) / B, 1, ts, team_nothing(),
              [&](uint64_t t, uint64_t blk) {
                  uint64_t *mark = scratch + t * greedy_routes_pair_slot_entries(n);
                  double *hops = reinterpret_cast<double *>(mark + n);
                  const uint64_t q_to = k - blk * B < B ? k : blk * B + B;
                  for (uint64_t q = blk * B; q < q_to; ++q) {
                      if (q > blk * B && team_should_stop(ts, t)) return;
                      double h;
                      greedy_routes_pair(p, ir, jc, src[q], dst[q], rule, mark, q + 1, hops, R + q,
                                         H != nullptr ? H + q : &h, inf);
                  }
              });
}
