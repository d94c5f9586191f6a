/*
 * mex_run [--cycles K [--keep-team]] MODULE < calls: loads a built MEX
 * module through the stand-in host, checks its two exports, calls it on
 * every call read from standard input and prints the bits of every result.
 *
 * The same source is built for Linux (against the Linux stand-in host, for a
 * .mexa64) and for Windows (against the Windows one, for a .mexw64), so one
 * list of calls gives two outputs that must agree line for line, apart from
 * the release code.
 *
 * Input, whitespace separated, numbers in hex:
 *   call LABEL NLHS            a call with NLHS outputs asked for
 *   double M N v...            an M-by-N double input, M*N 64-bit patterns
 *   doubledims K D1..DK v...   a double input of K > 2 dimensions D1..DK,
 *                              D1*...*DK 64-bit patterns
 *   logical M N b...           an M-by-N logical input, M*N bytes
 *   sparse M N NZ c... r...    an M-by-N sparse double input (stored values
 *   sparselogical M N NZ ...   1 or true): N+1 column starts, NZ row indices
 *   rawdouble M N              an M-by-N double input given after one
 *                              newline as M*N*8 bytes, little-endian
 *   char TEXT                  a 1-by-N char input, TEXT (no blanks) as
 *                              written
 *   end                        makes the call
 * Output: "version REL API", then per call one line
 *   LABEL ok|error:ID blocks=B arrays=A OUT...
 * where B counts the mxCalloc blocks left after the call, A the arrays left
 * once inputs and outputs are destroyed, each OUT (one per plhs slot) is
 * "none" or "double:MxN:v,v,..." / "logical:MxN:b,b,..." / "CLASS:MxN"; an
 * output of more than 4096 elements is given by the FNV-1a hash of its bytes
 * instead ("double:MxN:fnv1a=H"), which no difference of bits escapes in
 * practice; and the line ends with ' warning:ID:"TEXT"' for every warning
 * the call raised, in order. A call that raised an error also writes
 * 'error LABEL ID:"MESSAGE"' to standard error.
 *
 * With --cycles K the module is loaded, called on all the calls, and
 * unloaded K times, as a host that clears the module between uses does:
 * before each unload the host calls the function the module registered with
 * mexAtExit (--keep-team skips that, to show what it prevents). After each
 * cycle a line "cycle C threads loaded=L unloaded=U initial=I" gives the
 * process's thread count after the calls, after the unload, and before the
 * first load; the result lines of every cycle must be the same.
 *
 * With MEX_RUN_REPEAT=R in the environment (R > 1, for benchmarks) every
 * call is made R times, the results of the last one printed, and a line
 * "time LABEL best=S median=S" (seconds) written to standard error.
 */
#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include <sstream>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <tlhelp32.h>

#include "standin_windows.h"
#else
#include <dirent.h>
#include <dlfcn.h>
#include <unistd.h>

#include "standin.h"
#endif

namespace {

using entry_fn = void (*)(int, mxArray **, int, const mxArray **);
using version_fn = void (*)(uint32_t *, uint32_t *);

[[noreturn]] void fail(const std::string &what)
{
    std::fprintf(stderr, "mex_run: %s\n", what.c_str());
    std::exit(2);
}

struct module_entries {
    entry_fn entry;
    version_fn version;
    void *handle;
};

/* The function the module registered with mexAtExit, taken from the host
 * after each call. */
standin_exit_fn exit_function = nullptr;

module_entries load(const char *path)
{
#if defined(_WIN32)
    HMODULE h = LoadLibraryA(path);
    if (!h) fail(std::string("cannot load ") + path + ": error " + std::to_string(GetLastError()));
    auto entry = reinterpret_cast<entry_fn>(reinterpret_cast<void *>(GetProcAddress(h, "mexFunction")));
    auto version = reinterpret_cast<version_fn>(
        reinterpret_cast<void *>(GetProcAddress(h, "mexfilerequiredapiversion")));
#else
    void *h = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!h) fail(std::string("cannot load ") + path + ": " + dlerror());
    auto entry = reinterpret_cast<entry_fn>(dlsym(h, "mexFunction"));
    auto version = reinterpret_cast<version_fn>(dlsym(h, "mexfilerequiredapiversion"));
#endif
    if (!entry) fail(std::string(path) + " does not export mexFunction");
    if (!version) fail(std::string(path) + " does not export mexfilerequiredapiversion");
    return {entry, version, reinterpret_cast<void *>(h)};
}

