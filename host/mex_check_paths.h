/*
 * mex_check_paths.h: the checks and the warning shared by the functions
 * that average over the hop-shortest paths of all pairs of a network,
 * minhop_avglen(G, W, P, order), minhop_avglen_cost and the all-pairs form
 * of minhop_avglen_fast, each raising them under its own name.
 *
 * The checks come after G's own (mex_check_sparse_graph); the warning
 * comes after every check and before any work, as every warning does
 * (mex_warn.h): its scratch is given back before it is raised, so a warning
 * turned into an error leaves nothing behind.
 */
#ifndef TOOLBOX_HOST_MEX_CHECK_PATHS_H
#define TOOLBOX_HOST_MEX_CHECK_PATHS_H

#include "mex_check.h"
#include "mex_warn.h"

/*
 * For a network G of n nodes: n*n within 64 bits; W (unless null: a call
 * without weights) and P real full double n-by-n matrices; order real full
 * double with n elements that are each node number 1..n exactly once (a
 * repeat would have two threads write the same entries of Out).
 */
static inline void mex_check_path_inputs(const char *fn, uint64_t n, const mxArray *W, const mxArray *P,
                                         const mxArray *order)
{
    mex_mul_or_fail(fn, n, n, "n*n, n being the size of G");
    if (W != nullptr) {
        mex_check_real_full_double(fn, "W", W);
        mex_check_square_of(fn, "W", W, n, "G");
    }
    mex_check_real_full_double(fn, "P", P);
    mex_check_square_of(fn, "P", P, n, "G");
    mex_check_real_full_double(fn, "order", order);
    mex_check_element_count(fn, "order", order, n, "one per node of G");
    mex_check_permutation(fn, "order", mxGetPr(order), n);
}

/*
 * The all-pairs forms measure each pair from one of its ends only, over
 * the links stored in that direction, so they take G to be symmetric: a
 * link a -> b (G(b, a) stored) comes with its way back b -> a (G(a, b)).
 * On a one-way G a pair that is joined both ways may come out NaN, and the
 * rows form minhop_avglen_fast(G, W, 1:n) gives every direction. G's
 * soundly stored columns (checked before) may list rows unsorted or twice,
 * so the test is one of sets: column k of G against column k of G's
 * transpose, built by counting (O(n + nnz) time, 8*(2n + 1 + nnz) bytes of
 * scratch, given back before the warning). One-way links are counted once
 * each, at the column that stores them; the first in column order is named.
 * all_pairs is the form that warns, e.g. "minhop_avglen(G, W, P, order)".
 */
static inline void mex_warn_one_way_links(const char *fn, const mxArray *G, uint64_t n, const char *all_pairs)
{
    const uint64_t *jc = mex_sparse_jc(G);
    const uint64_t *ir = mex_sparse_ir(G);
    const uint64_t E = jc[n];
    /* Column k of the transpose, tir[tjc[k] .. tjc[k + 1]), lists every
     * node u whose column holds k; mark[u] == k + 1 while column k is read. */
    uint64_t *tjc = (uint64_t *)mex_calloc_or_fail(fn, n + 1, sizeof(uint64_t), "the transposed column starts");
    uint64_t *tir = (uint64_t *)mex_calloc_or_fail(fn, E, sizeof(uint64_t), "the transposed links");
    uint64_t *mark = (uint64_t *)mex_calloc_or_fail(fn, n, sizeof(uint64_t), "the node marks");
    for (uint64_t e = 0; e < E; ++e) ++tjc[ir[e] + 1];
    for (uint64_t k = 0; k < n; ++k) tjc[k + 1] += tjc[k];
    for (uint64_t u = 0; u < n; ++u)
        for (uint64_t e = jc[u]; e < jc[u + 1]; ++e) tir[tjc[ir[e]] + mark[ir[e]]++] = u;
    for (uint64_t k = 0; k < n; ++k) mark[k] = 0;

    uint64_t one_way = 0, from = 0, to = 0;
    for (uint64_t k = 0; k < n; ++k) {
        for (uint64_t e = tjc[k]; e < tjc[k + 1]; ++e) mark[tir[e]] = k + 1;
        for (uint64_t e = jc[k]; e < jc[k + 1]; ++e) {
            const uint64_t i = ir[e];
            if (mark[i] == k + 1) continue;  /* i -> k is there too (or seen) */
            if (one_way++ == 0) from = k, to = i;
            mark[i] = k + 1;                 /* a repeat of k -> i counts once */
        }
    }
    mxFree(mark);
    mxFree(tir);
    mxFree(tjc);
    if (one_way == 0) return;

    mex_text t = {{0}, 0};
    mex_text_str(&t, "G is not symmetric: ");
    mex_text_u64(&t, one_way);
    mex_text_str(&t, one_way == 1 ? " link goes" : " links go");
    mex_text_str(&t, " one way only (");
    mex_text_str(&t, one_way == 1 ? "" : "the first: ");
    mex_text_u64(&t, from + 1);
    mex_text_str(&t, " -> ");
    mex_text_u64(&t, to + 1);
    mex_text_str(&t, ", stored as G(");
    mex_text_u64(&t, to + 1);
    mex_text_str(&t, ", ");
    mex_text_u64(&t, from + 1);
    mex_text_str(&t, ") with no G(");
    mex_text_u64(&t, from + 1);
    mex_text_str(&t, ", ");
    mex_text_u64(&t, to + 1);
    mex_text_str(&t, ")); ");
    mex_text_str(&t, all_pairs);
    mex_text_str(&t, " measures each pair from one end only and may give NaN for a pair joined "
                     "both ways; the rows form minhop_avglen_fast(G, W, 1:");
    mex_text_u64(&t, n);
    mex_text_str(&t, ") gives every direction.");
    mex_warn(fn, "oneWayLinks", &t);
}

#endif
