// The shared check layer (host/mex_check.h) on its own, against the stand-in
// host: the limits of the 64-bit products, scratch that cannot be had, the
// node-number test, malformed sparse arrays, arrays of more than two
// dimensions, the wording of messages, and the warning and interrupt
// helpers.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "mex_check.h"
#include "mex_interrupt.h"
#include "mex_warn.h"
#include "standin/mex_loader.h"

using namespace standin;

namespace {

// "id: message" of the error that f raises, or "" when it returns.
std::string raised(const std::function<void()> &f)
{
    try {
        f();
    } catch (const mex_error &e) {
        return e.id + ": " + e.what();
    }
    return "";
}

std::string text_of(double x)
{
    mex_text t = {{0}, 0};
    mex_text_double(&t, x);
    return t.s;
}

volatile double zero = 0.0;

}  // namespace

TEST(MexCheck, ProductsThatDoNotFitIn64BitsAreErrors)
{
    const uint64_t two32 = uint64_t(1) << 32;
    EXPECT_EQ(mex_mul_or_fail("f", two32 - 1, two32 + 1, "x"), UINT64_MAX);
    EXPECT_EQ(mex_mul_or_fail("f", 0, UINT64_MAX, "x"), 0u);
    EXPECT_EQ(mex_mul_or_fail("f", UINT64_MAX, 1, "x"), UINT64_MAX);
    EXPECT_EQ(raised([&] { mex_mul_or_fail("f", two32, two32, "n*n, n being the size of G"); }),
              "f:tooLarge: Cannot handle n*n, n being the size of G: 4294967296*4294967296 does not fit in 64 bits.");
    EXPECT_EQ(raised([&] { mex_mul_or_fail("f", UINT64_MAX, 2, "x"); }).substr(0, 12), "f:tooLarge: ");
}

TEST(MexCheck, ScratchThatCannotBeHadIsAnError)
{
    // count*size wraps: no block is asked for at all.
    EXPECT_EQ(raised([] { mex_calloc_or_fail("f", uint64_t(1) << 61, 8, "the scratch of n*T entries"); }),
              "f:tooLarge: Cannot handle the scratch of n*T entries: 2305843009213693952*8 does not fit in 64 bits.");
    EXPECT_EQ(standin_outstanding_blocks(), 0u);
    // The host has no memory left: the blocks taken before are the host's
    // to free (the stand-in frees them when the error is raised).
    void *first = mex_calloc_or_fail("f", 10, 8, "x");
    ASSERT_NE(first, nullptr);
    standin_fail_calloc_after(1);
    EXPECT_EQ(raised([] { mex_calloc_or_fail("f", 10, 8, "x"); }), "f:outOfMemory: Could not get 80 bytes of scratch memory.");
    standin_fail_calloc_after(0);
    EXPECT_EQ(standin_outstanding_blocks(), 0u);
}

TEST(MexCheck, NodeNumbersMustBeAPermutation)
{
    struct row {
        std::vector<double> order;
        const char *error;  // "" when valid
    };
    const double NaN_ = toolbox_testing::run_time_nan();
    const row rows[] = {
        {{}, ""},
        {{3, 1, 2}, ""},
        {{1, 2, 1}, "f:orderNotPermutation: order must hold each node number 1 to 3 exactly once; "
                    "order(3) is 1, which came before."},
        {{0, 1, 2}, "f:orderNotPermutation: order must hold each node number 1 to 3 exactly once; order(1) is 0."},
        {{1, 2, 4}, "f:orderNotPermutation: order must hold each node number 1 to 3 exactly once; order(3) is 4."},
        {{1, 2.5, 3}, "f:orderNotPermutation: order must hold each node number 1 to 3 exactly once; order(2) is 2.5."},
        {{1, 2, NaN_}, "f:orderNotPermutation: order must hold each node number 1 to 3 exactly once; order(3) is NaN."},
        {{1, -1, 3}, "f:orderNotPermutation: order must hold each node number 1 to 3 exactly once; order(2) is -1."},
        // Just above 2: not a whole number, and said so with all its digits.
        {{1, 2.0000000000000004, 3}, "f:orderNotPermutation: order must hold each node number 1 to 3 exactly once; "
                                     "order(2) is 2.0000000000000004."},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.error);
        EXPECT_EQ(raised([&] { mex_check_permutation("f", "order", r.order.data(), r.order.size()); }), r.error);
        EXPECT_EQ(standin_outstanding_blocks(), 0u);
    }
    std::vector<double> ok{2, 1};
    standin_fail_calloc_after(1);
    EXPECT_EQ(raised([&] { mex_check_permutation("f", "order", ok.data(), 2); }).substr(0, 15), "f:outOfMemory: ");
    standin_fail_calloc_after(0);
}

