/*
 * mex_memory.h: the memory guard. Before a call creates its outputs or
 * takes its scratch, it adds up what it will need and asks what the process
 * can still get; a call that plainly cannot be held is refused with
 * FUNCTION:notEnoughMemory instead of starting (and being ended half-way by
 * the system's out-of-memory killer, the host with it).
 *
 * What a call counts (mex_memory_need): every output of n-by-n (or
 * rows-by-n) doubles and every scratch block that grows with n*n, n*T or
 * the links, each at its exact size. In the .mex flavour for Octave (built
 * against Octave's mex.h, HAVE_OCTAVE) each output is counted twice: Octave
 * copies every array a .mex returns into its own value before it frees the
 * module's, so both are held at once. The Octave-native .oct flavour
 * (host/oct) creates its outputs as Octave's own arrays and returns them
 * as they are: once, as in MATLAB.
 *
 * What the process can still get (mex_memory_available), the least of:
 *   - Linux: MemAvailable + SwapFree of /proc/meminfo (the memory the
 *     kernel can hand out without ending anything, and the swap);
 *   - the memory cgroup of the process, at every level from its own group
 *     up to the root of the hierarchy that has a limit: cgroup v2
 *     memory.max - memory.current, v1 memory.limit_in_bytes -
 *     memory.usage_in_bytes, each plus the group's page cache (memory.stat
 *     "file" in v2, "total_cache" in v1: the kernel reclaims it before it
 *     refuses the group) plus the machine's free swap;
 *   - the address-space limit (RLIMIT_AS, `ulimit -v`) less the address
 *     space mapped now, and the data limit (RLIMIT_DATA) less the data
 *     mapped now (/proc/self/statm);
 *   - Windows: ullAvailPhys + ullAvailPageFile of GlobalMemoryStatusEx (the
 *     free memory and the room left in the commit limit; a page file that
 *     grows by itself can give more than the commit limit says, so the sum
 *     is the generous side), and ullAvailVirtual;
 *   - elsewhere, or where nothing can be read: unknown
 *     (mex_memory_unknown), and no call is ever refused.
 *
 * The rule (mex_memory_refuses): a call is refused when, and only when, it
 * needs more than mex_memory_small (16 MiB), the memory is known, and the
 * need is larger than it. There is no margin and no guess near the edge:
 * the need counts only the large blocks and the available figure is the
 * generous one, so a refused call could not have been held; a call that is
 * let through may still meet outOfMemory from the host, with its named
 * error and nothing left behind. A call of mex_memory_small or less is
 * never probed: reading the system's files costs some tens of
 * microseconds (more under a sandboxed kernel), a good part of a small
 * call, and so little memory is the host's own error to report.
 *
 * Use, in an entry point, with the other checks (before any scratch or
 * output exists):
 *
 *     mex_memory_need need = {0};
 *     mex_need_output(&need, n * n, sizeof(double));     // P
 *     mex_need_scratch(&need, n + 1, sizeof(uint64_t));  // each big block
 *     mex_check_memory(fn, &need, "hop_distances(G, sources)", sizeof(double), n);
 *
 * (mex_need_host_copy adds the host's copy alone, where a need already
 * counts the output once.) The last three arguments name the function's
 * rows form, the way out of a call too large, and the bytes per node of
 * one row of its outputs (the host's copy is added here); a function with
 * no rows form passes nullptr, 0, 0. The probe and the parsers make no host call and read only the
 * files named above, so tests run them on fixture texts and folders
 * (mex_memory_available_at).
 */
#ifndef TOOLBOX_HOST_MEX_MEMORY_H
#define TOOLBOX_HOST_MEX_MEMORY_H

#include <stdint.h>

#include "mex_check.h"
#include "team_size.h"

#if defined(_WIN32)
/* BOOL GlobalMemoryStatusEx(MEMORYSTATUSEX *), declared here as the other
 * host headers declare theirs (no <windows.h>, whose macros clash with
 * ordinary names): the structure's layout, byte counts as 64-bit
 * integers. */
