// The host layer's warnings, exit hook and interrupts, through the stand-in
// host and the test module host_probe: a warning is recorded, or ends the
// call as an error that leaves nothing behind; the exit function runs
// before the module is unloaded; an interrupted team loop gives everything
// back and the next call returns the right bits, for any thread count and
// any moment of the interrupt; the stand-in sees a query from a worker.
#include <gtest/gtest.h>
#include <omp.h>

#include <thread>

#include "standin/interrupt_check.h"
#include "standin/mex_loader.h"

using namespace standin;

extern "C" bool utIsInterruptPending(void);

namespace {

const std::string probe_path = std::string(TOOLBOX_BUILD_DIR) + "/test_modules/host_probe.mexa64";

const mex_module &probe()
{
    static mex_module m(probe_path);
    return m;
}

array_ptr num(double x) { return dense(1, 1, {x}); }

}  // namespace

TEST(HostWarnings, AreRecordedAndTheCallGoesOn)
{
    auto mode = num(1), n = num(5);
    call_result r = probe().call(1, {mode.get(), n.get()});
    ASSERT_FALSE(r.failed) << r.error_id << ": " << r.error_message;
    ASSERT_EQ(r.warnings.size(), 1u);
    EXPECT_EQ(r.warnings[0].first, "host_probe:testWarning");
    EXPECT_EQ(r.warnings[0].second, "a test warning with 5 elements.");
    EXPECT_EQ(values(r.outputs[0].get()), (std::vector<double>{1, 2, 3, 4, 5}));
    EXPECT_EQ(r.blocks_left, 0u);
}

TEST(HostWarnings, TurnedIntoErrorsLeaveNothingBehind)
{
    auto mode = num(1), n = num(7);
    const size_t live = standin_live_arrays();
    standin_warning_as_error("host_probe:testWarning", true);
    call_result r = probe().call(1, {mode.get(), n.get()});
    standin_warning_as_error("host_probe:testWarning", false);
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.error_id, "host_probe:testWarning");
    EXPECT_EQ(r.error_message, "a test warning with 7 elements.");
    // The probe held one block and one array when it warned: the host's
    // cleanup gave both back.
    EXPECT_EQ(r.blocks_freed_by_host, 1u);
    EXPECT_EQ(r.arrays_destroyed_by_host, 1u);
    EXPECT_EQ(r.blocks_left, 0u);
    EXPECT_EQ(standin_live_arrays(), live);
    EXPECT_EQ(r.outputs[0], nullptr);
    // Another identifier is not affected, and turned back it warns again.
    standin_warning_as_error("host_probe:otherWarning", true);
    r = probe().call(1, {mode.get(), n.get()});
    standin_warning_as_error("host_probe:otherWarning", false);
    EXPECT_FALSE(r.failed);
    EXPECT_EQ(r.warnings.size(), 1u);
}

TEST(HostExitHook, RunsBeforeTheModuleIsUnloaded)
{
    {
        mex_module m(probe_path);
        auto mode = num(3);
        ASSERT_FALSE(m.call(1, {mode.get()}).failed);
        standin_clear_warnings();
    }
    // The exit function lives in the module: it ran, so it ran before dlclose.
    ASSERT_EQ(standin_warning_count(), 1u);
    EXPECT_STREQ(standin_warning_id(0), "host_probe:atExit");
    standin_clear_warnings();
    {
        mex_module m(probe_path);  // registered nothing: nothing runs
    }
    EXPECT_EQ(standin_warning_count(), 0u);
}

TEST(HostInterrupt, EveryMomentAndThreadCountGivesEverythingBack)
{
    // Items of a few milliseconds each: long enough that the calling thread
    // takes part before the other threads have done all of them.
    auto mode = num(2), items = num(48), steps = num(1e6);
    const std::vector<const mxArray *> in{mode.get(), items.get(), steps.get()};
    omp_set_num_threads(1);
    call_result whole = probe().call(1, in);
    ASSERT_FALSE(whole.failed) << whole.error_message;
    EXPECT_GT(whole.interrupt_queries, 0u);
    EXPECT_EQ(whole.foreign_interrupt_queries, 0u);
    const std::vector<double> want = values(whole.outputs[0].get());
    for (int threads : {1, 2, 5}) {
        omp_set_num_threads(threads);
        for (size_t k : {1, 2, 3, 17, 200}) {
            SCOPED_TRACE(std::to_string(threads) + " threads");
            call_result again = interrupted_then_whole(probe(), "host_probe", 1, in, k);
            ASSERT_TRUE(again.outputs[0]);
            const std::vector<double> got = values(again.outputs[0].get());
            ASSERT_EQ(got.size(), want.size());
            for (size_t i = 0; i < want.size(); ++i)
                EXPECT_EQ(bits(got[i]), bits(want[i])) << "item " << i;
        }
    }
    omp_set_num_threads(omp_get_num_procs());
}

TEST(HostInterrupt, AnEndlessCallStopsWhenTheTimeComes)
{
    // About 2^40 hash rounds per item: without the interrupt it never ends.
    auto mode = num(2), items = num(64), steps = num(1e12);
    omp_set_num_threads(4);
    expect_interrupted(probe(), "host_probe", 1, {mode.get(), items.get(), steps.get()}, 0, 0.05);
    omp_set_num_threads(omp_get_num_procs());
}

TEST(HostInterrupt, TheStandInSeesAQueryFromAWorker)
{
    standin_interrupt_begin_call();
    utIsInterruptPending();
    std::thread([] { utIsInterruptPending(); }).join();
    EXPECT_EQ(standin_interrupt_queries(), 2u);
    EXPECT_EQ(standin_interrupt_foreign_queries(), 1u);
    // Armed by count: false, false, then true until disarmed.
    standin_interrupt_after_queries(3);
    EXPECT_FALSE(utIsInterruptPending());
    EXPECT_FALSE(utIsInterruptPending());
    EXPECT_TRUE(utIsInterruptPending());
    EXPECT_TRUE(utIsInterruptPending());
    standin_interrupt_disarm();
    EXPECT_FALSE(utIsInterruptPending());
}
