// greedy_routes_calls [--few] [--expect]: writes the calls of greedy_routes
// that its builds are compared on (the input of tests/standin_windows/
// mex_run): the help's example; a fixed set of random networks (one-way
// links, unsorted columns, self-links, coordinates on a small grid, so rich
// in ties, and spread over many scales) in every metric, both forms, both
// rules, with one output and two; and the bad calls, which must raise the
// same errors in every build. --few keeps the example, the first random
// cases and the bad calls. With --expect it writes instead the result lines
// known beforehand.
#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "standin/module_testing.h"

namespace {

using toolbox_testing::bits;

// Only some fields count for each kind: "double" reads m, n and values (column-major), "sparse"
// reads m, n, jc and ir, and "char" reads text alone.
struct input {
    std::string kind;  // "double", "sparse", "char"
    size_t m = 0, n = 0;
    std::vector<double> values;
    std::vector<uint64_t> jc, ir;
    std::string text;
};

// One line block of the output: nlhs is the number of outputs to ask for, and inputs stand in
// argument order.
struct call {
    std::string label;
    int nlhs;
    std::vector<input> inputs;
};

// The caller must pass m * n values, column by column; the count is not checked here, and write()
// prints whatever the vector holds.
input dense(size_t m, size_t n, std::vector<double> v)
{
    input in;
    in.kind = "double";
    in.m = m;
    in.n = n;
    in.values = std::move(v);
    return in;
}

input chars(const std::string &t)
{
    input in;
    in.kind = "char";
    in.text = t;
    return in;
}

// Builds a square pattern from 0-based rows, keeping their stored order. jc gets the running count
// after each column, so it has n + 1 entries: {{1}, {0, 2}, {1}} gives jc 0 1 3 4 and ir 1 0 2 1.
input sparse(const std::vector<std::vector<uint64_t>> &cols)
{
    input in;
    in.kind = "sparse";
    in.m = in.n = cols.size();
    in.jc.push_back(0);
    for (const auto &c : cols) {
        for (uint64_t r : c) in.ir.push_back(r);
        in.jc.push_back(in.ir.size());
    }
    return in;
}

// Sizes and indices go out in hexadecimal and doubles as their bit patterns, so that no digit is
// lost in decimal rounding and signed zeros stay distinct.
void write(const call &c)
{
    std::printf("call %s %x\n", c.label.c_str(), c.nlhs);
    for (const input &in : c.inputs) {
        if (in.kind == "char") {
            std::printf("char %s\n", in.text.c_str());
        } else if (in.kind == "sparse") {
            // The number of stored entries comes before the arrays: jc has n + 1 numbers and ir
            // has this many, so a reader can split the flat list that follows.
            std::printf("sparse %zx %zx %zx", in.m, in.n, in.ir.size());
            for (uint64_t x : in.jc) std::printf(" %" PRIx64, x);
            for (uint64_t x : in.ir) std::printf(" %" PRIx64, x);
            std::printf("\n");
        } else {
            std::printf("double %zx %zx", in.m, in.n);
            for (double x : in.values) std::printf(" %" PRIx64, bits(x));
            std::printf("\n");
        }
    }
    std::printf("end\n");
}

const std::vector<std::vector<uint64_t>> example_cols = {{1}, {0, 2}, {1}};

// The cases depend on the order of the random draws: adding, dropping or moving a draw changes
// every later trial. `few` shortens only the random part, so its three trials are the first three
// of the full list.
std::vector<call> calls(bool few)
{
    std::vector<call> k;
    const input G3 = sparse(example_cols), X3 = dense(3, 1, {0, -2, 3});
    // Node numbers inside a call are 1-based, while the columns given to sparse() are 0-based.
    const input all3 = dense(1, 3, {1, 2, 3});
    for (const char *rule : {"loop", "progress"})
        k.push_back({std::string("example_") + rule,
                     2,
                     {G3, X3, chars("euclidean"), chars("targets"), all3, chars("rule"), chars(rule)}});

    std::mt19937_64 rng(2022);
    const int trials = few ? 3 : 24;
    const char *metrics[] = {"euclidean", "hyperbolic", "sphere"};
    for (int trial = 0; trial < trials; ++trial) {
        const size_t n = 2 + rng() % 60;
        std::vector<std::vector<uint64_t>> cols(n);
        // The draw comes first in the condition, so each ordered pair, the diagonal included, uses
        // up one number. Self-links are kept only in every fourth trial.
        for (size_t a = 0; a < n; ++a)
            for (size_t b = 0; b < n; ++b)
                if (rng() % 100 < 12 && (a != b || trial % 4 == 0)) cols[a].push_back(b);
        // Without the shuffle a column is ascending, since b grows as it is filled.
        if (trial % 3 == 1)
            for (auto &c : cols) std::shuffle(c.begin(), c.end(), rng);
        // The metric repeats every three trials and the grid every two, so six trials in a row
        // cover every combination of them.
        const int metric = trial % 3;
        const bool grid = trial % 2 == 0;
        std::vector<double> X;
        size_t d;
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        if (metric == 0) {
            d = 1 + rng() % 3;
            for (size_t e = 0; e < n * d; ++e) X.push_back(grid ? double(rng() % 4) : u(rng) * 100.0);
        } else if (metric == 1) {
            d = 2;
            // X is column-major, so all the radii must be pushed before the first angle.
            for (size_t v = 0; v < n; ++v) X.push_back(grid ? double(rng() % 4) : 20.0 * (u(rng) + 1.0));
            for (size_t v = 0; v < n; ++v) X.push_back(grid ? double(rng() % 8) * 0.785 : 10.0 * u(rng));
        } else {
            d = 3;
            X.resize(3 * n);
            for (size_t v = 0; v < n; ++v) {
                // Drawn even when the grid replaces them. On the grid z is 1, so the length s is
                // at least 1 and the division below cannot be by zero.
                double x = u(rng), y = u(rng), z = u(rng);
                if (grid) x = double(rng() % 3) - 1.0, y = double(rng() % 3) - 1.0, z = 1.0;
                const double s = std::sqrt(x * x + y * y + z * z);
                X[v] = x / s;
                X[v + n] = y / s;
                X[v + 2 * n] = z / s;
            }
        }
        // The length is twice a number from 1 to 40, so that it splits into a column of sources
        // and a column of targets. Repeated pairs and pairs with source equal to target can occur.
        std::vector<double> targets, pairs(2 * (1 + rng() % 40));
        for (size_t t = 1; t <= n; ++t) targets.push_back(double(t));
        for (double &p : pairs) p = double(1 + rng() % n);
        const input G = sparse(cols), XX = dense(n, d, X);
        for (const char *rule : {"loop", "progress"}) {
            const std::string tag = std::to_string(trial) + "_" + metrics[metric] + "_" + rule;
            // Here the rule follows the form, and in the pairs call below it precedes it, so both
            // orders of the options are written.
            k.push_back({"targets_" + tag,
                         2,
                         {G, XX, chars(metrics[metric]), chars("targets"), dense(1, n, targets),
                          chars("rule"), chars(rule)}});
            k.push_back({"pairs_" + tag,
                         trial % 2 + 1,
                         {G, XX, chars(metrics[metric]), chars("rule"), chars(rule), chars("pairs"),
                          dense(pairs.size() / 2, 2, pairs)}});
        }
    }

    // Bad calls.
    const input one = dense(1, 1, {1});
    k.push_back({"bad_not_enough_inputs", 1, {G3, X3, chars("euclidean"), chars("targets")}});
    k.push_back({"bad_too_many_outputs", 3, {G3, X3, chars("euclidean"), chars("targets"), one}});
    k.push_back(
        {"bad_G_full",
         1,
         {dense(3, 3, std::vector<double>(9, 1.0)), X3, chars("euclidean"), chars("targets"), one}});
    // X3 has a single column, which suits 'euclidean' but not 'hyperbolic'; the next call turns
    // that into its size error.
    k.push_back({"bad_metric", 1, {G3, X3, chars("taxicab"), chars("targets"), one}});
    k.push_back({"bad_X_size", 1, {G3, X3, chars("hyperbolic"), chars("targets"), one}});
    k.push_back({"bad_X_radius",
                 1,
                 {G3, dense(3, 2, {0, -1, 0, 0, 0, 0}), chars("hyperbolic"), chars("targets"), one}});
    // Rows 1 and 2 are the unit vector (1, 0, 0); row 3 is (1, 0, 0.5), of length about 1.118, so
    // one bad row among good ones must be found.
    k.push_back(
        {"bad_X_unit",
         1,
         {G3, dense(3, 3, {1, 1, 1, 0, 0, 0, 0, 0, 0.5}), chars("sphere"), chars("targets"), one}});
    k.push_back({"bad_option", 1, {G3, X3, chars("euclidean"), chars("sources"), one}});
    k.push_back({"bad_rule",
                 1,
                 {G3, X3, chars("euclidean"), chars("targets"), one, chars("rule"), chars("greedy")}});
    // The network has three nodes, so 4 is the first number past the end.
    k.push_back({"bad_targets", 1, {G3, X3, chars("euclidean"), chars("targets"), dense(1, 1, {4})}});
    k.push_back(
        {"bad_pairs_size", 1, {G3, X3, chars("euclidean"), chars("pairs"), dense(1, 3, {1, 2, 3})}});
    return k;
}

// A colon opens the list and commas part the rest, so {0, 2} gives
// ":0000000000000000,4000000000000000" and an empty list gives nothing at all.
std::string hex_list(const std::vector<double> &v)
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
    bool few = false, expect = false;
    for (int a = 1; a < argc; ++a) {
        const std::string opt = argv[a];
        if (opt == "--few")
            few = true;
        else if (opt == "--expect")
            expect = true;
        else {
            std::fprintf(stderr, "usage: greedy_routes_calls [--few] [--expect]\n");
            return 2;
        }
    }
    // --few has no effect on the expected lines, because the example and the bad calls are written
    // in either case.
    if (!expect) {
        for (const call &c : calls(few)) write(c);
        return 0;
    }
    const double inf = toolbox_testing::Inf_;
    std::printf("example_loop ok blocks=0 arrays=0 double:3x3%s double:3x3%s\n",
                hex_list({0, 2, 7, 2, 0, 5, 7, 5, 0}).c_str(),
                hex_list({0, 1, 2, 1, 0, 1, 2, 1, 0}).c_str());
    // Only source 1 toward target 3 differs from the loop rule: node 1 is 3 away from the target
    // and its one neighbour is 5 away, so no hop gets closer.
    std::printf("example_progress ok blocks=0 arrays=0 double:3x3%s double:3x3%s\n",
                hex_list({0, 2, 7, 2, 0, 5, inf, 5, 0}).c_str(),
                hex_list({0, 1, 2, 1, 0, 1, inf, 1, 0}).c_str());
    // The labels must match those given in calls(), in the same order.
    const char *errors[][2] = {{"bad_not_enough_inputs", "notEnoughInputs"},
                               {"bad_too_many_outputs", "tooManyOutputs"},
                               {"bad_G_full", "GNotSparse"},
                               {"bad_metric", "METRICUnknown"},
                               {"bad_X_size", "XWrongSize"},
                               {"bad_X_radius", "XNegativeRadius"},
                               {"bad_X_unit", "XNotUnit"},
                               {"bad_option", "unknownOption"},
                               {"bad_rule", "ruleUnknown"},
                               {"bad_targets", "targetsNotNodes"},
                               {"bad_pairs_size", "pairsWrongSize"}};
    // A failed call prints "none" for each output asked for: one as a rule, but three for the call
    // that asks for three.
    for (const auto &e : errors)
        std::printf("%s error:greedy_routes:%s blocks=0 arrays=0 none%s\n", e[0], e[1],
                    std::string(e[0]) == "bad_too_many_outputs" ? " none none" : "");
    return 0;
}
