/*
 * mex_check.h: checks of a MEX call's arguments, shared by the entry points
 * of both flavours (header-only; the same operations exist in MATLAB's and
 * Octave's MEX interface).
 *
 * A failed check raises the host's error with the identifier
 * "FUNCTION:reason" and one sentence that says what was expected and what
 * was given. The host then ends the call and frees every block the call took
 * with mxCalloc, so a check may fail at any point on the calling thread. It
 * must never fail inside a parallel region: every check and every
 * allocation comes before the region opens.
 *
 * Messages are built here with a small formatter of our own (no printf
 * length modifiers, which differ between C runtimes) and handed to the host
 * as one "%s" argument.
 */
#ifndef TOOLBOX_HOST_MEX_CHECK_H
#define TOOLBOX_HOST_MEX_CHECK_H

#include <stdint.h>
#include <stdio.h>

#include "mex_module.h"

#if defined(__GNUC__)
#define MEX_NORETURN __attribute__((noreturn))
#define MEX_UNREACHABLE() __builtin_unreachable()
#else
#define MEX_NORETURN __declspec(noreturn)
#define MEX_UNREACHABLE() __assume(0)
#endif

/* ---- Message text ------------------------------------------------------ */

struct mex_text {
    char s[480];
    uint32_t len;
};

static inline void mex_text_str(mex_text *t, const char *s)
{
    while (*s && t->len + 1 < sizeof t->s) t->s[t->len++] = *s++;
    t->s[t->len] = 0;
}

static inline void mex_text_u64(mex_text *t, uint64_t v)
{
    char digits[21];
    int k = 20;
    digits[k] = 0;
    do {
        digits[--k] = (char)('0' + v % 10);
        v /= 10;
    } while (v);
    mex_text_str(t, digits + k);
}

/* A double as MATLAB shows it: NaN, Inf, -Inf, or up to 15 significant
 * digits (17 when 15 would not give the value back, so that 2 + eps does not
 * read as 2). */
static inline void mex_text_double(mex_text *t, double x)
{
    if (x != x) return mex_text_str(t, "NaN");
    if (x > 1.7976931348623157e308) return mex_text_str(t, "Inf");
    if (x < -1.7976931348623157e308) return mex_text_str(t, "-Inf");
    char buf[40];
    snprintf(buf, sizeof buf, "%.15g", x);
    double back = 0.0;
    if (sscanf(buf, "%lf", &back) != 1 || back != x) snprintf(buf, sizeof buf, "%.17g", x);
    mex_text_str(t, buf);
}

/* An array of more than two dimensions: MATLAB and Octave give it to a
 * module as rows by the product of the other dimensions (mxGetN), so a
 * 4-by-2-by-2 array reads as 4-by-4. Every check that asks for a matrix
 * asks this too. */
static inline bool mex_is_matrix(const mxArray *a) { return mxGetNumberOfDimensions(a) <= 2; }

/* "5-by-4", "4-by-2-by-2": every dimension, as size(a) gives them. */
static inline void mex_text_dims(mex_text *t, const mxArray *a)
{
    if (mex_is_matrix(a)) {
        mex_text_u64(t, (uint64_t)mxGetM(a));
        mex_text_str(t, "-by-");
        mex_text_u64(t, (uint64_t)mxGetN(a));
        return;
    }
    const uint64_t count = (uint64_t)mxGetNumberOfDimensions(a);
    const mwSize *dims = mxGetDimensions(a);
    for (uint64_t k = 0; k < count; ++k) {
        if (k > 0) mex_text_str(t, "-by-");
        mex_text_u64(t, (uint64_t)dims[k]);
    }
}

/* Whether a is an n-by-n matrix (two dimensions). */
static inline bool mex_is_square_of(const mxArray *a, uint64_t n)
{
    return mex_is_matrix(a) && (uint64_t)mxGetM(a) == n && (uint64_t)mxGetN(a) == n;
}

/* "a full 5-by-5 double", "a sparse 4-by-5 complex double", "a 1-by-1
 * cell": full or sparse is said of the classes that can be either. */
static inline void mex_text_array(mex_text *t, const mxArray *a)
{
    const bool either = mxIsDouble(a) || mxIsLogical(a);
    mex_text_str(t, mxIsSparse(a) ? "a sparse " : (either ? "a full " : "a "));
    mex_text_dims(t, a);
    mex_text_str(t, mxIsComplex(a) ? " complex " : " ");
    mex_text_str(t, mxGetClassName(a));
}

