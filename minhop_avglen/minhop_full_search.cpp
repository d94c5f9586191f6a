/*
 * The full search: the reference for minhop_avglen, and the test oracle of
 * every faster path.
 *
 * For source s it visits, depth first in pre-order with the neighbours of
 * every node in stored order, the walks from s that never step onto a node
 * flagged as on the walk (the first hop is taken unconditionally), reaching
 * a walk of h hops only when h == 1 or L[s] > h - 1. A walk of h hops that
 * ends at u is counted when h == P(s, u) and s owns {s, u}: its length,
 * accumulated from +0.0 along the walk, is added to the sum of u. The mean
 * is sum / (double)count, except where every counted walk into u has the
 * same length x (the same bits): then the mean is x. A sum of many equal
 * terms rounds the same way at every addition and drifts far (25% on a
 * 100-by-100 grid), while their mean is exactly x; where that sum is
 * exact, sum / count is x anyway (layer_count.cpp), so the rule changes no
 * bit there. These additions, in this order, and that rule define every
 * result bit; the faster paths make the same ones or prove that the order
 * cannot matter.
 *
 * It needs nothing of P beyond what it reads, so it serves for any P (a P
 * whose counted walks are not all hop-shortest paths). Its work grows with
 * the number of simple paths within the bound: exponentially. It keeps its
 * own stack of frames instead of recursing, since a path can be n - 1 hops
 * long and worker stacks are small.
 */
#include "minhop_avglen.h"

#include "add_in_order.h"
#include "float_bits.h"

/* Enters node x as the end of a path of `hops` hops and weighted length len:
 * marks it, counts the path when it qualifies (its length's bits kept in
 * first[x] for the first one, and any difference from them in differ[x]),
 * and pushes its frame, which is left with nothing to try when the bound
 * stops the path here. */
static inline void minhop_enter(uint64_t n, const uint64_t *jc, const double *P, double *Out,
                                const double *L, uint64_t *counts, uint64_t *first, uint64_t *differ,
                                uint8_t *onpath, minhop_frame *frame, uint64_t s, uint64_t x,
                                uint64_t hops, double len)
{
    onpath[x] = 1;
    const double h = (double)hops;
    if (h == P[s + x * n] && layer_owns(L, s, x)) {
        const uint64_t b = double_bits(len);
        if (counts[x] == 0) first[x] = b;
        differ[x] |= b ^ first[x];
        counts[x] += 1;
        Out[s + x * n] = add_in_order(Out[s + x * n], len);
    }
    frame->node = x;
    frame->next_edge = L[s] > h ? jc[x] : jc[x + 1];
    frame->len = len;
}

bool compute_tsp_proj_rec(uint64_t n, const uint64_t *ir, const uint64_t *jc, const double *W,
                          const double *P, double *Out, double dist, double w, const double *L,
                          minhop_slot *slot, uint64_t s, uint64_t u, uint64_t depth)
{
    /* Frame k holds the path of depth + 1 + k hops. Every frame's node is
     * marked on the path while the frame is live, and a node is entered only
     * when unmarked (u excepted), so the live frames hold distinct nodes:
     * never more than n. */
    uint64_t *counts = slot->counts, *first = slot->lenbits, *differ = slot->differ;
    uint8_t *onpath = slot->onpath;
    minhop_frame *stack = slot->frames;
    uint64_t visited = 1;
    minhop_enter(n, jc, P, Out, L, counts, first, differ, onpath, &stack[0], s, u, depth + 1,
                 add_in_order(dist, w));
    uint64_t live = 1, until_check = minhop_steps_between_checks;
    while (live > 0) {
        if (--until_check == 0) {
            until_check = minhop_steps_between_checks;
            if (minhop_should_stop(slot)) {
                slot->visited += visited;
                return false;
            }
        }
        minhop_frame *top = &stack[live - 1];
        const uint64_t end = jc[top->node + 1];
        uint64_t e = top->next_edge;
        while (e < end && onpath[ir[e]] != 0) ++e;
        if (e == end) {
            onpath[top->node] = 0;
            --live;
            continue;
        }
        const uint64_t x = ir[e];
        top->next_edge = e + 1;
        minhop_enter(n, jc, P, Out, L, counts, first, differ, onpath, &stack[live], s, x,
                     depth + 1 + live, add_in_order(top->len, W[top->node + x * n]));
        ++live;
        ++visited;
    }
    slot->visited += visited;
    return true;
}

void minhop_full_search(uint64_t n, const uint64_t *ir, const uint64_t *jc, const double *W,
                        const double *P, double *Out, const double *L, minhop_slot *slot, uint64_t s)
{
    uint64_t *counts = slot->counts, *first = slot->lenbits, *differ = slot->differ;
    uint8_t *onpath = slot->onpath;
    for (uint64_t k = 0; k < n; ++k) {
        counts[k] = 0;
        differ[k] = 0;
        onpath[k] = 0;
    }
    onpath[s] = 1;

    /* The first hop is always taken, without looking at the path flags. */
    for (uint64_t e = jc[s]; e < jc[s + 1]; ++e) {
        const uint64_t u = ir[e];
        if (!compute_tsp_proj_rec(n, ir, jc, W, P, Out, 0.0, W[s + u * n], L, slot, s, u, 0)) return;
    }

    for (uint64_t j = 0; j < n; ++j) {
        if (!layer_owns(L, s, j)) continue;
        const double x = counts[j] > 0 && differ[j] == 0
                             ? bits_double(first[j])
                             : div_in_order(Out[s + j * n], (double)counts[j]);
        Out[s + j * n] = x;
        Out[j + s * n] = x;
    }
}
