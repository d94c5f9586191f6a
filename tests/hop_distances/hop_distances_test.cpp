// hop_distances through the stand-in host, against a plain breadth-first
// search from every source written here (forward along the links, P filled
// row by row): random directed and undirected graphs in every form a call
// may take (sparse double with NaN and stored zeros, sparse logical with
// bytes other than 1, unsorted and repeated rows, full double and logical),
// one thread against many, the errors, scratch that cannot be had, and
// Ctrl-C at any moment of the call; then the same for the rows of chosen
// sources, against a second plain search and the rows of the all-pairs call.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "standin/interrupt_check.h"
#include "standin/mex_loader.h"
#include "standin/module_testing.h"

using namespace standin;
using toolbox_testing::Inf_;
using toolbox_testing::NaN_;

namespace {

const mex_module &module()
{
    static mex_module m(module_path("matlab", "hop_distances.mexa64"));
    return m;
}

// A graph as the test knows it: the value of every stored entry (i, k),
// column by column; a link k -> i wherever the value is nonzero.
struct graph {
    size_t n = 0;
    std::vector<std::vector<std::pair<uint64_t, double>>> cols;
};

// The definition: from every source s, a breadth-first search along the
// links out of s, P(s, v) its number of links to v.
std::vector<double> reference(const graph &g)
{
    const size_t n = g.n;
    std::vector<double> P(n * n, Inf_);
    for (size_t s = 0; s < n; ++s) {
        std::vector<uint64_t> frontier{s};
        P[s + s * n] = 0.0;
        for (double h = 1; !frontier.empty(); ++h) {
            std::vector<uint64_t> next;
            for (uint64_t k : frontier)
                for (auto [i, value] : g.cols[k])
                    if (value != 0.0 && P[s + i * n] == Inf_) {
                        P[s + i * n] = h;
                        next.push_back(i);
                    }
            frontier.swap(next);
        }
    }
    return P;
}

enum form { SPARSE_DOUBLE, SPARSE_LOGICAL, FULL_DOUBLE, FULL_LOGICAL };

array_ptr build(const graph &g, form f)
{
    const size_t n = g.n;
    if (f == FULL_DOUBLE || f == FULL_LOGICAL) {
        array_ptr a(
            standin_create_full(f == FULL_DOUBLE ? STANDIN_DOUBLE : STANDIN_LOGICAL, n, n, false));
        auto *bytes = static_cast<unsigned char *>(standin_data(a.get()));
        for (size_t k = 0; k < n; ++k)
            for (auto [i, v] : g.cols[k]) {
                if (f == FULL_DOUBLE)
                    std::memcpy(bytes + 8 * (i + k * n), &v, 8);
                else
                    bytes[i + k * n] = v == 0.0 ? 0 : (v == 1.0 ? 1 : 255);
            }
        return a;
    }
    std::vector<uint64_t> jc{0}, ir;
    std::vector<double> vals;
    for (size_t k = 0; k < n; ++k) {
        for (auto [i, v] : g.cols[k]) {
            ir.push_back(i);
            vals.push_back(v);
        }
        jc.push_back(ir.size());
    }
    array_ptr a =
        sparse_raw(f == SPARSE_DOUBLE ? STANDIN_DOUBLE : STANDIN_LOGICAL, n, n, ir.size(), jc, ir);
    auto *bytes = static_cast<unsigned char *>(standin_data(a.get()));
    for (size_t e = 0; e < vals.size(); ++e) {
        if (f == SPARSE_DOUBLE)
            std::memcpy(bytes + 8 * e, &vals[e], 8);
        else
            bytes[e] = vals[e] == 0.0 ? 0 : (vals[e] == 1.0 ? 1 : 2);
    }
    return a;
}

// n nodes, each pair linked with probability p (both ways when
// undirected); some values NaN, 0 (no link) or other than 1, some
// self-links, and, for sparse forms, some columns unsorted or repeated.
graph random_graph(std::mt19937_64 &rng, size_t n, double p, bool undirected, bool shuffled)
{
    std::uniform_real_distribution<double> u(0.0, 1.0);
    graph g;
    g.n = n;
    g.cols.assign(n, {});
    auto value = [&] {
        const double x = u(rng);
        return x < 0.1 ? NaN_ : x < 0.2 ? 0.0 : x < 0.3 ? -2.5 : 1.0;
    };
    std::vector<std::vector<double>> full(n, std::vector<double>(n, -1));  // -1: not stored
    for (size_t k = 0; k < n; ++k)
        for (size_t i = 0; i < n; ++i) {
            if (undirected && i > k) continue;
            if (u(rng) >= (i == k ? 0.1 : p)) continue;
            const double v = value();
            full[k][i] = v;
            if (undirected) full[i][k] = v;
        }
    for (size_t k = 0; k < n; ++k)
        for (size_t i = 0; i < n; ++i)
            if (full[k][i] != -1) g.cols[k].push_back({i, full[k][i]});
    if (shuffled)
        for (auto &c : g.cols) {
            std::shuffle(c.begin(), c.end(), rng);
            if (!c.empty() && u(rng) < 0.3) c.push_back(c.front());
        }
    return g;
}

void expect_bits(const std::vector<double> &got, const std::vector<double> &want, const std::string &what)
{
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t e = 0; e < want.size(); ++e)
        ASSERT_EQ(bits(got[e]), bits(want[e])) << what << ": entry " << e;
}

