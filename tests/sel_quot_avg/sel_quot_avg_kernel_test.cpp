// The fast sweep of sel_quot_avg against the strided reference and a plain
// loop written here, bit for bit: sizes around the band edges, masks dense
// and sparse, columns past the cached mask words, sums that cross powers of
// 2, ties, special values, reads that must stay on selected entries, and a
// small stack.
#include <gtest/gtest.h>

#include "add_in_order.h"

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <stdexcept>
#include <vector>

#include "sel_quot_avg.h"
#include "sel_quot_avg/sel_quot_plain.h"
#include "standin/module_testing.h"

namespace {

using toolbox_testing::bits;
using toolbox_testing::from_bits;
using toolbox_testing::Inf_;
using toolbox_testing::NaN_;  // the run-time 0/0 NaN (sign bit set on x86-64)

struct matrices {
    uint64_t n = 0;
    std::vector<double> a, b, c;
    std::vector<uint8_t> m;
};

// Row by row over column-major data, every selected quotient rounded and
// added in turn; the count grows by 1.0.
sel_quot_sums plain_loop(uint64_t n, const double *a, const double *b, const double *c, const uint8_t *m)
{
    const plain_sums s = sel_quot_plain_sums(n, a, b, c, m);
    return {s.sum_a, s.sum_b, s.count};
}

sel_quot_sums plain_loop(const matrices &x)
{
    return plain_loop(x.n, x.a.data(), x.b.data(), x.c.data(), x.m.data());
}

#define EXPECT_SAME_SUMS(got, want) \
    do { \
        EXPECT_EQ(bits((got).sum_a), bits((want).sum_a)) << (got).sum_a << " vs " << (want).sum_a; \
        EXPECT_EQ(bits((got).sum_b), bits((want).sum_b)) << (got).sum_b << " vs " << (want).sum_b; \
        EXPECT_EQ(bits((got).count), bits((want).count)) << (got).count << " vs " << (want).count; \
    } while (0)

// Values in [-10, 10) with a share of special ones (zeros of both signs,
// infinities, NaNs of both signs and payloads, extremes, subnormals), and a
// mask with the given share selected, selecting bytes anywhere in 1..255.
matrices random_matrices(std::mt19937_64 &rng, uint64_t n, double density)
{
    const double specials[] = {0.0,
                               -0.0,
                               Inf_,
                               -Inf_,
                               NaN_,
                               from_bits(0x7ff8000000000000u),
                               from_bits(0x7ff4000000000123u),
                               1e308,
                               -5e-324,
                               2.5e-310};
    const int nspecial = sizeof specials / sizeof specials[0];
    std::uniform_real_distribution<double> value(-10.0, 10.0);
    std::uniform_int_distribution<int> special(0, 7 * nspecial - 1);
    std::bernoulli_distribution pick(density);
    auto draw = [&] {
        const int s = special(rng);
        return s < nspecial ? specials[s] : value(rng);
    };
    matrices x;
    x.n = n;
    for (uint64_t p = 0; p < n * n; ++p) {
        x.a.push_back(draw());
        x.b.push_back(draw());
        x.c.push_back(draw());
        x.m.push_back(pick(rng) ? static_cast<uint8_t>(1 + rng() % 255) : 0);
    }
    return x;
}

// Positive values (quotients in [1/4, 4]), as in most uses, where the sums
// grow steadily and the sweep predicts most rows from one reading.
matrices positive_matrices(std::mt19937_64 &rng, uint64_t n, double density)
{
    std::uniform_real_distribution<double> value(0.5, 2.0);
    std::bernoulli_distribution pick(density);
    matrices x;
    x.n = n;
    for (uint64_t p = 0; p < n * n; ++p) {
        x.a.push_back(value(rng));
        x.b.push_back(value(rng));
        x.c.push_back(value(rng));
        x.m.push_back(pick(rng) ? static_cast<uint8_t>(1 + rng() % 255) : 0);
    }
    return x;
}

// Small sizes, sizes around the 64-row bands, and one wider than the
// columns that a sparse piece lists at a time.
const uint64_t sizes[] = {0,  1,  2,  3,  4,   5,   7,   8,   9,   15,  16,  17,  31,  32, 33,
                          63, 64, 65, 66, 100, 127, 128, 129, 130, 191, 192, 193, 257, 600};
const double densities[] = {0.0, 0.01, 0.5, 1.0};

}  // namespace

