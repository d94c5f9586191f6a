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
 *
 * An entry point that polls reads mex_clock_seconds() at its start, passes
 * the source's query and context to team_stop_init, and when team_stopped
 * says so after the region, frees its scratch, destroys Out and calls
 * mex_fail_interrupted.
 */
#ifndef TOOLBOX_HOST_MEX_INTERRUPT_H
#define TOOLBOX_HOST_MEX_INTERRUPT_H

#include <signal.h>
#include <stdint.h>

#include "mex_check.h"
#include "team.h"

#include <stdio.h>

#if defined(_WIN32)
extern "C" __declspec(dllimport) void *__stdcall GetModuleHandleA(const char *name);
extern "C" __declspec(dllimport) void *__stdcall GetProcAddress(void *module, const char *name);
/* BOOL QueryPerformanceCounter(LARGE_INTEGER *), and the frequency: a
 * LARGE_INTEGER is a 64-bit integer in memory. */
extern "C" __declspec(dllimport) int __stdcall QueryPerformanceCounter(long long *count);
extern "C" __declspec(dllimport) int __stdcall QueryPerformanceFrequency(long long *frequency);
#else
#include <dlfcn.h>
#include <time.h>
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

/* On the calling thread, before any team: whether the user has interrupted
 * the call. An entry point that takes large scratch in pieces asks between
 * them, so that Ctrl-C is not held up by the host zero-filling all of it. */
static inline bool mex_interrupt_pending(const mex_interrupt_source *src)
{
    return src->query != nullptr && src->query(src->ctx);
}

/* Seconds on a monotonic clock (one that no change of the wall clock moves),
 * from an arbitrary start: only differences mean anything. */
static inline double mex_clock_seconds(void)
{
#if defined(_WIN32)
    long long count = 0, frequency = 1;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    return (double)count / (double)frequency;
#else
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + 1e-9 * (double)t.tv_nsec;
#endif
}

/*
 * Ends a call that the user interrupted: raises FUNCTION:interrupted with
 * "interrupted after 12.3 s; ...", elapsed_seconds being the time since the
 * call started (mex_clock_seconds at entry, subtracted). Called on the
 * calling thread after the team has stopped, once the entry point has
 * freed its scratch and destroyed Out: the call then returns nothing and
 * leaves nothing behind.
 */
static inline MEX_NORETURN void mex_fail_interrupted(const char *fn, double elapsed_seconds)
{
    char seconds[32];
    snprintf(seconds, sizeof seconds, "%.1f", elapsed_seconds >= 0.0 ? elapsed_seconds : 0.0);
    mex_text t = {{0}, 0};
    mex_text_str(&t, "interrupted after ");
    mex_text_str(&t, seconds);
    mex_text_str(&t, " s; the call was stopped by the user and returned nothing.");
    mex_fail(fn, "", "interrupted", &t);
}

#endif
