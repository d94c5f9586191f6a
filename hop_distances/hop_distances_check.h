/*
 * What a call P = hop_distances(G) must pass; anything else raises
 * hop_distances:<reason> before anything is read, created or allocated.
 */
#ifndef TOOLBOX_HOP_DISTANCES_CHECK_H
#define TOOLBOX_HOP_DISTANCES_CHECK_H

#include "mex_check.h"

/*
 * One input and at most one output; G double (real or complex) or logical,
 * sparse or full, an n-by-n matrix (a sparse G also soundly stored); n*n
 * within 64 bits. The rule for G is that of the other functions that take
 * a network, except that a full G is accepted too. Returns n.
 */
static inline uint64_t check_hop_distances_call(int nlhs, int nrhs, const mxArray *prhs[])
{
    const char *fn = "hop_distances";
    mex_check_nargs(fn, "P = hop_distances(G)", nlhs, nrhs, 1, 1, 1);
    const mxArray *G = prhs[0];
    mex_text t = {{0}, 0};
    if (!(mxIsDouble(G) || mxIsLogical(G))) {
        mex_text_str(&t, "G must be a double or logical n-by-n matrix, sparse or full; got ");
        mex_text_array(&t, G);
        mex_text_str(&t, ".");
        mex_fail(fn, "G", "NotDoubleOrLogical", &t);
    }
    const uint64_t n = mex_cols(G);
    if (!mex_is_square_of(G, n)) {
        mex_text_str(&t, "G must be a square n-by-n matrix; got ");
        mex_text_array(&t, G);
        mex_text_str(&t, ".");
        mex_fail(fn, "G", "NotSquare", &t);
    }
    if (mxIsSparse(G)) mex_check_sparse_storage(fn, "G", G, n);
    mex_mul_or_fail(fn, n, n, "n*n, n being the size of G");
    return n;
}

#endif
