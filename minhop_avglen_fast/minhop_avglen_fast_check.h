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
#include "mex_check_rows.h"

static const char *const mhf_fn = "minhop_avglen_fast";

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
    mex_check_node_count_32(mhf_fn, n);
    if (nrhs == 4) {
        mex_check_path_inputs(mhf_fn, n, prhs[1], prhs[2], prhs[3]);
        mex_warn_one_way_links(mhf_fn, prhs[0], n, "minhop_avglen_fast(G, W, P, order)");
        return n;
    }
    mex_check_link_weights(mhf_fn, prhs[1], n);
    mex_check_node_numbers(mhf_fn, "sources", prhs[2], n);
    mex_mul_or_fail(mhf_fn, (uint64_t)mxGetNumberOfElements(prhs[2]), n,
                    "numel(sources)*n, the size of R");
    return n;
}

#endif
