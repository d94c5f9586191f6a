// shortest_lengths through the stand-in host, against a plain Bellman-Ford
// loop written here (lengths summed from the source outward, each link
// relaxed until nothing changes; then the hop rule relaxed the same way):
// random directed networks with ties, zero and -0.0 weights, sums that
// round and overflow, +Inf weights, W full and sparse (missing entries
// weigh 0, entries off the links are never read), both forms and both
// outputs, one thread against many; the errors, and Ctrl-C.
#include <gtest/gtest.h>
#include <omp.h>

#include <cstring>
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
    static mex_module m(module_path("matlab", "shortest_lengths.mexa64"));
    return m;
}

// A network as the test knows it: the links out of each node k (column k
// of G), in stored order, and the n-by-n weights (column-major, W(a, b)
// the step a -> b); in sparse W only the entries marked stored are kept.
struct problem {
    size_t n = 0;
    std::vector<std::vector<uint64_t>> out;
    std::vector<double> W;
    std::vector<uint8_t> stored;
};

double weight(const problem &p, bool sparse, uint64_t a, uint64_t b)
{
    const size_t at = a + b * p.n;
    return sparse && !p.stored[at] ? 0.0 : p.W[at];
}

// Bellman-Ford from every source: D(s, x) the least sum from s outward,
// H(s, x) 1 + the least H(s, u) over the links u -> x whose sum
// D(s, u) + w gives D(s, x); +Inf both where x is not reached.
void reference(const problem &p, bool sparse, const std::vector<uint64_t> &sources,
               std::vector<double> &D, std::vector<double> &H)
{
    const size_t n = p.n, m = sources.size();
    D.assign(m * n, Inf_);
    H.assign(m * n, Inf_);
    for (size_t r = 0; r < m; ++r) {
        const uint64_t s = sources[r];
        std::vector<double> d(n, Inf_), h(n, Inf_);
        d[s] = 0.0;
        h[s] = 0.0;
        for (bool changed = true; changed;) {
            changed = false;
            for (uint64_t u = 0; u < n; ++u)
                for (uint64_t x : p.out[u]) {
                    const double len = d[u] + weight(p, sparse, u, x);
                    if (len < d[x]) {
                        d[x] = len;
                        changed = true;
                    }
                }
        }
        for (bool changed = true; changed;) {
            changed = false;
            for (uint64_t u = 0; u < n; ++u)
                for (uint64_t x : p.out[u]) {
                    if (x == s || d[x] == Inf_ || d[u] + weight(p, sparse, u, x) != d[x]) continue;
                    if (h[u] + 1 < h[x]) {
                        h[x] = h[u] + 1;
                        changed = true;
                    }
                }
        }
        for (size_t x = 0; x < n; ++x) {
            D[r + x * m] = d[x];
            H[r + x * m] = h[x];
        }
    }
}

array_ptr graph_of(const problem &p, bool logical_class)
{
    std::vector<uint64_t> jc{0}, ir;
    for (const auto &c : p.out) {
        ir.insert(ir.end(), c.begin(), c.end());
        jc.push_back(ir.size());
    }
    return sparse_raw(logical_class ? STANDIN_LOGICAL : STANDIN_DOUBLE, p.n, p.n, ir.size(), jc, ir);
}

array_ptr weights_of(const problem &p, bool sparse)
{
    if (!sparse) return dense_square(p.n, p.W);
    std::vector<uint64_t> jc{0}, ir;
    std::vector<double> v;
    for (size_t b = 0; b < p.n; ++b) {
        for (size_t a = 0; a < p.n; ++a)
            if (p.stored[a + b * p.n]) {
                ir.push_back(a);
                v.push_back(p.W[a + b * p.n]);
            }
        jc.push_back(ir.size());
    }
    array_ptr w = sparse_raw(STANDIN_DOUBLE, p.n, p.n, ir.size(), jc, ir);
    if (!v.empty()) std::memcpy(standin_data(w.get()), v.data(), 8 * v.size());
    return w;
}