TEST(SelQuotSweep, FastAndStridedMatchThePlainLoop)
{
    std::mt19937_64 rng(7001);
    for (uint64_t n : sizes)
        for (double d : densities) {
            SCOPED_TRACE(testing::Message() << "n = " << n << ", density " << d);
            for (bool positive : {false, true}) {
                SCOPED_TRACE(positive ? "positive values" : "values of both signs and special ones");
                const matrices x = positive ? positive_matrices(rng, n, d) : random_matrices(rng, n, d);
                const sel_quot_sums want = plain_loop(x);
                const sel_quot_sums fast =
                    sel_quot_sweep(n, x.a.data(), x.b.data(), x.c.data(), x.m.data());
                const sel_quot_sums strided =
                    sel_quot_sweep_strided(n, x.a.data(), x.b.data(), x.c.data(), x.m.data());
                EXPECT_SAME_SUMS(fast, want);
                EXPECT_SAME_SUMS(strided, want);
            }
        }
}

// Few cached mask words make the sweep read the mask bytes of the later
// columns from M again, in its passes and in its exact walks along a row.
TEST(SelQuotSweep, ColumnsPastTheCachedMaskWordsGiveTheSameBits)
{
    std::mt19937_64 rng(7002);
    const uint64_t mask_capacities[] = {0, 1, 7, 64, 1000};
    const uint64_t cut_sizes[] = {1, 2, 7, 63, 64, 65, 130, 200};
    for (uint64_t n : cut_sizes)
        for (double d : {0.01, 0.3, 1.0})
            for (bool positive : {false, true}) {
                const matrices x = positive ? positive_matrices(rng, n, d) : random_matrices(rng, n, d);
                const sel_quot_sums want = plain_loop(x);
                for (uint64_t mc : mask_capacities) {
                    SCOPED_TRACE(testing::Message()
                                 << "n = " << n << ", density " << d << (positive ? ", positive" : "")
                                 << ", mask words " << mc);
                    std::vector<uint64_t> words(mc);
                    const sel_quot_sums got = sel_quot_sweep_cached(n, x.a.data(), x.b.data(), x.c.data(),
                                                                    x.m.data(), words.data(), mc);
                    EXPECT_SAME_SUMS(got, want);
                }
            }
}

