/*
 * The shortest-path search: the full search's additions, made on the
 * compact graph of hop_layers.h instead of on every simple path.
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
 * Speed: a few nanoseconds per counted path prefix. The links of each node
 * to childless nodes are a tight loop of their own, visited before the
 * others; that moves no addition to any sum, since a childless child y on
 * layer h+1 never occurs in the subtree of a sibling (layers h+2 and
 * deeper), and the others keep their order. Sums and counts are updated
 * for every node, as that is cheaper than asking whether it is a target;
 * only the targets' are read afterwards. The work is the number of counted
 * path prefixes.
 */
#include "minhop_avglen.h"

#include "add_in_order.h"

uint64_t minhop_compact_search(const layer_graph *lay, double *sum, uint64_t *cnt,
                               minhop_compact_frame *stack, const minhop_slot *slot)
{
    const uint64_t *lstart = lay->lstart, *istart = lay->istart;
    const layer_link *leaves = lay->leaves, *inner = lay->inner;
    for (uint64_t k = 0; k < lay->nc; ++k) {
        sum[k] = 0.0;
        cnt[k] = 0;
    }
    uint64_t visited = 0, depth = 0, x = lay->nc - 1, until_check = minhop_steps_between_checks;
    double len = 0.0; /* the path ending at x */
    for (;;) {
        const uint64_t first = lstart[x], end = lstart[x + 1];
        for (uint64_t l = first; l < end; ++l) {
            const uint64_t y = leaves[l].node;
            sum[y] = add_in_order(sum[y], add_in_order(len, leaves[l].w));
            cnt[y] += 1;
        }
        visited += end - first;
        stack[depth].next = istart[x];
        stack[depth].end = istart[x + 1];
        stack[depth].len = len;
        ++depth;
        while (stack[depth - 1].next == stack[depth - 1].end)
            if (--depth == 0) return visited;
        if (--until_check == 0) {
            until_check = minhop_steps_between_checks;
            if (minhop_should_stop(slot)) return visited;
        }
        minhop_compact_frame *top = &stack[depth - 1];
        const layer_link *lk = &inner[top->next++];
        x = lk->node;
        len = add_in_order(top->len, lk->w);
        sum[x] = add_in_order(sum[x], len);
        cnt[x] += 1;
        ++visited;
    }
}