std::vector<double> run(const mxArray *G)
{
    call_result r = module().call(1, {G});
    EXPECT_FALSE(r.failed) << r.error_id << ": " << r.error_message;
    EXPECT_EQ(r.blocks_left, 0u);
    EXPECT_TRUE(r.warnings.empty());
    EXPECT_EQ(r.foreign_interrupt_queries, 0u);
    if (r.failed || !r.outputs[0]) return {};
    return values(r.outputs[0].get());
}

}  // namespace

TEST(HopDistances, ReportsReleaseAndLargeArrayApi)
{
    EXPECT_EQ(module().release(), 0x0002020Au);
    EXPECT_EQ(module().api(), 0x07300000u);
}

TEST(HopDistances, SmallCases)
{
    // A one-way path 1 -> 2 -> 3 (column k lists where k links to), a
    // stored NaN being a link and a stored zero none.
    graph path;
    path.n = 3;
    path.cols = {{{1, 1.0}}, {{2, NaN_}, {0, 0.0}}, {}};
    const std::vector<double> want{0, Inf_, Inf_, 1, 0, Inf_, 2, 1, 0};
    for (form f : {SPARSE_DOUBLE, SPARSE_LOGICAL, FULL_DOUBLE, FULL_LOGICAL}) {
        auto G = build(path, f);
        expect_bits(run(G.get()), want, "path, form " + std::to_string(f));
    }
    graph none;
    for (size_t n : {0, 1, 2}) {
        none.n = n;
        none.cols.assign(n, {});
        auto G = build(none, SPARSE_DOUBLE);
        expect_bits(run(G.get()), reference(none), "no links, n = " + std::to_string(n));
    }
}

TEST(HopDistances, RandomGraphsInEveryFormOnAnyTeam)
{
    std::mt19937_64 rng(2026);
    const int before = omp_get_max_threads();
    for (int trial = 0; trial < 120; ++trial) {
        const size_t n = trial % 7 == 0 ? 60 + rng() % 80 : rng() % 24;
        const double p = std::vector<double>{0.02, 0.08, 0.2, 0.5}[trial % 4];
        const form f = form(trial % 4);
        const bool sparse = f == SPARSE_DOUBLE || f == SPARSE_LOGICAL;
        const graph g = random_graph(rng, n, p, trial % 3 == 0, sparse && trial % 5 == 0);
        const std::vector<double> want = reference(g);
        auto G = build(g, f);
        for (int threads : {1, 3, 8}) {
            omp_set_num_threads(threads);
            expect_bits(run(G.get()), want,
                        "trial " + std::to_string(trial) + ", " + std::to_string(threads) + " threads");
        }
    }
    omp_set_num_threads(before);
}

// No more threads than targets: three nodes take the scratch of three
// slots (one search queue each), however large the team may be; the bits
// do not change with the team.
TEST(HopDistances, ScratchFollowsTheTargetsNotTheThreads)
{
    graph path;
    path.n = 3;
    path.cols = {{{1, 1.0}}, {{2, 1.0}}, {{0, 1.0}}};
    auto G = build(path, SPARSE_DOUBLE);
    const int before = omp_get_max_threads();
    size_t peak[2] = {0, 0};
    int k = 0;
    for (int threads : {3, 12}) {
        omp_set_num_threads(threads);
        call_result r = module().call(1, {G.get()});
        omp_set_num_threads(before);
        ASSERT_FALSE(r.failed) << r.error_message;
        expect_bits(values(r.outputs.at(0).get()), reference(path), std::to_string(threads) + " threads");
        peak[k++] = r.scratch_peak_bytes;
    }
    EXPECT_EQ(peak[1], peak[0]);
}

