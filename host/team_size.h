/*
 * team_size.h: how many threads the team of one call gets, chosen by the
 * entry point before it takes any per-slot scratch.
 *
 * Plain C++ with no host calls. The team is never larger than:
 *   - the runtime's default team size (omp_get_max_threads);
 *   - the work items of the call (sources, targets, blocks): a thread with
 *     nothing to do would only cost its scratch and its start;
 *   - what the process can still start. The OpenMP runtime ends the whole
 *     process (the host with it) when it cannot create a worker thread, so
 *     the call must not ask for one that the address-space limit
 *     (RLIMIT_AS, `ulimit -v`) or the thread limit (RLIMIT_NPROC,
 *     `ulimit -u`) leaves no room for. Each new worker needs its stack
 *     (OMP_STACKSIZE, else the thread library's default) and the call's
 *     scratch for its slot; the address space in use is VmSize of
 *     /proc/self/statm, the threads in use those of the user in /proc.
 *     Where not even one worker fits, the call runs on the calling thread
 *     alone.
 *
 * The runtime keeps its workers between calls, and their stacks are already
 * in VmSize, so the bound is on the safe side: it counts every worker as
 * new. A team smaller than the last one is fine: the runtime lets the
 * surplus workers go. The limits are read on Linux only; elsewhere (Windows,
 * macOS) the first two bounds apply. No result depends on the team size.
 */
#ifndef TOOLBOX_HOST_TEAM_SIZE_H
#define TOOLBOX_HOST_TEAM_SIZE_H

#include <stdint.h>
#include <stdlib.h>

#include "team.h"

#if defined(__linux__)
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

/* Byte counts for the estimate: UINT64_MAX where they would wrap (a call
 * that large fails its allocation with a named error anyway). */
static inline uint64_t team_add_saturating(uint64_t a, uint64_t b)
{
    return a + b < a ? UINT64_MAX : a + b;
}
static inline uint64_t team_mul_saturating(uint64_t a, uint64_t b)
{
    return b != 0 && a > UINT64_MAX / b ? UINT64_MAX : a * b;
}

#if defined(__linux__)

/* Address space set aside beyond the call's scratch and the workers'
 * stacks: the runtime's own team records, the thread library's per-thread
 * blocks, what the host needs to go on. Per worker: its guard page, its
 * thread-local storage and runtime record. */
static const uint64_t team_room_margin = 16ull << 20;
static const uint64_t team_room_per_worker = 256ull << 10;
/* Threads kept free under RLIMIT_NPROC for the rest of the session. */
static const uint64_t team_thread_margin = 4;

/* Reads at most size - 1 bytes of a small file (from /proc) into buf,
 * terminated; false if it cannot be read. */
static inline bool team_read_small_file(const char *path, char *buf, uint64_t size)
{
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    uint64_t got = 0;
    while (got + 1 < size) {
        const ssize_t r = read(fd, buf + got, (size_t)(size - 1 - got));
        if (r < 0) {
            close(fd);
            return false;
        }
        if (r == 0) break;
        got += (uint64_t)r;
    }
    close(fd);
    buf[got] = 0;
    return true;
}

/* The decimal number at p (spaces first skipped); *ok false if none. */
static inline uint64_t team_parse_u64(const char *p, const char **end, bool *ok)
{
    while (*p == ' ' || *p == '\t') ++p;
    uint64_t v = 0;
    bool any = false;
    while (*p >= '0' && *p <= '9') {
        const uint64_t d = (uint64_t)(*p - '0');
        v = v > (UINT64_MAX - d) / 10 ? UINT64_MAX : v * 10 + d;
        any = true;
        ++p;
    }
    if (end) *end = p;
    if (!any) *ok = false;
    return v;
}

/* The number after "key" at the start of a line of text ("Threads:"). */
static inline bool team_status_field(const char *text, const char *key, uint64_t *value)
{
    uint64_t klen = 0;
    while (key[klen]) ++klen;
    for (const char *line = text; *line;) {
        bool match = true;
        for (uint64_t i = 0; i < klen && match; ++i) match = line[i] == key[i];
        if (match) {
            bool ok = true;
            *value = team_parse_u64(line + klen, nullptr, &ok);
            return ok;
        }
        while (*line && *line != '\n') ++line;
        if (*line) ++line;
    }
    return false;
}

