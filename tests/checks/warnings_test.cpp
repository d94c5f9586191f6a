// The warnings of the modules through the stand-in host: sel_quot_avg warns
// sel_quot_avg:sizeMismatch, once, saying what is read, whenever an input is
// not n-by-n (n the column count of A), returns the same bits as without
// the warning, and warns for nothing else; the all-pairs path means
// (minhop_avglen, minhop_avglen_cost, minhop_avglen_fast(G, W, P, order))
// warn FUNCTION:oneWayLinks, once, when G is not symmetric in its pattern,
// counting its one-way links and naming the first, while the rows form,
// which gives every direction, does not warn. Turned into an error, a
// warning ends the call before anything is created.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "standin/mex_loader.h"

using namespace standin;

namespace {

const mex_module &sel_quot_avg()
{
    static mex_module m(module_path("matlab", "sel_quot_avg.mexa64"));
    return m;
}

struct dims {
    size_t m, n;
};

struct sel_case {
    dims a, b, c, mask;
    const char *warning;  // the text, or null: no warning
};

// Inputs of the given shapes, filled with 1, 2, 3, ... (A), 2, 3, ... (B),
// 1, 1.5, 2, ... (C) and a mask that selects every other element.
struct sel_inputs {
    array_ptr A, B, C, M;
    explicit sel_inputs(const sel_case &k)
    {
        auto fill = [](dims d, double first, double step) {
            std::vector<double> v(d.m * d.n);
            for (size_t i = 0; i < v.size(); ++i) v[i] = first + step * double(i);
            return dense(d.m, d.n, v);
        };
        A = fill(k.a, 1, 1), B = fill(k.b, 2, 1), C = fill(k.c, 1, 0.5);
        std::vector<uint8_t> bytes(k.mask.m * k.mask.n);
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = i % 2 == 0;
        M = logical(k.mask.m, k.mask.n, bytes);
    }
    std::vector<const mxArray *> all() const { return {A.get(), B.get(), C.get(), M.get()}; }
};

// The definition over the first n*n elements, row by row.
void expect_means(const sel_inputs &in, const call_result &r)
{
    const size_t n = mxGetN(in.A.get());
    const double *A = mxGetPr(in.A.get()), *B = mxGetPr(in.B.get()), *C = mxGetPr(in.C.get());
    const uint8_t *M = mxGetLogicals(in.M.get());
    double sa = 0, sb = 0, count = 0;
    for (size_t row = 0; row < n; ++row)
        for (size_t col = 0; col < n; ++col)
            if (M[row + col * n]) {
                count += 1.0;
                sa += A[row + col * n] / C[row + col * n];
                sb += B[row + col * n] / C[row + col * n];
            }
    ASSERT_TRUE(r.outputs.at(0) && r.outputs.at(1));
    EXPECT_EQ(bits(scalar(r.outputs[0].get())), bits(sa / count));
    EXPECT_EQ(bits(scalar(r.outputs[1].get())), bits(sb / count));
}

const sel_case cases[] = {
    {{4, 4}, {4, 4}, {4, 4}, {4, 4}, nullptr},
    {{0, 0}, {0, 0}, {0, 0}, {0, 0}, nullptr},
    {{4, 4}, {3, 4}, {4, 4}, {4, 4}, nullptr},  // BTooSmall: an error, no warning
    {{4, 4}, {3, 6}, {4, 4}, {4, 4},
     "B is 3-by-6 but A is 4-by-4; B is read as its first 16 elements in column order."},
    {{4, 4}, {4, 4}, {16, 1}, {4, 4},
     "C is 16-by-1 but A is 4-by-4; C is read as its first 16 elements in column order."},
    {{4, 4}, {4, 4}, {4, 4}, {1, 17},
     "M is 1-by-17 but A is 4-by-4; M is read as its first 16 elements in column order."},
    {{3, 2}, {2, 2}, {2, 2}, {2, 2},
     "A is 3-by-2, not square; A is read as its first 4 elements in column order, as 2-by-2 (n is the "
     "column count of A)."},
    // A not square, and the others of A's shape: each is named.
    {{3, 2}, {3, 2}, {2, 2}, {4, 1},
     "A is 3-by-2, not square; A is read as its first 4 elements in column order, as 2-by-2 (n is the "
     "column count of A); B is 3-by-2; B is read as its first 4 elements in column order; M is 4-by-1; M is "
     "read as its first 4 elements in column order."},
    {{2, 0}, {1, 1}, {0, 0}, {0, 3},
     "A is 2-by-0, not square; A is read as its first 0 elements in column order, as 0-by-0 (n is the "
     "column count of A); B is 1-by-1; B is read as its first 0 elements in column order; M is 0-by-3; M is "
     "read as its first 0 elements in column order."},
};

}  // namespace