// Weights drawn so that ties, zero lengths, rounding and overflow occur:
// small multiples of a half (many equal sums), 0 and -0.0, 0.1-like
// values whose sums round, tiny ones that vanish beside 1, huge ones
// whose sums overflow to +Inf, +Inf itself. Entries off the links may be
// anything, negative and NaN included (never read).
problem random_problem(std::mt19937_64 &rng, size_t n, double p)
{
    std::uniform_real_distribution<double> u(0.0, 1.0);
    problem q;
    q.n = n;
    q.out.assign(n, {});
    q.W.assign(n * n, 0.0);
    q.stored.assign(n * n, 0);
    const double kinds[] = {0.0, -0.0, 0.5, 1.0, 1.5, 2.0, 0.1, 0.2, 0.3, 1e-17, 1e308, Inf_};
    for (size_t a = 0; a < n; ++a) {
        for (size_t b = 0; b < n; ++b) {
            const bool link = u(rng) < (a == b ? 0.05 : p);
            double w;
            const double pick = u(rng);
            if (pick < 0.5)
                w = kinds[rng() % 12];
            else
                w = u(rng) * 4;
            if (!link && u(rng) < 0.2) w = u(rng) < 0.5 ? -1.0 : NaN_;
            q.W[a + b * n] = w;
            q.stored[a + b * n] = u(rng) < 0.9;
            if (link) q.out[a].push_back(b);
        }
        // Stored order of a column need not be ascending, and may repeat.
        if (u(rng) < 0.2) std::shuffle(q.out[a].begin(), q.out[a].end(), rng);
        if (!q.out[a].empty() && u(rng) < 0.1) q.out[a].push_back(q.out[a].front());
    }
    return q;
}

void expect_bits(const std::vector<double> &got, const std::vector<double> &want, const std::string &what)
{
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t e = 0; e < want.size(); ++e)
        ASSERT_EQ(bits(got[e]), bits(want[e])) << what << ": entry " << e;
}

// One good call: D (and H with nlhs 2), checked to leave nothing behind.
std::vector<std::vector<double>> run(int nlhs, const std::vector<const mxArray *> &in)
{
    call_result r = module().call(nlhs, in);
    EXPECT_FALSE(r.failed) << r.error_id << ": " << r.error_message;
    EXPECT_EQ(r.blocks_left, 0u);
    EXPECT_TRUE(r.warnings.empty());
    EXPECT_EQ(r.foreign_interrupt_queries, 0u);
    std::vector<std::vector<double>> out;
    if (r.failed) return out;
    for (int k = 0; k < nlhs; ++k) out.push_back(values(r.outputs[k].get()));
    return out;
}

std::vector<double> node_numbers(const std::vector<uint64_t> &s)
{
    std::vector<double> v;
    for (uint64_t x : s) v.push_back((double)(x + 1));
    return v;
}

}  // namespace

TEST(ShortestLengths, ReportsReleaseAndLargeArrayApi)
{
    EXPECT_EQ(module().release(), 0x0002020Au);
    EXPECT_EQ(module().api(), 0x07300000u);
}

TEST(ShortestLengths, SmallCases)
{
    // 1 -> 2 -> 3 and 1 -> 3: the two-link path is shorter; a zero-weight
    // link 3 -> 4 and 4 -> 1 (+Inf: as no link) and node 5 alone.
    problem p;
    p.n = 5;
    p.out = {{1, 2}, {2}, {3}, {0}, {}};
    p.W.assign(25, 7.0);
    p.stored.assign(25, 1);
    auto w = [&](uint64_t a, uint64_t b, double v) { p.W[a + b * 5] = v; };
    w(0, 1, 1.0), w(1, 2, 2.0), w(0, 2, 3.5), w(2, 3, 0.0), w(3, 0, Inf_);
    const double I = Inf_;
    const std::vector<double> wantD = toolbox_testing::by_rows(
        5, {0, 1, 3, 3, I, I, 0, 2, 2, I, I, I, 0, 0, I, I, I, I, 0, I, I, I, I, I, 0});
    const std::vector<double> wantH = toolbox_testing::by_rows(
        5, {0, 1, 2, 3, I, I, 0, 1, 2, I, I, I, 0, 1, I, I, I, I, 0, I, I, I, I, I, 0});
    for (bool sparse : {false, true}) {
        auto G = graph_of(p, sparse);
        auto W = weights_of(p, sparse);
        auto out = run(2, {G.get(), W.get()});
        ASSERT_EQ(out.size(), 2u);
        expect_bits(out[0], wantD, "D");
        expect_bits(out[1], wantH, "H");
    }
    // Empty: no nodes, or no sources.
    problem none;
    auto G0 = graph_of(none, false);
    auto W0 = weights_of(none, false);
    auto out0 = run(2, {G0.get(), W0.get()});
    EXPECT_TRUE(out0.at(0).empty() && out0.at(1).empty());
    auto G = graph_of(p, false);
    auto W = weights_of(p, false);
    auto nosrc = row_vector({});
    call_result r = module().call(1, {G.get(), W.get(), nosrc.get()});
    ASSERT_FALSE(r.failed);
    EXPECT_EQ(mxGetM(r.outputs[0].get()), 0u);
    EXPECT_EQ(mxGetN(r.outputs[0].get()), 5u);
}

