// graph_calls FUNCTION [--few] [--expect]: writes the calls of a graph
// function that the builds of its module are compared on (the input of
// mex_run), or with --expect the result lines known beforehand. --few keeps
// the worked example, the first random cases and the bad calls, for tests
// that repeat the calls many times. --bench writes instead a few larger
// calls for benchmarks (bench/windows_bench).
//
// FUNCTION is minhop_avglen (G, W, P, order) or greedy_hoplen (G, D), or
// one of the functions that take the same inputs: minhop_avglen_fast (G, W,
// P, order; its results may differ from minhop_avglen's in the last bit,
// never between its builds), minhop_avglen_cost (G, P, order; its first two
// outputs), hop_distances (G) and shortest_lengths (G, W, and G, W, sources:
// the minhop_avglen networks with nonnegative weights). The calls: the worked example of the help; a fixed set of random networks with
// isolated nodes, one-way links, links stored twice and self-links, weights
// and distances rich in NaN, infinities and signed zeros, hop distances with
// values no hop count has (for minhop_avglen) and distances that lead greedy
// routing into dead ends and cycles (for greedy_hoplen), in sparse double
// and sparse logical G; for minhop_avglen_fast, networks whose means take
// its exact path (weights that cancel or sit at the ends of the double
// range), in both its forms; the bad calls, which must raise the same errors in
// every build; and a deep case, a path of a few thousand nodes, whose
// searches and routes go thousands of steps deep on the team's threads.
#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "standin/module_testing.h"

