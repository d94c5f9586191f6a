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

/* The module's exit function (mexAtExit), which the host calls before it
 * unloads the module; standin_run_exit_function does that for a loader. */
namespace {
void (*exit_function)(void) = nullptr;
}

extern "C" int mexAtExit(void (*exit_fcn)(void))
{
    exit_function = exit_fcn;
    return 0;
}

extern "C" int standin_run_exit_function(void)
{
    void (*f)(void) = exit_function;
    exit_function = nullptr;
    if (!f) return 0;
    f();
    return 1;
}
