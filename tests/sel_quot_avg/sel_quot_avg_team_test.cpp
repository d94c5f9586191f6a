// sel_quot_avg's team sweep against the plain loop, bit for bit, on one
// thread and on many: random inputs whose sums grow through binades, meet
// ties, wander around zero and meet NaNs and infinities; dense masks and
// sparse ones (rows and bands that select nothing, a few entries only);
// sizes on both sides of the 64-row bands; the mask read band by band from
// M and from the list of its selected entries. And a stopped team returns
// nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "sel_quot_avg.h"
#include "sel_quot_avg/sel_quot_plain.h"
#include "standin/module_testing.h"

namespace {

using toolbox_testing::bits;
using toolbox_testing::from_bits;

enum kind { GROWING, SHRINKING, WANDERING, TIES, SPECIAL };

// A (which 0), B (1) or C (2) at one entry.
double value(std::mt19937_64 &g, kind k, int which)
{
    const uint64_t r = g();
    switch (k) {
    case GROWING:  // one sign, 0.5 .. 4: the sums cross binades upwards
        return from_bits((r & 0x000fffffffffffffu) | ((1022 + (r >> 52) % 3) << 52));
    case SHRINKING:  // the first rows large, then of the other sign
        return which == 2 ? 1.0 : (double)(r % 1000) / 7.0 + 0.5;
    case WANDERING:  // either sign: the sums stay near zero
        return from_bits((r & 0x800fffffffffffffu) | ((1013 + (r >> 52) % 20) << 52));
    case TIES:  // small integers over powers of 2: exact halves and ties
        return which == 2 ? (double)(1u << (r % 3)) : (double)(r % 9) - 4.0;
    case SPECIAL: {
        const double specials[] = {0.0,
                                   -0.0,
                                   1.0 / 0.0,
                                   -1.0 / 0.0,
                                   from_bits(0x7ff8000000000abcu),
                                   from_bits(0xfff8000000000000u),
                                   5e-324,
                                   1.7e308};
        if (r % 500 == 0) return specials[(r >> 32) % 8];
        return (double)((r >> 8) % 1000) / 3.0 - 100.0;
    }
    }
    return 0.0;
}

enum mask_kind { DENSE, HALF, SPARSE, EMPTY_BANDS, FEW };

struct matrices {
    uint64_t n;
    std::vector<double> a, b, c;
    std::vector<uint8_t> m;
};

matrices make(std::mt19937_64 &g, uint64_t n, kind k, mask_kind mk)
{
    matrices x{n, {}, {}, {}, {}};
    for (uint64_t p = 0; p < n * n; ++p) {
        const uint64_t r = p % n, c = p / n;
        x.a.push_back(value(g, k, 0));
        x.b.push_back(value(g, k, 1));
        x.c.push_back(value(g, k, 2));
        bool on = false;
        switch (mk) {
        case DENSE:
            on = g() % 100 < 97;
            break;
        case HALF:
            on = g() % 2 == 0;
            break;
        case SPARSE:
            on = g() % 100 == 0;
            break;
        case EMPTY_BANDS:
            on = (r / 64) % 3 == 1 && r % 5 != 0 && g() % 3 != 0;
            break;
        case FEW:
            on = (r * 7 + c * 3) % (n * 2 + 1) == 0;
            break;
        }
        x.m.push_back(on ? static_cast<uint8_t>(1 + g() % 255) : 0);
    }
    if (k == SHRINKING)  // the second half pulls the sums back through zero
        for (uint64_t p = 0; p < n * n; ++p)
            if (p % n >= n / 2) x.a[p] = -2.5 * x.a[p];
    return x;
}

#define EXPECT_SAME_BITS(got, want) \
    do { \
        EXPECT_EQ(bits((got).sum_a), bits((want).sum_a)); \
        EXPECT_EQ(bits((got).sum_b), bits((want).sum_b)); \
        EXPECT_EQ(bits((got).count), bits((want).count)); \
    } while (0)

// Which way the team sweep reads the mask: band by band from M, from the
// list of its entries, or as the module chooses (listed when a sixteenth of
// the entries or fewer are selected).
enum path { FROM_M, LISTED, CHOSEN };

sel_quot_sums on_team(const matrices &x, uint64_t threads, path how = CHOSEN)
{
    const uint64_t n = x.n;
    // Contents must not matter: the scratch starts out full of junk.
    std::vector<double> rows(n * SEL_QUOT_ROW_DOUBLES + 1, 12345.0);
    std::vector<uint64_t> counts(sel_quot_count_slots(n) + 1, 777);
    const uint64_t capacity = how == LISTED ? n * n : sel_quot_listed_capacity(n);
    std::vector<uint32_t> listed(2 * capacity + 2, 99);
    sel_quot_scratch sc = {rows.data(), counts.data(), listed.data(), capacity};
    if (how == FROM_M) sc = {rows.data(), nullptr, nullptr, 0};
    sel_quot_sums s{-1.0, -1.0, -1.0};
    EXPECT_TRUE(sel_quot_sweep_team(n, x.a.data(), x.b.data(), x.c.data(), x.m.data(), &sc, threads,
                                    nullptr, &s));
    return s;
}

}  // namespace

