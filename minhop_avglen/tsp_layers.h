/*
 * tsp_layers.h: the breadth-first layers of one source, pruned to the nodes
 * whose paths it counts, as a small compact graph. Plain arrays, no host
 * calls. Shared by minhop_avglen (its shortest-path search and exact
 * counting walk this graph) and by the kernels that count or sum over the
 * same paths.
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
 * The compact graph. Compact node k has kind[k] = TSP_TARGET, TSP_INNER
 * (it has kept children) or both. Its links are in two lists, each in
 * stored order: those to childless nodes (pure targets, the leaves of the
 * graph) are leaves[lstart[k] .. lstart[k+1]-1], the others
 * inner[istart[k] .. istart[k+1]-1]; a tsp_link holds the link's weight
 * (from wlink) and its head's compact index. Taken together the two lists
 * are node k's kept links; a consumer that needs no split reads both.
 * cid[u] = 1 + the compact index of node u, 0 for a node not kept; kind[-1]
 * is 0, so kind[cid[u] - 1] is safe for every node.
 *
 * Life of the scratch: level, cid and target must be all zero before a
 * source (the zero-filled block gives that) and tsp_layers_reset puts them
 * back to zero for the nodes the source reached; everything else is
 * overwritten per source. One tsp_layers per thread slot.
 */
#ifndef TOOLBOX_MINHOP_TSP_LAYERS_H
#define TOOLBOX_MINHOP_TSP_LAYERS_H

#include <stdint.h>

#include "tsp_scratch.h"

/* A link of the layered graph of one source: its weight and its head (a
 * node index in layered, a compact index in leaves and inner). */
struct tsp_link {
    double w;
    uint64_t node;
};

enum { TSP_TARGET = 1, TSP_INNER = 2 };

struct tsp_layers {
    /* Breadth-first search, by node index and by queue position q. */
    uint32_t *level;    /* n: d(u) + 1, 0 where not reached */
    uint32_t *queue;    /* n + 1: the reached nodes in breadth-first order, s first */
    uint64_t *rstart;   /* n + 1: the layered links of queue[q] are */
    tsp_link *layered;  /* E:     layered[rstart[q] .. rstart[q+1]-1], heads node indices */
    uint8_t *target;    /* n: 1 for a node whose paths are counted */
    /* The compact graph, by compact index k (nc of them). */
    uint32_t *cid;      /* n: 1 + compact index of node u, 0 if not kept */
    uint8_t *kind;      /* nc, and kind[-1] = 0 */
    uint64_t *lstart;   /* nc + 1 */
    tsp_link *leaves;   /* lstart[nc] links to childless nodes */
    uint64_t *istart;   /* nc + 1 */
    tsp_link *inner;    /* istart[nc] links to the other kept nodes */
    /* Sizes of the last source's layers. */
    uint64_t reached;   /* nodes in queue */
    uint64_t nc;        /* compact nodes; the root s is nc - 1 when nc > 0 */
};

/* Takes a tsp_layers' arrays for n nodes and E links from the cursor. */
void tsp_layers_carve(tsp_carver *c, tsp_layers *lay, uint64_t n, uint64_t E);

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
 * zeros. Opens its own parallel region (for n below 512 the calling
 * thread does it all). */
void compute_L_team(uint64_t n, const double *P, const double *order, double *L,
                    uint64_t *position);

/* A pair {a, b} of distinct nodes is owned by a when L[a] > L[b], or when
 * L[a] == L[b] and a < b: by exactly one of its ends. Its owner alone
 * computes it, searching from itself. */
static inline bool tsp_owns(const double *L, uint64_t a, uint64_t b)
{
    return L[a] > L[b] || (L[a] == L[b] && a < b);
}

/* ---- building the layers of one source ---------------------------------- */

/* Which reached nodes are targets. */
enum tsp_target_rule {
    /* The pairs s owns that a hop-shortest path can count: u != s owned by
     * s, P(s, u) == d(u), and d(u) within s's bound (d(u) == 1 or
     * L[s] > d(u) - 1). Reads row s of P and L. */
    TSP_TARGETS_OWNED = 0,
    /* Every reached node but s (whole rows; P and L are not read). */
    TSP_TARGETS_REACHED = 1,
};

/*
 * All of it for source s: tsp_layers_bfs, the target rule, tsp_layers_prune.
 * With TSP_TARGETS_OWNED, returns false (and leaves nc = 0) when the
 * shortest-path condition fails: some node u that s owns and reaches has a
 * P(s, u) that is a whole number above d(u), so the paths P counts there
 * are not all layered paths. Returns true otherwise. n is the node count
 * (the stride of P). Call tsp_layers_reset before the next source.
 */
bool tsp_layers_build(tsp_layers *lay, uint64_t n, const uint64_t *ir, const uint64_t *jc,
                      const double *wlink, uint64_t s, tsp_target_rule rule, const double *P,
                      const double *L);

/* As tsp_layers_build, with row s of P given as Ps and a stride: P(s, j) is
 * Ps[j * stride] (Ps = P + s and stride n for P itself; a copy of the row
 * with stride 1). P is not read otherwise. */
bool tsp_layers_build_row(tsp_layers *lay, uint64_t n, const uint64_t *ir, const uint64_t *jc,
                          const double *wlink, uint64_t s, tsp_target_rule rule, const double *Ps,
                          uint64_t stride, const double *L);

/* The steps, for consumers that mark targets their own way. */

/* Breadth-first search from s: level, queue, rstart, layered, reached. */
void tsp_layers_bfs(tsp_layers *lay, const uint64_t *ir, const uint64_t *jc, const double *wlink,
                    uint64_t s);

/* TSP_TARGETS_OWNED after tsp_layers_bfs; false when the condition fails.
 * The second form reads P(s, j) as Ps[j * stride]. */
bool tsp_targets_owned(tsp_layers *lay, uint64_t n, const double *P, const double *L, uint64_t s);
bool tsp_targets_owned_row(tsp_layers *lay, uint64_t n, const double *Ps, uint64_t stride,
                           const double *L, uint64_t s);

/* TSP_TARGETS_REACHED after tsp_layers_bfs. */
void tsp_targets_reached(tsp_layers *lay);

/* After the targets are marked: the kept nodes and the compact graph. */
void tsp_layers_prune(tsp_layers *lay);

/* level, cid and target back to zero for the nodes of the last source. */
void tsp_layers_reset(tsp_layers *lay);

#endif
