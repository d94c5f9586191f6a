/*
 * Mean weighted length over hop-shortest paths by dynamic programming over
 * the breadth-first layers: the kernel of minhop_avglen_fast, plain arrays
 * only (no host calls). The method and its error bound are at the top of
 * minhop_avglen_fast.cpp.
 *
 * Names. Everything this room defines begins with mhf_ (for
 * "minhop_avglen_fast"; constants with MHF_). The layering, its owner rule
 * and the hop bounds come from the shared room hop_layers/ (hop_layers.h,
 * where the terms are explained).
 *
 * Shapes and layout, for n nodes, E = jc[n] stored links and T slots:
 *   ir, jc    adjacency in compressed-column form; the links out of node k,
 *             in stored order, go to ir[jc[k]] .. ir[jc[k+1]-1];
 *   wlink     E doubles: wlink[e] weighs the step along stored link e
 *             (from its column k to ir[e]), gathered once per call;
 *   P, Out    n-by-n doubles, column-major: X(a, b) is X[a + b*n];
 *   order     n node numbers (1-based doubles), a permutation;
 *   sources   m node numbers (1-based doubles), each in 1..n;
 *   R         m-by-n doubles, column-major: R(k, t) is R[k + t*m].
 */
#ifndef TOOLBOX_MINHOP_AVGLEN_FAST_H
#define TOOLBOX_MINHOP_AVGLEN_FAST_H

#include <stdint.h>

#include <atomic>

#include "team.h"
#include "exact_fallback.h"
#include "hop_layers.h"

/* What the dynamic programme keeps for one node of one source: the number
 * of counted paths into it and the sum of their lengths as double-doubles,
 * the sum of their absolute lengths (a bound for the error), all scaled by
 * 2^-e, which kinds of path length (finite, +Inf, -Inf, NaN) occur, plus
 * a flag for a contribution too small to keep. */
struct mhf_node {
    double ch, cl; /* count */
    double sh, sl; /* sum of lengths; the mean once the node is done */
    double a;      /* sum over paths of the sum of |w| along the path */
    int32_t e;     /* scale exponent */
    uint8_t kinds; /* MHF_FINITE | MHF_PLUS_INF | MHF_MINUS_INF | MHF_NAN | MHF_LOSSY */
};

enum { MHF_FINITE = 1, MHF_PLUS_INF = 2, MHF_MINUS_INF = 4, MHF_NAN = 8, MHF_LOSSY = 16 };

/* The scratch of one thread slot: the layering of the current source
 * (hop_layers.h: its breadth-first layers, pruned to the nodes whose paths
 * count, as a compact graph), and the state above by compact index. */
struct alignas(64) mhf_slot {
    layer_graph lay;
    mhf_node *node;
    uint64_t links;            /* links of the dynamic programmes of this slot (a work count) */
    uint64_t done;             /* sources this slot has finished */
    double zero;               /* +0.0, read at run time for the NaN of 0 / 0 */
    int32_t wmin, wmax;        /* binary exponents of the finite nonzero weights gathered here */
    int32_t wshift;            /* k: the weights were multiplied by 2^k (see weights_scale) */
    double unscale1, unscale2; /* 2^-k as two factors within the exponent range */
    mhf_exact_arena exact;     /* the exact fallback's scratch (exact_fallback.h) */
    uint64_t exact_sources;    /* sources of this slot that took the exact fallback */
    uint64_t exact_targets;    /* their means computed by it */
    bool fma;                  /* products by fused multiply-add (the same bits; compiler.h) */
    bool nonfinite;            /* a gathered weight was not finite */
    bool weights_in_range;     /* every weight of the call finite, 0 or within [2^-400, 2^400]
                                * once scaled (set by the calls; false: not known) */
    int32_t wtrail;            /* the smallest trailing exponent of the finite nonzero weights
                                * gathered here (971: none) */
    int32_t call_trail;        /* the same over all the call's weights, scaled (weights_scale) */
};

/* Why a call cannot give its result (mhf_outcome.kind). */
enum {
    MHF_OK = 0,
    MHF_NEEDS_FULL_SEARCH = 1, /* an owned, reached pair with P a whole number above its hop distance */
};

/* The first failure in order of the work items (order positions, or row
 * numbers of sources): item, the node index of the other end, and kind.
 * Every item before it has been handled, so it does not depend on the
 * thread count. */
struct mhf_outcome {
    std::atomic<uint64_t> item; /* UINT64_MAX: none */
    uint64_t *target;           /* per item: the other node, or UINT64_MAX */
    uint8_t *kind;              /* per item: MHF_OK or the failure */
};

/* Bytes of the one zero-filled block that holds T slots for n nodes and E
 * stored links (alignment slack included), and its carving into the slots. */
uint64_t mhf_scratch_bytes(uint64_t n, uint64_t E, uint64_t T);
mhf_slot *mhf_scratch_slots(void *block, uint64_t n, uint64_t E, uint64_t T);