TEST(HopDistances, BadCallsRaiseTheirErrorAndLeaveNothing)
{
    std::mt19937_64 rng(1);
    auto good = build(random_graph(rng, 4, 0.5, true, false), SPARSE_DOUBLE);
    array_ptr rect_full(standin_create_full(STANDIN_DOUBLE, 2, 3, false));
    array_ptr rect_sparse(standin_create_sparse(STANDIN_DOUBLE, 3, 2, 1));
    array_ptr ints(standin_create_full(STANDIN_INT32, 3, 3, false));
    array_ptr singles(standin_create_full(STANDIN_SINGLE, 3, 3, false));
    array_ptr chars(standin_create_full(STANDIN_CHAR, 2, 2, false));
    array_ptr sparse_ints = sparse_raw(STANDIN_INT32, 2, 2, 1, {0, 1, 1}, {1});
    array_ptr bad_row = sparse_raw(STANDIN_DOUBLE, 3, 3, 3, {0, 1, 2, 3}, {0, 3, 2});
    array_ptr bad_starts = sparse_raw(STANDIN_DOUBLE, 3, 3, 3, {0, 2, 1, 3}, {0, 1, 2});
    struct row {
        int nlhs;
        std::vector<const mxArray *> in;
        const char *id;
        const char *message;  // null: not checked
    };
    const row rows[] = {
        {1,
         {},
         "hop_distances:notEnoughInputs",
         "Expected at least one input, as in P = hop_distances(G) or P = hop_distances(G, sources); got 0."},
        {1, {good.get(), good.get(), good.get()}, "hop_distances:tooManyInputs", nullptr},
        {2, {good.get()}, "hop_distances:tooManyOutputs", nullptr},
        {1,
         {ints.get()},
         "hop_distances:GNotDoubleOrLogical",
         "G must be a double or logical n-by-n matrix, sparse or full; got a 3-by-3 int32."},
        {1, {singles.get()}, "hop_distances:GNotDoubleOrLogical", nullptr},
        {1, {chars.get()}, "hop_distances:GNotDoubleOrLogical", nullptr},
        {1, {sparse_ints.get()}, "hop_distances:GNotDoubleOrLogical", nullptr},
        {1,
         {rect_full.get()},
         "hop_distances:GNotSquare",
         "G must be a square n-by-n matrix; got a full 2-by-3 double."},
        {1, {rect_sparse.get()}, "hop_distances:GNotSquare", nullptr},
        {1, {bad_row.get()}, "hop_distances:GMalformed", nullptr},
        {1, {bad_starts.get()}, "hop_distances:GMalformed", nullptr},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.id);
        const size_t live = standin_live_arrays();
        call_result res = module().call(r.nlhs, r.in);
        EXPECT_TRUE(res.failed);
        EXPECT_EQ(res.error_id, r.id) << res.error_message;
        if (r.message) EXPECT_EQ(res.error_message, r.message);
        EXPECT_EQ(res.blocks_freed_by_host, 0u);  // the checks come before any scratch
        EXPECT_EQ(res.arrays_destroyed_by_host, 0u);
        EXPECT_FALSE(res.wrote_output_then_failed);
        EXPECT_EQ(standin_live_arrays(), live);
    }
    // Scratch that cannot be had, at each block: nothing created, and the
    // blocks taken before are the host's to free.
    for (size_t k = 1; k <= 4; ++k) {
        SCOPED_TRACE("mxCalloc fails at block " + std::to_string(k));
        const size_t live = standin_live_arrays();
        standin_fail_calloc_after(k);
        call_result res = module().call(1, {good.get()});
        standin_fail_calloc_after(0);
        EXPECT_TRUE(res.failed);
        EXPECT_EQ(res.error_id, "hop_distances:outOfMemory");
        EXPECT_EQ(res.arrays_destroyed_by_host, 0u);
        EXPECT_EQ(standin_live_arrays(), live);
    }
    EXPECT_FALSE(module().call(1, {good.get()}).failed);
}