TEST(SelQuotTeam, OneThreadAndManyMatchThePlainLoop)
{
    std::mt19937_64 g(0x7ea3);
    const uint64_t sizes[] = {0, 1, 2, 5, 63, 64, 65, 127, 128, 129, 200, 333};
    const kind kinds[] = {GROWING, SHRINKING, WANDERING, TIES, SPECIAL};
    const mask_kind masks[] = {DENSE, HALF, SPARSE, EMPTY_BANDS, FEW};
    const uint64_t teams[] = {1, 2, 3, 7, 16};
    uint64_t trial = 0;
    for (uint64_t n : sizes)
        for (kind k : kinds)
            for (mask_kind mk : masks) {
                const matrices x = make(g, n, k, mk);
                const plain_sums want =
                    sel_quot_plain_sums(n, x.a.data(), x.b.data(), x.c.data(), x.m.data());
                SCOPED_TRACE(testing::Message() << "n = " << n << ", kind " << k << ", mask " << mk);
                // One thread and a team of each size in turn, on each path.
                ++trial;
                EXPECT_SAME_BITS(on_team(x, 1), want);
                EXPECT_SAME_BITS(on_team(x, teams[trial % 5]), want);
                EXPECT_SAME_BITS(on_team(x, trial % 2 ? 1 : teams[(trial + 1) % 5], FROM_M), want);
                EXPECT_SAME_BITS(on_team(x, trial % 2 ? teams[(trial + 2) % 5] : 1, LISTED), want);
            }
}

// Larger sums through many binades, where the guessed binades are wrong at
// first and right later: every row predicted, guessed from the neighbour,
// or walked must add the same bits.
TEST(SelQuotTeam, LongSweepsMatchTheOneThreadSweep)
{
    std::mt19937_64 g(0xba5e);
    for (kind k : {GROWING, SHRINKING, TIES})
        for (mask_kind mk : {HALF, SPARSE}) {
            const matrices x = make(g, 700, k, mk);
            SCOPED_TRACE(testing::Message() << "kind " << k << ", mask " << mk);
            const sel_quot_sums want =
                sel_quot_sweep(x.n, x.a.data(), x.b.data(), x.c.data(), x.m.data());
            for (path how : {FROM_M, LISTED, CHOSEN}) {
                EXPECT_SAME_BITS(on_team(x, 1, how), want);
                EXPECT_SAME_BITS(on_team(x, 5, how), want);
                EXPECT_SAME_BITS(on_team(x, 15, how), want);
            }
        }
}

TEST(SelQuotTeam, StoppedTeamReturnsFalse)
{
    std::mt19937_64 g(3);
    for (mask_kind mk : {HALF, SPARSE}) {
        const matrices x = make(g, 300, GROWING, mk);
        std::vector<double> rows(x.n * SEL_QUOT_ROW_DOUBLES);
        std::vector<uint64_t> counts(sel_quot_count_slots(x.n));
        std::vector<uint32_t> listed(2 * sel_quot_listed_capacity(x.n));
        const sel_quot_scratch sc = {rows.data(), counts.data(), listed.data(),
                                     sel_quot_listed_capacity(x.n)};
        team_stop ts;
        team_stop_init(&ts, nullptr, nullptr, 4);
        ts.stop.store(1);
        sel_quot_sums s{7.0, 7.0, 7.0};
        EXPECT_FALSE(
            sel_quot_sweep_team(x.n, x.a.data(), x.b.data(), x.c.data(), x.m.data(), &sc, 4, &ts, &s));
        EXPECT_EQ(s.sum_a, 7.0);  // nothing written
    }
}
