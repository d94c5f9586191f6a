/*
 * minhop_avglen_fast: MEX entry point of both forms.
 *   Out = minhop_avglen_fast(G, W, P, order)   every pair, from its owner
 *   R = minhop_avglen_fast(G, W, sources)      the rows of the sources
 * Checks the call, takes all scratch from the host allocator (before the
 * output, so that a call that cannot have it creates nothing), creates the
 * output, runs the team, gives the scratch back. A call that stops (Ctrl-C)
 * or finds a pair it cannot give destroys the output first, then raises.
 */
#include "mex_interrupt.h"
#include "mex_module.h"
#include "mex_team_exit.h"
#include "minhop_avglen_fast.h"
#include "minhop_avglen_fast_check.h"

/* The scratch of one call, all taken before the output. */
struct mhf_scratch {
    void *block;
    mhf_slot *slots;
    double *wlink;
    uint64_t *pos;
    double *L;
    uint64_t *fail_target;
    uint8_t *fail_kind;
    mhf_renumbered g;
};

static mhf_scratch take_scratch(uint64_t n, uint64_t E, uint64_t T, uint64_t items, bool pairs)
{
    mhf_scratch sc = {};
    mex_mul_or_fail(mhf_fn, T, mhf_scratch_bytes(n, E, 1), "the scratch of T threads");
    sc.block = mex_calloc_or_fail(mhf_fn, mhf_scratch_bytes(n, E, T), 1, "the per-thread scratch");
    sc.slots = mhf_scratch_slots(sc.block, n, E, T);
    sc.wlink = static_cast<double *>(mex_calloc_or_fail(mhf_fn, E, sizeof(double), "the link weights"));
    if (pairs) {
        sc.pos = static_cast<uint64_t *>(mex_calloc_or_fail(mhf_fn, n, sizeof(uint64_t), "the order positions"));
        sc.L = static_cast<double *>(mex_calloc_or_fail(mhf_fn, n, sizeof(double), "the hop bounds"));
    }
    const char *what = "the renumbered graph";
    sc.g.perm = static_cast<uint64_t *>(mex_calloc_or_fail(mhf_fn, n, sizeof(uint64_t), what));
    sc.g.inv = static_cast<uint64_t *>(mex_calloc_or_fail(mhf_fn, n, sizeof(uint64_t), what));
    sc.g.jc = static_cast<uint64_t *>(mex_calloc_or_fail(mhf_fn, n + 1, sizeof(uint64_t), what));
    sc.g.ir = static_cast<uint64_t *>(mex_calloc_or_fail(mhf_fn, E, sizeof(uint64_t), what));
    sc.g.wlink = sc.wlink;
    sc.fail_target = static_cast<uint64_t *>(mex_calloc_or_fail(mhf_fn, items, sizeof(uint64_t), "the outcomes"));
    sc.fail_kind = static_cast<uint8_t *>(mex_calloc_or_fail(mhf_fn, items, 1, "the outcomes"));
    return sc;
}

static void give_back(mhf_scratch *sc)
{
    mxFree(sc->block);
    mxFree(sc->wlink);
    if (sc->pos) mxFree(sc->pos);
    if (sc->L) mxFree(sc->L);
    mxFree(sc->g.perm);
    mxFree(sc->g.inv);
    mxFree(sc->g.jc);
    mxFree(sc->g.ir);
    mxFree(sc->fail_target);
    mxFree(sc->fail_kind);
}

/* After the team: the output is returned, or destroyed and the reason raised. */
static void finish(mxArray *plhs[], mxArray *out, mhf_scratch *sc, team_stop *ts,
                   mhf_outcome *outcome, double t0, const double *item_node)
{
    const uint64_t item = outcome->item.load();
    const uint64_t other = item != UINT64_MAX ? sc->fail_target[item] : 0;
    const int kind = item != UINT64_MAX ? (int)sc->fail_kind[item] : (int)MHF_OK;
    const bool stopped = team_stopped(ts);
    give_back(sc);
    if (!stopped && kind == MHF_OK) {
        plhs[0] = out;
        return;
    }
    mxDestroyArray(out);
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
    mex_text_str(&t, ") is a whole number above their hop distance, and only the walks that "
                     "minhop_avglen enumerates have that many hops.");
    mex_fail(mhf_fn, "", "needsFullSearch", &t);
}

extern "C" MEX_EXPORT void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    const uint64_t n = check_minhop_avglen_fast_call(nlhs, nrhs, prhs);
    const double t0 = mex_clock_seconds();
    const uint64_t *ir = mex_sparse_ir(prhs[0]);
    const uint64_t *jc = mex_sparse_jc(prhs[0]);
    const uint64_t E = jc[n], T = team_max_threads();
    const bool pairs = nrhs == 4;
    const uint64_t items = pairs ? n : (uint64_t)mxGetNumberOfElements(prhs[2]);

    mhf_scratch sc = take_scratch(n, E, T, items, pairs);
    mhf_outcome outcome;
    outcome.item.store(UINT64_MAX);
    outcome.target = sc.fail_target;
    outcome.kind = sc.fail_kind;
    team_stop ts;
    const mex_interrupt_source src = mex_find_interrupt_source();
    team_stop_init(&ts, src.query, src.ctx);

    mex_team_exit_register();
    if (pairs) {
        const double *order = mxGetPr(prhs[3]);
        mxArray *out = mxCreateDoubleMatrix(n, n, mxREAL);
        mhf_pairs(n, ir, jc, mxGetPr(prhs[1]), mxGetPr(prhs[2]), order, mxGetPr(out), sc.pos,
                  sc.L, &sc.g, sc.slots, T, &ts, &outcome);
        finish(plhs, out, &sc, &ts, &outcome, t0, order);
        return;
    }
    const mxArray *W = prhs[1];
    const double *sources = mxGetPr(prhs[2]);
    mxArray *out = mxCreateDoubleMatrix(items, n, mxREAL);
    if (mxIsSparse(W))
        mhf_rows(n, ir, jc, nullptr, mex_sparse_ir(W), mex_sparse_jc(W), mxGetPr(W), sources,
                 items, mxGetPr(out), &sc.g, sc.slots, T, &ts, &outcome);
    else
        mhf_rows(n, ir, jc, mxGetPr(W), nullptr, nullptr, nullptr, sources, items, mxGetPr(out),
                 &sc.g, sc.slots, T, &ts, &outcome);
    finish(plhs, out, &sc, &ts, &outcome, t0, sources);
}

MEX_REQUIRED_API_VERSION(MEX_RELEASE_CODE, MEX_API_LARGE_ARRAYS)
