/*
 * libmex of the stand-in host: errors.
 *
 * mexErrMsgIdAndTxt ends the MEX call the way the host does: the call's
 * mxCalloc blocks and the arrays it created are freed, and control returns to
 * the caller of mexFunction (here as a C++ exception that the loader catches).
 */
#include <cstdarg>
#include <cstdio>

#include "standin.h"

extern "C" void standin_discard_temporaries(void);

standin::mex_error::~mex_error() = default;

extern "C" void mexErrMsgIdAndTxt(const char *id, const char *fmt, ...)
{
    char msg[1024];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(msg, sizeof msg, fmt, ap);
    va_end(ap);
    standin_free_outstanding();
    standin_discard_temporaries();
    throw standin::mex_error(id ? id : "", msg);
}
