/*
 * Greedy routing lengths toward one target: the kernel of greedy_hoplen,
 * plain arrays only, no host calls.
 *
 * Node k forwards toward target j to j itself when j is one of its stored
 * neighbours, otherwise to its neighbour v with the smallest D(v, j) (the one
 * stored first among equals; +Inf and NaN never chosen). The length of the
 * route from i to j is the sum of D over its hops, added from the target end:
 * D(u0,u1) + (D(u1,u2) + ( ... + D(u(m-1), j))). A route fails with +Inf when
 * it bounces between two nodes, reaches a node with no next hop, or enters a
 * longer cycle; the failure carries over to every node whose route leads
 * into it, and no sum is formed across it.
 *
 * Arrays: adjacency jc (n+1 column starts) and ir (row indices) in
 * compressed-column form, column k listing the nodes k can forward to; D and
 * Out dense n-by-n column-major, X(r, c) at r + c*n. Column j of Out is the
 * memo: an entry is final once it holds anything but 0.0. Per-thread scratch
 * arrays hold n entries per slot, slot t owning t*n .. t*n + n - 1.
 *
 * `inf` is +Inf as the caller obtains it from its host.
 */
#ifndef TOOLBOX_GREEDY_HOPLEN_H
#define TOOLBOX_GREEDY_HOPLEN_H

#include <stdint.h>

/* Next-hop entry of the target itself and of every node without a next hop. */
constexpr uint64_t NO_HOP = 0xFFFFFFFFFFFFFFFFull;

/* ---- Reference: reads D(k, h) and D(k, j) in place, as the rule states. ---- */

/* Writes all n entries of slot t's next-hop table toward target j. */
void find_next_to_j(uint64_t n, const uint64_t *ir, const uint64_t *jc, const double *D,
                    uint64_t *nexthop, uint64_t t, uint64_t j, double inf);

/* Computes every Out(i, j), i != j, that still holds 0.0, from the table
 * that find_next_to_j built in slot t for the same j. `stack` is slot
 * scratch of n entries per slot; nothing is kept in it between calls. */
void greedy_routing_to_j(uint64_t n, const double *D, double *Out, const uint64_t *nexthop,
                         uint64_t *stack, uint64_t t, uint64_t j, double inf);

/* Computes Out(k, j) for one node k != j, and every entry along k's route
 * that is not yet computed, with an explicit stack instead of recursion.
 * Called by greedy_routing_to_j. */
void greedy_routing_to_j_walk(uint64_t n, const double *D, double *Out, const uint64_t *nexthop,
                              uint64_t *stack, uint64_t t, uint64_t j, uint64_t k, double inf);

/* ---- Fast: the same results, bit for bit, from per-link hop lengths. ---- */

/* The number of link-length entries the adjacency needs: one past the last
 * stored entry that some column's range reaches. */
uint64_t count_link_slots(uint64_t n, const uint64_t *jc);

/* link_len[e] = D(k, ir[e]) for every stored entry e of every column k: the
 * length of the hop along that link. Read once per call. */
void gather_link_lengths(uint64_t n, const uint64_t *ir, const uint64_t *jc, const double *D,
                         double *link_len);

/* As find_next_to_j (the same table), and also hoplen[t*n + k] = D(k, h)
 * for the next hop h of node k, read from link_len (unset where the next
 * hop is NO_HOP). */
void find_next_hop_len_to_j(uint64_t n, const uint64_t *ir, const uint64_t *jc, const double *D,
                            const double *link_len, uint64_t *nexthop, double *hoplen,
                            uint64_t t, uint64_t j, double inf);

/* Computes every Out(i, j), i != j, as greedy_routing_to_j does from a
 * zero column, writing each entry once and reading only entries it has
 * written; hop lengths come from hoplen. `mark` is slot scratch of n entries
 * per slot that must hold no value 2*j+1 or 2*j+2 when target j starts
 * (zero-filled once per call, with each target processed once, is enough);
 * `stack` as above. */
void greedy_routing_hops_to_j(uint64_t n, double *Out, const uint64_t *nexthop,
                              const double *hoplen, uint64_t *stack, uint64_t *mark, uint64_t t,
                              uint64_t j, double inf);

#endif
