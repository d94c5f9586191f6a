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
 * Per source: the layers of hop_layers.h with the owner's targets; where
 * their condition fails (a P entry that is a whole number above the hop
 * distance), the full search (minhop_full_search.cpp); else exact counting
 * (layer_count.cpp) where it proves the bits, else the search of the compact
 * graph (layer_search.cpp); then the writes of the pairs s owns into row and
 * column s of Out. The weights are gathered once per call into wlink, in
 * adjacency order; each slot's scratch is a contiguous block of its own,
 * so the threads share no cache line.
 *
 * Where the time goes on large networks with small hop diameters (say
 * preferential attachment, 5,000 nodes): the per-source work (the
 * breadth-first search over every link, pruning, the pass over row s of P,
 * the writes of row and column s of Out) costs far more than the counted
 * path prefixes. Rows of P and Out are strided (their elements lie n
 * apart), so a thread takes blocks of consecutive sources and moves the
 * block's rows through tiles a cache line at a time: every line of P and
 * Out is fetched once per block, not once per source.
 */
#include "minhop_avglen.h"

#include "add_in_order.h"
#include "compiler.h"
#include "team_loop.h"

/* ---- scratch ---------------------------------------------------------- */

static void slot_layout(layer_carver *c, minhop_slot *sl, uint64_t n, uint64_t E)
{
    sl->ptile = layer_carve<double>(c, MINHOP_BLOCK_MAX * n);
    sl->otile = layer_carve<double>(c, MINHOP_BLOCK_MAX * n);
    sl->counts = layer_carve<uint64_t>(c, n);
    sl->onpath = layer_carve<uint8_t>(c, n);
    sl->frames = layer_carve<minhop_frame>(c, n);
    sl->lenbits = layer_carve<uint64_t>(c, n);
    sl->differ = layer_carve<uint64_t>(c, n);
    layer_graph_carve(c, &sl->lay, n, E);
    sl->search = layer_carve<layer_search_node>(c, n);
    sl->sum = layer_carve<double>(c, n);
    sl->cnt = layer_carve<uint64_t>(c, n);
    sl->stack = layer_carve<layer_search_frame>(c, n);
    sl->paths = layer_carve<uint64_t>(c, n);
    sl->units = layer_carve<uint64_t>(c, n);
    sl->longest = layer_carve<uint64_t>(c, n);
    sl->visited = 0;
    sl->stop = nullptr;
    sl->thread = 0;
    sl->zero = 0.0;
}

uint64_t minhop_scratch_bytes(uint64_t n, uint64_t E, uint64_t T)
{
    return layer_slots_bytes<minhop_slot>(
        T, [&](layer_carver *c, minhop_slot *sl) { slot_layout(c, sl, n, E); });
}

minhop_slot *minhop_scratch_slots(void *block, uint64_t n, uint64_t E, uint64_t T)
{
    return layer_slots_carve<minhop_slot>(
        block, T, [&](layer_carver *c, minhop_slot *sl) { slot_layout(c, sl, n, E); });
}

/* ---- one source ----------------------------------------------------------- */

/* How many nodes ahead strided reads and writes are requested. */
static const uint64_t prefetch_distance = 16;

int compute_tsp_proj_main(uint64_t n, const uint64_t *ir, const uint64_t *jc, const double *W,
                          const double *wlink, const double *P, double *Out, const double *L,
                          minhop_slot *slot, uint64_t s, minhop_method method)
{
    uint8_t direct;
    const layer_net net = {n, ir, jc, wlink};
    const layer_row Ps = {P + s, n};
    const minhop_out_row Os = {Out + s, n};
    return minhop_source_row(&net, W, P, Ps, Out, Os, L, slot, s, method, &direct);
}

