/*
 * libmex of the stand-in host: errors, warnings and the exit hook.
 *
 * mexErrMsgIdAndTxt ends the MEX call the way the host does: the call's
 * mxCalloc blocks and the arrays it created are freed, and control returns to
 * the caller of mexFunction (here as a C++ exception that the loader catches).
 * mexWarnMsgIdAndTxt records the warning, and where the test has turned its
 * identifier into an error (as warning('error', id) does) ends the call the
 * same way.
 */
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "standin.h"

extern "C" void standin_error_cleanup(void);

standin::mex_error::~mex_error() = default;

namespace {

std::mutex lock;
std::vector<std::pair<std::string, std::string>> warnings; /* id, text */
std::set<std::string> warnings_as_errors;
standin_exit_fn exit_fn = nullptr;

[[noreturn]] void end_call_with_error(const char *id, const char *msg)
{
    standin_error_cleanup();
    throw standin::mex_error(id ? id : "", msg);
}

}  // namespace

extern "C" void mexErrMsgIdAndTxt(const char *id, const char *fmt, ...)
{
    char msg[1024];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(msg, sizeof msg, fmt, ap);
    va_end(ap);
    end_call_with_error(id, msg);
}

extern "C" void mexWarnMsgIdAndTxt(const char *id, const char *fmt, ...)
{
    char msg[1024];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(msg, sizeof msg, fmt, ap);
    va_end(ap);
    const std::string ident = id ? id : "";
    bool as_error;
    {
        std::lock_guard<std::mutex> g(lock);
        warnings.emplace_back(ident, msg);
        as_error = warnings_as_errors.count(ident) != 0;
    }
    if (as_error) end_call_with_error(id, msg);
}

extern "C" int mexAtExit(void (*fn)(void))
{
    std::lock_guard<std::mutex> g(lock);
    exit_fn = fn;
    return 0;
}

extern "C" {

size_t standin_warning_count(void)
{
    std::lock_guard<std::mutex> g(lock);
    return warnings.size();
}

const char *standin_warning_id(size_t k)
{
    std::lock_guard<std::mutex> g(lock);
    return k < warnings.size() ? warnings[k].first.c_str() : "";
}

const char *standin_warning_text(size_t k)
{
    std::lock_guard<std::mutex> g(lock);
    return k < warnings.size() ? warnings[k].second.c_str() : "";
}

void standin_clear_warnings(void)
{
    std::lock_guard<std::mutex> g(lock);
    warnings.clear();
}

void standin_warning_as_error(const char *id, bool on)
{
    std::lock_guard<std::mutex> g(lock);
    if (on)
        warnings_as_errors.insert(id);
    else
        warnings_as_errors.erase(id);
}

standin_exit_fn standin_take_exit_function(void)
{
    std::lock_guard<std::mutex> g(lock);
    standin_exit_fn f = exit_fn;
    exit_fn = nullptr;
    return f;
}

}  // extern "C"