/* Clears the module as the host does: its exit function first (unless
 * run_exit is false), then the unload. */
void unload(const module_entries &mod, bool run_exit)
{
    if (run_exit && exit_function) exit_function();
    exit_function = nullptr;
#if defined(_WIN32)
    if (!FreeLibrary(static_cast<HMODULE>(mod.handle))) fail("FreeLibrary failed");
#else
    if (dlclose(mod.handle) != 0) fail(std::string("dlclose failed: ") + dlerror());
#endif
}

/* Threads of this process now. */
size_t count_threads()
{
    size_t count = 0;
#if defined(_WIN32)
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snap == INVALID_HANDLE_VALUE) fail("CreateToolhelp32Snapshot failed");
    THREADENTRY32 te;
    te.dwSize = sizeof te;
    const DWORD self = GetCurrentProcessId();
    for (BOOL more = Thread32First(snap, &te); more; more = Thread32Next(snap, &te))
        if (te.th32OwnerProcessID == self) ++count;
    CloseHandle(snap);
#else
    DIR *d = opendir("/proc/self/task");
    if (!d) fail("cannot read /proc/self/task");
    while (const dirent *e = readdir(d))
        if (e->d_name[0] != '.') ++count;
    closedir(d);
#endif
    return count;
}

/* The thread count once it has settled at `want` or below, or after about a
 * second: a thread that was joined can take a moment to leave the list. */
size_t count_threads_settled(size_t want)
{
    size_t now = count_threads();
    for (int i = 0; i < 100 && now > want; ++i) {
#if defined(_WIN32)
        Sleep(10);
#else
        usleep(10000);
#endif
        now = count_threads();
    }
    return now;
}

/* Runs mexFunction; false and the error's identifier and message when it
 * raised one. */
bool call_module(entry_fn entry, int nlhs, mxArray **plhs, int nrhs, const mxArray **prhs,
                 std::string &error_id, std::string &error_msg)
{
#if defined(_WIN32)
    char id[256], msg[1024];
    if (standin_call(entry, nlhs, plhs, nrhs, prhs, id, sizeof id, msg, sizeof msg) == 0) return true;
    error_id = id;
    error_msg = msg;
    return false;
#else
    try {
        entry(nlhs, plhs, nrhs, prhs);
        return true;
    } catch (const standin::mex_error &e) {
        error_id = e.id;
        error_msg = e.what();
        return false;
    }
#endif
}

uint64_t hex(const std::string &token)
{
    char *end = nullptr;
    const unsigned long long v = std::strtoull(token.c_str(), &end, 16);
    if (token.empty() || *end) fail("not a hex number: " + token);
    return v;
}

std::string next(std::istream &in)
{
    std::string t;
    if (!(in >> t)) fail("unexpected end of input");
    return t;
}

mxArray *read_sparse(std::istream &in, bool is_double)
{
    const size_t m = hex(next(in)), n = hex(next(in)), nz = hex(next(in));
    mxArray *a = standin_create_sparse(is_double ? STANDIN_DOUBLE : STANDIN_LOGICAL, m, n, nz);
    mwIndex *jc = mxGetJc(a), *ir = mxGetIr(a);
    for (size_t k = 0; k <= n; ++k) jc[k] = hex(next(in));
    if (jc[n] > nz) fail("sparse input: more entries than room");
    for (size_t e = 0; e < nz; ++e) ir[e] = hex(next(in));
    auto *bytes = static_cast<unsigned char *>(standin_data(a));
    for (size_t e = 0; e < nz; ++e) {
        if (is_double) {
            const double one = 1.0;
            std::memcpy(bytes + 8 * e, &one, 8);
        } else {
            bytes[e] = 1;
        }
    }
    return a;
}

mxArray *read_raw(std::istream &in)
{
    const size_t m = hex(next(in)), n = hex(next(in));
    if (in.get() != '\n') fail("rawdouble: no newline before the data");
    mxArray *a = standin_create_full(STANDIN_DOUBLE, m, n, false);
    in.read(static_cast<char *>(standin_data(a)), static_cast<std::streamsize>(8 * m * n));
    if (!in) fail("rawdouble: data ends early");
    return a;
}

