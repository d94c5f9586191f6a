/*
 * Greedy routing lengths toward one target: the kernel of greedy_hoplen,
 * plain arrays only, no host calls.
 *
 * Names. Everything this room defines begins with greedy_ (and the one
 * constant NO_HOP), except find_next_to_j, the next-hop table of one target.
 * Two forms give the same bits: the reference, one target at a time
 * (greedy_hoplen.cpp), and the blocked form the module runs, a block of
 * targets per pass over the links (greedy_hoplen_blocked.cpp).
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

#include "team.h"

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

/* ---- Blocked: the same results, bit for bit (greedy_hoplen_blocked.cpp). ---- */

/* The number of link-length entries the adjacency needs: one past the last
 * stored entry that some column's range reaches. */
uint64_t greedy_count_link_slots(uint64_t n, const uint64_t *jc);

/* link_len[e] = D(k, ir[e]) for every stored entry e of every column k: the
 * length of the hop along that link. Read once per call. */
void greedy_gather_link_lengths(uint64_t n, const uint64_t *ir, const uint64_t *jc, const double *D,
                         double *link_len);

/* Targets per work item: a block of consecutive targets shares one pass
 * over the links. */
#define GREEDY_BLOCK 8

/* Next-hop entry of the blocked tables (node indices fit in 32 bits: n*n
 * elements of D exist, so n < 2^32). */
constexpr uint32_t NO_HOP32 = 0xFFFFFFFFu;

/* near[v*B + b] = D(v, j0 + b) for the block's nb <= B targets (lanes past
 * nb hold inf); B = GREEDY_BLOCK, near holds n*B entries. */
void greedy_gather_block_distances(uint64_t n, const double *D, uint64_t j0, uint64_t nb, double *near,
                            double inf);

/* For each target j0 + b of the block (b < nb) the table that
 * find_next_to_j builds, in lane b: hop_next[b*n + k] the next hop of k
 * (NO_HOP32 where find_next_to_j has NO_HOP) and hop_len[b*n + k] = D(k, h)
 * for that hop, read from link_len (0.0 where there is none). near as
 * greedy_gather_block_distances leaves it. */
void greedy_next_hops_block(uint64_t n, const uint64_t *ir, const uint64_t *jc, const double *near,
                          const double *link_len, uint32_t *hop_next, double *hop_len,
                          uint64_t j0, uint64_t nb, double inf);

/* The same for the nodes k_from <= k < k_to only. */
void greedy_next_hops_block_nodes(uint64_t n, const uint64_t *ir, const uint64_t *jc,
                                const double *near, const double *link_len, uint32_t *hop_next,
                                double *hop_len, uint64_t j0, uint64_t nb, uint64_t k_from,
                                uint64_t k_to, double inf);

/* Nodes scanned between two questions whether to stop. */
#define GREEDY_STOP_NODES 256

/* Children copied per node by the route walk whatever their number, and so
 * the entries its arrays hold to spare. */
#define GREEDY_PAD 4

/* Scratch of greedy_route_lengths_to_j: tree entries (uint32) and buffer entries
 * (double) for n nodes. */
static inline uint64_t greedy_tree_entries(uint64_t n) { return 3 * n + 1 + 2 * GREEDY_PAD; }
static inline uint64_t greedy_buffer_entries(uint64_t n) { return 2 * (n + GREEDY_PAD); }

/* Column j of the result into col (n entries, col[j] = 0.0) from one lane's
 * next hops and hop lengths: what greedy_routing_to_j leaves in column j of
 * a zero Out. Scratch: tree greedy_tree_entries(n), buf
 * greedy_buffer_entries(n); neither need hold anything in particular. */
void greedy_route_lengths_to_j(uint64_t n, const uint32_t *next, const double *len, uint32_t *tree,
                        double *buf, double *col, uint64_t j, double inf);

/* The whole result: every column of Out (n-by-n, written once per element),
 * the blocks of targets handed out one at a time on the thread team.
 * link_len from greedy_gather_link_lengths. The team has T = ts->threads
 * threads; per-slot scratch for T slots, slot t owning its contiguous part: near, hop_next
 * and hop_len n*B entries per slot, tree greedy_tree_entries(n), col
 * n + greedy_buffer_entries(n). ts is initialised by
 * the caller and asked before each block and between pieces of
 * GREEDY_STOP_NODES nodes of its scan; once it says stop, the block at hand
 * and the remaining ones are skipped, so columns are left unwritten (each
 * column is written whole or not at all): check team_stopped(ts) afterwards. */
void greedy_hoplen_all_targets(uint64_t n, const uint64_t *ir, const uint64_t *jc, const double *D,
                           const double *link_len, double *Out, double *near, uint32_t *hop_next,
                           double *hop_len, uint32_t *tree, double *col, team_stop *ts, double inf);

#endif
