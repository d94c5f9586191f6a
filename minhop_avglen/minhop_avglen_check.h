/*
 * What a call Out = minhop_avglen(G, W, P, order) must pass; anything else
 * raises minhop_avglen:<reason> before anything is created. A call that
 * passes with a G that is not symmetric raises the warning
 * minhop_avglen:oneWayLinks, once, before any work.
 */
#ifndef TOOLBOX_MINHOP_AVGLEN_CHECK_H
#define TOOLBOX_MINHOP_AVGLEN_CHECK_H

#include "mex_check.h"
#include "mex_check_paths.h"

/*
 * Four inputs and one output; G a sound sparse n-by-n matrix, double or
 * logical; W, P and order as mex_check_path_inputs says. Then the warning.
 * Returns n.
 */
static inline uint64_t check_minhop_avglen_call(int nlhs, int nrhs, const mxArray *prhs[])
{
    const char *fn = "minhop_avglen";
    mex_check_nargs(fn, "Out = minhop_avglen(G, W, P, order)", nlhs, nrhs, 4, 4, 1);
    const uint64_t n = mex_check_sparse_graph(fn, "G", prhs[0]);
    mex_check_path_inputs(fn, n, prhs[1], prhs[2], prhs[3]);
    mex_warn_one_way_links(fn, prhs[0], n, "minhop_avglen(G, W, P, order)");
    return n;
}

#endif
