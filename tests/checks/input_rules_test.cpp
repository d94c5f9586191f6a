// The rules that every function taking a network shares, through the
// stand-in host, one table across all of them:
// - G's storage: a first column start other than 0 is malformed wherever a
//   sparse G is taken (as in a sparse W);
// - an array of more than two dimensions is no n-by-n matrix (the host
//   gives a 4-by-2-by-2 array as 4-by-4): an error where the size must be
//   n-by-n, a warning naming every dimension where the first n*n elements
//   are read;
// - a complex full W in the rows form of minhop_avglen_fast is refused
//   with a message that names both kinds the form takes.
// Every refusal and every warning turned into an error leaves nothing
// behind.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "standin/mex_loader.h"

using namespace standin;

namespace {

const mex_module &module(const std::string &name)
{
    static std::map<std::string, std::unique_ptr<mex_module>> loaded;
    auto &m = loaded[name];
    if (!m) m.reset(new mex_module(module_path("matlab", name + ".mexa64")));
    return *m;
}

// The 4-ring 1-2-3-4-1, both ways, its hop distances, unit weights.
const std::vector<std::vector<uint64_t>> ring = {{1, 3}, {0, 2}, {1, 3}, {0, 2}};
const std::vector<double> ring_hops = {0, 1, 2, 1, 1, 0, 1, 2, 2, 1, 0, 1, 1, 2, 1, 0};

// The ring with the same columns, but jc[0] = 1: the first column's two
// entries start one late, the storage of faulty MEX code.
array_ptr ring_shifted()
{
    return sparse_raw(STANDIN_DOUBLE, 4, 4, 8, {1, 2, 4, 6, 8}, {1, 3, 0, 2, 1, 3, 0, 2});
}

array_ptr full_dims(const std::vector<size_t> &dims, double fill)
{
    array_ptr a(standin_create_full_dims(STANDIN_DOUBLE, dims.size(), dims.data(), false));
    double *x = mxGetPr(a.get());
    for (size_t i = 0; i < mxGetM(a.get()) * mxGetN(a.get()); ++i) x[i] = fill + double(i % 3);
    return a;
}

array_ptr logical_dims(const std::vector<size_t> &dims)
{
    array_ptr a(standin_create_full_dims(STANDIN_LOGICAL, dims.size(), dims.data(), false));
    uint8_t *x = mxGetLogicals(a.get());
    for (size_t i = 0; i < mxGetM(a.get()) * mxGetN(a.get()); ++i) x[i] = i % 2 == 0;
    return a;
}

// The same values as a 2-D rows-by-columns array (what the host gives).
array_ptr as_matrix(const mxArray *a)
{
    const size_t m = mxGetM(a), n = mxGetN(a);
    if (mxIsLogical(a)) {
        const uint8_t *x = mxGetLogicals(a);
        return logical(m, n, std::vector<uint8_t>(x, x + m * n));
    }
    const double *x = mxGetPr(a);
    return dense(m, n, std::vector<double>(x, x + m * n));
}

struct rule_case {
    const char *what;
    const char *fn;
    int nlhs;
    std::vector<const mxArray *> in;
    const char *error;    // FUNCTION:reason, or null: the call returns
    const char *message;  // the error's, or the one warning's
    const char *warning;  // FUNCTION:reason of the one warning, or null
};

// A refused call: the error and its message, nothing created, nothing
// left for the host to free (the checks come before any scratch).
void expect_refused(const rule_case &c, const call_result &r)
{
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.error_id, c.error);
    EXPECT_EQ(r.error_message, c.message);
    EXPECT_EQ(r.blocks_freed_by_host, 0u);
    EXPECT_EQ(r.arrays_destroyed_by_host, 0u);
    EXPECT_EQ(r.blocks_left, 0u);
    EXPECT_FALSE(r.wrote_output_then_failed);
}

}  // namespace

