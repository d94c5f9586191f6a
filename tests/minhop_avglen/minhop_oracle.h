// A plain reference for minhop_avglen, written from the definition and
// sharing no code with the module: for every node as the source, enumerate
// the simple paths from it by recursion, and average, per pair it owns
// (the last node in order too), the lengths of the paths whose hop count is the pair's P entry:
// their sum in the order of the search over their count, or, when every one
// of them has the same length (the same double), that length.
//
// Header-only so that every test of the module (and of faster searches
// added to it later) can use it as the oracle. Meant for small graphs: it
// visits every simple path within each source's hop bound.
#ifndef TOOLBOX_TESTS_MINHOP_ORACLE_H
#define TOOLBOX_TESTS_MINHOP_ORACLE_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <limits>
#include <vector>

#include "add_in_order.h"

namespace minhop_oracle {

// neighbours[k] lists the nodes linked to k, in stored order (column k of
// the sparse adjacency).
using adjacency = std::vector<std::vector<uint64_t>>;

// Hop distances by breadth-first search: 0 on the diagonal, +Inf between
// nodes that no path joins. Column-major n-by-n.
inline std::vector<double> hop_distances(const adjacency &g)
{
    const size_t n = g.size();
    std::vector<double> P(n * n, std::numeric_limits<double>::infinity());
    for (size_t a = 0; a < n; ++a) {
        std::vector<long> d(n, -1);
        std::deque<size_t> queue{a};
        d[a] = 0;
        while (!queue.empty()) {
            size_t u = queue.front();
            queue.pop_front();
            for (uint64_t x : g[u])
                if (d[x] < 0) {
                    d[x] = d[u] + 1;
                    queue.push_back(x);
                }
        }
        for (size_t b = 0; b < n; ++b)
            if (d[b] >= 0) P[a + b * n] = static_cast<double>(d[b]);
    }
    return P;
}

// The hop bound of v: the largest of +0.0 and P(v, k) over the nodes k
// whose position in order is v's or later.
inline std::vector<double> hop_bounds(size_t n, const std::vector<double> &P,
                                      const std::vector<double> &order)
{
    std::vector<size_t> position(n);
    for (size_t i = 0; i < n; ++i) position[static_cast<size_t>(order[i]) - 1] = i;
    std::vector<double> L(n, 0.0);
    for (size_t v = 0; v < n; ++v)
        for (size_t k = 0; k < n; ++k)
            if (position[k] >= position[v] && P[v + k * n] > L[v]) L[v] = P[v + k * n];
    return L;
}

struct enumeration {
    const adjacency &g;
    const std::vector<double> &W, &P, &L;
    size_t n, s, max_hops;
    std::vector<bool> on_path;
    std::vector<double> sum;
    std::vector<uint64_t> count;
    std::vector<double> first;   // the first counted length into each node
    std::vector<bool> all_same;  // every counted length so far is first's

    bool s_owns(size_t j) const { return L[s] > L[j] || (L[s] == L[j] && s < j); }

    // The path from s has just reached u with `hops` hops and length len.
    void visit(size_t u, size_t hops, double len)
    {
        if (static_cast<double>(hops) == P[s + u * n] && s_owns(u)) {
            sum[u] = add_in_order(sum[u], len);
            if (count[u] == 0)
                first[u] = len;
            else if (std::memcmp(&first[u], &len, sizeof len) != 0)
                all_same[u] = false;
            count[u] += 1;
        }
        if (hops == max_hops) return;
        on_path[u] = true;
        for (uint64_t x : g[u])
            if (!on_path[x]) visit(x, hops + 1, add_in_order(len, W[u + x * n]));
        on_path[u] = false;
    }
};

// Out = minhop_avglen(G, W, P, order), column-major n-by-n. The graph must
// store no self-links (the search of the module steps through them; with
// hop-distance P that changes nothing, which the tests check separately).
inline std::vector<double> mean_lengths(const adjacency &g, const std::vector<double> &W,
                                        const std::vector<double> &P, const std::vector<double> &order)
{
    const size_t n = g.size();
    const std::vector<double> L = hop_bounds(n, P, order);
    std::vector<double> out(n * n, 0.0);
    for (size_t s = 0; s < n; ++s) {
        // A path of h hops is searched when h is 1 or within the bound.
        size_t max_hops = n - 1;
        if (std::isfinite(L[s]) && std::ceil(L[s]) < static_cast<double>(max_hops))
            max_hops = std::max<size_t>(1, static_cast<size_t>(std::ceil(L[s])));
        enumeration e{g,
                      W,
                      P,
                      L,
                      n,
                      s,
                      max_hops,
                      std::vector<bool>(n, false),
                      std::vector<double>(n, 0.0),
                      std::vector<uint64_t>(n, 0),
                      std::vector<double>(n, 0.0),
                      std::vector<bool>(n, true)};
        e.on_path[s] = true;
        for (uint64_t u : g[s]) e.visit(u, 1, add_in_order(0.0, W[s + u * n]));
        for (size_t j = 0; j < n; ++j)
            if (j != s && e.s_owns(j)) {
                const double mean = e.count[j] > 0 && e.all_same[j]
                                        ? e.first[j]
                                        : e.sum[j] / static_cast<double>(e.count[j]);
                out[s + j * n] = mean;
                out[j + s * n] = mean;
            }
    }
    return out;
}

}  // namespace minhop_oracle

#endif