/* Raises FUNCTION:<arg><reason> (arg may be "") with the text built so far. */
static inline MEX_NORETURN void mex_fail(const char *fn, const char *arg, const char *reason,
                                          const mex_text *t)
{
    mex_text id = {{0}, 0};
    mex_text_str(&id, fn);
    mex_text_str(&id, ":");
    mex_text_str(&id, arg);
    mex_text_str(&id, reason);
    mexErrMsgIdAndTxt(id.s, "%s", t->s);
    MEX_UNREACHABLE();
}

/* ---- Argument counts --------------------------------------------------- */

/*
 * At least min_in inputs (and at most max_in, unless max_in < 0: then later
 * inputs are ignored) and at most max_out outputs. usage is the call as the
 * user writes it, e.g. "Out = minhop_avglen(G, W, P, order)".
 */
static inline void mex_check_nargs(const char *fn, const char *usage, int nlhs, int nrhs,
                                   int min_in, int max_in, int max_out)
{
    mex_text t = {{0}, 0};
    if (nrhs < min_in || (max_in >= 0 && nrhs > max_in)) {
        const bool few = nrhs < min_in;
        const bool exact = max_in == min_in;
        mex_text_str(&t, few ? (exact ? "Expected " : "Expected at least ") : "Expected at most ");
        const int count = few ? min_in : max_in;
        if (count == 1) {
            mex_text_str(&t, "one input, as in ");
        } else {
            mex_text_u64(&t, (uint64_t)count);
            mex_text_str(&t, " inputs, as in ");
        }
        mex_text_str(&t, usage);
        mex_text_str(&t, "; got ");
        mex_text_u64(&t, (uint64_t)(nrhs > 0 ? nrhs : 0));
        mex_text_str(&t, ".");
        mex_fail(fn, "", few ? "notEnoughInputs" : "tooManyInputs", &t);
    }
    if (nlhs > max_out) {
        mex_text_str(&t, max_out == 1 ? "Expected one output" : "Expected at most ");
        if (max_out != 1) {
            mex_text_u64(&t, (uint64_t)max_out);
            mex_text_str(&t, " outputs");
        }
        mex_text_str(&t, ", as in ");
        mex_text_str(&t, usage);
        mex_text_str(&t, "; got ");
        mex_text_u64(&t, (uint64_t)nlhs);
        mex_text_str(&t, ".");
        mex_fail(fn, "", "tooManyOutputs", &t);
    }
}

/* ---- Classes ----------------------------------------------------------- */

static inline bool mex_is_real_full_double(const mxArray *a)
{
    return mxIsDouble(a) && !mxIsSparse(a) && !mxIsComplex(a);
}

/* name: real, full, double (W, P, D, A, B, C, order). */
static inline void mex_check_real_full_double(const char *fn, const char *name, const mxArray *a)
{
    if (mex_is_real_full_double(a)) return;
    mex_text t = {{0}, 0};
    mex_text_str(&t, name);
    mex_text_str(&t, " must be a real full double array; got ");
    mex_text_array(&t, a);
    mex_text_str(&t, ".");
    mex_fail(fn, name, "NotRealDouble", &t);
}

/* name: full logical, one byte per element (M). */
static inline void mex_check_full_logical(const char *fn, const char *name, const mxArray *a)
{
    if (mxIsLogical(a) && !mxIsSparse(a)) return;
    mex_text t = {{0}, 0};
    mex_text_str(&t, name);
    mex_text_str(&t, " must be a full logical array; got ");
    mex_text_array(&t, a);
    mex_text_str(&t, ".");
    mex_fail(fn, name, "NotLogical", &t);
}

/* ---- Sizes ------------------------------------------------------------- */

/* a*b, or the error FUNCTION:tooLarge when it does not fit in 64 bits.
 * what names the product in the message, e.g. "n*n, n being the column
 * count of G". */
static inline uint64_t mex_mul_or_fail(const char *fn, uint64_t a, uint64_t b, const char *what)
{
    if (a == 0 || b <= UINT64_MAX / a) return a * b;
    mex_text t = {{0}, 0};
    mex_text_str(&t, "Cannot handle ");
    mex_text_str(&t, what);
    mex_text_str(&t, ": ");
    mex_text_u64(&t, a);
    mex_text_str(&t, "*");
    mex_text_u64(&t, b);
    mex_text_str(&t, " does not fit in 64 bits.");
    mex_fail(fn, "", "tooLarge", &t);
}

