/*
 * Out = square_floor(G, mode): the floor that greedy_hoplen is measured
 * against, built for the benchmarks only (never installed). Out is n-by-n,
 * n the column count of G, as greedy_hoplen's.
 *   mode 0: create Out and return it (what the host costs);
 *   mode 1: also write every column on the thread team, one target column
 *           per work item, with the same page advice as greedy_hoplen;
 *   mode 2: also read every stored row index of G once per column (one pass
 *           over the links per target), its sum written into the column.
 * No checks: the benchmarks call it right.
 */
#include "greedy_hoplen_pages.h"
#include "mex_module.h"
#include "team.h"

extern "C" MEX_EXPORT void mexFunction(int, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    const uint64_t n = mex_cols(prhs[0]);
    const uint64_t *ir = mex_sparse_ir(prhs[0]);
    const uint64_t *jc = mex_sparse_jc(prhs[0]);
    const int mode = nrhs > 1 ? (int)mxGetPr(prhs[1])[0] : 0;
    plhs[0] = mxCreateDoubleMatrix(n, n, mxREAL);
    double *Out = mxGetPr(plhs[0]);
    if (mode == 0) return;
    greedy_prefer_large_pages(Out, n * n * sizeof(double));
#pragma omp parallel for schedule(dynamic, 1)
    for (uint64_t j = 0; j < n; ++j) {
        uint64_t sum = 0;
        if (mode == 2)
            for (uint64_t e = 0; e < jc[n]; ++e) sum += ir[e];
        double *c = Out + j * n;
        for (uint64_t i = 0; i < n; ++i) c[i] = (double)(sum + i);
    }
}

MEX_REQUIRED_API_VERSION(MEX_RELEASE_CODE, MEX_API_LARGE_ARRAYS)
