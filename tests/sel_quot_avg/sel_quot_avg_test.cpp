// sel_quot_avg through the stand-in host: the worked example, the edge cases
// that matter, and random inputs against a plain loop written here.
#include <gtest/gtest.h>

#include "add_in_order.h"

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "standin/mex_loader.h"
#include "standin/module_testing.h"
#include "sel_quot_avg/sel_quot_plain.h"

using namespace standin;
using toolbox_testing::by_rows;
using toolbox_testing::from_bits;
using toolbox_testing::Inf_;
// The NaN that 0/0 gives at run time on this machine (its sign bit set on
// x86-64), which is what an empty mean returns.
using toolbox_testing::NaN_;

namespace {

// The module is loaded on the first call and kept in a function-local static, so all the tests in
// this binary call the same loaded copy and state left by one call would be met by the next.
const mex_module &module()
{
    static mex_module m(module_path("matlab", "sel_quot_avg.mexa64"));
    return m;
}

// The vectors are column-major and hold m*n elements. The sweep is n-by-n whatever m is, so m may
// differ from n as long as m*n >= n*n; element (r, col) is then read at col*n + r, not at col*m +
// r.
struct inputs {
    size_t m, n;  // A, B and C are m-by-n; M likewise
    std::vector<double> a, b, c;
    std::vector<uint8_t> mask;
};

// The two results of a call, or of the oracle: the mean of the selected A/C and of the selected
// B/C.
struct means {
    double ma, mb;
};

// Calls the module with nlhs outputs and fails the running test if the call raises an error or
// leaves blocks behind. The first output is read even for nlhs = 0. When fewer than two are asked
// for, mb is only the filler NaN_ and says nothing about the module.
means run(const inputs &in, int nlhs = 2)
{
    auto A = dense(in.m, in.n, in.a), B = dense(in.m, in.n, in.b), C = dense(in.m, in.n, in.c);
    auto M = logical(in.m, in.n, in.mask);
    // The call gets bare pointers; the owners A, B, C and M stay alive until run returns.
    call_result r = module().call(nlhs, {A.get(), B.get(), C.get(), M.get()});
    EXPECT_FALSE(r.failed) << r.error_id << ": " << r.error_message;
    EXPECT_EQ(r.blocks_left, 0u);
    // at() throws when an output is missing, where [] would read past the end of the vector.
    return {scalar(r.outputs.at(0).get()), nlhs >= 2 ? scalar(r.outputs.at(1).get()) : NaN_};
}

// The definition, written out: row by row over the first n*n elements, each
// selected quotient rounded and added in turn.
means oracle(const inputs &in)
{
    // Only n is passed on, so elements beyond the first n*n are ignored here too. With nothing
    // selected the count is 0.0 and both means are 0.0/0.0, the NaN that the edge cases expect.
    const plain_sums s = sel_quot_plain_sums(in.n, in.a.data(), in.b.data(), in.c.data(), in.mask.data());
    return {s.sum_a / s.count, s.sum_b / s.count};
}

// Comparing bits tells +0 from -0 and lets a NaN match a NaN of the same sign and payload, which
// == on doubles would not do. A failing comparison evaluates both arguments a second time for the
// message.
#define EXPECT_BITS(got, want) EXPECT_EQ(bits(got), bits(want)) << (got) << " vs " << (want)

// The mask is written column by column, unlike A, B and C, which go through by_rows. C has a zero
// in row 1, column 0, where the mask is 0, so that division must not reach the sums.
inputs worked_example()
{
    return {3,
            3,
            by_rows(3, {3, 3, 1, 10, 10, 7, 7, 7, 10}),
            by_rows(3, {1, 4, 7, 2, 5, 8, 3, 6, 9}),
            by_rows(3, {10, 10, 10, 0, 10, 10, 10, 10, 10}),
            {1, 0, 0, 0, 1, 1, 1, 0, 0}};  // rows (1,0,1), (0,1,0), (0,1,0)
}

}  // namespace