/* Bytes of address space the process maps now; 0 if unknown. */
static inline uint64_t team_address_space_used(void)
{
    char buf[256];
    if (!team_read_small_file("/proc/self/statm", buf, sizeof buf)) return 0;
    bool ok = true;
    const uint64_t pages = team_parse_u64(buf, nullptr, &ok);
    const long page = sysconf(_SC_PAGESIZE);
    if (!ok || page <= 0 || pages > UINT64_MAX / (uint64_t)page) return 0;
    return pages * (uint64_t)page;
}

/* The address-space limit (RLIMIT_AS, `ulimit -v`) in bytes; false when
 * none is set. The team's size and the memory guard (mex_memory.h) both
 * read it here. */
static inline bool team_address_space_limit(uint64_t *limit)
{
    struct rlimit as;
    if (getrlimit(RLIMIT_AS, &as) != 0 || as.rlim_cur == RLIM_INFINITY) return false;
    *limit = (uint64_t)as.rlim_cur;
    return true;
}

/* OMP_STACKSIZE (or GOMP_STACKSIZE) as the runtime reads it: a size with an
 * optional unit B, K, M or G, kilobytes by default. 0 when not set or not
 * readable (the runtime then uses the default too). */
static inline uint64_t team_stacksize_setting(void)
{
    const char *names[2] = {"OMP_STACKSIZE", "GOMP_STACKSIZE"};
    for (int k = 0; k < 2; ++k) {
        const char *s = getenv(names[k]);
        if (s == nullptr) continue;
        bool ok = true;
        const char *p = nullptr;
        const uint64_t v = team_parse_u64(s, &p, &ok);
        if (!ok) continue;
        while (*p == ' ' || *p == '\t') ++p;
        uint64_t unit = 1024;
        switch (*p) {
        case 'b':
        case 'B':
            unit = 1;
            ++p;
            break;
        case 'k':
        case 'K':
            unit = 1024;
            ++p;
            break;
        case 'm':
        case 'M':
            unit = 1024ull * 1024;
            ++p;
            break;
        case 'g':
        case 'G':
            unit = 1024ull * 1024 * 1024;
            ++p;
            break;
        default:
            break;
        }
        while (*p == ' ' || *p == '\t') ++p;
        if (*p != 0) continue;
        return v > UINT64_MAX / unit ? UINT64_MAX : v * unit;
    }
    return 0;
}

/* The stack of one new worker thread, in bytes. */
static inline uint64_t team_worker_stack(void)
{
    const uint64_t set = team_stacksize_setting();
    if (set != 0) return set;
#if defined(__GLIBC__)
    pthread_attr_t attr;
    size_t size = 0;
    if (pthread_getattr_default_np(&attr) == 0) {
        pthread_attr_getstacksize(&attr, &size);
        pthread_attr_destroy(&attr);
        if (size != 0) return (uint64_t)size;
    }
#endif
    struct rlimit st;
    if (getrlimit(RLIMIT_STACK, &st) == 0 && st.rlim_cur != RLIM_INFINITY && st.rlim_cur != 0)
        return (uint64_t)st.rlim_cur;
    return 8ull << 20;
}

/* Threads on the whole machine now (the total of /proc/loadavg): a bound on
 * those of one user, read at the cost of one small file; 0 if unknown. */
static inline uint64_t team_machine_threads(void)
{
    char buf[128];
    if (!team_read_small_file("/proc/loadavg", buf, sizeof buf)) return 0;
    const char *slash = buf;
    while (*slash && *slash != '/') ++slash;
    if (*slash != '/') return 0;
    bool ok = true;
    const uint64_t total = team_parse_u64(slash + 1, nullptr, &ok);
    return ok ? total : 0;
}

/* Threads that the real user of this process runs now (RLIMIT_NPROC counts
 * them all, across processes); 0 if unknown. Reads every process's status
 * in /proc, so it is asked only when the machine's total comes near the
 * limit. */
