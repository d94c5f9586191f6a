/*
 * mex_run MODULE < calls: loads a built MEX module through the stand-in
 * host, checks its two exports, calls it on every call read from standard
 * input and prints the bits of every result.
 *
 * The same source is built for Linux (against the Linux stand-in host, for a
 * .mexa64) and for Windows (against the Windows one, for a .mexw64), so one
 * list of calls gives two outputs that must agree line for line, apart from
 * the release code.
 *
 * Input, whitespace separated, numbers in hex:
 *   call LABEL NLHS            a call with NLHS outputs asked for
 *   double M N v...            an M-by-N double input, M*N 64-bit patterns
 *   logical M N b...           an M-by-N logical input, M*N bytes
 *   end                        makes the call
 * Output: "version REL API", then per call one line
 *   LABEL ok|error:ID blocks=B arrays=A OUT...
 * where B counts the mxCalloc blocks left after the call, A the arrays left
 * once inputs and outputs are destroyed, and each OUT (one per plhs slot) is
 * "none" or "double:MxN:v,v,..." / "logical:MxN:b,b,..." / "CLASS:MxN".
 */
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "standin_windows.h"
#else
#include <dlfcn.h>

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
};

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
    return {entry, version};
}

/* Runs mexFunction; false and the error's identifier when it raised one. */
bool call_module(entry_fn entry, int nlhs, mxArray **plhs, int nrhs, const mxArray **prhs,
                 std::string &error_id)
{
#if defined(_WIN32)
    char id[256], msg[1024];
    if (standin_call(entry, nlhs, plhs, nrhs, prhs, id, sizeof id, msg, sizeof msg) == 0) return true;
    error_id = id;
    return false;
#else
    try {
        entry(nlhs, plhs, nrhs, prhs);
        return true;
    } catch (const standin::mex_error &e) {
        error_id = e.id;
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

mxArray *read_input(std::istream &in, const std::string &kind)
{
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

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) fail("usage: mex_run MODULE < calls");
#if defined(_WIN32)
    _setmode(_fileno(stdout), _O_BINARY); /* "\n", as on Linux */
#endif
    const module_entries mod = load(argv[1]);
    uint32_t rel = 0, api = 0;
    mod.version(&rel, &api);
    std::printf("version %08" PRIx32 " %08" PRIx32 "\n", rel, api);

    std::string token;
    while (std::cin >> token) {
        if (token != "call") fail("expected call, got " + token);
        const std::string label = next(std::cin);
        const int nlhs = static_cast<int>(hex(next(std::cin)));
        std::vector<mxArray *> inputs;
        for (std::string t = next(std::cin); t != "end"; t = next(std::cin))
            inputs.push_back(read_input(std::cin, t));

        /* plhs has exactly max(nlhs, 1) slots, as the host provides. */
        const size_t room = nlhs > 0 ? static_cast<size_t>(nlhs) : 1;
        std::vector<mxArray *> plhs(room, nullptr);
        std::vector<const mxArray *> prhs(inputs.begin(), inputs.end());
        std::string error_id;
        standin_begin_call();
        const bool ok = call_module(mod.entry, nlhs, plhs.data(), static_cast<int>(prhs.size()),
                                    prhs.empty() ? nullptr : prhs.data(), error_id);
        standin_end_call();
        if (!ok) plhs.assign(room, nullptr); /* destroyed with the failed call */
        const size_t blocks = standin_outstanding_blocks();
        standin_free_outstanding();

        std::string outs;
        for (mxArray *o : plhs) outs += " " + describe(o);
        for (mxArray *o : plhs) mxDestroyArray(o);
        for (mxArray *i : inputs) mxDestroyArray(i);
        std::printf("%s %s blocks=%zu arrays=%zu%s\n", label.c_str(),
                    ok ? "ok" : ("error:" + error_id).c_str(), blocks, standin_live_arrays(),
                    outs.c_str());
    }
    return 0;
}
