/*
 * team.h: the thread team of one call, and how the call stops early.
 *
 * Plain C++ with no host calls, so kernels include it. Without OpenMP (a
 * compiler that has none, or the single-threaded build) the team is the
 * calling thread alone, the pragmas are ignored and every loop runs in
 * order on it; the results are the same bits either way, since no result
 * depends on which thread computes it.
 *
 * Team size: every region opens with num_threads(T), T being the slots of
 * per-thread scratch the entry point took: team_size.h chooses it, no more
 * than the work items and what the process can still start. The team size
 * travels in team_stop for the kernels that take no slot count.
 *
 * Stopping: only the calling thread, thread 0 of the team, asks the host
 * whether the user has interrupted the call (through a function the entry
 * point passes in; the kernel never knows which host it is). It raises one
 * flag, which every thread reads between work items and every so many steps
 * inside one, and then returns early. A thread that runs out of work items
 * calls team_finish; thread 0 goes on asking the host there until every
 * other thread has finished, so an interrupt is noticed however long the
 * last items run.
 */
#ifndef TOOLBOX_HOST_TEAM_H
#define TOOLBOX_HOST_TEAM_H

#include <stdint.h>

#include <atomic>

#include "compiler.h"

#if defined(_OPENMP)
#include <omp.h>
#endif
#if defined(_WIN32)
extern "C" __declspec(dllimport) void __stdcall Sleep(unsigned long milliseconds);
#else
#include <time.h>
#endif

/* The team size a parallel region opened now would have (T, the number of
 * scratch slots to take), and the calling thread's number inside one. */
static inline uint64_t team_max_threads(void)
{
#if defined(_OPENMP)
    return (uint64_t)(int64_t)omp_get_max_threads();
#else
    return 1;
#endif
}

static inline uint64_t team_thread(void)
{
#if defined(_OPENMP)
    return (uint64_t)(int64_t)omp_get_thread_num();
#else
    return 0;
#endif
}

/* Threads in the current region (1 outside one). */
static inline uint64_t team_size(void)
{
#if defined(_OPENMP)
    return (uint64_t)(int64_t)omp_get_num_threads();
#else
    return 1;
#endif
}

/* Asks the host whether an interrupt is pending, given the context the
 * entry point found it with; called on the calling thread only. */
typedef bool (*team_host_query)(void *ctx);

struct team_stop {
    std::atomic<int> stop;        /* 1 once the call must stop; never lowered */
    uint64_t threads;             /* the team size of the call's regions (num_threads) */
    std::atomic<uint64_t> done;   /* threads other than 0 that have finished */
    team_host_query host_pending; /* null where the host cannot be asked */
    void *host_ctx;               /* passed to host_pending */
};

/* Before the region: nothing stopped, nobody done. threads is the team
 * size the call's regions open with, the slots the entry point took
 * (team_size.h chooses it); 0 takes the runtime's default. */
static inline void team_stop_init(team_stop *ts, team_host_query host_pending, void *host_ctx,
                                  uint64_t threads = 0)
{
    ts->stop.store(0, std::memory_order_relaxed);
    ts->threads = threads != 0 ? threads : team_max_threads();
    ts->done.store(0, std::memory_order_relaxed);
    ts->host_pending = host_pending;
    ts->host_ctx = host_ctx;
}

/* Before each region that ts stops (a call may open several): none of the
 * new team's threads has finished yet. Called on the calling thread while
 * no team runs; team_loop calls it. */
static inline void team_stop_rearm(team_stop *ts)
{
    if (ts != nullptr) ts->done.store(0, std::memory_order_relaxed);
}

/* The num_threads of a region of the call that ts stops. */
static inline int team_threads(const team_stop *ts)
{
    return (int)(ts != nullptr ? ts->threads : team_max_threads());
}

/* Every thread, between work items and every so many steps inside one (a
 * few tens of microseconds of work apart): true once the call must stop.
 * Thread t == 0 first asks the host. */
static inline bool team_should_stop(team_stop *ts, uint64_t t)
{
    if (ts->stop.load(std::memory_order_relaxed) != 0) return true;
    if (t == 0 && ts->host_pending != nullptr && ts->host_pending(ts->host_ctx)) {
        ts->stop.store(1, std::memory_order_relaxed);
        return true;
    }
    return false;
}

/* True when the call was stopped (read after the region). */
static inline bool team_stopped(const team_stop *ts)
{
    return ts->stop.load(std::memory_order_relaxed) != 0;
}

/* Every thread of the region, once it has no work item left (after a
 * nowait loop). Threads other than 0 report and leave; thread 0 keeps asking
 * the host until they all have: it spins for the first ~100 microseconds
 * (short calls lose no time), then sleeps a millisecond between questions. */
static inline void team_finish(team_stop *ts, uint64_t t)
{
    if (t != 0) {
        ts->done.fetch_add(1, std::memory_order_release);
        return;
    }
    const uint64_t others = team_size() - 1;
    for (uint64_t round = 0; ts->done.load(std::memory_order_acquire) < others; ++round) {
        if (round % 64 == 0) team_should_stop(ts, 0);
        if (round < 4096) {
            toolbox_pause();
            continue;
        }
#if defined(_WIN32)
        Sleep(1);
#else
        struct timespec ms = {0, 1000000};
        nanosleep(&ms, nullptr);
#endif
        team_should_stop(ts, 0);
    }
}

#endif
