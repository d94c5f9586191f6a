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
 * This is the reference: it reads every hop length from D in place and
 * uses Out as its only memo, as the rule is stated. The module runs the
 * version in greedy_hoplen_blocked.cpp, which gives the same bits; the tests
 * hold the two against each other.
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
        if (i != j && col[i] == 0.0) greedy_routing_to_j_walk(n, D, Out, nexthop, stack, t, j, i, inf);
}