TEST(SelQuotAvgWarning, SaysWhatIsReadOnceAndKeepsTheBits)
{
    for (const sel_case &k : cases) {
        const sel_inputs in(k);
        SCOPED_TRACE(k.warning ? k.warning : "no warning");
        call_result r = sel_quot_avg().call(2, in.all());
        const bool too_small = k.b.m * k.b.n < k.a.n * k.a.n;
        if (too_small) {
            EXPECT_TRUE(r.failed);
            EXPECT_EQ(r.error_id, "sel_quot_avg:BTooSmall");
            EXPECT_TRUE(r.warnings.empty());
            continue;
        }
        ASSERT_FALSE(r.failed) << r.error_id << ": " << r.error_message;
        expect_means(in, r);
        if (!k.warning) {
            EXPECT_TRUE(r.warnings.empty());
            continue;
        }
        ASSERT_EQ(r.warnings.size(), 1u);
        EXPECT_EQ(r.warnings[0].first, "sel_quot_avg:sizeMismatch");
        EXPECT_EQ(r.warnings[0].second, k.warning);
    }
}

TEST(SelQuotAvgWarning, AsAnErrorItEndsTheCallBeforeAnythingIsCreated)
{
    standin_warning_as_error("sel_quot_avg:sizeMismatch", true);
    for (const sel_case &k : cases) {
        if (!k.warning) continue;
        const sel_inputs in(k);
        SCOPED_TRACE(k.warning);
        const size_t live = standin_live_arrays();
        call_result r = sel_quot_avg().call(2, in.all());
        EXPECT_TRUE(r.failed);
        EXPECT_EQ(r.error_id, "sel_quot_avg:sizeMismatch");
        EXPECT_EQ(r.error_message, k.warning);
        EXPECT_EQ(r.blocks_freed_by_host, 0u);
        EXPECT_EQ(r.arrays_destroyed_by_host, 0u);
        EXPECT_FALSE(r.wrote_output_then_failed);
        EXPECT_EQ(standin_live_arrays(), live);
    }
    // Calls of the right shapes are not affected.
    const sel_inputs good(cases[0]);
    call_result r = sel_quot_avg().call(2, good.all());
    standin_warning_as_error("sel_quot_avg:sizeMismatch", false);
    ASSERT_FALSE(r.failed) << r.error_id;
    expect_means(good, r);
}

namespace {

const mex_module &path_module(const std::string &name)
{
    static mex_module avglen(module_path("matlab", "minhop_avglen.mexa64"));
    static mex_module cost(module_path("matlab", "minhop_avglen_cost.mexa64"));
    static mex_module fast(module_path("matlab", "minhop_avglen_fast.mexa64"));
    return name == "minhop_avglen" ? avglen : name == "minhop_avglen_cost" ? cost : fast;
}

// The warning's text for a G of n nodes with these one-way links (a -> b
// stored as G(b, a) with no G(a, b), 1-based), the first in column order
// first; all_pairs is the form that warns.
std::string one_way_text(size_t n, const std::vector<std::pair<size_t, size_t>> &one_way, const std::string &all_pairs)
{
    const std::string a = std::to_string(one_way[0].first), b = std::to_string(one_way[0].second);
    const size_t k = one_way.size();
    return "G is not symmetric: " + std::to_string(k) + (k == 1 ? " link goes" : " links go") + " one way only (" +
           (k == 1 ? "" : "the first: ") + a + " -> " + b + ", stored as G(" + b + ", " + a + ") with no G(" + a +
           ", " + b + ")); " + all_pairs +
           " measures each pair from one end only and may give NaN for a pair joined both ways; the rows form "
           "minhop_avglen_fast(G, W, 1:" + std::to_string(n) + ") gives every direction.";
}

}  // namespace

