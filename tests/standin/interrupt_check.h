/*
 * The test every module that polls for interrupts shares: a call
 * interrupted through the stand-in's utIsInterruptPending must end as
 * NAME:interrupted ("interrupted after 1.2 s; ..."), set no plhs, give back
 * every mxCalloc block and destroy its Out itself (before the host's own
 * cleanup would), leave no array behind, and ask only from the calling
 * thread; the same call run again without the interrupt must then return
 * the right bits, which the caller compares.
 *
 *   call_result r = interrupted_then_whole(module(), "greedy_hoplen", 1, {G, D}, k);
 *   // compare r.outputs[0] with the expected bits
 */
#ifndef TOOLBOX_TESTS_STANDIN_INTERRUPT_CHECK_H
#define TOOLBOX_TESTS_STANDIN_INTERRUPT_CHECK_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mex_loader.h"

namespace standin {

/* Checks one interrupted call, the interrupt firing at the after_queries-th
 * query (seconds > 0: once that much time has passed instead). A call that
 * asks fewer than after_queries times (the calling thread found no work
 * left before it asked) has not been interrupted and may finish: the check
 * then repeats it, up to 20 times, and fails only if no attempt is
 * interrupted. */
inline void expect_interrupted(const mex_module &m, const std::string &name, int nlhs,
                               const std::vector<const mxArray *> &inputs, size_t after_queries,
                               double seconds = 0.0)
{
    SCOPED_TRACE(name + " interrupted at query " + std::to_string(after_queries) + " or after " +
                 std::to_string(seconds) + " s");
    const size_t live = standin_live_arrays();
    call_result r;
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (seconds > 0.0)
            standin_interrupt_after_seconds(seconds);
        else
            standin_interrupt_after_queries(after_queries);
        r = m.call(nlhs, inputs);
        standin_interrupt_disarm();
        EXPECT_EQ(r.foreign_interrupt_queries, 0u) << "utIsInterruptPending asked from a worker thread";
        const bool never_came = !r.failed && seconds <= 0.0 && r.interrupt_queries < after_queries;
        if (!never_came) break;
        r = call_result();
    }
    EXPECT_TRUE(r.failed) << r.interrupt_queries << " queries";
    EXPECT_EQ(r.error_id, name + ":interrupted") << r.error_message;
    EXPECT_EQ(r.error_message.rfind("interrupted after ", 0), 0u) << r.error_message;
    EXPECT_NE(r.error_message.find(" s; "), std::string::npos) << r.error_message;
    EXPECT_FALSE(r.wrote_output_then_failed);
    for (const auto &o : r.outputs) EXPECT_EQ(o, nullptr);
    EXPECT_EQ(r.blocks_freed_by_host, 0u) << "mxCalloc blocks the module did not give back";
    EXPECT_EQ(r.arrays_destroyed_by_host, 0u) << "arrays (Out) the module did not destroy";
    EXPECT_EQ(r.blocks_left, 0u);
    EXPECT_EQ(standin_live_arrays(), live);
}

/* An interrupted call, then the same call whole; returns the whole call's
 * result (checked to have succeeded, given back its blocks and asked only
 * from the calling thread). */
inline call_result interrupted_then_whole(const mex_module &m, const std::string &name, int nlhs,
                                          const std::vector<const mxArray *> &inputs,
                                          size_t after_queries, double seconds = 0.0)
{
    expect_interrupted(m, name, nlhs, inputs, after_queries, seconds);
    call_result r = m.call(nlhs, inputs);
    EXPECT_FALSE(r.failed) << r.error_id << ": " << r.error_message;
    EXPECT_EQ(r.blocks_left, 0u);
    EXPECT_EQ(r.foreign_interrupt_queries, 0u) << "utIsInterruptPending asked from a worker thread";
    return r;
}

}  // namespace standin

#endif
