/*
 * Out = greedy_hoplen(G, D): MEX entry point.
 *
 * n is the column count of G; D is read as n-by-n. The call is checked and
 * the scratch taken first, so that a call that fails creates nothing. Out is
 * created zero-filled (0.0 = not yet computed; the diagonal keeps it), then
 * one OpenMP region hands out the targets one at a time, and each thread
 * fills the columns of the targets it takes, using its own slot of the
 * scratch.
 */
#include "greedy_hoplen.h"
#include "greedy_hoplen_check.h"
#include "mex_module.h"
#include "mex_team_exit.h"
#include "team.h"

extern "C" MEX_EXPORT void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    const char *fn = "greedy_hoplen";
    const uint64_t n = check_greedy_hoplen_call(nlhs, nrhs, prhs);
    const uint64_t *ir = mex_sparse_ir(prhs[0]);
    const uint64_t *jc = mex_sparse_jc(prhs[0]);
    const double *D = mxGetPr(prhs[1]);

    /* Scratch, zero-filled, taken once for the call: per-thread slots of n
     * entries each (next hop, its hop length, walk stack, walk marks), and
     * one hop length per stored link. */
    const uint64_t T = team_max_threads();
    const uint64_t slots = mex_mul_or_fail(fn, n, T, "n*T, n nodes times T threads");
    uint64_t *nexthop = static_cast<uint64_t *>(mex_calloc_or_fail(fn, slots, sizeof(uint64_t), "the next hops"));
    double *hoplen = static_cast<double *>(mex_calloc_or_fail(fn, slots, sizeof(double), "the hop lengths"));
    uint64_t *stack = static_cast<uint64_t *>(mex_calloc_or_fail(fn, slots, sizeof(uint64_t), "the walk stacks"));
    uint64_t *mark = static_cast<uint64_t *>(mex_calloc_or_fail(fn, slots, sizeof(uint64_t), "the walk marks"));
    double *link_len = static_cast<double *>(
        mex_calloc_or_fail(fn, count_link_slots(n, jc), sizeof(double), "the link lengths"));

    gather_link_lengths(n, ir, jc, D, link_len);

    mex_team_exit_register();
    plhs[0] = mxCreateDoubleMatrix(n, n, mxREAL);
    double *Out = mxGetPr(plhs[0]);

#pragma omp parallel
    {
        const uint64_t t = team_thread();
#pragma omp for schedule(dynamic, 1) nowait
        for (uint64_t j = 0; j < n; ++j) {
            /* +Inf from the host, fetched on this thread for this target. */
            const double inf = mxGetInf();
            find_next_hop_len_to_j(n, ir, jc, D, link_len, nexthop, hoplen, t, j, inf);
            greedy_routing_hops_to_j(n, Out, nexthop, hoplen, stack, mark, t, j, inf);
        }
    }

    mxFree(link_len);
    mxFree(mark);
    mxFree(stack);
    mxFree(hoplen);
    mxFree(nexthop);
}

MEX_REQUIRED_API_VERSION(MEX_RELEASE_CODE, MEX_API_LARGE_ARRAYS)
