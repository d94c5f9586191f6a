/*
 * Mean weighted length over hop-shortest paths, computed from each pair's
 * owner, with three ways of handling a source that give the same bits.
 *
 * Each pair is computed by one endpoint only (its owner, decided by the hop
 * bounds L), so the sources are independent and run in parallel with no
 * shared writes. The result is fixed bit for bit by the order of the
 * additions: each pair's lengths are added in the order the full search
 * reaches its other end, and each length is accumulated along the path from
 * the owner. That order does not depend on the thread count.
 *
 * Per source: the layers of tsp_layers.h with the owner's targets; where
 * their condition fails (a P entry that is a whole number above the hop
 * distance), the full search (tsp_full.cpp); else exact counting
 * (tsp_count.cpp) where it proves the bits, else the search of the compact
 * graph (tsp_search.cpp); then the writes of the pairs s owns into row and
 * column s of Out. The weights are gathered once per call into wlink, in
 * adjacency order; each slot's scratch is a contiguous block of its own,
 * so the threads share no cache line.
 */
#include "minhop_avglen.h"

#include "tsp_team.h"

/* ---- scratch ---------------------------------------------------------- */

static void slot_layout(tsp_carver *c, tsp_slot *sl, uint64_t n, uint64_t E)
{
    sl->counts = tsp_carve<uint64_t>(c, n);
    sl->onpath = tsp_carve<uint8_t>(c, n);
    sl->frames = tsp_carve<tsp_frame>(c, n);
    tsp_layers_carve(c, &sl->lay, n, E);
    sl->sum = tsp_carve<double>(c, n);
    sl->cnt = tsp_carve<uint64_t>(c, n);
    sl->stack = tsp_carve<tsp_dag_frame>(c, n);
    sl->paths = tsp_carve<uint64_t>(c, n);
    sl->units = tsp_carve<uint64_t>(c, n);
    sl->longest = tsp_carve<uint64_t>(c, n);
    sl->visited = 0;
    sl->zero = 0.0;
}

uint64_t tsp_scratch_bytes(uint64_t n, uint64_t E, uint64_t T)
{
    return tsp_slots_bytes<tsp_slot>(T, [&](tsp_carver *c, tsp_slot *sl) { slot_layout(c, sl, n, E); });
}

tsp_slot *tsp_scratch_slots(void *block, uint64_t n, uint64_t E, uint64_t T)
{
    return tsp_slots_carve<tsp_slot>(block, T,
                                     [&](tsp_carver *c, tsp_slot *sl) { slot_layout(c, sl, n, E); });
}

/* ---- one source ----------------------------------------------------------- */

/* How many nodes ahead the strided writes of row s are requested. */
static const uint64_t prefetch_distance = 16;

int compute_tsp_proj_main(uint64_t n, const uint64_t *ir, const uint64_t *jc, const double *W,
                          const double *wlink, const double *P, double *Out, const double *L,
                          tsp_slot *slot, uint64_t s, tsp_method method)
{
    /* Node indices and distances are kept in 32 bits: n * n doubles of W
     * could not be addressed with n beyond that. */
    if (method == TSP_FULL_ONLY || n >= 0xffffffffu) {
        compute_tsp_proj_full(n, ir, jc, W, P, Out, L, slot, s);
        return TSP_TOOK_FULL;
    }
    tsp_layers *lay = &slot->lay;
    int took = TSP_TOOK_FULL;
    if (!tsp_layers_build(lay, n, ir, jc, wlink, s, TSP_TARGETS_OWNED, P, L)) {
        compute_tsp_proj_full(n, ir, jc, W, P, Out, L, slot, s);
    } else {
        const uint64_t nc = lay->nc;
        const uint32_t *cid = lay->cid;
        const uint8_t *kind = lay->kind;
        double *sum = slot->sum;
        took = TSP_TOOK_SHORTEST;
        if (method == TSP_CHOOSE &&
            tsp_count_layers(lay, slot->paths, slot->units, slot->longest,
                             reinterpret_cast<int64_t *>(slot->cnt), sum)) {
            took = TSP_TOOK_COUNTING;
        } else if (nc > 0) {
            slot->visited += tsp_search_layers(lay, sum, slot->cnt, slot->stack);
            for (uint64_t k = 0; k < nc; ++k)
                if (kind[k] & TSP_TARGET) sum[k] = sum[k] / (double)slot->cnt[k];
        }
        /* Owned pairs that no counted path reaches get 0 / 0, as in the
         * full search; the division is done here, at run time, for its NaN. */
        const double none = slot->zero / slot->zero;
        for (uint64_t j = 0; j < n; ++j) {
            const uint64_t ahead = j + prefetch_distance;
            if (ahead < n && tsp_owns(L, s, ahead)) __builtin_prefetch(&Out[s + ahead * n], 1);
            if (!tsp_owns(L, s, j)) continue;
            const uint32_t c = cid[j];
            const double x = c != 0 && (kind[c - 1] & TSP_TARGET) ? sum[c - 1] : none;
            Out[s + j * n] = x;
            Out[j + s * n] = x;
        }
    }
    tsp_layers_reset(lay);
    return took;
}

/* ---- all sources ------------------------------------------------------------ */

/* Node number (1-based double) to node index. */
static inline uint64_t node_index(double number) { return (uint64_t)number - 1; }

uint64_t compute_tsp_proj(uint64_t n, const uint64_t *ir, const uint64_t *jc, const double *W,
                          const double *P, const double *order, double *Out, const double *L,
                          double *wlink, tsp_slot *slots, uint64_t T, tsp_method method,
                          uint8_t *took, team_stop *ts)
{
    const uint64_t sources = n > 0 ? n - 1 : 0;
    tsp_team_loop(
        sources, 1, ts,
        [&](uint64_t) {
            /* One weight per stored link, in the order the searches read them. */
#pragma omp for schedule(static)
            for (uint64_t k = 0; k < n; ++k)
                for (uint64_t e = jc[k]; e < jc[k + 1]; ++e) wlink[e] = W[k + ir[e] * n];
        },
        [&](uint64_t t, uint64_t i) {
            const uint64_t s = node_index(order[i]);
            const int path =
                compute_tsp_proj_main(n, ir, jc, W, wlink, P, Out, L, &slots[t], s, method);
            if (took) took[s] = (uint8_t)path;
        });
    uint64_t visited = 0;
    for (uint64_t t = 0; t < T; ++t) visited += slots[t].visited;
    return visited;
}