// Links 1 -> 4, 2 -> 3, 2 -> 4, 3 -> 1, 4 -> 2: every pair is joined both
// ways, but only 2 <-> 4 is a link both ways.
TEST(OneWayLinks, EachAllPairsFormWarnsOnceBeforeAnyWork)
{
    const size_t n = 4;
    auto G = sparse_pattern(n, {{3}, {2, 3}, {0}, {1}});
    // W(a, b) weighs a -> b; P(a, b) the hops from a to b.
    auto W = dense_square(n, toolbox_testing::by_rows(n, {0, 0, 0, 1,  //
                                                           0, 0, 2, 4,  //
                                                           3, 0, 0, 0,  //
                                                           0, 6, 0, 0}));
    auto P = dense_square(n, toolbox_testing::by_rows(n, {0, 2, 3, 1,  //
                                                           2, 0, 1, 1,  //
                                                           1, 3, 0, 2,  //
                                                           3, 1, 2, 0}));
    auto order = row_vector({1, 2, 3, 4}), all = row_vector({1, 2, 3, 4});
    const std::vector<std::pair<size_t, size_t>> one_way = {{1, 4}, {2, 3}, {3, 1}};
    struct form {
        const char *fn;
        std::vector<const mxArray *> in;
        int nlhs;
        const char *all_pairs;
    } forms[] = {
        {"minhop_avglen", {G.get(), W.get(), P.get(), order.get()}, 1, "minhop_avglen(G, W, P, order)"},
        {"minhop_avglen_cost", {G.get(), W.get(), P.get(), order.get()}, 3, "minhop_avglen(G, W, P, order)"},
        {"minhop_avglen_cost", {G.get(), P.get(), order.get()}, 1, "minhop_avglen(G, W, P, order)"},
        {"minhop_avglen_fast", {G.get(), W.get(), P.get(), order.get()}, 1, "minhop_avglen_fast(G, W, P, order)"},
    };
    for (const form &f : forms) {
        SCOPED_TRACE(std::string(f.fn) + " with " + std::to_string(f.in.size()) + " inputs");
        const std::string id = std::string(f.fn) + ":oneWayLinks";
        call_result r = path_module(f.fn).call(f.nlhs, f.in);
        ASSERT_FALSE(r.failed) << r.error_id << ": " << r.error_message;
        ASSERT_EQ(r.warnings.size(), 1u);
        EXPECT_EQ(r.warnings[0].first, id);
        EXPECT_EQ(r.warnings[0].second, one_way_text(n, one_way, f.all_pairs));
        EXPECT_EQ(r.blocks_left, 0u);
        // As an error: the call ends there, its scratch given back before
        // the warning, nothing created.
        const size_t live = standin_live_arrays();
        standin_warning_as_error(id.c_str(), true);
        call_result e = path_module(f.fn).call(f.nlhs, f.in);
        standin_warning_as_error(id.c_str(), false);
        EXPECT_TRUE(e.failed);
        EXPECT_EQ(e.error_id, id);
        EXPECT_EQ(e.error_message, r.warnings[0].second);
        EXPECT_EQ(e.outputs.at(0), nullptr);
        EXPECT_EQ(e.blocks_freed_by_host, 0u);
        EXPECT_EQ(e.arrays_destroyed_by_host, 0u);
        EXPECT_EQ(e.blocks_left, 0u);
        EXPECT_EQ(standin_live_arrays(), live);
    }
    // The rows form gives every direction, and does not warn: 2 -> 3 is the
    // link of length 2, 3 -> 2 the path 3 -> 1 -> 4 -> 2 of length 10.
    call_result rows = path_module("minhop_avglen_fast").call(1, {G.get(), W.get(), all.get()});
    ASSERT_FALSE(rows.failed) << rows.error_id << ": " << rows.error_message;
    EXPECT_TRUE(rows.warnings.empty());
    const double *R = mxGetPr(rows.outputs.at(0).get());
    EXPECT_EQ(bits(R[1 + 2 * n]), bits(2.0));
    EXPECT_EQ(bits(R[2 + 1 * n]), bits(10.0));
}

// Random graphs, directed or made symmetric, with columns unsorted and
// entries stored twice: the warning's count and first link against a plain
// count over the set of links.
TEST(OneWayLinks, CountsEveryOneWayLinkOnceOnRandomGraphs)
{
    std::mt19937_64 rng(27);
    size_t warned = 0, quiet = 0;
    for (int trial = 0; trial < 300; ++trial) {
        const size_t n = 1 + rng() % 30;
        const double density = double(rng() % 100) / 400.0;
        std::vector<std::vector<uint64_t>> cols(n);
        for (size_t k = 0; k < n; ++k)
            for (size_t i = 0; i < n; ++i)
                if (double(rng() % 1000) < 1000.0 * density) cols[k].push_back(i);
        if (trial % 3 == 0)  // symmetric: each entry mirrored
            for (size_t k = 0; k < n; ++k)
                for (size_t e = 0, count = cols[k].size(); e < count; ++e) cols[cols[k][e]].push_back(k);
        for (auto &c : cols) {
            if (!c.empty() && rng() % 4 == 0) c.push_back(c[rng() % c.size()]);  // stored twice
            std::shuffle(c.begin(), c.end(), rng);
        }
        std::set<std::pair<uint64_t, uint64_t>> links;  // (to, from)
        for (size_t k = 0; k < n; ++k)
            for (uint64_t i : cols[k]) links.insert({i, k});
        std::vector<std::pair<size_t, size_t>> one_way;
        for (size_t k = 0; k < n; ++k) {
            std::set<uint64_t> seen;
            for (uint64_t i : cols[k])
                if (!links.count({k, i}) && seen.insert(i).second) one_way.push_back({k + 1, i + 1});
        }
        auto G = sparse_pattern(n, cols);
        auto P = dense_square(n, std::vector<double>(n * n, 0.0));
        std::vector<double> o(n);
        for (size_t i = 0; i < n; ++i) o[i] = double(n - i);
        auto order = row_vector(o);
        SCOPED_TRACE("trial " + std::to_string(trial));
        call_result r = path_module("minhop_avglen").call(1, {G.get(), P.get(), P.get(), order.get()});
        ASSERT_FALSE(r.failed) << r.error_id << ": " << r.error_message;
        if (one_way.empty()) {
            EXPECT_TRUE(r.warnings.empty());
            ++quiet;
            continue;
        }
        ASSERT_EQ(r.warnings.size(), 1u);
        EXPECT_EQ(r.warnings[0].first, "minhop_avglen:oneWayLinks");
        EXPECT_EQ(r.warnings[0].second, one_way_text(n, one_way, "minhop_avglen(G, W, P, order)"));
        ++warned;
    }
    EXPECT_GT(warned, 50u);
    EXPECT_GT(quiet, 50u);
}