// Sums whose rows the sweep predicts from one reading (most rows of
// positive data), and the rows where the prediction must give way to the
// exact walk: a sum that crosses a power of 2 inside a row, quotients that
// fall exactly halfway between two doubles of the sum's binade, a sum that
// comes back to 0 or changes sign, one that turns infinite or NaN partway,
// one far beyond 2^960 or below 2^-960.
TEST(SelQuotSweep, PredictedRowsAndTheirExceptionsGiveTheSameBits)
{
    std::mt19937_64 rng(7006);
    struct fill {
        const char *what;
        double (*value)(std::mt19937_64 &rng, uint64_t r, uint64_t c, int which);  // which: 0 A, 1 B, 2 C
    };
    const fill fills[] = {
        {"positive", [](std::mt19937_64 &g, uint64_t, uint64_t,
                        int) { return 0.5 + 1.5 * std::uniform_real_distribution<double>(0, 1)(g); }},
        // integers over 2, 4 or 1: exact quotients, every sum a multiple of
        // 1/4, with halves and quarters that are ties once the sum is large
        {"small integers", [](std::mt19937_64 &g, uint64_t, uint64_t,
                              int w) { return w == 2 ? (double)(1u << (g() % 3)) : (double)(g() % 9); }},
        // 2^52-sized sums with quotients of 0.5: ties at every step
        {"ties at 2^52",
         [](std::mt19937_64 &g, uint64_t r, uint64_t c, int w) {
             return w == 2 ? 1.0 : (r == 0 && c == 0 ? 4503599627370496.0 : 0.5 + (double)(g() % 2));
         }},
        {"sign changes",
         [](std::mt19937_64 &g, uint64_t r, uint64_t, int w) {
             return w == 2 ? 1.0 : (r % 3 == 1 ? -1.0 : 1.0) * (double)(1 + g() % 4);
         }},
        {"huge", [](std::mt19937_64 &g, uint64_t, uint64_t,
                    int w) { return w == 2 ? 1e-20 : 1e280 * (double)(1 + g() % 7); }},
        {"tiny", [](std::mt19937_64 &g, uint64_t, uint64_t,
                    int w) { return w == 2 ? 1e20 : 1e-280 * (double)(1 + g() % 7); }},
        {"Inf then NaN late",
         [](std::mt19937_64 &g, uint64_t r, uint64_t c, int w) {
             if (w == 2) return r == 70 && c == 3 ? 0.0 : 2.0;  // one quotient +Inf
             if (w == 0 && r == 100 && c == 5) return -Inf_;
             if (w == 1 && r == 80 && c == 2) return NaN_;
             return 1.0 + (double)(g() % 3);
         }},
    };
    for (uint64_t n : {70u, 129u, 300u})
        for (const fill &fl : fills)
            for (double d : {0.05, 0.6, 1.0}) {
                SCOPED_TRACE(testing::Message() << fl.what << ", n = " << n << ", density " << d);
                matrices x = random_matrices(rng, n, d);
                for (uint64_t c = 0; c < n; ++c)
                    for (uint64_t r = 0; r < n; ++r) {
                        const uint64_t p = r + c * n;
                        x.a[p] = fl.value(rng, r, c, 0);
                        x.b[p] = fl.value(rng, r, c, 1);
                        x.c[p] = fl.value(rng, r, c, 2);
                    }
                x.m[0] = 1;
                const sel_quot_sums want = plain_loop(x);
                EXPECT_SAME_SUMS(sel_quot_sweep(n, x.a.data(), x.b.data(), x.c.data(), x.m.data()), want);
                uint64_t words[5];
                EXPECT_SAME_SUMS(
                    sel_quot_sweep_cached(n, x.a.data(), x.b.data(), x.c.data(), x.m.data(), words, 5),
                    want);
            }
}

// A sum that lands exactly on a power of 2 partway through a row, and a
// quotient below half its spacing that then pulls it under, twice: below
// 2^10 the doubles are twice as dense, so the exact sum drops by a spacing
// where a prediction from the binade above would leave it. Eight rows of 129
// first bring the sum to 1032 at a pace that lets the sweep predict row 8.
TEST(SelQuotSweep, SumThatTouchesAPowerOfTwoInsideARow)
{
    const uint64_t n = 12;
    const double below_half_ulp = -0.3 * std::ldexp(1.0, 10 - 52);
    for (double sign : {1.0, -1.0})
        for (double second : {below_half_ulp, -below_half_ulp, 0.75 * below_half_ulp}) {
            SCOPED_TRACE(testing::Message() << "sign " << sign << ", quotient " << second);
            matrices x;
            x.n = n;
            x.a.assign(n * n, 0.0);
            x.c.assign(n * n, 1.0);
            x.m.assign(n * n, 1);
            for (uint64_t r = 0; r < 8; ++r) x.a[r] = 129.0;
            x.a[8 + 0 * n] = -8.0;  // the sum is 1024 = 2^10
            x.a[8 + 1 * n] = second;
            x.a[8 + 2 * n] = second;
            x.a[8 + 3 * n] = 1.0;
            x.a[9 + 0 * n] = 3.0;
            for (double &v : x.a) v *= sign;
            // B's sum stays well inside its binade, so A's decides.
            x.b = x.a;
            for (double &v : x.b) v *= 0.75;
            const sel_quot_sums want = plain_loop(x);
            EXPECT_SAME_SUMS(sel_quot_sweep(n, x.a.data(), x.b.data(), x.c.data(), x.m.data()), want);
        }
}

