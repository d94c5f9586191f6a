/*
 * team_loop.h: the team loop over work items (sources, targets, blocks of
 * targets), for the kernels that run one item at a time per thread slot.
 *
 * One OpenMP parallel region of `threads` threads (the slots the entry
 * point took, team_size.h). Every thread first runs before(t), which may
 * hold orphaned worksharing loops (`#pragma omp for` binds to this region),
 * then takes the items 0 .. count-1 in chunks of `chunk` consecutive items
 * (dynamic schedule) and runs work(t, i) for each, t being its thread
 * number (the scratch slot it owns). Between items it asks team_should_stop
 * and, once the call must stop, takes no more; after the loop every thread
 * calls team_finish, so that thread 0 keeps asking the host while the
 * others finish their last items, and then runs after(t) (which may start
 * with `#pragma omp barrier` to wait for every item). ts may be null: then
 * nothing stops the loop.
 *
 * No result may depend on which thread runs which item: the items write
 * disjoint parts of the output, each computed in an order of its own.
 */
#ifndef TOOLBOX_TEAM_LOOP_H
#define TOOLBOX_TEAM_LOOP_H

#include <stdint.h>

#include "team.h"

/* For a loop with nothing to do before or after the items. */
struct team_nothing {
    void operator()(uint64_t) const {}
};

template <typename Before, typename Work, typename After>
static inline void team_loop(uint64_t threads, uint64_t count, uint64_t chunk, team_stop *ts,
                             Before before, Work work, After after)
{
    if (chunk == 0) chunk = 1;
    if (threads == 0) threads = 1;
    team_stop_rearm(ts);
#pragma omp parallel num_threads((int)threads)
    {
        const uint64_t t = team_thread();
        before(t);
#pragma omp for schedule(dynamic, chunk) nowait
        for (int64_t i_signed = 0; i_signed < (int64_t)count; ++i_signed) {
            const uint64_t i = (uint64_t)i_signed;
            if (ts != nullptr && team_should_stop(ts, t)) continue;
            work(t, i);
        }
        if (ts != nullptr) team_finish(ts, t);
        after(t);
    }
}

template <typename Before, typename Work> static inline void team_loop(uint64_t threads, uint64_t count,
                                                                       uint64_t chunk, team_stop *ts,
                                                                       Before before, Work work)
{
    team_loop(threads, count, chunk, ts, before, work, team_nothing());
}

#endif
