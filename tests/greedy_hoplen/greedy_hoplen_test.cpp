// greedy_hoplen through the stand-in host: the worked example, the route
// rules that the output shows, failures of every kind, and random graphs
// against the plain route walk, bit for bit and for any thread count; the
// warnings (and the same calls with them turned into errors), and calls
// interrupted through the host.
#include <gtest/gtest.h>

#include <omp.h>

#include "greedy_hoplen/greedy_routes.h"
#include "standin/interrupt_check.h"
#include "standin/mex_loader.h"

using namespace greedy_test;
using namespace standin;

namespace {

const mex_module &module()
{
    static mex_module m(module_path("matlab", "greedy_hoplen.mexa64"));
    return m;
}

std::vector<double> run(const graph &g)
{
    auto G = sparse_pattern(g.n, g.cols);
    auto D = dense_square(g.n, g.D);
    call_result r = module().call(1, {G.get(), D.get()});
    EXPECT_FALSE(r.failed) << r.error_id << ": " << r.error_message;
    EXPECT_EQ(r.blocks_left, 0u);
    const mxArray *out = r.outputs.at(0).get();
    EXPECT_EQ(mxGetM(out), g.n);
    EXPECT_EQ(mxGetN(out), g.n);
    return values(out);
}

// First differing element, as "(row, col): got vs want", or "" if none.
std::string first_difference(size_t n, const std::vector<double> &got, const std::vector<double> &want)
{
    if (got.size() != want.size()) return "sizes differ";
    for (size_t p = 0; p < got.size(); ++p)
        if (bits(got[p]) != bits(want[p]))
            return "(" + std::to_string(p % n) + ", " + std::to_string(p / n) + "): " +
                   std::to_string(got[p]) + " vs " + std::to_string(want[p]);
    return "";
}

// A graph of n nodes with every D entry `fill` and the diagonal 0, then
// the given (row, col, value) entries.
graph fixture(size_t n, std::vector<std::vector<uint64_t>> cols, double fill,
              std::vector<std::tuple<size_t, size_t, double>> entries)
{
    graph g;
    g.n = n;
    g.cols = std::move(cols);
    g.D.assign(n * n, fill);
    for (size_t k = 0; k < n; ++k) g.D[k + k * n] = 0.0;
    for (auto [r, c, v] : entries) g.D[r + c * n] = v;
    return g;
}

const double two53 = 9007199254740992.0;

}  // namespace

TEST(GreedyHoplen, ReportsReleaseAndLargeArrayApi)
{
    EXPECT_EQ(module().release(), 0x0002020Au);
    EXPECT_EQ(module().api(), 0x07300000u);
}

TEST(GreedyHoplen, WorkedExample)
{
    EXPECT_EQ(first_difference(4, run(worked_example()), worked_example_lengths()), "");
}

TEST(GreedyHoplen, SmallAndEmpty)
{
    EXPECT_TRUE(run(graph{}).empty());  // 0-by-0
    graph one = fixture(1, {{0}}, 5.0, {{0, 0, 3.0}});  // a self-link, D(0,0) = 3
    const std::vector<double> out = run(one);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(bits(out[0]), bits(0.0));
}