/* name must be an n-by-n matrix; side_of says where n comes from ("G"). */
static inline void mex_check_square_of(const char *fn, const char *name, const mxArray *a,
                                       uint64_t n, const char *side_of)
{
    if (mex_is_square_of(a, n)) return;
    mex_text t = {{0}, 0};
    mex_text_str(&t, name);
    mex_text_str(&t, " must be ");
    mex_text_u64(&t, n);
    mex_text_str(&t, "-by-");
    mex_text_u64(&t, n);
    mex_text_str(&t, ", the size of ");
    mex_text_str(&t, side_of);
    mex_text_str(&t, "; got ");
    mex_text_dims(&t, a);
    mex_text_str(&t, ".");
    mex_fail(fn, name, "WrongSize", &t);
}

/* name must hold exactly count elements (a vector of n node numbers). */
static inline void mex_check_element_count(const char *fn, const char *name, const mxArray *a,
                                           uint64_t count, const char *why)
{
    if ((uint64_t)mxGetNumberOfElements(a) == count) return;
    mex_text t = {{0}, 0};
    mex_text_str(&t, name);
    mex_text_str(&t, " must have ");
    mex_text_u64(&t, count);
    mex_text_str(&t, " elements, ");
    mex_text_str(&t, why);
    mex_text_str(&t, "; got ");
    mex_text_u64(&t, (uint64_t)mxGetNumberOfElements(a));
    mex_text_str(&t, " (");
    mex_text_dims(&t, a);
    mex_text_str(&t, ").");
    mex_fail(fn, name, "WrongSize", &t);
}

/* name must hold at least n*n elements, its first n*n read as n-by-n; nn is
 * n*n, already checked for overflow; side_of says where n comes from. */
static inline void mex_check_holds_square(const char *fn, const char *name, const mxArray *a,
                                          uint64_t n, uint64_t nn, const char *side_of)
{
    if ((uint64_t)mxGetNumberOfElements(a) >= nn) return;
    mex_text t = {{0}, 0};
    mex_text_str(&t, name);
    mex_text_str(&t, " must hold at least n*n = ");
    mex_text_u64(&t, nn);
    mex_text_str(&t, " elements (read as ");
    mex_text_u64(&t, n);
    mex_text_str(&t, "-by-");
    mex_text_u64(&t, n);
    mex_text_str(&t, ", n being ");
    mex_text_str(&t, side_of);
    mex_text_str(&t, "); got ");
    mex_text_array(&t, a);
    mex_text_str(&t, " with ");
    mex_text_u64(&t, (uint64_t)mxGetNumberOfElements(a));
    mex_text_str(&t, " elements.");
    mex_fail(fn, name, "TooSmall", &t);
}

/* ---- The graph --------------------------------------------------------- */

/*
 * The compressed columns of a sparse n-by-n name are sound: the first
 * column starts at entry 0, the starts never decrease, the last lies within
 * the entries the array holds, and every stored row index is below n.
 * MATLAB's and Octave's own sparse matrices always are; a matrix built by
 * faulty MEX code may not be, and reading it would go out of bounds or skip
 * entries. Unsorted or repeated row indices within a column are no danger
 * and are let through.
 */
static inline void mex_check_sparse_storage(const char *fn, const char *name, const mxArray *a, uint64_t n)
{
    mex_text t = {{0}, 0};
    const uint64_t *jc = mex_sparse_jc(a);
    const uint64_t *ir = mex_sparse_ir(a);
    const uint64_t nzmax = (uint64_t)mxGetNzmax(a);
    if (jc[0] != 0) {
        mex_text_str(&t, name);
        mex_text_str(&t, " is not a well-formed sparse matrix: its first column starts at entry ");
        mex_text_u64(&t, jc[0] + 1);
        mex_text_str(&t, ", not 1.");
        mex_fail(fn, name, "Malformed", &t);
    }
    for (uint64_t k = 0; k < n; ++k) {
        if (jc[k + 1] < jc[k]) {
            mex_text_str(&t, name);
            mex_text_str(&t, " is not a well-formed sparse matrix: the start of column ");
            mex_text_u64(&t, k + 2);
            mex_text_str(&t, " lies before that of column ");
            mex_text_u64(&t, k + 1);
            mex_text_str(&t, ".");
            mex_fail(fn, name, "Malformed", &t);
        }
    }
    if (jc[n] > nzmax) {
        mex_text_str(&t, name);
        mex_text_str(&t, " is not a well-formed sparse matrix: its columns list ");
        mex_text_u64(&t, jc[n]);
        mex_text_str(&t, " entries but it has room for ");
        mex_text_u64(&t, nzmax);
        mex_text_str(&t, ".");
        mex_fail(fn, name, "Malformed", &t);
    }
    for (uint64_t k = 0; k < n; ++k) {
        for (uint64_t e = jc[k]; e < jc[k + 1]; ++e) {
            if (ir[e] >= n) {
                mex_text_str(&t, name);
                mex_text_str(&t, " is not a well-formed sparse matrix: column ");
                mex_text_u64(&t, k + 1);
                mex_text_str(&t, " stores row ");
                mex_text_u64(&t, ir[e] + 1);
                mex_text_str(&t, ", beyond its ");
                mex_text_u64(&t, n);
                mex_text_str(&t, " rows.");
                mex_fail(fn, name, "Malformed", &t);
            }
        }
    }
}