TEST(InputRules, EveryFunctionRefusesAFirstColumnStartOtherThanZero)
{
    auto G = ring_shifted();
    auto W = dense_square(4, std::vector<double>(16, 1.0));
    auto P = dense_square(4, ring_hops);
    auto order = row_vector({1, 2, 3, 4}), src = row_vector({2});
    auto Ws = ring_shifted();  // the same fault in a sparse W
    auto good = sparse_pattern(4, ring);
    const std::string malformed = "G is not a well-formed sparse matrix: its first column starts at entry 2, not 1.";
    const rule_case cases[] = {
        {"", "minhop_avglen", 1, {G.get(), W.get(), P.get(), order.get()}, "minhop_avglen:GMalformed",
         malformed.c_str(), nullptr},
        {"", "minhop_avglen_cost", 1, {G.get(), W.get(), P.get(), order.get()}, "minhop_avglen_cost:GMalformed",
         malformed.c_str(), nullptr},
        {"", "minhop_avglen_cost", 1, {G.get(), P.get(), order.get()}, "minhop_avglen_cost:GMalformed",
         malformed.c_str(), nullptr},
        {"", "minhop_avglen_fast", 1, {G.get(), W.get(), P.get(), order.get()}, "minhop_avglen_fast:GMalformed",
         malformed.c_str(), nullptr},
        {"", "minhop_avglen_fast", 1, {G.get(), W.get(), src.get()}, "minhop_avglen_fast:GMalformed",
         malformed.c_str(), nullptr},
        {"", "greedy_hoplen", 1, {G.get(), W.get()}, "greedy_hoplen:GMalformed", malformed.c_str(), nullptr},
        {"", "hop_distances", 1, {G.get()}, "hop_distances:GMalformed", malformed.c_str(), nullptr},
        {"", "minhop_avglen_fast", 1, {good.get(), Ws.get(), src.get()}, "minhop_avglen_fast:WMalformed",
         "W is not a well-formed sparse matrix (column starts that never decrease, rows below n and strictly "
         "ascending in each column).",
         nullptr},
    };
    for (const rule_case &c : cases) {
        SCOPED_TRACE(std::string(c.fn) + " with " + std::to_string(c.in.size()) + " inputs");
        const size_t live = standin_live_arrays();
        expect_refused(c, module(c.fn).call(c.nlhs, c.in));
        EXPECT_EQ(standin_live_arrays(), live);
        // The same call on the sound ring returns.
        std::vector<const mxArray *> in = c.in;
        for (auto &a : in)
            if (a == G.get() || a == Ws.get()) a = good.get();
        call_result ok = module(c.fn).call(c.nlhs, in);
        EXPECT_FALSE(ok.failed) << ok.error_id << ": " << ok.error_message;
        EXPECT_TRUE(ok.warnings.empty());
    }
}

