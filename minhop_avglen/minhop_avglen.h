/*
 * Mean weighted length over hop-shortest paths: the kernel of minhop_avglen,
 * plain arrays only (no host calls).
 *
 * Names. Everything this room defines begins with minhop_ (constants with
 * MINHOP_), except the two functions named after the projection,
 * compute_tsp_proj_main and compute_tsp_proj_rec. The projection of a
 * source s ("tsp_proj") is the work of one source: the mean weighted length
 * over the hop-shortest paths of every pair s owns, written to both
 * entries of the pair. The layered graph, the compact graph, the owner, the
 * hop bound L, prefixes and slots are those of the shared room
 * (hop_layers.h).
 *
 * Shapes and layout, for n nodes, E = jc[n] stored links and T thread slots:
 *   ir, jc    adjacency in compressed-column form; the neighbours of node k,
 *             in stored order, are ir[jc[k]] .. ir[jc[k+1]-1];
 *   W, P, Out n-by-n doubles, column-major: X(a, b) is X[a + b*n];
 *   order     n node numbers, 1-based, as doubles;
 *   L         n hop bounds (compute_L, hop_layers.h);
 *   wlink     E doubles: wlink[e] = W(k, ir[e]) for the stored link e of
 *             column k, gathered once per call;
 *   slots     T per-thread scratch areas (minhop_slot), each a contiguous
 *             block of its own, all carved from one zero-filled block.
 *
 * Each pair is computed by its owner alone (layer_owns), searching from
 * itself. The files: minhop_full_search.cpp (the full search, the
 * reference), minhop_avglen.cpp (the choice per source, the slots, the team
 * loop), minhop_avglen_long_call.h (the entry point's warning before a long
 * call); from the shared room hop_layers/: the layers of one source, the
 * owner and target rules, the compact graph, its search (layer_search.cpp)
 * and exact counting.
 */
#ifndef TOOLBOX_MINHOP_AVGLEN_H
#define TOOLBOX_MINHOP_AVGLEN_H

#include <stdint.h>

#include "team.h"
#include "hop_layers.h"

/* One level of the full depth-first search: the path ending at node has the
 * weighted length len, and its extensions resume at the stored link
 * next_edge of node (jc[node+1] once none is left to try). */
struct minhop_frame {
    uint64_t node;
    uint64_t next_edge;
    double len;
};

/* How a source is handled. MINHOP_CHOOSE is the module's: exact counting where
 * it provably gives the same bits, else the shortest-path search where that
 * does, else the full search. The others exist so that tests can hold the
 * paths against each other. */
enum minhop_method {
    MINHOP_CHOOSE = 0,
    MINHOP_FULL_ONLY = 1,   /* the full search for every source */
    MINHOP_NO_COUNTING = 2, /* as MINHOP_CHOOSE, but never exact counting */
};

/*
 * The scratch of one thread slot: the layers of the current source (lay);
 * for the full search counts, onpath and frames (n each), and lenbits and
 * differ (the bits of the first counted length into each node, and the
 * bits in which the others differ from it); for the search of the compact
 * graph, per compact index, search (layer_search's nodes), stack and sum
 * (the means); for exact counting paths, units, longest and sum; ptile,
 * otile and direct for a block of sources. visited counts the path
 * prefixes the searches of this slot reached. stop and thread are the
 * call's stop flag (null: never stop) and the number of the thread that
 * owns the slot, for the searches to ask every layer_steps_between_checks
 * steps.
 */
/* Sources are handed out in blocks of up to this many consecutive node
 * indices (see minhop_all_sources). */
enum { MINHOP_BLOCK_MAX = 8 };

struct alignas(64) minhop_slot {
    layer_graph lay;
    double *ptile; /* MINHOP_BLOCK_MAX * n: rows s0 .. s0+B-1 of P, P(s0+b, j) at j*B + b */
    double *otile; /* MINHOP_BLOCK_MAX * n: the same rows of Out, to be written */
    uint8_t direct[MINHOP_BLOCK_MAX]; /* 1: that source wrote its row of Out itself */
    uint64_t *counts;
    uint8_t *onpath;
    minhop_frame *frames;
    uint64_t *lenbits;
    uint64_t *differ;
    layer_search_node *search;
    double *sum;
    uint64_t *cnt;
    layer_search_frame *stack;
    uint64_t *paths;
    uint64_t *units;
    uint64_t *longest;
    uint64_t visited;
    team_stop *stop;
    uint64_t thread;
    double zero; /* +0.0, read at run time for the NaN of 0 / 0 */
};

/* How many steps of the full search pass between two questions whether
 * to stop (as in layer_search). */
static const uint64_t minhop_steps_between_checks = layer_steps_between_checks;

/* True when the slot's search must stop now (asked every so many steps). */
static inline bool minhop_should_stop(const minhop_slot *slot)
{
    return slot->stop != nullptr && team_should_stop(slot->stop, slot->thread);
}

