/*
 * libmex.dll of the Windows stand-in host: errors.
 *
 * mexErrMsgIdAndTxt ends the MEX call the way the host does: the call's
 * mxCalloc blocks and the arrays it created are freed, and control returns to
 * the caller of mexFunction, here standin_call, by a non-local jump (the
 * modules' frames hold nothing to clean up).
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

/* Warnings are not recorded here (the Linux stand-in records them); the
 * call goes on. */
void mexWarnMsgIdAndTxt(const char *id, const char *fmt, ...)
{
    (void)id, (void)fmt;
}

}  // extern "C"
