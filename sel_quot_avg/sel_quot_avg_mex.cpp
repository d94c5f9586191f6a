/*
 * [ma, mb] = sel_quot_avg(A, B, C, M): MEX entry point.
 *
 * n is the column count of A; the first n*n elements of each input are read
 * as an n-by-n matrix. No threads, no scratch memory. The call is checked
 * before any input is read.
 */
#include "add_in_order.h"
#include "mex_module.h"
#include "sel_quot_avg.h"
#include "sel_quot_avg_check.h"

extern "C" MEX_EXPORT void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    const uint64_t n = check_sel_quot_avg_call(nlhs, nrhs, prhs);
    const double *A = mxGetPr(prhs[0]);
    const double *B = mxGetPr(prhs[1]);
    const double *C = mxGetPr(prhs[2]);
    const uint8_t *M = mex_logical_bytes(prhs[3]);

    const sel_quot_sums s = sel_quot_sweep(n, A, B, C, M);

    plhs[0] = mxCreateDoubleScalar(div_in_order(s.sum_a, s.count));
    /* plhs has room for a second output only when the caller asked for it. */
    if (nlhs >= 2)
        plhs[1] = mxCreateDoubleScalar(div_in_order(s.sum_b, s.count));
}

MEX_REQUIRED_API_VERSION(MEX_RELEASE_CODE, MEX_API_NONE)
