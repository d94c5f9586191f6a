/*
 * Greedy routing lengths toward one target.
 *
 * Per target j: one pass over every node's stored neighbours picks each
 * node's next hop (reading only column j of D), then a sweep over the
 * sources resolves each route with an explicit stack: walk forward to the
 * first node whose length is known or decided (last hop into j, failure, an
 * already computed entry), then unwind, adding each earlier hop on the left.
 * Every entry of column j is final after one visit, so routing is linear in
 * n per target beyond the table.
 *
 * Why the fast path is fast: read in place, D(k, h) for every node k is a
 * scattered read across the whole n-by-n matrix, n^2 per call. The next hop
 * is always one of k's stored neighbours, so the fast path reads the hop
 * length from a per-link array gathered once per call, through the stored
 * entry each node forwards along. The value read is the same element of D,
 * and the additions are the same in the same order, so the bits are too.
 *
 * Failures: a route fails (+Inf) when it reaches a node forwarding straight
 * back (a two-cycle or a self-link), a node with no next hop, or a node
 * already on the walk (a cycle of three or more nodes); every node walked
 * before it fails too, with no sum formed.
 */
#include "greedy_hoplen.h"

/* ---- Next-hop table ---- */

void find_next_to_j(uint64_t n, const uint64_t *ir, const uint64_t *jc, const double *D,
                    uint64_t *nexthop, uint64_t t, uint64_t j, double inf)
{
    uint64_t *next = nexthop + t * n;
    const double *Dj = D + j * n; /* D(v, j) is column j */
    for (uint64_t k = 0; k < n; ++k) {
        next[k] = NO_HOP;
        if (k == j) continue;
        double best = inf;
        for (uint64_t e = jc[k]; e < jc[k + 1]; ++e) {
            const uint64_t v = ir[e];
            if (v == j) {
                next[k] = j; /* the target wins the moment it is met */
                break;
            }
            if (best > Dj[v]) { /* false for NaN; ties keep the first */
                next[k] = v;
                best = Dj[v];
            }
        }
    }
}

void find_next_link_to_j(uint64_t n, const uint64_t *ir, const uint64_t *jc, const double *D,
                         uint64_t *nexthop, uint64_t *nextlink, uint64_t t, uint64_t j,
                         double inf)
{
    uint64_t *next = nexthop + t * n;
    uint64_t *link = nextlink + t * n;
    const double *Dj = D + j * n;
    for (uint64_t k = 0; k < n; ++k) {
        uint64_t hop = NO_HOP, via = 0;
        if (k != j) {
            double best = inf;
            const uint64_t end = jc[k + 1];
            for (uint64_t e = jc[k]; e < end; ++e) {
                const uint64_t v = ir[e];
                if (v == j) {
                    hop = j;
                    via = e;
                    break;
                }
                const double d = Dj[v];
                if (best > d) {
                    hop = v;
                    via = e;
                    best = d;
                }
            }
        }
        next[k] = hop;
        link[k] = via;
    }
}

/* ---- Per-link hop lengths ---- */

uint64_t count_link_slots(uint64_t n, const uint64_t *jc)
{
    uint64_t slots = 0;
    for (uint64_t k = 0; k < n; ++k)
        if (jc[k] < jc[k + 1] && jc[k + 1] > slots) slots = jc[k + 1];
    return slots;
}

void gather_link_lengths(uint64_t n, const uint64_t *ir, const uint64_t *jc, const double *D,
                         double *link_len)
{
    for (uint64_t k = 0; k < n; ++k)
        for (uint64_t e = jc[k]; e < jc[k + 1]; ++e)
            link_len[e] = D[k + ir[e] * n]; /* D(k, h): row k, column h */
}

/* ---- Route resolution, reference ---- */

