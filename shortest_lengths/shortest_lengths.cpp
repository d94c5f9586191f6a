/*
 * Weighted shortest-path lengths by Dijkstra's search from each source,
 * with an indexed 4-ary heap (see shortest_lengths.h for the shapes).
 *
 * The value. A path's length is the sum of its weights from the source
 * outward, each addition rounded: len(p + e) = fl(len(p) + w(e)). D(s, x)
 * is the least length over the paths from s to x. With weights >= 0,
 * fl(a + w) >= a, and fl(a + w) is a nondecreasing function of a (rounding
 * is monotone). So the least length into x through its last link u -> x
 * is fl(D(s, u) + w): every shorter prefix gives a length no larger.
 * Hence D is the least solution of D(s, x) = min over links u -> x of
 * fl(D(s, u) + w(u, x)), D(s, s) = 0, which Dijkstra's search computes:
 * it settles the nodes in nondecreasing order of length, each with the
 * least length over its settled predecessors. The minimum of a set of
 * doubles does not depend on the order it is taken in, so the result is
 * the same bits whatever order the links are relaxed in, on any number
 * of threads. No NaN can arise: the weights are checked (no NaN, none
 * negative), and sums of nonnegative numbers and +Inf are never NaN.
 * A weight of +Inf is a step of infinite length, which no search takes:
 * a node whose every path has length +Inf is unreachable, D = +Inf.
 *
 * The path H counts. H(s, x) is the hop count of one shortest path,
 * chosen by this rule: H(s, s) = 0, and for x != s with D(s, x) finite,
 * H(s, x) = 1 + the least H(s, u) over the links u -> x with
 * fl(D(s, u) + w(u, x)) == D(s, x). It is the fewest hops among the
 * shortest paths each of whose beginnings is itself a shortest path to
 * the node where it ends (in exact arithmetic, every shortest path), so it
 * is a number fixed by D and the weights alone. The search orders its heap
 * by (length, hops), lexicographically: a step from a settled (d, h) gives
 * (fl(d + w), h + 1), which is larger than (d, h) in that order (either
 * the length grows, or it stays and the hops grow), so nodes are settled
 * in nondecreasing (length, hops), and when x is settled every u that
 * could lower its hops has been: either D(s, u) < D(s, x), or D(s, u) ==
 * D(s, x) with H(s, u) < H(s, x). Where D is +Inf, H is +Inf.
 *
 * Where the time goes. The nodes are renumbered in breadth-first order
 * first (sl_net), so that a search, whose front moves like a breadth-first
 * one, reads nearby memory (half the time per source on a million-node
 * geometric network given in random order, measured). Each search walks the links of the nodes s
 * reaches once (one sequential pass over their 32-bit targets and
 * weights) and moves each reached node through the heap once or a few
 * times; the heap's entries hold their keys, so a comparison reads no
 * other array. The rows of the output are strided (D(r, x) at r + x*m):
 * a thread searches a block of consecutive rows into its slot, then
 * writes them out column by column, a run of `block` doubles each. A
 * node's length, hops and heap place lie together (sl_node): a step to
 * it touches one cache line.
 */
#include "shortest_lengths.h"

#include "breadth_first_order.h"
#include "compiler.h"
#include "float_bits.h"
#include "sparse_lookup.h"
#include "team_loop.h"

namespace {

/* (a.d, a.h) < (b.d, b.h) lexicographically. The lengths are +0.0 or
 * more (never -0.0: sums that start at +0.0 never give it) or +Inf, whose
 * bit patterns as unsigned integers are in the same order: compared as
 * integers without branches, which a heap's sifting mispredicts. */
inline bool before(const sl_heap_entry &a, const sl_heap_entry &b)
{
    const uint64_t ka = double_bits(a.d), kb = double_bits(b.d);
    return (ka < kb) | ((ka == kb) & (a.h < b.h));
}

/* The heap: entries heap[0 .. size-1], the children of i at 4i+1 .. 4i+4;
 * node[v].place = position + 1 for a node in it. */
struct heap4 {
    sl_heap_entry *heap;
    sl_node *node;
    uint64_t size;

