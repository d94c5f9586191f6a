/*
 * Greedy routes from coordinates, both forms.
 *
 * Targets form, per target j: the distance of every node to j, once
 * (near[v] = dist(v, j), n evaluations); one pass over every node's stored
 * neighbours picks its next hop from near (greedy_routes_next_hops); then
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
#include "team_loop.h"

/* ---- Targets form ---- */

void greedy_routes_next_hops(uint64_t n, const uint64_t *ir, const uint64_t *jc, const double *near,
                             uint64_t *next, uint64_t j, int rule, double inf)
{
    for (uint64_t k = 0; k < n; ++k) {
        uint64_t h = GREEDY_ROUTES_NO_HOP;
        if (k != j) {
            double best = inf;
            for (uint64_t e = jc[k]; e < jc[k + 1]; ++e) {
                const uint64_t v = ir[e];
                if (v == j) { /* the target wins the moment it is met */
                    h = j;
                    break;
                }
                if (best > near[v]) { /* false for NaN; ties keep the first */
                    h = v;
                    best = near[v];
                }
            }
            if (rule == GREEDY_ROUTES_PROGRESS && h != j && !(best < near[k])) h = GREEDY_ROUTES_NO_HOP;
        }
        next[k] = h;
    }
}

void greedy_routes_resolve(const greedy_routes_points *p, const double *near, const uint64_t *next,
                           uint64_t *stack, double *R, double *H, uint64_t j, double inf)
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
                x = near[k];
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
    const uint64_t n = p->n;
    team_loop((uint64_t)team_threads(ts), m, 1, ts, team_nothing(), [&](uint64_t t, uint64_t c) {
        double *slot = scratch + t * greedy_routes_target_slot_entries(n);
        double *near = slot;
        uint64_t *next = reinterpret_cast<uint64_t *>(slot + n);
        uint64_t *stack = reinterpret_cast<uint64_t *>(slot + 2 * n);
        double *rcol = slot + 3 * n, *hcol = slot + 4 * n;
        const uint64_t j = tgt[c];
        for (uint64_t v = 0; v < n; ++v) {
            if (v % GREEDY_ROUTES_STOP_NODES == 0 && v > 0 && team_should_stop(ts, t)) return;
            near[v] = greedy_routes_dist(p, v, j);
        }
        if (team_should_stop(ts, t)) return;
        greedy_routes_next_hops(n, ir, jc, near, next, j, rule, inf);
        if (team_should_stop(ts, t)) return;
        for (uint64_t v = 0; v < n; ++v) hcol[v] = 0.0;
        greedy_routes_resolve(p, near, next, stack, rcol, hcol, j, inf);
        /* The columns are built in the slot, where the walk's scattered
         * reads and writes stay in cache, and written to R and H once each,
         * in order. */
        double *r_out = R + c * n;
        for (uint64_t v = 0; v < n; ++v) r_out[v] = rcol[v];
        if (H != nullptr) {
            double *h_out = H + c * n;
            for (uint64_t v = 0; v < n; ++v) h_out[v] = hcol[v];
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
        for (uint64_t e = jc[k]; e < jc[k + 1]; ++e) {
            const uint64_t v = ir[e];
            if (v == t) {
                h = t;
                break;
            }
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