TEST(MexCheck, NumbersReadAsMatlabShowsThem)
{
    EXPECT_EQ(text_of(2.5), "2.5");
    EXPECT_EQ(text_of(0.1), "0.1");
    EXPECT_EQ(text_of(1e300), "1e+300");
    EXPECT_EQ(text_of(1.0 / zero), "Inf");
    EXPECT_EQ(text_of(-1.0 / zero), "-Inf");
    EXPECT_EQ(text_of(2.0000000000000004), "2.0000000000000004");
}

TEST(MexCheck, MalformedSparseArraysAreRejected)
{
    struct row {
        size_t m, n, nzmax;
        std::vector<uint64_t> jc, ir;
        const char *error;
    };
    const row rows[] = {
        {3, 3, 3, {0, 1, 2, 3}, {1, 0, 2}, ""},
        {3, 3, 3, {0, 2, 2, 3}, {1, 1, 2}, ""},  // a repeated row reads nothing out of bounds
        {0, 0, 0, {0}, {}, ""},
        {3, 3, 3, {0, 2, 1, 3}, {0, 1, 2},
         "f:GMalformed: G is not a well-formed sparse matrix: the start of column 3 lies before that of column 2."},
        {3, 3, 3, {0, 1, 2, 5}, {0, 1, 2},
         "f:GMalformed: G is not a well-formed sparse matrix: its columns list 5 entries but it has room for 3."},
        {3, 3, 3, {0, 1, 2, 3}, {0, 3, 2},
         "f:GMalformed: G is not a well-formed sparse matrix: column 2 stores row 4, beyond its 3 rows."},
        {2, 3, 3, {0, 1, 2, 3}, {0, 1, 1}, "f:GNotSquare: G must be a sparse n-by-n matrix; got a sparse 2-by-3 double."},
        // The first column's entries skipped: read from 0 they would be
        // taken for the column's, read from jc[0] they would be lost.
        {3, 3, 3, {1, 2, 2, 3}, {0, 1, 2},
         "f:GMalformed: G is not a well-formed sparse matrix: its first column starts at entry 2, not 1."},
        {3, 3, 3, {3, 3, 3, 3}, {0, 1, 2},
         "f:GMalformed: G is not a well-formed sparse matrix: its first column starts at entry 4, not 1."},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.error);
        array_ptr G = sparse_raw(STANDIN_DOUBLE, r.m, r.n, r.nzmax, r.jc, r.ir);
        EXPECT_EQ(raised([&] { EXPECT_EQ(mex_check_sparse_graph("f", "G", G.get()), r.n); }), r.error);
    }
    array_ptr full = dense_square(2, {0, 1, 1, 0});
    EXPECT_EQ(raised([&] { mex_check_sparse_graph("f", "G", full.get()); }),
              "f:GNotSparse: G must be a sparse n-by-n matrix (double or logical); got a full 2-by-2 double.");
    array_ptr ints = sparse_raw(STANDIN_INT32, 2, 2, 1, {0, 1, 1}, {1});
    EXPECT_EQ(raised([&] { mex_check_sparse_graph("f", "G", ints.get()); }).substr(0, 14), "f:GNotSparse: ");
    array_ptr bools = sparse_raw(STANDIN_LOGICAL, 2, 2, 1, {0, 1, 1}, {1});
    EXPECT_EQ(raised([&] { mex_check_sparse_graph("f", "G", bools.get()); }), "");
}

