/*
 * Hop distances: the kernel of hop_distances, plain arrays only.
 *
 * P(i, j) is the fewest links on a path from node i to node j, following
 * each link from the column that stores it to its row (column k of G lists
 * the nodes k links to); 0 on the diagonal, inf where no path leads.
 *
 * P is column-major, so column j (every node's distance to j) is one
 * contiguous run: it is filled by one breadth-first search from j along the
 * links turned around. The turned links are gathered once per call, in
 * compressed columns: column v lists the nodes u with a link u -> v.
 *
 * The rows form, P(r, :) for a list of sources (the r-th row from the r-th
 * source), searches forward from each source instead, over the links out
 * of each node gathered the same way (column u lists the nodes v with a
 * link u -> v): no n-by-n array, only the links, the rows asked for and
 * O(n) scratch per thread.
 */
#ifndef TOOLBOX_HOP_DISTANCES_H
#define TOOLBOX_HOP_DISTANCES_H

#include <stdint.h>

#include "team.h"

/* The links as the call gives them: a sparse matrix (jc, ir and the stored
 * values, double or bytes) or a full one (values only, n*n of them). A link
 * from k to i is an entry (i, k) whose value is nonzero (NaN included), as
 * in G ~= 0; stored zeros are no links. Exactly one of pr and bytes is set;
 * pi, the imaginary parts of a complex G, only with pr (an entry is then
 * a link when either part is nonzero). */
struct hop_graph {
    uint64_t n;
    const uint64_t *jc; /* null: full */
    const uint64_t *ir;
    const double *pr;
    const uint8_t *bytes;
    const double *pi; /* null: real */
};

/* Counts the links into each node: in_jc[v + 1] = links u -> v (in_jc has
 * n + 1 entries, zeroed), then turns the counts into column starts; the
 * number of links is then in_jc[n]. */
bool hop_count_in_links(const hop_graph *g, uint64_t *in_jc, team_stop *ts);

/* Fills in_ir, in_jc[n] entries: column v lists every u with a link u -> v,
 * in increasing u (once per stored link). Node numbers fit in 32 bits,
 * since n*n fits in 64: half the memory traffic of the searches. cursor: n
 * scratch entries. */
bool hop_gather_in_links(const hop_graph *g, const uint64_t *in_jc, uint32_t *in_ir, uint64_t *cursor,
                         team_stop *ts);

/* Both run on the calling thread (thread 0 of no team yet), which asks
 * the host through ts every 65536 entries of G read; they return false,
 * their work unfinished, once the call must stop. */

/* Column j of P by a breadth-first search from j over the turned links;
 * queue holds n entries. Returns false, with the column unfinished, when
 * the team was told to stop (asked every 65536 nodes and links walked). */
bool hop_distances_to_j(uint64_t n, const uint64_t *in_jc, const uint32_t *in_ir, double *P,
                        uint32_t *queue, uint64_t j, double inf, team_stop *ts, uint64_t t);

/* Every column of P on a team of ts->threads threads, one column at a time
 * to whichever thread is free; queues holds n entries per thread slot
 * (slot t at t*n, ts->threads slots). Stops
 * early once ts says so (team_stopped(ts) then tells). */
void hop_distances_all(uint64_t n, const uint64_t *in_jc, const uint32_t *in_ir, double *P,
                       uint32_t *queues, double inf, team_stop *ts);

/* The same two passes for the links in their own direction: out_jc[u + 1]
 * counts the links u -> v, then becomes the column starts; column u of
 * out_ir lists every v with a link u -> v (in increasing v for a full G, in
 * stored order for a sparse one), once per stored link. */
bool hop_count_out_links(const hop_graph *g, uint64_t *out_jc, team_stop *ts);
bool hop_gather_out_links(const hop_graph *g, const uint64_t *out_jc, uint32_t *out_ir, uint64_t *cursor,
                          team_stop *ts);

/* The links out of each node in a breadth-first numbering (from node 0,
 * then from each node not yet numbered): node u becomes perm[u], inv its
 * reverse; column perm[u] of (jc2, ir2) lists the new numbers of u's out
 * links in the same order. Neighbours get nearby numbers, so that each
 * search reads nearby memory; the distances do not depend on numbering.
 * perm and inv hold n entries, jc2 n + 1, ir2 out_jc[n]. */
void hop_renumber(uint64_t n, const uint64_t *out_jc, const uint32_t *out_ir, uint32_t *perm,
                  uint32_t *inv, uint64_t *jc2, uint32_t *ir2);

/* Rows of the rows form taken by one thread at a time: blocks of this many
 * consecutive rows when there are at least hop_rows_blocked of them (the
 * block's entries of one column of P then fill one cache line), single rows
 * otherwise. */
enum { hop_rows_block = 8, hop_rows_blocked = 128 };

/* Rows per work item for m rows. */
static inline uint64_t hop_rows_per_item(uint64_t m)
{
    return m >= hop_rows_blocked ? hop_rows_block : 1;
}

/* Words of the scratch of one thread slot of the rows form (a level array
 * of n entries per row of a block, and a queue of n). */
static inline uint64_t hop_rows_slot_words(uint64_t n, uint64_t per_item) { return (per_item + 1) * n; }

/* The rows of the m sources (1-based node numbers as doubles, checked) into
 * P, m-by-n column-major (P(r, v) at r + v*m), on a team of ts->threads
 * threads, over the links out of each node (out_jc, out_ir) in a numbering
 * whose reverse is inv (null: the given numbering, perm unread too; perm
 * and inv from hop_renumber otherwise); slots holds
 * hop_rows_slot_words(n, per_item) words per thread slot. Stops early once
 * ts says so (team_stopped(ts) then tells). */
void hop_distances_rows(uint64_t n, const uint64_t *out_jc, const uint32_t *out_ir, const uint32_t *perm,
                        const uint32_t *inv, const double *sources, uint64_t m, uint64_t per_item,
                        double *P, uint32_t *slots, double inf, team_stop *ts);

#endif
