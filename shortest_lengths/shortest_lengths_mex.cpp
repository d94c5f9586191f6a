/*
 * shortest_lengths: MEX entry point of both forms.
 *   [D, H] = shortest_lengths(G, W)            every pair, n-by-n
 *   [D, H] = shortest_lengths(G, W, sources)   the rows of the sources
 * Checks the call (and that the machine can hold it: the memory guard),
 * gathers the weights of the links (checking each on the way), renumbers the network for the searches, takes the slots, then creates D (and H) and runs
 * the team over blocks of rows. Ctrl-C stops the gathering and the team
 * between and inside searches; the call then frees its scratch, destroys
 * its outputs and raises shortest_lengths:interrupted.
 */
#include "mex_interrupt.h"
#include "mex_memory.h"
#include "mex_module.h"
#include "mex_team_exit.h"
#include "shortest_lengths.h"
#include "shortest_lengths_check.h"
#include "sparse_lookup.h"
#include "team_size.h"

/* The scratch of one call, all taken before the outputs. */
struct sl_scratch {
    double *w; /* the weights in G's stored order, until renumbered */
    sl_net net;
    void *slot_block; /* the T slot structures */
    void **arrays;    /* each slot's arrays, one block per slot */
    sl_slot *slots;
    uint64_t T;
};

static void give_back(sl_scratch *sc)
{
    if (sc->arrays) {
        for (uint64_t t = 0; t < sc->T; ++t)
            if (sc->arrays[t]) mxFree(sc->arrays[t]);
        mxFree(sc->arrays);
    }
    if (sc->slot_block) mxFree(sc->slot_block);
    void *blocks[] = {sc->w, sc->net.jc, sc->net.to, sc->net.w, sc->net.perm, sc->net.inv};
    for (void *b : blocks)
        if (b) mxFree(b);
    *sc = sl_scratch{};
}