// Masks with structure that random ones rarely have: whole rows or columns,
// rows full across a band edge, one entry at the far corner.
TEST(SelQuotSweep, StructuredMasks)
{
    struct pattern {
        const char *what;
        bool (*selects)(uint64_t r, uint64_t c, uint64_t n);
    };
    const pattern patterns[] = {
        {"one row", [](uint64_t r, uint64_t, uint64_t) { return r == 5; }},
        // fewer entries than columns, yet nearly every column selects one
        {"most of one row", [](uint64_t r, uint64_t c, uint64_t n) { return r == 5 && c < n - n / 10; }},
        {"one column", [](uint64_t, uint64_t c, uint64_t) { return c == 3; }},
        {"diagonal", [](uint64_t r, uint64_t c, uint64_t) { return r == c; }},
        {"rows 60..70 full", [](uint64_t r, uint64_t, uint64_t) { return r >= 60 && r <= 70; }},
        {"last row and column",
         [](uint64_t r, uint64_t c, uint64_t n) { return r == n - 1 || c == n - 1; }},
        {"far corner only", [](uint64_t r, uint64_t c, uint64_t n) { return r == n - 1 && c == n - 1; }},
        {"checkerboard", [](uint64_t r, uint64_t c, uint64_t) { return (r + c) % 2 == 0; }},
        {"every 64th row", [](uint64_t r, uint64_t, uint64_t) { return r % 64 == 63; }},
    };
    std::mt19937_64 rng(7003);
    for (uint64_t n : {6u, 64u, 65u, 150u, 600u}) {
        matrices x = random_matrices(rng, n, 0.0);
        for (const pattern &pt : patterns) {
            SCOPED_TRACE(testing::Message() << pt.what << ", n = " << n);
            for (uint64_t c = 0; c < n; ++c)
                for (uint64_t r = 0; r < n; ++r) x.m[r + c * n] = pt.selects(r, c, n) ? 1 : 0;
            const sel_quot_sums want = plain_loop(x);
            EXPECT_SAME_SUMS(sel_quot_sweep(n, x.a.data(), x.b.data(), x.c.data(), x.m.data()), want);
            uint64_t words[3];
            EXPECT_SAME_SUMS(
                sel_quot_sweep_cached(n, x.a.data(), x.b.data(), x.c.data(), x.m.data(), words, 3), want);
        }
    }
}

// Which NaN a sum ends with depends on the order of its additions and on
// their operands: NaN quotients of different signs and payloads, and
// infinities of both signs meeting in one sum.
TEST(SelQuotSweep, NaNsAndInfinitiesTakeTheSameCourse)
{
    const double quiet_payload = from_bits(0x7ff8000000000abcu);
    const double neg_payload = from_bits(0xfff80000000000deu);
    struct special_case {
        const char *what;
        std::vector<double> a, b, c;
    };
    // n = 2, everything selected; row order visits positions 0, 2, 1, 3.
    const special_case cases[] = {
        {"payload NaN then 0/0", {quiet_payload, 0.0, 1.0, 1.0}, {1, 1, 1, 1}, {1.0, 0.0, 1.0, 1.0}},
        {"0/0 then payload NaN", {0.0, quiet_payload, 1.0, 1.0}, {1, 1, 1, 1}, {0.0, 1.0, 1.0, 1.0}},
        {"two payloads", {quiet_payload, neg_payload, 1.0, neg_payload}, {1, 1, 1, 1}, {1, 1, 1, 1}},
        {"+Inf then -Inf", {1.0, -1.0, 1.0, 2.0}, {-1.0, 1.0, 3.0, 2.0}, {0.0, 0.0, 1.0, 1.0}},
        {"-0 quotients", {-0.0, -0.0, -0.0, -0.0}, {0.0, 0.0, 0.0, 0.0}, {1.0, 1.0, 1.0, 1.0}},
        {"NaN denominator", {1.0, 1.0, 1.0, 1.0}, {2.0, 2.0, 2.0, 2.0}, {1.0, quiet_payload, 1.0, 1.0}},
    };
    const std::vector<uint8_t> mask(4, 1);
    for (const special_case &sc : cases) {
        SCOPED_TRACE(sc.what);
        const sel_quot_sums want = plain_loop(2, sc.a.data(), sc.b.data(), sc.c.data(), mask.data());
        EXPECT_SAME_SUMS(sel_quot_sweep(2, sc.a.data(), sc.b.data(), sc.c.data(), mask.data()), want);
        EXPECT_SAME_SUMS(sel_quot_sweep_strided(2, sc.a.data(), sc.b.data(), sc.c.data(), mask.data()),
                         want);
    }
}