static inline uint64_t team_user_threads(void)
{
    DIR *proc = opendir("/proc");
    if (proc == nullptr) return 0;
    const uint64_t uid = (uint64_t)getuid();
    uint64_t threads = 0;
    char path[64], buf[4096];
    for (struct dirent *d = readdir(proc); d != nullptr; d = readdir(proc)) {
        const char *name = d->d_name;
        if (name[0] < '0' || name[0] > '9') continue;
        uint64_t len = 0;
        while (name[len] && len < 32) ++len;
        if (len >= 32) continue;
        const char prefix[] = "/proc/", suffix[] = "/status";
        uint64_t at = 0;
        for (uint64_t i = 0; prefix[i]; ++i) path[at++] = prefix[i];
        for (uint64_t i = 0; i < len; ++i) path[at++] = name[i];
        for (uint64_t i = 0; suffix[i]; ++i) path[at++] = suffix[i];
        path[at] = 0;
        if (!team_read_small_file(path, buf, sizeof buf)) continue; /* gone meanwhile */
        uint64_t real_uid = 0, count = 0;
        if (!team_status_field(buf, "Uid:", &real_uid) || real_uid != uid) continue;
        if (team_status_field(buf, "Threads:", &count)) threads += count;
    }
    closedir(proc);
    return threads;
}

/* The largest team, at most want, that the limits leave room for, given
 * each thread's slot_bytes of scratch and call_bytes for the call besides
 * (its output and shared scratch, not yet taken). */
static inline uint64_t team_room(uint64_t want, uint64_t slot_bytes, uint64_t call_bytes)
{
    uint64_t limit = 0;
    if (team_address_space_limit(&limit)) {
        const uint64_t used = team_address_space_used();
        if (used == 0) return 1; /* cannot tell: start nothing */
        const uint64_t held = team_add_saturating(team_add_saturating(used, team_room_margin),
                                                  team_add_saturating(call_bytes, slot_bytes));
        if (held >= limit) return 1;
        const uint64_t per_worker = team_add_saturating(
            team_add_saturating(slot_bytes, team_worker_stack()), team_room_per_worker);
        const uint64_t workers = (limit - held) / per_worker;
        if (workers < want - 1) want = 1 + workers;
    }
    struct rlimit np;
    if (want > 1 && getuid() != 0 && getrlimit(RLIMIT_NPROC, &np) == 0 && np.rlim_cur != RLIM_INFINITY) {
        const uint64_t machine = team_machine_threads();
        const uint64_t room_needed = team_add_saturating(want, team_thread_margin);
        const uint64_t running =
            machine != 0 && team_add_saturating(machine, room_needed) <= (uint64_t)np.rlim_cur
                ? machine
                : team_user_threads();
        if (running == 0) return 1;
        const uint64_t limit = (uint64_t)np.rlim_cur;
        const uint64_t held = team_add_saturating(running, team_thread_margin);
        if (held >= limit) return 1;
        if (limit - held < want - 1) want = 1 + (limit - held);
    }
    return want;
}

/* Threads of this process that are running or ready to run now (its own
 * workers may still be spinning after its last region); 0 if unknown. */
static inline uint64_t team_own_running_threads(void)
{
    DIR *tasks = opendir("/proc/self/task");
    if (tasks == nullptr) return 0;
    uint64_t running = 0;
    char path[64], buf[512];
    for (struct dirent *d = readdir(tasks); d != nullptr; d = readdir(tasks)) {
        const char *name = d->d_name;
        if (name[0] < '0' || name[0] > '9') continue;
        uint64_t len = 0;
        while (name[len] && len < 32) ++len;
        if (len >= 32) continue;
        const char prefix[] = "/proc/self/task/", suffix[] = "/stat";
        uint64_t at = 0;
        for (uint64_t i = 0; prefix[i]; ++i) path[at++] = prefix[i];
        for (uint64_t i = 0; i < len; ++i) path[at++] = name[i];
        for (uint64_t i = 0; suffix[i]; ++i) path[at++] = suffix[i];
        path[at] = 0;
        if (!team_read_small_file(path, buf, sizeof buf)) continue;
        /* "tid (name) S ...": the state follows the last ')'. */
        const char *close = nullptr;
        for (const char *p = buf; *p; ++p)
            if (*p == ')') close = p;
        if (close != nullptr && close[1] == ' ' && close[2] == 'R') ++running;
    }
    closedir(tasks);
    return running;
}