    void up(uint64_t i, sl_heap_entry x)
    {
        while (i > 0) {
            const uint64_t p = (i - 1) / 4;
            if (!before(x, heap[p])) break;
            heap[i] = heap[p];
            node[heap[i].v].place = (uint32_t)(i + 1);
            i = p;
        }
        heap[i] = x;
        node[x.v].place = (uint32_t)(i + 1);
    }

    /* Removes the first entry into *top. */
    void pop(sl_heap_entry *top)
    {
        *top = heap[0];
        const sl_heap_entry x = heap[--size];
        if (size == 0) return;
        uint64_t i = 0;
        for (;;) {
            const uint64_t c = 4 * i + 1;
            if (c >= size) break;
            uint64_t best = c;
            const uint64_t end = c + 4 < size ? c + 4 : size;
            for (uint64_t k = c + 1; k < end; ++k) best = before(heap[k], heap[best]) ? k : best;
            if (!before(heap[best], x)) break;
            heap[i] = heap[best];
            node[heap[i].v].place = (uint32_t)(i + 1);
            i = best;
        }
        heap[i] = x;
        node[x.v].place = (uint32_t)(i + 1);
    }
};

inline uint64_t align64(uint64_t b) { return (b + 63) & ~(uint64_t)63; }

}  // namespace

uint64_t sl_slot_bytes(uint64_t n, uint64_t block)
{
    return 64 + align64(block * n * sizeof(double)) + align64(block * n * sizeof(uint32_t)) +
           align64((n + 1) * sizeof(sl_node)) + align64(n * sizeof(sl_heap_entry));
}

void sl_slot_carve(sl_slot *slot, void *bytes, uint64_t n, uint64_t block)
{
    uintptr_t at = reinterpret_cast<uintptr_t>(bytes);
    at += (64 - (at & 63)) & 63;
    auto take = [&](uint64_t size) {
        void *p = reinterpret_cast<void *>(at);
        at += align64(size);
        return p;
    };
    slot->dist = static_cast<double *>(take(block * n * sizeof(double)));
    slot->hops = static_cast<uint32_t *>(take(block * n * sizeof(uint32_t)));
    slot->node = static_cast<sl_node *>(take((n + 1) * sizeof(sl_node)));
    slot->heap = static_cast<sl_heap_entry *>(take(n * sizeof(sl_heap_entry)));
    slot->links = 0;
}

int sl_gather_weights(uint64_t n, const uint64_t *ir, const uint64_t *jc, const double *Wfull,
                      const uint64_t *Wir, const uint64_t *Wjc, const double *Wpr, double *w,
                      uint64_t *bad, team_stop *ts)
{
    uint64_t read = 0;
    for (uint64_t k = 0; k < n; ++k) {
        for (uint64_t e = jc[k]; e < jc[k + 1]; ++e) {
            const uint64_t x = ir[e];
            const double v = Wfull ? Wfull[k + x * n] : sparse_entry(Wir, Wjc, Wpr, k, x);
            /* -0.0 is not negative: it adds like +0.0 to any length. */
            if (!(v >= 0.0)) {
                *bad = e;
                return v != v ? SL_NAN : SL_NEGATIVE;
            }
            w[e] = v;
        }
        read += 1 + (jc[k + 1] - jc[k]);
        if (read >= 65536) {
            read = 0;
            if (team_should_stop(ts, 0)) return SL_STOPPED;
        }
    }
    return SL_GATHERED;
}

void sl_renumber(uint64_t n, const uint64_t *ir, const uint64_t *jc, const double *w, sl_net *net)
{
    net->n = n;
    breadth_first_order(n, ir, jc, net->perm, net->inv);
    net->jc[0] = 0;
    for (uint64_t i = 0; i < n; ++i) {
        const uint64_t k = net->inv[i];
        uint64_t e2 = net->jc[i];
        for (uint64_t e = jc[k]; e < jc[k + 1]; ++e, ++e2) {
            net->to[e2] = net->perm[ir[e]];
            net->w[e2] = w[e];
        }
        net->jc[i + 1] = e2;
    }
}

