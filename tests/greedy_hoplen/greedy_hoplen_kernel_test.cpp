// The kernel of greedy_hoplen on its own: the next-hop tables (which the
// module's output does not show), the reference and the fast version (blocks
// of targets, routes resolved as a tree) against each other and against the
// plain route walk, the team loop for any thread count, its stop flag, and
// routes too deep for any recursion on a thread with a small stack.
#include <gtest/gtest.h>

#include <pthread.h>

#include <omp.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <numeric>

#include "greedy_hoplen.h"
#include "greedy_hoplen/greedy_routes.h"
#include "standin/mex_loader.h"

using namespace greedy_test;
using standin::bits;

namespace {

// Scratch of the reference for `slots` slots.
struct scratch {
    std::vector<uint64_t> nexthop, stack;
    scratch(size_t n, size_t slots) : nexthop(n * slots), stack(n * slots) {}
};

// The fast tables of one block of targets j0 .. j0+nb-1, as uint64 tables
// in the reference's form (NO_HOP for NO_HOP32), and the hop lengths.
struct block_tables {
    std::vector<uint32_t> next;
    std::vector<double> len;
    std::vector<double> near;
    uint64_t at(size_t n, uint64_t b, uint64_t k) const
    {
        const uint32_t h = next[b * n + k];
        return h == NO_HOP32 ? NO_HOP : h;
    }
};
block_tables fast_tables(const graph &g, const csc &a, const std::vector<double> &link_len, uint64_t j0,
                         uint64_t nb)
{
    const size_t n = g.n;
    block_tables t;
    t.next.assign(n * GREEDY_BLOCK, 7);  // anything: every lane b < nb is written
    t.len.assign(n * GREEDY_BLOCK, 7.0);
    t.near.assign(n * GREEDY_BLOCK, 0.0);
    greedy_gather_block_distances(n, g.D.data(), j0, nb, t.near.data(), Inf_);
    greedy_next_hops_block(n, a.ir.data(), a.jc.data(), t.near.data(), link_len.data(), t.next.data(),
                           t.len.data(), j0, nb, Inf_);
    return t;
}

// One column by the fast route resolution from a block's lane b.
std::vector<double> fast_column(size_t n, const block_tables &t, uint64_t b, uint64_t j)
{
    std::vector<uint32_t> tree(greedy_tree_entries(n), 5);
    std::vector<double> hop(greedy_buffer_entries(n), 5.0), col(n, 5.0);
    greedy_route_lengths_to_j(n, t.next.data() + b * n, t.len.data() + b * n, tree.data(), hop.data(),
                              col.data(), j, Inf_);
    return col;
}

// The whole result by the team loop, with T = omp_get_max_threads() slots;
// Out starts as `fill` everywhere (the loop must write every element).
struct team_run {
    std::vector<double> out;
    bool stopped;
};
team_run run_team(const graph &g, double fill, team_host_query query = nullptr, void *ctx = nullptr)
{
    const size_t n = g.n, T = team_max_threads(), B = GREEDY_BLOCK;
    const csc a = to_csc(g);
    std::vector<double> link_len(greedy_count_link_slots(n, a.jc.data()) + 1);
    greedy_gather_link_lengths(n, a.ir.data(), a.jc.data(), g.D.data(), link_len.data());
    std::vector<double> near(n * B * T), hop_len(n * B * T), col((n + greedy_buffer_entries(n)) * T);
    std::vector<uint32_t> hop_next(n * B * T), tree(greedy_tree_entries(n) * T);
    team_run r{std::vector<double>(n * n, fill), false};
    team_stop ts;
    team_stop_init(&ts, query, ctx);
    greedy_hoplen_all_targets(n, a.ir.data(), a.jc.data(), g.D.data(), link_len.data(), r.out.data(),
                              near.data(), hop_next.data(), hop_len.data(), tree.data(), col.data(), &ts,
                              Inf_);
    r.stopped = team_stopped(&ts);
    return r;
}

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
    greedy_gather_link_lengths(4, a.ir.data(), a.jc.data(), g.D.data(), link_len.data());