// The host gives a 4-by-2-by-2 array as 4-by-4 (mxGetN is the product of
// the dimensions after the first): it is no n-by-n matrix, and messages
// name every dimension.
TEST(MexCheck, ArraysOfMoreDimensionsAreNoMatrices)
{
    struct row {
        std::vector<size_t> dims;
        bool square;         // taken as 4-by-4
        const char *shown;   // as mex_text_array says it
    };
    const row rows[] = {
        {{4, 4}, true, "a full 4-by-4 double"},
        {{4, 2, 2}, false, "a full 4-by-2-by-2 double"},
        {{4, 4, 2}, false, "a full 4-by-4-by-2 double"},
        {{4, 1, 2, 2}, false, "a full 4-by-1-by-2-by-2 double"},
        {{4, 4, 1, 3}, false, "a full 4-by-4-by-1-by-3 double"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.shown);
        array_ptr a(standin_create_full_dims(STANDIN_DOUBLE, r.dims.size(), r.dims.data(), false));
        mex_text t = {{0}, 0};
        mex_text_array(&t, a.get());
        EXPECT_EQ(std::string(t.s), r.shown);
        EXPECT_EQ(mex_is_square_of(a.get(), 4), r.square);
        const std::string dims = std::string(r.shown).substr(7, std::string(r.shown).size() - 14);
        EXPECT_EQ(raised([&] { mex_check_square_of("f", "W", a.get(), 4, "G"); }),
                  r.square ? "" : "f:WWrongSize: W must be 4-by-4, the size of G; got " + dims + ".");
        // Element counts are what they are, whatever the shape.
        EXPECT_EQ(raised([&] { mex_check_holds_square("f", "D", a.get(), 4, 16, "the size of G"); }), "");
    }
    array_ptr few(standin_create_full_dims(STANDIN_DOUBLE, 3, std::vector<size_t>{1, 2, 3}.data(), true));
    EXPECT_EQ(raised([&] { mex_check_element_count("f", "order", few.get(), 4, "one per node of G"); }),
              "f:orderWrongSize: order must have 4 elements, one per node of G; got 6 (1-by-2-by-3).");
}

TEST(MexCheck, CountsAreWordedForTheCall)
{
    const char *usage = "Out = f(G, W, P, order)";
    EXPECT_EQ(raised([&] { mex_check_nargs("f", usage, 1, 3, 4, 4, 1); }),
              "f:notEnoughInputs: Expected 4 inputs, as in Out = f(G, W, P, order); got 3.");
    EXPECT_EQ(raised([&] { mex_check_nargs("f", usage, 1, 5, 4, 4, 1); }),
              "f:tooManyInputs: Expected at most 4 inputs, as in Out = f(G, W, P, order); got 5.");
    EXPECT_EQ(raised([&] { mex_check_nargs("f", usage, 2, 4, 4, 4, 1); }),
              "f:tooManyOutputs: Expected one output, as in Out = f(G, W, P, order); got 2.");
    EXPECT_EQ(raised([&] { mex_check_nargs("f", usage, 0, 9, 2, -1, 1); }), "");
    // One is "one input", as one output is.
    EXPECT_EQ(raised([&] { mex_check_nargs("f", "P = f(G)", 1, 0, 1, 1, 1); }),
              "f:notEnoughInputs: Expected one input, as in P = f(G); got 0.");
    EXPECT_EQ(raised([&] { mex_check_nargs("f", "P = f(G)", 1, 2, 1, 1, 1); }),
              "f:tooManyInputs: Expected at most one input, as in P = f(G); got 2.");
}

TEST(MexCheck, WarningsAndInterruptsAreWordedForTheCall)
{
    mex_text t = {{0}, 0};
    mex_text_str(&t, "B is 3-by-4 but A is 4-by-4; B is read as its first 16 elements in column order.");
    standin_clear_warnings();
    mex_warn("f", "sizeMismatch", &t);
    ASSERT_EQ(standin_warning_count(), 1u);
    EXPECT_STREQ(standin_warning_id(0), "f:sizeMismatch");
    EXPECT_STREQ(standin_warning_text(0), t.s);
    standin_clear_warnings();

    // One decimal, rounded; a clock that went backwards reads as 0.
    EXPECT_EQ(raised([] { mex_fail_interrupted("f", 12.34); }),
              "f:interrupted: interrupted after 12.3 s; the call was stopped by the user and returned nothing.");
    EXPECT_EQ(raised([] { mex_fail_interrupted("f", 0.06); }).substr(0, 38),
              "f:interrupted: interrupted after 0.1 s");
    EXPECT_EQ(raised([] { mex_fail_interrupted("f", -1e-9); }).substr(0, 38),
              "f:interrupted: interrupted after 0.0 s");
    const double a = mex_clock_seconds(), b = mex_clock_seconds();
    EXPECT_LE(a, b);
}
