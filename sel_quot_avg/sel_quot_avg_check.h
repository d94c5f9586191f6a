/*
 * What a call [ma, mb] = sel_quot_avg(A, B, C, M) must pass; anything else
 * raises sel_quot_avg:<reason> before any input is read.
 */
#ifndef TOOLBOX_SEL_QUOT_AVG_CHECK_H
#define TOOLBOX_SEL_QUOT_AVG_CHECK_H

#include "mex_check.h"

/*
 * At least four inputs (later ones are ignored) and at most two outputs;
 * A, B and C real full double, M full logical; n is the column count of A,
 * and each of the four holds at least n*n elements, the first n*n read as an
 * n-by-n matrix (so a 3-by-2 A is read as 2-by-2). Returns n.
 */
static inline uint64_t check_sel_quot_avg_call(int nlhs, int nrhs, const mxArray *prhs[])
{
    const char *fn = "sel_quot_avg";
    mex_check_nargs(fn, "[ma, mb] = sel_quot_avg(A, B, C, M)", nlhs, nrhs, 4, -1, 2);
    mex_check_real_full_double(fn, "A", prhs[0]);
    const uint64_t n = mex_cols(prhs[0]);
    const uint64_t nn = mex_mul_or_fail(fn, n, n, "n*n, n being the column count of A");
    const char *side = "the column count of A";
    mex_check_holds_square(fn, "A", prhs[0], n, nn, side);
    mex_check_real_full_double(fn, "B", prhs[1]);
    mex_check_holds_square(fn, "B", prhs[1], n, nn, side);
    mex_check_real_full_double(fn, "C", prhs[2]);
    mex_check_holds_square(fn, "C", prhs[2], n, nn, side);
    mex_check_full_logical(fn, "M", prhs[3]);
    mex_check_holds_square(fn, "M", prhs[3], n, nn, side);
    return n;
}

#endif