/* Cores that no other process keeps busy now: the online cores less the
 * threads of other processes that run or wait to run (the fourth field of
 * /proc/loadavg, "running/total", counts them all, this process's too).
 * UINT64_MAX if unknown. This process's own threads (a file per thread to
 * read) are looked at only where it matters: not where even counting all
 * of them as others leaves want cores idle, nor where the others keep every
 * core busy whatever they are. */
static inline uint64_t team_idle_cores(uint64_t want)
{
    const long cores = sysconf(_SC_NPROCESSORS_ONLN);
    char buf[128];
    if (cores <= 0 || !team_read_small_file("/proc/loadavg", buf, sizeof buf)) return UINT64_MAX;
    const char *p = buf;
    for (int field = 0; field < 3; ++field) {
        while (*p == ' ') ++p;
        while (*p && *p != ' ') ++p;
    }
    bool ok = true;
    const uint64_t running = team_parse_u64(p, nullptr, &ok);
    if (!ok) return UINT64_MAX;
    if (running <= 1 || (uint64_t)cores >= want + running - 1)
        return (uint64_t)cores - (running - (running != 0));
    /* Others keep every core busy even if all of this process's workers
     * are among the running (at most the default team less the caller). */
    const uint64_t workers = team_max_threads() - 1;
    if (running > workers + 1 && running - 1 - workers >= (uint64_t)cores) return 0;
    const uint64_t own = team_own_running_threads();
    if (own == 0) return UINT64_MAX;
    const uint64_t others = running > own ? running - own : 0;
    return (uint64_t)cores > others ? (uint64_t)cores - others : 0;
}

#else

static inline uint64_t team_room(uint64_t want, uint64_t, uint64_t) { return want; }
static inline uint64_t team_idle_cores(uint64_t) { return UINT64_MAX; }

#endif

/*
 * Small calls: the work items of a call whose forecast work is small,
 * reduced so that the team stays faster than the calling thread alone.
 * work and min_work are in the unit the module counts (links visited,
 * entries read); min_work is about the work of a few tens of microseconds,
 * what a thread's start costs.
 *   - Every thread gets at least min_work.
 *   - A call whose every thread would get less than team_busy_work of
 *     those (tens of milliseconds) takes no more threads than there are
 *     cores that other processes leave idle (at least 1): on a busy
 *     machine a surplus thread waits for a core, a scheduler tick of
 *     milliseconds, and every region's end waits for it. Larger calls take
 *     their full team: a tick is nothing to them, and a core shared is
 *     still a share of a core.
 * At least 1 (when items is), at most items. Entry points pass the result
 * to team_slots_for as its items.
 */
static const uint64_t team_busy_work = 1000;

/* The environment variable TOOLBOX_TEAM_ANY_SIZE, set to anything but ""
 * or "0", lifts both bounds: every call then takes its full team however
 * small (the tests that compare team sizes on small inputs set it). */
static inline bool team_any_size(void)
{
    const char *s = getenv("TOOLBOX_TEAM_ANY_SIZE");
    return s != nullptr && s[0] != 0 && !(s[0] == '0' && s[1] == 0);
}

static inline uint64_t team_items_for_work(uint64_t items, uint64_t work, uint64_t min_work)
{
    if (team_any_size()) return items;
    uint64_t threads = min_work != 0 ? work / min_work : items;
    if (threads > items) threads = items;
    const uint64_t most = team_max_threads();
    if (threads > most) threads = most;
    if (threads <= 1) return items < 1 ? items : 1;
    if (work / threads < team_mul_saturating(team_busy_work, min_work)) {
        const uint64_t idle = team_idle_cores(threads);
        if (idle < threads) threads = idle < 1 ? 1 : idle;
    }
    return threads;
}

/*
 * The team size of a call with items work items, each thread needing
 * slot_bytes of scratch for its slot and the call call_bytes besides: at
 * least 1, at most the runtime's default, the items and what the limits
 * leave room for. The entry point takes T slots and opens every region
 * with num_threads(T). A call with no items takes no slot at all (and
 * needs no team); 1 is returned for it.
 */
static inline uint64_t team_slots_for(uint64_t items, uint64_t slot_bytes, uint64_t call_bytes)
{
    uint64_t T = team_max_threads();
    if (T > items) T = items;
    if (T <= 1) return 1;
    return team_room(T, slot_bytes, call_bytes);
}

#endif