TEST(HopDistances, CtrlCAtAnyMomentGivesEverythingBackAndTheNextCallIsRight)
{
    // Dense enough that each search walks tens of thousands of links: the
    // team is asked inside searches as well as between them.
    std::mt19937_64 rng(7);
    const graph g = random_graph(rng, 500, 0.3, false, false);
    const std::vector<double> want = reference(g);
    auto G = build(g, SPARSE_DOUBLE);
    const int before = omp_get_max_threads();
    for (int threads : {1, 4}) {
        omp_set_num_threads(threads);
        for (size_t k : {1, 2, 5, 40}) {
            SCOPED_TRACE(std::to_string(threads) + " threads");
            call_result r = interrupted_then_whole(module(), "hop_distances", 1, {G.get()}, k);
            ASSERT_TRUE(r.outputs[0]);
            expect_bits(values(r.outputs[0].get()), want, "after the interrupt");
        }
    }
    omp_set_num_threads(before);
}

// ---- the rows form, P = hop_distances(G, sources) ----

namespace {

// The definition again, written separately for the rows: from each listed
// source (1-based) a breadth-first search along the links out of it, kept
// as a plain queue and a distance per node; row r of the m-by-n result is
// the distances from sources[r].
std::vector<double> reference_rows(const graph &g, const std::vector<double> &sources)
{
    const size_t n = g.n, m = sources.size();
    std::vector<double> P(m * n, Inf_);
    for (size_t r = 0; r < m; ++r) {
        std::vector<double> dist(n, Inf_);
        std::vector<uint64_t> queue{(uint64_t)sources[r] - 1};
        dist[queue[0]] = 0.0;
        for (size_t head = 0; head < queue.size(); ++head) {
            const uint64_t k = queue[head];
            for (auto [i, value] : g.cols[k])
                if (value != 0.0 && dist[i] == Inf_) {
                    dist[i] = dist[k] + 1.0;
                    queue.push_back(i);
                }
        }
        for (size_t v = 0; v < n; ++v) P[r + v * m] = dist[v];
    }
    return P;
}

// The rows of the all-pairs P.
std::vector<double> rows_of(const std::vector<double> &all, size_t n, const std::vector<double> &sources)
{
    const size_t m = sources.size();
    std::vector<double> P(m * n);
    for (size_t r = 0; r < m; ++r)
        for (size_t v = 0; v < n; ++v) P[r + v * m] = all[(size_t)sources[r] - 1 + v * n];
    return P;
}

std::vector<double> run_rows(const mxArray *G, const mxArray *S, size_t m, size_t n)
{
    call_result r = module().call(1, {G, S});
    EXPECT_FALSE(r.failed) << r.error_id << ": " << r.error_message;
    EXPECT_EQ(r.blocks_left, 0u);
    EXPECT_TRUE(r.warnings.empty());
    EXPECT_EQ(r.foreign_interrupt_queries, 0u);
    if (r.failed || !r.outputs[0]) return {};
    EXPECT_EQ(mxGetM(r.outputs[0].get()), m);
    EXPECT_EQ(mxGetN(r.outputs[0].get()), n);
    return values(r.outputs[0].get());
}

// m sources of n nodes (repeats likely), as an r-by-c array of any shape.
array_ptr sources_array(const std::vector<double> &s, size_t rows)
{
    return dense(rows, rows == 0 ? 0 : s.size() / rows, s);
}

}  // namespace