struct mex_memory_status {
    uint32_t length, load;
    uint64_t total_phys, avail_phys, total_page_file, avail_page_file, total_virtual, avail_virtual,
        avail_extended_virtual;
};
static_assert(sizeof(mex_memory_status) == 64, "MEMORYSTATUSEX is 64 bytes");
extern "C" __declspec(dllimport) int __stdcall GlobalMemoryStatusEx(mex_memory_status *status);
#endif

/* What the probe answers when it cannot tell. */
static const uint64_t mex_memory_unknown = UINT64_MAX;

/* Octave copies each array a .mex returns before it frees the module's. */
#if defined(HAVE_OCTAVE)
static const uint64_t mex_output_copies = 2;
#else
static const uint64_t mex_output_copies = 1;
#endif

/* ---- The rule and its words ---------------------------------------------- */

/* Whether a call that needs `need` bytes is refused when `available` bytes
 * can still be had. */
static const uint64_t mex_memory_small = 16ull << 20;

static inline bool mex_memory_refuses(uint64_t need, uint64_t available)
{
    return need > mex_memory_small && available != mex_memory_unknown && need > available;
}

/* A byte count in decimal units, one decimal, rounded half up: "512 bytes",
 * "1 byte", "1.5 KB", "40.0 GB", "72.0 TB" (1 KB = 1000 bytes; a value that
 * would round to 1000.0 of a unit is given in the next). */
static inline void mex_text_bytes(mex_text *t, uint64_t bytes)
{
    if (bytes < 1000) {
        mex_text_u64(t, bytes);
        mex_text_str(t, bytes == 1 ? " byte" : " bytes");
        return;
    }
    static const char *const names[4] = {" KB", " MB", " GB", " TB"};
    uint64_t unit = 1000;
    int k = 0;
    for (;;) {
        const uint64_t tenths = bytes / unit * 10 + (bytes % unit * 10 + unit / 2) / unit;
        if (tenths < 10000 || k == 3) {
            mex_text_u64(t, tenths / 10);
            mex_text_str(t, ".");
            mex_text_u64(t, tenths % 10);
            mex_text_str(t, names[k]);
            return;
        }
        unit *= 1000;
        ++k;
    }
}

/*
 * The message of a refused call: "This call needs 40.0 GB; about 22.1 GB
 * available; the rows form hop_distances(G, sources) needs 16 n bytes per
 * row (800.0 KB at n = 50000)." Where the two figures read alike at one
 * decimal, both are given in bytes. rows_form nullptr: no hint.
 */
static inline void mex_memory_message(mex_text *t, uint64_t need, uint64_t available,
                                      const char *rows_form, uint64_t row_bytes_per_node, uint64_t n)
{
    mex_text a = {{0}, 0}, b = {{0}, 0};
    mex_text_bytes(&a, need);
    mex_text_bytes(&b, available);
    bool same = a.len == b.len;
    for (uint32_t i = 0; same && i < a.len; ++i) same = a.s[i] == b.s[i];
    mex_text_str(t, need == UINT64_MAX ? "This call needs more than " : "This call needs ");
    if (same) {
        mex_text_u64(t, need);
        mex_text_str(t, " bytes; about ");
        mex_text_u64(t, available);
        mex_text_str(t, " bytes available");
    } else {
        mex_text_str(t, a.s);
        mex_text_str(t, "; about ");
        mex_text_str(t, b.s);
        mex_text_str(t, " available");
    }
    if (rows_form != nullptr) {
        const uint64_t per_node = team_mul_saturating(row_bytes_per_node, mex_output_copies);
        mex_text_str(t, "; the rows form ");
        mex_text_str(t, rows_form);
        mex_text_str(t, " needs ");
        mex_text_u64(t, per_node);
        mex_text_str(t, " n bytes per row (");
        mex_text_bytes(t, team_mul_saturating(per_node, n));
        mex_text_str(t, " at n = ");
        mex_text_u64(t, n);
        mex_text_str(t, ")");
    }
    mex_text_str(t, ".");
}