namespace {

using toolbox_testing::bits;

const double inf = std::numeric_limits<double>::infinity();
// The quiet NaN with its sign bit clear, not the run-time 0/0 NaN.
const double nan_ = std::numeric_limits<double>::quiet_NaN();

// A network in compressed-column form: column k lists the nodes k links to.
struct graph {
    size_t n = 0;
    std::vector<std::vector<uint64_t>> cols;
};

// One input of a call, as mex_run reads it.
struct input {
    enum kind_t { DENSE, LOGICAL, SPARSE, SPARSE_LOGICAL, RAW } kind;
    size_t m, n;
    std::vector<double> values;    // DENSE, RAW: column-major
    std::vector<uint8_t> bytes;    // LOGICAL
    std::vector<uint64_t> jc, ir;  // SPARSE*
    size_t nzmax = 0;
    std::vector<size_t> dims;  // DENSE of more than two dimensions
};

struct call {
    std::string label;
    int nlhs;
    std::vector<input> inputs;
};

input sparse_of(const graph &g, bool logical = false)
{
    input in{logical ? input::SPARSE_LOGICAL : input::SPARSE, g.n, g.n, {}, {}, {}, {}};
    in.jc.push_back(0);
    for (const auto &c : g.cols) {
        for (uint64_t r : c) in.ir.push_back(r);
        in.jc.push_back(in.ir.size());
    }
    in.nzmax = in.ir.size();
    return in;
}

input dense(size_t m, size_t n, std::vector<double> v, bool raw = false)
{
    return {raw ? input::RAW : input::DENSE, m, n, std::move(v), {}, {}, {}};
}

// The values of a dense input as an array of the given dimensions (their
// product its element count), which the host gives as dims[0] rows.
input with_dims(input in, std::vector<size_t> dims)
{
    in.m = dims[0];
    in.n = in.values.size() / dims[0];
    in.dims = std::move(dims);
    return in;
}

void write(const call &k)
{
    std::printf("call %s %x\n", k.label.c_str(), k.nlhs);
    for (const input &in : k.inputs) {
        switch (in.kind) {
        case input::DENSE:
            if (in.dims.size() > 2) {
                std::printf("doubledims %zx", in.dims.size());
                for (size_t d : in.dims) std::printf(" %zx", d);
            } else {
                std::printf("double %zx %zx", in.m, in.n);
            }
            for (double x : in.values) std::printf(" %" PRIx64, bits(x));
            std::printf("\n");
            break;
        case input::RAW:
            std::printf("rawdouble %zx %zx\n", in.m, in.n);
            std::fwrite(in.values.data(), sizeof(double), in.values.size(), stdout);
            std::printf("\n");
            break;
        case input::LOGICAL:
            std::printf("logical %zx %zx", in.m, in.n);
            for (uint8_t b : in.bytes) std::printf(" %x", b);
            std::printf("\n");
            break;
        case input::SPARSE:
        case input::SPARSE_LOGICAL:
            std::printf("%s %zx %zx %zx", in.kind == input::SPARSE ? "sparse" : "sparselogical", in.m,
                        in.n, in.nzmax);
            for (uint64_t x : in.jc) std::printf(" %" PRIx64, x);
            for (uint64_t x : in.ir) std::printf(" %" PRIx64, x);
            std::printf("\n");
            break;
        }
    }
    std::printf("end\n");
}

// Hop distances as hop_distances(G) gives them: P(s, x) is the fewest links
// from s to x following each node's column, 0 on the diagonal, +Inf where no
// path leads.
std::vector<double> hop_distances(const graph &g)
{
    const size_t n = g.n;
    std::vector<double> P(n * n, inf);
    for (size_t s = 0; s < n; ++s) {
        std::deque<size_t> queue{s};
        P[s + s * n] = 0;
        while (!queue.empty()) {
            const size_t k = queue.front();
            queue.pop_front();
            for (uint64_t x : g.cols[k])
                if (P[s + x * n] == inf) {
                    P[s + x * n] = P[s + k * n] + 1;
                    queue.push_back(x);
                }
        }
    }
    return P;
}

// A random network: n nodes, some of them isolated, each other pair linked
// with probability p; one-way links, links stored twice and self-links when
// asked for. Columns are in ascending order unless shuffled.
graph random_graph(std::mt19937_64 &rng, size_t n, double p, bool one_way, bool repeated, bool self_links,
                   bool shuffled)
{
    std::uniform_real_distribution<double> u(0, 1);
    graph g{n, std::vector<std::vector<uint64_t>>(n)};
    std::vector<bool> isolated(n);
    for (size_t k = 0; k < n; ++k) isolated[k] = u(rng) < 0.1;
    for (size_t a = 0; a < n; ++a)
        for (size_t b = a + 1; b < n; ++b) {
            if (isolated[a] || isolated[b] || u(rng) >= p) continue;
            const double way = u(rng);
            if (!one_way || way < 0.6) {
                g.cols[a].push_back(b);
                g.cols[b].push_back(a);
            } else if (way < 0.8) {
                g.cols[a].push_back(b);
            } else {
                g.cols[b].push_back(a);
            }
        }
    for (size_t k = 0; k < n; ++k) {
        auto &c = g.cols[k];
        if (self_links && !isolated[k] && u(rng) < 0.3) c.push_back(k);
        if (repeated && !c.empty() && u(rng) < 0.3) c.push_back(c[rng() % c.size()]);
        std::sort(c.begin(), c.end());
        if (shuffled) std::shuffle(c.begin(), c.end(), rng);
    }
    return g;
}

// A double for a weight or distance: mostly positive values of a few
// magnitudes, with special values at the given rate.
double random_value(std::mt19937_64 &rng, double special_rate)
{
    std::uniform_real_distribution<double> u(0, 1);
    if (u(rng) < special_rate) {
        const double specials[] = {nan_, -nan_, inf, -inf, 0.0, -0.0, 1e-310, 1e308, -1.0};
        return specials[rng() % (sizeof specials / sizeof specials[0])];
    }
    const double x = std::ldexp(u(rng) + 0.5, static_cast<int>(rng() % 21) - 10);
    return x;
}

std::vector<double> random_matrix(std::mt19937_64 &rng, size_t n, double special_rate, bool symmetric)
{
    std::vector<double> v(n * n);
    for (size_t c = 0; c < n; ++c)
        for (size_t r = 0; r < n; ++r) {
            if (symmetric && r > c) continue;
            v[r + c * n] = random_value(rng, special_rate);
            if (symmetric) v[c + r * n] = v[r + c * n];
        }
    return v;
}

std::vector<double> random_order(std::mt19937_64 &rng, size_t n)
{
    std::vector<double> o(n);
    for (size_t k = 0; k < n; ++k) o[k] = static_cast<double>(k + 1);
    std::shuffle(o.begin(), o.end(), rng);
    return o;
}

// Positions on a line or in the plane, and their Euclidean distances (with
// a few disturbed), which make greedy routing meet dead ends; random
// distances make it meet cycles.
std::vector<double> geometric_distances(std::mt19937_64 &rng, size_t n, int dims, double special_rate)
{
    std::uniform_real_distribution<double> u(0, 1);
    std::vector<double> x(n * dims);
    for (double &c : x) c = u(rng);
    std::vector<double> D(n * n);
    for (size_t a = 0; a < n; ++a)
        for (size_t b = 0; b < n; ++b) {
            double s = 0;
            for (int d = 0; d < dims; ++d)
                s += (x[a * dims + d] - x[b * dims + d]) * (x[a * dims + d] - x[b * dims + d]);
            D[a + b * n] = std::sqrt(s);
            if (a != b && u(rng) < special_rate) D[a + b * n] = random_value(rng, 1.0);
        }
    return D;
}

graph path_graph(size_t n)
{
    graph g{n, std::vector<std::vector<uint64_t>>(n)};
    for (size_t k = 0; k + 1 < n; ++k) {
        g.cols[k].push_back(k + 1);
        g.cols[k + 1].push_back(k);
    }
    for (auto &c : g.cols) std::sort(c.begin(), c.end());
    return g;
}

const size_t DEEP_NODES = 2000;

// ---- minhop_avglen -----------------------------------------------------------

std::vector<call> minhop_calls(bool few)
{
    std::vector<call> k;
    {
        // The help's worked example: a ring 1-2-3-4-1 with lengths 1..4.
        const std::vector<double> W = {0, 1, 0, 4, 1, 0, 2, 0, 0, 2, 0, 3, 4, 0, 3, 0};
        graph g{4, {{1, 3}, {0, 2}, {1, 3}, {0, 2}}};
        k.push_back(
            {"worked_example",
             1,
             {sparse_of(g), dense(4, 4, W), dense(4, 4, hop_distances(g)), dense(1, 4, {1, 2, 3, 4})}});
    }
    std::mt19937_64 rng(0x6d696e686f70);
    for (int trial = 0; trial < (few ? 20 : 120); ++trial) {
        const size_t n = trial % 40 == 39 ? 60 : rng() % 22;
        const bool one_way = trial % 5 == 1, repeated = trial % 4 == 2, self_links = trial % 6 == 3;
        const bool bad_p = trial % 7 == 4 && n <= 12;  // then the search may walk every path
        const double p = n ? std::min(1.0, (2.0 + rng() % 5) / n) : 0;
        graph g = random_graph(rng, n, p, one_way, repeated, self_links, trial % 9 == 5);
        std::vector<double> W = random_matrix(rng, n, trial % 3 == 0 ? 0.0 : 0.08, trial % 2 == 0);
        std::vector<double> P = hop_distances(g);
        if (bad_p)
            for (double &x : P)
                if (rng() % 4 == 0) {
                    const double odd[] = {nan_, inf, -inf, 0.5, 2.5, -1, 0, 1, 3, 7, -0.0};
                    x = odd[rng() % (sizeof odd / sizeof odd[0])];
                }
        k.push_back({"random_" + std::to_string(trial),
                     1,
                     {sparse_of(g, trial % 8 == 6), dense(n, n, W), dense(n, n, P),
                      dense(1, n, random_order(rng, n))}});
    }
    if (!few) {
        // Deep: a path, every pair one path of up to n-1 links.
        const size_t n = DEEP_NODES;
        graph g = path_graph(n);
        std::vector<double> W(n * n, 0.0);
        for (size_t a = 0; a + 1 < n; ++a) W[a + (a + 1) * n] = W[a + 1 + a * n] = random_value(rng, 0.0);
        std::vector<double> P = hop_distances(g);
        const input Gin = sparse_of(g), Win = dense(n, n, W, true);
        k.push_back(
            {"deep_path", 1, {Gin, Win, dense(n, n, P, true), dense(1, n, random_order(rng, n), true)}});
        // One hop count too high in every row: every source takes the full
        // search, which walks each way to the end of the path.
        for (size_t a = 0; a + 2 < n; ++a) P[a + (a + 2) * n] = P[a + 2 + a * n] = 3;
        k.push_back({"deep_path_full_search",
                     1,
                     {Gin, Win, dense(n, n, P, true), dense(1, n, random_order(rng, n), true)}});
    }

    // Bad calls on a valid 3-node network.
    graph g{3, {{1}, {0, 2}, {1}}};
    const input G = sparse_of(g), W = dense(3, 3, std::vector<double>(9, 1.0)),
                P = dense(3, 3, hop_distances(g)), order = dense(1, 3, {1, 2, 3});
    input Gfull = dense(3, 3, std::vector<double>(9, 1.0));
    input Gwide = sparse_of(g);
    Gwide.m = 2;  // 2-by-3
    input Gbad = sparse_of(g);
    Gbad.jc = {0, 2, 1, 4};  // column starts go back
    input Gfar = sparse_of(g);
    Gfar.ir[0] = 7;  // row beyond n
    input Wlogical{input::LOGICAL, 3, 3, {}, std::vector<uint8_t>(9, 1), {}, {}};
    input Gshift = sparse_of(g);
    Gshift.jc = {1, 2, 3, 4};  // the first column starts at entry 1
    Gshift.ir = {1, 0, 2, 1};
    Gshift.nzmax = 4;
    k.push_back({"bad_not_enough_inputs", 1, {G, W, P}});
    k.push_back({"bad_too_many_inputs", 1, {G, W, P, order, order}});
    k.push_back({"bad_too_many_outputs", 2, {G, W, P, order}});
    k.push_back({"bad_G_full", 1, {Gfull, W, P, order}});
    k.push_back({"bad_G_not_square", 1, {Gwide, W, P, order}});
    k.push_back({"bad_G_malformed", 1, {Gbad, W, P, order}});
    k.push_back({"bad_G_row_beyond", 1, {Gfar, W, P, order}});
    k.push_back({"bad_G_first_start", 1, {Gshift, W, P, order}});
    k.push_back({"bad_W_three_dims", 1, {G, with_dims(W, {3, 1, 3}), P, order}});
    k.push_back({"bad_P_three_dims", 1, {G, W, with_dims(P, {1, 3, 3}), order}});
    k.push_back({"bad_W_logical", 1, {G, Wlogical, P, order}});
    k.push_back({"bad_W_size", 1, {G, dense(2, 3, std::vector<double>(6, 1.0)), P, order}});
    k.push_back({"bad_P_size", 1, {G, W, dense(3, 4, std::vector<double>(12, 1.0)), order}});
    k.push_back({"bad_order_size", 1, {G, W, P, dense(1, 2, {1, 2})}});
    k.push_back({"bad_order_repeat", 1, {G, W, P, dense(1, 3, {1, 1, 3})}});
    k.push_back({"bad_order_range", 1, {G, W, P, dense(1, 3, {1, 2, 4})}});
    k.push_back({"bad_order_nan", 1, {G, W, P, dense(1, 3, {1, nan_, 3})}});
    return k;
}

// ---- greedy_hoplen -----------------------------------------------------------

std::vector<call> greedy_calls(bool few)
{
    std::vector<call> k;
    {
        // The README's example: links 1-2, 1-3, 2-4.
        graph g{4, {{1, 2}, {0, 3}, {0}, {1}}};
        k.push_back({"worked_example",
                     1,
                     {sparse_of(g), dense(4, 4, {0, 2, 2, 3, 2, 0, 4, 2, 2, 4, 0, 1, 3, 2, 1, 0})}});
    }
    std::mt19937_64 rng(0x677265656479);
    for (int trial = 0; trial < (few ? 20 : 120); ++trial) {
        const size_t n = trial % 40 == 39 ? 70 : rng() % 24;
        const bool one_way = trial % 3 == 1, repeated = trial % 4 == 2, self_links = trial % 5 == 3;
        const double p = n ? std::min(1.0, (1.5 + rng() % 6) / n) : 0;
        graph g = random_graph(rng, n, p, one_way, repeated, self_links, trial % 7 == 5);
        std::vector<double> D;
        switch (trial % 4) {
        case 0:
            D = random_matrix(rng, n, 0.0, false);
            break;  // cycles
        case 1:
            D = geometric_distances(rng, n, 2, 0.0);
            break;  // dead ends
        case 2:
            D = geometric_distances(rng, n, 1, 0.1);
            break;
        default:
            D = random_matrix(rng, n, 0.15, trial % 8 == 3);
            break;  // special values
        }
        input Din = dense(n, n, D);
        if (trial % 11 == 10) {  // D with more than n*n elements: the first n*n are read
            Din.m = n + 1;
            Din.values.resize((n + 1) * n, 5.0);
        }
        k.push_back({"random_" + std::to_string(trial), 1, {sparse_of(g, trial % 6 == 4), Din}});
    }
    if (!few) {
        // Deep: nodes on a line linked in a path, every route n-1 hops at most.
        const size_t n = DEEP_NODES;
        std::vector<double> x(n);
        std::uniform_real_distribution<double> u(0.5, 1.5);
        for (size_t a = 1; a < n; ++a) x[a] = x[a - 1] + u(rng);
        std::vector<double> D(n * n);
        for (size_t a = 0; a < n; ++a)
            for (size_t b = 0; b < n; ++b) D[a + b * n] = std::fabs(x[a] - x[b]);
        k.push_back({"deep_path", 1, {sparse_of(path_graph(n)), dense(n, n, D, true)}});
    }

    graph g{3, {{1}, {0, 2}, {1}}};
    const input G = sparse_of(g), D = dense(3, 3, {0, 1, 2, 1, 0, 1, 2, 1, 0});
    input Gfull = dense(3, 3, std::vector<double>(9, 1.0));
    input Gwide = sparse_of(g);
    Gwide.m = 2;
    input Gbad = sparse_of(g);
    Gbad.jc = {0, 2, 1, 4};
    input Dlogical{input::LOGICAL, 3, 3, {}, std::vector<uint8_t>(9, 1), {}, {}};
    k.push_back({"bad_not_enough_inputs", 1, {G}});
    k.push_back({"bad_too_many_outputs", 2, {G, D}});
    k.push_back({"bad_G_full", 1, {Gfull, D}});
    k.push_back({"bad_G_not_square", 1, {Gwide, D}});
    k.push_back({"bad_G_malformed", 1, {Gbad, D}});
    k.push_back({"bad_D_logical", 1, {G, Dlogical}});
    k.push_back({"bad_D_too_small", 1, {G, dense(2, 4, std::vector<double>(8, 1.0))}});
    // Warned of, the message naming every dimension: D read as 3-by-3.
    k.push_back({"D_three_dims", 1, {G, with_dims(D, {3, 1, 3})}});
    return k;
}

// ---- benchmark calls ----------------------------------------------------------

// A random geometric network: n nodes in the unit square, linked within the
// radius that gives about `degree` neighbours; D the distances.
graph geometric_graph(std::mt19937_64 &rng, size_t n, double degree, std::vector<double> &D)
{
    std::uniform_real_distribution<double> u(0, 1);
    std::vector<double> x(n), y(n);
    for (size_t a = 0; a < n; ++a) x[a] = u(rng), y[a] = u(rng);
    const double r = std::sqrt(degree / (3.14159265358979 * n));
    graph g{n, std::vector<std::vector<uint64_t>>(n)};
    D.assign(n * n, 0.0);
    for (size_t b = 0; b < n; ++b)
        for (size_t a = 0; a < n; ++a) {
            D[a + b * n] = std::sqrt((x[a] - x[b]) * (x[a] - x[b]) + (y[a] - y[b]) * (y[a] - y[b]));
            if (a != b && D[a + b * n] < r) g.cols[b].push_back(a);
        }
    return g;
}

std::vector<call> bench_calls(const std::string &fn)
{
    std::mt19937_64 rng(0x62656e6368);
    std::vector<call> k;
    std::vector<double> D;
    if (fn == "minhop_avglen") {
        for (size_t n : {150, 300}) {
            graph g = geometric_graph(rng, n, 10, D);
            std::vector<double> W(n * n, 0.0);
            for (size_t b = 0; b < n; ++b)
                for (uint64_t a : g.cols[b]) W[a + b * n] = D[a + b * n];
            k.push_back({"geometric_" + std::to_string(n),
                         1,
                         {sparse_of(g), dense(n, n, W, true), dense(n, n, hop_distances(g), true),
                          dense(1, n, random_order(rng, n), true)}});
        }
    } else {
        for (size_t n : {1000, 3000}) {
            graph g = geometric_graph(rng, n, 8, D);
            k.push_back({"geometric_" + std::to_string(n), 1, {sparse_of(g), dense(n, n, D, true)}});
        }
    }
    return k;
}

// minhop_avglen_cost(G, P, order): the calls of minhop_avglen without W, for
// the count of prefixes and of full searches (its third output, a time on
// this machine, is left out: it is no result to compare).
std::vector<call> cost_calls(bool few)
{
    std::vector<call> k;
    for (call c : minhop_calls(few)) {
        if (c.label.rfind("bad_W_", 0) == 0) continue;
        if (c.inputs.size() >= 2) c.inputs.erase(c.inputs.begin() + 1);
        if (c.label == "bad_too_many_outputs")
            c.nlhs = 4;
        else if (c.label.rfind("bad_", 0) != 0)
            c.nlhs = 2;
        k.push_back(c);
    }
    return k;
}

// hop_distances(G): the networks of the minhop_avglen calls; and
// hop_distances(G, sources) on each, with sources repeated and in any
// order (enough of them on some networks to take blocks of rows).
std::vector<call> hop_calls(bool few)
{
    std::vector<call> k;
    std::mt19937_64 rng(0x726f7773);
    for (call c : minhop_calls(few)) {
        if (c.label.rfind("bad_", 0) == 0 || c.label == "deep_path_full_search") continue;
        c.inputs.resize(1);
        k.push_back(c);
        const size_t n = c.inputs[0].n;
        const size_t m = n == 0 ? 0 : rng() % 3 == 0 ? 130 + rng() % 40 : rng() % 12;
        std::vector<double> s(m);
        for (double &x : s) x = (double)(1 + rng() % n);
        c.label += "_rows";
        c.inputs.push_back(dense(1, m, s, true));
        k.push_back(c);
    }
    graph g{3, {{1}, {0, 2}, {1}}};
    input Gwide = sparse_of(g);
    Gwide.m = 2;
    input Gbad = sparse_of(g);
    Gbad.jc = {0, 2, 1, 4};
    k.push_back({"bad_not_enough_inputs", 1, {}});
    k.push_back({"bad_too_many_outputs", 2, {sparse_of(g)}});
    k.push_back({"bad_G_not_square", 1, {Gwide}});
    k.push_back({"bad_G_malformed", 1, {Gbad}});
    input Gshift = sparse_of(g);
    Gshift.jc = {1, 2, 3, 4};
    Gshift.ir = {1, 0, 2, 1};
    Gshift.nzmax = 4;
    k.push_back({"bad_G_first_start", 1, {Gshift}});
    k.push_back({"bad_G_three_dims", 1, {with_dims(dense(2, 2, {0, 1, 1, 0}), {2, 1, 2})}});
    k.push_back({"bad_too_many_inputs", 1, {sparse_of(g), dense(1, 1, {1}), dense(1, 1, {1})}});
    k.push_back({"bad_sources_range", 1, {sparse_of(g), dense(1, 2, {1, 4})}});
    k.push_back({"bad_sources_whole", 1, {sparse_of(g), dense(1, 1, {1.5})}});
    k.push_back({"bad_sources_nan", 1, {sparse_of(g), dense(1, 1, {nan_})}});
    k.push_back({"bad_sources_logical", 1, {sparse_of(g), input{input::LOGICAL, 1, 1, {}, {1}, {}, {}}}});
    return k;
}

// shortest_lengths(G, W) and (G, W, sources): the networks of the
// minhop_avglen calls with their weights made nonnegative (|w|, NaN as 0.5,
// -0.0 and +Inf kept), both outputs, in both forms; one weight NaN and one
// negative; the deep path.
std::vector<call> shortest_calls(bool few)
{
    std::vector<call> k;
    std::mt19937_64 rng(0x73686f7274);
    for (call c : minhop_calls(few)) {
        if (c.label.rfind("bad_", 0) == 0 || c.label == "deep_path_full_search") continue;
        c.inputs.resize(2);
        for (double &w : c.inputs[1].values)
            if (w != w)
                w = 0.5;
            else if (w < 0)
                w = -w;
        c.nlhs = 2;
        k.push_back(c);
        const size_t n = c.inputs[0].n;
        if (n == 0 || c.label == "deep_path") continue;
        std::vector<double> sources(1 + rng() % (2 * n));
        for (double &x : sources) x = double(1 + rng() % n);
        c.label += "_rows";
        c.nlhs = 1 + (int)(rng() % 2);
        c.inputs.push_back(dense(1, sources.size(), sources));
        k.push_back(c);
    }
    graph g{3, {{1}, {0, 2}, {1}}};
    input Gwide = sparse_of(g);
    Gwide.m = 2;
    input Gbad = sparse_of(g);
    Gbad.jc = {0, 2, 1, 4};
    const std::vector<double> W = {0, 1, 0, 2, 0, 3, 0, 4, 0};
    std::vector<double> Wneg = W, Wnan = W;
    Wneg[1 + 2 * 3] = -4;
    Wnan[0 + 1 * 3] = nan_;
    k.push_back({"bad_not_enough_inputs", 1, {sparse_of(g)}});
    k.push_back({"bad_too_many_outputs", 3, {sparse_of(g), dense(3, 3, W)}});
    k.push_back({"bad_G_not_square", 1, {Gwide, dense(3, 3, W)}});
    k.push_back({"bad_G_malformed", 1, {Gbad, dense(3, 3, W)}});
    k.push_back({"bad_W_size", 1, {sparse_of(g), dense(2, 2, {0, 1, 1, 0})}});
    k.push_back({"bad_sources_range", 1, {sparse_of(g), dense(3, 3, W), dense(1, 2, {1, 4})}});
    k.push_back({"bad_W_negative", 2, {sparse_of(g), dense(3, 3, Wneg)}});
    k.push_back({"bad_W_nan", 1, {sparse_of(g), dense(3, 3, Wnan), dense(1, 1, {2})}});
    return k;
}

// minhop_avglen_fast's exact path (means the double-double bound cannot
// decide): small networks whose weights cancel, lie 2^1000 apart, are
// subnormal or near the largest double, or put means on midpoints, in the
// drop-in and the rows form (W full; its sparse W has no input kind here).
std::vector<call> fast_fallback_calls()
{
    std::vector<call> k;
    std::mt19937_64 rng(0x657861637421);
    const double mixtures[][6] = {
        {1e30, -1e30, 0.1, 0.2, 0.3, -0.7},
        {1e-300, 3e5, -1.5, 1.0, 0x1p-1074, 0.0},
        {0x1p-1074, 3 * 0x1p-1074, 0x1p-1040, -0x1p-1060, 0x1p-1022, 5 * 0x1p-1074},
        {0x1p1000, -0x1p1000, 0x1p-1000, 0x1.8p1023, 0x1.fffffffffffffp1023, -0x1p1023},
    };
    for (int trial = 0; trial < 8; ++trial) {
        const size_t n = 3 + rng() % 9;
        graph g = random_graph(rng, n, 0.5, trial % 3 == 1, trial % 4 == 2, false, false);
        const double *mix = mixtures[trial % 4];
        std::vector<double> W(n * n);
        for (double &w : W) w = mix[rng() % 6];
        std::vector<double> sources(2 * n);
        for (double &x : sources) x = double(1 + rng() % n);
        k.push_back({"fallback_pairs_" + std::to_string(trial),
                     1,
                     {sparse_of(g), dense(n, n, W), dense(n, n, hop_distances(g)),
                      dense(1, n, random_order(rng, n))}});
        k.push_back({"fallback_rows_" + std::to_string(trial),
                     1,
                     {sparse_of(g), dense(n, n, W), dense(1, sources.size(), sources)}});
    }
    return k;
}

std::string hex_matrix(const std::vector<double> &v)
{
    std::string s;
    char buf[24];
    for (size_t i = 0; i < v.size(); ++i) {
        std::snprintf(buf, sizeof buf, "%s%016" PRIx64, i ? "," : ":", bits(v[i]));
        s += buf;
    }
    return s;
}

}  // namespace