TEST(InputRules, ArraysOfMoreThanTwoDimensionsAreNoMatrices)
{
    auto G = sparse_pattern(4, ring);
    auto W = dense_square(4, std::vector<double>(16, 1.0));
    auto P = dense_square(4, ring_hops);
    auto order = row_vector({1, 2, 3, 4}), src = row_vector({2});
    auto W422 = full_dims({4, 2, 2}, 1.0), P422 = full_dims({4, 2, 2}, 1.0);
    auto D422 = full_dims({4, 2, 2}, 1.0), D442 = full_dims({4, 4, 2}, 1.0);
    auto A = dense_square(4, std::vector<double>(16, 3.0)), C = dense_square(4, std::vector<double>(16, 2.0));
    auto M = logical(4, 4, std::vector<uint8_t>(16, 1));
    auto A422 = full_dims({4, 2, 2}, 1.0), C2212 = full_dims({4, 2, 1, 2}, 1.0);
    auto M422 = logical_dims({4, 2, 2});
    auto Gfull = full_dims({2, 1, 2}, 1.0);
    const rule_case cases[] = {
        // n-by-n or nothing: an error.
        {"W", "minhop_avglen", 1, {G.get(), W422.get(), P.get(), order.get()}, "minhop_avglen:WWrongSize",
         "W must be 4-by-4, the size of G; got 4-by-2-by-2.", nullptr},
        {"P", "minhop_avglen", 1, {G.get(), W.get(), P422.get(), order.get()}, "minhop_avglen:PWrongSize",
         "P must be 4-by-4, the size of G; got 4-by-2-by-2.", nullptr},
        {"P", "minhop_avglen_cost", 1, {G.get(), P422.get(), order.get()}, "minhop_avglen_cost:PWrongSize",
         "P must be 4-by-4, the size of G; got 4-by-2-by-2.", nullptr},
        {"W", "minhop_avglen_cost", 1, {G.get(), W422.get(), P.get(), order.get()}, "minhop_avglen_cost:WWrongSize",
         "W must be 4-by-4, the size of G; got 4-by-2-by-2.", nullptr},
        {"P", "minhop_avglen_fast", 1, {G.get(), W.get(), P422.get(), order.get()}, "minhop_avglen_fast:PWrongSize",
         "P must be 4-by-4, the size of G; got 4-by-2-by-2.", nullptr},
        {"W, rows", "minhop_avglen_fast", 1, {G.get(), W422.get(), src.get()}, "minhop_avglen_fast:WWrongSize",
         "W must be 4-by-4, the size of G; got 4-by-2-by-2.", nullptr},
        {"G", "hop_distances", 1, {Gfull.get()}, "hop_distances:GNotSquare",
         "G must be a square n-by-n matrix; got a full 2-by-1-by-2 double.", nullptr},
        // The first n*n elements read: a warning that says what is read.
        {"D", "greedy_hoplen", 1, {G.get(), D422.get()}, nullptr,
         "D is 4-by-2-by-2 but G is 4-by-4; D is read as its first 16 elements in column order, as a 4-by-4 "
         "matrix.",
         "greedy_hoplen:sizeMismatch"},
        {"D", "greedy_hoplen", 1, {G.get(), D442.get()}, nullptr,
         "D is 4-by-4-by-2 but G is 4-by-4; D is read as its first 16 elements in column order, as a 4-by-4 "
         "matrix.",
         "greedy_hoplen:sizeMismatch"},
        {"B, C, M", "sel_quot_avg", 2, {A.get(), A422.get(), C2212.get(), M422.get()}, nullptr,
         "B is 4-by-2-by-2 but A is 4-by-4; B is read as its first 16 elements in column order; C is "
         "4-by-2-by-1-by-2 but A is 4-by-4; C is read as its first 16 elements in column order; M is 4-by-2-by-2 "
         "but A is 4-by-4; M is read as its first 16 elements in column order.",
         "sel_quot_avg:sizeMismatch"},
        {"A", "sel_quot_avg", 2, {A422.get(), A.get(), C.get(), M.get()}, nullptr,
         "A is 4-by-2-by-2, not a matrix; A is read as its first 16 elements in column order, as 4-by-4 (n is "
         "the column count of A, its dimensions after the first taken together).",
         "sel_quot_avg:sizeMismatch"},
    };
    for (const rule_case &c : cases) {
        SCOPED_TRACE(std::string(c.fn) + ", " + c.what);
        const size_t live = standin_live_arrays();
        call_result r = module(c.fn).call(c.nlhs, c.in);
        if (c.error) {
            expect_refused(c, r);
            EXPECT_EQ(standin_live_arrays(), live);
            continue;
        }
        // A warning, once, and the bits of the same call with every input
        // given as the host reads it (rows by the product of the rest).
        ASSERT_FALSE(r.failed) << r.error_id << ": " << r.error_message;
        ASSERT_EQ(r.warnings.size(), 1u);
        EXPECT_EQ(r.warnings[0].first, c.warning);
        EXPECT_EQ(r.warnings[0].second, c.message);
        std::vector<array_ptr> flat;
        std::vector<const mxArray *> in;
        for (const mxArray *a : c.in) {
            if (mxGetNumberOfDimensions(a) > 2) {
                flat.push_back(as_matrix(a));
                in.push_back(flat.back().get());
            } else {
                in.push_back(a);
            }
        }
        call_result same = module(c.fn).call(c.nlhs, in);
        ASSERT_FALSE(same.failed);
        ASSERT_EQ(same.outputs.size(), r.outputs.size());
        for (size_t k = 0; k < r.outputs.size(); ++k) {
            const std::vector<double> got = values(r.outputs[k].get()), want = values(same.outputs[k].get());
            ASSERT_EQ(got.size(), want.size());
            for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(bits(got[i]), bits(want[i])) << "output " << k;
        }
        // Turned into an error, the warning ends the call with nothing left.
        standin_warning_as_error(c.warning, true);
        call_result e = module(c.fn).call(c.nlhs, c.in);
        standin_warning_as_error(c.warning, false);
        const rule_case as_error = {c.what, c.fn, c.nlhs, c.in, c.warning, c.message, nullptr};
        expect_refused(as_error, e);
        EXPECT_EQ(standin_live_arrays(), live + r.outputs.size() + same.outputs.size() + flat.size());
    }
}

TEST(InputRules, TheRowsFormNamesBothKindsOfWForAComplexW)
{
    auto G = sparse_pattern(4, ring);
    array_ptr Wc(standin_create_full(STANDIN_DOUBLE, 4, 4, true));
    auto src = row_vector({1});
    const rule_case c = {"", "minhop_avglen_fast", 1, {G.get(), Wc.get(), src.get()},
                         "minhop_avglen_fast:WNotRealDouble",
                         "W must be a real double array, full or sparse; got a full 4-by-4 complex double.", nullptr};
    expect_refused(c, module(c.fn).call(1, c.in));
}
