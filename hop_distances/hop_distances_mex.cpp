/*
 * P = hop_distances(G): MEX entry point.
 *
 * The call is checked and the scratch taken first (the turned links, one
 * search queue per thread), so that a call that fails creates nothing. Then
 * P is created and the team fills it column by column. Ctrl-C stops the
 * gathering of the links, and the team between columns and inside long
 * searches; the call then frees its scratch, destroys P and raises
 * hop_distances:interrupted.
 */
#include "hop_distances.h"
#include "hop_distances_check.h"
#include "mex_interrupt.h"
#include "mex_memory.h"
#include "mex_module.h"
#include "mex_team_exit.h"
#include "team_size.h"

extern "C" MEX_EXPORT void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    const char *fn = "hop_distances";
    const double start = mex_clock_seconds();
    const uint64_t n = check_hop_distances_call(nlhs, nrhs, prhs);
    const mxArray *G = prhs[0];
    hop_graph g = {n, nullptr, nullptr, nullptr, nullptr, nullptr};
    if (mxIsSparse(G)) {
        g.jc = mex_sparse_jc(G);
        g.ir = mex_sparse_ir(G);
    }
    if (mxIsDouble(G)) g.pr = mxGetPr(G);
    if (mxIsComplex(G))
        g.pi = mxGetPi(G);
    else
        g.bytes = mex_logical_bytes(G);

    /* The memory guard: P (and the host's copy), the link counts and
     * cursors, the turned links (at most the stored entries of a sparse G)
     * and one search queue. */
    mex_memory_need need = {0};
    mex_need_output(&need, n * n, sizeof(double));
    mex_need_scratch(&need, n + 1, 2 * sizeof(uint64_t) + sizeof(uint32_t));
    if (mxIsSparse(G)) mex_need_scratch(&need, g.jc[n], sizeof(uint32_t));
    mex_check_memory(fn, &need, "hop_distances(G, sources)", sizeof(double), n);

    const mex_interrupt_source src = mex_find_interrupt_source();
    team_stop ts;
    team_stop_init(&ts, src.query, src.ctx, 1);
    mex_team_exit_register();
    uint64_t *in_jc =
        static_cast<uint64_t *>(mex_calloc_or_fail(fn, n + 1, sizeof(uint64_t), "the link counts"));
    const bool counted = hop_count_in_links(&g, in_jc, &ts);
    const uint64_t links = counted ? in_jc[n] : 0;
    /* One thread per target at most, each with its queue of n entries;
     * the call holds the turned links, the cursors and P besides. */
    const uint64_t call_bytes = team_add_saturating(
        team_add_saturating(team_mul_saturating(links, 4), team_mul_saturating(n + 1, 16)),
        team_mul_saturating(n * n, sizeof(double)));
    const uint64_t T = team_slots_for(n, team_mul_saturating(n, sizeof(uint32_t)), call_bytes);
    ts.threads = T;
    uint32_t *in_ir =
        static_cast<uint32_t *>(mex_calloc_or_fail(fn, links, sizeof(uint32_t), "the turned links"));
    const uint64_t slots = mex_mul_or_fail(fn, n, T, "n*T, n nodes times T threads");
    uint32_t *queues =
        static_cast<uint32_t *>(mex_calloc_or_fail(fn, slots, sizeof(uint32_t), "the search queues"));
    uint64_t *cursor =
        static_cast<uint64_t *>(mex_calloc_or_fail(fn, n, sizeof(uint64_t), "the gathering cursors"));
    const bool gathered = counted && hop_gather_in_links(&g, in_jc, in_ir, cursor, &ts);
    mxFree(cursor);

    /* P is created only for a call that goes on to the searches. */
    mxArray *P = nullptr;
    if (gathered) {
        P = mxCreateDoubleMatrix(n, n, mxREAL);
        hop_distances_all(n, in_jc, in_ir, mxGetPr(P), queues, mxGetInf(), &ts);
    }

    mxFree(queues);
    mxFree(in_ir);
    mxFree(in_jc);
    if (team_stopped(&ts)) {
        if (P != nullptr) mxDestroyArray(P);
        mex_fail_interrupted(fn, mex_clock_seconds() - start);
    }
    plhs[0] = P;
}

MEX_REQUIRED_API_VERSION(MEX_RELEASE_CODE, MEX_API_LARGE_ARRAYS)
