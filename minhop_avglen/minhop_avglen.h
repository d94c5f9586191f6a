/*
 * Mean weighted length over hop-shortest paths: the kernel of minhop_avglen,
 * plain arrays only (no host calls).
 *
 * Shapes and layout, for n nodes and T thread slots:
 *   ir, jc    adjacency in compressed-column form; the neighbours of node k,
 *             in stored order, are ir[jc[k]] .. ir[jc[k+1]-1];
 *   W, P, Out n-by-n doubles, column-major: X(a, b) is X[a + b*n];
 *   order     n node numbers, 1-based, as doubles;
 *   L         n hop bounds;
 *   counts    n*T path counters, onpath n*T flags: slot t's entry for node k
 *             is at t + k*T (the slots of one node are adjacent);
 *   frames    n*T search frames: slot t owns frames[t*n .. t*n + n-1].
 *
 * A pair {a, b} of distinct nodes is owned by a when L[a] > L[b], or when
 * L[a] == L[b] and a < b. Its owner alone computes it, searching from itself.
 */
#ifndef TOOLBOX_MINHOP_AVGLEN_H
#define TOOLBOX_MINHOP_AVGLEN_H

#include <stdint.h>

/* One level of the depth-first search: the path ending at node has the
 * weighted length len, and its extensions resume at the stored link
 * next_edge of node (jc[node+1] once none is left to try). */
struct tsp_frame {
    uint64_t node;
    uint64_t next_edge;
    double len;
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

/*
 * The full search for one source s in slot t: resets the slot's counters and
 * flags, enumerates every simple path from s up to s's hop bound depth first
 * (neighbours in stored order), counts each path of P(s, j) hops that ends at
 * a node j that s owns and adds its length into Out(s, j), then writes each
 * owned pair's mean, Out(s, j) / count, to Out(s, j) and Out(j, s).
 *
 * Writes only the pairs s owns and the slot-t parts of counts, onpath and
 * frames, so calls for distinct sources in distinct slots may run at once.
 */
void compute_tsp_proj_main(uint64_t n, const uint64_t *ir, const uint64_t *jc, const double *W,
                           const double *P, double *Out, const double *L, uint64_t *counts,
                           uint8_t *onpath, tsp_frame *frames, uint64_t s, uint64_t T,
                           uint64_t t);

/*
 * The search below one step of it: the path from s that has depth hops and
 * weighted length dist steps into u with weight w. Counts that path and every
 * extension of it within s's hop bound, exactly as a recursive depth-first
 * step would (pre-order, neighbours in stored order, lengths accumulated from
 * the source), but on the explicit stack in slot t's frames, so its depth is
 * not limited by the thread's stack. On return u is off the path again.
 */
void compute_tsp_proj_rec(uint64_t n, const uint64_t *ir, const uint64_t *jc, const double *W,
                          const double *P, double *Out, double dist, double w, const double *L,
                          uint64_t *counts, uint8_t *onpath, tsp_frame *frames, uint64_t s,
                          uint64_t T, uint64_t t, uint64_t u, uint64_t depth);

/*
 * All sources: one OpenMP parallel region (default team size), the order
 * positions 0 .. n-2 handed out one at a time (dynamic schedule, chunk 1),
 * each handled by compute_tsp_proj_main in the slot of the thread number.
 * The node at the last position is never a source. T must be at least the
 * team size (omp_get_max_threads), L filled by compute_L, Out zeroed.
 */
void compute_tsp_proj(uint64_t n, const uint64_t *ir, const uint64_t *jc, const double *W,
                      const double *P, const double *order, double *Out, const double *L,
                      uint64_t *counts, uint8_t *onpath, tsp_frame *frames, uint64_t T);

#endif
