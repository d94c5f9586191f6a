// Graphs and matrices for the benchmarks: random geometric graphs in the
// unit square, preferential-attachment graphs and grids, all as symmetric
// compressed-column adjacencies (sorted columns, no self-links), with the
// Euclidean distance matrix of a geometric graph's points and the matrix of
// breadth-first hop distances. Dense matrices are n-by-n, column-major.
// Every generator is seeded, so a benchmark sees the same input every run.
#ifndef TOOLBOX_BENCH_GRAPHS_H
#define TOOLBOX_BENCH_GRAPHS_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace bench_graphs {

struct graph {
    size_t n = 0;
    std::vector<uint64_t> jc{0};  // n+1 column starts
    std::vector<uint64_t> ir;     // row index of each stored entry
    std::vector<double> x, y;     // node positions (geometric graphs only)

    size_t links() const { return ir.size(); }
    double mean_degree() const { return n ? double(ir.size()) / double(n) : 0.0; }
    // Column k as a list, for builders that take one list per column.
    std::vector<std::vector<uint64_t>> column_lists() const
    {
        std::vector<std::vector<uint64_t>> cols(n);
        for (size_t k = 0; k < n; ++k) cols[k].assign(ir.begin() + jc[k], ir.begin() + jc[k + 1]);
        return cols;
    }
};

// Compressed columns of an undirected edge list (each pair once, a != b):
// both directions stored, columns sorted, repeated pairs kept once.
inline graph from_edges(size_t n, const std::vector<std::pair<uint64_t, uint64_t>> &edges)
{
    std::vector<std::vector<uint64_t>> cols(n);
    for (auto [a, b] : edges) {
        cols[a].push_back(b);
        cols[b].push_back(a);
    }
    graph g;
    g.n = n;
    g.jc.assign(1, 0);
    for (auto &c : cols) {
        std::sort(c.begin(), c.end());
        c.erase(std::unique(c.begin(), c.end()), c.end());
        g.ir.insert(g.ir.end(), c.begin(), c.end());
        g.jc.push_back(g.ir.size());
    }
    return g;
}

// Appends `count` nodes without links.
inline void add_isolated_nodes(graph &g, size_t count)
{
    g.n += count;
    g.jc.resize(g.n + 1, g.ir.size());
}

// Random geometric graph: n points uniform in the unit square, each pair
// within distance r linked, r chosen so that the expected degree is
// `mean_degree`. The share of the square within r of a uniform point is
// pi r^2 - 8/3 r^3 + r^4 / 2 (for r <= 1), edges included.
inline graph random_geometric(size_t n, double mean_degree, uint64_t seed)
{
    const double pi = 3.14159265358979323846;
    const double share = n > 1 ? mean_degree / double(n - 1) : 0.0;
    double lo = 0.0, hi = 1.0;
    for (int it = 0; it < 100; ++it) {
        const double r = 0.5 * (lo + hi);
        const double covered = pi * r * r - 8.0 / 3.0 * r * r * r + 0.5 * r * r * r * r;
        (covered < share ? lo : hi) = r;
    }
    const double r = hi;

    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<double> x(n), y(n);
    for (size_t k = 0; k < n; ++k) {
        x[k] = unit(rng);
        y[k] = unit(rng);
    }
    // Cells of side >= r: a node's neighbours lie in its own or adjacent cells.
    const size_t cells = std::max<size_t>(1, std::min<size_t>(size_t(1.0 / r), 4096));
    auto cell_of = [&](double v) { return std::min(cells - 1, size_t(v * double(cells))); };
    std::vector<std::vector<uint64_t>> bucket(cells * cells);
    for (size_t k = 0; k < n; ++k) bucket[cell_of(x[k]) + cells * cell_of(y[k])].push_back(k);
    std::vector<std::pair<uint64_t, uint64_t>> edges;
    for (size_t a = 0; a < n; ++a) {
        const size_t cx = cell_of(x[a]), cy = cell_of(y[a]);
        for (size_t bx = cx ? cx - 1 : 0; bx <= std::min(cells - 1, cx + 1); ++bx)
            for (size_t by = cy ? cy - 1 : 0; by <= std::min(cells - 1, cy + 1); ++by)
                for (uint64_t b : bucket[bx + cells * by]) {
                    const double dx = x[a] - x[b], dy = y[a] - y[b];
                    if (b > a && dx * dx + dy * dy <= r * r) edges.push_back({a, b});
                }
    }
    graph g = from_edges(n, edges);
    g.x = std::move(x);
    g.y = std::move(y);
    return g;
}

