/*
 * Out = greedy_hoplen(G, D): MEX entry point.
 *
 * n is the column count of G; D is read as n-by-n. The call is checked, its
 * warnings raised and the scratch taken first, so that a call that fails
 * (or a warning turned into an error) creates nothing. Out is created, then
 * the thread team fills it one block of targets at a time
 * (greedy_hoplen_blocked.cpp). Ctrl-C stops the team between blocks (the
 * calling thread asks the host; a block takes well under a millisecond at
 * n = 8,000): the scratch is given back, Out destroyed, and the call raises
 * greedy_hoplen:interrupted.
 */
#include "greedy_hoplen.h"
#include "greedy_hoplen_check.h"
#include "greedy_hoplen_pages.h"
#include "mex_interrupt.h"
#include "mex_memory.h"
#include "mex_module.h"
#include "mex_team_exit.h"
#include "team.h"
#include "team_size.h"

extern "C" MEX_EXPORT void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    const char *fn = "greedy_hoplen";
    const double started = mex_clock_seconds();
    const uint64_t n = check_greedy_hoplen_call(nlhs, nrhs, prhs);
    const uint64_t *ir = mex_sparse_ir(prhs[0]);
    const uint64_t *jc = mex_sparse_jc(prhs[0]);
    const double *D = mxGetPr(prhs[1]);

    /* Scratch, zero-filled, taken once for the call: per-thread slots (the
     * block's distances, next hops and hop lengths, the route tree, a column
     * buffer) and one hop length per stored link. One thread per block
     * of targets at most, and no more than the process can start. */
    const uint64_t blocks = (n + GREEDY_BLOCK - 1) / GREEDY_BLOCK;
    const uint64_t slot_bytes = team_add_saturating(
        team_add_saturating(
            team_mul_saturating(n, GREEDY_BLOCK * (2 * sizeof(double) + sizeof(uint32_t))),
            team_mul_saturating(greedy_tree_entries(n), sizeof(uint32_t))),
        team_mul_saturating(n + greedy_buffer_entries(n), sizeof(double)));
    const uint64_t call_bytes =
        team_add_saturating(team_mul_saturating(greedy_count_link_slots(n, jc), sizeof(double)),
                            team_mul_saturating(n * n, sizeof(double)));
    /* The memory guard: Out (and the host's copy), the link lengths, one slot. */
    mex_memory_need need = {team_add_saturating(call_bytes, slot_bytes)};
    mex_need_host_copy(&need, n * n, sizeof(double));
    mex_check_memory(fn, &need, nullptr, 0, 0);
    const uint64_t T = team_slots_for(
        team_items_for_work(blocks, team_mul_saturating(n, n + jc[n]), 1u << 15), slot_bytes, call_bytes);
    const uint64_t lanes = mex_mul_or_fail(fn, mex_mul_or_fail(fn, n, GREEDY_BLOCK, "n*8"), T,
                                           "n*8*T, n nodes, 8 targets, T threads");
    const uint64_t trees = mex_mul_or_fail(fn, greedy_tree_entries(n), T, "(3n+9)*T, n nodes, T threads");
    const uint64_t cols =
        mex_mul_or_fail(fn, n + greedy_buffer_entries(n), T, "(3n+8)*T, n nodes, T threads");
    double *near =
        static_cast<double *>(mex_calloc_or_fail(fn, lanes, sizeof(double), "the block distances"));
    uint32_t *hop_next =
        static_cast<uint32_t *>(mex_calloc_or_fail(fn, lanes, sizeof(uint32_t), "the next hops"));
    double *hop_len =
        static_cast<double *>(mex_calloc_or_fail(fn, lanes, sizeof(double), "the hop lengths"));
    uint32_t *tree =
        static_cast<uint32_t *>(mex_calloc_or_fail(fn, trees, sizeof(uint32_t), "the route trees"));
    double *col =
        static_cast<double *>(mex_calloc_or_fail(fn, cols, sizeof(double), "the column buffers"));
    double *link_len = static_cast<double *>(
        mex_calloc_or_fail(fn, greedy_count_link_slots(n, jc), sizeof(double), "the link lengths"));
    greedy_gather_link_lengths(n, ir, jc, D, link_len);

    mex_team_exit_register();
    plhs[0] = mxCreateDoubleMatrix(n, n, mxREAL);
    double *Out = mxGetPr(plhs[0]);
    greedy_prefer_large_pages(Out, n * n * sizeof(double));

    const mex_interrupt_source src = mex_find_interrupt_source();
    team_stop ts;
    team_stop_init(&ts, src.query, src.ctx, T);
    greedy_hoplen_all_targets(n, ir, jc, D, link_len, Out, near, hop_next, hop_len, tree, col, &ts,
                              mxGetInf());

    mxFree(link_len);
    mxFree(col);
    mxFree(tree);
    mxFree(hop_len);
    mxFree(hop_next);
    mxFree(near);
    if (team_stopped(&ts)) {
        mxDestroyArray(plhs[0]);
        plhs[0] = nullptr;
        mex_fail_interrupted(fn, mex_clock_seconds() - started);
    }
}

MEX_REQUIRED_API_VERSION(MEX_RELEASE_CODE, MEX_API_LARGE_ARRAYS)
