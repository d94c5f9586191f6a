/*
 * Weighted shortest-path lengths: the kernel of shortest_lengths, plain
 * arrays only (no host calls). The method and its argument are at the top
 * of shortest_lengths.cpp.
 *
 * Names. Everything this room defines begins with sl_ (for
 * "shortest_lengths"; constants with SL_).
 *
 * Shapes and layout, for n nodes, E = jc[n] stored links and m sources:
 *   ir, jc    the network in compressed columns: the links out of node k,
 *             in stored order, go to ir[jc[k]] .. ir[jc[k+1]-1];
 *   w         E weights, gathered once per call (sl_gather_weights):
 *             w[e] = W(k, ir[e]), the weight of the step along stored
 *             link e; then the network renumbered (sl_net);
 *   sources   m node numbers (1-based doubles), each in 1..n, or none for
 *             every node in order (the all-pairs form, m = n);
 *   D, H      m-by-n doubles, column-major: D(r, x) is D[r + x*m], the
 *             least length from the source of row r to node x, and H the
 *             hops of the path the rule of shortest_lengths.cpp picks.
 */
#ifndef TOOLBOX_SHORTEST_LENGTHS_H
#define TOOLBOX_SHORTEST_LENGTHS_H

#include <stdint.h>

#include "team.h"

/* One entry of the search's heap: a tentative length and hop count, and
 * the node they belong to. */
struct sl_heap_entry {
    double d;
    uint32_t h;
    uint32_t v;
};

/* What a search keeps for one node: its tentative (then final) length
 * and hops, and its place in the heap: 0 never reached, SL_SETTLED, else
 * heap position + 1. */
struct sl_node {
    double d;
    uint32_t h;
    uint32_t place;
};

/* The scratch of one thread slot: up to `block` sources' lengths and hop
 * counts (n each), and for the source being searched its nodes (n + 1:
 * +Inf, 0, 0 between searches; the last one keeps +Inf for reading) and
 * its heap. */
struct alignas(64) sl_slot {
    double *dist;        /* block * n */
    uint32_t *hops;      /* block * n */
    sl_node *node;       /* n + 1 */
    sl_heap_entry *heap; /* n */
    uint64_t links;      /* links walked by this slot (a work count) */
};

static const uint32_t SL_SETTLED = 0xffffffffu;

/* Bytes of one slot's arrays for n nodes and blocks of `block` sources
 * (alignment slack included), and their carving from a zero-filled block
 * of that size (sl_rows sets the lengths to +Inf). */
uint64_t sl_slot_bytes(uint64_t n, uint64_t block);
void sl_slot_carve(sl_slot *slot, void *bytes, uint64_t n, uint64_t block);

/* What sl_gather_weights found. */
enum { SL_GATHERED = 0, SL_NEGATIVE = 1, SL_NAN = 2, SL_STOPPED = 3 };

/*
 * w[e] = W(k, ir[e]) for every stored link e of every column k, in stored
 * order, from W full (Wfull not null) or sparse (Wir, Wjc, Wpr: compressed
 * columns with strictly ascending rows; a link whose weight is not stored
 * weighs 0). Each weight is checked on the way: the first link in stored
 * order whose weight is negative (-Inf included) or NaN ends the
 * gathering, its index in *bad. Runs on the calling thread before any
 * team, asking the host through ts every 65536 links (SL_STOPPED once the
 * call must stop).
 */
int sl_gather_weights(uint64_t n, const uint64_t *ir, const uint64_t *jc, const double *Wfull,
                      const uint64_t *Wir, const uint64_t *Wjc, const double *Wpr, double *w,
                      uint64_t *bad, team_stop *ts);

/* The network the searches walk: the nodes renumbered in breadth-first
 * order (breadth_first_order.h), so that linked nodes have nearby numbers
 * and a search reads nearby memory; the links of node i (the node inv[i]
 * of the caller) in the same stored order, to[] in the new numbering, with
 * their weights. The least lengths do not depend on the numbering, so
 * neither does any bit of the result. */
struct sl_net {
    uint64_t n;
    uint64_t *jc;   /* n + 1 */
    uint32_t *to;   /* E */
    double *w;      /* E */
    uint32_t *perm; /* n, zeros on entry to sl_renumber: the new number of each node */
    uint32_t *inv;  /* n: the node of each new number */
};

/* Fills net (its arrays taken by the caller) from G and the weights w of
 * sl_gather_weights. On the calling thread. */
void sl_renumber(uint64_t n, const uint64_t *ir, const uint64_t *jc, const double *w, sl_net *net);

/*
 * The lengths and hop counts from node s (in the net's numbering, as are
 * dist and hops) into dist and hops (n entries each; +Inf and 0 where s
 * reaches nothing), with the slot's nodes and heap, which it leaves as it
 * found them. Returns false, the search unfinished, once the call
 * must stop (asked every 65536 links walked).
 */
bool sl_source(const sl_net *net, sl_slot *slot, uint64_t s, double *dist, uint32_t *hops, team_stop *ts,
               uint64_t t);

/*
 * Every row of D (and of H, unless null) on a team of T threads, one per
 * slot: rows r0 .. r0+block-1 are one work item, searched one after the
 * other in the slot and then written out together (a run of up to block
 * consecutive doubles of each column). sources null: row r is node r.
 * D and H need not be initialised; inf is +Inf (from the host). Stops
 * early once ts says so.
 */
void sl_rows(const sl_net *net, const double *sources, uint64_t m, double *D, double *H, sl_slot *slots,
             uint64_t T, uint64_t block, double inf, team_stop *ts);

#endif
