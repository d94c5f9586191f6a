// Test support for greedy_hoplen: small graphs, random graphs, and the
// plain definition of greedy routing written out pair by pair (no tables, no
// memo), which the module and the kernel are checked against bit for bit.
#ifndef TOOLBOX_TESTS_GREEDY_ROUTES_H
#define TOOLBOX_TESTS_GREEDY_ROUTES_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "add_in_order.h"
#include "standin/module_testing.h"

namespace greedy_test {

using toolbox_testing::by_rows;
using toolbox_testing::Inf_;
// The NaN that 0/0 gives at run time on x86-64 (sign bit set), which is also
// what Inf - Inf gives: every NaN in these tests has this one bit pattern.
using toolbox_testing::NaN_;
using toolbox_testing::run_time_nan;

// cols[k] lists the nodes k forwards to, in stored order; D is n-by-n,
// column-major.
struct graph {
    size_t n = 0;
    std::vector<std::vector<uint64_t>> cols;
    std::vector<double> D;
    double d(size_t a, size_t b) const { return D[a + b * n]; }
};

// Four nodes, links 0-1, 0-2 and 1-3 stored both ways, symmetric D.
inline graph worked_example()
{
    graph g;
    g.n = 4;
    g.cols = {{1, 2}, {0, 3}, {0}, {1}};
    g.D = by_rows(4, {0, 2, 2, 3, 2, 0, 4, 2, 2, 4, 0, 1, 3, 2, 1, 0});
    return g;
}

// Its route lengths, worked out by hand: nodes 0 and 2 toward 3, and 1 and
// 3 toward 2, forward to each other; 3 toward 0 adds D(3,1) to Out(1,0).
inline std::vector<double> worked_example_lengths()
{
    return by_rows(4, {0, 2, 2, Inf_, 2, 0, Inf_, 2, 2, 4, 0, Inf_, 4, 2, Inf_, 0});
}

// Compressed-column arrays of cols.
struct csc {
    std::vector<uint64_t> jc, ir;
};
inline csc to_csc(const graph &g)
{
    csc a;
    a.jc.push_back(0);
    for (const auto &c : g.cols) {
        a.ir.insert(a.ir.end(), c.begin(), c.end());
        a.jc.push_back(a.ir.size());
    }
    return a;
}

const uint64_t NONE = ~uint64_t(0);

// The greedy choice of node u toward j: j itself if listed, else the listed
// node with the smallest D(v, j) that compares below +Inf, the first of equals.
inline uint64_t greedy_next(const graph &g, uint64_t u, uint64_t j)
{
    uint64_t pick = NONE;
    double best = Inf_;
    for (uint64_t v : g.cols[u]) {
        if (v == j) return j;
        if (g.d(v, j) < best) {
            best = g.d(v, j);
            pick = v;
        }
    }
    return pick;
}

// Length of the greedy route from i to j: follow the route; it fails on a
// node with no choice, on a node whose choice forwards straight back to it,
// or on meeting a node again. A route that reaches j is summed from the
// target end, the last hop first; a +Inf remainder stays +Inf.
inline double route_length(const graph &g, uint64_t i, uint64_t j)
{
    if (i == j) return 0.0;
    std::vector<uint64_t> route{i};
    std::vector<bool> met(g.n, false);
    met[i] = true;
    for (uint64_t u = i;;) {
        uint64_t h = greedy_next(g, u, j);
        if (h == NONE) return Inf_;
        if (h == j) break;
        if (greedy_next(g, h, j) == u) return Inf_;
        if (met[h]) return Inf_;
        met[h] = true;
        route.push_back(h);
        u = h;
    }
    double s = g.d(route.back(), j);
    for (size_t p = route.size() - 1; p-- > 0;)
        if (s != Inf_) s = add_in_order(g.d(route[p], route[p + 1]), s);
    return s;
}

// Every route length, column-major (row = source, column = target).
inline std::vector<double> all_route_lengths(const graph &g)
{
    std::vector<double> out(g.n * g.n);
    for (uint64_t j = 0; j < g.n; ++j)
        for (uint64_t i = 0; i < g.n; ++i) out[i + j * g.n] = route_length(g, i, j);
    return out;
}

// A random graph: symmetric (sorted columns, no self-links, as from MATLAB)
// or not (any links, self-links, columns in random order). D mixes small
// integers (many ties), reals, and with `specials` some NaN, +-Inf and zeros.
inline graph random_graph(std::mt19937_64 &rng, size_t n, double density, bool symmetric, bool specials)
{
    graph g;
    g.n = n;
    g.cols.assign(n, {});
    std::bernoulli_distribution link(density);
    for (size_t a = 0; a < n; ++a)
        for (size_t b = symmetric ? a + 1 : 0; b < n; ++b)
            if (link(rng)) {
                g.cols[b].push_back(a);  // b forwards to a
                if (symmetric) g.cols[a].push_back(b);
            }
    for (auto &c : g.cols)
        if (symmetric)
            std::sort(c.begin(), c.end());
        else
            std::shuffle(c.begin(), c.end(), rng);

    std::uniform_int_distribution<int> small(0, 6), kind(0, 99);
    std::uniform_real_distribution<double> real(0.0, 10.0);
    const double special[] = {NaN_, Inf_, -Inf_, 0.0, -0.0};
    g.D.assign(n * n, 0.0);
    for (size_t a = 0; a < n; ++a)
        for (size_t b = symmetric ? a : 0; b < n; ++b) {
            const int c = kind(rng);
            double v = c < 50 ? small(rng) : real(rng);
            if (specials && c >= 94) v = special[c - 94 < 5 ? c - 94 : 0];
            if (a == b) v = 0.0;
            g.D[a + b * n] = v;
            if (symmetric) g.D[b + a * n] = v;
        }
    return g;
}

// The path 0 - 1 - ... - n-1 with D(a, b) = 0.1 * |a - b|. Toward target
// n-1 the sweep starts at node 0, the far end: its route passes every other
// node before any of them is computed.
inline graph path_graph(size_t n)
{
    graph g;
    g.n = n;
    g.cols.assign(n, {});
    for (size_t k = 0; k + 1 < n; ++k) {
        g.cols[k].push_back(k + 1);
        g.cols[k + 1].push_back(k);
    }
    for (auto &c : g.cols) std::sort(c.begin(), c.end());
    g.D.resize(n * n);
    for (size_t a = 0; a < n; ++a)
        for (size_t b = 0; b < n; ++b) g.D[a + b * n] = std::fabs(double(a) - double(b)) * 0.1;
    return g;
}

}  // namespace greedy_test

#endif