/*
 * name: the network, a sparse n-by-n matrix of doubles (real or complex) or
 * logicals, soundly stored (mex_check_sparse_storage). Its stored entries
 * are the links; their values are not read (hop_distances, which also takes
 * a full G, reads only whether each is nonzero, as G ~= 0 does), so a
 * complex G is a network like any other. Returns n.
 */
static inline uint64_t mex_check_sparse_graph(const char *fn, const char *name, const mxArray *a)
{
    mex_text t = {{0}, 0};
    if (!mxIsSparse(a) || !(mxIsDouble(a) || mxIsLogical(a))) {
        mex_text_str(&t, name);
        mex_text_str(&t, " must be a sparse n-by-n matrix (double or logical); got ");
        mex_text_array(&t, a);
        mex_text_str(&t, ".");
        mex_fail(fn, name, "NotSparse", &t);
    }
    const uint64_t n = (uint64_t)mxGetN(a);
    if (!mex_is_square_of(a, n)) {
        mex_text_str(&t, name);
        mex_text_str(&t, " must be a sparse n-by-n matrix; got ");
        mex_text_array(&t, a);
        mex_text_str(&t, ".");
        mex_fail(fn, name, "NotSquare", &t);
    }
    mex_check_sparse_storage(fn, name, a, n);
    return n;
}

/* ---- Scratch memory ---------------------------------------------------- */

/* mxCalloc(count, size): zeroed scratch for the call, or the error
 * FUNCTION:tooLarge when count*size does not fit in 64 bits, or
 * FUNCTION:outOfMemory when the host has no such block. what names the
 * block in the message, e.g. "the scratch of n*T entries". */
static inline void *mex_calloc_or_fail(const char *fn, uint64_t count, uint64_t size, const char *what)
{
    const uint64_t bytes = mex_mul_or_fail(fn, count, size, what);
    void *p = mxCalloc((size_t)count, (size_t)size);
    if (p || bytes == 0) return p;
    mex_text t = {{0}, 0};
    mex_text_str(&t, "Could not get ");
    mex_text_u64(&t, bytes);
    mex_text_str(&t, " bytes of scratch memory.");
    mex_fail(fn, "", "outOfMemory", &t);
}

/* ---- Node numbers ------------------------------------------------------ */

/*
 * name holds n doubles that are every node number 1..n exactly once (whole
 * numbers). A repeat would hand one node to two threads, which would then
 * write the same entries of the output. Takes n flag bytes for the test and
 * gives them back.
 */
static inline void mex_check_permutation(const char *fn, const char *name, const double *x, uint64_t n)
{
    uint8_t *seen = (uint8_t *)mex_calloc_or_fail(fn, n, 1, "the node flags");
    for (uint64_t i = 0; i < n; ++i) {
        const double v = x[i];
        /* In range first: the conversion below is defined only there. */
        const bool whole = v >= 1.0 && v <= (double)n && (double)(uint64_t)v == v;
        if (whole && !seen[(uint64_t)v - 1]) {
            seen[(uint64_t)v - 1] = 1;
            continue;
        }
        mxFree(seen);
        mex_text t = {{0}, 0};
        mex_text_str(&t, name);
        mex_text_str(&t, " must hold each node number 1 to ");
        mex_text_u64(&t, n);
        mex_text_str(&t, " exactly once; ");
        mex_text_str(&t, name);
        mex_text_str(&t, "(");
        mex_text_u64(&t, i + 1);
        mex_text_str(&t, ") is ");
        mex_text_double(&t, v);
        mex_text_str(&t, whole ? ", which came before." : ".");
        mex_fail(fn, name, "NotPermutation", &t);
    }
    mxFree(seen);
}

#endif