// Route rules and failures, each with the entries that show it; the whole
// output is also checked against the plain route walk.
TEST(GreedyHoplen, RouteOutcomes)
{
    struct outcome {
        const char *what;
        graph g;
        std::vector<std::tuple<size_t, size_t, double>> want;  // (source, target, length)
    };
    const outcome cases[] = {
        {"ties go to the neighbour stored first",
         fixture(4, {{2, 1}, {3}, {3}, {}}, 9, {{1, 3, 1}, {2, 3, 1}, {0, 1, 5}, {0, 2, 7}}),
         {{0, 3, 8}}},
        {"ties, sorted column",
         fixture(4, {{1, 2}, {3}, {3}, {}}, 9, {{1, 3, 1}, {2, 3, 1}, {0, 1, 5}, {0, 2, 7}}),
         {{0, 3, 6}}},
        {"+Inf and NaN neighbours are passed over; a node with only those fails",
         fixture(5, {{1, 2, 3}, {2}, {1}, {4}, {}}, 9,
                 {{1, 4, Inf_}, {2, 4, NaN_}, {3, 4, 2}, {0, 3, 1}}),
         {{0, 4, 3}, {1, 4, Inf_}, {2, 4, Inf_}}},
        {"the target is taken over a -Inf neighbour",
         fixture(3, {{1, 2}, {}, {}}, 9, {{1, 2, -Inf_}, {0, 2, 4}}), {{0, 2, 4}}},
        {"a -Inf neighbour is taken and its length passes through",
         fixture(3, {{1}, {2}, {}}, 9, {{1, 2, -Inf_}, {0, 1, 4}}), {{0, 2, -Inf_}, {1, 2, -Inf_}}},
        {"a self-link that makes a node forward to itself fails",
         fixture(3, {{1, 0}, {2}, {}}, 9, {{0, 2, 1}, {1, 2, 5}}), {{0, 2, Inf_}, {1, 2, 5}}},
        {"a neighbour farther from the target is still taken",
         fixture(3, {{1}, {2}, {}}, 9, {{0, 2, 1}, {1, 2, 10}, {0, 1, 3}}), {{0, 2, 13}}},
        {"a +Inf remainder stays +Inf past a NaN hop",
         fixture(3, {{1}, {2}, {}}, 9, {{1, 2, Inf_}, {0, 1, NaN_}}), {{0, 2, Inf_}, {1, 2, Inf_}}},
        {"a +Inf remainder stays +Inf past a -Inf hop",
         fixture(3, {{1}, {2}, {}}, 9, {{1, 2, Inf_}, {0, 1, -Inf_}}), {{0, 2, Inf_}}},
        {"a failure further on stays +Inf past a NaN hop",
         fixture(4, {{1}, {2}, {1}, {}}, 9, {{0, 1, NaN_}}), {{0, 3, Inf_}, {1, 3, Inf_}, {2, 3, Inf_}}},
        {"a NaN hop or last hop gives NaN",
         fixture(4, {{1}, {3}, {3}, {}}, 9, {{0, 1, NaN_}, {1, 3, 4}, {2, 3, NaN_}}),
         {{0, 3, NaN_}, {1, 3, 4}, {2, 3, NaN_}}},
        {"hops are summed from the target end",
         fixture(4, {{1}, {0, 2}, {1, 3}, {2}}, 9,
                 {{0, 1, 1}, {1, 0, 1}, {1, 2, 1}, {2, 1, 1}, {2, 3, two53}, {3, 2, two53},
                  {0, 3, 2 * two53}, {3, 0, 2 * two53}, {1, 3, 3}, {3, 1, 3}}),
         {{1, 3, two53}, {0, 3, two53}}},
        {"a zero-length last hop is 0 and builds the routes behind it",
         fixture(3, {{1}, {2}, {}}, 9, {{1, 2, 0.0}, {0, 1, 3}}), {{1, 2, 0.0}, {0, 2, 3}}},
        {"a -0 last hop is kept, and -0 + -0 is -0",
         fixture(3, {{1}, {2}, {}}, 9, {{1, 2, -0.0}, {0, 1, -0.0}}), {{1, 2, -0.0}, {0, 2, -0.0}}},
        // Dead ends: a route reaching a node with no next hop fails there.
        {"a route into a node without neighbours fails",
         fixture(4, {{1}, {}, {0}, {}}, 1, {}), {{0, 3, Inf_}, {1, 3, Inf_}, {2, 3, Inf_}}},
        {"a route into a node whose neighbours are all NaN fails",
         fixture(4, {{1}, {2}, {1, 3}, {}}, 1, {{1, 3, 0.5}, {2, 3, NaN_}}),
         {{1, 3, Inf_}, {0, 3, Inf_}}},
        // Cycles of three or more nodes: every node on and into them fails.
        {"an asymmetric three-cycle with a tail",
         fixture(5, {{1}, {2}, {0}, {}, {0}}, 1, {}),
         {{0, 3, Inf_}, {1, 3, Inf_}, {2, 3, Inf_}, {4, 3, Inf_}, {4, 0, 1}, {2, 0, 1}, {1, 0, 2}}},
        {"a symmetric triangle with unsorted columns and tied distances",
         fixture(5, {{1, 2}, {2, 0}, {0, 1}, {4}, {3}}, 1, {}),
         {{0, 3, Inf_}, {1, 3, Inf_}, {2, 3, Inf_}, {4, 3, 1}, {0, 1, 1}}},
        {"a four-cycle entered from a longer tail",
         fixture(7, {{1}, {2}, {3}, {0}, {5}, {6}, {2}}, 1, {}),
         {{4, 5, 1}, {4, 6, 2}, {4, 2, 3}, {4, 0, 5}, {4, 3, 4}, {5, 4, Inf_}, {0, 4, Inf_}}},
    };
    for (const outcome &c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<double> out = run(c.g);
        for (auto [i, j, v] : c.want)
            EXPECT_EQ(bits(out[i + j * c.g.n]), bits(v)) << "Out(" << i << ", " << j << ") = " << out[i + j * c.g.n];
        EXPECT_EQ(first_difference(c.g.n, out, all_route_lengths(c.g)), "");
        for (size_t k = 0; k < c.g.n; ++k) EXPECT_EQ(bits(out[k + k * c.g.n]), 0u);
    }
}

