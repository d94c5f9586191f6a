/*
 * What a call P = hop_distances(G) must pass; anything else raises
 * hop_distances:<reason> before anything is read, created or allocated.
 */
#ifndef TOOLBOX_HOP_DISTANCES_CHECK_H
#define TOOLBOX_HOP_DISTANCES_CHECK_H

#include "mex_check.h"

/*
 * One input and at most one output; G real double or logical, sparse or
 * full, n-by-n (a sparse G also soundly stored); n*n within 64 bits.
 * Returns n.
 */
static inline uint64_t check_hop_distances_call(int nlhs, int nrhs, const mxArray *prhs[])
{
    const char *fn = "hop_distances";
    mex_check_nargs(fn, "P = hop_distances(G)", nlhs, nrhs, 1, 1, 1);
    const mxArray *G = prhs[0];
    mex_text t = {{0}, 0};
    if (!(mxIsDouble(G) || mxIsLogical(G)) || mxIsComplex(G)) {
        mex_text_str(&t, "G must be a real double or logical n-by-n matrix, sparse or full; got ");
        mex_text_array(&t, G);
        mex_text_str(&t, ".");
        mex_fail(fn, "G", "NotDoubleOrLogical", &t);
    }
    const uint64_t n = mex_cols(G);
    if ((uint64_t)mxGetM(G) != n) {
        mex_text_str(&t, "G must be a square n-by-n matrix; got ");
        mex_text_array(&t, G);
        mex_text_str(&t, ".");
        mex_fail(fn, "G", "NotSquare", &t);
    }
    if (mxIsSparse(G)) mex_check_sparse_graph(fn, "G", G);
    mex_mul_or_fail(fn, n, n, "n*n, n being the size of G");
    return n;
}

#endif
