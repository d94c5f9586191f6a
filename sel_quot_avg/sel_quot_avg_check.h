/*
 * What a call [ma, mb] = sel_quot_avg(A, B, C, M) must pass; anything else
 * raises sel_quot_avg:<reason> before any input is read. A call that passes
 * but reads an input other than as it is shaped raises the warning
 * sel_quot_avg:sizeMismatch, once, before any work.
 */
#ifndef TOOLBOX_SEL_QUOT_AVG_CHECK_H
#define TOOLBOX_SEL_QUOT_AVG_CHECK_H

#include "mex_check.h"
#include "mex_warn.h"

/*
 * The lenient reading (every input read as its first n*n elements, n the
 * column count of A, which for an array of more dimensions is the product
 * of all after the first) is what the caller meant only when all four are
 * n-by-n matrices. Otherwise one warning says, for each input that is not,
 * what is read: "B is 3-by-4 but A is 4-by-4; B is read as its first 16 elements in
 * column order."
 */
static inline void warn_sel_quot_avg_sizes(const mxArray *prhs[], uint64_t n, uint64_t nn)
{
    const char *names[4] = {"A", "B", "C", "M"};
    const mxArray *A = prhs[0];
    const bool a_square = mex_is_square_of(A, n);
    mex_text t = {{0}, 0};
    for (int i = 0; i < 4; ++i) {
        const mxArray *x = prhs[i];
        if (mex_is_square_of(x, n)) continue;
        if (t.len > 0) mex_text_str(&t, "; ");
        mex_text_str(&t, names[i]);
        mex_text_str(&t, " is ");
        mex_text_dims(&t, x);
        if (i == 0) {
            const bool matrix = mex_is_matrix(A);
            mex_text_str(&t, matrix ? ", not square" : ", not a matrix");
            mex_text_str(&t, "; A is read as its first ");
            mex_text_u64(&t, nn);
            mex_text_str(&t, " elements in column order, as ");
            mex_text_u64(&t, n);
            mex_text_str(&t, "-by-");
            mex_text_u64(&t, n);
            mex_text_str(&t, matrix ? " (n is the column count of A)"
                                    : " (n is the column count of A, its dimensions after the first taken "
                                      "together)");
            continue;
        }
        if (a_square) {
            mex_text_str(&t, " but A is ");
            mex_text_dims(&t, A);
        }
        mex_text_str(&t, "; ");
        mex_text_str(&t, names[i]);
        mex_text_str(&t, " is read as its first ");
        mex_text_u64(&t, nn);
        mex_text_str(&t, " elements in column order");
    }
    if (t.len == 0) return;
    mex_text_str(&t, ".");
    mex_warn("sel_quot_avg", "sizeMismatch", &t);
}

/*
 * At least four inputs (later ones are ignored) and at most two outputs;
 * A, B and C real full double, M full logical; n is the column count of A,
 * and each of the four holds at least n*n elements, the first n*n read as an
 * n-by-n matrix (so a 3-by-2 A is read as 2-by-2, with a warning). Returns
 * n.
 */
static inline uint64_t check_sel_quot_avg_call(int nlhs, int nrhs, const mxArray *prhs[])
{
    const char *fn = "sel_quot_avg";
    mex_check_nargs(fn, "[ma, mb] = sel_quot_avg(A, B, C, M)", nlhs, nrhs, 4, -1, 2);
    mex_check_real_full_double(fn, "A", prhs[0]);
    const uint64_t n = mex_cols(prhs[0]);
    const uint64_t nn = mex_mul_or_fail(fn, n, n, "n*n, n being the column count of A");
    const char *side = "the column count of A";
    mex_check_holds_square(fn, "A", prhs[0], n, nn, side);
    mex_check_real_full_double(fn, "B", prhs[1]);
    mex_check_holds_square(fn, "B", prhs[1], n, nn, side);
    mex_check_real_full_double(fn, "C", prhs[2]);
    mex_check_holds_square(fn, "C", prhs[2], n, nn, side);
    mex_check_full_logical(fn, "M", prhs[3]);
    mex_check_holds_square(fn, "M", prhs[3], n, nn, side);
    warn_sel_quot_avg_sizes(prhs, n, nn);
    return n;
}

#endif
