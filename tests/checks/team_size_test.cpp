// team_size.h on its own: under an address-space limit (RLIMIT_AS) a
// process that opens its regions with the team team_slots_for chooses
// survives, where one that asks for the default team is ended by the
// OpenMP runtime ("Thread creation failed"). Each case runs in a child
// process (forked before this process has opened any region, so the child
// starts its own team), which sets the limit a few MiB above what it maps,
// chooses the team, touches the scratch of every slot and reports the team
// size as its exit status. Registered twice: with the default worker
// stacks and with OMP_STACKSIZE=64M (the choice must read the setting).
#include <gtest/gtest.h>

#include <omp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "team_size.h"

namespace {

// Runs f in a child under an address-space limit of `extra` bytes above
// what the child maps; returns its exit status, or -1 if it did not exit.
template <typename F> int in_child_under_limit(uint64_t extra, F f)
{
    const pid_t pid = fork();
    if (pid == 0) {
        const uint64_t used = team_address_space_used();
        struct rlimit as = {(rlim_t)(used + extra), (rlim_t)(used + extra)};
        if (used == 0 || setrlimit(RLIMIT_AS, &as) != 0) _exit(200);
        _exit(f());
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

const uint64_t slot_bytes = 1 << 20;

// The team team_slots_for chooses for 64 items of slot_bytes each, opened
// and used; the exit status is the team size.
int chosen_team()
{
    const uint64_t T = team_slots_for(64, slot_bytes, 0);
    std::vector<char *> slots(T);
    for (auto &s : slots) s = static_cast<char *>(std::calloc(slot_bytes, 1));
    for (auto *s : slots)
        if (s == nullptr) return 201;
    int size = 0;
#pragma omp parallel num_threads((int)T)
    {
        std::memset(slots[omp_get_thread_num()], 1, slot_bytes);
#pragma omp master
        size = omp_get_num_threads();
    }
    for (auto *s : slots) std::free(s);
    return size;
}

// The default team, as every region opened before.
int default_team()
{
    int size = 0;
#pragma omp parallel
    {
#pragma omp master
        size = omp_get_num_threads();
    }
    return size;
}

}  // namespace

TEST(TeamSize, TheChosenTeamStartsUnderEveryAddressSpaceLimit)
{
    const uint64_t want = std::min<uint64_t>(64, (uint64_t)omp_get_max_threads());
    ASSERT_GE(want, 4u) << "needs a default team of 4 threads or more (OMP_NUM_THREADS)";
    const uint64_t stack = team_worker_stack();
    const char *set = std::getenv("OMP_STACKSIZE");
    if (set != nullptr && std::string(set) == "64M") EXPECT_EQ(stack, 64ull << 20);
    // From room for the calling thread's slot and the margin alone to room
    // for every worker, in steps of a quarter of a worker.
    const uint64_t worker = stack + slot_bytes;
    int last = 0;
    for (uint64_t extra = 24ull << 20; extra <= (want + 2) * worker + (64ull << 20);
         extra += worker / 4) {
        const int size = in_child_under_limit(extra, chosen_team);
        SCOPED_TRACE("limit " + std::to_string(extra >> 20) + " MiB above the mapped");
        ASSERT_GE(size, 1) << "the chosen team did not start (status " << size << ")";
        ASSERT_LE(size, (int)want);
        EXPECT_GE(size, last) << "more room gave a smaller team";
        last = size;
    }
    EXPECT_EQ(last, (int)want) << "with room for every worker the team is whole";
    // The default team under the tightest limit: the runtime ends the
    // process (status 1) where it cannot start a worker, which is the fault
    // the chosen team avoids.
    EXPECT_NE(in_child_under_limit((24ull << 20) + worker / 2, default_team), (int)want);
}

TEST(TeamSize, NoMoreThreadsThanItems)
{
    const uint64_t T = (uint64_t)omp_get_max_threads();
    EXPECT_EQ(team_slots_for(0, 1, 1), 1u);
    EXPECT_EQ(team_slots_for(1, 1, 1), 1u);
    EXPECT_EQ(team_slots_for(3, 1, 1), std::min<uint64_t>(3, T));
    EXPECT_EQ(team_slots_for(1000000, 1, 1), T);
}

// Small calls: at least min_work per thread, never more threads than items
// or the default team, at least one thread for a call with items; a call
// large enough per thread keeps its team whatever the machine's load; and
// TOOLBOX_TEAM_ANY_SIZE (which the tests set) lifts the bounds.
TEST(TeamSize, SmallCallsTakeFewerThreads)
{
    const uint64_t T = (uint64_t)omp_get_max_threads();
    const char *was = getenv("TOOLBOX_TEAM_ANY_SIZE");
    const std::string saved = was != nullptr ? was : "";
    setenv("TOOLBOX_TEAM_ANY_SIZE", "1", 1);
    EXPECT_EQ(team_items_for_work(50, 1, 1000), 50u);
    setenv("TOOLBOX_TEAM_ANY_SIZE", "0", 1);
    EXPECT_EQ(team_items_for_work(0, 0, 1000), 0u);
    EXPECT_EQ(team_items_for_work(50, 0, 1000), 1u);
    EXPECT_EQ(team_items_for_work(50, 1999, 1000), 1u);
    EXPECT_LE(team_items_for_work(50, 3000, 1000), std::min<uint64_t>(3, T));
    EXPECT_GE(team_items_for_work(50, 3000, 1000), 1u);
    EXPECT_EQ(team_items_for_work(2, 1ull << 40, 1), std::min<uint64_t>(2, T));
    // Every thread with team_busy_work * min_work or more: the whole team.
    EXPECT_EQ(team_items_for_work(1000, team_busy_work * 1000 * (T + 1), 1000),
              std::min<uint64_t>(1000, T));
    unsetenv("TOOLBOX_TEAM_ANY_SIZE");
    EXPECT_EQ(team_items_for_work(1, 1ull << 40, 1), 1u);
    if (was != nullptr) setenv("TOOLBOX_TEAM_ANY_SIZE", saved.c_str(), 1);
}