    // Reference in slot 1 of 2, so slice offsets count.
    scratch ref(4, 2);
    std::vector<double> out_ref(16, 0.0);
    for (uint64_t j = 0; j < 4; ++j) {
        SCOPED_TRACE(j);
        find_next_to_j(4, a.ir.data(), a.jc.data(), g.D.data(), ref.nexthop.data(), 1, j, Inf_);
        for (uint64_t k = 0; k < 4; ++k) EXPECT_EQ(ref.nexthop[4 + k], tables[j][k]) << "node " << k;
        greedy_routing_to_j(4, g.D.data(), out_ref.data(), ref.nexthop.data(), ref.stack.data(), 1, j,
                            Inf_);
    }
    // Slot 0 was never touched.
    for (uint64_t k = 0; k < 4; ++k) EXPECT_EQ(ref.nexthop[k], 0u);

    // Fast: all four targets in one block, and each target as the only
    // lane of a block of its own (the lanes past it unused).
    std::vector<block_tables> blocks = {fast_tables(g, a, link_len, 0, 4)};
    for (uint64_t j = 0; j < 4; ++j) blocks.push_back(fast_tables(g, a, link_len, j, 1));
    for (size_t q = 0; q < blocks.size(); ++q) {
        const uint64_t j0 = q == 0 ? 0 : q - 1, nb = q == 0 ? 4 : 1;
        for (uint64_t b = 0; b < nb; ++b) {
            const uint64_t j = j0 + b;
            SCOPED_TRACE("block " + std::to_string(q) + " target " + std::to_string(j));
            for (uint64_t k = 0; k < 4; ++k) {
                EXPECT_EQ(blocks[q].at(4, b, k), tables[j][k]) << "node " << k;
                if (tables[j][k] != X) EXPECT_EQ(blocks[q].len[b * 4 + k], g.d(k, tables[j][k]));
            }
            const std::vector<double> col = fast_column(4, blocks[q], b, j);
            for (uint64_t k = 0; k < 4; ++k) EXPECT_EQ(bits(col[k]), bits(want[k + j * 4])) << k;
        }
    }
    const team_run whole = run_team(g, 5.0);
    EXPECT_FALSE(whole.stopped);
    for (size_t p = 0; p < 16; ++p) {
        EXPECT_EQ(bits(out_ref[p]), bits(want[p])) << p;
        EXPECT_EQ(bits(whole.out[p]), bits(want[p])) << p;
    }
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
        {"signed zeros tie: the first stays", {2, 1}, {9, -0.0, 0.0, 5, 5}, 2},
        {"a repeated target entry", {1, 5, 5}, {9, -Inf_, 0, 0, 0}, 5},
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
        std::vector<double> link_len(a.ir.size() + 1);
        greedy_gather_link_lengths(6, a.ir.data(), a.jc.data(), g.D.data(), link_len.data());
        scratch s(6, 1);
        find_next_to_j(6, a.ir.data(), a.jc.data(), g.D.data(), s.nexthop.data(), 0, 5, Inf_);
        EXPECT_EQ(s.nexthop[0], c.want);
        EXPECT_EQ(s.nexthop[5], NO_HOP);
        // Target 5 in every lane position of a block (j0 = 5 - b).
        for (uint64_t b = 0; b < GREEDY_BLOCK && b <= 5; ++b) {
            const uint64_t j0 = 5 - b, nb = std::min<uint64_t>(GREEDY_BLOCK, 6 - j0);
            const block_tables t = fast_tables(g, a, link_len, j0, nb);
            EXPECT_EQ(t.at(6, b, 0), c.want) << "lane " << b;
            EXPECT_EQ(t.at(6, b, 5), NO_HOP) << "lane " << b;
            if (c.want != NO_HOP) EXPECT_EQ(bits(t.len[b * 6]), bits(g.d(0, c.want))) << "lane " << b;
        }
    }
}