TEST(HopDistancesRows, RandomGraphsInEveryFormOnAnyTeam)
{
    std::mt19937_64 rng(2027);
    const int before = omp_get_max_threads();
    for (int trial = 0; trial < 80; ++trial) {
        const size_t n = trial % 5 == 0 ? 60 + rng() % 80 : 1 + rng() % 24;
        const double p = std::vector<double>{0.02, 0.08, 0.2, 0.5}[trial % 4];
        const form f = form((trial / 2) % 4);
        const bool sparse = f == SPARSE_DOUBLE || f == SPARSE_LOGICAL;
        const graph g = random_graph(rng, n, p, trial % 3 == 0, sparse && trial % 5 == 0);
        // Few rows (one per work item) or many (blocks of rows), with
        // repeats; as a row, a column or a matrix.
        const size_t m = trial % 3 == 0 ? 128 + rng() % 200 : 1 + rng() % 20;
        std::vector<double> s(m);
        for (double &x : s) x = (double)(1 + rng() % n);
        const size_t shape = trial % 4 == 0 ? m : (trial % 4 == 1 && m % 2 == 0 ? 2 : 1);
        auto S = sources_array(s, shape);
        const std::vector<double> want = reference_rows(g, s);
        expect_bits(rows_of(reference(g), n, s), want, "the two references");
        auto G = build(g, f);
        const std::vector<double> all = run(G.get());
        for (int threads : {1, 3, 8}) {
            omp_set_num_threads(threads);
            const std::string what =
                "trial " + std::to_string(trial) + ", " + std::to_string(threads) + " threads";
            const std::vector<double> got = run_rows(G.get(), S.get(), m, n);
            expect_bits(got, want, what);
            expect_bits(got, rows_of(all, n, s), what + ", rows of the all-pairs call");
        }
    }
    omp_set_num_threads(before);
}

TEST(HopDistancesRows, EmptyListAndSmallCases)
{
    graph path;  // 1 -> 2 -> 3, a stored zero no link
    path.n = 3;
    path.cols = {{{1, 1.0}}, {{2, NaN_}, {0, 0.0}}, {}};
    for (form f : {SPARSE_DOUBLE, SPARSE_LOGICAL, FULL_DOUBLE, FULL_LOGICAL}) {
        auto G = build(path, f);
        auto S = row_vector({3, 1, 1});
        expect_bits(run_rows(G.get(), S.get(), 3, 3), {Inf_, 0, 0, Inf_, 1, 1, 0, 2, 2},
                    "path, form " + std::to_string(f));
        // No sources: 0-by-n, nothing taken, whatever the shape of the list.
        for (size_t rows : {0, 1}) {
            auto none = dense(rows, 1 - rows, {});
            call_result r = module().call(1, {G.get(), none.get()});
            ASSERT_FALSE(r.failed) << r.error_message;
            EXPECT_EQ(mxGetM(r.outputs[0].get()), 0u);
            EXPECT_EQ(mxGetN(r.outputs[0].get()), 3u);
            EXPECT_EQ(r.scratch_blocks, 0u);
        }
    }
}

TEST(HopDistancesRows, BadCallsRaiseTheirErrorAndLeaveNothing)
{
    std::mt19937_64 rng(3);
    auto G = build(random_graph(rng, 4, 0.5, true, false), SPARSE_DOUBLE);
    auto one = row_vector({1});
    auto zero = row_vector({2, 0});
    auto above = row_vector({5});
    auto half = row_vector({1.5});
    auto nan = row_vector({NaN_});
    auto inf = row_vector({Inf_});
    array_ptr ints(standin_create_full(STANDIN_INT32, 1, 1, false));
    array_ptr cplx(standin_create_full(STANDIN_DOUBLE, 1, 1, true));
    array_ptr sparse_one = sparse_raw(STANDIN_DOUBLE, 1, 1, 1, {0, 1}, {0});
    static_cast<double *>(standin_data(sparse_one.get()))[0] = 1.0;
    static_cast<double *>(standin_data(cplx.get()))[0] = 1.0;
    array_ptr rect(standin_create_full(STANDIN_DOUBLE, 2, 3, false));
    struct row {
        int nlhs;
        std::vector<const mxArray *> in;
        const char *id;
        const char *message;  // null: not checked
    };
    const row rows[] = {
        {1,
         {},
         "hop_distances:notEnoughInputs",
         "Expected at least one input, as in P = hop_distances(G) or P = hop_distances(G, sources); got 0."},
        {1,
         {G.get(), one.get(), one.get()},
         "hop_distances:tooManyInputs",
         "Expected at most 2 inputs, as in P = hop_distances(G) or P = hop_distances(G, sources); got 3."},
        {2, {G.get(), one.get()}, "hop_distances:tooManyOutputs", nullptr},
        {1,
         {G.get(), zero.get()},
         "hop_distances:sourcesNotNodeNumbers",
         "sources must hold node numbers 1 to 4; sources(2) is 0."},
        {1, {G.get(), above.get()}, "hop_distances:sourcesNotNodeNumbers", nullptr},
        {1, {G.get(), half.get()}, "hop_distances:sourcesNotNodeNumbers", nullptr},
        {1, {G.get(), nan.get()}, "hop_distances:sourcesNotNodeNumbers", nullptr},
        {1, {G.get(), inf.get()}, "hop_distances:sourcesNotNodeNumbers", nullptr},
        {1, {G.get(), ints.get()}, "hop_distances:sourcesNotRealDouble", nullptr},
        {1, {G.get(), cplx.get()}, "hop_distances:sourcesNotRealDouble", nullptr},
        {1, {G.get(), sparse_one.get()}, "hop_distances:sourcesNotRealDouble", nullptr},
        {1, {rect.get(), one.get()}, "hop_distances:GNotSquare", nullptr},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.id);
        const size_t live = standin_live_arrays();
        call_result res = module().call(r.nlhs, r.in);
        EXPECT_TRUE(res.failed);
        EXPECT_EQ(res.error_id, r.id) << res.error_message;
        if (r.message) EXPECT_EQ(res.error_message, r.message);
        EXPECT_EQ(res.blocks_freed_by_host, 0u);
        EXPECT_EQ(res.arrays_destroyed_by_host, 0u);
        EXPECT_FALSE(res.wrote_output_then_failed);
        EXPECT_EQ(standin_live_arrays(), live);
    }
    // Scratch that cannot be had, at each block.
    auto S = row_vector({1, 4, 4});
    for (size_t k = 1; k <= 8; ++k) {
        SCOPED_TRACE("mxCalloc fails at block " + std::to_string(k));
        const size_t live = standin_live_arrays();
        standin_fail_calloc_after(k);
        call_result res = module().call(1, {G.get(), S.get()});
        standin_fail_calloc_after(0);
        EXPECT_TRUE(res.failed);
        EXPECT_EQ(res.error_id, "hop_distances:outOfMemory");
        EXPECT_EQ(res.arrays_destroyed_by_host, 0u);
        EXPECT_EQ(standin_live_arrays(), live);
    }
    EXPECT_FALSE(module().call(1, {G.get(), S.get()}).failed);
}

