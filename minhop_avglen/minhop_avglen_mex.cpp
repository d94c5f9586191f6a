/*
 * Out = minhop_avglen(G, W, P, order): MEX entry point.
 *
 * G is the sparse n-by-n adjacency (n its column count), W the link weights,
 * P the hop distances, order the node numbers. Checks the call, takes the
 * call's scratch from the host allocator (before Out, so that a call that
 * cannot have it creates nothing), then computes the hop bounds on the
 * team, creates Out (n-by-n zeros), runs every node as a source on the
 * thread team, and gives the scratch back. The calling thread asks the host
 * now and then whether the user has interrupted the call; if so the team
 * stops, Out is destroyed and minhop_avglen:interrupted is raised.
 */
#include "mex_interrupt.h"
#include "mex_memory.h"
#include "mex_module.h"
#include "mex_team_exit.h"
#include "minhop_avglen.h"
#include "minhop_avglen_check.h"
#include "team.h"
#include "team_size.h"
#include "minhop_avglen_long_call.h"

extern "C" MEX_EXPORT void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    const char *fn = "minhop_avglen";
    const double started = mex_clock_seconds();
    const uint64_t n = check_minhop_avglen_call(nlhs, nrhs, prhs);
    const uint64_t *ir = mex_sparse_ir(prhs[0]);
    const uint64_t *jc = mex_sparse_jc(prhs[0]);
    const double *W = mxGetPr(prhs[1]);
    const double *P = mxGetPr(prhs[2]);
    const double *order = mxGetPr(prhs[3]);

    /* The memory guard: Out (and the host's copy), the hop bounds and order
     * positions, the link weights and one slot of search scratch. */
    mex_memory_need need = {0};
    mex_need_output(&need, n * n, sizeof(double));
    mex_need_scratch(&need, n, 2 * sizeof(double));
    mex_need_scratch(&need, jc[n], sizeof(double));
    mex_need_scratch(&need, 1, minhop_scratch_bytes(n, jc[n], 1));
    mex_check_memory(fn, &need, "minhop_avglen_fast(G, W, sources)", sizeof(double), n);

    double *L = static_cast<double *>(mex_calloc_or_fail(fn, n, sizeof(double), "the hop bounds"));
    uint64_t *position =
        static_cast<uint64_t *>(mex_calloc_or_fail(fn, n, sizeof(uint64_t), "the order positions"));

    /* The per-link weights, and one contiguous scratch area per slot the
     * team uses, all taken once for the call: one slot per block of
     * sources at most, and no more than the process can start (the call
     * holds Out and the weights besides). One slot's bytes cannot wrap
     * (n*n fits in 64 bits, E entries are held by G); T of them might. */
    const uint64_t E = jc[n];
    const uint64_t blocks = (n + minhop_block_for(n) - 1) / minhop_block_for(n);
    const uint64_t T =
        team_slots_for(team_items_for_work(blocks, team_mul_saturating(n, n + E), 1u << 14),
                       minhop_scratch_bytes(n, E, 1), team_mul_saturating(n * n + E, sizeof(double)));
    mex_mul_or_fail(fn, T, minhop_scratch_bytes(n, E, 1), "the search scratch of T threads");
    double *wlink = static_cast<double *>(mex_calloc_or_fail(fn, E, sizeof(double), "the link weights"));
    void *scratch = mex_calloc_or_fail(fn, minhop_scratch_bytes(n, E, T), 1, "the search scratch");
    minhop_slot *slots = minhop_scratch_slots(scratch, n, E, T);

    /* All scratch is taken: now the team may start (and the host is told
     * to shut it down before unloading the module). */
    mex_team_exit_register();
    compute_L_team(n, P, order, L, position, T);
    mxFree(position);
    const mex_interrupt_source host = mex_find_interrupt_source();
    team_stop stop;
    team_stop_init(&stop, host.query, host.ctx, T);
    /* A call of more than about a minute, or of a time that cannot be
     * foreseen, is first warned of: longCall. */
    minhop_avglen_warn_long_call(n, ir, jc, W, P, order, L, &stop);
    if (team_stopped(&stop)) {
        mxFree(L);
        mxFree(wlink);
        mxFree(scratch);
        mex_fail_interrupted(fn, mex_clock_seconds() - started);
    }
    plhs[0] = mxCreateDoubleMatrix(n, n, mxREAL);
    double *Out = mxGetPr(plhs[0]);
    minhop_all_sources(n, ir, jc, W, P, order, Out, L, wlink, slots, T, MINHOP_CHOOSE,
                       minhop_block_for(n), nullptr, &stop);

    mxFree(L);
    mxFree(wlink);
    mxFree(scratch);
    if (team_stopped(&stop)) {
        mxDestroyArray(plhs[0]);
        plhs[0] = nullptr;
        mex_fail_interrupted(fn, mex_clock_seconds() - started);
    }
}

MEX_REQUIRED_API_VERSION(MEX_RELEASE_CODE, MEX_API_LARGE_ARRAYS)
