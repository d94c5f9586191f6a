/*
 * What a call P = hop_distances(G) or P = hop_distances(G, sources) must
 * pass; anything else raises
 * hop_distances:<reason> before anything is read, created or allocated.
 */
#ifndef TOOLBOX_HOP_DISTANCES_CHECK_H
#define TOOLBOX_HOP_DISTANCES_CHECK_H

#include "mex_check.h"

/* sources: real full doubles, each a node number 1..n (whole); repeats
 * allowed, any shape, empty too. */
static inline void hop_check_sources(const char *fn, const mxArray *a, uint64_t n)
{
    mex_check_real_full_double(fn, "sources", a);
    const double *x = mxGetPr(a);
    const uint64_t count = (uint64_t)mxGetNumberOfElements(a);
    for (uint64_t i = 0; i < count; ++i) {
        const double v = x[i];
        if (v >= 1.0 && v <= (double)n && (double)(uint64_t)v == v) continue;
        mex_text t = {{0}, 0};
        mex_text_str(&t, "sources must hold node numbers 1 to ");
        mex_text_u64(&t, n);
        mex_text_str(&t, "; sources(");
        mex_text_u64(&t, i + 1);
        mex_text_str(&t, ") is ");
        mex_text_double(&t, v);
        mex_text_str(&t, ".");
        mex_fail(fn, "sources", "NotNodeNumbers", &t);
    }
}

/*
 * One or two inputs and at most one output; G double (real or complex) or logical,
 * sparse or full, an n-by-n matrix (a sparse G also soundly stored); n*n
 * within 64 bits. The rule for G is that of the other functions that take
 * a network, except that a full G is accepted too. With sources (the rows
 * form): node numbers (hop_check_sources), numel(sources)*n within 64 bits
 * and n below 2^32 - 1 (the searches number nodes in 32 bits). Returns n.
 */
static inline uint64_t check_hop_distances_call(int nlhs, int nrhs, const mxArray *prhs[])
{
    const char *fn = "hop_distances";
    mex_check_nargs(fn, "P = hop_distances(G) or P = hop_distances(G, sources)", nlhs, nrhs, 1, 2, 1);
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
    if (nrhs == 1) {
        mex_mul_or_fail(fn, n, n, "n*n, n being the size of G");
        return n;
    }
    if (n >= 0xffffffffu) {
        mex_text_str(&t, "Cannot handle G with ");
        mex_text_u64(&t, n);
        mex_text_str(&t, " nodes: at most 4294967294.");
        mex_fail(fn, "", "tooLarge", &t);
    }
    hop_check_sources(fn, prhs[1], n);
    mex_mul_or_fail(fn, (uint64_t)mxGetNumberOfElements(prhs[1]), n, "numel(sources)*n, the size of P");
    return n;
}

#endif