/* ---- Parsers of the system's texts (plain functions) ----------------------- */

#if defined(__linux__)

/* MemAvailable + SwapFree of a /proc/meminfo text, in bytes (kernels before
 * 3.14 have no MemAvailable: MemFree + Buffers + Cached then). False when
 * neither can be read. */
static inline bool mex_memory_parse_meminfo(const char *text, uint64_t *bytes)
{
    uint64_t avail = 0, swap = 0, free_kb = 0, buffers = 0, cached = 0;
    if (!team_status_field(text, "MemAvailable:", &avail)) {
        if (!team_status_field(text, "MemFree:", &free_kb)) return false;
        team_status_field(text, "Buffers:", &buffers);
        team_status_field(text, "Cached:", &cached);
        avail = team_add_saturating(team_add_saturating(free_kb, buffers), cached);
    }
    if (!team_status_field(text, "SwapFree:", &swap)) swap = 0;
    *bytes = team_mul_saturating(team_add_saturating(avail, swap), 1024);
    return true;
}

/* A cgroup limit file: a number, or "max" (no limit: UINT64_MAX). */
static inline bool mex_memory_parse_limit(const char *text, uint64_t *value)
{
    while (*text == ' ' || *text == '\t') ++text;
    if (text[0] == 'm' && text[1] == 'a' && text[2] == 'x') {
        *value = UINT64_MAX;
        return true;
    }
    bool ok = true;
    *value = team_parse_u64(text, nullptr, &ok);
    return ok;
}

/* Copies [b, e) into out (size bytes), terminated; false if it does not fit. */
static inline bool mex_memory_copy(const char *b, const char *e, char *out, uint64_t size)
{
    if ((uint64_t)(e - b) + 1 > size) return false;
    uint64_t i = 0;
    for (; b + i < e; ++i) out[i] = b[i];
    out[i] = 0;
    return true;
}

/*
 * The group of the process in a /proc/self/cgroup text: for cgroup v2
 * (v1 false) the path of the line "0::PATH", for v1 that of the line
 * "N:CONTROLLERS:PATH" whose comma-separated controllers include "memory".
 */
static inline bool mex_memory_cgroup_path(const char *text, bool v1, char *out, uint64_t size)
{
    for (const char *line = text; *line;) {
        const char *end = line;
        while (*end && *end != '\n') ++end;
        const char *c1 = line;
        while (c1 < end && *c1 != ':') ++c1;
        const char *c2 = c1 < end ? c1 + 1 : end;
        while (c2 < end && *c2 != ':') ++c2;
        if (c2 < end) {
            bool match = false;
            if (!v1) {
                match = c1 - line == 1 && line[0] == '0' && c2 == c1 + 1;
            } else {
                for (const char *w = c1 + 1; w < c2 && !match;) {
                    const char *we = w;
                    while (we < c2 && *we != ',') ++we;
                    match = we - w == 6 && w[0] == 'm' && w[1] == 'e' && w[2] == 'm' && w[3] == 'o' &&
                            w[4] == 'r' && w[5] == 'y';
                    w = we + 1;
                }
            }
            if (match) return mex_memory_copy(c2 + 1, end, out, size);
        }
        line = *end ? end + 1 : end;
    }
    return false;
}

/*
 * The mount of a cgroup hierarchy in a /proc/self/mountinfo text: for v2
 * the file system type "cgroup2", for v1 type "cgroup" with "memory" among
 * its super options. Gives its mount point and the group it shows as its
 * root (not "/" inside some containers). Lines read "ID PARENT MAJ:MIN ROOT
 * POINT OPTIONS [TAGS...] - TYPE SOURCE SUPER-OPTIONS".
 */
