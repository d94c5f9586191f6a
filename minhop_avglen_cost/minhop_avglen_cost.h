/*
 * What a call of minhop_avglen will cost, before it runs: the kernel of
 * minhop_avglen_cost, and of minhop_avglen's warning before a long call.
 * Plain arrays only (no host calls).
 *
 * Inputs as for minhop_avglen (n nodes, E = jc[n] stored links, T thread
 * slots): ir, jc the adjacency; P the hop distances (n-by-n, column-major);
 * order the node numbers; L the hop bounds of compute_L; wlink the E link
 * weights gathered from W (wlink[e] = W(k, ir[e]) for the stored link e of
 * column k) when weighed is true, else E zeros that stand for weights not
 * known.
 *
 * For each source, the layers of tsp_layers_build decide, as they do in
 * minhop_avglen, how the source is handled: the full search when the
 * shortest-path condition fails (its work cannot be foreseen: +Inf), else
 * exact counting when the weights allow it (no prefix visited), else the
 * search of the compact graph, which visits one prefix per path from the
 * root, that is the sum over the other compact nodes of the number of
 * paths into them. Those numbers come from one pass over the compact graph
 * in topological order, in time linear in its links. Without the weights,
 * no source is taken to count: the forecast is then an upper bound, exact
 * for every source whose weights do not allow counting.
 */
#ifndef TOOLBOX_MINHOP_AVGLEN_COST_H
#define TOOLBOX_MINHOP_AVGLEN_COST_H

#include <stdint.h>

#include "../minhop_avglen/minhop_avglen.h"

/* The scratch of one thread slot: the layers of the current source; the
 * path counts per compact node (128 bits, saturating); the arrays exact
 * counting needs to decide (paths, units, longest, same, sum); and what
 * the sources handled in this slot add up to. */
struct alignas(64) tsp_cost_slot {
    tsp_layers lay;
    unsigned __int128 *npaths;
    uint64_t *paths;
    uint64_t *units;
    uint64_t *longest;
    int64_t *same;
    double *sum;
    unsigned __int128 prefixes; /* of the sources that do not take the full search */
    uint64_t nfull;             /* sources that take the full search */
    uint64_t sources;           /* sources handled, the full ones included */
    uint64_t links;             /* links their layerings scan (full ones not) */
    double longest_work;        /* the most core-seconds of one source (not full) */
};

/* Bytes of the one zero-filled block for T slots, and its carving. */
uint64_t tsp_cost_scratch_bytes(uint64_t n, uint64_t E, uint64_t T);
tsp_cost_slot *tsp_cost_scratch_slots(void *block, uint64_t n, uint64_t E, uint64_t T);

/* The path a source takes, as TSP_TOOK_ of minhop_avglen.h. */
struct tsp_source_cost {
    int took;
    unsigned __int128 prefixes; /* 0 unless TSP_TOOK_SHORTEST */
    uint64_t links;             /* stored links the layering scans */
};

/* One source s in one slot (adds nothing to the slot's totals). */
tsp_source_cost compute_tsp_cost_main(uint64_t n, const uint64_t *ir, const uint64_t *jc,
                                      const double *wlink, bool weighed, const double *P,
                                      const double *L, tsp_cost_slot *slot, uint64_t s);

/* Everything a forecast adds up, over the sources it looked at. */
struct tsp_cost_total {
    double prefixes;      /* +Inf when some source takes the full search */
    double known;         /* the prefixes of the sources that do not */
    uint64_t nfull;       /* sources that take the full search */
    uint64_t sources;     /* sources looked at */
    uint64_t links;       /* links the layerings of those scan */
    double work;          /* core-seconds of those that do not take the full search */
    double longest_work;  /* the most of one source */
};

/*
 * The sources at the given order positions (count of them), or every
 * source minhop_avglen handles when positions is null, on the team loop,
 * in the slots. W is the n-by-n weights or null when they are not known;
 * wlink is E zeroed doubles, into which the team first gathers W's weights
 * of the stored links when W is given.
 */
tsp_cost_total compute_tsp_cost(uint64_t n, const uint64_t *ir, const uint64_t *jc,
                                const double *W, double *wlink, const double *P,
                                const double *order, const double *L, tsp_cost_slot *slots,
                                uint64_t T, const uint64_t *positions, uint64_t count);

/* The same for the given positions on the calling thread alone, in one
 * slot. */
tsp_cost_total compute_tsp_cost_serial(uint64_t n, const uint64_t *ir, const uint64_t *jc,
                                       const double *W, double *wlink, const double *P,
                                       const double *order, const double *L, tsp_cost_slot *slot,
                                       const uint64_t *positions, uint64_t count);

/*
 * A sample of the sources, as order positions into positions (room for
 * top + spread): the top sources with the largest bounds (the earlier in
 * order among equals), which own the farthest pairs and so are likely the
 * costliest, and spread positions evenly over the order, which sets how
 * much each source owns. Every source when there are no more than that.
 * Returns the number of positions written.
 */
uint64_t tsp_cost_sample(uint64_t n, const double *order, const double *L, uint64_t top,
                         uint64_t spread, uint64_t *positions);

/* The number of sources minhop_avglen handles (order positions here). */
uint64_t tsp_cost_sources(uint64_t n);

/*
 * Seconds of the whole call on T threads, from the total over all sources:
 * the per-source work spread over the team (see minhop_avglen_cost.cpp),
 * but no less than its largest source. +Inf when some source takes the
 * full search.
 */
double tsp_cost_seconds(uint64_t n, const tsp_cost_total *total, uint64_t T);

/* The measured costs the seconds are made of (see minhop_avglen_cost.cpp). */
extern const double tsp_cost_per_prefix, tsp_cost_per_link, tsp_cost_per_source_node;

#endif