mxArray *read_dims(std::istream &in)
{
    const size_t k = hex(next(in));
    if (k < 3 || k > 8) fail("doubledims: not 3 to 8 dimensions");
    std::vector<size_t> dims(k);
    for (size_t &d : dims) d = hex(next(in));
    mxArray *a = standin_create_full_dims(STANDIN_DOUBLE, k, dims.data(), false);
    auto *bytes = static_cast<unsigned char *>(standin_data(a));
    for (size_t i = 0; i < mxGetM(a) * mxGetN(a); ++i) {
        const uint64_t v = hex(next(in));
        std::memcpy(bytes + 8 * i, &v, 8);
    }
    return a;
}

mxArray *read_input(std::istream &in, const std::string &kind)
{
    if (kind == "sparse" || kind == "sparselogical") return read_sparse(in, kind == "sparse");
    if (kind == "rawdouble") return read_raw(in);
    if (kind == "doubledims") return read_dims(in);
    if (kind == "char") {
        const std::string t = next(in);
        mxArray *a = standin_create_full(STANDIN_CHAR, 1, t.size(), false);
        for (size_t i = 0; i < t.size(); ++i) {
            const uint16_t c = static_cast<unsigned char>(t[i]);
            std::memcpy(static_cast<unsigned char *>(standin_data(a)) + 2 * i, &c, 2);
        }
        return a;
    }
    const size_t m = hex(next(in)), n = hex(next(in));
    const bool is_double = kind == "double";
    if (!is_double && kind != "logical") fail("unknown input class: " + kind);
    mxArray *a = standin_create_full(is_double ? STANDIN_DOUBLE : STANDIN_LOGICAL, m, n, false);
    auto *bytes = static_cast<unsigned char *>(standin_data(a));
    for (size_t i = 0; i < m * n; ++i) {
        const uint64_t v = hex(next(in));
        if (is_double)
            std::memcpy(bytes + 8 * i, &v, 8);
        else
            bytes[i] = static_cast<unsigned char>(v);
    }
    return a;
}

std::string describe(const mxArray *a)
{
    if (!a) return "none";
    char buf[32];
    const size_t m = mxGetM(a), n = mxGetN(a);
    std::snprintf(buf, sizeof buf, ":%zux%zu", m, n);
    std::string s = std::string(mxGetClassName(a)) + buf;
    const auto *bytes = static_cast<const unsigned char *>(standin_data(a));
    if (mxIsComplex(a) || mxIsSparse(a)) return s + ":unprintable";
    const bool is_double = mxIsDouble(a);
    if (!is_double && !mxIsLogical(a)) return s;
    if (m * n > 4096) {
        uint64_t h = 0xcbf29ce484222325u;
        for (size_t i = 0; i < m * n * (is_double ? 8 : 1); ++i) {
            h ^= bytes[i];
            h *= 0x100000001b3u;
        }
        std::snprintf(buf, sizeof buf, ":fnv1a=%016" PRIx64, h);
        return s + buf;
    }
    for (size_t i = 0; i < m * n; ++i) {
        if (is_double) {
            uint64_t v;
            std::memcpy(&v, bytes + 8 * i, 8);
            std::snprintf(buf, sizeof buf, "%016" PRIx64, v);
        } else {
            std::snprintf(buf, sizeof buf, "%02x", bytes[i]);
        }
        s += (i == 0 ? ":" : ",");
        s += buf;
    }
    return s;
}

