/*
 * What a call Out = greedy_hoplen(G, D) must pass; anything else raises
 * greedy_hoplen:<reason> before anything is read, created or allocated. A
 * call that passes but looks like a mistake raises a warning, once each,
 * before any work: greedy_hoplen:sizeMismatch (D is not n-by-n) and
 * greedy_hoplen:selfLinks (G stores diagonal entries). The function then
 * goes on as its contract says, unless the user has turned the warning into
 * an error, and then nothing has been created yet.
 */
#ifndef TOOLBOX_GREEDY_HOPLEN_CHECK_H
#define TOOLBOX_GREEDY_HOPLEN_CHECK_H

#include "mex_check.h"
#include "mex_warn.h"

/*
 * D is read as its first n*n elements in column order, an n-by-n matrix.
 * That is D itself only when D is n-by-n: a 40-by-40 D kept after G was cut
 * to 23 nodes is read as D(1:529) reshaped to 23-by-23, not D(1:23, 1:23).
 */
static inline void warn_greedy_hoplen_size(const mxArray *D, uint64_t n, uint64_t nn)
{
    if (mex_is_square_of(D, n)) return;
    mex_text t = {{0}, 0};
    mex_text_str(&t, "D is ");
    mex_text_dims(&t, D);
    mex_text_str(&t, " but G is ");
    mex_text_u64(&t, n);
    mex_text_str(&t, "-by-");
    mex_text_u64(&t, n);
    mex_text_str(&t, "; D is read as its first ");
    mex_text_u64(&t, nn);
    mex_text_str(&t, " elements in column order, as a ");
    mex_text_u64(&t, n);
    mex_text_str(&t, "-by-");
    mex_text_u64(&t, n);
    mex_text_str(&t, " matrix");
    if (mex_is_matrix(D) && (uint64_t)mxGetM(D) >= n && (uint64_t)mxGetN(D) >= n) {
        mex_text_str(&t, " (for the distances among nodes 1 to ");
        mex_text_u64(&t, n);
        mex_text_str(&t, ", pass D(1:");
        mex_text_u64(&t, n);
        mex_text_str(&t, ", 1:");
        mex_text_u64(&t, n);
        mex_text_str(&t, "))");
    }
    mex_text_str(&t, ".");
    mex_warn("greedy_hoplen", "sizeMismatch", &t);
}

/*
 * A stored diagonal entry of G (G = sparse(D < r) keeps them) lets a node
 * forward to itself when no other neighbour is nearer to the target, and
 * such a route fails (+Inf). One pass over the stored entries.
 */
static inline void warn_greedy_hoplen_self_links(const mxArray *G, uint64_t n)
{
    const uint64_t *jc = mex_sparse_jc(G);
    const uint64_t *ir = mex_sparse_ir(G);
    uint64_t self = 0, nodes = 0;
    for (uint64_t k = 0; k < n; ++k) {
        uint64_t here = 0;
        for (uint64_t e = jc[k]; e < jc[k + 1]; ++e) here += ir[e] == k;
        self += here;
        nodes += here != 0;
    }
    if (self == 0) return;
    mex_text t = {{0}, 0};
    mex_text_str(&t, "G stores ");
    mex_text_u64(&t, self);
    mex_text_str(&t, self == 1 ? " diagonal entry (a self-link" : " diagonal entries (self-links");
    if (nodes != self) {
        mex_text_str(&t, " at ");
        mex_text_u64(&t, nodes);
        mex_text_str(&t, " nodes");
    }
    mex_text_str(&t, "); a node then forwards to itself when no other neighbour is nearer to "
                     "the target, and its route fails (+Inf); drop them with "
                     "G = G - diag(diag(G)) or G = spdiags(zeros(size(G, 1), 1), 0, G).");
    mex_warn("greedy_hoplen", "selfLinks", &t);
}

/*
 * At least two inputs (later ones are ignored) and one output; G a sound
 * sparse n-by-n matrix, double or logical; D real full double holding at
 * least n*n elements, the first n*n read as n-by-n. Then the warnings.
 * Returns n.
 */
static inline uint64_t check_greedy_hoplen_call(int nlhs, int nrhs, const mxArray *prhs[])
{
    const char *fn = "greedy_hoplen";
    mex_check_nargs(fn, "Out = greedy_hoplen(G, D)", nlhs, nrhs, 2, -1, 1);
    const uint64_t n = mex_check_sparse_graph(fn, "G", prhs[0]);
    const uint64_t nn = mex_mul_or_fail(fn, n, n, "n*n, n being the size of G");
    mex_check_real_full_double(fn, "D", prhs[1]);
    mex_check_holds_square(fn, "D", prhs[1], n, nn, "the size of G");
    warn_greedy_hoplen_size(prhs[1], n, nn);
    warn_greedy_hoplen_self_links(prhs[0], n);
    return n;
}

#endif
