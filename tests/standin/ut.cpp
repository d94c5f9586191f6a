/*
 * libut of the stand-in host: MATLAB's interrupt query.
 *
 * Modules find bool utIsInterruptPending(void) at run time with
 * dlsym(RTLD_DEFAULT, ...); the loader links this library, so it is in the
 * process's global scope as MATLAB's libut is. It answers false until a test
 * arms it, then true from the k-th query on, or once some seconds have
 * passed, until the test disarms it. The host allows the query on the thread
 * that called mexFunction only; every query from another thread is counted,
 * and tests fail on any.
 */
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstddef>

#include "standin.h"

namespace {

using clock_type = std::chrono::steady_clock;

std::atomic<size_t> queries{0};
std::atomic<size_t> foreign_queries{0};
std::atomic<size_t> countdown{0};     /* queries until it fires; 0: not armed by count */
std::atomic<int64_t> fire_at_tick{0}; /* 0: not armed by time */
std::atomic<int> pending{0};
pthread_t calling_thread;
std::atomic<bool> have_calling_thread{false};

int64_t now_ticks() { return clock_type::now().time_since_epoch().count(); }

}  // namespace

extern "C" {

__attribute__((visibility("default"))) bool utIsInterruptPending(void)
{
    queries.fetch_add(1);
    if (!have_calling_thread.load() || !pthread_equal(pthread_self(), calling_thread))
        foreign_queries.fetch_add(1);
    size_t left = countdown.load();
    while (left != 0 && !countdown.compare_exchange_weak(left, left - 1)) {
    }
    if (left == 1) pending.store(1);
    const int64_t tick = fire_at_tick.load();
    if (tick != 0 && now_ticks() >= tick) pending.store(1);
    return pending.load() != 0;
}

void standin_interrupt_after_queries(size_t k)
{
    standin_interrupt_disarm();
    countdown.store(k);
}

void standin_interrupt_after_seconds(double seconds)
{
    standin_interrupt_disarm();
    const auto delay =
        std::chrono::duration_cast<clock_type::duration>(std::chrono::duration<double>(seconds));
    fire_at_tick.store(now_ticks() + (delay.count() > 0 ? delay.count() : 1));
}

void standin_interrupt_disarm(void)
{
    countdown.store(0);
    fire_at_tick.store(0);
    pending.store(0);
}

void standin_interrupt_begin_call(void)
{
    calling_thread = pthread_self();
    have_calling_thread.store(true);
    queries.store(0);
    foreign_queries.store(0);
}

size_t standin_interrupt_queries(void) { return queries.load(); }
size_t standin_interrupt_foreign_queries(void) { return foreign_queries.load(); }

}  // extern "C"