TEST(GreedyHoplenKernel, TablesAgreeOnCrowdedTies)
{
    // Long columns over a handful of distances: ties, signed zeros, NaN and
    // infinities at every offset, and now and then the target itself, which
    // may be listed more than once. Every target of every block, every lane.
    std::mt19937_64 rng(99);
    const double palette[] = {0.0, -0.0, 1.0, 2.0, NaN_, Inf_, -Inf_};
    for (int trial = 0; trial < 400; ++trial) {
        const size_t n = 1 + trial % 21;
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
        greedy_gather_link_lengths(n, a.ir.data(), a.jc.data(), g.D.data(), link_len.data());
        const uint64_t shift = rng() % GREEDY_BLOCK;  // blocks need not start at multiples of B
        for (uint64_t j0 = 0; j0 < n; j0 += (j0 == 0 && shift ? shift : GREEDY_BLOCK)) {
            const uint64_t nb = std::min<uint64_t>(j0 == 0 && shift ? shift : GREEDY_BLOCK, n - j0);
            const block_tables t = fast_tables(g, a, link_len, j0, nb);
            for (uint64_t b = 0; b < nb; ++b) {
                const uint64_t j = j0 + b;
                scratch ref(n, 1);
                find_next_to_j(n, a.ir.data(), a.jc.data(), g.D.data(), ref.nexthop.data(), 0, j, Inf_);
                for (uint64_t k = 0; k < n; ++k) {
                    ASSERT_EQ(t.at(n, b, k), ref.nexthop[k])
                        << "trial " << trial << " target " << j << " node " << k;
                    const uint64_t plain = greedy_next(g, k, j);
                    ASSERT_EQ(t.at(n, b, k), plain == NONE || k == j ? NO_HOP : plain);
                    if (t.at(n, b, k) != NO_HOP)
                        ASSERT_EQ(bits(t.len[b * n + k]), bits(g.d(k, t.at(n, b, k))));
                }
            }
        }
    }
}

TEST(GreedyHoplenKernel, ReferenceAndFastAgreeWithTheRouteWalk)
{
    std::mt19937_64 rng(4242);
    const size_t T = 3;
    const int threads = omp_get_max_threads();
    for (int trial = 0; trial < 300; ++trial) {
        const size_t n = 2 + trial % 30;
        const double density = (trial % 5 + 1) * (trial % 2 ? 0.5 : 1.5) / n;
        const bool symmetric = trial % 3 == 0;
        const graph g = random_graph(rng, n, density, symmetric, trial % 2 == 0);
        const csc a = to_csc(g);
        const std::vector<double> want = all_route_lengths(g);

        // Reference: all targets through one slot, in a shuffled order.
        const uint64_t t = trial % T;
        std::vector<uint64_t> targets(n);
        std::iota(targets.begin(), targets.end(), 0);
        std::shuffle(targets.begin(), targets.end(), rng);
        scratch ref(n, T);
        std::vector<double> out_ref(n * n, 0.0);
        for (uint64_t j : targets) {
            find_next_to_j(n, a.ir.data(), a.jc.data(), g.D.data(), ref.nexthop.data(), t, j, Inf_);
            greedy_routing_to_j(n, g.D.data(), out_ref.data(), ref.nexthop.data(), ref.stack.data(), t, j,
                                Inf_);
        }
        // Fast: the team loop, on one thread and on several; Out starts
        // with a NaN that no result has, so every element must be written.
        omp_set_num_threads(trial % 2 ? 1 : 4);
        const team_run fast = run_team(g, -NaN_);
        omp_set_num_threads(threads);
        ASSERT_FALSE(fast.stopped);
        for (size_t p = 0; p < n * n; ++p) {
            ASSERT_EQ(bits(out_ref[p]), bits(want[p]))
                << "trial " << trial << " reference at (" << p % n << ", " << p / n << ")";
            ASSERT_EQ(bits(fast.out[p]), bits(want[p]))
                << "trial " << trial << " fast at (" << p % n << ", " << p / n << ")";
        }
    }
}

namespace {

// A host query that answers true from its `fire_at`-th question on, and
// counts the questions.
struct counting_query {
    std::atomic<uint64_t> asked{0};
    uint64_t fire_at = 0;
    static bool ask(void *ctx)
    {
        auto *q = static_cast<counting_query *>(ctx);
        return ++q->asked >= q->fire_at;
    }
};

}  // namespace