static inline bool mex_memory_cgroup_mount(const char *text, bool v1, char *point, uint64_t point_size,
                                           char *root, uint64_t root_size)
{
    for (const char *line = text; *line;) {
        const char *end = line;
        while (*end && *end != '\n') ++end;
        const char *field[6] = {nullptr};
        const char *field_end[6] = {nullptr};
        const char *p = line;
        int k = 0;
        for (; k < 6 && p < end; ++k) {
            while (p < end && *p == ' ') ++p;
            field[k] = p;
            while (p < end && *p != ' ') ++p;
            field_end[k] = p;
        }
        const char *dash = p;
        while (dash < end && !(dash[0] == ' ' && dash[1] == '-' && dash[2] == ' ')) ++dash;
        if (k == 6 && dash < end) {
            const char *type = dash + 3;
            const char *type_end = type;
            while (type_end < end && *type_end != ' ') ++type_end;
            const char *src = type_end < end ? type_end + 1 : end;
            while (src < end && *src != ' ') ++src;
            const char *opts = src < end ? src + 1 : end;
            const uint64_t tlen = (uint64_t)(type_end - type);
            bool match = false;
            if (!v1) {
                match = tlen == 7 && type[0] == 'c' && type[1] == 'g' && type[6] == '2';
            } else if (tlen == 6 && type[0] == 'c' && type[1] == 'g') {
                for (const char *w = opts; w < end && !match;) {
                    const char *we = w;
                    while (we < end && *we != ',' && *we != ' ') ++we;
                    match = we - w == 6 && w[0] == 'm' && w[1] == 'e' && w[2] == 'm' && w[3] == 'o' &&
                            w[4] == 'r' && w[5] == 'y';
                    w = we + 1;
                }
            }
            if (match) {
                return mex_memory_copy(field[4], field_end[4], point, point_size) &&
                       mex_memory_copy(field[3], field_end[3], root, root_size);
            }
        }
        line = *end ? end + 1 : end;
    }
    return false;
}

#endif

/* The room of one cgroup level: limit - usage, plus its page cache, which
 * the kernel reclaims before it refuses the group; 0 beyond the limit. */
static inline uint64_t mex_memory_cgroup_room(uint64_t limit, uint64_t usage, uint64_t cache)
{
    if (limit == UINT64_MAX) return UINT64_MAX;
    const uint64_t held = usage > cache ? usage - cache : 0;
    return held >= limit ? 0 : limit - held;
}

/* ---- The probe ------------------------------------------------------------ */

#if defined(__linux__)

static inline bool mex_memory_join(char *out, uint64_t size, const char *a, const char *b, const char *c,
                                   const char *d)
{
    const char *parts[4] = {a, b, c, d};
    uint64_t at = 0;
    for (int k = 0; k < 4; ++k)
        for (const char *p = parts[k]; *p; ++p) {
            if (at + 1 >= size) return false;
            out[at++] = *p;
        }
    out[at] = 0;
    return true;
}

/* The least room of the cgroup hierarchy (v2 or v1) over the levels from
 * the group of the process up to the mount's root; UINT64_MAX if none has a
 * limit or it cannot be read. root is "" for the real system, else the
 * folder that stands for "/" (tests). */
