/*
 * What a call Out = minhop_avglen(G, W, P, order) must pass; anything else
 * raises minhop_avglen:<reason> before anything is created.
 */
#ifndef TOOLBOX_MINHOP_AVGLEN_CHECK_H
#define TOOLBOX_MINHOP_AVGLEN_CHECK_H

#include "mex_check.h"

/*
 * Four inputs and one output; G a sound sparse n-by-n matrix, double or
 * logical; W and P real full double n-by-n; order real full double with n
 * elements that are each node number 1..n exactly once (a repeat would have
 * two threads add into the same entries of Out). Returns n.
 */
static inline uint64_t check_minhop_avglen_call(int nlhs, int nrhs, const mxArray *prhs[])
{
    const char *fn = "minhop_avglen";
    mex_check_nargs(fn, "Out = minhop_avglen(G, W, P, order)", nlhs, nrhs, 4, 4, 1);
    const uint64_t n = mex_check_sparse_graph(fn, "G", prhs[0]);
    mex_mul_or_fail(fn, n, n, "n*n, n being the size of G");
    mex_check_real_full_double(fn, "W", prhs[1]);
    mex_check_square_of(fn, "W", prhs[1], n, "G");
    mex_check_real_full_double(fn, "P", prhs[2]);
    mex_check_square_of(fn, "P", prhs[2], n, "G");
    mex_check_real_full_double(fn, "order", prhs[3]);
    mex_check_element_count(fn, "order", prhs[3], n, "one per node of G");
    mex_check_permutation(fn, "order", mxGetPr(prhs[3]), n);
    return n;
}

#endif