int minhop_source_row(const layer_net *net, const double *W, const double *P, layer_row Ps, double *Out,
                      minhop_out_row Os, const double *L, minhop_slot *slot, uint64_t s,
                      minhop_method method, uint8_t *direct)
{
    const uint64_t n = net->n;
    const uint64_t *ir = net->ir, *jc = net->jc;
    /* Node indices and distances are kept in 32 bits: n * n doubles of W
     * could not be addressed with n beyond that. */
    *direct = 1;
    if (method == MINHOP_FULL_ONLY || n >= 0xffffffffu) {
        minhop_full_search(n, ir, jc, W, P, Out, L, slot, s);
        return LAYER_TOOK_FULL;
    }
    layer_graph *lay = &slot->lay;
    int took = LAYER_TOOK_FULL;
    if (!layer_build_row(lay, net, s, LAYER_TARGETS_OWNED, Ps, L)) {
        minhop_full_search(n, ir, jc, W, P, Out, L, slot, s);
    } else {
        *direct = 0;
        const uint64_t nc = lay->nc;
        const uint32_t *cid = lay->cid;
        const uint8_t *kind = lay->kind;
        double *sum = slot->sum;
        took = LAYER_TOOK_SHORTEST;
        if (method == MINHOP_CHOOSE && layer_exact_means(lay, slot->paths, slot->units, slot->longest,
                                                         reinterpret_cast<int64_t *>(slot->cnt), sum)) {
            took = LAYER_TOOK_COUNTING;
        } else if (nc > 0) {
            const layer_search_arrays a = {slot->search, slot->stack};
            slot->visited += layer_search(lay, &a, slot->stop, slot->thread, UINT64_MAX);
            layer_search_means(lay, &a, sum);
        }
        /* Owned pairs that no counted path reaches get 0 / 0, as in the
         * full search; the division is done here, at run time, for its NaN.
         * Column s of Out is contiguous; row s is requested ahead when it is
         * Out's own (stride n). */
        const double none = div_in_order(slot->zero, slot->zero);
        double *col = Out + s * n;
        const bool strided = Os.stride > MINHOP_BLOCK_MAX;
        for (uint64_t j = 0; j < n; ++j) {
            const uint64_t ahead = j + prefetch_distance;
            if (strided && ahead < n && layer_owns(L, s, ahead))
                toolbox_prefetch_write(&Os.at[ahead * Os.stride]);
            if (!layer_owns(L, s, j)) continue;
            const uint32_t c = cid[j];
            const double x = c != 0 && (kind[c - 1] & LAYER_TARGET) ? sum[c - 1] : none;
            Os.at[j * Os.stride] = x;
            col[j] = x;
        }
    }
    layer_reset(lay);
    return took;
}

uint64_t minhop_block_for(uint64_t n)
{
    /* Two n-by-n matrices beyond a few MiB no longer stay in the caches
     * between neighbouring sources. */
    return n >= 1024 ? MINHOP_BLOCK_MAX : 1;
}

/* ---- all sources ------------------------------------------------------------ */

uint64_t minhop_all_sources(uint64_t n, const uint64_t *ir, const uint64_t *jc, const double *W,
                            const double *P, const double *order, double *Out, const double *L,
                            double *wlink, minhop_slot *slots, uint64_t T, minhop_method method,
                            uint64_t block, uint8_t *took, team_stop *ts)
{
    (void)order; /* it decided L; every node is a source */
    if (block < 1) block = 1;
    if (block > MINHOP_BLOCK_MAX) block = MINHOP_BLOCK_MAX;
    const uint64_t blocks = (n + block - 1) / block;
    const layer_net net = {n, ir, jc, wlink};
    team_loop(
        T, blocks, 1, ts,
        [&](uint64_t t) {
            slots[t].stop = ts;
            slots[t].thread = t;
            /* One weight per stored link, in the order the searches read them. */
            layer_gather_weights(n, ir, jc, W, wlink);
        },
        [&](uint64_t t, uint64_t i) {
            minhop_slot *slot = &slots[t];
            const uint64_t s0 = i * block, nb = s0 + block <= n ? block : n - s0;
            if (block == 1) {
                const layer_row Ps = {P + s0, n};
                const minhop_out_row Os = {Out + s0, n};
                const int path =
                    minhop_source_row(&net, W, P, Ps, Out, Os, L, slot, s0, method, &slot->direct[0]);
                if (took) took[s0] = (uint8_t)path;
                return;
            }
            /* The block's rows of P, each cache line read once, kept as they
             * lie in P: P(s0 + b, j) at ptile[j * block + b]. */
            double *ptile = slot->ptile, *otile = slot->otile;
            for (uint64_t j = 0; j < n; ++j) {
                if (j + prefetch_distance < n) toolbox_prefetch(&P[s0 + (j + prefetch_distance) * n]);
                const double *from = P + s0 + j * n;
                double *to = ptile + j * block;
                for (uint64_t b = 0; b < nb; ++b) to[b] = from[b];
            }
            for (uint64_t b = 0; b < nb; ++b) {
                slot->direct[b] = 1;
                if (minhop_should_stop(slot)) return;
                const layer_row Ps = {ptile + b, block};
                const minhop_out_row Os = {otile + b, block};
                const int path =
                    minhop_source_row(&net, W, P, Ps, Out, Os, L, slot, s0 + b, method, &slot->direct[b]);
                if (took) took[s0 + b] = (uint8_t)path;
            }
            /* The owned entries of the block's rows of Out, from the same
             * layout; a source that took the full search wrote its own. */
            for (uint64_t j = 0; j < n; ++j) {
                if (j + prefetch_distance < n)
                    toolbox_prefetch_write(&Out[s0 + (j + prefetch_distance) * n]);
                const double *from = otile + j * block;
                double *to = Out + s0 + j * n;
                const double Lj = L[j];
                for (uint64_t b = 0; b < nb; ++b) {
                    const uint64_t s = s0 + b;
                    if (!slot->direct[b] && (L[s] > Lj || (L[s] == Lj && s < j))) to[b] = from[b];
                }
            }
        });
    uint64_t visited = 0;
    for (uint64_t t = 0; t < T; ++t) visited += slots[t].visited;
    return visited;
}
