// The kernel of greedy_hoplen on its own: the next-hop tables (which the
// module's output does not show), the reference and the fast route
// resolution against each other and against the plain route walk, and
// routes too deep for any recursion on a thread with a small stack.
#include <gtest/gtest.h>

#include <pthread.h>

#include <cstring>
#include <functional>
#include <numeric>

#include "greedy_hoplen.h"
#include "greedy_hoplen/greedy_routes.h"
#include "standin/mex_loader.h"

using namespace greedy_test;
using standin::bits;

namespace {

// Scratch for `slots` slots, as the entry point takes it.
struct scratch {
    std::vector<uint64_t> nexthop, stack, mark;
    std::vector<double> hoplen;
    scratch(size_t n, size_t slots)
        : nexthop(n * slots), stack(n * slots), mark(n * slots), hoplen(n * slots) {}
};

// Runs fn on a new thread whose stack is `bytes` long.
void on_small_stack(size_t bytes, const std::function<void()> &fn)
{
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, bytes), 0);
    pthread_t th;
    auto body = [](void *p) -> void * {
        (*static_cast<const std::function<void()> *>(p))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&th, &attr, body, const_cast<std::function<void()> *>(&fn)), 0);
    pthread_join(th, nullptr);
    pthread_attr_destroy(&attr);
}

}  // namespace

TEST(GreedyHoplenKernel, WorkedExampleTablesAndRoutes)
{
    const graph g = worked_example();
    const csc a = to_csc(g);
    const uint64_t X = NO_HOP;
    const uint64_t tables[4][4] = {{X, 0, 0, 1}, {1, X, 0, 1}, {2, 3, X, 1}, {2, 3, 0, X}};
    const std::vector<double> want = worked_example_lengths();
    std::vector<double> link_len(a.ir.size());
    gather_link_lengths(4, a.ir.data(), a.jc.data(), g.D.data(), link_len.data());

    // Slot 1 of 2, so slice offsets count; the fast path reuses its marks
    // across targets without a reset.
    scratch ref(4, 2), fast(4, 2);
    std::vector<double> out_ref(16, 0.0), out_fast(16, 0.0);
    for (uint64_t j = 0; j < 4; ++j) {
        SCOPED_TRACE(j);
        find_next_to_j(4, a.ir.data(), a.jc.data(), g.D.data(), ref.nexthop.data(), 1, j, Inf_);
        find_next_hop_len_to_j(4, a.ir.data(), a.jc.data(), g.D.data(), link_len.data(),
                               fast.nexthop.data(), fast.hoplen.data(), 1, j, Inf_);
        for (uint64_t k = 0; k < 4; ++k) {
            EXPECT_EQ(ref.nexthop[4 + k], tables[j][k]) << "node " << k;
            EXPECT_EQ(fast.nexthop[4 + k], tables[j][k]) << "node " << k;
            if (tables[j][k] != X) EXPECT_EQ(fast.hoplen[4 + k], g.d(k, tables[j][k]));
        }
        greedy_routing_to_j(4, g.D.data(), out_ref.data(), ref.nexthop.data(), ref.stack.data(), 1,
                            j, Inf_);
        greedy_routing_hops_to_j(4, out_fast.data(), fast.nexthop.data(), fast.hoplen.data(),
                                 fast.stack.data(), fast.mark.data(), 1, j, Inf_);
    }
    for (size_t p = 0; p < 16; ++p) {
        EXPECT_EQ(bits(out_ref[p]), bits(want[p])) << p;
        EXPECT_EQ(bits(out_fast[p]), bits(want[p])) << p;
    }
    // Slot 0 was never touched.
    for (uint64_t k = 0; k < 4; ++k) EXPECT_EQ(ref.nexthop[k], 0u);
}

