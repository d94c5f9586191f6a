/*
 * hop_layers.h: the shared room of the kernels that work on hop-shortest
 * paths (minhop_avglen, minhop_avglen_cost, minhop_avglen_fast): the
 * breadth-first layers of one source, pruned to the nodes whose paths it
 * counts, as a small compact graph; the hop bounds and the owner rule; exact
 * counting (layer_count.cpp, declared below); the search of the compact
 * graph (layer_search.cpp, below); the repeated sum (layer_repeated_sum.h);
 * per-slot scratch (layer_scratch.h); the forecast of a call's cost
 * (layer_forecast.h). Plain arrays, no host calls.
 *
 * Names. Everything this room defines begins with layer_ (constants with
 * LAYER_), except compute_L and compute_L_team, the hop bounds, named after
 * the bound L itself. The terms:
 *   layered graph  the stored links u -> x of a source s with d(x) = d(u) + 1,
 *                  d the hop distance from s: its paths from s are exactly
 *                  the hop-shortest paths from s;
 *   compact graph  the layered graph pruned to the nodes on a counted path
 *                  and renumbered from the deepest layer up (below);
 *   hop bound L    L[v], per node, the largest hop distance P(v, k) to a
 *                  node k not before v in the order (compute_L): no search
 *                  from v goes deeper than that;
 *   owner          of a pair {a, b}, the end with the larger bound (the
 *                  smaller index among equals, layer_owns): it alone
 *                  computes the pair, searching from itself;
 *   target         a node whose paths from the source are counted (a pair
 *                  the source owns, for minhop_avglen);
 *   prefix         a path from the source of one or more links, as a search
 *                  visits it: the unit of a search's work;
 *   slot           the scratch one thread owns for a call (its layers and
 *                  arrays), carved from one zero-filled block;
 *   projection     the means over hop-shortest paths of the pairs a source
 *                  owns, the work of one source (minhop_avglen.h).
 *
 * Input, for n nodes and E = jc[n] stored links:
 *   ir, jc  adjacency in compressed-column form: the links of node k, in
 *           stored order, go to ir[jc[k]] .. ir[jc[k+1]-1] (the direction of
 *           travel is from column k to row ir[e]);
 *   wlink   E doubles, one weight per stored link in that order (for a full
 *           W, wlink[e] = W(k, ir[e]); the layering never reads W itself);
 *   s       the source.
 * Node indices and distances are kept in 32 bits: n must be below 2^32 - 1
 * (n * n doubles of W or P could not be addressed beyond that).
 *
 * The layered graph of s. A breadth-first search over the stored links
 * gives every node u that s reaches its hop distance d(u) (d(s) = 0). The
 * layered links are the stored links u -> x with d(x) = d(u) + 1, kept in
 * stored order, a link stored twice kept twice. Every path of the layered
 * graph from s is a hop-shortest path (its i-th node is at distance i), and
 * every hop-shortest walk from s is such a path.
 *
 * Targets and pruning. A target rule marks the reached nodes whose paths
 * are counted (target[u] = 1). A node is kept when it is a target or has a
 * layered link to a kept node (on the next layer); only the links between
 * kept nodes stay. The kept nodes get compact indices 0 .. nc-1, given from
 * the deepest layer up, in reverse breadth-first order: so every link goes
 * from a larger to a smaller index, the root s (kept whenever anything is)
 * is nc - 1, and a pass k = nc-1 down to 0 visits every node after all the
 * nodes with links into it (a topological order for dynamic programmes).
 *
 * The compact graph. Compact node k has kind[k] = LAYER_TARGET, LAYER_INNER
 * (it has kept children) or both. Its links are in two lists, each in
 * stored order: those to childless nodes (pure targets, the leaves of the
 * graph) are leaves[lstart[k] .. lstart[k+1]-1], the others
 * inner[istart[k] .. istart[k+1]-1]; a layer_link holds the link's weight
 * (from wlink) and its head's compact index. Taken together the two lists
 * are node k's kept links; a consumer that needs no split reads both.
 * cid[u] = 1 + the compact index of node u, 0 for a node not kept; kind[-1]
 * is 0, so kind[cid[u] - 1] is safe for every node.
 *
 * Life of the scratch: level, cid and target must be all zero before a
 * source (the zero-filled block gives that) and layer_reset puts them
 * back to zero for the nodes the source reached; everything else is
 * overwritten per source. One layer_graph per thread slot.
 */
#ifndef TOOLBOX_HOP_LAYERS_H
#define TOOLBOX_HOP_LAYERS_H

#include <stdint.h>

#include "layer_scratch.h"
#include "team.h"

/* Node number (1-based, as a double) to node index. */
static inline uint64_t layer_node_index(double number) { return (uint64_t)number - 1; }

/* p > 1 is a whole number: every finite double from 2^52 up is; below,
 * truncation is exact. */
