/*
 * The shortest-path search: the full search's additions (minhop_avglen's
 * minhop_full_search.cpp), made on the compact graph of hop_layers.h
 * instead of on every simple path. minhop_avglen runs it for the sources
 * that exact counting cannot take; minhop_avglen_cost times a little of it
 * to learn how fast this machine runs it now (layer_forecast.cpp).
 *
 * Proof. Let d(u) be the hop distance from s by the breadth-first search
 * over the stored links in the direction of travel; every walk from s to u
 * has at least d(u) hops. Suppose that for every node u that s owns and
 * reaches, P(s, u) is not a whole number above d(u) (layer_targets_owned
 * checks it; where it fails the source takes the full search). A counted
 * walk has a whole hop count h = P(s, u) >= d(u), hence h = d(u): it is a
 * shortest walk, and since one step changes the distance by at most one,
 * its i-th node is at distance i. So it is a path of the layered graph: no
 * node twice, s never again, no self-link. Conversely the full search
 * reaches every layered path within the bound, since its nodes are
 * distinct and none is s, and the only flags set are those of the current
 * walk and perhaps of s (returning from a stored self-link of s clears
 * it). The layered paths are a prefix-closed subset of the walks the full
 * search visits, so their pre-order, children in stored order, is the order
 * in which the full search reaches them, and their running lengths are the
 * same sums of the same weights (wlink holds W(u, x) of each link). A link
 * stored twice is two links of the layered graph, as it gives two walks of
 * the full search. Pruning (hop_layers.cpp) drops only nodes below which
 * nothing is counted and never a step the bound allows. Searching the
 * compact graph therefore makes the same additions in the same order.
 *
 * Equal lengths. The full search's mean of a target whose counted paths
 * all have the same length (the same bits) is that length. Here every
 * node's path lengths are compared with the length ref of one path into
 * it, taken in a pass from the root down before the search (the last
 * parent's, plus the link): differ collects the bits that differ, and is
 * 0 exactly when every path into the node has ref's length. A node's sum,
 * count, ref and differ share one cache line.
 *
 * Speed: a few nanoseconds per counted path prefix. The links of each node
 * to childless nodes are a tight loop of their own, visited before the
 * others; that moves no addition to any sum, since a childless child y on
 * layer h+1 never occurs in the subtree of a sibling (layers h+2 and
 * deeper), and the others keep their order. Sums, counts and differences
 * are updated for every node, as that is cheaper than asking whether it is
 * a target; only the targets' are read afterwards. The work is the number
 * of counted path prefixes.
 */
#include "hop_layers.h"

#include "add_in_order.h"
#include "float_bits.h"

uint64_t layer_search(const layer_graph *lay, const layer_search_arrays *a, team_stop *stop,
                      uint64_t thread, uint64_t budget)
{
    const uint64_t nc = lay->nc;
    const uint64_t *lstart = lay->lstart, *istart = lay->istart;
    const layer_link *leaves = lay->leaves, *inner = lay->inner;
    layer_search_node *node = a->node;
    layer_search_frame *stack = a->stack;
    /* One path's length into every node, from the root (nc - 1) down. */
    for (uint64_t k = 0; k < nc; ++k) node[k] = layer_search_node{0.0, 0, 0, 0};
    for (uint64_t k = nc; k-- > 0;) {
        const double len = bits_double(node[k].ref);
        for (uint64_t l = lstart[k]; l < lstart[k + 1]; ++l)
            node[leaves[l].node].ref = double_bits(add_in_order(len, leaves[l].w));
        for (uint64_t l = istart[k]; l < istart[k + 1]; ++l)
            node[inner[l].node].ref = double_bits(add_in_order(len, inner[l].w));
    }
    uint64_t visited = 0, depth = 0, x = nc - 1, until_check = layer_steps_between_checks;
    double len = 0.0; /* the path ending at x */
    for (;;) {
        const uint64_t first = lstart[x], end = lstart[x + 1];
        for (uint64_t l = first; l < end; ++l) {
            layer_search_node *y = &node[leaves[l].node];
            const double here = add_in_order(len, leaves[l].w);
            y->sum = add_in_order(y->sum, here);
            y->cnt += 1;
            y->differ |= double_bits(here) ^ y->ref;
        }
        visited += end - first;
        stack[depth].next = istart[x];
        stack[depth].end = istart[x + 1];
        stack[depth].len = len;
        ++depth;
        while (stack[depth - 1].next == stack[depth - 1].end)
            if (--depth == 0) return visited;
        if (--until_check == 0) {
            until_check = layer_steps_between_checks;
            if (visited >= budget) return visited;
            if (stop != nullptr && team_should_stop(stop, thread)) return visited;
        }
        layer_search_frame *top = &stack[depth - 1];
        const layer_link *lk = &inner[top->next++];
        x = lk->node;
        len = add_in_order(top->len, lk->w);
        layer_search_node *y = &node[x];
        y->sum = add_in_order(y->sum, len);
        y->cnt += 1;
        y->differ |= double_bits(len) ^ y->ref;
        ++visited;
    }
}

void layer_search_means(const layer_graph *lay, const layer_search_arrays *a, double *mean)
{
    for (uint64_t k = 0; k < lay->nc; ++k) {
        if (!(lay->kind[k] & LAYER_TARGET)) continue;
        const layer_search_node *y = &a->node[k];
        mean[k] = y->differ == 0 ? bits_double(y->ref) : div_in_order(y->sum, (double)y->cnt);
    }
}
