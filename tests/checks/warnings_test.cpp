// The warnings of the modules through the stand-in host: sel_quot_avg warns
// sel_quot_avg:sizeMismatch, once, saying what is read, whenever an input is
// not n-by-n (n the column count of A), returns the same bits as without
// the warning, and warns for nothing else; turned into an error, the
// warning ends the call before anything is created.
#include <gtest/gtest.h>

#include <string>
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
