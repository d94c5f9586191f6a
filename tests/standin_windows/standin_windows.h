/*
 * The Windows stand-in MEX host: libmx.dll and libmex.dll for tests, cross-
 * built with MinGW-w64 and run under wine.
 *
 * libmx.dll is the Linux stand-in's libmx (tests/standin/mx.cpp, declared in
 * standin.h) built for Windows: it exports the operations of
 * host/windows/libmx.def and the stand-in's own functions. libmex.dll
 * (mex.cpp here) exports the operations of host/windows/libmex.def and the
 * Linux stand-in's warning and exit-function queries; mexErrMsgIdAndTxt
 * ends the call as on Linux but returns control to standin_call rather than
 * throwing: a loader calls mexFunction through standin_call.
 */
#ifndef TOOLBOX_TESTS_STANDIN_WINDOWS_H
#define TOOLBOX_TESTS_STANDIN_WINDOWS_H

#include <cstddef>

#include "standin.h"

extern "C" {

/* libmx.dll: destroys the arrays that the failing call created. */
void standin_discard_temporaries(void);

/* libmex.dll: calls a module's mexFunction. Returns 0 when it returned
 * normally; 1 when it raised an error through mexErrMsgIdAndTxt, whose
 * identifier and message are then copied to id and msg (truncated to the
 * given sizes, always terminated). */
typedef void (*standin_entry)(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]);
int standin_call(standin_entry entry, int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[],
                 char *id, size_t id_size, char *msg, size_t msg_size);
}

#endif