// Preferential attachment: a complete graph on links_per_node + 1 nodes,
// then each new node links to links_per_node distinct earlier nodes, each
// drawn with probability proportional to its degree.
inline graph preferential_attachment(size_t n, size_t links_per_node, uint64_t seed)
{
    std::mt19937_64 rng(seed);
    std::vector<std::pair<uint64_t, uint64_t>> edges;
    std::vector<uint64_t> ends;  // every link end once: draws by degree
    const size_t start = std::min(n, links_per_node + 1);
    for (uint64_t a = 0; a < start; ++a)
        for (uint64_t b = a + 1; b < start; ++b) {
            edges.push_back({a, b});
            ends.push_back(a);
            ends.push_back(b);
        }
    std::vector<uint64_t> picked;
    for (uint64_t v = start; v < n; ++v) {
        picked.clear();
        while (picked.size() < links_per_node) {
            const uint64_t u = ends[std::uniform_int_distribution<size_t>(0, ends.size() - 1)(rng)];
            if (std::find(picked.begin(), picked.end(), u) == picked.end()) picked.push_back(u);
        }
        for (uint64_t u : picked) {
            edges.push_back({u, v});
            ends.push_back(u);
            ends.push_back(v);
        }
    }
    return from_edges(n, edges);
}

// rows-by-cols grid, each node linked to its four lattice neighbours; node
// (r, c) is r + c*rows.
inline graph grid(size_t rows, size_t cols)
{
    std::vector<std::pair<uint64_t, uint64_t>> edges;
    for (size_t c = 0; c < cols; ++c)
        for (size_t r = 0; r < rows; ++r) {
            const uint64_t k = r + c * rows;
            if (r + 1 < rows) edges.push_back({k, k + 1});
            if (c + 1 < cols) edges.push_back({k, k + rows});
        }
    return from_edges(rows * cols, edges);
}

// D(a, b) = Euclidean distance between the positions of a and b (exactly
// symmetric, zero diagonal).
inline std::vector<double> euclidean_distances(const graph &g)
{
    const size_t n = g.n;
    std::vector<double> D(n * n, 0.0);
    for (size_t b = 0; b < n; ++b)
        for (size_t a = b + 1; a < n; ++a) {
            const double dx = g.x[a] - g.x[b], dy = g.y[a] - g.y[b];
            D[a + b * n] = D[b + a * n] = std::sqrt(dx * dx + dy * dy);
        }
    return D;
}

// W(a, b) = W(b, a) drawn uniformly from [0.01, 1) for every link {a, b}
// (the stream of seed, in stored order), 0 elsewhere.
inline std::vector<double> random_link_weights(const graph &g, uint64_t seed)
{
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> value(0.01, 1.0);
    std::vector<double> W(g.n * g.n, 0.0);
    for (uint64_t k = 0; k < g.n; ++k)
        for (uint64_t e = g.jc[k]; e < g.jc[k + 1]; ++e)
            if (g.ir[e] > k) W[k + g.ir[e] * g.n] = W[g.ir[e] + k * g.n] = value(rng);
    return W;
}

// W(k, x) = 1 for every stored link k -> x, 0 elsewhere.
inline std::vector<double> unit_link_weights(const graph &g)
{
    std::vector<double> W(g.n * g.n, 0.0);
    for (uint64_t k = 0; k < g.n; ++k)
        for (uint64_t e = g.jc[k]; e < g.jc[k + 1]; ++e) W[k + g.ir[e] * g.n] = 1.0;
    return W;
}

// P(s, v) = number of links on a shortest path from s to v (column s lists
// the nodes s links to), +Inf where v cannot be reached, 0 on the diagonal.
// One breadth-first search per source, on the team when there is one (each
// source writes only its own row).
inline std::vector<double> hop_distances(const graph &g)
{
    const size_t n = g.n;
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> P(n * n, inf);
#pragma omp parallel
    {
        std::vector<uint64_t> queue(n);
        std::vector<double> dist(n);
#pragma omp for schedule(dynamic, 16)
        for (size_t s = 0; s < n; ++s) {
            std::fill(dist.begin(), dist.end(), inf);
            size_t head = 0, tail = 0;
            dist[s] = 0.0;
            queue[tail++] = s;
            while (head < tail) {
                const uint64_t u = queue[head++];
                for (uint64_t e = g.jc[u]; e < g.jc[u + 1]; ++e)
                    if (dist[g.ir[e]] == inf) {
                        dist[g.ir[e]] = dist[u] + 1.0;
                        queue[tail++] = g.ir[e];
                    }
            }
            for (size_t v = 0; v < n; ++v) P[s + v * n] = dist[v];
        }
    }
    return P;
}

}  // namespace bench_graphs

#endif