TEST(GreedyHoplenKernel, StopsBetweenBlocksWhenTheHostSaysSo)
{
    std::mt19937_64 rng(17);
    const size_t n = 600;  // 75 blocks of 8, each scan in 3 pieces
    static_assert(GREEDY_STOP_NODES < 300, "each scan asks at least twice");
    const graph g = random_graph(rng, n, 6.0 / n, true, false);
    const std::vector<double> whole = run_team(g, 0.0).out;
    const int threads = omp_get_max_threads();
    const double unwritten = -NaN_;
    for (int one : {1, 0}) {
        omp_set_num_threads(one ? 1 : 4);
        for (uint64_t fire_at :
             one ? std::vector<uint64_t>{1, 2, 3, 4, 5, 20} : std::vector<uint64_t>{1, 2, 3}) {
            SCOPED_TRACE((one ? "1 thread, query " : "4 threads, query ") + std::to_string(fire_at));
            // With four threads the others may take every block before
            // thread 0 has asked fire_at times (on a busy machine): such a
            // call is not interrupted and must finish whole; it is repeated.
            counting_query q;
            team_run r;
            for (int attempt = 0; attempt < 20; ++attempt) {
                q.asked = 0;
                q.fire_at = fire_at;
                r = run_team(g, unwritten, counting_query::ask, &q);
                if (q.asked.load() >= fire_at) break;
                ASSERT_FALSE(r.stopped);
                ASSERT_EQ(std::memcmp(r.out.data(), whole.data(), n * n * sizeof(double)), 0);
            }
            EXPECT_TRUE(r.stopped);
            EXPECT_EQ(q.asked.load(), fire_at) << "the host is asked until it says stop, then no more";
            // Every column is either written whole and right, or untouched.
            size_t written = 0;
            for (uint64_t j = 0; j < n; ++j) {
                const bool done =
                    bits(r.out[j * n]) != bits(unwritten) || bits(r.out[j * n + 1]) != bits(unwritten);
                for (uint64_t i = 0; i < n; ++i)
                    ASSERT_EQ(bits(r.out[i + j * n]), bits(done ? whole[i + j * n] : unwritten))
                        << "(" << i << ", " << j << ")";
                written += done;
            }
            // One thread asks before each block and between the pieces of
            // its scan: the blocks whose questions all came before the one
            // that stops it are done, in order, and no other. With four,
            // the others work on until they see the flag (and may have
            // finished every block when thread 0, waiting for them to
            // report, hears the stop).
            const uint64_t per_block = (n + GREEDY_STOP_NODES - 1) / GREEDY_STOP_NODES;
            if (one) EXPECT_EQ(written, (fire_at - 1) / per_block * GREEDY_BLOCK);
        }
    }
    // A host that never says stop: the same result as without a host, and
    // one thread asks it once per piece of every scan.
    for (int one : {1, 0}) {
        omp_set_num_threads(one ? 1 : threads);
        counting_query never;
        never.fire_at = ~uint64_t(0);
        const team_run r = run_team(g, 0.0, counting_query::ask, &never);
        EXPECT_FALSE(r.stopped);
        if (one)
            EXPECT_EQ(never.asked.load(), (n + GREEDY_BLOCK - 1) / GREEDY_BLOCK *
                                              ((n + GREEDY_STOP_NODES - 1) / GREEDY_STOP_NODES));
        EXPECT_EQ(std::memcmp(r.out.data(), whole.data(), n * n * sizeof(double)), 0);
    }
    omp_set_num_threads(threads);
}