static inline uint64_t mex_memory_cgroup_least(const char *root, bool v1, const char *self_cgroup,
                                               const char *mountinfo)
{
    char group[1024], point[1024], mroot[1024], dir[4096], file[4200];
    static char buf[8192];
    if (!mex_memory_cgroup_path(self_cgroup, v1, group, sizeof group)) return UINT64_MAX;
    if (!mex_memory_cgroup_mount(mountinfo, v1, point, sizeof point, mroot, sizeof mroot))
        return UINT64_MAX;
    /* The group's path below the mount: the group less the mount's root. */
    const char *rel = group;
    if (!(mroot[0] == '/' && mroot[1] == 0)) {
        uint64_t i = 0;
        while (mroot[i] && mroot[i] == group[i]) ++i;
        if (mroot[i] != 0 || (group[i] != 0 && group[i] != '/'))
            rel = "";
        else
            rel = group + i;
    }
    if (!mex_memory_join(dir, sizeof dir, root, point, rel, "")) return UINT64_MAX;
    uint64_t dir_len = 0;
    while (dir[dir_len]) ++dir_len;
    uint64_t point_len = 0;
    while (root[point_len]) ++point_len;
    for (const char *p = point; *p; ++p) ++point_len;
    while (dir_len > 1 && dir[dir_len - 1] == '/') dir[--dir_len] = 0;

    const char *limit_name = v1 ? "/memory.limit_in_bytes" : "/memory.max";
    const char *usage_name = v1 ? "/memory.usage_in_bytes" : "/memory.current";
    const char *cache_key = v1 ? "total_cache " : "file ";
    uint64_t least = UINT64_MAX;
    for (;;) {
        uint64_t limit = 0, usage = 0, cache = 0;
        if (mex_memory_join(file, sizeof file, dir, limit_name, "", "") &&
            team_read_small_file(file, buf, sizeof buf) && mex_memory_parse_limit(buf, &limit) &&
            limit != UINT64_MAX && mex_memory_join(file, sizeof file, dir, usage_name, "", "") &&
            team_read_small_file(file, buf, sizeof buf) && mex_memory_parse_limit(buf, &usage)) {
            if (mex_memory_join(file, sizeof file, dir, "/memory.stat", "", "") &&
                team_read_small_file(file, buf, sizeof buf))
                team_status_field(buf, cache_key, &cache);
            const uint64_t room = mex_memory_cgroup_room(limit, usage, cache);
            if (room < least) least = room;
        }
        if (dir_len <= point_len) break;
        while (dir_len > point_len && dir[dir_len - 1] != '/') --dir_len;
        if (dir_len > point_len) --dir_len; /* the slash */
        dir[dir_len] = 0;
        if (dir_len < point_len) break;
    }
    return least;
}

/* What the system and the cgroups leave, read under root ("" for the real
 * system; tests give a folder holding proc/ and the cgroup mounts). The
 * texts go to static buffers, off the stack of the host's thread: only the
 * calling thread probes, once per call, before any team starts. */
static inline uint64_t mex_memory_available_at(const char *root)
{
    static char meminfo[16384], self_cgroup[4096], mountinfo[65536];
    char file[4200];
    uint64_t machine = 0, swap_kb = 0;
    if (!mex_memory_join(file, sizeof file, root, "/proc/meminfo", "", "") ||
        !team_read_small_file(file, meminfo, sizeof meminfo) ||
        !mex_memory_parse_meminfo(meminfo, &machine))
        return mex_memory_unknown;
    team_status_field(meminfo, "SwapFree:", &swap_kb);
    const uint64_t swap = team_mul_saturating(swap_kb, 1024);
    uint64_t least = machine;
    if (mex_memory_join(file, sizeof file, root, "/proc/self/cgroup", "", "") &&
        team_read_small_file(file, self_cgroup, sizeof self_cgroup) &&
        mex_memory_join(file, sizeof file, root, "/proc/self/mountinfo", "", "") &&
        team_read_small_file(file, mountinfo, sizeof mountinfo)) {
        for (int v1 = 0; v1 < 2; ++v1) {
            const uint64_t room = mex_memory_cgroup_least(root, v1 != 0, self_cgroup, mountinfo);
            if (room != UINT64_MAX) {
                const uint64_t with_swap = team_add_saturating(room, swap);
                if (with_swap < least) least = with_swap;
            }
        }
    }
    return least;
}

/* Bytes of data the process maps now (the sixth figure of
 * /proc/self/statm, in pages: what RLIMIT_DATA is held against, with the
 * stack); 0 if unknown. */
static inline uint64_t mex_memory_data_used(void)
{
    char buf[256];
    if (!team_read_small_file("/proc/self/statm", buf, sizeof buf)) return 0;
    const char *p = buf;
    bool ok = true;
    for (int k = 0; k < 5 && ok; ++k) team_parse_u64(p, &p, &ok);
    const uint64_t pages = ok ? team_parse_u64(p, nullptr, &ok) : 0;
    const long page = sysconf(_SC_PAGESIZE);
    if (!ok || page <= 0) return 0;
    return team_mul_saturating(pages, (uint64_t)page);
}