namespace {

// Arrays laid out so that reading where the sweep must not read faults:
// each ends exactly at an inaccessible page, and pages of A, B and C that
// hold no selected entry can be made inaccessible too.
class guarded_array {
public:
    guarded_array(size_t bytes) : page_(static_cast<size_t>(sysconf(_SC_PAGESIZE)))
    {
        data_pages_ = (bytes + page_ - 1) / page_;
        map_bytes_ = (data_pages_ + 1) * page_;
        base_ = static_cast<char *>(
            mmap(nullptr, map_bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        if (base_ == MAP_FAILED) throw std::runtime_error("mmap failed");
        mprotect(base_ + data_pages_ * page_, page_, PROT_NONE);
        start_ = base_ + data_pages_ * page_ - bytes;  // ends at the guard page
    }
    ~guarded_array() { munmap(base_, map_bytes_); }
    guarded_array(const guarded_array &) = delete;
    guarded_array &operator=(const guarded_array &) = delete;

    template <class T> T *as() { return reinterpret_cast<T *>(start_); }
    // Makes inaccessible every whole page within [from, to).
    void forbid(const void *from, const void *to)
    {
        const uintptr_t lo = (reinterpret_cast<uintptr_t>(from) + page_ - 1) / page_ * page_;
        const uintptr_t hi = reinterpret_cast<uintptr_t>(to) / page_ * page_;
        if (hi > lo) mprotect(reinterpret_cast<void *>(lo), hi - lo, PROT_NONE);
    }

private:
    size_t page_, data_pages_, map_bytes_;
    char *base_, *start_;
};

}  // namespace

TEST(SelQuotSweep, ReadsStayInsideTheMatricesAndOnSelectedEntries)
{
    // Sizes whose last band is partial, and whose mask ends mid-page.
    std::mt19937_64 rng(7004);
    for (uint64_t n : {1u, 3u, 65u, 100u, 130u}) {
        SCOPED_TRACE(n);
        const matrices x = random_matrices(rng, n, 0.5);
        guarded_array a(n * n * 8), b(n * n * 8), c(n * n * 8), m(n * n);
        std::memcpy(a.as<double>(), x.a.data(), n * n * 8);
        std::memcpy(b.as<double>(), x.b.data(), n * n * 8);
        std::memcpy(c.as<double>(), x.c.data(), n * n * 8);
        std::memcpy(m.as<uint8_t>(), x.m.data(), n * n);
        EXPECT_SAME_SUMS(
            sel_quot_sweep(n, a.as<double>(), b.as<double>(), c.as<double>(), m.as<uint8_t>()),
            plain_loop(x));
    }

    // n = 1024: each column of A, B and C spans two pages, rows 0..511 and
    // 512..1023. Select only in some upper halves, and forbid every page of
    // A, B and C that holds no selected entry.
    const uint64_t n = 1024;
    guarded_array a(n * n * 8), b(n * n * 8), c(n * n * 8), m(n * n);
    double *A = a.as<double>(), *B = b.as<double>(), *C = c.as<double>();
    uint8_t *M = m.as<uint8_t>();
    std::uniform_real_distribution<double> value(0.5, 2.0);
    for (uint64_t p = 0; p < n * n; ++p) {
        A[p] = value(rng);
        B[p] = value(rng);
        C[p] = value(rng);
        M[p] = 0;
    }
    std::vector<bool> used_half(2 * n, false);
    for (uint64_t col = 0; col < n; col += 3)
        for (uint64_t r = 0; r < 512; r += 1 + rng() % 97) {
            M[r + col * n] = 1;
            used_half[2 * col] = true;
        }
    M[1023 + 1023 * n] = 1;  // and the far corner, in the last page
    used_half[2 * 1023 + 1] = true;
    const sel_quot_sums want = plain_loop(n, A, B, C, M);
    for (guarded_array *g : {&a, &b, &c})
        for (uint64_t half = 0; half < 2 * n; ++half)
            if (!used_half[half]) {
                const double *from = g->as<double>() + half * 512;
                g->forbid(from, from + 512);
            }
    EXPECT_SAME_SUMS(sel_quot_sweep(n, A, B, C, M), want);
    uint64_t words[10];
    EXPECT_SAME_SUMS(sel_quot_sweep_cached(n, A, B, C, M, words, 10), want);
}

namespace {

// Runs fn on a new thread whose stack is `bytes` long, with a guard page
// below it: a frame that does not fit faults there.
void on_small_stack(size_t bytes, const std::function<void()> &fn)
{
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, bytes), 0);
    ASSERT_EQ(pthread_attr_setguardsize(&attr, static_cast<size_t>(sysconf(_SC_PAGESIZE))), 0);
    pthread_t th;
    auto body = [](void *p) -> void * {
        (*static_cast<const std::function<void()> *>(p))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&th, &attr, body, const_cast<std::function<void()> *>(&fn)), 0);
    pthread_join(th, nullptr);
    pthread_attr_destroy(&attr);
}

}  // namespace