TEST(ShortestLengths, RandomNetworksAgainstBellmanFordOnAnyTeam)
{
    std::mt19937_64 rng(2027);
    const int before = omp_get_max_threads();
    for (int trial = 0; trial < 150; ++trial) {
        const size_t n = trial % 10 == 0 ? 80 + rng() % 80 : 1 + rng() % 30;
        const double density = std::vector<double>{0.03, 0.1, 0.25, 0.6}[trial % 4];
        const problem p = random_problem(rng, n, density);
        const bool sparse = trial % 2 == 1;
        auto G = graph_of(p, trial % 3 == 0);
        auto W = weights_of(p, sparse);
        std::vector<uint64_t> all(n), some;
        for (size_t s = 0; s < n; ++s) all[s] = s;
        for (size_t k = rng() % (2 * n + 1); k > 0; --k) some.push_back(rng() % n);  // repeats too
        std::vector<double> D, H, Ds, Hs;
        reference(p, sparse, all, D, H);
        reference(p, sparse, some, Ds, Hs);
        auto S = row_vector(node_numbers(some));
        const std::string what = "trial " + std::to_string(trial);
        for (int threads : {1, 3, 8}) {
            omp_set_num_threads(threads);
            const std::string at = what + ", " + std::to_string(threads) + " threads";
            auto pairs = run(2, {G.get(), W.get()});
            ASSERT_EQ(pairs.size(), 2u) << at;
            expect_bits(pairs[0], D, at + ", all pairs D");
            expect_bits(pairs[1], H, at + ", all pairs H");
            auto rows = run(2, {G.get(), W.get(), S.get()});
            ASSERT_EQ(rows.size(), 2u) << at;
            expect_bits(rows[0], Ds, at + ", rows D");
            expect_bits(rows[1], Hs, at + ", rows H");
            auto one = run(1, {G.get(), W.get(), S.get()});
            ASSERT_EQ(one.size(), 1u) << at;
            expect_bits(one[0], Ds, at + ", rows D alone");
        }
    }
    omp_set_num_threads(before);
}

// Many rows on a larger network: blocks of rows of every size and a team
// of many threads give the same bits as one thread, and as the all-pairs
// rows they repeat.
TEST(ShortestLengths, RowsOfALargerNetworkOnAnyTeam)
{
    std::mt19937_64 rng(5);
    const problem p = random_problem(rng, 400, 0.02);
    auto G = graph_of(p, false);
    auto W = weights_of(p, true);
    std::vector<double> src;
    for (int k = 0; k < 333; ++k) src.push_back((double)(1 + rng() % 400));
    auto S = row_vector(src);
    const int before = omp_get_max_threads();
    omp_set_num_threads(1);
    auto all = run(2, {G.get(), W.get()});
    auto one = run(2, {G.get(), W.get(), S.get()});
    ASSERT_EQ(all.size(), 2u);
    ASSERT_EQ(one.size(), 2u);
    for (size_t r = 0; r < src.size(); ++r)
        for (size_t x = 0; x < 400; ++x) {
            const size_t s = (size_t)src[r] - 1;
            ASSERT_EQ(bits(one[0][r + x * src.size()]), bits(all[0][s + x * 400])) << r << ", " << x;
            ASSERT_EQ(bits(one[1][r + x * src.size()]), bits(all[1][s + x * 400])) << r << ", " << x;
        }
    for (int threads : {2, 7, 16}) {
        omp_set_num_threads(threads);
        auto many = run(2, {G.get(), W.get(), S.get()});
        ASSERT_EQ(many.size(), 2u);
        expect_bits(many[0], one[0], std::to_string(threads) + " threads, D");
        expect_bits(many[1], one[1], std::to_string(threads) + " threads, H");
    }
    omp_set_num_threads(before);
}

