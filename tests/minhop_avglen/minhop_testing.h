// What the tests of minhop_avglen share: problems and how to build them
// from links, a bit-for-bit comparison of matrices, and random inputs:
// graphs (optionally with shuffled columns, self-links, links stored twice,
// one-way links), weights of several kinds, hop-distance P moved in every
// way that matters, orders.
#ifndef TOOLBOX_TESTS_MINHOP_TESTING_H
#define TOOLBOX_TESTS_MINHOP_TESTING_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <numeric>
#include <string>
#include <random>
#include <vector>

#include "minhop_avglen/minhop_oracle.h"
#include "standin/mex_loader.h"
#include "standin/module_testing.h"

namespace minhop_testing {

using minhop_oracle::adjacency;

using toolbox_testing::by_rows;
using toolbox_testing::from_bits;
using toolbox_testing::run_time_nan;  // sign bit set on x86-64, as the module's 0 / 0

const double Inf = std::numeric_limits<double>::infinity();

struct problem {
    adjacency g;  // column k: the neighbours of k, in stored order
    std::vector<double> W, P, order;
};

// Compares two n-by-n column-major matrices bit for bit, naming the first
// few differing entries.
inline ::testing::AssertionResult same_bits(const std::vector<double> &got,
                                            const std::vector<double> &want)
{
    using standin::bits;
    if (got.size() != want.size())
        return ::testing::AssertionFailure() << got.size() << " elements, want " << want.size();
    const size_t n = static_cast<size_t>(std::lround(std::sqrt(static_cast<double>(want.size()))));
    std::string diffs;
    int shown = 0;
    for (size_t p = 0; p < want.size(); ++p) {
        if (bits(got[p]) == bits(want[p])) continue;
        if (shown++ == 4) break;
        char line[160];
        std::snprintf(line, sizeof line, "\n  Out(%zu,%zu) = %.17g (%016llx), want %.17g (%016llx)",
                      p % n, p / n, got[p], (unsigned long long)bits(got[p]), want[p],
                      (unsigned long long)bits(want[p]));
        diffs += line;
    }
    if (shown == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "entries differ:" << diffs;
}

struct weighted_link {
    uint64_t a, b;
    double w_ab, w_ba;
};

// A graph from its links, columns in ascending row order as MATLAB stores
// them, P its hop distances, and W NaN off the links (never read).
inline problem from_links(size_t n, const std::vector<weighted_link> &links,
                          const std::vector<double> &order)
{
    problem p{adjacency(n), std::vector<double>(n * n, run_time_nan()), {}, order};
    for (const weighted_link &l : links) {
        p.g[l.a].push_back(l.b);
        p.g[l.b].push_back(l.a);
        p.W[l.a + l.b * n] = l.w_ab;
        p.W[l.b + l.a * n] = l.w_ba;
    }
    for (auto &col : p.g) std::sort(col.begin(), col.end());
    p.P = minhop_oracle::hop_distances(p.g);
    return p;
}

inline std::vector<double> one_to_n(size_t n)
{
    std::vector<double> order(n);
    std::iota(order.begin(), order.end(), 1.0);
    return order;
}

// A random graph without self-links: each pair linked with probability
// density; columns in ascending order, or shuffled when asked.
inline adjacency random_graph(std::mt19937_64 &rng, size_t n, double density, bool shuffled)
{
    std::bernoulli_distribution linked(density);
    adjacency g(n);
    for (size_t a = 0; a < n; ++a)
        for (size_t b = a + 1; b < n; ++b)
            if (linked(rng)) {
                g[a].push_back(b);
                g[b].push_back(a);
            }
    for (auto &col : g) {
        std::sort(col.begin(), col.end());
        if (shuffled) std::shuffle(col.begin(), col.end(), rng);
    }
    return g;
}

// A random tree on the first n - isolated nodes with `extra` more links,
// and `isolated` nodes without links: few enough simple paths for the full
// search, enough sources for many threads to share, and with isolated nodes
// P holds +Inf, so most bounds are unlimited. Columns ascending, or shuffled.
inline adjacency random_tree_plus(std::mt19937_64 &rng, size_t n, size_t isolated, int extra,
                                  bool shuffled)
{
    adjacency g(n);
    auto add_link = [&](uint64_t a, uint64_t b) {
        if (a == b || std::count(g[a].begin(), g[a].end(), b)) return;
        g[a].push_back(b);
        g[b].push_back(a);
    };
    const size_t linked = n - isolated;
    for (uint64_t k = 1; k < linked; ++k) add_link(k, rng() % k);
    for (int i = 0; i < extra; ++i) add_link(rng() % linked, rng() % linked);
    for (auto &col : g) {
        std::sort(col.begin(), col.end());
        if (shuffled) std::shuffle(col.begin(), col.end(), rng);
    }
    return g;
}

// Weights on the links, each direction drawn on its own, now and then a
// special value; NaN off the links, where the module must not read.
inline std::vector<double> random_weights(std::mt19937_64 &rng, const adjacency &g)
{
    const size_t n = g.size();
    const double NaN = run_time_nan();
    std::uniform_real_distribution<double> value(0.01, 10.0);
    std::uniform_int_distribution<int> special(0, 99);
    const double specials[] = {-0.0, 0.0, -3.25, Inf, NaN};
    std::vector<double> W(n * n, NaN);
    for (size_t k = 0; k < n; ++k)
        for (uint64_t x : g[k]) {
            const int sp = special(rng);
            W[k + x * n] = sp < 5 ? specials[sp] : value(rng);
        }
    return W;
}

// The kinds of weights that decide between the two fast paths.
enum weight_kind {
    REAL_WEIGHTS,     // uniform reals: never exact
    INTEGER_WEIGHTS,  // small whole numbers, some negative, some -0.0
    DYADIC_WEIGHTS,   // whole multiples of 2^-5 .. 2^3
    MIXED_WEIGHTS,    // whole numbers with now and then a real, +-Inf or a NaN
    NAN_WEIGHTS,      // reals with NaNs of two payloads and signs
};

inline std::vector<double> weights_of_kind(std::mt19937_64 &rng, const adjacency &g, weight_kind kind)
{
    const size_t n = g.size();
    const double NaN = run_time_nan();
    const double quiet_positive_nan = from_bits(0x7ff8000000000123ull);
    std::uniform_real_distribution<double> real(0.01, 10.0);
    std::uniform_int_distribution<int> whole(-3, 12), pct(0, 99), exponent(-5, 3);
    std::vector<double> W(n * n, NaN);
    for (size_t k = 0; k < n; ++k)
        for (uint64_t x : g[k]) {
            double w = 0;
            switch (kind) {
            case REAL_WEIGHTS:
                w = real(rng);
                break;
            case INTEGER_WEIGHTS:
                w = pct(rng) < 5 ? -0.0 : whole(rng);
                break;
            case DYADIC_WEIGHTS:
                w = std::ldexp(whole(rng), exponent(rng));
                break;
            case MIXED_WEIGHTS: {
                const int p = pct(rng);
                w = p < 3 ? real(rng) : p < 5 ? (p == 3 ? Inf : -Inf) : p < 6 ? NaN : whole(rng);
                break;
            }
            case NAN_WEIGHTS: {
                const int p = pct(rng);
                w = p < 8 ? NaN : p < 16 ? quiet_positive_nan : p < 20 ? -Inf : real(rng);
                break;
            }
            }
            W[k + x * n] = w;
        }
    return W;
}

// Hop distances with some entries moved: raised, lowered, fractional, NaN,
// +Inf, zero, negative; the diagonal too.
inline std::vector<double> perturbed(std::mt19937_64 &rng, std::vector<double> P, double rate)
{
    std::bernoulli_distribution move(rate);
    std::uniform_int_distribution<int> kind(0, 7);
    const double NaN = run_time_nan();
    for (double &p : P) {
        if (!move(rng)) continue;
        switch (kind(rng)) {
        case 0:
            p = p + 1;
            break;
        case 1:
            p = p - 1;
            break;
        case 2:
            p = p + 0.5;
            break;
        case 3:
            p = NaN;
            break;
        case 4:
            p = Inf;
            break;
        case 5:
            p = 0;
            break;
        case 6:
            p = -2;
            break;
        case 7:
            p = p + 3;
            break;
        }
    }
    return P;
}

inline std::vector<double> random_order(std::mt19937_64 &rng, size_t n)
{
    std::vector<double> order(n);
    std::iota(order.begin(), order.end(), 1.0);
    std::shuffle(order.begin(), order.end(), rng);
    return order;
}

// Stores a self-link in about half the columns, at a random place; its
// weight is set in W.
inline void add_self_links(std::mt19937_64 &rng, adjacency &g, std::vector<double> &W)
{
    const size_t n = g.size();
    std::uniform_real_distribution<double> value(0.01, 10.0);
    for (size_t k = 0; k < n; ++k) {
        if (rng() % 2) continue;
        auto &col = g[k];
        col.insert(col.begin() + static_cast<long>(rng() % (col.size() + 1)), k);
        W[k + k * n] = value(rng);
    }
}

// Stores some links a second time, at a random place in the same column.
inline void add_duplicates(std::mt19937_64 &rng, adjacency &g)
{
    for (auto &col : g) {
        if (col.empty() || rng() % 3) continue;
        const uint64_t x = col[rng() % col.size()];
        col.insert(col.begin() + static_cast<long>(rng() % (col.size() + 1)), x);
    }
}

// Drops one direction of some links: the search follows the stored ones.
inline void make_one_way(std::mt19937_64 &rng, adjacency &g)
{
    for (auto &col : g)
        for (size_t i = col.size(); i-- > 0;)
            if (rng() % 4 == 0) col.erase(col.begin() + static_cast<long>(i));
}

// The complete graph on k nodes and one isolated node, P 2 off the diagonal
// and +Inf to the isolated node: every bound but the last is +Inf and every
// source owns a pair whose P is a whole number above its hop distance, so
// every source takes the full search over all simple paths of K_k (about
// 2e10 for k = 14: minutes each).
inline problem endless_full_search(size_t k)
{
    problem p;
    p.g.assign(k + 1, {});
    for (uint64_t a = 0; a < k; ++a)
        for (uint64_t b = 0; b < k; ++b)
            if (a != b) p.g[a].push_back(b);
    const size_t n = k + 1;
    p.W.assign(n * n, 0.25);
    p.P.assign(n * n, 2.0);
    for (size_t a = 0; a < n; ++a) {
        p.P[a + a * n] = 0;
        if (a < k) p.P[a + k * n] = p.P[k + a * n] = Inf;
    }
    p.order = one_to_n(n);
    return p;
}

// A 30-by-30 grid with real weights: the shortest-path search, about 3e16
// hop-shortest paths between opposite corners.
inline problem endless_layered_search()
{
    const size_t side = 30, n = side * side;
    std::vector<weighted_link> links;
    std::mt19937_64 rng(30);
    std::uniform_real_distribution<double> w(0.01, 1.0);
    for (size_t j = 0; j < side; ++j)
        for (size_t i = 0; i < side; ++i) {
            const double a = w(rng), b = w(rng);
            if (i + 1 < side) links.push_back({i + j * side, i + 1 + j * side, a, a});
            if (j + 1 < side) links.push_back({i + j * side, i + (j + 1) * side, b, b});
        }
    return from_links(n, links, random_order(rng, n));
}

}  // namespace minhop_testing

#endif
