/*
 * Out = minhop_avglen(G, W, P, order): MEX entry point.
 *
 * G is the sparse n-by-n adjacency (n its column count), W the link weights,
 * P the hop distances, order the node numbers. Checks the call, takes the
 * call's scratch from the host allocator (before Out, so that a call that
 * cannot have it creates nothing), computes the hop bounds on the calling
 * thread, creates Out (n-by-n zeros), runs every source but the last in
 * order on the thread team, and gives the scratch back.
 */
#include "mex_module.h"
#include "mex_team_exit.h"
#include "minhop_avglen.h"
#include "minhop_avglen_check.h"
#include "team.h"

extern "C" MEX_EXPORT void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    const char *fn = "minhop_avglen";
    const uint64_t n = check_minhop_avglen_call(nlhs, nrhs, prhs);
    const uint64_t *ir = mex_sparse_ir(prhs[0]);
    const uint64_t *jc = mex_sparse_jc(prhs[0]);
    const double *W = mxGetPr(prhs[1]);
    const double *P = mxGetPr(prhs[2]);
    const double *order = mxGetPr(prhs[3]);

    double *L = static_cast<double *>(mex_calloc_or_fail(fn, n, sizeof(double), "the hop bounds"));
    uint8_t *seen = static_cast<uint8_t *>(mex_calloc_or_fail(fn, n, 1, "the node flags"));
    compute_L(n, P, order, L, seen);
    mxFree(seen);

    /* The per-link weights, and one contiguous scratch area per slot the
     * team can use, all taken once for the call. One slot's bytes cannot
     * wrap (n*n fits in 64 bits, E entries are held by G); T of them might. */
    const uint64_t T = team_max_threads();
    const uint64_t E = jc[n];
    mex_mul_or_fail(fn, T, tsp_scratch_bytes(n, E, 1), "the search scratch of T threads");
    double *wlink = static_cast<double *>(mex_calloc_or_fail(fn, E, sizeof(double), "the link weights"));
    void *scratch = mex_calloc_or_fail(fn, tsp_scratch_bytes(n, E, T), 1, "the search scratch");
    tsp_slot *slots = tsp_scratch_slots(scratch, n, E, T);

    mex_team_exit_register();
    plhs[0] = mxCreateDoubleMatrix(n, n, mxREAL);
    double *Out = mxGetPr(plhs[0]);
    compute_tsp_proj(n, ir, jc, W, P, order, Out, L, wlink, slots, T, TSP_CHOOSE, nullptr, nullptr);

    mxFree(L);
    mxFree(wlink);
    mxFree(scratch);
}

MEX_REQUIRED_API_VERSION(MEX_RELEASE_CODE, MEX_API_LARGE_ARRAYS)
