/*
 * breadth_first_order.h: a numbering of the nodes in breadth-first order,
 * for kernels whose searches run faster when linked nodes have nearby
 * numbers (plain C++, no host calls).
 */
#ifndef TOOLBOX_HOST_BREADTH_FIRST_ORDER_H
#define TOOLBOX_HOST_BREADTH_FIRST_ORDER_H

#include <stdint.h>

/* perm[u], the new number of node u, and inv[i], the node numbered i:
 * breadth-first searches along the links (column u lists the nodes u links
 * to, in stored order), from node 0, then from the lowest node not yet
 * numbered, and so on. perm must hold n zeros; Index is an unsigned type
 * that holds n. */
template <typename Index> static inline void breadth_first_order(uint64_t n, const uint64_t *ir,
                                                                 const uint64_t *jc, Index *perm,
                                                                 Index *inv)
{
    uint64_t next = 0, head = 0;
    for (uint64_t r = 0; r < n; ++r) {
        if (perm[r] != 0) continue;
        perm[r] = (Index)++next;
        inv[next - 1] = (Index)r;
        for (; head < next; ++head) {
            const uint64_t u = inv[head];
            for (uint64_t e = jc[u]; e < jc[u + 1]; ++e) {
                const uint64_t x = ir[e];
                if (perm[x] != 0) continue;
                perm[x] = (Index)++next;
                inv[next - 1] = (Index)x;
            }
        }
    }
    for (uint64_t u = 0; u < n; ++u) perm[u] -= 1;
}

#endif
