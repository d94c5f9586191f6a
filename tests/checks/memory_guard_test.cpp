// The memory guard in every module that has an n-by-n output or large
// scratch, through the stand-in host: a call that plainly cannot be held
// raises NAME:notEnoughMemory with its figures and creates nothing (no
// mxCalloc block taken, no output, nothing for the host to clean up), and
// the next call works. Two ways to be too large: a call of terabytes on an
// empty network of millions of nodes, and, in a child process, a call of
// tens of MB under an address-space limit a few MB above what the child
// maps.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "standin/mex_loader.h"
#include "team_size.h"

using namespace standin;

namespace {

const mex_module &module(const std::string &name)
{
    static std::map<std::string, std::unique_ptr<mex_module>> loaded;
    std::unique_ptr<mex_module> &m = loaded[name];
    if (!m) m.reset(new mex_module(module_path("matlab", name + ".mexa64")));
    return *m;
}

array_ptr empty_network(size_t n) { return array_ptr(standin_create_sparse(STANDIN_DOUBLE, n, n, 0)); }

array_ptr filled(size_t m, size_t n, double v)
{
    array_ptr a(standin_create_full(STANDIN_DOUBLE, m, n, false));
    double *x = static_cast<double *>(standin_data(a.get()));
    for (size_t i = 0; i < m * n; ++i) x[i] = v;
    return a;
}

array_ptr one_to(size_t n)
{
    array_ptr a(standin_create_full(STANDIN_DOUBLE, 1, n, false));
    double *x = static_cast<double *>(standin_data(a.get()));
    for (size_t i = 0; i < n; ++i) x[i] = (double)(i + 1);
    return a;
}

// The refusal and nothing left behind; "" when so, else what went wrong.
// The checks before the guard may take and give back blocks of at most
// check_bytes at once (order's flags, the one-way test's transposed links:
// O(n + links), none of them n-by-n).
std::string refused_cleanly(const call_result &r, const std::string &fn, const std::string &message,
                            size_t check_bytes = 0)
{
    if (!r.failed) return "the call was not refused";
    if (r.error_id != fn + ":notEnoughMemory") return "raised " + r.error_id + ": " + r.error_message;
    if (!std::regex_match(r.error_message, std::regex(message))) return "message: " + r.error_message;
    if (r.scratch_peak_bytes > check_bytes || (check_bytes == 0 && r.scratch_blocks != 0) ||
        r.blocks_left != 0 || r.blocks_freed_by_host != 0 || r.arrays_destroyed_by_host != 0 ||
        r.wrote_output_then_failed)
        return "it took memory before the refusal";
    for (const auto &o : r.outputs)
        if (o) return "it set an output";
    return "";
}

TEST(MemoryGuard, TerabyteCallsAreRefusedBeforeAnything)
{
    const size_t n = 3000000;
    array_ptr G = empty_network(n);
    array_ptr W = empty_network(n);
    array_ptr sources = filled(1, 1000000, 7);
    const size_t live = standin_live_arrays();
    // P: 3e6 * 3e6 doubles = 72 TB.
    EXPECT_EQ(
        refused_cleanly(module("hop_distances").call(1, {G.get()}), "hop_distances",
                        "This call needs 72\\.0 TB; about [0-9.]+ [KMGT]?B available; the rows form "
                        "hop_distances\\(G, sources\\) needs 8 n bytes per row \\(24\\.0 MB at "
                        "n = 3000000\\)\\."),
        "");
    // The rows of a million sources (repeats allowed): 24 TB.
    EXPECT_EQ(refused_cleanly(module("minhop_avglen_fast").call(1, {G.get(), W.get(), sources.get()}),
                              "minhop_avglen_fast",
                              "This call needs 24\\.[0-9] TB; about [0-9.]+ [KMGT]?B available; the rows "
                              "form minhop_avglen_fast\\(G, W, sources\\) needs 8 n bytes per row "
                              "\\(24\\.0 MB at n = 3000000\\)\\."),
              "");
    // shortest_lengths: all pairs, D and H (16 bytes per pair, 144 TB), and
    // the million rows of D alone.
    EXPECT_EQ(
        refused_cleanly(module("shortest_lengths").call(2, {G.get(), W.get()}), "shortest_lengths",
                        "This call needs 144\\.[0-9] TB; about [0-9.]+ [KMGT]?B available; the rows "
                        "form shortest_lengths\\(G, W, sources\\) needs 16 n bytes per row "
                        "\\(48\\.0 MB at n = 3000000\\)\\."),
        "");
    EXPECT_EQ(refused_cleanly(module("shortest_lengths").call(1, {G.get(), W.get(), sources.get()}),
                              "shortest_lengths",
                              "This call needs 24\\.[0-9] TB; about [0-9.]+ [KMGT]?B available; the rows "
                              "form shortest_lengths\\(G, W, sources\\) needs 8 n bytes per row "
                              "\\(24\\.0 MB at n = 3000000\\)\\."),
              "");
    EXPECT_EQ(standin_live_arrays(), live);
    // The session goes on: the same module on a call it can hold.
    array_ptr small = empty_network(3);
    const call_result ok = module("hop_distances").call(1, {small.get()});
    ASSERT_FALSE(ok.failed) << ok.error_message;
    EXPECT_EQ(ok.blocks_left, 0u);
}

#if !defined(__SANITIZE_ADDRESS__)
// Runs a call in a child under an address-space limit `extra` bytes above
// what the child maps; the child's exit status is 0 when the call was
// refused cleanly (what went wrong is printed otherwise), 1 if not.
int refused_under_limit(const std::string &fn, const std::vector<const mxArray *> &in, uint64_t extra,
                        const std::string &message, size_t check_bytes = 0)
{
    const mex_module &m = module(fn);  // loaded before the limit
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        const uint64_t used = team_address_space_used();
        struct rlimit as = {(rlim_t)(used + extra), (rlim_t)(used + extra)};
        if (used == 0 || setrlimit(RLIMIT_AS, &as) != 0) _exit(2);
        const std::string what = refused_cleanly(m.call(1, in), fn, message, check_bytes);
        if (!what.empty()) std::fprintf(stderr, "%s: %s\n", fn.c_str(), what.c_str());
        _exit(what.empty() ? 0 : 1);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST(MemoryGuard, CallsBeyondTheAddressSpaceLimitAreRefused)
{
    // n = 2000: every n-by-n output is 32 MB (beyond the 16 MiB below
    // which no call is refused), the limit leaves 8 MB.
    const size_t n = 2000;
    const uint64_t room = 8ull << 20;
    array_ptr G = empty_network(n);
    array_ptr W = filled(n, n, 1);
    array_ptr P = filled(n, n, toolbox_testing::Inf_);
    double *p = static_cast<double *>(standin_data(P.get()));
    for (size_t i = 0; i < n; ++i) p[i + i * n] = 0;
    array_ptr order = one_to(n);
    const std::string hint =
        "; the rows form minhop_avglen_fast\\(G, W, sources\\) needs 8 n bytes per "
        "row \\(16\\.0 KB at n = 2000\\)\\.";
    const std::string needs = "This call needs 3[2-9]\\.[0-9] MB; about [0-9.]+ [KM]B available";
    EXPECT_EQ(refused_under_limit("minhop_avglen", {G.get(), W.get(), P.get(), order.get()}, room,
                                  needs + hint, 24 * (n + 1)),
              0);
    EXPECT_EQ(refused_under_limit("minhop_avglen_fast", {G.get(), W.get(), P.get(), order.get()}, room,
                                  needs + hint, 24 * (n + 1)),
              0);
    EXPECT_EQ(refused_under_limit("greedy_hoplen", {G.get(), W.get()}, room, needs + "\\."), 0);
    // greedy_routes: R of 2000 targets, 32 MB.
    array_ptr X = filled(n, 1, 0.5), eu = text("euclidean"), tg = text("targets");
    EXPECT_EQ(refused_under_limit("greedy_routes", {G.get(), X.get(), eu.get(), tg.get(), order.get()},
                                  room, needs + "\\."),
              0);
    EXPECT_EQ(refused_under_limit("hop_distances", {G.get()}, room,
                                  needs + "; the rows form hop_distances\\(G, sources\\) needs 8 n bytes "
                                          "per row \\(16\\.0 KB at n = 2000\\)\\."),
              0);
    // minhop_avglen_cost has no large output, but each slot of its scratch
    // holds the links three times over: on the complete network (4e6
    // links) one slot is far beyond 64 MB, while the one-way check before
    // the guard (8 bytes a link, given back) fits.
    std::vector<std::vector<uint64_t>> all(n);
    for (size_t k = 0; k < n; ++k)
        for (size_t i = 0; i < n; ++i)
            if (i != k) all[k].push_back(i);
    array_ptr K = sparse_pattern(n, all);
    EXPECT_EQ(
        refused_under_limit("minhop_avglen_cost", {K.get(), W.get(), P.get(), order.get()}, 64ull << 20,
                            "This call needs [0-9.]+ MB; about [0-9.]+ MB available\\.",
                            8 * n * (n - 1) + 24 * (n + 1)),
        0);
    // The rows form: 2000 rows of 2000 nodes, 32 MB.
    array_ptr sparse_W = empty_network(n);
    array_ptr sources = one_to(2000);
    EXPECT_EQ(refused_under_limit("minhop_avglen_fast", {G.get(), sparse_W.get(), sources.get()}, room,
                                  needs + hint),
              0);
}
#endif

}  // namespace