/* The room the address-space and data limits leave; UINT64_MAX when
 * neither is set (or the use cannot be read). */
static inline uint64_t mex_memory_limits_room(void)
{
    uint64_t least = UINT64_MAX;
    uint64_t limit = 0;
    if (team_address_space_limit(&limit)) {
        const uint64_t used = team_address_space_used();
        if (used != 0) least = used >= limit ? 0 : limit - used;
    }
    struct rlimit data;
    if (getrlimit(RLIMIT_DATA, &data) == 0 && data.rlim_cur != RLIM_INFINITY) {
        const uint64_t used = mex_memory_data_used();
        const uint64_t lim = (uint64_t)data.rlim_cur;
        if (used != 0) {
            const uint64_t room = used >= lim ? 0 : lim - used;
            if (room < least) least = room;
        }
    }
    return least;
}

/* What the process can still get, in bytes, or mex_memory_unknown. */
static inline uint64_t mex_memory_available(void)
{
    const uint64_t system = mex_memory_available_at("");
    const uint64_t limits = mex_memory_limits_room();
    if (system == mex_memory_unknown) return limits == UINT64_MAX ? mex_memory_unknown : limits;
    return limits < system ? limits : system;
}

#elif defined(_WIN32)

static inline uint64_t mex_memory_available(void)
{
    mex_memory_status st = {};
    st.length = (uint32_t)sizeof st;
    if (!GlobalMemoryStatusEx(&st)) return mex_memory_unknown;
    const uint64_t room = team_add_saturating(st.avail_phys, st.avail_page_file);
    const uint64_t virt = st.avail_virtual;
    const uint64_t least = virt < room ? virt : room;
    return least == mex_memory_unknown ? least - 1 : least;
}

#else

static inline uint64_t mex_memory_available(void) { return mex_memory_unknown; }

#endif

/* ---- What a call needs, and the check ------------------------------------- */

/* The bytes a call will hold at once, added up saturating. */
struct mex_memory_need {
    uint64_t bytes;
};

/* A scratch block of count elements of size bytes. */
static inline void mex_need_scratch(mex_memory_need *need, uint64_t count, uint64_t size)
{
    need->bytes = team_add_saturating(need->bytes, team_mul_saturating(count, size));
}

/* An output of count elements of size bytes, with the host's copy of it. */
static inline void mex_need_output(mex_memory_need *need, uint64_t count, uint64_t size)
{
    need->bytes = team_add_saturating(
        need->bytes, team_mul_saturating(team_mul_saturating(count, size), mex_output_copies));
}

/* The host's copy alone of an output of count elements of size bytes, for
 * a need that already holds the output once (the byte count a call gives
 * team_slots_for): nothing in MATLAB, the whole output again in Octave. */
static inline void mex_need_host_copy(mex_memory_need *need, uint64_t count, uint64_t size)
{
    need->bytes = team_add_saturating(
        need->bytes, team_mul_saturating(team_mul_saturating(count, size), mex_output_copies - 1));
}

/* Raises FUNCTION:notEnoughMemory when the need is plainly beyond what the
 * process can get (mex_memory_refuses); the message names the rows form
 * when rows_form is not nullptr (row_bytes_per_node: the bytes of one row's
 * outputs per node, before the host's copy). Call it with the checks,
 * before any scratch or output exists. */
static inline void mex_check_memory(const char *fn, const mex_memory_need *need, const char *rows_form,
                                    uint64_t row_bytes_per_node, uint64_t n)
{
    if (need->bytes <= mex_memory_small) return; /* never refused: no probe */
    const uint64_t available = mex_memory_available();
    if (!mex_memory_refuses(need->bytes, available)) return;
    mex_text t = {{0}, 0};
    mex_memory_message(&t, need->bytes, available, rows_form, row_bytes_per_node, n);
    mex_fail(fn, "", "notEnoughMemory", &t);
}

#endif