/* Runs every call of the input on the module and prints a line for each. */
void run_calls(const module_entries &mod, std::istream &in)
{
    std::string token;
    while (in >> token) {
        if (token != "call") fail("expected call, got " + token);
        const std::string label = next(in);
        const int nlhs = static_cast<int>(hex(next(in)));
        std::vector<mxArray *> inputs;
        for (std::string t = next(in); t != "end"; t = next(in)) inputs.push_back(read_input(in, t));

        /* plhs has exactly max(nlhs, 1) slots, as the host provides. */
        const size_t room = nlhs > 0 ? static_cast<size_t>(nlhs) : 1;
        std::vector<mxArray *> plhs(room, nullptr);
        std::vector<const mxArray *> prhs(inputs.begin(), inputs.end());
        std::string error_id, error_msg;
        const char *repeat_env = std::getenv("MEX_RUN_REPEAT");
        const long repeat = repeat_env ? std::max(1L, std::strtol(repeat_env, nullptr, 10)) : 1;
        std::vector<double> seconds;
        bool ok = false;
        for (long r = 0; r < repeat; ++r) {
            if (r > 0) {
                for (mxArray *&o : plhs) {
                    mxDestroyArray(o);
                    o = nullptr;
                }
                standin_free_outstanding();
            }
            const auto start = std::chrono::steady_clock::now();
            standin_clear_warnings();
            standin_begin_call();
            ok = call_module(mod.entry, nlhs, plhs.data(), static_cast<int>(prhs.size()),
                             prhs.empty() ? nullptr : prhs.data(), error_id, error_msg);
            standin_end_call();
            seconds.push_back(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            if (standin_exit_fn f = standin_take_exit_function()) exit_function = f;
            if (!ok) break;
        }
        if (repeat > 1) {
            std::sort(seconds.begin(), seconds.end());
            std::fprintf(stderr, "time %s best=%.6f median=%.6f\n", label.c_str(), seconds.front(),
                         seconds[seconds.size() / 2]);
        }
        if (!ok) {
            plhs.assign(room, nullptr); /* destroyed with the failed call */
            std::fprintf(stderr, "error %s %s:\"%s\"\n", label.c_str(), error_id.c_str(),
                         error_msg.c_str());
        }
        const size_t blocks = standin_outstanding_blocks();
        standin_free_outstanding();

        std::string outs;
        for (mxArray *o : plhs) outs += " " + describe(o);
        for (size_t w = 0; w < standin_warning_count(); ++w)
            outs +=
                std::string(" warning:") + standin_warning_id(w) + ":\"" + standin_warning_text(w) + "\"";
        for (mxArray *o : plhs) mxDestroyArray(o);
        for (mxArray *i : inputs) mxDestroyArray(i);
        std::printf("%s %s blocks=%zu arrays=%zu%s\n", label.c_str(),
                    ok ? "ok" : ("error:" + error_id).c_str(), blocks, standin_live_arrays(),
                    outs.c_str());
    }
}

}  // namespace

int main(int argc, char **argv)
{
    long cycles = 0;
    bool run_exit = true;
    int a = 1;
    for (; a < argc - 1; ++a) {
        if (std::strcmp(argv[a], "--cycles") == 0 && a + 2 < argc)
            cycles = std::strtol(argv[++a], nullptr, 10);
        else if (std::strcmp(argv[a], "--keep-team") == 0)
            run_exit = false;
        else
            break;
    }
    if (a != argc - 1 || (cycles < 1 && a != 1))
        fail("usage: mex_run [--cycles K [--keep-team]] MODULE < calls");
#if defined(_WIN32)
    _setmode(_fileno(stdout), _O_BINARY); /* "\n", as on Linux */
    _setmode(_fileno(stdin), _O_BINARY);  /* rawdouble data as it is */
    _setmode(_fileno(stderr), _O_BINARY); /* the error lines, compared with Linux ones */
#endif
    const char *path = argv[a];
    if (cycles == 0) {
        const module_entries mod = load(path);
        uint32_t rel = 0, api = 0;
        mod.version(&rel, &api);
        std::printf("version %08" PRIx32 " %08" PRIx32 "\n", rel, api);
        run_calls(mod, std::cin);
        return 0;
    }

    std::ostringstream all;
    all << std::cin.rdbuf();
    const std::string calls = all.str();
    const size_t initial = count_threads();
    for (long c = 1; c <= cycles; ++c) {
        const module_entries mod = load(path);
        uint32_t rel = 0, api = 0;
        mod.version(&rel, &api);
        std::printf("version %08" PRIx32 " %08" PRIx32 "\n", rel, api);
        std::istringstream in(calls);
        run_calls(mod, in);
        const size_t loaded = count_threads();
        unload(mod, run_exit);
        const size_t unloaded = run_exit ? count_threads_settled(initial) : count_threads();
        std::printf("cycle %ld threads loaded=%zu unloaded=%zu initial=%zu\n", c, loaded, unloaded,
                    initial);
        std::fflush(stdout);
    }
    return 0;
}
