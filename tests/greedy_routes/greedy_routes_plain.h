// Greedy routes written out pair by pair from their definition, for the
// tests: a route walked node by node, the visited nodes kept in a set, the
// hop lengths kept in order and added from the target end at arrival. No
// next-hop tables, no memo, no stamps. The distance is a function the test
// passes in (the Euclidean one is written here, in its stated order).
#ifndef TOOLBOX_TESTS_GREEDY_ROUTES_PLAIN_H
#define TOOLBOX_TESTS_GREEDY_ROUTES_PLAIN_H

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <set>
#include <vector>

#include "metric.h"

namespace greedy_routes_plain {

const double inf = std::numeric_limits<double>::infinity();

// Column k of cols lists the nodes k can forward to, in stored order.
struct network {
    size_t n = 0;
    std::vector<std::vector<uint64_t>> cols;
    size_t d = 0;
    std::vector<double> X;  // n-by-d, column-major
};

using distance = std::function<double(const network &, uint64_t, uint64_t)>;

// sqrt(sum((X(a,:) - X(b,:)).^2)), the terms added left to right.
inline double euclidean(const network &g, uint64_t a, uint64_t b)
{
    volatile double s = 0.0;  // no reassociation, no contraction
    for (size_t c = 0; c < g.d; ++c) {
        volatile double t = g.X[a + c * g.n] - g.X[b + c * g.n];
        volatile double sq = t * t;
        s = s + sq;
    }
    return std::sqrt(s);
}

// The other two metrics as metric/ defines them, in their plain forms (the
// module uses the prepared form of the hyperbolic distance, which must give
// the same bits).
inline double hyperbolic(const network &g, uint64_t a, uint64_t b)
{
    return metric_hyperbolic(g.X[a], g.X[a + g.n], g.X[b], g.X[b + g.n]);
}

inline double sphere(const network &g, uint64_t a, uint64_t b)
{
    return metric_sphere(g.X.data() + a, g.X.data() + b, g.n);
}

struct route {
    double R, H;
};

// rule: 0 loop, 1 progress.
inline route walk(const network &g, const distance &dist, uint64_t s, uint64_t t, int rule)
{
    if (s == t) return {0.0, 0.0};
    std::set<uint64_t> passed;
    std::vector<double> lengths;
    uint64_t cur = s;
    for (;;) {
        passed.insert(cur);
        bool has = false, to_target = false;
        uint64_t pick = 0;
        double best = 0.0;
        for (uint64_t v : g.cols[cur]) {
            if (v == t) {
                to_target = true;
                break;
            }
            const double dv = dist(g, v, t);
            if (std::isnan(dv) || dv == inf) continue;
            if (!has || dv < best) {
                has = true;
                pick = v;
                best = dv;
            }
        }
        if (to_target) {
            lengths.push_back(dist(g, cur, t));
            break;
        }
        if (!has) return {inf, inf};
        if (rule == 1 && !(best < dist(g, cur, t))) return {inf, inf};
        if (rule == 0 && passed.count(pick)) return {inf, inf};
        lengths.push_back(dist(g, cur, pick));
        cur = pick;
    }
    volatile double x = lengths.back();
    for (size_t q = lengths.size() - 1; q-- > 0;) {
        if (x == inf) break;
        x = lengths[q] + x;
    }
    if (x == inf) return {inf, inf};
    return {x, (double)lengths.size()};
}

// A random network: each ordered pair linked with probability p (both ways
// with probability both), columns in random order when shuffled, some links
// stored twice, self-links with probability self.
inline network random_network(std::mt19937_64 &rng, size_t n, double p, double both, bool shuffled,
                              double self)
{
    network g;
    g.n = n;
    g.cols.assign(n, {});
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (size_t a = 0; a < n; ++a)
        for (size_t b = a + 1; b < n; ++b) {
            if (u(rng) >= p) continue;
            const double r = u(rng);
            if (r < both || r < both + (1 - both) / 2) g.cols[a].push_back(b);
            if (r < both || r >= both + (1 - both) / 2) g.cols[b].push_back(a);
        }
    for (size_t k = 0; k < n; ++k) {
        if (u(rng) < self) g.cols[k].push_back(k);
        if (!g.cols[k].empty() && u(rng) < 0.05) g.cols[k].push_back(g.cols[k][rng() % g.cols[k].size()]);
        if (shuffled)
            std::shuffle(g.cols[k].begin(), g.cols[k].end(), rng);
        else
            std::sort(g.cols[k].begin(), g.cols[k].end());
    }
    return g;
}

}  // namespace greedy_routes_plain

#endif