TEST(GreedyHoplenKernel, NextHopChoice)
{
    // Node 0 toward target 5; column j of D gives the nearness of nodes 1..4.
    struct choice {
        const char *what;
        std::vector<uint64_t> neighbours;
        double near[5];  // D(v, 5) for v = 0..4
        uint64_t want;
    };
    const choice cases[] = {
        {"ties go to the neighbour stored first", {3, 1, 2}, {9, 2, 4, 2, 0}, 3},
        {"smallest distance wins", {1, 2, 3}, {9, 3, 1, 2, 0}, 2},
        {"+Inf and NaN are never chosen", {1, 2, 3}, {9, Inf_, NaN_, 100, 0}, 3},
        {"all neighbours at +Inf or NaN: no hop", {1, 2}, {9, Inf_, NaN_, 0, 0}, NO_HOP},
        {"no neighbours: no hop", {}, {9, 1, 1, 1, 1}, NO_HOP},
        {"the first -Inf is chosen", {1, 2, 3}, {9, 3, -Inf_, -Inf_, 0}, 2},
        {"the target beats a -Inf met before it", {2, 5, 1}, {9, -5, -Inf_, 0, 0}, 5},
        {"nothing after the target counts", {5, 1}, {9, -Inf_, 0, 0, 0}, 5},
        {"a self-link may be the nearest", {1, 0}, {1, 2, 0, 0, 0}, 0},
        {"a farther neighbour is still taken", {1}, {1, 10, 0, 0, 0}, 1},
    };
    for (const choice &c : cases) {
        SCOPED_TRACE(c.what);
        graph g;
        g.n = 6;
        g.cols.assign(6, {});
        g.cols[0] = c.neighbours;
        g.D.assign(36, 7.0);
        for (int v = 0; v < 5; ++v) g.D[0 + v * 6] = 100 + v;  // hop lengths D(0, v)
        for (int v = 0; v < 5; ++v) g.D[v + 5 * 6] = c.near[v];
        g.D[5 + 5 * 6] = NaN_;  // D(j, j) is never read
        const csc a = to_csc(g);
        std::vector<double> link_len(a.ir.size());
        gather_link_lengths(6, a.ir.data(), a.jc.data(), g.D.data(), link_len.data());
        scratch s(6, 1);
        find_next_to_j(6, a.ir.data(), a.jc.data(), g.D.data(), s.nexthop.data(), 0, 5, Inf_);
        EXPECT_EQ(s.nexthop[0], c.want);
        EXPECT_EQ(s.nexthop[5], NO_HOP);
        std::fill(s.nexthop.begin(), s.nexthop.end(), 0);
        find_next_hop_len_to_j(6, a.ir.data(), a.jc.data(), g.D.data(), link_len.data(),
                               s.nexthop.data(), s.hoplen.data(), 0, 5, Inf_);
        EXPECT_EQ(s.nexthop[0], c.want);
        EXPECT_EQ(s.nexthop[5], NO_HOP);
        if (c.want != NO_HOP) EXPECT_EQ(bits(s.hoplen[0]), bits(g.d(0, c.want)));
    }
}

TEST(GreedyHoplenKernel, TablesAgreeOnCrowdedTies)
{
    // Long columns over a handful of distances: ties, signed zeros, NaN and
    // infinities at every offset, and now and then the target itself.
    std::mt19937_64 rng(99);
    const double palette[] = {0.0, -0.0, 1.0, 2.0, NaN_, Inf_, -Inf_};
    const size_t n = 16;
    for (int trial = 0; trial < 2000; ++trial) {
        graph g;
        g.n = n;
        g.cols.assign(n, {});
        for (auto &c : g.cols) {
            const size_t deg = rng() % 14;
            for (size_t d = 0; d < deg; ++d) c.push_back(rng() % n);
        }
        g.D.resize(n * n);
        for (double &x : g.D) x = palette[rng() % 7];
        const csc a = to_csc(g);
        std::vector<double> link_len(a.ir.size() + 1);
        gather_link_lengths(n, a.ir.data(), a.jc.data(), g.D.data(), link_len.data());
        const uint64_t j = rng() % n;
        scratch ref(n, 1), fast(n, 1);
        find_next_to_j(n, a.ir.data(), a.jc.data(), g.D.data(), ref.nexthop.data(), 0, j, Inf_);
        find_next_hop_len_to_j(n, a.ir.data(), a.jc.data(), g.D.data(), link_len.data(),
                               fast.nexthop.data(), fast.hoplen.data(), 0, j, Inf_);
        for (uint64_t k = 0; k < n; ++k) {
            ASSERT_EQ(fast.nexthop[k], ref.nexthop[k]) << "trial " << trial << " node " << k;
            ASSERT_EQ(fast.nexthop[k], greedy_next(g, k, j) == NONE || k == j ? NO_HOP : greedy_next(g, k, j));
            if (fast.nexthop[k] != NO_HOP)
                ASSERT_EQ(bits(fast.hoplen[k]), bits(g.d(k, fast.nexthop[k])));
        }
    }
}

