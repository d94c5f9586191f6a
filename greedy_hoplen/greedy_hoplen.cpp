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
 * Failures: a route fails (+Inf) when it reaches a node forwarding straight
 * back (a two-cycle or a self-link), a node with no next hop, or a node
 * already on the walk (a cycle of three or more nodes); every node walked
 * before it fails too, with no sum formed.
 *
 * Two versions: the reference reads every hop length from D in place and
 * uses Out as its only memo; the fast one, which the module runs, gives the
 * same bits faster:
 * - read in place, D(k, h) for every node k is a scattered read across the
 *   whole n-by-n matrix, n^2 per call. The next hop is always one of k's
 *   stored neighbours, so the hop length is gathered once per call into one
 *   entry per stored link, and the table pass copies the chosen link's
 *   entry (its column's entries lie next to each other) into a per-node
 *   array that the walk reads. Same element of D, same additions in the
 *   same order, so the same bits.
 * - the nearest neighbour is picked in two independent lanes, so the
 *   comparisons of a column do not form one long chain (only comparisons,
 *   no arithmetic).
 * - marks in slot scratch, not the values in Out, say which entries are
 *   done, so Out is written once per entry and read only where written
 *   (see greedy_routing_hops_to_j).
 */
#include "greedy_hoplen.h"

#include "add_in_order.h"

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

/*
 * The same choice, made in two lanes (entries at even and at odd offsets in
 * the column), each keeping its first strictly smallest D(v, j); the lanes'
 * picks are then merged: the smaller distance, or of equal distances the
 * entry stored first. That is the first entry at the column's smallest
 * distance, as a single scan finds it, but the two lanes' comparisons do not
 * wait on each other. Only comparisons are made, no arithmetic.
 */
void find_next_hop_len_to_j(uint64_t n, const uint64_t *ir, const uint64_t *jc, const double *D,
                            const double *link_len, uint64_t *nexthop, double *hoplen,
                            uint64_t t, uint64_t j, double inf)
{
    uint64_t *next = nexthop + t * n;
    double *len = hoplen + t * n;
    const double *Dj = D + j * n;
    for (uint64_t k = 0; k < n; ++k) {
        next[k] = NO_HOP;
        if (k == j) continue;
        const uint64_t start = jc[k], end = jc[k + 1];
        double best0 = inf, best1 = inf;
        uint64_t pick0 = NO_HOP, pick1 = NO_HOP, at_j = NO_HOP;
        uint64_t e = start;
        for (; e < end && e + 1 < end; e += 2) {
            const uint64_t v0 = ir[e], v1 = ir[e + 1];
            if (v0 == j) {
                at_j = e;
                break;
            }
            if (v1 == j) {
                at_j = e + 1;
                break;
            }
            const double d0 = Dj[v0], d1 = Dj[v1];
            if (d0 < best0) { /* false for NaN */
                best0 = d0;
                pick0 = e;
            }
            if (d1 < best1) {
                best1 = d1;
                pick1 = e + 1;
            }
        }
        if (at_j == NO_HOP && e < end) { /* an odd entry left over */
            const uint64_t v = ir[e];
            if (v == j) {
                at_j = e;
            } else if (Dj[v] < best0) {
                best0 = Dj[v];
                pick0 = e;
            }
        }
        uint64_t via = at_j;
        if (via == NO_HOP)
            via = (best1 < best0 || (!(best0 < best1) && pick1 < pick0)) ? pick1 : pick0;
        if (via != NO_HOP) { /* both lanes empty: no hop */
            next[k] = ir[via];
            len[k] = link_len[via];
        }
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
            x = (r == inf) ? inf : add_in_order(D[k + h * n], r);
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
        x = (x == inf) ? inf : add_in_order(D[k + h * n], x);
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
 * again, it closes a cycle), 2*j+2 once its entry is final. The marks, not
 * the values, say which entries are done, so every node is walked once per
 * target (zero-length routes included), and column j is read only where it
 * has been written: reading an untouched entry of a freshly created output
 * maps the shared zero page, and the write that follows then takes a
 * copy-on-write fault that stalls every thread of the team. Each hop length
 * comes from the slot's own hoplen.
 */
void greedy_routing_hops_to_j(uint64_t n, double *Out, const uint64_t *nexthop,
                              const double *hoplen, uint64_t *stack, uint64_t *mark, uint64_t t,
                              uint64_t j, double inf)
{
    const uint64_t *next = nexthop + t * n;
    const double *len = hoplen + t * n;
    uint64_t *path = stack + t * n;
    uint64_t *seen = mark + t * n;
    double *col = Out + j * n;
    const uint64_t on_walk = 2 * j + 1, final = 2 * j + 2;

    for (uint64_t i = 0; i < n; ++i) {
        if (i == j || seen[i] == final) continue;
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
                x = len[k];
                break;
            }
            if (next[h] == k) {
                x = inf;
                break;
            }
            if (seen[h] == final) {
                const double r = col[h];
                x = (r == inf) ? inf : add_in_order(len[k], r);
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
            x = (x == inf) ? inf : add_in_order(len[k], x);
            col[k] = x;
            seen[k] = final;
        }
    }
}
