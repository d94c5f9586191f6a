/*
 * What a call Out = greedy_hoplen(G, D) must pass; anything else raises
 * greedy_hoplen:<reason> before anything is read, created or allocated.
 */
#ifndef TOOLBOX_GREEDY_HOPLEN_CHECK_H
#define TOOLBOX_GREEDY_HOPLEN_CHECK_H

#include "mex_check.h"

/*
 * At least two inputs (later ones are ignored) and one output; G a sound
 * sparse n-by-n matrix, double or logical; D real full double holding at
 * least n*n elements, the first n*n read as n-by-n. Returns n.
 */
static inline uint64_t check_greedy_hoplen_call(int nlhs, int nrhs, const mxArray *prhs[])
{
    const char *fn = "greedy_hoplen";
    mex_check_nargs(fn, "Out = greedy_hoplen(G, D)", nlhs, nrhs, 2, -1, 1);
    const uint64_t n = mex_check_sparse_graph(fn, "G", prhs[0]);
    const uint64_t nn = mex_mul_or_fail(fn, n, n, "n*n, n being the size of G");
    mex_check_real_full_double(fn, "D", prhs[1]);
    mex_check_holds_square(fn, "D", prhs[1], n, nn, "the size of G");
    return n;
}

#endif