TEST(GreedyHoplenKernel, ReferenceAndFastAgreeWithTheRouteWalk)
{
    std::mt19937_64 rng(4242);
    const size_t T = 3;
    for (int trial = 0; trial < 300; ++trial) {
        const size_t n = 2 + trial % 30;
        const double density = (trial % 5 + 1) * (trial % 2 ? 0.5 : 1.5) / n;
        const bool symmetric = trial % 3 == 0;
        const graph g = random_graph(rng, n, density, symmetric, trial % 2 == 0);
        const csc a = to_csc(g);
        const std::vector<double> want = all_route_lengths(g);
        std::vector<double> link_len(a.ir.size() + 1);
        gather_link_lengths(n, a.ir.data(), a.jc.data(), g.D.data(), link_len.data());

        // All targets through one slot, in a shuffled order.
        const uint64_t t = trial % T;
        std::vector<uint64_t> targets(n);
        std::iota(targets.begin(), targets.end(), 0);
        std::shuffle(targets.begin(), targets.end(), rng);
        scratch ref(n, T), fast(n, T);
        std::vector<double> out_ref(n * n, 0.0), out_fast(n * n, 0.0);
        for (uint64_t j : targets) {
            find_next_to_j(n, a.ir.data(), a.jc.data(), g.D.data(), ref.nexthop.data(), t, j, Inf_);
            find_next_hop_len_to_j(n, a.ir.data(), a.jc.data(), g.D.data(), link_len.data(),
                                   fast.nexthop.data(), fast.hoplen.data(), t, j, Inf_);
            ASSERT_TRUE(std::equal(ref.nexthop.begin() + t * n, ref.nexthop.begin() + (t + 1) * n,
                                   fast.nexthop.begin() + t * n))
                << "trial " << trial << " target " << j;
            greedy_routing_to_j(n, g.D.data(), out_ref.data(), ref.nexthop.data(),
                                ref.stack.data(), t, j, Inf_);
            greedy_routing_hops_to_j(n, out_fast.data(), fast.nexthop.data(), fast.hoplen.data(),
                                     fast.stack.data(), fast.mark.data(), t, j, Inf_);
        }
        for (size_t p = 0; p < n * n; ++p) {
            ASSERT_EQ(bits(out_ref[p]), bits(want[p]))
                << "trial " << trial << " reference at (" << p % n << ", " << p / n << ")";
            ASSERT_EQ(bits(out_fast[p]), bits(want[p]))
                << "trial " << trial << " fast at (" << p % n << ", " << p / n << ")";
        }
    }
}

TEST(GreedyHoplenKernel, ReferenceTakesPrefilledEntriesAsComputed)
{
    // Only entries that hold 0.0 are computed; any other value is final and
    // is what routes through that node build on.
    const graph g = worked_example();
    const csc a = to_csc(g);
    scratch s(4, 1);
    std::vector<double> out(16, 0.0);
    out[1 + 0 * 4] = 10.0;  // Out(1, 0): node 3's route toward 0 runs through 1
    find_next_to_j(4, a.ir.data(), a.jc.data(), g.D.data(), s.nexthop.data(), 0, 0, Inf_);
    greedy_routing_to_j(4, g.D.data(), out.data(), s.nexthop.data(), s.stack.data(), 0, 0, Inf_);
    EXPECT_EQ(out[1], 10.0);
    EXPECT_EQ(out[3], 12.0);  // D(3, 1) + 10
    EXPECT_EQ(out[2], 2.0);
}

