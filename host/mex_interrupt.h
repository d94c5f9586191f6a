/*
 * mex_interrupt.h: whether the user has pressed Ctrl-C during a call, asked
 * of whichever host loaded the module, and the error that ends such a call.
 *
 * The MEX interface has no call for this, so each host is asked in its own
 * way, looked up at run time so that the module links nothing new:
 *   - Octave keeps a pending-interrupt counter, the data symbol
 *     octave_interrupt_state of liboctave, which its SIGINT handler raises
 *     while a MEX call runs;
 *   - MATLAB's host library libut exports bool utIsInterruptPending(void).
 * Where neither is found the call cannot be interrupted and runs to its end.
 * Only the calling thread may ask (team.h passes the question to thread 0).
 */
#ifndef TOOLBOX_HOST_MEX_INTERRUPT_H
#define TOOLBOX_HOST_MEX_INTERRUPT_H

#include <signal.h>
#include <stdint.h>

#include "mex_check.h"
#include "team.h"

#if defined(_WIN32)
extern "C" __declspec(dllimport) void *__stdcall GetModuleHandleA(const char *name);
extern "C" __declspec(dllimport) void *__stdcall GetProcAddress(void *module, const char *name);
#else
#include <dlfcn.h>
#endif

/* The host's answer, found once per call: ctx is Octave's counter or
 * MATLAB's function. */
struct mex_interrupt_source {
    team_host_query query; /* null: no host query found */
    void *ctx;
};

static inline bool mex_ask_octave(void *ctx)
{
    return *static_cast<volatile sig_atomic_t *>(ctx) > 0;
}

static inline bool mex_ask_matlab(void *ctx)
{
    bool (*pending)(void) = reinterpret_cast<bool (*)(void)>(ctx);
    return pending();
}

static inline mex_interrupt_source mex_find_interrupt_source(void)
{
    mex_interrupt_source src = {nullptr, nullptr};
#if defined(_WIN32)
    void *libut = GetModuleHandleA("libut.dll");
    void *fn = libut != nullptr ? GetProcAddress(libut, "utIsInterruptPending") : nullptr;
    if (fn != nullptr) {
        src.query = mex_ask_matlab;
        src.ctx = fn;
    }
#else
    void *state = dlsym(RTLD_DEFAULT, "octave_interrupt_state");
    if (state != nullptr) {
        src.query = mex_ask_octave;
        src.ctx = state;
        return src;
    }
    void *fn = dlsym(RTLD_DEFAULT, "utIsInterruptPending");
    if (fn != nullptr) {
        src.query = mex_ask_matlab;
        src.ctx = fn;
    }
#endif
    return src;
}

#endif
