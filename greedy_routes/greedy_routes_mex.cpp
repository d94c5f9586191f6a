/*
 * [R, H] = greedy_routes(G, X, METRIC, 'targets', t | 'pairs', st
 * [, 'rule', RULE]): MEX entry point.
 *
 * Check, get, scratch, run, put. The call is checked and its warning raised
 * first; then the node numbers are converted to 0-based indices and each
 * slot's scratch is taken (O(n) per thread: distances to the target, next
 * hops and the walk's stack in the targets form; marks and hop lengths in
 * the pairs form) and, for 'hyperbolic', the points prepared once (sinh r
 * of every node), all before R and H are created and the team starts.
 * Ctrl-C stops the team between targets (or pairs) and every few thousand
 * nodes within a target: the scratch is given back, R and H destroyed, and
 * the call raises greedy_routes:interrupted.
 */
#include "greedy_routes.h"
#include "greedy_routes_check.h"
#include "mex_interrupt.h"
#include "mex_memory.h"
#include "mex_module.h"
#include "mex_team_exit.h"
#include "team.h"
#include "team_size.h"

extern "C" MEX_EXPORT void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    const char *fn = "greedy_routes";
    const double started = mex_clock_seconds();
    const greedy_routes_call c = check_greedy_routes_call(nlhs, nrhs, prhs);
    const uint64_t n = c.n, count = c.count;
    const uint64_t *ir = mex_sparse_ir(prhs[0]);
    const uint64_t *jc = mex_sparse_jc(prhs[0]);
    greedy_routes_points pts = {mxGetPr(prhs[1]), n, c.d, c.metric, nullptr, nullptr};
    const bool want_h = nlhs >= 2;

    const uint64_t ends = c.pairs ? mex_mul_or_fail(fn, count, 2, "2k, k pairs") : count;
    const uint64_t items = c.pairs ? (count + GREEDY_ROUTES_PAIR_BLOCK - 1) / GREEDY_ROUTES_PAIR_BLOCK
                                   : (count + GREEDY_ROUTES_BLOCK - 1) / GREEDY_ROUTES_BLOCK;
    const uint64_t per_slot =
        c.pairs ? greedy_routes_pair_slot_entries(n) : greedy_routes_target_slot_entries(n);
    const uint64_t out_entries = c.pairs ? count : n * count;

    /* The memory guard: R and H (with the host's copies), the node indices,
     * the prepared points and keys, one slot. */
    mex_memory_need need = {0};
    mex_need_output(&need, out_entries, want_h ? 2 * sizeof(double) : sizeof(double));
    mex_need_scratch(&need, ends, sizeof(uint64_t));
    if (c.metric == GREEDY_ROUTES_HYPERBOLIC)
        mex_need_scratch(&need, n, sizeof(metric_hyperbolic_point) + (c.pairs ? 4 * sizeof(float) : 0));
    mex_need_scratch(&need, per_slot, 8);
    mex_check_memory(fn, &need, nullptr, 0, 0);

    /* The nodes, 0-based: the targets, or the sources then the targets of
     * the pairs. */
    uint64_t *nodes =
        static_cast<uint64_t *>(mex_calloc_or_fail(fn, ends, sizeof(uint64_t), "the node indices"));
    const double *given = mxGetPr(c.nodes);
    for (uint64_t e = 0; e < ends; ++e) nodes[e] = (uint64_t)given[e] - 1;

    /* One slot per thread, one thread per block of targets (or of pairs) at
     * most, and no more than the process can start. */
    const uint64_t call_bytes = team_mul_saturating(
        team_add_saturating(out_entries, team_mul_saturating(out_entries, want_h)), sizeof(double));
    const uint64_t T = team_slots_for(items, team_mul_saturating(per_slot, 8), call_bytes);
    const uint64_t entries = mex_mul_or_fail(fn, per_slot, T, "the scratch of every thread");
    void *scratch = mex_calloc_or_fail(fn, entries, 8, "the scratch of every thread");

    metric_hyperbolic_point *hyp = nullptr;
    float *key = nullptr;
    if (c.metric == GREEDY_ROUTES_HYPERBOLIC) {
        hyp = static_cast<metric_hyperbolic_point *>(
            mex_calloc_or_fail(fn, n, sizeof(metric_hyperbolic_point), "the prepared points"));
        if (c.pairs)
            key = static_cast<float *>(
                mex_calloc_or_fail(fn, mex_mul_or_fail(fn, n, 4, "4n"), sizeof(float), "the keys"));
        greedy_routes_prepare(pts.X, n, hyp);
        pts.hyp = hyp;
        if (key != nullptr && greedy_routes_prepare_keys(pts.X, n, key)) pts.key = key;
    }

    mex_team_exit_register();
    plhs[0] = mxCreateDoubleMatrix(c.pairs ? count : n, c.pairs ? 1 : count, mxREAL);
    if (want_h) plhs[1] = mxCreateDoubleMatrix(c.pairs ? count : n, c.pairs ? 1 : count, mxREAL);
    double *R = mxGetPr(plhs[0]);
    double *H = want_h ? mxGetPr(plhs[1]) : nullptr;

    const mex_interrupt_source src = mex_find_interrupt_source();
    team_stop ts;
    team_stop_init(&ts, src.query, src.ctx, T);
    if (c.pairs)
        greedy_routes_all_pairs(&pts, ir, jc, nodes, nodes + count, count, c.rule, R, H,
                                static_cast<uint64_t *>(scratch), &ts, mxGetInf());
    else
        greedy_routes_all_targets(&pts, ir, jc, nodes, count, c.rule, R, H,
                                  static_cast<double *>(scratch), &ts, mxGetInf());

    mxFree(key);
    mxFree(hyp);
    mxFree(scratch);
    mxFree(nodes);
    if (team_stopped(&ts)) {
        mxDestroyArray(plhs[0]);
        plhs[0] = nullptr;
        if (want_h) {
            mxDestroyArray(plhs[1]);
            plhs[1] = nullptr;
        }
        mex_fail_interrupted(fn, mex_clock_seconds() - started);
    }
}

MEX_REQUIRED_API_VERSION(MEX_RELEASE_CODE, MEX_API_LARGE_ARRAYS)