/* Bytes of the one zero-filled block that holds the scratch of T slots for
 * n nodes and E stored links (alignment slack included). */
uint64_t minhop_scratch_bytes(uint64_t n, uint64_t E, uint64_t T);

/* Carves that block into the T slots; returns the slot array (inside the
 * block, so it goes with it). */
minhop_slot *minhop_scratch_slots(void *block, uint64_t n, uint64_t E, uint64_t T);

/*
 * The full search for one source s (minhop_full_search.cpp), stopping early as
 * compute_tsp_proj_rec does: resets the slot's
 * counters and flags, enumerates every simple path from s up to s's hop
 * bound depth first (neighbours in stored order), counts each path of
 * P(s, j) hops that ends at a node j that s owns and adds its length into
 * Out(s, j), then writes each owned pair's mean to Out(s, j) and Out(j, s):
 * the common length where every counted path into j has the same one,
 * else Out(s, j) / count. The reference that every faster path must match
 * bit for bit.
 */
void minhop_full_search(uint64_t n, const uint64_t *ir, const uint64_t *jc, const double *W,
                        const double *P, double *Out, const double *L, minhop_slot *slot, uint64_t s);

/*
 * The full search below one step of it: the path from s that has depth hops
 * and weighted length dist steps into u with weight w. Counts that path and
 * every extension of it within s's hop bound, exactly as a recursive
 * depth-first step would (pre-order, neighbours in stored order, lengths
 * accumulated from the source), but on the explicit stack in the slot's
 * frames, so its depth is not limited by the thread's stack. On return u is
 * off the path again, unless the search was told to stop (minhop_should_stop;
 * then it returns false at once, leaving the slot and Out unfinished).
 */
bool compute_tsp_proj_rec(uint64_t n, const uint64_t *ir, const uint64_t *jc, const double *W,
                          const double *P, double *Out, double dist, double w, const double *L,
                          minhop_slot *slot, uint64_t s, uint64_t u, uint64_t depth);

/*
 * All the work of one source s in the given slot, by the path that method
 * allows and the data prove safe; returns the LAYER_TOOK_ code of the path
 * taken. Writes only the pairs s owns and the slot, so calls for distinct
 * sources in distinct slots may run at once. Out(s, j) of every pair s owns
 * must be 0 before.
 */
int compute_tsp_proj_main(uint64_t n, const uint64_t *ir, const uint64_t *jc, const double *W,
                          const double *wlink, const double *P, double *Out, const double *L,
                          minhop_slot *slot, uint64_t s, minhop_method method);

/* Row s of Out as the caller holds it: Out(s, j) is written to
 * at[j * stride]. */
struct minhop_out_row {
    double *at;
    uint64_t stride;
};

/*
 * The same with row s of P read from Ps and row s of Out written to Os
 * (P + s and Out + s with stride n, or a row of the slot's tiles with the
 * block size as stride); column s is written into Out itself. When the
 * source takes the full search, which accumulates in Out, it writes Out
 * directly and sets *direct to 1 (else 0).
 */
int minhop_source_row(const layer_net *net, const double *W, const double *P, layer_row Ps, double *Out,
                      minhop_out_row Os, const double *L, minhop_slot *slot, uint64_t s,
                      minhop_method method, uint8_t *direct);

/* The block size the module uses for n nodes: MINHOP_BLOCK_MAX where rows of P
 * and Out are too many to stay in the caches (then each cache line of them
 * is fetched once per block instead of once per source), else 1. */
uint64_t minhop_block_for(uint64_t n);

/*
 * All sources, on the team loop of team_loop.h: the team gathers wlink from
 * W, then hands out blocks of `block` consecutive node indices (1 ..
 * MINHOP_BLOCK_MAX) one at a time; each source is handled by
 * minhop_source_row in the slot of the thread number. With blocks of
 * more than one, the slot first copies the block's rows of P into ptile
 * (each cache line of P read once for the block, not once per source), its
 * sources write their rows of Out into otile, and the slot then writes the
 * owned entries of those rows into Out, again a line at a time. No bit depends on the block size or on which thread
 * takes which block. Every node is a source: with the hop distances as P
 * the last node in order owns no pair, but with another P it can own some.
 * T must be at least the team
 * size (team_max_threads), L filled by compute_L, Out zeroed, wlink E
 * doubles, slots from minhop_scratch_slots. ts (may be null) is asked between
 * sources and inside the searches whether to stop; once it says so every
 * thread returns early, leaving Out unfinished (team_stopped(ts) tells),
 * and the caller discards it. When took is not null, took[s] receives the path
 * of each source s. Returns the number of path prefixes the searches
 * reached.
 */
uint64_t minhop_all_sources(uint64_t n, const uint64_t *ir, const uint64_t *jc, const double *W,
                            const double *P, const double *order, double *Out, const double *L,
                            double *wlink, minhop_slot *slots, uint64_t T, minhop_method method,
                            uint64_t block, uint8_t *took, team_stop *ts);

#endif
