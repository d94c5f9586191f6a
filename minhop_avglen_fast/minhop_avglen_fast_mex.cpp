/*
 * minhop_avglen_fast: MEX entry point of both forms.
 *   [Out, C] = minhop_avglen_fast(G, W, P, order)   every pair, from its owner
 *   [R, C] = minhop_avglen_fast(G, W, sources)      the rows of the sources
 * Checks the call, takes all scratch from the host allocator (before the
 * outputs, so that a call that cannot have it creates nothing), creates the
 * outputs, runs the team, gives the scratch back. C, the path counts, is
 * created and computed only when asked for. A call that stops (Ctrl-C) or
 * finds a pair it cannot give destroys the outputs first, then raises.
 */
#include "mex_interrupt.h"
#include "mex_memory.h"
#include "mex_module.h"
#include "mex_team_exit.h"
#include "minhop_avglen_fast.h"
#include "minhop_avglen_fast_check.h"
#include "team_size.h"

/* The scratch of one call, all taken before the output. */
struct mhf_scratch {
    void *slot_block; /* the T slot structures */
    void **arrays;    /* the arrays of each slot, one block per slot */
    uint64_t T;
    mhf_slot *slots;
    double *wlink;
    uint64_t *pos;
    double *L;
    uint64_t *fail_target;
    uint8_t *fail_kind;
    mhf_renumbered g;
};

static void give_back(mhf_scratch *sc)
{
    void *blocks[] = {sc->wlink, sc->pos,  sc->L,           sc->g.perm,   sc->g.inv,
                      sc->g.jc,  sc->g.ir, sc->fail_target, sc->fail_kind};
    for (void *b : blocks)
        if (b) mxFree(b);
    if (sc->arrays) {
        for (uint64_t t = 0; t < sc->T; ++t)
            if (sc->arrays[t]) mxFree(sc->arrays[t]);
        mxFree(sc->arrays);
    }
    if (sc->slot_block) mxFree(sc->slot_block);
}

/*
 * Takes the scratch a block at a time, each slot's arrays a block of their
 * own, and asks the host between blocks whether the user has interrupted:
 * the host zero-fills every block, which for T slots on a large network
 * takes a good part of a second. Interrupted, it gives back what it took
 * and raises minhop_avglen_fast:interrupted.
 */
static void take_scratch(mhf_scratch *sc, uint64_t n, uint64_t E, uint64_t T, uint64_t items, bool pairs,
                         const mex_interrupt_source *src, double t0)
{
    *sc = mhf_scratch{};
    sc->T = T;
    auto piece = [&](uint64_t count, uint64_t size, const char *what) {
        if (mex_interrupt_pending(src)) {
            give_back(sc);
            mex_fail_interrupted(mhf_fn, mex_clock_seconds() - t0);
        }
        return mex_calloc_or_fail(mhf_fn, count, size, what);
    };
    sc->wlink = static_cast<double *>(piece(E, sizeof(double), "the link weights"));
    if (pairs) {
        sc->pos = static_cast<uint64_t *>(piece(n, sizeof(uint64_t), "the order positions"));
        sc->L = static_cast<double *>(piece(n, sizeof(double), "the hop bounds"));
    }
    const char *what = "the renumbered graph";
    sc->g.perm = static_cast<uint64_t *>(piece(n, sizeof(uint64_t), what));
    sc->g.inv = static_cast<uint64_t *>(piece(n, sizeof(uint64_t), what));
    sc->g.jc = static_cast<uint64_t *>(piece(n + 1, sizeof(uint64_t), what));
    sc->g.ir = static_cast<uint64_t *>(piece(E, sizeof(uint64_t), what));
    sc->g.wlink = sc->wlink;
    sc->fail_target = static_cast<uint64_t *>(piece(items, sizeof(uint64_t), "the outcomes"));
    sc->fail_kind = static_cast<uint8_t *>(piece(items, 1, "the outcomes"));
    /* The slot structures, 64-byte aligned, then each slot's arrays. */
    sc->slot_block = piece(T + 1, sizeof(mhf_slot), "the per-thread scratch");
    const uintptr_t at = reinterpret_cast<uintptr_t>(sc->slot_block);
    sc->slots = reinterpret_cast<mhf_slot *>(at + ((64 - (at & 63)) & 63));
    sc->arrays = static_cast<void **>(piece(T, sizeof(void *), "the per-thread scratch"));
    const uint64_t bytes = mhf_slot_bytes(n, E);
    for (uint64_t t = 0; t < T; ++t) {
        sc->arrays[t] = piece(bytes, 1, "the per-thread scratch");
        mhf_slot_carve(&sc->slots[t], sc->arrays[t], n, E);
    }
    if (mex_interrupt_pending(src)) {
        give_back(sc);
        mex_fail_interrupted(mhf_fn, mex_clock_seconds() - t0);
    }
}