/*
 * Walks k's route until its end is decided, keeping the nodes passed in
 * stack, then unwinds. Has no visited marks: a walk that has gathered more
 * nodes than there are non-target nodes must have repeated one, so it is in
 * a cycle and fails. Entries that hold 0.0 are walked again, as the memo
 * cannot tell a zero-length route from an unknown one.
 */
void greedy_routing_to_j_walk(uint64_t n, const double *D, double *Out, const uint64_t *nexthop,
                              uint64_t *stack, uint64_t t, uint64_t j, uint64_t k, double inf)
{
    const uint64_t *next = nexthop + t * n;
    uint64_t *path = stack + t * n;
    double *col = Out + j * n;
    uint64_t depth = 0; /* nodes on path, all before k on the route */
    double x;
    for (;;) {
        const uint64_t h = next[k];
        if (h == NO_HOP) { /* dead end */
            x = inf;
            break;
        }
        if (h == j) { /* last hop, copied whatever its value */
            x = D[k + j * n];
            break;
        }
        if (next[h] == k) { /* h forwards straight back (h == k included) */
            x = inf;
            break;
        }
        const double r = col[h];
        if (r != 0.0) { /* h is computed: its route's length or failure */
            x = (r == inf) ? inf : D[k + h * n] + r;
            break;
        }
        if (depth + 2 > n - 1) { /* path, k and h cannot all be distinct */
            x = inf;
            break;
        }
        path[depth++] = k;
        k = h;
    }
    col[k] = x;
    while (depth > 0) {
        const uint64_t h = k;
        k = path[--depth];
        x = (x == inf) ? inf : D[k + h * n] + x;
        col[k] = x;
    }
}

void greedy_routing_to_j(uint64_t n, const double *D, double *Out, const uint64_t *nexthop,
                         uint64_t *stack, uint64_t t, uint64_t j, double inf)
{
    const double *col = Out + j * n;
    for (uint64_t i = 0; i < n; ++i)
        if (i != j && col[i] == 0.0)
            greedy_routing_to_j_walk(n, D, Out, nexthop, stack, t, j, i, inf);
}

/* ---- Route resolution, fast ---- */

/*
 * The same walk with two marks per node and target, kept in mark without a
 * reset between targets: 2*j+1 while the node is on the current walk (met
 * again, it closes a cycle), 2*j+2 once its entry is final (so a zero-length
 * route is not walked again). Each node is walked at most once per target.
 */
void greedy_routing_links_to_j(uint64_t n, const double *link_len, double *Out,
                               const uint64_t *nexthop, const uint64_t *nextlink,
                               uint64_t *stack, uint64_t *mark, uint64_t t, uint64_t j,
                               double inf)
{
    const uint64_t *next = nexthop + t * n;
    const uint64_t *link = nextlink + t * n;
    uint64_t *path = stack + t * n;
    uint64_t *seen = mark + t * n;
    double *col = Out + j * n;
    const uint64_t on_walk = 2 * j + 1, final = 2 * j + 2;

    for (uint64_t i = 0; i < n; ++i) {
        if (i == j || col[i] != 0.0 || seen[i] == final) continue;
        uint64_t k = i, depth = 0;
        double x;
        seen[k] = on_walk;
        for (;;) {
            const uint64_t h = next[k];
            if (h == NO_HOP) {
                x = inf;
                break;
            }
            if (h == j) {
                x = link_len[link[k]];
                break;
            }
            if (next[h] == k) {
                x = inf;
                break;
            }
            if (col[h] != 0.0 || seen[h] == final) {
                const double r = col[h];
                x = (r == inf) ? inf : link_len[link[k]] + r;
                break;
            }
            if (seen[h] == on_walk) { /* a cycle of three or more nodes */
                x = inf;
                break;
            }
            path[depth++] = k;
            seen[h] = on_walk;
            k = h;
        }
        col[k] = x;
        seen[k] = final;
        while (depth > 0) {
            k = path[--depth];
            x = (x == inf) ? inf : link_len[link[k]] + x;
            col[k] = x;
            seen[k] = final;
        }
    }
}
