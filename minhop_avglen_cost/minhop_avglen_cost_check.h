/*
 * What a call [prefixes, nfull, seconds] = minhop_avglen_cost(G, P, order),
 * or minhop_avglen_cost(G, W, P, order), must pass; anything else raises
 * minhop_avglen_cost:<reason> before anything is created. The same rules as
 * for minhop_avglen, whose call it forecasts, and the same warning,
 * minhop_avglen_cost:oneWayLinks, for a G that is not symmetric.
 */
#ifndef TOOLBOX_MINHOP_AVGLEN_COST_CHECK_H
#define TOOLBOX_MINHOP_AVGLEN_COST_CHECK_H

#include "mex_check.h"
#include "mex_check_paths.h"

/* The inputs of a call, W null when it was left out. */
struct minhop_avglen_cost_inputs {
    const mxArray *G, *W, *P, *order;
};

/*
 * Three or four inputs and at most three outputs; G a sound sparse n-by-n
 * matrix, double or logical; W (when given), P and order as
 * mex_check_path_inputs says. Then the warning. Returns n and the inputs by
 * name.
 */
static inline uint64_t check_minhop_avglen_cost_call(int nlhs, int nrhs, const mxArray *prhs[],
                                                     minhop_avglen_cost_inputs *in)
{
    const char *fn = "minhop_avglen_cost";
    mex_check_nargs(fn, "[prefixes, nfull, seconds] = minhop_avglen_cost(G, P, order)", nlhs,
                    nrhs, 3, 4, 3);
    const bool with_w = nrhs == 4;
    in->G = prhs[0];
    in->W = with_w ? prhs[1] : nullptr;
    in->P = prhs[with_w ? 2 : 1];
    in->order = prhs[with_w ? 3 : 2];
    const uint64_t n = mex_check_sparse_graph(fn, "G", in->G);
    mex_check_path_inputs(fn, n, in->W, in->P, in->order);
    mex_warn_one_way_links(fn, in->G, n, "minhop_avglen(G, W, P, order)");
    return n;
}

#endif
