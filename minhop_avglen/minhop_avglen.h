/*
 * Mean weighted length over hop-shortest paths: the kernel of minhop_avglen,
 * plain arrays only (no host calls).
 *
 * Shapes and layout, for n nodes, E = jc[n] stored links and T thread slots:
 *   ir, jc    adjacency in compressed-column form; the neighbours of node k,
 *             in stored order, are ir[jc[k]] .. ir[jc[k+1]-1];
 *   W, P, Out n-by-n doubles, column-major: X(a, b) is X[a + b*n];
 *   order     n node numbers, 1-based, as doubles;
 *   L         n hop bounds;
 *   wlink     E doubles: wlink[e] = W(k, ir[e]) for the stored link e of
 *             column k, gathered once per call;
 *   slots     T per-thread scratch areas (tsp_slot), each a contiguous block
 *             of its own, all carved from one zero-filled block.
 *
 * A pair {a, b} of distinct nodes is owned by a when L[a] > L[b], or when
 * L[a] == L[b] and a < b. Its owner alone computes it, searching from itself.
 */
#ifndef TOOLBOX_MINHOP_AVGLEN_H
#define TOOLBOX_MINHOP_AVGLEN_H

#include <stdint.h>

/* One level of the full depth-first search: the path ending at node has the
 * weighted length len, and its extensions resume at the stored link
 * next_edge of node (jc[node+1] once none is left to try). */
struct tsp_frame {
    uint64_t node;
    uint64_t next_edge;
    double len;
};

/* One level of the search over the pruned shortest-path graph: the links
 * next .. end-1 are left to try from a path of weighted length len. */
struct tsp_dag_frame {
    uint64_t next;
    uint64_t end;
    double len;
};

/* A link of the layered graph of one source: its weight and its head (a
 * node index, or a compact index once pruned). */
struct tsp_link {
    double w;
    uint64_t node;
};

enum { TSP_TARGET = 1, TSP_INNER = 2 };

/* How a source is handled. TSP_CHOOSE is the module's: exact counting where
 * it provably gives the same bits, else the shortest-path search where that
 * does, else the full search. The others exist so that tests can hold the
 * paths against each other. */
enum tsp_method {
    TSP_CHOOSE = 0,
    TSP_FULL_ONLY = 1,     /* the full search for every source */
    TSP_NO_COUNTING = 2,   /* as TSP_CHOOSE, but never exact counting */
};

/* The path a source took (took[s] of compute_tsp_proj); 0 for a node that
 * was no source. A source with no pair to count (an isolated node, say)
 * reports exact counting, or the shortest-path search when counting is
 * not allowed. */
enum { TSP_TOOK_FULL = 1, TSP_TOOK_SHORTEST = 2, TSP_TOOK_COUNTING = 3 };

/*
 * The scratch of one thread slot. Full search: counts, onpath, frames.
 * Fast paths, per source: level (hop distance + 1 from the source, 0 where
 * not reached), queue (the reached nodes in breadth-first order), cid
 * (1 + compact index of a node on the pruned shortest-path graph, else 0),
 * target (1 for a node whose paths are counted), rstart and layered (the
 * links of the layered graph, by queue position of their tail),
 * then per compact index: lstart and istart (its links to childless nodes
 * are leaves[lstart[k] .. lstart[k+1]-1], the others inner[istart[k] ..
 * istart[k+1]-1]), kind (TSP_TARGET, TSP_INNER; kind[-1] is 0), sum and cnt (running sums and counts, then means in
 * sum), paths, units and longest (exact counting), and stack. level, cid and
 * target are all zero between sources. visited counts the path prefixes the
 * searches of this slot reached.
 */
struct alignas(64) tsp_slot {
    uint64_t *counts;
    uint8_t *onpath;
    tsp_frame *frames;
    uint32_t *level;
    uint32_t *queue;
    uint32_t *cid;
    uint8_t *target;
    uint64_t *lstart;
    uint64_t *istart;
    uint64_t *rstart;
    tsp_link *layered;
    tsp_link *leaves;
    tsp_link *inner;
    uint8_t *kind;
    double *sum;
    uint64_t *cnt;
    uint64_t *paths;
    uint64_t *units;
    uint64_t *longest;
    tsp_dag_frame *stack;
    uint64_t visited;
    double zero; /* +0.0, read at run time for the NaN of 0 / 0 */
};