extern "C" MEX_EXPORT void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    const uint64_t n = check_shortest_lengths_call(nlhs, nrhs, prhs);
    const double t0 = mex_clock_seconds();
    const uint64_t *ir = mex_sparse_ir(prhs[0]);
    const uint64_t *jc = mex_sparse_jc(prhs[0]);
    const uint64_t E = jc[n];
    const bool rows = nrhs == 3;
    const uint64_t m = rows ? (uint64_t)mxGetNumberOfElements(prhs[2]) : n;
    const bool want_hops = nlhs >= 2;
    if (m == 0) {
        /* No sources (or no nodes): empty outputs, no scratch at all. */
        plhs[0] = mxCreateDoubleMatrix(0, n, mxREAL);
        if (want_hops) plhs[1] = mxCreateDoubleMatrix(0, n, mxREAL);
        return;
    }

    /* Blocks of up to 8 rows per work item, fewer when there are few rows
     * for the threads (the block changes no result). One thread per block
     * at most; each takes one slot. The call holds the renumbered links
     * (and, while it renumbers, the weights in G's order) and the outputs
     * besides (sizes checked to fit in 64 bits above). */
    uint64_t block = m / (4 * team_max_threads());
    block = block < 1 ? 1 : block > 8 ? 8 : block;
    const uint64_t items = (m + block - 1) / block;
    const uint64_t out_bytes = team_mul_saturating(m * n, want_hops ? 16 : 8);
    const uint64_t call_bytes = team_add_saturating(
        team_add_saturating(team_mul_saturating(E, 20), team_mul_saturating(n, 16)), out_bytes);
    const uint64_t slot_bytes = sl_slot_bytes(n, block);
    /* The memory guard: all of that, one slot and the host's copy of the
     * outputs (D, and H when asked for), before anything is taken. */
    mex_memory_need need = {team_add_saturating(call_bytes, slot_bytes + 2 * sizeof(sl_slot))};
    mex_need_host_copy(&need, m * n, want_hops ? 16 : 8);
    mex_check_memory(sl_fn, &need, "shortest_lengths(G, W, sources)", want_hops ? 16 : 8, n);
    const uint64_t T = team_slots_for(items, slot_bytes + sizeof(sl_slot), call_bytes);

    const mex_interrupt_source src = mex_find_interrupt_source();
    team_stop ts;
    team_stop_init(&ts, src.query, src.ctx, 1);
    sl_scratch sc = {};
    auto interrupted = [&]() {
        give_back(&sc);
        mex_fail_interrupted(sl_fn, mex_clock_seconds() - t0);
    };
    sc.w = static_cast<double *>(mex_calloc_or_fail(sl_fn, E, sizeof(double), "the link weights"));
    const mxArray *W = prhs[1];
    uint64_t bad = 0;
    const int gathered = mxIsSparse(W) ? sl_gather_weights(n, ir, jc, nullptr, mex_sparse_ir(W),
                                                           mex_sparse_jc(W), mxGetPr(W), sc.w, &bad, &ts)
                                       : sl_gather_weights(n, ir, jc, mxGetPr(W), nullptr, nullptr,
                                                           nullptr, sc.w, &bad, &ts);
    if (gathered == SL_STOPPED) interrupted();
    if (gathered != SL_GATHERED) {
        /* The column k that holds link bad: the last k with jc[k] <= bad. */
        uint64_t lo = 0, hi = n;
        while (hi - lo > 1) {
            const uint64_t mid = lo + (hi - lo) / 2;
            if (jc[mid] <= bad)
                lo = mid;
            else
                hi = mid;
        }
        const uint64_t k = lo, x = ir[bad];
        const double v = mxIsSparse(W)
                             ? sparse_entry(mex_sparse_ir(W), mex_sparse_jc(W), mxGetPr(W), k, x)
                             : mxGetPr(W)[k + x * n];
        give_back(&sc);
        sl_fail_weight(k, x, v);
    }

    /* The network renumbered for the searches; the weights in G's order
     * are then given back. */
    const char *what = "the renumbered network";
    sc.net.jc = static_cast<uint64_t *>(mex_calloc_or_fail(sl_fn, n + 1, sizeof(uint64_t), what));
    sc.net.to = static_cast<uint32_t *>(mex_calloc_or_fail(sl_fn, E, sizeof(uint32_t), what));
    sc.net.w = static_cast<double *>(mex_calloc_or_fail(sl_fn, E, sizeof(double), what));
    sc.net.perm = static_cast<uint32_t *>(mex_calloc_or_fail(sl_fn, n, sizeof(uint32_t), what));
    sc.net.inv = static_cast<uint32_t *>(mex_calloc_or_fail(sl_fn, n, sizeof(uint32_t), what));
    if (mex_interrupt_pending(&src)) interrupted();
    sl_renumber(n, ir, jc, sc.w, &sc.net);
    mxFree(sc.w);
    sc.w = nullptr;

    sc.T = T;
    ts.threads = T;
    sc.slot_block = mex_calloc_or_fail(sl_fn, T + 1, sizeof(sl_slot), "the per-thread scratch");
    const uintptr_t at = reinterpret_cast<uintptr_t>(sc.slot_block);
    sc.slots = reinterpret_cast<sl_slot *>(at + ((64 - (at & 63)) & 63));
    sc.arrays =
        static_cast<void **>(mex_calloc_or_fail(sl_fn, T, sizeof(void *), "the per-thread scratch"));
    for (uint64_t t = 0; t < T; ++t) {
        /* The host zero-fills each block: asked between them. */
        if (mex_interrupt_pending(&src)) interrupted();
        sc.arrays[t] = mex_calloc_or_fail(sl_fn, slot_bytes, 1, "the per-thread scratch");
        sl_slot_carve(&sc.slots[t], sc.arrays[t], n, block);
    }
    if (mex_interrupt_pending(&src)) interrupted();

    mex_team_exit_register();
    mxArray *D = mxCreateDoubleMatrix(m, n, mxREAL);
    mxArray *H = want_hops ? mxCreateDoubleMatrix(m, n, mxREAL) : nullptr;
    sl_rows(&sc.net, rows ? mxGetPr(prhs[2]) : nullptr, m, mxGetPr(D), H ? mxGetPr(H) : nullptr, sc.slots,
            T, block, mxGetInf(), &ts);
    give_back(&sc);
    if (team_stopped(&ts)) {
        mxDestroyArray(D);
        if (H) mxDestroyArray(H);
        mex_fail_interrupted(sl_fn, mex_clock_seconds() - t0);
    }
    plhs[0] = D;
    if (H) plhs[1] = H;
}

MEX_REQUIRED_API_VERSION(MEX_RELEASE_CODE, MEX_API_LARGE_ARRAYS)