TEST(SelQuotAvg, ReportsLinuxReleaseAndNoApiVersion)
{
    EXPECT_EQ(module().release(), 0x0002020Au);
    EXPECT_EQ(module().api(), 0u);
}

TEST(SelQuotAvg, WorkedExampleSumsRowByRow)
{
    means m = run(worked_example());
    // Row by row the quotients of A are 0.3, 0.1, 1 and 0.7, and their rounded sum is
    // 2.0999999999999996, a quarter of which is this value. Column by column they come as 0.3, 1,
    // 0.7, 0.1 and add up to 2.1. Those of B are 0.1, 0.7, 0.5 and 0.6, or 1.9 in all.
    EXPECT_BITS(m.ma, 0.5249999999999999);  // column order would give 0.525
    EXPECT_BITS(m.mb, 0.475);
}

TEST(SelQuotAvg, EdgeCases)
{
    struct edge {
        const char *what;
        inputs in;
        double ma, mb;
    };
    // Arrays are column-major and a mask byte goes with the element at the same place. In the -0
    // case -0.0/5 is -0, but the sum starts at +0 and +0 + -0 is +0. With NaN in A, both elements
    // of column 0 are selected: ma takes in the NaN, while mb is (4/2 + 4/2)/2 = 2. In the 3-by-2
    // case (1 + 2 + 3 + 4)/4 = 2.5; taking in the two 100s would give 35.
    const edge cases[] = {
        {"n = 0", {0, 0, {}, {}, {}, {}}, NaN_, NaN_},
        {"nothing selected", {2, 2, {1, 2, 3, 4}, {1, 2, 3, 4}, {1, 1, 1, 1}, {0, 0, 0, 0}}, NaN_, NaN_},
        {"byte 2 selects", {1, 1, {3}, {1}, {4}, {2}}, 0.75, 0.25},
        {"byte 255 selects", {1, 1, {3}, {1}, {4}, {255}}, 0.75, 0.25},
        {"single selection is the quotient",
         {2, 2, {0, 0.1, 0, 0}, {0, 0.7, 0, 0}, {1, 3, 1, 1}, {0, 1, 0, 0}},
         0.1 / 3,
         0.7 / 3},
        {"a -0 quotient comes back +0", {1, 1, {-0.0}, {0.0}, {5}, {1}}, 0.0, 0.0},
        {"unselected NaN and Inf are never read",
         {2, 2, {NaN_, 1, Inf_, 1}, {Inf_, 2, NaN_, 2}, {0, 1, NaN_, 1}, {0, 1, 0, 1}},
         1.0,
         2.0},
        {"zero denominator gives Inf, or NaN over zero", {1, 1, {2}, {0}, {0}, {1}}, Inf_, NaN_},
        {"NaN in A leaves mb alone",
         {2, 2, {NaN_, 1, 1, 1}, {4, 4, 4, 4}, {2, 2, 2, 2}, {1, 1, 0, 0}},
         NaN_,
         2.0},
        // A is 3-by-2, so n = 2: the first four stored elements form the
        // 2-by-2 matrix [1 3; 2 4].
        {"3-by-2 A is read as 2-by-2",
         {3, 2, {1, 2, 3, 4, 100, 100}, {1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1}},
         2.5,
         1.0},
    };
    for (const edge &e : cases) {
        SCOPED_TRACE(e.what);
        means m = run(e.in);
        EXPECT_BITS(m.ma, e.ma);
        EXPECT_BITS(m.mb, e.mb);
    }
}

TEST(SelQuotAvg, OneOutputCreatesOnlyTheFirst)
{
    // plhs has room for exactly one output; a second store would write past it.
    inputs in = worked_example();
    means m = run(in, 1);
    EXPECT_BITS(m.ma, 0.5249999999999999);
    // A MEX function called with nlhs = 0 may still store its first output, which MATLAB shows as
    // ans, so the value must be there as well.
    EXPECT_BITS(run(in, 0).ma, 0.5249999999999999);
}

