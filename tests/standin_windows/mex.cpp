/*
 * libmex.dll of the Windows stand-in host: errors, warnings and the module's
 * exit function, with the Linux stand-in's interface (tests/standin/standin.h).
 *
 * mexErrMsgIdAndTxt ends the MEX call the way the host does: the call's
 * mxCalloc blocks and the arrays it created are freed, and control returns to
 * the caller of mexFunction, here standin_call, by a non-local jump (the
 * modules' frames hold nothing to clean up). mexWarnMsgIdAndTxt records the
 * warning and the call goes on, unless the loader has turned its identifier
 * into an error (as warning('error', id) does); then it ends the call as an
 * error. mexAtExit keeps the module's exit function, which the loader takes
 * (standin_take_exit_function) and calls before it unloads the module, as
 * the host does when it clears one. Only the calling thread calls these.
 */
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "standin_windows.h"

namespace {

void *error_return[5]; /* __builtin_setjmp buffer of the call in progress */
bool in_call = false;
char error_id[256];
char error_msg[1024];
standin_exit_fn exit_function = nullptr;                   /* registered since the last take */
std::vector<std::pair<std::string, std::string>> warnings; /* id, text */
std::set<std::string> warnings_as_errors;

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

[[noreturn]] static void end_call_with_error(const char *id, const char *msg)
{
    std::snprintf(error_msg, sizeof error_msg, "%s", msg);
    std::snprintf(error_id, sizeof error_id, "%s", id ? id : "");
    standin_free_outstanding();
    standin_discard_temporaries();
    if (!in_call) {
        std::fprintf(stderr, "mexErrMsgIdAndTxt outside a call: %s: %s\n", error_id, error_msg);
        std::abort();
    }
    __builtin_longjmp(error_return, 1);
}

void mexErrMsgIdAndTxt(const char *id, const char *fmt, ...)
{
    char msg[1024];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(msg, sizeof msg, fmt, ap);
    va_end(ap);
    end_call_with_error(id, msg);
}

void mexWarnMsgIdAndTxt(const char *id, const char *fmt, ...)
{
    char msg[1024];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(msg, sizeof msg, fmt, ap);
    va_end(ap);
    const std::string ident = id ? id : "";
    warnings.emplace_back(ident, msg);
    if (warnings_as_errors.count(ident) != 0) end_call_with_error(id, msg);
}

int mexAtExit(void (*exit_fcn)(void))
{
    exit_function = exit_fcn;
    return 0;
}

__declspec(dllexport) size_t standin_warning_count(void) { return warnings.size(); }

__declspec(dllexport) const char *standin_warning_id(size_t k)
{
    return k < warnings.size() ? warnings[k].first.c_str() : "";
}

__declspec(dllexport) const char *standin_warning_text(size_t k)
{
    return k < warnings.size() ? warnings[k].second.c_str() : "";
}

__declspec(dllexport) void standin_clear_warnings(void) { warnings.clear(); }

__declspec(dllexport) void standin_warning_as_error(const char *id, bool on)
{
    if (on)
        warnings_as_errors.insert(id);
    else
        warnings_as_errors.erase(id);
}

__declspec(dllexport) standin_exit_fn standin_take_exit_function(void)
{
    standin_exit_fn f = exit_function;
    exit_function = nullptr;
    return f;
}

}  // extern "C"