/* After the team: the outputs are returned, or destroyed and the reason raised. */
static void finish(mxArray *plhs[], mxArray *out, mxArray *counts, mhf_scratch *sc, team_stop *ts,
                   mhf_outcome *outcome, double t0, const double *item_node)
{
    const uint64_t item = outcome->item.load();
    const uint64_t other = item != UINT64_MAX ? sc->fail_target[item] : 0;
    const int kind = item != UINT64_MAX ? (int)sc->fail_kind[item] : (int)MHF_OK;
    const bool stopped = team_stopped(ts);
    give_back(sc);
    if (!stopped && kind == MHF_OK) {
        plhs[0] = out;
        if (counts != nullptr) plhs[1] = counts;
        return;
    }
    mxDestroyArray(out);
    if (counts != nullptr) mxDestroyArray(counts);
    mex_text t = {{0}, 0};
    if (stopped) mex_fail_interrupted(mhf_fn, mex_clock_seconds() - t0);
    const uint64_t a = (uint64_t)item_node[item], b = other + 1;
    mex_text_str(&t, "The pair of nodes ");
    mex_text_u64(&t, a);
    mex_text_str(&t, " and ");
    mex_text_u64(&t, b);
    mex_text_str(&t, " needs the full search: P(");
    mex_text_u64(&t, a);
    mex_text_str(&t, ", ");
    mex_text_u64(&t, b);
    mex_text_str(&t,
                 ") is a whole number above their hop distance, and only the walks that "
                 "minhop_avglen enumerates have that many hops.");
    mex_fail(mhf_fn, "", "needsFullSearch", &t);
}

extern "C" MEX_EXPORT void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    const uint64_t n = check_minhop_avglen_fast_call(nlhs, nrhs, prhs);
    const double t0 = mex_clock_seconds();
    const uint64_t *ir = mex_sparse_ir(prhs[0]);
    const uint64_t *jc = mex_sparse_jc(prhs[0]);
    const uint64_t E = jc[n];
    const bool pairs = nrhs == 4;
    const uint64_t items = pairs ? n : (uint64_t)mxGetNumberOfElements(prhs[2]);
    const bool counting = nlhs == 2;
    if (items == 0) {
        /* No sources: R (and C) 0-by-n, and the call takes no scratch at all. */
        plhs[0] = mxCreateDoubleMatrix(0, n, mxREAL);
        if (counting) plhs[1] = mxCreateDoubleMatrix(0, n, mxREAL);
        return;
    }
    /* One thread per work item at most (an order position, or a source),
     * and no more than the process can start; each takes one slot. The
     * call holds the link weights, the renumbered graph, the outcomes and
     * the output besides (sizes checked to fit in 64 bits above). */
    uint64_t call_bytes =
        team_add_saturating(team_mul_saturating(E, 16), team_mul_saturating(n + 1, pairs ? 40 : 24));
    call_bytes = team_add_saturating(call_bytes, team_mul_saturating(items, 9));
    /* The outputs: R (or Out), and C when the counts are asked for. */
    const uint64_t outputs = counting ? 2 : 1;
    call_bytes =
        team_add_saturating(call_bytes, team_mul_saturating(items * n, outputs * sizeof(double)));
    /* The memory guard: all of that, one slot and the host's copy of the outputs. */
    mex_memory_need need = {team_add_saturating(call_bytes, mhf_slot_bytes(n, E) + 2 * sizeof(mhf_slot))};
    mex_need_host_copy(&need, items * n, outputs * sizeof(double));
    mex_check_memory(
        mhf_fn, &need,
        counting ? "[R, C] = minhop_avglen_fast(G, W, sources)" : "minhop_avglen_fast(G, W, sources)",
        outputs * sizeof(double), n);
    const uint64_t T =
        team_slots_for(team_items_for_work(items, team_mul_saturating(items, n + E), 1u << 14),
                       mhf_slot_bytes(n, E) + sizeof(mhf_slot), call_bytes);

    const mex_interrupt_source src = mex_find_interrupt_source();
    mhf_scratch sc;
    take_scratch(&sc, n, E, T, items, pairs, &src, t0);
    mhf_outcome outcome;
    outcome.item.store(UINT64_MAX);
    outcome.target = sc.fail_target;
    outcome.kind = sc.fail_kind;
    team_stop ts;
    team_stop_init(&ts, src.query, src.ctx, T);

    mex_team_exit_register();
    if (pairs) {
        const double *order = mxGetPr(prhs[3]);
        mxArray *out = mxCreateDoubleMatrix(n, n, mxREAL);
        mxArray *counts = counting ? mxCreateDoubleMatrix(n, n, mxREAL) : nullptr;
        mhf_pairs(n, ir, jc, mxGetPr(prhs[1]), mxGetPr(prhs[2]), order, mxGetPr(out), sc.pos, sc.L, &sc.g,
                  sc.slots, T, &ts, &outcome, counting ? mxGetPr(counts) : nullptr);
        finish(plhs, out, counts, &sc, &ts, &outcome, t0, order);
        return;
    }
    const mxArray *W = prhs[1];
    const double *sources = mxGetPr(prhs[2]);
    mxArray *out = mxCreateDoubleMatrix(items, n, mxREAL);
    mxArray *counts = counting ? mxCreateDoubleMatrix(items, n, mxREAL) : nullptr;
    double *C = counting ? mxGetPr(counts) : nullptr;
    if (mxIsSparse(W))
        mhf_rows(n, ir, jc, nullptr, mex_sparse_ir(W), mex_sparse_jc(W), mxGetPr(W), sources, items,
                 mxGetPr(out), &sc.g, sc.slots, T, &ts, &outcome, C);
    else
        mhf_rows(n, ir, jc, mxGetPr(W), nullptr, nullptr, nullptr, sources, items, mxGetPr(out), &sc.g,
                 sc.slots, T, &ts, &outcome, C);
    finish(plhs, out, counts, &sc, &ts, &outcome, t0, sources);
}

MEX_REQUIRED_API_VERSION(MEX_RELEASE_CODE, MEX_API_LARGE_ARRAYS)
