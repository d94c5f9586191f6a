/*
 * Greedy routes from node coordinates: the kernel of greedy_routes, plain
 * arrays only, no host calls.
 *
 * Names. Everything this room defines begins with greedy_routes_.
 *
 * Points. Node v has coordinates X(v, :) (X n-by-d, column-major: coordinate
 * c of v at X[v + c*n]) and the distance between nodes a and b is
 * dist(a, b) = METRIC(X(a, :), X(b, :)), always with a first
 * (greedy_routes_metric.h). The greedy criterion toward target j reads
 * dist(v, j) for a neighbour v; the length of the hop k -> h is dist(k, h),
 * and of a last hop k -> j dist(k, j). With D(a, b) = dist(a, b) these are
 * exactly the reads greedy_hoplen makes of D, so the two give the same bits.
 *
 * Rules. Node k (not the target j) forwards to j itself when j is one of its
 * stored neighbours; otherwise it picks its neighbour v with the smallest
 * dist(v, j), the one stored first among equals, never one at +Inf or NaN.
 *   loop:     k forwards to that neighbour whatever its distance; a route
 *             that comes back to a node it has passed (two nodes forwarding
 *             to each other, a self-link, a longer cycle) fails.
 *   progress: k forwards to it only when dist(v, j) < dist(k, j), strictly;
 *             otherwise the route fails at k. Distances fall along the route,
 *             so it cannot return to a node.
 * Under both rules a route fails at a node with no neighbour to pick.
 *
 * Results. R(i, j), the length of the route from i to j through
 * i = u0, u1, ..., um = j, is dist(u0,u1) + (dist(u1,u2) + ( ... +
 * dist(u(m-1), j))), added from the target end, rounded after every
 * addition; H(i, j) = m, its hops, as a double. A failed route has R = H =
 * +Inf, and so has a route whose length overflows to +Inf (as in
 * greedy_hoplen, where +Inf marks a failure). R(j, j) = H(j, j) = 0.
 *
 * Forms. The targets form fills one column of n entries per target (every
 * source toward it: the next hop of every node, then every route, each
 * resolved once); the pairs form walks one route per pair, reading the
 * distances of the neighbours it passes only. Both make the same choices from
 * the same bits, so they agree entry for entry.
 *
 * `inf` is +Inf as the caller obtains it from its host.
 */
#ifndef TOOLBOX_GREEDY_ROUTES_H
#define TOOLBOX_GREEDY_ROUTES_H

#include <stdint.h>

#include "greedy_routes_metric.h"
#include "team.h"

enum greedy_routes_rule { GREEDY_ROUTES_LOOP = 0, GREEDY_ROUTES_PROGRESS = 1 };

/* Next-hop entry of the target itself and of a node that forwards nowhere. */
constexpr uint64_t GREEDY_ROUTES_NO_HOP = 0xFFFFFFFFFFFFFFFFull;

/* Nodes handled between two questions whether to stop. */
#define GREEDY_ROUTES_STOP_NODES 4096

/* Targets per pass over the links in the targets form. */
#define GREEDY_ROUTES_BLOCK 4

/* Pairs per work item of the pairs form. */
#define GREEDY_ROUTES_PAIR_BLOCK 64

/* ---- Targets form ---- */

/* Scratch of one slot of the targets form, in doubles (8-byte entries): the
 * distances to a block's targets, their next hops, the walk's stack, and the
 * columns of R and H under construction. */
static inline uint64_t greedy_routes_target_slot_entries(uint64_t n)
{
    return (2 * GREEDY_ROUTES_BLOCK + 3) * n;
}

/* The next hops toward the nb <= B = GREEDY_ROUTES_BLOCK targets j[0 ..
 * nb-1] under `rule`: next[b*n + k] for target j[b], from near[v*B + b] =
 * dist(v, j[b]) (lanes past nb hold inf): the tables the routes follow. */
void greedy_routes_next_hops(uint64_t n, const uint64_t *ir, const uint64_t *jc, const double *near,
                             uint64_t *next, const uint64_t *j, uint64_t nb, int rule, double inf);

/* Every route toward j from its table next (n entries): R and H (n entries
 * each, H zero-filled on entry: H(k) = 0 for k != j reads as not yet
 * resolved) get the lengths and hop counts, R(j) = H(j) = 0. near[k*stride]
 * = dist(k, j); stack n entries of scratch. */
void greedy_routes_resolve(const greedy_routes_points *p, const double *near, uint64_t stride,
                           const uint64_t *next, uint64_t *stack, double *R, double *H, uint64_t j,
                           double inf);

/* The whole targets form: column c of R and H (n-by-m, column-major) for
 * target tgt[c] (0-based), blocks of GREEDY_ROUTES_BLOCK columns handed out
 * one at a time on the team of ts->threads threads, each column written
 * once; H may be null. scratch holds
 * greedy_routes_target_slot_entries(n) entries per slot. Stops between
 * columns and every GREEDY_ROUTES_STOP_NODES nodes when ts says so: check
 * team_stopped(ts) afterwards. */
void greedy_routes_all_targets(const greedy_routes_points *p, const uint64_t *ir, const uint64_t *jc,
                               const uint64_t *tgt, uint64_t m, int rule, double *R, double *H,
                               double *scratch, team_stop *ts, double inf);

/* ---- Pairs form ---- */

/* Scratch of one slot of the pairs form, in 8-byte entries: the marks of
 * the nodes a route has passed, and its hop lengths. */
static inline uint64_t greedy_routes_pair_slot_entries(uint64_t n) { return 2 * n + 1; }

/* The route from s to t: *R its length, *H its hops. mark (n entries) holds
 * stamp for every node this route has passed, and must hold no entry equal
 * to stamp on entry (stamps differ from pair to pair); hops holds n
 * entries. */
void greedy_routes_pair(const greedy_routes_points *p, const uint64_t *ir, const uint64_t *jc, uint64_t s,
                        uint64_t t, int rule, uint64_t *mark, uint64_t stamp, double *hops, double *R,
                        double *H, double inf);

/* The whole pairs form: R[q], H[q] (H may be null) for the pair
 * (src[q], dst[q]) (0-based), q < k, in blocks of GREEDY_ROUTES_PAIR_BLOCK
 * pairs on the team. scratch holds greedy_routes_pair_slot_entries(n)
 * zero-filled entries per slot. */
void greedy_routes_all_pairs(const greedy_routes_points *p, const uint64_t *ir, const uint64_t *jc,
                             const uint64_t *src, const uint64_t *dst, uint64_t k, int rule, double *R,
                             double *H, uint64_t *scratch, team_stop *ts, double inf);

#endif
