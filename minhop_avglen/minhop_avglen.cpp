/*
 * Mean weighted length over hop-shortest paths, by exhaustive depth-first
 * search from each pair's owner.
 *
 * Each pair is computed by one endpoint only (its owner, decided by the hop
 * bounds L), searching from itself no deeper than its own bound, so the
 * sources are independent and run in parallel with no shared writes. The
 * result is fixed bit for bit by the order of the additions: each pair's
 * lengths are added in the order the search reaches its other end
 * (depth-first pre-order, neighbours in stored order), and each length is
 * accumulated along the path from the owner. That order does not depend on
 * the thread count.
 *
 * The search keeps its own stack of frames (one per hop of the current path)
 * instead of recursing: a path can be n - 1 hops long, and the stack of an
 * OpenMP worker thread is only a few MiB.
 */
#include "minhop_avglen.h"

#include <omp.h>

/* Node number (1-based double) to node index. */
static inline uint64_t node_index(double number) { return (uint64_t)number - 1; }

void compute_L(uint64_t n, const double *P, const double *order, double *L, uint8_t *seen)
{
    for (uint64_t pos = 0; pos < n; ++pos) {
        const uint64_t v = node_index(order[pos]);
        for (uint64_t k = 0; k < n; ++k) {
            const double p = P[v + k * n];
            if (seen[k] == 0 && p > L[v]) L[v] = p;
        }
        seen[v] = 1;
    }
}

/* Enters node x as the end of a path of `hops` hops and weighted length len:
 * marks it, counts the path when it qualifies, and pushes its frame, which
 * is left with nothing to try when the bound stops the path here. */
static inline void tsp_enter(uint64_t n, const uint64_t *jc, const double *P, double *Out,
                             const double *L, uint64_t *counts, uint8_t *onpath,
                             tsp_frame *frame, uint64_t s, uint64_t T, uint64_t t, uint64_t x,
                             uint64_t hops, double len)
{
    onpath[t + x * T] = 1;
    const double h = (double)hops;
    if (h == P[s + x * n] && tsp_owns(L, s, x)) {
        counts[t + x * T] += 1;
        Out[s + x * n] = Out[s + x * n] + len;
    }
    frame->node = x;
    frame->next_edge = L[s] > h ? jc[x] : jc[x + 1];
    frame->len = len;
}

void compute_tsp_proj_rec(uint64_t n, const uint64_t *ir, const uint64_t *jc, const double *W,
                          const double *P, double *Out, double dist, double w, const double *L,
                          uint64_t *counts, uint8_t *onpath, tsp_frame *frames, uint64_t s,
                          uint64_t T, uint64_t t, uint64_t u, uint64_t depth)
{
    /* Frame k holds the path of depth + 1 + k hops. Every frame's node is
     * marked on the path while the frame is live, and a node is entered only
     * when unmarked (u excepted), so the live frames hold distinct nodes:
     * never more than n. */
    tsp_frame *stack = frames + t * n;
    tsp_enter(n, jc, P, Out, L, counts, onpath, &stack[0], s, T, t, u, depth + 1, dist + w);
    uint64_t live = 1;
    while (live > 0) {
        tsp_frame *top = &stack[live - 1];
        const uint64_t end = jc[top->node + 1];
        uint64_t e = top->next_edge;
        while (e < end && onpath[t + ir[e] * T] != 0) ++e;
        if (e == end) {
            onpath[t + top->node * T] = 0;
            --live;
            continue;
        }
        const uint64_t x = ir[e];
        top->next_edge = e + 1;
        tsp_enter(n, jc, P, Out, L, counts, onpath, &stack[live], s, T, t, x, depth + 1 + live,
                  top->len + W[top->node + x * n]);
        ++live;
    }
}

void compute_tsp_proj_main(uint64_t n, const uint64_t *ir, const uint64_t *jc, const double *W,
                           const double *P, double *Out, const double *L, uint64_t *counts,
                           uint8_t *onpath, tsp_frame *frames, uint64_t s, uint64_t T,
                           uint64_t t)
{
    for (uint64_t k = 0; k < n; ++k) {
        counts[t + k * T] = 0;
        onpath[t + k * T] = 0;
    }
    onpath[t + s * T] = 1;

    /* The first hop is always taken, without looking at the path flags. */
    for (uint64_t e = jc[s]; e < jc[s + 1]; ++e) {
        const uint64_t u = ir[e];
        compute_tsp_proj_rec(n, ir, jc, W, P, Out, 0.0, W[s + u * n], L, counts, onpath, frames,
                             s, T, t, u, 0);
    }

    for (uint64_t j = 0; j < n; ++j) {
        if (!tsp_owns(L, s, j)) continue;
        const double x = Out[s + j * n] / (double)counts[t + j * T];
        Out[s + j * n] = x;
        Out[j + s * n] = x;
    }
}

void compute_tsp_proj(uint64_t n, const uint64_t *ir, const uint64_t *jc, const double *W,
                      const double *P, const double *order, double *Out, const double *L,
                      uint64_t *counts, uint8_t *onpath, tsp_frame *frames, uint64_t T)
{
    const uint64_t sources = n > 0 ? n - 1 : 0;
#pragma omp parallel
    {
        const uint64_t t = (uint64_t)omp_get_thread_num();
#pragma omp for schedule(dynamic, 1) nowait
        for (uint64_t i = 0; i < sources; ++i)
            compute_tsp_proj_main(n, ir, jc, W, P, Out, L, counts, onpath, frames,
                                  node_index(order[i]), T, t);
    }
}
