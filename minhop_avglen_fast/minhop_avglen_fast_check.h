/*
 * What a call of minhop_avglen_fast must pass; anything else raises
 * minhop_avglen_fast:<reason> before anything is created.
 *   Out = minhop_avglen_fast(G, W, P, order)   the checks of minhop_avglen,
 *                                              and its warning oneWayLinks
 *   R = minhop_avglen_fast(G, W, sources)      W full or sparse; every
 *                                              direction, so no warning
 */
#ifndef TOOLBOX_MINHOP_AVGLEN_FAST_CHECK_H
#define TOOLBOX_MINHOP_AVGLEN_FAST_CHECK_H

#include "mex_check.h"
#include "mex_check_paths.h"

static const char *const mhf_fn = "minhop_avglen_fast";

/* Nodes are numbered in 32 bits inside (queue positions); n itself is the
 * largest, so n must stay below 2^32 - 1. */
static inline void mhf_check_node_count(uint64_t n)
{
    if (n < 0xffffffffu) return;
    mex_text t = {{0}, 0};
    mex_text_str(&t, "Cannot handle G with ");
    mex_text_u64(&t, n);
    mex_text_str(&t, " nodes: at most 4294967294.");
    mex_fail(mhf_fn, "", "tooLarge", &t);
}

/* name (a real sparse double, checked before): an n-by-n matrix whose
 * columns are sound and list their rows in strictly ascending order (as
 * every sparse matrix of MATLAB and Octave does), since its entries are
 * looked up by bisection. */
static inline void mhf_check_sparse_weights(const char *name, const mxArray *a, uint64_t n)
{
    mex_text t = {{0}, 0};
    mex_check_square_of(mhf_fn, name, a, n, "G");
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
    mex_fail(mhf_fn, name, "Malformed", &t);
}

/* name: real full doubles, each a node number 1..n (whole); repeats allowed. */
static inline void mhf_check_node_numbers(const char *name, const mxArray *a, uint64_t n)
{
    mex_check_real_full_double(mhf_fn, name, a);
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
        mex_fail(mhf_fn, name, "NotNodeNumbers", &t);
    }
}

/* Three or four inputs and at most two outputs; G a sound sparse n-by-n matrix,
 * double or logical. Four inputs: W, P and order as minhop_avglen takes
 * them (mex_check_path_inputs), then the warning for a G that is not
 * symmetric. Three: W a real double n-by-n matrix, full or sparse (one
 * message for both kinds of refusal), and sources node numbers. Returns n. */
static inline uint64_t check_minhop_avglen_fast_call(int nlhs, int nrhs, const mxArray *prhs[])
{
    mex_check_nargs(
        mhf_fn,
        "[Out, C] = minhop_avglen_fast(G, W, P, order) or [R, C] = minhop_avglen_fast(G, W, sources)",
        nlhs, nrhs, 3, 4, 2);
    const uint64_t n = mex_check_sparse_graph(mhf_fn, "G", prhs[0]);
    mhf_check_node_count(n);
    if (nrhs == 4) {
        mex_check_path_inputs(mhf_fn, n, prhs[1], prhs[2], prhs[3]);
        mex_warn_one_way_links(mhf_fn, prhs[0], n, "minhop_avglen_fast(G, W, P, order)");
        return n;
    }
    const mxArray *W = prhs[1];
    if (!mxIsDouble(W) || mxIsComplex(W)) {
        mex_text t = {{0}, 0};
        mex_text_str(&t, "W must be a real double array, full or sparse; got ");
        mex_text_array(&t, W);
        mex_text_str(&t, ".");
        mex_fail(mhf_fn, "W", "NotRealDouble", &t);
    }
    if (mxIsSparse(W)) {
        mhf_check_sparse_weights("W", W, n);
    } else {
        mex_mul_or_fail(mhf_fn, n, n, "n*n, n being the size of G");
        mex_check_square_of(mhf_fn, "W", W, n, "G");
    }
    mhf_check_node_numbers("sources", prhs[2], n);
    mex_mul_or_fail(mhf_fn, (uint64_t)mxGetNumberOfElements(prhs[2]), n,
                    "numel(sources)*n, the size of R");
    return n;
}

#endif