TEST(ShortestLengths, BadCallsRaiseTheirErrorAndLeaveNothing)
{
    problem p;
    p.n = 3;
    p.out = {{1}, {2, 0}, {}};
    p.W = {0, 1, 0, 2, 0, 0, -5, 3, 0};  // W(1, 3) = -5 is off the links
    p.stored.assign(9, 1);
    auto G = graph_of(p, false);
    auto Wf = weights_of(p, false);
    auto Ws = weights_of(p, true);
    auto S = row_vector({1, 3});
    problem neg = p, nan = p, minf = p;
    neg.W[1 + 2 * 3] = -0.5;  // W(2, 3), the link 2 -> 3, the first bad one in stored order
    neg.W[1 + 0 * 3] = -1.0;  // W(2, 1), the link 2 -> 1, after it
    nan.W[1 + 0 * 3] = NaN_;
    minf.W[1 + 0 * 3] = -Inf_;
    auto Wneg = weights_of(neg, true), Wnan = weights_of(nan, false), Wminf = weights_of(minf, false);
    auto Wneg_full = weights_of(neg, false);
    array_ptr rect(standin_create_full(STANDIN_DOUBLE, 3, 2, false));
    array_ptr cplx(standin_create_full(STANDIN_DOUBLE, 3, 3, true));
    array_ptr full_G = dense_square(3, std::vector<double>(9, 1.0));
    auto bad_src = row_vector({1, 4});
    auto frac_src = row_vector({1.5});
    array_ptr bad_sparse_w = sparse_raw(STANDIN_DOUBLE, 3, 3, 2, {0, 2, 2, 2}, {1, 0});
    struct row {
        int nlhs;
        std::vector<const mxArray *> in;
        const char *id;
        const char *message;  // null: not checked
    };
    const row rows[] = {
        {1, {G.get()}, "shortest_lengths:notEnoughInputs", nullptr},
        {1, {G.get(), Wf.get(), S.get(), S.get()}, "shortest_lengths:tooManyInputs", nullptr},
        {3, {G.get(), Wf.get()}, "shortest_lengths:tooManyOutputs", nullptr},
        {1, {full_G.get(), Wf.get()}, "shortest_lengths:GNotSparse", nullptr},
        {1, {G.get(), rect.get()}, "shortest_lengths:WWrongSize", nullptr},
        {1, {G.get(), cplx.get()}, "shortest_lengths:WNotRealDouble", nullptr},
        {1, {G.get(), bad_sparse_w.get()}, "shortest_lengths:WMalformed", nullptr},
        {1, {G.get(), Wf.get(), bad_src.get()}, "shortest_lengths:sourcesNotNodeNumbers", nullptr},
        {1, {G.get(), Wf.get(), frac_src.get()}, "shortest_lengths:sourcesNotNodeNumbers", nullptr},
        {1,
         {G.get(), Wneg.get()},
         "shortest_lengths:negativeWeight",
         "The weight of the link 2 -> 3, W(2, 3), is -0.5; shortest lengths need weights of 0 or more."},
        {2, {G.get(), Wneg_full.get(), S.get()}, "shortest_lengths:negativeWeight", nullptr},
        {1,
         {G.get(), Wnan.get()},
         "shortest_lengths:nanWeight",
         "The weight of the link 2 -> 1, W(2, 1), is NaN; every weight of a link must be a number, 0 or "
         "more."},
        {1,
         {G.get(), Wminf.get(), S.get()},
         "shortest_lengths:negativeWeight",
         "The weight of the link 2 -> 1, W(2, 1), is -Inf; shortest lengths need weights of 0 or more."},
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
    // The good calls: the -5 off the links is never read.
    for (const mxArray *W : {Wf.get(), Ws.get()}) EXPECT_EQ(run(2, {G.get(), W, S.get()}).size(), 2u);
    // Scratch that cannot be had, at each block: nothing created.
    for (size_t k = 1; k <= 5; ++k) {
        SCOPED_TRACE("mxCalloc fails at block " + std::to_string(k));
        const size_t live = standin_live_arrays();
        standin_fail_calloc_after(k);
        call_result res = module().call(2, {G.get(), Wf.get()});
        standin_fail_calloc_after(0);
        EXPECT_TRUE(res.failed);
        EXPECT_EQ(res.error_id, "shortest_lengths:outOfMemory");
        EXPECT_EQ(res.arrays_destroyed_by_host, 0u);
        EXPECT_EQ(standin_live_arrays(), live);
    }
}

TEST(ShortestLengths, CtrlCAtAnyMomentGivesEverythingBackAndTheNextCallIsRight)
{
    // Dense enough that each search walks tens of thousands of links: the
    // team is asked inside searches as well as between them.
    std::mt19937_64 rng(9);
    const problem p = random_problem(rng, 500, 0.3);
    auto G = graph_of(p, false);
    auto W = weights_of(p, false);
    std::vector<uint64_t> all(500);
    for (size_t s = 0; s < 500; ++s) all[s] = s;
    std::vector<double> D, H;
    reference(p, false, all, D, H);
    const int before = omp_get_max_threads();
    for (int threads : {1, 4}) {
        omp_set_num_threads(threads);
        for (size_t k : {1, 2, 5, 40}) {
            SCOPED_TRACE(std::to_string(threads) + " threads");
            call_result r =
                interrupted_then_whole(module(), "shortest_lengths", 2, {G.get(), W.get()}, k);
            ASSERT_TRUE(r.outputs[0] && r.outputs[1]);
            expect_bits(values(r.outputs[0].get()), D, "D after the interrupt");
            expect_bits(values(r.outputs[1].get()), H, "H after the interrupt");
        }
    }
    omp_set_num_threads(before);
}