TEST(GreedyHoplenKernel, DeepRoutesNeedNoCallStack)
{
    // Fast path, 100,000 nodes in a line, target 0 at one end: node 1's
    // route passes every other node. Nodes 1..n-1 form the line 1-2-...-(n-1)
    // with node n-1 linked to 0, so the sweep meets the far end first. Only
    // column 0 of D is read by the table; hop lengths come per link.
    const size_t n = 100000;
    graph g;
    g.n = n;
    g.cols.assign(n, {});
    g.cols[0] = {n - 1};
    for (size_t k = 1; k < n; ++k) {
        if (k > 1) g.cols[k].push_back(k - 1);
        g.cols[k].push_back(k + 1 < n ? k + 1 : 0);
    }
    const csc a = to_csc(g);
    std::vector<double> near(n), link_len(a.ir.size());
    for (size_t v = 1; v < n; ++v) near[v] = double(n - v);
    // Hop k -> k+1 is 1, 2 or 3 long, the last hop 2^53: summed from the
    // target end these round differently from any other order.
    for (size_t k = 0; k < n; ++k)
        for (uint64_t e = a.jc[k]; e < a.jc[k + 1]; ++e)
            link_len[e] = a.ir[e] == 0 ? 9007199254740992.0 : a.ir[e] == k + 1 ? double(k % 3 + 1) : 7.0;
    std::vector<double> want(n, 0.0);
    want[n - 1] = 9007199254740992.0;
    for (size_t k = n - 2; k >= 1; --k) want[k] = double(k % 3 + 1) + want[k + 1];

    scratch s(n, 1);
    std::vector<double> out(n, 0.0);  // column 0 only
    on_small_stack(64 * 1024, [&] {
        find_next_hop_len_to_j(n, a.ir.data(), a.jc.data(), near.data(), link_len.data(),
                               s.nexthop.data(), s.hoplen.data(), 0, 0, Inf_);
        greedy_routing_hops_to_j(n, out.data(), s.nexthop.data(), s.hoplen.data(),
                                 s.stack.data(), s.mark.data(), 0, 0, Inf_);
    });
    for (size_t k = 0; k < n; ++k) ASSERT_EQ(bits(out[k]), bits(want[k])) << k;

    // Reference path: it reads D in place, so a full matrix, 2,000 nodes.
    const graph p = path_graph(2000);
    const csc pa = to_csc(p);
    scratch r(2000, 1);
    std::vector<double> pout(2000 * 2000, 0.0);
    on_small_stack(64 * 1024, [&] {
        find_next_to_j(2000, pa.ir.data(), pa.jc.data(), p.D.data(), r.nexthop.data(), 0, 1999, Inf_);
        greedy_routing_to_j(2000, p.D.data(), pout.data(), r.nexthop.data(), r.stack.data(), 0,
                            1999, Inf_);
    });
    double s1999 = 0.0;
    for (size_t k = 1999; k-- > 0;) {
        s1999 = (k == 1998) ? p.d(1998, 1999) : p.d(k, k + 1) + s1999;
        ASSERT_EQ(bits(pout[k + 1999 * 2000]), bits(s1999)) << k;
    }
}

TEST(GreedyHoplenKernel, LinkSlotsCoverEveryColumnRange)
{
    const uint64_t jc[] = {0, 2, 2, 5};
    EXPECT_EQ(count_link_slots(3, jc), 5u);
    const uint64_t empty[] = {0};
    EXPECT_EQ(count_link_slots(0, empty), 0u);
    const uint64_t backwards[] = {0, 6, 3, 4};  // column 1 holds nothing
    EXPECT_EQ(count_link_slots(3, backwards), 6u);
}