TEST(HopDistancesRows, CtrlCAtAnyMomentGivesEverythingBackAndTheNextCallIsRight)
{
    std::mt19937_64 rng(8);
    const graph g = random_graph(rng, 500, 0.3, false, false);
    std::vector<double> s(300);
    for (double &x : s) x = (double)(1 + rng() % 500);
    const std::vector<double> want = reference_rows(g, s);
    auto G = build(g, SPARSE_DOUBLE);
    auto S = row_vector(s);
    const int before = omp_get_max_threads();
    for (int threads : {1, 4}) {
        omp_set_num_threads(threads);
        for (size_t k : {1, 2, 5, 40}) {
            SCOPED_TRACE(std::to_string(threads) + " threads");
            call_result r = interrupted_then_whole(module(), "hop_distances", 1, {G.get(), S.get()}, k);
            ASSERT_TRUE(r.outputs[0]);
            expect_bits(values(r.outputs[0].get()), want, "after the interrupt");
        }
    }
    omp_set_num_threads(before);
}

// The rows of a million sources of an empty network of three million
// nodes, 24 TB: refused by the memory guard with its figures before
// anything is taken; the next call works.
TEST(HopDistancesRows, CallsBeyondTheMemoryLeftAreRefusedBeforeAnything)
{
    const size_t n = 3000000;
    array_ptr G(standin_create_sparse(STANDIN_DOUBLE, n, n, 0));
    std::vector<double> s(1000000, 7.0);
    auto S = row_vector(s);
    call_result r = module().call(1, {G.get(), S.get()});
    ASSERT_TRUE(r.failed);
    EXPECT_EQ(r.error_id, "hop_distances:notEnoughMemory") << r.error_message;
    EXPECT_NE(r.error_message.find("needs 24.0 TB"), std::string::npos) << r.error_message;
    EXPECT_NE(r.error_message.find("hop_distances(G, sources) needs 8 n bytes per row"),
              std::string::npos)
        << r.error_message;
    EXPECT_EQ(r.scratch_blocks, 0u);
    EXPECT_FALSE(r.wrote_output_then_failed);
    auto few = row_vector({7, 1});
    call_result ok = module().call(1, {G.get(), few.get()});
    ASSERT_FALSE(ok.failed) << ok.error_message;
    EXPECT_EQ(mxGetM(ok.outputs[0].get()), 2u);
}