int main(int argc, char **argv)
{
    const std::string fn = argc > 1 ? argv[1] : "";
    bool expect = false, few = false, bench = false, bad = false;
    for (int a = 2; a < argc; ++a) {
        const std::string opt = argv[a];
        if (opt == "--expect")
            expect = true;
        else if (opt == "--few")
            few = true;
        else if (opt == "--bench")
            bench = true;
        else
            bad = true;
    }
    std::vector<call> calls;
    if (bench && !bad && (fn == "minhop_avglen" || fn == "greedy_hoplen")) {
        if (!expect)
            for (const call &c : bench_calls(fn)) write(c);
        return 0;
    }
    if ((fn == "minhop_avglen" || fn == "minhop_avglen_fast") && !bad) {
        calls = minhop_calls(few);
        // Three inputs are minhop_avglen_fast's rows form: two are too few.
        // Its second output, the path counts, makes two outputs a call and
        // three too many; every call that keeps the rules runs with both.
        if (fn == "minhop_avglen_fast") {
            for (call &c : calls) {
                if (c.label == "bad_not_enough_inputs") c.inputs.resize(2);
                if (c.label == "bad_too_many_outputs") c.nlhs = 3;
            }
            for (const call &c : fast_fallback_calls()) calls.push_back(c);
            const size_t kept = calls.size();
            for (size_t i = 0; i < kept; ++i) {
                if (calls[i].label.rfind("bad_", 0) == 0) continue;
                call c = calls[i];
                c.label += "_counts";
                c.nlhs = 2;
                calls.push_back(c);
            }
        }
    } else if (fn == "minhop_avglen_cost" && !bad)
        calls = cost_calls(few);
    else if (fn == "hop_distances" && !bad)
        calls = hop_calls(few);
    else if (fn == "shortest_lengths" && !bad)
        calls = shortest_calls(few);
    else if (fn == "greedy_hoplen" && !bad)
        calls = greedy_calls(few);
    else {
        std::fprintf(stderr,
                     "usage: graph_calls minhop_avglen|minhop_avglen_fast|minhop_avglen_cost|"
                     "hop_distances|shortest_lengths|greedy_hoplen [--few|--bench] [--expect]\n");
        return 2;
    }
    if (!expect) {
        for (const call &c : calls) write(c);
        return 0;
    }
    // Known beforehand: the worked example and the errors of the bad calls
    // (of minhop_avglen_fast too, whose sums of the worked example are exact).
    if (fn == "minhop_avglen_cost") return 0;
    if (fn == "shortest_lengths") {
        // The worked example's ring: D(1, 3) = 1 + 2 (not 4 + 3).
        std::printf("worked_example ok blocks=0 arrays=0 double:4x4%s double:4x4%s\n",
                    hex_matrix({0, 1, 3, 4, 1, 0, 2, 5, 3, 2, 0, 3, 4, 5, 3, 0}).c_str(),
                    hex_matrix({0, 1, 2, 1, 1, 0, 1, 2, 2, 1, 0, 1, 1, 2, 1, 0}).c_str());
        const char *errors[][2] = {{"bad_not_enough_inputs", "notEnoughInputs"},
                                   {"bad_too_many_outputs", "tooManyOutputs"},
                                   {"bad_G_not_square", "GNotSquare"},
                                   {"bad_G_malformed", "GMalformed"},
                                   {"bad_W_size", "WWrongSize"},
                                   {"bad_sources_range", "sourcesNotNodeNumbers"},
                                   {"bad_W_negative", "negativeWeight"},
                                   {"bad_W_nan", "nanWeight"}};
        for (const auto &e : errors) {
            const bool two = std::strcmp(e[0], "bad_W_negative") == 0;
            const bool three = std::strcmp(e[0], "bad_too_many_outputs") == 0;
            std::printf("%s error:shortest_lengths:%s blocks=0 arrays=0 none%s\n", e[0], e[1],
                        three ? " none none"
                        : two ? " none"
                              : "");
        }
        return 0;
    }
    if (fn == "hop_distances") {
        std::printf("worked_example ok blocks=0 arrays=0 double:4x4%s\n",
                    hex_matrix({0, 1, 2, 1, 1, 0, 1, 2, 2, 1, 0, 1, 1, 2, 1, 0}).c_str());
        return 0;
    }
    if (fn == "minhop_avglen" || fn == "minhop_avglen_fast") {
        // Out(1,3) = mean of 1+2 and 4+3; Out(2,4) = mean of 1+4 and 2+3.
        std::printf("worked_example ok blocks=0 arrays=0 double:4x4%s\n",
                    hex_matrix({0, 1, 5, 4, 1, 0, 2, 5, 5, 2, 0, 3, 4, 5, 3, 0}).c_str());
        const char *errors[][2] = {{"bad_not_enough_inputs", "notEnoughInputs"},
                                   {"bad_too_many_inputs", "tooManyInputs"},
                                   {"bad_too_many_outputs", "tooManyOutputs"},
                                   {"bad_G_full", "GNotSparse"},
                                   {"bad_G_not_square", "GNotSquare"},
                                   {"bad_G_malformed", "GMalformed"},
                                   {"bad_G_row_beyond", "GMalformed"},
                                   {"bad_W_logical", "WNotRealDouble"},
                                   {"bad_W_size", "WWrongSize"},
                                   {"bad_P_size", "PWrongSize"},
                                   {"bad_order_size", "orderWrongSize"},
                                   {"bad_order_repeat", "orderNotPermutation"},
                                   {"bad_order_range", "orderNotPermutation"},
                                   {"bad_order_nan", "orderNotPermutation"},
                                   {"bad_G_first_start", "GMalformed"},
                                   {"bad_W_three_dims", "WWrongSize"},
                                   {"bad_P_three_dims", "PWrongSize"}};
        const bool fast = fn == "minhop_avglen_fast";
        for (const auto &e : errors)
            std::printf("%s error:%s:%s blocks=0 arrays=0 none%s\n", e[0], fn.c_str(), e[1],
                        std::strcmp(e[0], "bad_too_many_outputs") != 0 ? ""
                        : fast                                         ? " none none"
                                                                       : " none");
    } else {
        std::printf("worked_example ok blocks=0 arrays=0 double:4x4%s\n",
                    hex_matrix({0, 2, 2, 4, 2, 0, 4, 2, 2, inf, 0, inf, inf, 2, inf, 0}).c_str());
        const char *errors[][2] = {{"bad_not_enough_inputs", "notEnoughInputs"},
                                   {"bad_too_many_outputs", "tooManyOutputs"},
                                   {"bad_G_full", "GNotSparse"},
                                   {"bad_G_not_square", "GNotSquare"},
                                   {"bad_G_malformed", "GMalformed"},
                                   {"bad_D_logical", "DNotRealDouble"},
                                   {"bad_D_too_small", "DTooSmall"}};
        for (const auto &e : errors)
            std::printf("%s error:greedy_hoplen:%s blocks=0 arrays=0 none%s\n", e[0], e[1],
                        std::strcmp(e[0], "bad_too_many_outputs") == 0 ? " none" : "");
    }
    return 0;
}
