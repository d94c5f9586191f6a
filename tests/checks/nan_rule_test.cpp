// nan_as_on_x86 (host/add_in_order.h) is what other machines use to give
// the NaN that x86-64 gives; here, on x86-64, the machine itself is the
// reference: for every pair of operands among NaNs of both signs, quiet and
// signalling, with and without payloads, infinities, zeros and ordinary
// values, and each of the four operations in both orders, the rule applied
// to the machine's result must give back that result, bit for bit.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "add_in_order.h"
#include "standin/module_testing.h"

using toolbox_testing::bits;
using toolbox_testing::from_bits;

TEST(NaNRule, MatchesThisMachine)
{
#if !TOOLBOX_X86_NANS
    GTEST_SKIP() << "the reference is an x86-64 machine";
#endif
    const std::vector<uint64_t> operands = {
        0x7ff8000000000000, 0xfff8000000000000, 0x7ff8000000000abc, 0xfff80000000000de,
        0x7ff4000000000123, 0xfff0000000000001, 0x7ff0000000000001, 0x7ff7ffffffffffff,
        0x7ff0000000000000, 0xfff0000000000000, 0, 0x8000000000000000, 0x3ff0000000000000,
        0xc008000000000000, 1, 0x7fefffffffffffff};
    int nan_results = 0;
    for (uint64_t x : operands)
        for (uint64_t y : operands) {
            volatile double a = from_bits(x), b = from_bits(y);
            const double results[] = {a + b, a - b, a * b, a / b};
            for (int op = 0; op < 4; ++op) {
                SCOPED_TRACE(testing::Message() << std::hex << x << " op " << op << " " << y);
                EXPECT_EQ(bits(nan_as_on_x86(results[op], a, b)), bits(results[op]));
                nan_results += results[op] != results[op];
            }
            EXPECT_EQ(bits(add_in_order(a, b)), bits(results[0]));
            EXPECT_EQ(bits(div_in_order(a, b)), bits(results[3]));
        }
    EXPECT_GT(nan_results, 500);  // the pairs do reach the rule
}

// What the rule gives where machines differ: the default NaN of an invalid
// operation has its sign bit set, and a quiet first operand wins over a
// signalling second one.
TEST(NaNRule, WhereMachinesDiffer)
{
    const double qnan = from_bits(0x7ff8000000000abc), snan = from_bits(0x7ff4000000000123);
    const double arm_default = from_bits(0x7ff8000000000000);
    EXPECT_EQ(bits(nan_as_on_x86(arm_default, 0.0, 0.0)), 0xfff8000000000000u);
    EXPECT_EQ(bits(nan_as_on_x86(arm_default, toolbox_testing::Inf_, -toolbox_testing::Inf_)),
              0xfff8000000000000u);
    EXPECT_EQ(bits(nan_as_on_x86(from_bits(0x7ffc000000000123), qnan, snan)), 0x7ff8000000000abcu);
    EXPECT_EQ(bits(nan_as_on_x86(arm_default, 1.0, snan)), 0x7ffc000000000123u);
    EXPECT_EQ(bits(nan_as_on_x86(2.5, 1.0, 1.5)), bits(2.5));
}