static inline bool layer_is_whole(double p)
{
    if (p >= 4503599627370496.0) return p - p == 0.0;
    return (double)(uint64_t)p == p;
}

/* The network as the layering reads it: n nodes, the stored links in
 * compressed-column form (ir, jc) and one weight per stored link, in the
 * same order (wlink). */
struct layer_net {
    uint64_t n;
    const uint64_t *ir;
    const uint64_t *jc;
    const double *wlink;
};

/* Row s of an n-by-n matrix X as the caller holds it: X(s, j) is
 * at[j * stride] (at = X + s and stride n for X itself; stride 1 for a copy
 * of the row). */
struct layer_row {
    const double *at;
    uint64_t stride;
};

/* A link of the layered graph of one source: its weight and its head (a
 * node index in layered, a compact index in leaves and inner). */
struct layer_link {
    double w;
    uint64_t node;
};

enum { LAYER_TARGET = 1, LAYER_INNER = 2 };

struct layer_graph {
    /* Breadth-first search, by node index and by queue position q. */
    uint32_t *level;     /* n: d(u) + 1, 0 where not reached */
    uint32_t *queue;     /* n + 1: the reached nodes in breadth-first order, s first */
    uint64_t *rstart;    /* n + 1: the layered links of queue[q] are */
    layer_link *layered; /* E:     layered[rstart[q] .. rstart[q+1]-1], heads node indices */
    uint8_t *target;     /* n: 1 for a node whose paths are counted */
    /* The compact graph, by compact index k (nc of them). */
    uint32_t *cid;      /* n: 1 + compact index of node u, 0 if not kept */
    uint8_t *kind;      /* nc, and kind[-1] = 0 */
    uint64_t *lstart;   /* nc + 1 */
    layer_link *leaves; /* lstart[nc] links to childless nodes */
    uint64_t *istart;   /* nc + 1 */
    layer_link *inner;  /* istart[nc] links to the other kept nodes */
    /* Sizes of the last source's layers. */
    uint64_t reached; /* nodes in queue */
    uint64_t nc;      /* compact nodes; the root s is nc - 1 when nc > 0 */
};

/* Takes a layer_graph's arrays for n nodes and E links from the cursor. */
void layer_graph_carve(layer_carver *c, layer_graph *lay, uint64_t n, uint64_t E);

/* ---- the owner rule ----------------------------------------------------- */

/*
 * Hop bounds. L must hold n zeros; seen is n zeroed bytes of scratch (left
 * set). Taking the nodes in order, L[v] becomes the largest of +0.0 and
 * P(v, k) over every node k not yet taken, v itself included. NaN never
 * raises a bound, +Inf does. P is n-by-n, column-major (P(a, b) = P[a + b*n]).
 */
void compute_L(uint64_t n, const double *P, const double *order, double *L, uint8_t *seen);

/* The same bounds, the same bits, on the thread team: each thread takes a
 * range of rows v and reads P column by column (a maximum under p > L[v]
 * does not depend on the order of its candidates), so P is read once,
 * streaming, instead of row by row with stride n. position is n words of
 * scratch (left holding each node's position in order); L must hold n
 * zeros. Opens its own parallel region of at most `threads` threads (for
 * n below 512 the calling thread does it all) around layer_hop_bounds. */
void compute_L_team(uint64_t n, const double *P, const double *order, double *L, uint64_t *position,
                    uint64_t threads);

/* The loop of compute_L_team, for a caller already inside a parallel
 * region: position[u] is the order position of node u (position[k] = i for
 * the node k = order[i] - 1) and L holds n zeros. L[v] becomes the largest
 * of +0.0 and P(v, k) over every node k whose position is not before that
 * of v. Every thread of the team must call it (it holds a worksharing loop
 * with its barrier); outside a region the calling thread does it all. */
void layer_hop_bounds(uint64_t n, const double *P, const uint64_t *position, double *L);

/* wlink[e] = W(k, ir[e]) for every stored link e of every column k, W
 * n-by-n: the link weights in the order the layering reads them. A
 * worksharing loop: inside a parallel region every thread of the team must
 * call it; outside one the calling thread does it all. */
void layer_gather_weights(uint64_t n, const uint64_t *ir, const uint64_t *jc, const double *W,
                          double *wlink);

/* A pair {a, b} of distinct nodes is owned by a when L[a] > L[b], or when
 * L[a] == L[b] and a < b: by exactly one of its ends. Its owner alone
 * computes it, searching from itself. */
static inline bool layer_owns(const double *L, uint64_t a, uint64_t b)
{
    return L[a] > L[b] || (L[a] == L[b] && a < b);
}

/* ---- building the layers of one source ---------------------------------- */

/* Which reached nodes are targets. */
enum layer_target_rule {
    /* The pairs s owns that a hop-shortest path can count: u != s owned by
     * s, P(s, u) == d(u), and d(u) within s's bound (d(u) == 1 or
     * L[s] > d(u) - 1). Reads row s of P and L. */
    LAYER_TARGETS_OWNED = 0,
    /* Every reached node but s (whole rows; P and L are not read). */
    LAYER_TARGETS_REACHED = 1,
};

