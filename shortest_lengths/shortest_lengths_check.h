/*
 * What a call of shortest_lengths must pass; anything else raises
 * shortest_lengths:<reason> before anything is created.
 *   [D, H] = shortest_lengths(G, W)            every pair
 *   [D, H] = shortest_lengths(G, W, sources)   the rows of the sources
 * The weights of the links themselves (none negative, none NaN) are
 * checked as they are gathered (sl_gather_links), before the output.
 */
#ifndef TOOLBOX_SHORTEST_LENGTHS_CHECK_H
#define TOOLBOX_SHORTEST_LENGTHS_CHECK_H

#include "mex_check.h"
#include "mex_check_rows.h"

static const char *const sl_fn = "shortest_lengths";

/* Two or three inputs and at most two outputs; G a sound sparse n-by-n
 * matrix, double or logical, with n below 2^32 - 1; W a real double
 * n-by-n matrix, full or sparse; sources node numbers; the output's
 * rows*n within 64 bits. Returns n. */
static inline uint64_t check_shortest_lengths_call(int nlhs, int nrhs, const mxArray *prhs[])
{
    mex_check_nargs(sl_fn, "[D, H] = shortest_lengths(G, W) or [D, H] = shortest_lengths(G, W, sources)",
                    nlhs, nrhs, 2, 3, 2);
    const uint64_t n = mex_check_sparse_graph(sl_fn, "G", prhs[0]);
    mex_check_node_count_32(sl_fn, n);
    mex_check_link_weights(sl_fn, prhs[1], n);
    if (nrhs == 3) {
        mex_check_node_numbers(sl_fn, "sources", prhs[2], n);
        mex_mul_or_fail(sl_fn, (uint64_t)mxGetNumberOfElements(prhs[2]), n,
                        "numel(sources)*n, the size of D");
    } else {
        mex_mul_or_fail(sl_fn, n, n, "n*n, the size of D");
    }
    return n;
}

/* The error for the link e of column k whose weight W(k + 1, ir[e] + 1)
 * is negative or NaN (w, as read). */
static inline MEX_NORETURN void sl_fail_weight(uint64_t k, uint64_t x, double w)
{
    mex_text t = {{0}, 0};
    mex_text_str(&t, "The weight of the link ");
    mex_text_u64(&t, k + 1);
    mex_text_str(&t, " -> ");
    mex_text_u64(&t, x + 1);
    mex_text_str(&t, ", W(");
    mex_text_u64(&t, k + 1);
    mex_text_str(&t, ", ");
    mex_text_u64(&t, x + 1);
    mex_text_str(&t, "), is ");
    mex_text_double(&t, w);
    mex_text_str(&t, w != w ? "; every weight of a link must be a number, 0 or more."
                            : "; shortest lengths need weights of 0 or more.");
    mex_fail(sl_fn, "", w != w ? "nanWeight" : "negativeWeight", &t);
}

#endif