TEST(GreedyHoplen, RandomGraphsMatchTheRouteWalk)
{
    // Hundreds of small calls: a small team keeps each call's start and end
    // cheap on a busy machine (the team size itself is tested below).
    const int before = omp_get_max_threads();
    omp_set_num_threads(3);
    std::mt19937_64 rng(20240605);
    for (int trial = 0; trial < 240; ++trial) {
        const size_t n = trial % 41;
        const double density = (trial % 6 + 1) / (2.0 * (n + 1));
        const bool symmetric = trial % 2 == 0;
        const graph g = random_graph(rng, n, density, symmetric, trial % 4 < 2);
        SCOPED_TRACE(trial);
        EXPECT_EQ(first_difference(n, run(g), all_route_lengths(g)), "");
    }
    omp_set_num_threads(before);
}

TEST(GreedyHoplen, DeepPath)
{
    // Toward target n-1 the first source swept, node 0, lies at the far end.
    const size_t n = 1500;
    const graph g = path_graph(n);
    const std::vector<double> out = run(g);
    std::vector<double> want(n * n, 0.0);
    for (size_t j = 0; j < n; ++j) {
        for (size_t k = j + 1; k < n; ++k)
            want[k + j * n] = k == j + 1 ? g.d(k, j) : g.d(k, k - 1) + want[k - 1 + j * n];
        for (size_t k = j; k-- > 0;)
            want[k + j * n] = k + 1 == j ? g.d(k, j) : g.d(k, k + 1) + want[k + 1 + j * n];
    }
    EXPECT_EQ(first_difference(n, out, want), "");
}

TEST(GreedyHoplen, OneThreadAndManyAgree)
{
    std::mt19937_64 rng(77);
    const int before = omp_get_max_threads();
    for (int trial = 0; trial < 4; ++trial) {
        const graph g = random_graph(rng, 150 + 50 * trial, 6.0 / 150, trial % 2 == 0, true);
        omp_set_num_threads(1);
        const std::vector<double> one = run(g);
        omp_set_num_threads(8);
        const std::vector<double> many = run(g);
        omp_set_num_threads(before);
        SCOPED_TRACE(trial);
        EXPECT_EQ(first_difference(g.n, one, many), "");
        EXPECT_EQ(first_difference(g.n, many, all_route_lengths(g)), "");
    }
}

// No more threads than blocks of targets: a network of one block (eight
// targets or fewer) takes one slot's scratch on any team, and two blocks
// two slots'; the bits do not change with the team.
TEST(GreedyHoplen, ScratchFollowsTheBlocksNotTheThreads)
{
    std::mt19937_64 rng(78);
    const int before = omp_get_max_threads();
    for (size_t n : {8, 16}) {
        const graph g = random_graph(rng, n, 0.4, true, true);
        auto G = sparse_pattern(g.n, g.cols);
        auto D = dense_square(g.n, g.D);
        size_t peak[2] = {0, 0};
        std::vector<double> out[2];
        int k = 0;
        for (int threads : {int(n / 8), 12}) {
            omp_set_num_threads(threads);
            call_result r = module().call(1, {G.get(), D.get()});
            omp_set_num_threads(before);
            ASSERT_FALSE(r.failed) << r.error_message;
            peak[k] = r.scratch_peak_bytes;
            out[k++] = values(r.outputs.at(0).get());
        }
        SCOPED_TRACE(n);
        EXPECT_EQ(peak[1], peak[0]);
        EXPECT_EQ(first_difference(g.n, out[1], out[0]), "");
        EXPECT_EQ(first_difference(g.n, out[0], all_route_lengths(g)), "");
    }
}

namespace {

// A graph on n nodes given by its columns, and a D of rows-by-cols, every
// element 1 but the diagonal.
struct warn_case {
    const char *what;
    std::vector<std::vector<uint64_t>> cols;
    size_t rows, cols_of_D;
    std::vector<std::pair<std::string, std::string>> want;  // id and exact text, in order
};

}  // namespace