/* The same slot with its arrays in a block of their own (zero-filled, of
 * mhf_slot_bytes, alignment slack included), so that an entry point can
 * take the slots one piece at a time: mhf_slot_carve sets up the slot
 * structure *slot (which lives elsewhere, 64-byte aligned) over block. */
uint64_t mhf_slot_bytes(uint64_t n, uint64_t E);
void mhf_slot_carve(mhf_slot *slot, void *block, uint64_t n, uint64_t E);

/* The graph renumbered for locality (scratch of the call). */
struct mhf_renumbered {
    uint64_t *perm; /* n, zeros: the new number of each node */
    uint64_t *inv;  /* n: the node of each new number */
    uint64_t *jc;   /* n + 1 */
    uint64_t *ir;   /* E */
    double *wlink;  /* E */
};

/*
 * The drop-in: Out = minhop_avglen(G, W, P, order) up to the rounding of
 * each mean. Opens one team region (T threads, one per slot): gathers wlink from the full W, computes L, then hands
 * out every order position (the last one too) dynamically; each source
 * writes its column of Out, and a last pass copies each owned pair into
 * its row. With a symmetric P the graph is first renumbered in
 * breadth-first order into g, which changes no bit. W must not be null.
 * Out must be zeros. Failures go to outcome (item = order position); a stopped call
 * leaves team_stopped(ts). Scratch: pos n entries, L n zeros, g.
 */
void mhf_pairs(uint64_t n, const uint64_t *ir, const uint64_t *jc, const double *W, const double *P,
               const double *order, double *Out, uint64_t *pos, double *L, mhf_renumbered *g,
               mhf_slot *slots, uint64_t T, team_stop *ts, mhf_outcome *outcome);

/*
 * The rows form: R(k, t) for the m sources, weights either from a full W
 * (Wfull not null) or a sparse one (Wir, Wjc, Wpr: compressed columns with
 * strictly ascending rows; a link whose weight is not stored weighs 0).
 * The graph is first renumbered in breadth-first order into g (scratch),
 * which changes no bit. R must be zeros. Failures go to outcome (item = k).
 * A team of T threads, one per slot.
 */
void mhf_rows(uint64_t n, const uint64_t *ir, const uint64_t *jc, const double *Wfull,
              const uint64_t *Wir, const uint64_t *Wjc, const double *Wpr, const double *sources,
              uint64_t m, double *R, mhf_renumbered *g, mhf_slot *slots, uint64_t T, team_stop *ts,
              mhf_outcome *outcome);

/* Which nodes of a source are its targets (mhf_source). */
enum mhf_form {
    /* The drop-in form: the owned nodes with P(s, j) equal to their hop
     * distance within the bound; row s of P is read. */
    MHF_PAIRS = 0,
    /* The same with P(a, b) and P(b, a) of the same bits, so that column s
     * is read for row s (with a renumbered graph). */
    MHF_PAIRS_SYMMETRIC = 1,
    /* The rows form: every reached node but s; P and L are not read. */
    MHF_ROWS = 2,
};

/*
 * One source on one slot, for tests and the two calls above, its targets
 * as form says (P and L may be null with MHF_ROWS). The graph may be
 * renumbered: perm (null: the identity) maps
 * the callers' node numbers (s, P, L, *failed_at) to the graph's. Only a
 * symmetric P is read with a renumbered graph. Writes nothing outside the
 * slot; afterwards the state of every target j, node[lay.cid[j] - 1],
 * holds its mean in sh: the correctly rounded exact mean (the means the
 * double-double bound cannot certify are computed exactly, counted in the
 * slot's exact_sources and exact_targets). Returns MHF_OK or
 * MHF_NEEDS_FULL_SEARCH (with its node in *failed_at), or -1 when
 * stopped. The caller resets the layering with layer_reset.
 */
int mhf_source(uint64_t n, const uint64_t *ir, const uint64_t *jc, const double *wlink, const double *P,
               const double *L, mhf_form form, const uint64_t *perm, mhf_slot *slot, uint64_t s,
               team_stop *ts, uint64_t t, uint64_t *failed_at);

/*
 * The double nearest to S / C, ties to even, for the exact S = sum_hi +
 * sum_lo (a normalised double-double) and the exact whole number 1 <= C <
 * 2^53, given a candidate *m with 2^-900 <= |*m| < 2^900 of the sign of S:
 * true with *m set to it when it is *m or, at a tie, a neighbour of *m;
 * false when S / C lies beyond the midpoints around *m. All its products
 * are exact: m C = p + e by Dekker's product (|m C| >= 2^-900), h C for the
 * half gaps h around m (powers of two of at least 2^-953) times C < 2^53;
 * sums of a few doubles are taken exactly. Exposed for tests.
 */
bool mhf_exact_rounding(double sum_hi, double sum_lo, double C, double *m);

#endif
