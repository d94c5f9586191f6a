/*
 * Out = minhop_avglen(G, W, P, order): MEX entry point.
 *
 * G is the sparse n-by-n adjacency (n its column count), W the link weights,
 * P the hop distances, order the node numbers. Creates Out (n-by-n zeros),
 * takes the call's scratch from the host allocator, computes the hop bounds
 * on the calling thread, runs every source but the last in order on an
 * OpenMP team, and gives the scratch back.
 */
#include <omp.h>

#include "mex_module.h"
#include "minhop_avglen.h"

extern "C" MEX_EXPORT void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    (void)nlhs;
    (void)nrhs;
    const uint64_t n = mex_cols(prhs[0]);
    const uint64_t *ir = mex_sparse_ir(prhs[0]);
    const uint64_t *jc = mex_sparse_jc(prhs[0]);
    const double *W = mxGetPr(prhs[1]);
    const double *P = mxGetPr(prhs[2]);
    const double *order = mxGetPr(prhs[3]);

    plhs[0] = mxCreateDoubleMatrix(n, n, mxREAL);
    double *Out = mxGetPr(plhs[0]);

    double *L = static_cast<double *>(mxCalloc(n, sizeof(double)));
    uint8_t *seen = static_cast<uint8_t *>(mxCalloc(n, 1));
    compute_L(n, P, order, L, seen);
    mxFree(seen);

    /* One slice of each per-thread array per slot the team can use. */
    const uint64_t T = (uint64_t)omp_get_max_threads();
    uint64_t *counts = static_cast<uint64_t *>(mxCalloc(n * T, sizeof(uint64_t)));
    uint8_t *onpath = static_cast<uint8_t *>(mxCalloc(n * T, 1));
    tsp_frame *frames = static_cast<tsp_frame *>(mxCalloc(n * T, sizeof(tsp_frame)));

    compute_tsp_proj(n, ir, jc, W, P, order, Out, L, counts, onpath, frames, T);

    mxFree(L);
    mxFree(counts);
    mxFree(onpath);
    mxFree(frames);
}

MEX_REQUIRED_API_VERSION(MEX_RELEASE_CODE, MEX_API_LARGE_ARRAYS)
