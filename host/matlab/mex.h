/*
 * mex.h: this toolbox's own declarations of the part of MATLAB's MEX
 * interface (libmx, libmex) that its modules use.
 *
 * Written from the interface's documented behaviour, for the MATLAB flavour
 * of the build; the Octave flavour compiles the same sources against
 * Octave's own mex.h instead. Only what the modules call is declared.
 *
 * Large-array binding: the operations whose ABI changed with 64-bit
 * indices are called by their "_730" names (what MATLAB's mex command links
 * to by default), so a module built here reports API version 0x07300000 when
 * it uses them.
 */
#ifndef TOOLBOX_HOST_MATLAB_MEX_H
#define TOOLBOX_HOST_MATLAB_MEX_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#else
#include <stdbool.h>
#endif

typedef struct mxArray_tag mxArray; /* opaque: owned by the host */

typedef size_t mwSize;  /* sizes and counts, 64-bit */
typedef size_t mwIndex; /* sparse indices (ir, jc), 64-bit */

/* One byte per element of a logical array; modules read it as raw bytes
 * (any nonzero byte is true). */
typedef unsigned char mxLogical;

typedef enum { mxREAL = 0, mxCOMPLEX = 1 } mxComplexity;

/* Array queries (libmx). */
mwSize mxGetM(const mxArray *a);
mwSize mxGetN(const mxArray *a);
size_t mxGetNumberOfElements(const mxArray *a);
mwSize mxGetNumberOfDimensions_730(const mxArray *a); /* 2 for a matrix */
/* The size in every dimension, mxGetNumberOfDimensions of them (an array
 * of more than two is given by mxGetN as the product of all but the first). */
const mwSize *mxGetDimensions_730(const mxArray *a);
bool mxIsSparse(const mxArray *a);
bool mxIsDouble(const mxArray *a);
bool mxIsLogical(const mxArray *a);
bool mxIsComplex(const mxArray *a);
bool mxIsChar(const mxArray *a);
const char *mxGetClassName(const mxArray *a);

/* Data access (libmx), column-major, in place. */
double *mxGetPr(const mxArray *a);
double *mxGetPi(const mxArray *a); /* imaginary parts of a complex array, or null */
mxLogical *mxGetLogicals(const mxArray *a);
mwIndex *mxGetIr_730(const mxArray *a);
mwIndex *mxGetJc_730(const mxArray *a);
mwSize mxGetNzmax_730(const mxArray *a); /* entries a sparse array has room for */
/* The characters of a char array, in column order, into buf as a
 * zero-terminated string of at most len - 1 of them; returns 0, or 1 when
 * they do not fit (or a is not char) and buf holds what did. */
int mxGetString_730(const mxArray *a, char *buf, size_t len);

/* Creation (libmx): new arrays, zero-filled. */
mxArray *mxCreateDoubleMatrix_730(mwSize m, mwSize n, mxComplexity c);
mxArray *mxCreateDoubleScalar(double value);

/* Call-scoped memory (libmx): zeroed blocks; the host frees any block still
 * held when the call raises an error. */
void *mxCalloc(size_t count, size_t size);
void mxFree(void *block);

/* Destroys an array the call created and did not return (libmx). */
void mxDestroyArray(mxArray *a);

/* Constants (libmx); safe to call from any thread. */
double mxGetInf(void);

/* Errors (libmex): ends the call and returns control to the host. */
void mexErrMsgIdAndTxt(const char *id, const char *fmt, ...)
#if defined(__GNUC__)
    __attribute__((noreturn, format(printf, 2, 3)))
#endif
    ;

/* Warnings (libmex): printed, or raised as an error where the user has
 * turned this identifier into one (then the call ends as with an error). */
void mexWarnMsgIdAndTxt(const char *id, const char *fmt, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

/* Registers a function the host calls before it unloads the module
 * (libmex); returns 0 on success. */
int mexAtExit(void (*exit_fcn)(void));

#define mxGetIr mxGetIr_730
#define mxGetJc mxGetJc_730
#define mxGetNzmax mxGetNzmax_730
#define mxGetString mxGetString_730
#define mxGetNumberOfDimensions mxGetNumberOfDimensions_730
#define mxGetDimensions mxGetDimensions_730
#define mxCreateDoubleMatrix mxCreateDoubleMatrix_730

/* The entry point every module defines. */
void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]);

#ifdef __cplusplus
}
#endif

#endif