TEST(SelQuotAvg, RandomInputsMatchThePlainLoop)
{
    // The fixed seed gives the same inputs on each run with the same standard library, so the
    // trial number in a failure message is enough to find the case again.
    std::mt19937_64 rng(20261221);
    std::uniform_real_distribution<double> value(-10.0, 10.0);
    // Draws 0 to 7 pick one of the eight special values, so about 8 in 40, a fifth of all entries,
    // are special.
    std::uniform_int_distribution<int> special(0, 39);
    const double payload_nan = from_bits(0x7ff8000000000123u);
    const double specials[] = {0.0, -0.0, Inf_, -Inf_, NaN_, payload_nan, 1e308, 5e-324};
    // Small sizes, then sizes around the sweep's 64-row bands.
    std::vector<size_t> sizes;
    // Sizes 0 to 36 in turn. As 37 and 4 have no common factor, each size meets all four densities
    // within 148 trials.
    for (int trial = 0; trial < 400; ++trial) sizes.push_back(trial % 37);
    // Four copies of each size, starting at index 400, a multiple of 4, so that trial % 4 below
    // gives each of these sizes every density once. Changing either count breaks that pairing.
    for (size_t n : {63, 64, 65, 127, 129, 200})
        for (int k = 0; k < 4; ++k) sizes.push_back(n);
    for (size_t trial = 0; trial < sizes.size(); ++trial) {
        const size_t n = sizes[trial];
        const double density = std::array<double, 4>{0.0, 0.01, 0.5, 1.0}[trial % 4];
        std::bernoulli_distribution pick(density);
        inputs in{n, n, {}, {}, {}, {}};
        auto draw = [&] {
            int s = special(rng);
            return s < 8 ? specials[s] : value(rng);
        };
        for (size_t p = 0; p < n * n; ++p) {
            in.a.push_back(draw());
            in.b.push_back(draw());
            in.c.push_back(draw());
            // A selected entry gets any byte from 1 to 255, since every nonzero byte must select
            // and not just 1.
            in.mask.push_back(pick(rng) ? static_cast<uint8_t>(1 + rng() % 255) : 0);
        }
        SCOPED_TRACE(testing::Message() << "trial " << trial << ", n = " << n);
        means got = run(in), want = oracle(in);
        // NaN_ and payload_nan can meet in one sum, and which of them survives depends on the
        // order of the operands, so this also checks the order of the additions.
        EXPECT_BITS(got.ma, want.ma);
        EXPECT_BITS(got.mb, want.mb);
    }
}