/*
 * All of it for source s: layer_bfs, the target rule, layer_prune.
 * With LAYER_TARGETS_OWNED, returns false (and leaves nc = 0) when the
 * shortest-path condition fails: some node u that s owns and reaches has a
 * P(s, u) that is a whole number above d(u), so the paths P counts there
 * are not all layered paths. Returns true otherwise. P is n-by-n (n =
 * net->n). Call layer_reset before the next source.
 */
bool layer_build(layer_graph *lay, const layer_net *net, uint64_t s, layer_target_rule rule,
                 const double *P, const double *L);

/* As layer_build, with row s of P given as Ps. P is not read otherwise. */
bool layer_build_row(layer_graph *lay, const layer_net *net, uint64_t s, layer_target_rule rule,
                     layer_row Ps, const double *L);

/* The steps, for consumers that mark targets their own way. */

/* Breadth-first search from s: level, queue, rstart, layered, reached. */
void layer_bfs(layer_graph *lay, const uint64_t *ir, const uint64_t *jc, const double *wlink, uint64_t s);

/* LAYER_TARGETS_OWNED after layer_bfs; false when the condition fails.
 * The second form reads P(s, j) as Ps[j * stride]. */
bool layer_targets_owned(layer_graph *lay, uint64_t n, const double *P, const double *L, uint64_t s);
bool layer_targets_owned_row(layer_graph *lay, uint64_t n, const double *Ps, uint64_t stride,
                             const double *L, uint64_t s);

/* LAYER_TARGETS_REACHED after layer_bfs. */
void layer_targets_reached(layer_graph *lay);

/* After the targets are marked: the kept nodes and the compact graph. */
void layer_prune(layer_graph *lay);

/* level, cid and target back to zero for the nodes of the last source. */
void layer_reset(layer_graph *lay);

/* ---- the search of the compact graph (layer_search.cpp) ----------------- */

/* One level of the search: the links next .. end-1 are left to try from a
 * path of weighted length len. */
struct layer_search_frame {
    uint64_t next;
    uint64_t end;
    double len;
};

/* What the search keeps per compact node: the running sum and count of
 * the paths into it, the bits of one path's length (ref) and the bits in
 * which any other path's length differs from it. */
struct layer_search_node {
    double sum;
    uint64_t cnt;
    uint64_t ref;
    uint64_t differ;
};

/* The search's arrays: one node and one frame (per layer) per compact node. */
struct layer_search_arrays {
    layer_search_node *node;
    layer_search_frame *stack;
};

/* How many steps of one search (paths entered or left) pass between two
 * questions whether to stop: a few microseconds of work, so that a stop is
 * noticed at once however long one source's search is, at a cost below
 * the noise of the benchmarks. */
static const uint64_t layer_steps_between_checks = 4096;

/*
 * The search of the compact graph of one source, built with
 * LAYER_TARGETS_OWNED and nc > 0: adds every path's running length from the
 * root into the sum of the compact node it ends at, in the order the full
 * search reaches it, counts it and notes whether its length differs from
 * the node's ref (all of them set first, for every compact node). Returns the number of paths reached. Every so many steps
 * it returns early, the sums unfinished, once it has reached budget paths
 * (UINT64_MAX: no budget) or stop (may be null) says so for thread.
 */
uint64_t layer_search(const layer_graph *lay, const layer_search_arrays *a, team_stop *stop,
                      uint64_t thread, uint64_t budget);

/* After a finished search: each target k's mean into mean[k], the common
 * length where all its paths have one (differ 0), else sum / cnt. */
void layer_search_means(const layer_graph *lay, const layer_search_arrays *a, double *mean);

/* ---- exact counting (layer_count.cpp) ------------------------------------ */

/*
 * Exact counting over the compact graph (layer_count.cpp): when the proof
 * there shows the bits of the search (every addition exact, or all the
 * paths into a target of one length), leaves each target's mean in sum[k]
 * and returns true; false otherwise, with sum to be filled by the search.
 * paths, units, longest and same are scratch, one entry per compact node.
 */
bool layer_exact_means(const layer_graph *lay, uint64_t *paths, uint64_t *units, uint64_t *longest,
                       int64_t *same, double *sum);

/* The path a source takes: the full search (every simple path up to its
 * bound, when the layered graph cannot stand for the paths P counts), the
 * search of the compact graph, or exact counting. 0 stands for a node that
 * was no source. A source with no pair to count (an isolated node, say)
 * takes exact counting, or the search of the compact graph when counting
 * is not allowed. */
enum { LAYER_TOOK_FULL = 1, LAYER_TOOK_SHORTEST = 2, LAYER_TOOK_COUNTING = 3 };

#endif
