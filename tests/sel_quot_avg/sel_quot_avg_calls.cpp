// Writes the calls of sel_quot_avg that both builds are run on (the input
// of tests/standin_windows/mex_run): the worked example, the edge cases, and
// a fixed set of random inputs rich in NaN (with payloads and either sign),
// infinities, signed zeros, subnormals, zero denominators and mask bytes
// other than 1; and bad calls, which must raise the same errors in both
// builds. With --expect it writes instead the result lines whose bits or
// errors are known beforehand.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "standin/module_testing.h"

namespace {

using toolbox_testing::bits;

struct call {
    std::string label;
    int nlhs;
    size_t m, n;                    // A, B, C and M are m-by-n
    std::vector<uint64_t> a, b, c;  // 64-bit patterns, column-major
    std::vector<uint8_t> mask;
};

void write(const call &k)
{
    std::printf("call %s %x\n", k.label.c_str(), k.nlhs);
    for (const auto *v : {&k.a, &k.b, &k.c}) {
        std::printf("double %zx %zx", k.m, k.n);
        for (uint64_t x : *v) std::printf(" %" PRIx64, x);
        std::printf("\n");
    }
    std::printf("logical %zx %zx", k.m, k.n);
    for (uint8_t x : k.mask) std::printf(" %x", x);
    std::printf("\nend\n");
}

std::vector<uint64_t> of(const std::vector<double> &v)
{
    std::vector<uint64_t> b;
    for (double x : v) b.push_back(bits(x));
    return b;
}

// Rows given as written; the 64-bit patterns stored column-major.
std::vector<uint64_t> by_rows(size_t n, const std::vector<double> &rows)
{
    return of(toolbox_testing::by_rows(n, rows));
}

call worked_example(const char *label, int nlhs)
{
    return {label,
            nlhs,
            3,
            3,
            by_rows(3, {3, 3, 1, 10, 10, 7, 7, 7, 10}),
            by_rows(3, {1, 4, 7, 2, 5, 8, 3, 6, 9}),
            by_rows(3, {10, 10, 10, 0, 10, 10, 10, 10, 10}),
            {1, 0, 0, 0, 1, 1, 1, 0, 0}};  // rows (1,0,1), (0,1,0), (0,1,0)
}

const uint64_t POS_NAN = 0x7ff8000000000000, NEG_NAN = 0xfff8000000000000;
const uint64_t PAYLOAD_NAN = 0x7ff8000000000abc, SIGNALLING_NAN = 0x7ff4000000000123;
const uint64_t POS_INF = 0x7ff0000000000000, NEG_INF = 0xfff0000000000000;
const uint64_t NEG_ZERO = 0x8000000000000000;
const uint64_t MIN_SUBNORMAL = 1, MAX_SUBNORMAL = 0x000fffffffffffff;

std::vector<call> edge_cases()
{
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<call> k;
    k.push_back({"empty", 2, 0, 0, {}, {}, {}, {}});
    k.push_back({"nothing_selected",
                 2,
                 2,
                 2,
                 of({1, 2, 3, 4}),
                 of({1, 2, 3, 4}),
                 of({1, 1, 1, 1}),
                 {0, 0, 0, 0}});
    k.push_back(
        {"mask_bytes", 2, 2, 2, of({3, 1, 5, 7}), of({1, 2, 3, 4}), of({4, 3, 2, 1}), {2, 255, 128, 1}});
    // C = 0 at selected entries: +-Inf quotients, and NaN where A is 0 or NaN.
    k.push_back({"zero_denominators",
                 2,
                 2,
                 2,
                 {bits(2), 0, POS_NAN, bits(-1)},
                 {bits(-2), bits(3), bits(1), 0},
                 {0, NEG_ZERO, 0, bits(4)},
                 {1, 1, 0, 1}});
    k.push_back({"inf_over_zero", 2, 1, 2, {POS_INF, bits(1)}, {NEG_INF, bits(1)}, {0, 0}, {1, 1}});
    k.push_back({"nan_payloads",
                 2,
                 2,
                 2,
                 {PAYLOAD_NAN, SIGNALLING_NAN, NEG_NAN, bits(1)},
                 {bits(1), bits(2), bits(3), PAYLOAD_NAN},
                 of({3, 3, 3, 3}),
                 {1, 1, 1, 1}});
    // Subnormal quotients and sums: any flush to zero shows here.
    k.push_back({"subnormals",
                 2,
                 2,
                 2,
                 {MIN_SUBNORMAL, MAX_SUBNORMAL, bits(1e-300), bits(3e-310)},
                 {bits(1e-300), bits(1e-305), MIN_SUBNORMAL, bits(5e-324)},
                 of({3, 7, 1e10, 0.5}),
                 {1, 1, 1, 1}});
    k.push_back({"overflow",
                 2,
                 2,
                 2,
                 of({1e308, -1e308, 1e308, 1}),
                 of({1e300, 1e300, 1, 1}),
                 of({1e-10, 0.5, 0.5, inf}),
                 {1, 1, 1, 1}});
    // Row 0 holds +1e318 and -1e318 as quotients: Inf + -Inf is NaN in
    // double, while a wider exponent range would cancel them to 0.
    k.push_back({"overflow_cancels",
                 2,
                 2,
                 2,
                 of({1e308, 1, -1e308, 1}),
                 of({1, 1, 1, 1}),
                 of({1e-10, 1, 1e-10, 1}),
                 {1, 0, 1, 0}});
    k.push_back({"tall_a",
                 2,
                 3,
                 2,
                 of({1, 2, 3, 4, 100, 100}),
                 of({1, 1, 1, 1, 1, 1}),
                 of({1, 1, 1, 1, 1, 1}),
                 {1, 1, 1, 1, 1, 1}});
    return k;
}

// Random inputs: a fixed stream of 64-bit patterns, drawn from raw bits so
// the calls are the same with any library.
std::vector<call> random_cases()
{
    std::mt19937_64 rng(0x5e1a0a7e);
    const uint64_t specials[] = {0,
                                 NEG_ZERO,
                                 POS_INF,
                                 NEG_INF,
                                 POS_NAN,
                                 NEG_NAN,
                                 PAYLOAD_NAN,
                                 SIGNALLING_NAN,
                                 MIN_SUBNORMAL,
                                 MAX_SUBNORMAL,
                                 0x7fefffffffffffff /* largest */,
                                 0x0010000000000000 /* least normal */};
    const size_t nspecial = sizeof specials / sizeof specials[0];
    // A double of magnitude 2^-8 .. 2^8 with a random sign and mantissa.
    auto ordinary = [&] {
        const uint64_t r = rng();
        const uint64_t exponent = 1023 - 8 + (r >> 52) % 17;
        return (r & 0x800fffffffffffff) | (exponent << 52);
    };
    auto draw = [&](uint64_t special_permille) {
        return rng() % 1000 < special_permille ? specials[rng() % nspecial] : ordinary();
    };
    const unsigned densities[] = {0, 1, 10, 50, 90, 100};
    std::vector<call> k;
    for (int trial = 0; trial < 300; ++trial) {
        size_t n = rng() % 25;
        if (trial % 50 == 49) n = 64 + trial / 50 * 7;  // a few beyond one 64-row block
        const unsigned density = densities[trial % 6];
        // No special values, about two per matrix, or one element in ten.
        const uint64_t special = trial % 3 == 0 ? 0 : trial % 3 == 1 ? 2000 / (n * n + 1) : 100;
        call c{"random_" + std::to_string(trial), trial % 7 == 0 ? 1 : 2, n, n, {}, {}, {}, {}};
        for (size_t p = 0; p < n * n; ++p) {
            c.a.push_back(draw(special));
            c.b.push_back(draw(special));
            // zero denominators more often than other specials
            c.c.push_back(rng() % 1000 < special / 2 ? (rng() & 1 ? NEG_ZERO : 0) : draw(special));
            c.mask.push_back(rng() % 100 < density ? static_cast<uint8_t>(1 + rng() % 255) : 0);
        }
        k.push_back(c);
    }
    return k;
}

// Calls of several bands, for a team (the tests lift the small-call bound): data of
// one sign, whose sums cross binades (rows predicted and rows walked), and
// mixed data with a few special values, each at half and at 1% selected.
std::vector<call> team_cases()
{
    std::mt19937_64 rng(0x7ea5);
    const uint64_t specials[] = {NEG_ZERO, POS_INF, NEG_INF, PAYLOAD_NAN, 0, MIN_SUBNORMAL};
    std::vector<call> k;
    for (int trial = 0; trial < 4; ++trial) {
        const size_t n = trial < 2 ? 200 : 300;
        const bool one_sign = trial % 2 == 0;
        const unsigned density = trial < 2 ? 50 : 1;
        call c{"team_" + std::to_string(trial), 2, n, n, {}, {}, {}, {}};
        auto draw = [&] {
            const uint64_t r = rng();
            if (!one_sign && r % 100000 < 3) return specials[(r >> 20) % 6];
            const uint64_t exponent = one_sign ? 1022 + (r >> 52) % 3 : 1023 - 8 + (r >> 52) % 17;
            return (r & (one_sign ? 0x000fffffffffffff : 0x800fffffffffffff)) | (exponent << 52);
        };
        for (size_t p = 0; p < n * n; ++p) {
            c.a.push_back(draw());
            c.b.push_back(draw());
            c.c.push_back(draw());
            c.mask.push_back(rng() % 100 < density ? static_cast<uint8_t>(1 + rng() % 255) : 0);
        }
        k.push_back(c);
    }
    return k;
}

// Calls that break the rules: the inputs hold ones, m-by-n each.
struct bad_input {
    bool logical;
    size_t m, n;
};
struct bad_call {
    const char *label;
    int nlhs;
    std::vector<bad_input> in;
    const char *id;
};

std::vector<bad_call> bad_calls()
{
    const bad_input d33{false, 3, 3}, d22{false, 2, 2}, l33{true, 3, 3};
    return {
        {"bad_no_inputs", 1, {}, "sel_quot_avg:notEnoughInputs"},
        {"bad_three_inputs", 1, {d33, d33, d33}, "sel_quot_avg:notEnoughInputs"},
        {"bad_three_outputs", 3, {d33, d33, d33, l33}, "sel_quot_avg:tooManyOutputs"},
        {"bad_logical_a", 1, {l33, d33, d33, l33}, "sel_quot_avg:ANotRealDouble"},
        {"bad_double_m", 2, {d33, d33, d33, d33}, "sel_quot_avg:MNotLogical"},
        {"bad_short_c", 0, {d33, d33, d22, l33}, "sel_quot_avg:CTooSmall"},
    };
}

void write(const bad_call &k)
{
    std::printf("call %s %x\n", k.label, k.nlhs);
    for (const bad_input &i : k.in) {
        std::printf("%s %zx %zx", i.logical ? "logical" : "double", i.m, i.n);
        for (size_t p = 0; p < i.m * i.n; ++p) std::printf(i.logical ? " 1" : " 3ff0000000000000");
        std::printf("\n");
    }
    std::printf("end\n");
}

// The result line of a bad call: its error, nothing left, no output.
void expect(const bad_call &k)
{
    std::printf("%s error:%s blocks=0 arrays=0", k.label, k.id);
    for (int i = 0; i < (k.nlhs > 0 ? k.nlhs : 1); ++i) std::printf(" none");
    std::printf("\n");
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && std::string(argv[1]) == "--expect") {
        // 2.0999999999999996 / 4 and 1.9 / 4: the row-by-row sums.
        std::printf(
            "worked_example ok blocks=0 arrays=0 double:1x1:3fe0cccccccccccc "
            "double:1x1:3fde666666666666\n");
        std::printf("worked_example_one_output ok blocks=0 arrays=0 double:1x1:3fe0cccccccccccc\n");
        for (const bad_call &k : bad_calls()) expect(k);
        return 0;
    }
    write(worked_example("worked_example", 2));
    write(worked_example("worked_example_one_output", 1));
    for (const call &k : edge_cases()) write(k);
    for (const call &k : random_cases()) write(k);
    for (const call &k : team_cases()) write(k);
    for (const bad_call &k : bad_calls()) write(k);
    return 0;
}
