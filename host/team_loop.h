/*
 * team_loop.h: the team loop over work items (sources, targets...), for the
 * kernels that run one item at a time per thread slot.
 *
 * One OpenMP parallel region (default team size). Every thread first runs
 * before(t), which may hold orphaned worksharing loops (`#pragma omp for`
 * binds to this region), then takes the items 0 .. count-1 in chunks of
 * `chunk` consecutive items (dynamic schedule) and runs work(t, i) for each,
 * t being its thread number (the scratch slot it owns). Between items it
 * asks team_should_stop and, once the call must stop, takes no more; after
 * the loop every thread calls team_finish, so that thread 0 keeps asking
 * the host while the others finish their last items. ts may be null: then
 * nothing stops the loop.
 *
 * No result may depend on which thread runs which item: the items write
 * disjoint parts of the output, each computed in an order of its own.
 */
#ifndef TOOLBOX_TEAM_LOOP_H
#define TOOLBOX_TEAM_LOOP_H

#include <stdint.h>

#include "team.h"

template <typename Before, typename Work>
static inline void team_loop(uint64_t count, uint64_t chunk, team_stop *ts, Before before,
                             Work work)
{
    if (chunk == 0) chunk = 1;
#pragma omp parallel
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
    }
}

#endif