TEST(GreedyHoplen, WarnsOnceForEachMistakeBeforeAnyWork)
{
    const std::string size = "greedy_hoplen:sizeMismatch", self = "greedy_hoplen:selfLinks";
    const std::string drop = "a node then forwards to itself when no other neighbour is nearer to the "
                             "target, and its route fails (+Inf); drop them with G = G - diag(diag(G)) or "
                             "G = spdiags(zeros(size(G, 1), 1), 0, G).";
    std::vector<std::vector<uint64_t>> ring4 = {{1, 3}, {0, 2}, {1, 3}, {0, 2}};
    std::vector<std::vector<uint64_t>> ring23(23);
    for (uint64_t k = 0; k < 23; ++k) ring23[k] = {(k + 22) % 23, (k + 1) % 23};
    const warn_case cases[] = {
        {"n-by-n D, no self-links", ring4, 4, 4, {}},
        {"a larger D kept after G was cut", ring23, 40, 40,
         {{size, "D is 40-by-40 but G is 23-by-23; D is read as its first 529 elements in column "
                 "order, as a 23-by-23 matrix (for the distances among nodes 1 to 23, pass D(1:23, 1:23))."}}},
        {"a D with an extra row", ring4, 5, 4,
         {{size, "D is 5-by-4 but G is 4-by-4; D is read as its first 16 elements in column order, "
                 "as a 4-by-4 matrix (for the distances among nodes 1 to 4, pass D(1:4, 1:4))."}}},
        {"a D as a row", ring4, 1, 16,
         {{size, "D is 1-by-16 but G is 4-by-4; D is read as its first 16 elements in column order, "
                 "as a 4-by-4 matrix."}}},
        {"one self-link", {{0, 1}, {0}, {}}, 3, 3, {{self, "G stores 1 diagonal entry (a self-link); " + drop}}},
        {"self-links, one stored twice", {{1, 0}, {0, 1, 1}, {2}}, 3, 3,
         {{self, "G stores 4 diagonal entries (self-links at 3 nodes); " + drop}}},
        {"both, in this order", {{0}, {}}, 3, 2,
         {{size, "D is 3-by-2 but G is 2-by-2; D is read as its first 4 elements in column order, "
                 "as a 2-by-2 matrix (for the distances among nodes 1 to 2, pass D(1:2, 1:2))."},
          {self, "G stores 1 diagonal entry (a self-link); " + drop}}},
    };
    for (const warn_case &c : cases) {
        SCOPED_TRACE(c.what);
        const size_t n = c.cols.size();
        std::vector<double> d(c.rows * c.cols_of_D, 1.0);
        auto G = sparse_pattern(n, c.cols);
        auto D = dense(c.rows, c.cols_of_D, d);
        // Warnings only: the call goes on and returns its result.
        call_result r = module().call(1, {G.get(), D.get()});
        ASSERT_FALSE(r.failed) << r.error_id << ": " << r.error_message;
        EXPECT_EQ(r.warnings, c.want);
        EXPECT_EQ(r.blocks_left, 0u);
        ASSERT_TRUE(r.outputs.at(0));
        EXPECT_EQ(mxGetN(r.outputs[0].get()), n);
        // Each turned into an error: the call ends there, having created
        // and taken nothing (the host had nothing to clean up).
        for (const auto &w : c.want) {
            SCOPED_TRACE(w.first + " as an error");
            const size_t live = standin_live_arrays();
            standin_warning_as_error(w.first.c_str(), true);
            call_result e = module().call(1, {G.get(), D.get()});
            standin_warning_as_error(w.first.c_str(), false);
            EXPECT_TRUE(e.failed);
            EXPECT_EQ(e.error_id, w.first);
            EXPECT_EQ(e.error_message, w.second);
            EXPECT_EQ(e.outputs.at(0), nullptr);
            EXPECT_EQ(e.blocks_freed_by_host, 0u);
            EXPECT_EQ(e.arrays_destroyed_by_host, 0u);
            EXPECT_EQ(e.blocks_left, 0u);
            EXPECT_EQ(standin_live_arrays(), live);
        }
    }
}

TEST(GreedyHoplen, InterruptedCallsGiveEverythingBackAndTheNextIsRight)
{
    // 800 nodes: 100 blocks of targets, each scan asked about in 4 pieces.
    std::mt19937_64 rng(5);
    const graph g = random_graph(rng, 800, 8.0 / 800, true, false);
    const std::vector<double> want = all_route_lengths(g);
    auto G = sparse_pattern(g.n, g.cols);
    auto D = dense_square(g.n, g.D);
    const int before = omp_get_max_threads();
    for (int threads : {1, 4, before}) {
        omp_set_num_threads(threads);
        for (size_t k : {1, 2, 3, 7, 40}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, interrupted at query " + std::to_string(k));
            call_result r = interrupted_then_whole(module(), "greedy_hoplen", 1, {G.get(), D.get()}, k);
            ASSERT_TRUE(r.outputs.at(0));
            EXPECT_EQ(first_difference(g.n, values(r.outputs[0].get()), want), "");
        }
    }
    omp_set_num_threads(before);
}