/* True when a owns the pair {a, b} (a != b). */
static inline bool tsp_owns(const double *L, uint64_t a, uint64_t b)
{
    return L[a] > L[b] || (L[a] == L[b] && a < b);
}

/*
 * Hop bounds. L must hold n zeros; seen is n zeroed bytes of scratch (left
 * set). Taking the nodes in order, L[v] becomes the largest of +0.0 and
 * P(v, k) over every node k not yet taken, v itself included. NaN never
 * raises a bound, +Inf does.
 */
void compute_L(uint64_t n, const double *P, const double *order, double *L, uint8_t *seen);

/* Bytes of the one zero-filled block that holds the scratch of T slots for
 * n nodes and E stored links (alignment slack included). */
uint64_t tsp_scratch_bytes(uint64_t n, uint64_t E, uint64_t T);

/* Carves that block into the T slots; returns the slot array (inside the
 * block, so it goes with it). */
tsp_slot *tsp_scratch_slots(void *block, uint64_t n, uint64_t E, uint64_t T);

/*
 * The full search for one source s: resets the slot's counters and flags,
 * enumerates every simple path from s up to s's hop bound depth first
 * (neighbours in stored order), counts each path of P(s, j) hops that ends at
 * a node j that s owns and adds its length into Out(s, j), then writes each
 * owned pair's mean, Out(s, j) / count, to Out(s, j) and Out(j, s). The
 * reference that every faster path must match bit for bit.
 */
void compute_tsp_proj_full(uint64_t n, const uint64_t *ir, const uint64_t *jc, const double *W,
                           const double *P, double *Out, const double *L, tsp_slot *slot,
                           uint64_t s);

/*
 * The full search below one step of it: the path from s that has depth hops
 * and weighted length dist steps into u with weight w. Counts that path and
 * every extension of it within s's hop bound, exactly as a recursive
 * depth-first step would (pre-order, neighbours in stored order, lengths
 * accumulated from the source), but on the explicit stack in the slot's
 * frames, so its depth is not limited by the thread's stack. On return u is
 * off the path again.
 */
void compute_tsp_proj_rec(uint64_t n, const uint64_t *ir, const uint64_t *jc, const double *W,
                          const double *P, double *Out, double dist, double w, const double *L,
                          tsp_slot *slot, uint64_t s, uint64_t u, uint64_t depth);

/*
 * All the work of one source s in the given slot, by the path that method
 * allows and the data prove safe (see the top of minhop_avglen.cpp); returns
 * the TSP_TOOK_ code of the path taken. Writes only the pairs s owns and the
 * slot, so calls for distinct sources in distinct slots may run at once.
 * Out(s, j) of every pair s owns must be 0 before.
 */
int compute_tsp_proj_main(uint64_t n, const uint64_t *ir, const uint64_t *jc, const double *W,
                          const double *wlink, const double *P, double *Out, const double *L,
                          tsp_slot *slot, uint64_t s, tsp_method method);

/*
 * All sources: one OpenMP parallel region (default team size) that gathers
 * wlink from W, then hands out the order positions 0 .. n-2 one at a time
 * (dynamic schedule, chunk 1), each handled by compute_tsp_proj_main in the
 * slot of the thread number. The node at the last position is never a
 * source. T must be at least the team size (omp_get_max_threads), L filled
 * by compute_L, Out zeroed, wlink E doubles, slots from tsp_scratch_slots.
 * When took is not null, took[s] receives the path of each source s.
 * Returns the number of path prefixes the searches reached.
 */
uint64_t compute_tsp_proj(uint64_t n, const uint64_t *ir, const uint64_t *jc, const double *W,
                          const double *P, const double *order, double *Out, const double *L,
                          double *wlink, tsp_slot *slots, uint64_t T, tsp_method method,
                          uint8_t *took);

#endif