// The sweep keeps at most 64 KiB of its own on the calling thread's stack:
// a caller deep in a recursion (Octave's interpreter, say) has little left.
// On a 128 KiB stack the sweep must finish, with every way it works reached:
// dense and sparse bands, rows that the fast path hands to the exact walk,
// and columns past the cached mask words.
TEST(SelQuotSweepDeathTest, FitsOnASmallStack)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::mt19937_64 rng(7005);
    std::vector<matrices> cases;
    for (double d : {0.02, 1.0}) {
        cases.push_back(random_matrices(rng, 200, d));
        cases.push_back(positive_matrices(rng, 200, d));
    }
    // Wider than the cached mask words, a few entries per row.
    matrices wide;
    wide.n = 4200;
    wide.a.assign(wide.n * wide.n, 1.5);
    wide.b.assign(wide.n * wide.n, 0.75);
    wide.c.assign(wide.n * wide.n, 1.25);
    wide.m.assign(wide.n * wide.n, 0);
    for (int k = 0; k < 20000; ++k) {
        const uint64_t p = rng() % (wide.n * wide.n);
        wide.m[p] = 1;
        wide.a[p] = 0.5 + (double)(rng() % 1000) / 999.0;
    }
    cases.push_back(std::move(wide));
    EXPECT_EXIT(
        {
            bool same = true;
            on_small_stack(128 * 1024, [&] {
                for (const matrices &x : cases) {
                    const sel_quot_sums got =
                        sel_quot_sweep(x.n, x.a.data(), x.b.data(), x.c.data(), x.m.data());
                    const sel_quot_sums want = plain_loop(x);
                    same = same && std::memcmp(&got, &want, sizeof got) == 0;
                }
            });
            std::exit(same ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}
