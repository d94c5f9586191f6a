/*
 * libmex.dll of the Windows stand-in host: errors, warnings and the module's
 * exit function.
 *
 * mexErrMsgIdAndTxt ends the MEX call the way the host does: the call's
 * mxCalloc blocks and the arrays it created are freed, and control returns to
 * the caller of mexFunction, here standin_call, by a non-local jump (the
 * modules' frames hold nothing to clean up). mexWarnMsgIdAndTxt prints the
 * warning to standard error, as a host shows it, and the call goes on.
 * mexAtExit keeps the module's exit function, which the loader calls
 * (standin_run_exit_function) before it unloads the module, as the host
 * does when it clears one.
 */
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "standin_windows.h"

namespace {

void *error_return[5]; /* __builtin_setjmp buffer of the call in progress */
bool in_call = false;
char error_id[256];
char error_msg[1024];
void (*exit_function)(void) = nullptr; /* of the module loaded now */

void copy_out(char *to, size_t size, const char *from)
{
    if (!to || size == 0) return;
    std::snprintf(to, size, "%s", from);
}

}  // namespace

extern "C" {

__declspec(dllexport) int standin_call(standin_entry entry, int nlhs, mxArray *plhs[], int nrhs,
                                       const mxArray *prhs[], char *id, size_t id_size, char *msg,
                                       size_t msg_size)
{
    if (__builtin_setjmp(error_return) == 0) {
        in_call = true;
        entry(nlhs, plhs, nrhs, prhs);
        in_call = false;
        return 0;
    }
    in_call = false;
    copy_out(id, id_size, error_id);
    copy_out(msg, msg_size, error_msg);
    return 1;
}

void mexErrMsgIdAndTxt(const char *id, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(error_msg, sizeof error_msg, fmt, ap);
    va_end(ap);
    std::snprintf(error_id, sizeof error_id, "%s", id ? id : "");
    standin_free_outstanding();
    standin_discard_temporaries();
    if (!in_call) {
        std::fprintf(stderr, "mexErrMsgIdAndTxt outside a call: %s: %s\n", error_id, error_msg);
        std::abort();
    }
    __builtin_longjmp(error_return, 1);
}

void mexWarnMsgIdAndTxt(const char *id, const char *fmt, ...)
{
    char msg[1024];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(msg, sizeof msg, fmt, ap);
    va_end(ap);
    std::fprintf(stderr, "Warning (%s): %s\n", id ? id : "", msg);
}

int mexAtExit(void (*exit_fcn)(void))
{
    exit_function = exit_fcn;
    return 0;
}

__declspec(dllexport) int standin_run_exit_function(void)
{
    void (*f)(void) = exit_function;
    exit_function = nullptr;
    if (!f) return 0;
    f();
    return 1;
}

}  // extern "C"