TEST(GreedyHoplenKernel, RouteTreesOfEveryShape)
{
    // Next-hop tables drawn directly: hubs with many children (more than
    // the walk copies at once), chains, self-links, two-cycles, longer
    // cycles, dead ends; hop lengths with ties, signed zeros, NaN and
    // infinities. Each column against the plain walk along next hops.
    std::mt19937_64 rng(31);
    const double palette[] = {0.0, -0.0, 1.0, 0.5, 3.0, NaN_, Inf_, -Inf_, 1e300};
    for (int trial = 0; trial < 3000; ++trial) {
        const size_t n = 1 + trial % 70;
        const uint64_t j = rng() % n;
        const size_t hubs = 1 + rng() % 3;
        std::vector<uint32_t> next(n);
        std::vector<double> len(n);
        for (uint64_t k = 0; k < n; ++k) {
            const uint64_t r = rng() % 10;
            next[k] = k == j || r == 0 ? NO_HOP32
                      : r <= 2         ? uint32_t(j)
                      : r <= 6         ? uint32_t((j + 1 + rng() % hubs) % n)
                                       : uint32_t(rng() % n);
            len[k] = trial % 3 ? double(rng() % 4) : palette[rng() % 9];
        }
        next[j] = NO_HOP32;
        std::vector<uint32_t> tree(greedy_tree_entries(n), 9);
        std::vector<double> buf(greedy_buffer_entries(n), 9.0), col(n, 9.0);
        greedy_route_lengths_to_j(n, next.data(), len.data(), tree.data(), buf.data(), col.data(), j,
                                  Inf_);
        for (uint64_t k = 0; k < n; ++k) {
            // The plain walk: the route to j, or +Inf at a dead end or a
            // node met again; summed from the target end, +Inf kept.
            double want = 0.0;
            if (k != j) {
                std::vector<uint64_t> route{k};
                std::vector<bool> met(n, false);
                met[k] = true;
                bool reached = false;
                for (uint64_t u = k;;) {
                    const uint32_t h = next[u];
                    if (h == NO_HOP32) break;
                    if (h == j) {
                        reached = true;
                        break;
                    }
                    if (met[h]) break;
                    met[h] = true;
                    route.push_back(h);
                    u = h;
                }
                want = Inf_;
                if (reached) {
                    want = len[route.back()];
                    for (size_t p = route.size() - 1; p-- > 0;)
                        if (want != Inf_) want = add_in_order(len[route[p]], want);
                }
            }
            ASSERT_EQ(bits(col[k]), bits(want)) << "trial " << trial << " node " << k << " target " << j;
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

    // The block reads column 0 of its D only (nb = 1), so `near` will do.
    std::vector<double> block_near(n * GREEDY_BLOCK), hop_len(n * GREEDY_BLOCK),
        hop(greedy_buffer_entries(n)), out(n, 5.0);
    std::vector<uint32_t> hop_next(n * GREEDY_BLOCK), tree(greedy_tree_entries(n));
    on_small_stack(64 * 1024, [&] {
        greedy_gather_block_distances(n, near.data(), 0, 1, block_near.data(), Inf_);
        greedy_next_hops_block(n, a.ir.data(), a.jc.data(), block_near.data(), link_len.data(),
                               hop_next.data(), hop_len.data(), 0, 1, Inf_);
        greedy_route_lengths_to_j(n, hop_next.data(), hop_len.data(), tree.data(), hop.data(), out.data(),
                                  0, Inf_);
    });
    for (size_t k = 0; k < n; ++k) ASSERT_EQ(bits(out[k]), bits(want[k])) << k;

    // Reference path: it reads D in place, so a full matrix, 2,000 nodes.
    const graph p = path_graph(2000);
    const csc pa = to_csc(p);
    scratch r(2000, 1);
    std::vector<double> pout(2000 * 2000, 0.0);
    on_small_stack(64 * 1024, [&] {
        find_next_to_j(2000, pa.ir.data(), pa.jc.data(), p.D.data(), r.nexthop.data(), 0, 1999, Inf_);
        greedy_routing_to_j(2000, p.D.data(), pout.data(), r.nexthop.data(), r.stack.data(), 0, 1999,
                            Inf_);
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
    EXPECT_EQ(greedy_count_link_slots(3, jc), 5u);
    const uint64_t empty[] = {0};
    EXPECT_EQ(greedy_count_link_slots(0, empty), 0u);
    const uint64_t backwards[] = {0, 6, 3, 4};  // column 1 holds nothing
    EXPECT_EQ(greedy_count_link_slots(3, backwards), 6u);
}
