/*
 * mex_check_rows.h: the checks shared by the functions whose rows form
 * takes a network, link weights W full or sparse, and a list of sources
 * (minhop_avglen_fast(G, W, sources), shortest_lengths(G, W, sources)):
 * the node count that 32-bit node numbers allow, W as a real double
 * n-by-n matrix, full or sparse and well formed, and the node numbers of
 * the sources. Header-only, on mex_check.h.
 */
#ifndef TOOLBOX_HOST_MEX_CHECK_ROWS_H
#define TOOLBOX_HOST_MEX_CHECK_ROWS_H

#include "mex_check.h"

/* Nodes are numbered in 32 bits inside (queue and heap positions); n
 * itself is the largest, so n must stay below 2^32 - 1. */
static inline void mex_check_node_count_32(const char *fn, uint64_t n)
{
    if (n < 0xffffffffu) return;
    mex_text t = {{0}, 0};
    mex_text_str(&t, "Cannot handle G with ");
    mex_text_u64(&t, n);
    mex_text_str(&t, " nodes: at most 4294967294.");
    mex_fail(fn, "", "tooLarge", &t);
}

/* name (a real sparse double, checked before): an n-by-n matrix whose
 * columns are sound and list their rows in strictly ascending order (as
 * every sparse matrix of MATLAB and Octave does), since its entries are
 * looked up by bisection (sparse_lookup.h). */
static inline void mex_check_sparse_weights(const char *fn, const char *name, const mxArray *a,
                                            uint64_t n)
{
    mex_text t = {{0}, 0};
    mex_check_square_of(fn, name, a, n, "G");
    const uint64_t *jc = mex_sparse_jc(a);
    const uint64_t *ir = mex_sparse_ir(a);
    const uint64_t nzmax = (uint64_t)mxGetNzmax(a);
    bool sound = jc[0] == 0;
    for (uint64_t k = 0; sound && k < n; ++k) sound = jc[k + 1] >= jc[k];
    sound = sound && jc[n] <= nzmax;
    for (uint64_t k = 0; sound && k < n; ++k)
        for (uint64_t e = jc[k]; sound && e < jc[k + 1]; ++e)
            sound = ir[e] < n && (e == jc[k] || ir[e] > ir[e - 1]);
    if (sound) return;
    mex_text_str(&t, name);
    mex_text_str(&t,
                 " is not a well-formed sparse matrix (column starts that never decrease, "
                 "rows below n and strictly ascending in each column).");
    mex_fail(fn, name, "Malformed", &t);
}

/* W: a real double n-by-n matrix, full or sparse (one message for both
 * kinds of refusal); a full one of n*n elements within 64 bits. */
static inline void mex_check_link_weights(const char *fn, const mxArray *W, uint64_t n)
{
    if (!mxIsDouble(W) || mxIsComplex(W)) {
        mex_text t = {{0}, 0};
        mex_text_str(&t, "W must be a real double array, full or sparse; got ");
        mex_text_array(&t, W);
        mex_text_str(&t, ".");
        mex_fail(fn, "W", "NotRealDouble", &t);
    }
    if (mxIsSparse(W)) {
        mex_check_sparse_weights(fn, "W", W, n);
    } else {
        mex_mul_or_fail(fn, n, n, "n*n, n being the size of G");
        mex_check_square_of(fn, "W", W, n, "G");
    }
}

/* name: real full doubles, each a node number 1..n (whole); repeats allowed. */
static inline void mex_check_node_numbers(const char *fn, const char *name, const mxArray *a, uint64_t n)
{
    mex_check_real_full_double(fn, name, a);
    const double *x = mxGetPr(a);
    const uint64_t count = (uint64_t)mxGetNumberOfElements(a);
    for (uint64_t i = 0; i < count; ++i) {
        const double v = x[i];
        if (v >= 1.0 && v <= (double)n && (double)(uint64_t)v == v) continue;
        mex_text t = {{0}, 0};
        mex_text_str(&t, name);
        mex_text_str(&t, " must hold node numbers 1 to ");
        mex_text_u64(&t, n);
        mex_text_str(&t, "; ");
        mex_text_str(&t, name);
        mex_text_str(&t, "(");
        mex_text_u64(&t, i + 1);
        mex_text_str(&t, ") is ");
        mex_text_double(&t, v);
        mex_text_str(&t, ".");
        mex_fail(fn, name, "NotNodeNumbers", &t);
    }
}

#endif
