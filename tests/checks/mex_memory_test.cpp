// host/mex_memory.h on its own: the rule that refuses a call, the byte
// counts and the message on tables of cases, the parsers of /proc/meminfo,
// /proc/self/cgroup, /proc/self/mountinfo and the cgroup files on fixture
// texts, the probe over fixture folders (cgroup v2 and v1, nested limits, a
// container's mount of its own group), and the address-space and data
// limits in a child process that sets them.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "mex_memory.h"

namespace {

// Pins down each piece of the memory guard by exact values. The pure functions take literal
// numbers and texts, while the probe runs on a temporary folder that fixture_root fills and hands
// over as the root to read from. Within a probe test the files stay between steps, so each
// expectation rests on what was written before it, and steps cannot be reordered freely. The limit
// test forks, since a process limit would otherwise hold for the tests that follow.
std::string bytes_text(uint64_t b)
{
    mex_text t = {{0}, 0};
    mex_text_bytes(&t, b);
    // t lives in this frame; the returned string takes a copy of its characters before it goes.
    return t.s;
}

TEST(MemoryGuard, RefusesOnlyALargeKnownNeedAboveWhatIsAvailable)
{
    struct row {
        uint64_t need, available;
        bool refused;
    };
    const uint64_t unknown = mex_memory_unknown;
    // 16 MiB is the last need let through unweighed: at 16777216 bytes the call passes with 0
    // available, and one byte more is refused.
    const uint64_t small = 16ull << 20;
    const row rows[] = {
        {0, 0, false},
        {1, 0, false},  // small needs are never refused
        {small, 0, false},
        {small + 1, 0, true},
        {small + 1, small, true},
        {small + 1, small + 1, false},  // exactly what is there: let through
        {small + 2, small + 1, true},
        {40000000000ull, 22100000000ull, true},
        {22100000000ull, 40000000000ull, false},
        {UINT64_MAX, unknown, false},  // cannot tell: never refused
        {small + 5, unknown, false},
        {UINT64_MAX, UINT64_MAX - 1, true},
    };
    for (const row &r : rows)
        EXPECT_EQ(mex_memory_refuses(r.need, r.available), r.refused) << r.need << " of " << r.available;
}

TEST(MemoryGuard, ByteCountsInDecimalUnitsWithOneDecimal)
{
    struct row {
        uint64_t bytes;
        const char *text;
    };
    // The value is rounded once, from the exact byte count: 22149999999 is 22.149999999 GB and
    // gives 22.1, where rounding first to 22.15 would give 22.2. The UINT64_MAX row also catches a
    // rounding that adds half a step in 64 bits, as that sum would wrap.
    const row rows[] = {
        {0, "0 bytes"},
        {1, "1 byte"},
        {999, "999 bytes"},
        {1000, "1.0 KB"},
        {1049, "1.0 KB"},
        {1050, "1.1 KB"},  // half up
        {999949, "999.9 KB"},
        {999950, "1.0 MB"},  // not 1000.0 KB
        {400000, "400.0 KB"},
        {1500000, "1.5 MB"},
        {20000000000ull, "20.0 GB"},
        {40000000000ull, "40.0 GB"},
        {22149999999ull, "22.1 GB"},
        {999999999999ull, "1.0 TB"},
        {72000000000000ull, "72.0 TB"},
        {1000000000000000ull, "1000.0 TB"},  // TB is the largest unit
        {UINT64_MAX, "18446744.1 TB"},
    };
    for (const row &r : rows) EXPECT_EQ(bytes_text(r.bytes), r.text) << r.bytes;
}

TEST(MemoryGuard, Message)
{
    struct row {
        uint64_t need, available;
        const char *rows_form;
        uint64_t per_node, n;
        const char *text;
    };
    // The cost of a row is per_node * n: 8 * 50000 = 400000 bytes, shown as 400.0 KB. A null
    // rows_form drops that whole clause. UINT64_MAX is where a saturated need ends up, so the true
    // figure is unknown and the text says "more than".
    const row rows[] = {
        {40000000000ull, 22100000000ull, "hop_distances(G, sources)", 8, 50000,
         "This call needs 40.0 GB; about 22.1 GB available; the rows form hop_distances(G, sources) "
         "needs 8 n bytes per row (400.0 KB at n = 50000)."},
        {72000000000000ull, 21000000000ull, nullptr, 0, 0,
         "This call needs 72.0 TB; about 21.0 GB available."},
        // Alike at one decimal: both in bytes.
        {22149000000ull, 22100000000ull, nullptr, 0, 0,
         "This call needs 22149000000 bytes; about 22100000000 bytes available."},
        {UINT64_MAX, 1000, "minhop_avglen_fast(G, W, sources)", 8, 3000000,
         "This call needs more than 18446744.1 TB; about 1.0 KB available; the rows form "
         "minhop_avglen_fast(G, W, sources) needs 8 n bytes per row (24.0 MB at n = 3000000)."},
    };
    for (const row &r : rows) {
        mex_text t = {{0}, 0};
        mex_memory_message(&t, r.need, r.available, r.rows_form, r.per_node, r.n);
        EXPECT_STREQ(t.s, r.text);
    }
}

TEST(MemoryGuard, NeedAddsOutputsScratchAndSaturates)
{
    mex_memory_need need = {0};
    // The ull suffix matters: 50000 * 50000 = 2500000000 does not fit in an int. At 8 bytes each
    // that is 20000000000 bytes, counted mex_output_copies times.
    mex_need_output(&need, 50000ull * 50000, 8);
    EXPECT_EQ(need.bytes, 20000000000ull * mex_output_copies);
    // Scratch is counted once, whatever mex_output_copies is: 50001 * 8 = 400008.
    mex_need_scratch(&need, 50001, 8);
    EXPECT_EQ(need.bytes, 20000000000ull * mex_output_copies + 400008);
    // A host copy adds one copy fewer than an output of the same size: 10 * 8 = 80 bytes, times
    // mex_output_copies - 1.
    mex_need_host_copy(&need, 10, 8);
    EXPECT_EQ(need.bytes, 20000000000ull * mex_output_copies + 400008 + 80 * (mex_output_copies - 1));
    // The product itself overflows: (2^63 - 1) * 4 wraps to 2^64 - 4 in 64 bits, so checking only
    // the final addition is not enough.
    mex_need_scratch(&need, UINT64_MAX / 2, 4);
    EXPECT_EQ(need.bytes, UINT64_MAX);
    // Once full, the sum stays full. A plain addition would wrap to 0 here, and a huge call would
    // look free.
    mex_need_scratch(&need, 1, 1);
    EXPECT_EQ(need.bytes, UINT64_MAX);
}

// The figures tell the sources apart: MemFree + Buffers + Cached is 21300000 kB, not the 21500000
// of MemAvailable, and SwapFree differs from SwapTotal. A parser that read the wrong line would
// miss the expected sum.
const char *const meminfo_text =
    "MemTotal:       24576000 kB\n"
    "MemFree:        20000000 kB\n"
    "MemAvailable:   21500000 kB\n"
    "Buffers:          100000 kB\n"
    "Cached:          1200000 kB\n"
    "SwapCached:            0 kB\n"
    "SwapTotal:       2000000 kB\n"
    "SwapFree:        1500000 kB\n";

TEST(MemoryGuard, Meminfo)
{
    uint64_t b = 0;
    ASSERT_TRUE(mex_memory_parse_meminfo(meminfo_text, &b));
    // 23000000 kB in all; the factor 1024 takes it past 32 bits, hence the ull.
    EXPECT_EQ(b, (21500000ull + 1500000) * 1024);
    // Before MemAvailable: MemFree + Buffers + Cached.
    ASSERT_TRUE(
        mex_memory_parse_meminfo("MemTotal: 100 kB\nMemFree: 40 kB\nBuffers: 2 kB\nCached: 3 kB\n", &b));
    EXPECT_EQ(b, 45ull * 1024);
    // No swap line: no swap.
    ASSERT_TRUE(mex_memory_parse_meminfo("MemAvailable: 7 kB\n", &b));
    EXPECT_EQ(b, 7ull * 1024);
    EXPECT_FALSE(mex_memory_parse_meminfo("", &b));
    // The total alone does not tell what is free, so the parse fails instead of reporting a
    // figure.
    EXPECT_FALSE(mex_memory_parse_meminfo("MemTotal: 100 kB\n", &b));
    // A key is matched at a line's start only.
    ASSERT_TRUE(mex_memory_parse_meminfo("XMemAvailable: 1 kB\nMemAvailable: 2 kB\n", &b));
    EXPECT_EQ(b, 2ull * 1024);
}

TEST(MemoryGuard, LimitFiles)
{
    uint64_t v = 0;
    ASSERT_TRUE(mex_memory_parse_limit("max\n", &v));
    // UINT64_MAX is the value mex_memory_cgroup_room takes as "no limit".
    EXPECT_EQ(v, UINT64_MAX);
    ASSERT_TRUE(mex_memory_parse_limit("536870912\n", &v));
    EXPECT_EQ(v, 536870912u);
    ASSERT_TRUE(mex_memory_parse_limit("9223372036854771712\n", &v));  // v1's "no limit"
    // Kept as the plain number 2^63 - 4096, not turned into UINT64_MAX. It drops out later because
    // the room it leaves is above any other figure in the probe.
    EXPECT_EQ(v, 9223372036854771712ull);
    EXPECT_FALSE(mex_memory_parse_limit("", &v));
    EXPECT_FALSE(mex_memory_parse_limit("none\n", &v));
}

TEST(MemoryGuard, CgroupRoom)
{
    struct row {
        uint64_t limit, usage, cache, room;
    };
    // The room is limit - (usage - cache), held between 0 and the limit: 1000 - (600 - 100) = 500.
    // With usage 1200 and cache 100 the net 1100 exceeds the limit and leaves 0. With cache 100
    // above usage 50 the net counts as 0 and must not wrap, so the room is the whole 1000.
    const row rows[] = {
        {UINT64_MAX, 5, 0, UINT64_MAX}, {1000, 600, 0, 400},   {1000, 600, 100, 500}, {1000, 1000, 0, 0},
        {1000, 1200, 100, 0},           {1000, 50, 100, 1000},
    };
    for (const row &r : rows)
        EXPECT_EQ(mex_memory_cgroup_room(r.limit, r.usage, r.cache), r.room) << r.limit << " " << r.usage;
}

// Each line is id:controllers:path. The "memoryless" line stands before "cpu,memory", so a search
// for the bare substring "memory" would return /not-this; the name has to match a whole item of
// the comma list.
const char *const self_cgroup_hybrid =
    "9:name=systemd:/\n"
    "8:pids:/\n"
    "5:memoryless:/not-this\n"
    "4:cpu,memory:/process_api/988a\n"
    "3:cpuset:/\n"
    "0::/user.slice/session-3.scope\n";

TEST(MemoryGuard, CgroupOfTheProcess)
{
    char path[256];
    ASSERT_TRUE(mex_memory_cgroup_path(self_cgroup_hybrid, false, path, sizeof path));
    EXPECT_STREQ(path, "/user.slice/session-3.scope");
    ASSERT_TRUE(mex_memory_cgroup_path(self_cgroup_hybrid, true, path, sizeof path));
    EXPECT_STREQ(path, "/process_api/988a");
    EXPECT_FALSE(mex_memory_cgroup_path("4:cpu:/a\n3:memoryx:/b\n", true, path, sizeof path));
    // A v1 line never answers the v2 question, which needs the line starting "0::".
    EXPECT_FALSE(mex_memory_cgroup_path("4:memory:/a\n", false, path, sizeof path));
    ASSERT_TRUE(mex_memory_cgroup_path("0::/", false, path, sizeof path));  // no final newline
    EXPECT_STREQ(path, "/");
    char tiny[4];
    // The path and its terminator need 11 bytes. Failing is better than cutting it short, since a
    // shortened path would name another group.
    EXPECT_FALSE(mex_memory_cgroup_path("0::/long/path\n", false, tiny, sizeof tiny));
}

// The fourth field is the mounted root and the fifth the mount point. The optional fields before
// the lone "-" vary (none, shared:9, master:4), so the type and options after it cannot be found
// by a fixed count. The v1 mounts share the type cgroup and differ only in the options, with cpu
// listed before memory.
const char *const mountinfo_hybrid =
    "22 1 0:21 / /proc rw,nosuid - proc proc rw\n"
    "32 23 0:29 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
    "33 32 0:30 / /sys/fs/cgroup/cpu rw,relatime shared:9 - cgroup cgroup rw,cpu\n"
    "36 32 0:33 /lxc/c1 /sys/fs/cgroup/memory rw,relatime master:4 - cgroup cgroup rw,memory\n"
    "41 32 0:38 / /sys/fs/cgroup/systemd rw,relatime - cgroup cgroup rw,name=systemd\n"
    "42 32 0:39 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw,nsdelegate\n";

TEST(MemoryGuard, CgroupMounts)
{
    char point[256], root[256];
    ASSERT_TRUE(mex_memory_cgroup_mount(mountinfo_hybrid, false, point, sizeof point, root, sizeof root));
    EXPECT_STREQ(point, "/sys/fs/cgroup/unified");
    EXPECT_STREQ(root, "/");
    ASSERT_TRUE(mex_memory_cgroup_mount(mountinfo_hybrid, true, point, sizeof point, root, sizeof root));
    EXPECT_STREQ(point, "/sys/fs/cgroup/memory");
    EXPECT_STREQ(root, "/lxc/c1");
    EXPECT_FALSE(mex_memory_cgroup_mount("22 1 0:21 / /proc rw - proc proc rw\n", false, point,
                                         sizeof point, root, sizeof root));
    EXPECT_FALSE(mex_memory_cgroup_mount("33 32 0:30 / /x rw - cgroup cgroup rw,cpu\n", true, point,
                                         sizeof point, root, sizeof root));
}

// A folder that stands for "/", holding the files the probe reads.
struct fixture_root {
    // Empty when the folder could not be made. Each test asserts on this first, as the paths would
    // otherwise start at the real root.
    std::string dir;
    fixture_root()
    {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array.
        char tmpl[] = "/tmp/mex_memory_test.XXXXXX";
        const char *d = mkdtemp(tmpl);
        if (d != nullptr) dir = d;
    }
    ~fixture_root()
    {
        if (!dir.empty()) {
            const std::string cmd = "rm -rf '" + dir + "'";
            if (std::system(cmd.c_str()) != 0) {
            }
        }
    }
    // Makes the parent folders, then replaces the file. path must start with "/": for
    // "/proc/self/cgroup" the loop makes dir/proc and dir/proc/self.
    void write(const std::string &path, const std::string &text) const
    {
        std::string at = dir;
        for (size_t i = 1; i < path.size(); ++i)
            if (path[i] == '/') {
                at = dir + path.substr(0, i);
                // The result is ignored because the folder often exists from an earlier write; a
                // real failure shows when the file is opened.
                mkdir(at.c_str(), 0700);
            }
        FILE *f = std::fopen((dir + path).c_str(), "w");
        // A failure here returns from write only; the calling test goes on.
        ASSERT_NE(f, nullptr) << path;
        std::fputs(text.c_str(), f);
        std::fclose(f);
    }
};

// The 1 kB of free swap is the extra 1024 in the expectations below, which shows that swap is
// added on top of a group's room.
const char *const meminfo_small = "MemTotal: 16000000 kB\nMemAvailable: 8000000 kB\nSwapFree: 1 kB\n";

TEST(MemoryGuard, ProbeWithoutAnyCgroupLimit)
{
    fixture_root r;
    ASSERT_FALSE(r.dir.empty());
    EXPECT_EQ(mex_memory_available_at(r.dir.c_str()), mex_memory_unknown);  // no meminfo
    r.write("/proc/meminfo", meminfo_small);
    EXPECT_EQ(mex_memory_available_at(r.dir.c_str()), 8000001ull * 1024);
    r.write("/proc/self/cgroup", "0::/a\n");
    r.write("/proc/self/mountinfo", "42 32 0:39 / /cg rw - cgroup2 cgroup2 rw\n");
    r.write("/cg/a/memory.max", "max\n");
    r.write("/cg/a/memory.current", "123456\n");
    // A group without a limit takes nothing off, whatever its current usage.
    EXPECT_EQ(mex_memory_available_at(r.dir.c_str()), 8000001ull * 1024);
}

TEST(MemoryGuard, ProbeCgroupV2TheLeastLevelWithItsPageCache)
{
    fixture_root r;
    ASSERT_FALSE(r.dir.empty());
    r.write("/proc/meminfo", meminfo_small);
    r.write("/proc/self/cgroup", "0::/a/b/c\n");
    r.write("/proc/self/mountinfo", mountinfo_hybrid);
    const std::string cg = "/sys/fs/cgroup/unified";
    r.write(cg + "/a/b/c/memory.max", "max\n");
    r.write(cg + "/a/b/c/memory.current", "100\n");
    r.write(cg + "/a/b/memory.max", "3000000\n");
    r.write(cg + "/a/b/memory.current", "1000000\n");
    r.write(cg + "/a/memory.max", "1000000000\n");
    r.write(cg + "/a/memory.current", "1000000\n");
    // a/b: 3000000 - 1000000, and the swap of meminfo.
    EXPECT_EQ(mex_memory_available_at(r.dir.c_str()), 2000000u + 1024);
    // Only "file" counts as page cache, and file_mapped stands before it to catch a prefix match:
    // 3000000 - (1000000 - 250000) = 2250000.
    r.write(cg + "/a/b/memory.stat", "anon 700000\nfile_mapped 5\nfile 250000\nshmem 0\n");
    EXPECT_EQ(mex_memory_available_at(r.dir.c_str()), 2250000u + 1024);
    // The mount's root counts too, and a level beyond its limit leaves none.
    r.write(cg + "/memory.max", "1500000\n");
    r.write(cg + "/memory.current", "1600000\n");
    EXPECT_EQ(mex_memory_available_at(r.dir.c_str()), 1024u);
}

TEST(MemoryGuard, ProbeCgroupV1InAContainersMount)
{
    fixture_root r;
    ASSERT_FALSE(r.dir.empty());
    r.write("/proc/meminfo", meminfo_small);
    // The memory hierarchy is mounted from the container's group /lxc/c1:
    // the process's group /lxc/c1/app is /sys/fs/cgroup/memory/app.
    r.write("/proc/self/cgroup", "4:cpu,memory:/lxc/c1/app\n0::/\n");
    r.write("/proc/self/mountinfo", mountinfo_hybrid);
    const std::string cg = "/sys/fs/cgroup/memory";
    r.write(cg + "/app/memory.limit_in_bytes", "9223372036854771712\n");
    r.write(cg + "/app/memory.usage_in_bytes", "5550080\n");
    r.write(cg + "/memory.limit_in_bytes", "1073741824\n");
    r.write(cg + "/memory.usage_in_bytes", "73741824\n");
    // The total_ line is the one used, as it covers the groups below: 73741824 - 3741824 =
    // 70000000 in use. Taking "cache 5" instead would leave 3741819 bytes less room.
    r.write(cg + "/memory.stat", "cache 5\nrss 6\ntotal_cache 3741824\ntotal_rss 70000000\n");
    EXPECT_EQ(mex_memory_available_at(r.dir.c_str()), 1073741824u - 70000000u + 1024);
    // More than the machine has: the machine's figure.
    r.write(cg + "/memory.limit_in_bytes", "1000000000000\n");
    EXPECT_EQ(mex_memory_available_at(r.dir.c_str()), 8000001ull * 1024);
}

#if !defined(__SANITIZE_ADDRESS__)
// In a child: sets the limit `extra` bytes above what the child maps (or
// uses as data) and reports the room the probe sees, in MiB.
int room_in_child_mib(int resource, uint64_t extra)
{
    const pid_t pid = fork();
    if (pid == 0) {
        // The base must be the usage that the chosen limit governs, or extra would not be the room
        // left.
        const uint64_t used = resource == RLIMIT_AS ? team_address_space_used() : mex_memory_data_used();
        if (used == 0) _exit(254);
        struct rlimit lim = {(rlim_t)(used + extra), (rlim_t)(used + extra)};
        if (setrlimit(resource, &lim) != 0) _exit(253);
        const uint64_t room = mex_memory_available();
        // _exit skips the exit handlers and the output buffers inherited from the test process.
        // The shift rounds down, so a single page mapped after the first read turns 64 into 63.
        _exit(room >= (250ull << 20) ? 252 : (int)(room >> 20));
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST(MemoryGuard, AddressSpaceAndDataLimits)
{
    // RLIMIT_AS 64 MiB above VmSize: the room is those 64 MiB (give or take
    // what the child maps between the two reads).
    const int as = room_in_child_mib(RLIMIT_AS, 64ull << 20);
    // The failure codes 252 to 254 and -1 lie outside both ranges, so a child that failed cannot
    // pass for a measurement.
    EXPECT_GE(as, 60);
    EXPECT_LE(as, 64);
    // RLIMIT_DATA 48 MiB above the data mapped: those 48 MiB.
    const int data = room_in_child_mib(RLIMIT_DATA, 48ull << 20);
    EXPECT_GE(data, 44);
    EXPECT_LE(data, 48);
}
#endif

}  // namespace