TEST(SelQuotAvg, BadCallsRaiseTheirErrorBeforeReadingAnything)
{
    // Each input is exactly sized, so a module that read before checking
    // would read past an end (the sanitizer build sees it).
    auto A3 = dense_square(3, std::vector<double>(9, 1.0));
    auto A32 = dense(3, 2, std::vector<double>(6, 1.0));
    auto A23 = dense(2, 3, std::vector<double>(6, 1.0));
    auto A22 = dense_square(2, std::vector<double>(4, 1.0));
    auto M3 = logical(3, 3, std::vector<uint8_t>(9, 1));
    auto M22 = logical(2, 2, std::vector<uint8_t>(4, 1));
    array_ptr S3 = sparse_pattern(3, {{0}, {1}, {2}});
    array_ptr F3(standin_create_full(STANDIN_SINGLE, 3, 3, false));
    array_ptr Z3(standin_create_full(STANDIN_DOUBLE, 3, 3, true));
    array_ptr I3(standin_create_full(STANDIN_INT32, 3, 3, false));
    array_ptr SL3 = sparse_raw(STANDIN_LOGICAL, 3, 3, 3, {0, 1, 2, 3}, {0, 1, 2});
    // With no rows the array holds no elements and needs no storage for them, yet its column count
    // is 2^32.
    array_ptr Wide(standin_create_full(STANDIN_DOUBLE, 0, size_t(1) << 32, false));
    const mxArray *a3 = A3.get(), *m3 = M3.get();
    struct bad {
        const char *id;
        int nlhs;
        std::vector<const mxArray *> in;
        const char *message;  // checked when given
    };
    // Apart from the call with no inputs, each case spoils one thing in a call that is otherwise
    // valid, so the expected error does not depend on which check comes first.
    const bad cases[] = {
        {"sel_quot_avg:notEnoughInputs",
         1,
         {},
         "Expected at least 4 inputs, as in [ma, mb] = sel_quot_avg(A, B, C, M); got 0."},
        {"sel_quot_avg:notEnoughInputs", 1, {a3, a3, a3}, nullptr},
        {"sel_quot_avg:tooManyOutputs",
         3,
         {a3, a3, a3, m3},
         "Expected at most 2 outputs, as in [ma, mb] = sel_quot_avg(A, B, C, M); got 3."},
        {"sel_quot_avg:ANotRealDouble",
         1,
         {S3.get(), a3, a3, m3},
         "A must be a real full double array; got a sparse 3-by-3 double."},
        {"sel_quot_avg:ANotRealDouble",
         1,
         {F3.get(), a3, a3, m3},
         "A must be a real full double array; got a 3-by-3 single."},
        {"sel_quot_avg:ANotRealDouble", 1, {m3, a3, a3, m3}, nullptr},
        {"sel_quot_avg:BNotRealDouble",
         1,
         {a3, Z3.get(), a3, m3},
         "B must be a real full double array; got a full 3-by-3 complex double."},
        {"sel_quot_avg:CNotRealDouble", 1, {a3, a3, I3.get(), m3}, nullptr},
        {"sel_quot_avg:MNotLogical",
         1,
         {a3, a3, a3, a3},
         "M must be a full logical array; got a full 3-by-3 double."},
        {"sel_quot_avg:MNotLogical", 1, {a3, a3, a3, SL3.get()}, nullptr},
        {"sel_quot_avg:ATooSmall",
         1,
         {A23.get(), a3, a3, m3},
         "A must hold at least n*n = 9 elements (read as 3-by-3, n being the column count of A); "
         "got a full 2-by-3 double with 6 elements."},
        {"sel_quot_avg:BTooSmall", 1, {a3, A22.get(), a3, m3}, nullptr},
        {"sel_quot_avg:CTooSmall", 1, {a3, a3, A32.get(), m3}, nullptr},
        {"sel_quot_avg:MTooSmall", 1, {a3, a3, a3, M22.get()}, nullptr},
        // n = 2^32: n*n wraps to 0, which every input would "hold".
        {"sel_quot_avg:tooLarge",
         1,
         {Wide.get(), a3, a3, m3},
         "Cannot handle n*n, n being the column count of A: 4294967296*4294967296 does not fit in 64 bits."},
    };
    // Counted after all the inputs exist, so the same number must come back after each failed
    // call: neither a leaked array nor a freed input goes unnoticed.
    const size_t live = standin_live_arrays();
    for (const bad &b : cases) {
        SCOPED_TRACE(b.id);
        call_result r = module().call(b.nlhs, b.in);
        EXPECT_TRUE(r.failed);
        EXPECT_EQ(r.error_id, b.id);
        if (b.message) EXPECT_EQ(r.error_message, b.message);
        // The error has to come before any output is stored.
        EXPECT_FALSE(r.wrote_output_then_failed);
        EXPECT_EQ(r.blocks_left, 0u);
        EXPECT_EQ(standin_live_arrays(), live);
    }
    // Still valid: a 3-by-2 A (n = 2) with inputs that hold at least four
    // elements, and a fifth input, which is ignored.
    call_result r = module().call(2, {A32.get(), A22.get(), A32.get(), M22.get(), S3.get()});
    ASSERT_FALSE(r.failed) << r.error_id << ": " << r.error_message;
    EXPECT_BITS(scalar(r.outputs[0].get()), 1.0);
    EXPECT_BITS(scalar(r.outputs[1].get()), 1.0);
}