bool sl_source(const sl_net *net, sl_slot *slot, uint64_t s, double *dist, uint32_t *hops, team_stop *ts,
               uint64_t t)
{
    const uint64_t n = net->n;
    const uint64_t *jc = net->jc;
    const uint32_t *to = net->to;
    const double *w = net->w;
    sl_node *node = slot->node;
    heap4 q = {slot->heap, node, 0};
    uint64_t walked = 0;
    bool stopped = false;
    node[s].d = 0.0;
    node[s].h = 0;
    q.size = 1;
    q.heap[0] = sl_heap_entry{0.0, 0, (uint32_t)s};
    node[s].place = 1;
    while (q.size > 0) {
        sl_heap_entry top;
        q.pop(&top);
        const uint32_t u = top.v;
        node[u].place = SL_SETTLED;
        const uint64_t e0 = jc[u], e1 = jc[u + 1];
        walked += 1 + (e1 - e0);
        if (walked >= 65536) {
            slot->links += walked;
            walked = 0;
            if (team_should_stop(ts, t)) {
                stopped = true;
                break;
            }
        }
        /* The next node to settle is most often the heap's first now: its
         * links are fetched while u's are relaxed (a quarter less time per
         * source on a million nodes, measured). */
        if (q.size > 0) {
            const uint64_t f = jc[q.heap[0].v];
            toolbox_prefetch(to + f);
            toolbox_prefetch(w + f);
        }
        const double du = top.d;
        const uint32_t hu = top.h + 1;
        for (uint64_t e = e0; e < e1; ++e) {
            const uint32_t x = to[e];
            sl_node *nx = &node[x];
            const double d = du + w[e];
            /* An unreached node has +Inf and 0 hops: a length of +Inf
             * never enters the heap. A settled node never passes: its
             * (length, hops) is below (d, hu) (see the top of this file). */
            if (d < nx->d || (d == nx->d && hu < nx->h)) {
                nx->d = d;
                nx->h = hu;
                const sl_heap_entry y = {d, hu, x};
                if (nx->place == 0)
                    q.up(q.size++, y);
                else
                    q.up(nx->place - 1, y);
            }
        }
    }
    slot->links += walked;
    /* The result out, and the nodes back to +Inf, 0 hops, no place (a
     * stopped search's too). */
    const double inf = node[n].d;
    for (uint64_t y = 0; y < n; ++y) {
        dist[y] = node[y].d;
        hops[y] = node[y].h;
        node[y] = sl_node{inf, 0, 0};
    }
    return !stopped;
}

void sl_rows(const sl_net *net, const double *sources, uint64_t m, double *D, double *H, sl_slot *slots,
             uint64_t T, uint64_t block, double inf, team_stop *ts)
{
    const uint64_t n = net->n;
    const uint32_t *perm = net->perm;
    const uint64_t items = (m + block - 1) / block;
    /* Each thread first sets its own slot's lengths to +Inf (its pages
     * then lie near it). */
    auto start = [&](uint64_t t) {
        sl_node *node = slots[t].node;
        for (uint64_t y = 0; y <= n; ++y) node[y] = sl_node{inf, 0, 0};
    };
    team_loop(T, items, 1, ts, start, [&](uint64_t t, uint64_t item) {
        sl_slot *slot = &slots[t];
        const uint64_t r0 = item * block;
        const uint64_t b = m - r0 < block ? m - r0 : block;
        for (uint64_t i = 0; i < b; ++i) {
            const uint64_t r = r0 + i;
            const uint64_t s = perm[sources ? (uint64_t)sources[r] - 1 : r];
            if (!sl_source(net, slot, s, slot->dist + i * n, slot->hops + i * n, ts, t)) break;
        }
        /* Written out (unless stopped) column by column, in the callers'
         * numbering: D(r, x) is the length to node perm[x] of the net. */
        if (!team_stopped(ts)) {
            for (uint64_t x = 0; x < n; ++x) {
                const uint64_t y = perm[x];
                double *dcol = D + r0 + x * m;
                for (uint64_t i = 0; i < b; ++i) dcol[i] = slot->dist[i * n + y];
                if (H) {
                    double *hcol = H + r0 + x * m;
                    for (uint64_t i = 0; i < b; ++i)
                        hcol[i] = slot->dist[i * n + y] == inf ? inf : (double)slot->hops[i * n + y];
                }
            }
        }
    });
}
