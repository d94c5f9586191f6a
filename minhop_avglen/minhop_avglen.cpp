/*
 * Mean weighted length over hop-shortest paths, computed from each pair's
 * owner, with three ways of handling a source that give the same bits.
 *
 * Each pair is computed by one endpoint only (its owner, decided by the hop
 * bounds L), so the sources are independent and run in parallel with no
 * shared writes. The result is fixed bit for bit by the order of the
 * additions: each pair's lengths are added in the order the full search
 * reaches its other end, and each length is accumulated along the path from
 * the owner. That order does not depend on the thread count.
 *
 * 1. The full search (the reference). It visits, depth first in pre-order
 *    with the neighbours of every node in stored order, the walks from s
 *    that never step onto a node flagged as on the walk (the first hop is
 *    taken unconditionally), reaching a walk of h hops only when h == 1 or
 *    L[s] > h - 1. A walk of h hops that ends at u is counted when
 *    h == P(s, u) and s owns {s, u}: its length, accumulated from +0.0 along
 *    the walk, is added to the sum of u. The mean is sum / (double)count.
 *    Its work grows with the number of simple paths within the bound:
 *    exponentially. It keeps its own stack of frames instead of recursing,
 *    since a path can be n - 1 hops long and worker stacks are small.
 *
 * 2. The shortest-path search. Let d(u) be the hop distance from s, by a
 *    breadth-first search over the stored links in the direction of travel.
 *    Every walk from s to u has at least d(u) hops. Suppose that for every
 *    node u that s owns and reaches, P(s, u) is not a whole number above
 *    d(u). A counted walk has a whole hop count h = P(s, u) >= d(u), hence
 *    h = d(u): it is a shortest walk, and since one step changes the
 *    distance by at most one, its i-th node is at distance i. So it is a path
 *    of the layered graph (the stored links from distance i to i + 1): no
 *    node twice, s never again, no self-link. Conversely the full search
 *    reaches every layered path within the bound, since its nodes are
 *    distinct and none is s, and the only flags set are those of the current
 *    walk and perhaps of s (returning from a stored self-link of s clears
 *    it). The layered paths are a prefix-closed subset of the
 *    walks the full search visits, so their pre-order, children in stored
 *    order, is the order in which the full search reaches them, and their
 *    running lengths are the same sums of the same weights. Searching only
 *    the layered graph therefore makes the same additions in the same order.
 *    Pruning: a target is an owned u with P(s, u) == d(u) within the bound
 *    (d(u) == 1 or L[s] > d(u) - 1); a node is kept when it is a target or
 *    has a kept child on the next layer. Nothing below a dropped node is
 *    counted, so dropping it changes no sum; and a kept inner node at layer
 *    h has a target at some d >= h + 1 with L[s] > d - 1 >= h, so the bound
 *    never stops a step that the pruned graph holds. A link stored twice is
 *    two links of the layered graph, as it gives two walks of the full
 *    search. If the condition fails for some u, the source takes the full
 *    search. The work is the number of counted path prefixes.
 *
 * 3. Exact counting. Every link of the pruned graph lies on a counted path,
 *    and the counted paths into a target v are all the layered paths into
 *    v. Let every weight on the pruned graph be finite and a whole multiple
 *    m * 2^e of one power of two, -1074 <= e <= 971 (e is the smallest
 *    trailing exponent, capped at 971). Let C(v) be the number of paths into
 *    v and A(v) the largest sum of |m| along one of them. If C(v) * A(v) <
 *    2^53 for every target v (or A(v) == 0), every running length (at most
 *    A(v) units) and every partial sum (at most C(v) * A(v) units) is a
 *    multiple of 2^e below 2^53 * 2^e in magnitude, hence a double: every
 *    addition of the reference is exact, and its sum is the exact sum
 *    S(v) * 2^e, whatever the order. Its zeros are +0.0: every length and
 *    sum starts at +0.0, and an exact sum is -0.0 only when both operands
 *    are. One pass over the layers in breadth-first order gives C, S (in
 *    units) and A: C(x) += C(u), S(x) += S(u) + C(u) * m, A(x) = max(A(x),
 *    A(u) + |m|), modulo 2^64, where the true values fit, so the residues are
 *    the values. A count that passes 2^64 (where the reference's counter
 *    would wrap) gives up exact counting. The count is the reference's, so
 *    it converts to the same double, and the mean is the same division.
 *    The work is O(links reached) per source.
 *
 * Per source, the work outside the search is one breadth-first search that
 * also collects the layered links, one pass over row s of P in index order
 * (its elements lie n apart, so the reads are requested ahead and their
 * misses overlap), one pass from the deepest layer up that prunes and
 * builds the compact graph, and the writes of the pairs s owns. The search
 * itself costs a few nanoseconds per counted path prefix: each node's
 * childless children are a tight loop, and sums are updated without asking
 * whether the node is a target. The weights are gathered once per call into
 * wlink, in adjacency order; each slot's scratch is a contiguous block of
 * its own, so the threads share no cache line; and only level, cid and
 * target, reset for the reached nodes, persist between sources.
 */
#include "minhop_avglen.h"

#include "add_in_order.h"

#include "team.h"

/* Node number (1-based double) to node index. */
static inline uint64_t node_index(double number) { return (uint64_t)number - 1; }

void compute_L(uint64_t n, const double *P, const double *order, double *L, uint8_t *seen)
{
    for (uint64_t pos = 0; pos < n; ++pos) {
        const uint64_t v = node_index(order[pos]);
        for (uint64_t k = 0; k < n; ++k) {
            const double p = P[v + k * n];
            if (seen[k] == 0 && p > L[v]) L[v] = p;
        }
        seen[v] = 1;
    }
}

/* ---- scratch ---------------------------------------------------------- */

static inline uint64_t round_up64(uint64_t bytes) { return (bytes + 63) & ~(uint64_t)63; }

/* Bytes of one slot's arrays, each starting on a cache line. */
static uint64_t slot_bytes(uint64_t n, uint64_t E)
{
    return round_up64(n * sizeof(uint64_t))          /* counts */
           + round_up64(n)                           /* onpath */
           + round_up64(n * sizeof(tsp_frame))       /* frames */
           + 2 * round_up64(n * sizeof(uint32_t))    /* level, cid */
           + round_up64((n + 1) * sizeof(uint32_t))  /* queue */
           + round_up64(n)                           /* target */
           + 3 * round_up64((n + 1) * sizeof(uint64_t))  /* lstart, istart, rstart */
           + 3 * round_up64(E * sizeof(tsp_link))        /* layered, leaves, inner */
           + round_up64(n + 1)                       /* kind, from -1 */
           + round_up64(n * sizeof(double))          /* sum */
           + 4 * round_up64(n * sizeof(uint64_t))    /* cnt, paths, units, longest */
           + round_up64(n * sizeof(tsp_dag_frame));  /* stack */
}

uint64_t tsp_scratch_bytes(uint64_t n, uint64_t E, uint64_t T)
{
    return 64 + T * sizeof(tsp_slot) + T * slot_bytes(n, E);
}

template <typename X> static X *carve(uint8_t *&p, uint64_t count)
{
    X *x = reinterpret_cast<X *>(p);
    p += round_up64(count * sizeof(X));
    return x;
}

tsp_slot *tsp_scratch_slots(void *block, uint64_t n, uint64_t E, uint64_t T)
{
    uint8_t *p = static_cast<uint8_t *>(block);
    p += (64 - (reinterpret_cast<uintptr_t>(p) & 63)) & 63;
    tsp_slot *slots = reinterpret_cast<tsp_slot *>(p);
    p += T * sizeof(tsp_slot);
    for (uint64_t t = 0; t < T; ++t) {
        tsp_slot *sl = &slots[t];
        sl->counts = carve<uint64_t>(p, n);
        sl->onpath = carve<uint8_t>(p, n);
        sl->frames = carve<tsp_frame>(p, n);
        sl->level = carve<uint32_t>(p, n);
        sl->queue = carve<uint32_t>(p, n + 1); /* one spare: the search writes ahead */
        sl->cid = carve<uint32_t>(p, n);
        sl->target = carve<uint8_t>(p, n);
        sl->lstart = carve<uint64_t>(p, n + 1);
        sl->istart = carve<uint64_t>(p, n + 1);
        sl->rstart = carve<uint64_t>(p, n + 1);
        sl->layered = carve<tsp_link>(p, E);
        sl->leaves = carve<tsp_link>(p, E);
        sl->inner = carve<tsp_link>(p, E);
        sl->kind = carve<uint8_t>(p, n + 1) + 1; /* kind[-1] stays 0 */
        sl->sum = carve<double>(p, n);
        sl->cnt = carve<uint64_t>(p, n);
        sl->paths = carve<uint64_t>(p, n);
        sl->units = carve<uint64_t>(p, n);
        sl->longest = carve<uint64_t>(p, n);
        sl->stack = carve<tsp_dag_frame>(p, n);
        sl->visited = 0;
        sl->zero = 0.0;
    }
    return slots;
}

/* ---- 1. the full search ------------------------------------------------ */

/* Enters node x as the end of a path of `hops` hops and weighted length len:
 * marks it, counts the path when it qualifies, and pushes its frame, which
 * is left with nothing to try when the bound stops the path here. */
static inline void tsp_enter(uint64_t n, const uint64_t *jc, const double *P, double *Out,
                             const double *L, uint64_t *counts, uint8_t *onpath,
                             tsp_frame *frame, uint64_t s, uint64_t x, uint64_t hops, double len)
{
    onpath[x] = 1;
    const double h = (double)hops;
    if (h == P[s + x * n] && tsp_owns(L, s, x)) {
        counts[x] += 1;
        Out[s + x * n] = add_in_order(Out[s + x * n], len);
    }
    frame->node = x;
    frame->next_edge = L[s] > h ? jc[x] : jc[x + 1];
    frame->len = len;
}

void compute_tsp_proj_rec(uint64_t n, const uint64_t *ir, const uint64_t *jc, const double *W,
                          const double *P, double *Out, double dist, double w, const double *L,
                          tsp_slot *slot, uint64_t s, uint64_t u, uint64_t depth)
{
    /* Frame k holds the path of depth + 1 + k hops. Every frame's node is
     * marked on the path while the frame is live, and a node is entered only
     * when unmarked (u excepted), so the live frames hold distinct nodes:
     * never more than n. */
    uint64_t *counts = slot->counts;
    uint8_t *onpath = slot->onpath;
    tsp_frame *stack = slot->frames;
    uint64_t visited = 1;
    tsp_enter(n, jc, P, Out, L, counts, onpath, &stack[0], s, u, depth + 1, add_in_order(dist, w));
    uint64_t live = 1;
    while (live > 0) {
        tsp_frame *top = &stack[live - 1];
        const uint64_t end = jc[top->node + 1];
        uint64_t e = top->next_edge;
        while (e < end && onpath[ir[e]] != 0) ++e;
        if (e == end) {
            onpath[top->node] = 0;
            --live;
            continue;
        }
        const uint64_t x = ir[e];
        top->next_edge = e + 1;
        tsp_enter(n, jc, P, Out, L, counts, onpath, &stack[live], s, x, depth + 1 + live,
                  add_in_order(top->len, W[top->node + x * n]));
        ++live;
        ++visited;
    }
    slot->visited += visited;
}

void compute_tsp_proj_full(uint64_t n, const uint64_t *ir, const uint64_t *jc, const double *W,
                           const double *P, double *Out, const double *L, tsp_slot *slot,
                           uint64_t s)
{
    uint64_t *counts = slot->counts;
    uint8_t *onpath = slot->onpath;
    for (uint64_t k = 0; k < n; ++k) {
        counts[k] = 0;
        onpath[k] = 0;
    }
    onpath[s] = 1;

    /* The first hop is always taken, without looking at the path flags. */
    for (uint64_t e = jc[s]; e < jc[s + 1]; ++e) {
        const uint64_t u = ir[e];
        compute_tsp_proj_rec(n, ir, jc, W, P, Out, 0.0, W[s + u * n], L, slot, s, u, 0);
    }

    for (uint64_t j = 0; j < n; ++j) {
        if (!tsp_owns(L, s, j)) continue;
        const double x = Out[s + j * n] / (double)counts[j];
        Out[s + j * n] = x;
        Out[j + s * n] = x;
    }
}

/* ---- 2. the shortest-path search ---------------------------------------- */

/* p is a whole number; called only with p > 1. Every finite double from 2^52
 * up is whole; below, truncation is exact. */
static inline bool is_whole(double p)
{
    if (p >= 4503599627370496.0) return p - p == 0.0;
    return (double)(uint64_t)p == p;
}

/* Pre-order search of the pruned layered graph from the compact node root:
 * adds every path's running length into the sum of the node it ends at, in
 * the order reached, and counts it. Every node's sum and count are kept, as
 * that is cheaper than asking whether it is a target; only the targets'
 * are read afterwards. The links of node k are in two lists, each in stored
 * order: to childless nodes, leaves[lstart[k] .. lstart[k+1]-1], and to the
 * others, inner[istart[k] .. istart[k+1]-1]; the first are visited first.
 * That moves no addition to any sum: a childless child y on layer h+1
 * never occurs in the subtree of a sibling (layers h+2 and deeper), and the
 * others keep their order. Returns the number of paths reached. */
static uint64_t search_layers(const uint64_t *lstart, const tsp_link *leaves,
                              const uint64_t *istart, const tsp_link *inner, double *sum,
                              uint64_t *cnt, tsp_dag_frame *stack, uint64_t root)
{
    uint64_t visited = 0, depth = 0, x = root;
    double len = 0.0; /* the path ending at x */
    for (;;) {
        for (uint64_t l = lstart[x]; l < lstart[x + 1]; ++l) {
            const uint64_t y = leaves[l].node;
            sum[y] = add_in_order(sum[y], add_in_order(len, leaves[l].w));
            cnt[y] += 1;
        }
        visited += lstart[x + 1] - lstart[x];
        stack[depth].next = istart[x];
        stack[depth].end = istart[x + 1];
        stack[depth].len = len;
        ++depth;
        while (stack[depth - 1].next == stack[depth - 1].end)
            if (--depth == 0) return visited;
        tsp_dag_frame *top = &stack[depth - 1];
        const tsp_link *lk = &inner[top->next++];
        x = lk->node;
        len = add_in_order(top->len, lk->w);
        sum[x] = add_in_order(sum[x], len);
        cnt[x] += 1;
        ++visited;
    }
}

/* ---- 3. exact counting --------------------------------------------------- */

static const uint64_t two53 = (uint64_t)1 << 53;

static inline uint64_t double_bits(double x)
{
    uint64_t b;
    __builtin_memcpy(&b, &x, sizeof b);
    return b;
}

static inline double bits_double(uint64_t b)
{
    double x;
    __builtin_memcpy(&x, &b, sizeof x);
    return x;
}

/* A nonzero finite w is odd * 2^exponent; returns the exponent and sets odd. */
static inline int trailing_exponent(double w, uint64_t *odd)
{
    const uint64_t b = double_bits(w);
    const uint64_t field = (b >> 52) & 0x7ff;
    uint64_t mant = b & (((uint64_t)1 << 52) - 1);
    int exponent = -1074;
    if (field != 0) {
        mant |= (uint64_t)1 << 52;
        exponent = (int)field - 1075;
    }
    const int tz = __builtin_ctzll(mant);
    *odd = mant >> tz;
    return exponent + tz;
}

/* 2^e as a double, -1074 <= e <= 971. */
static inline double power_of_two(int e)
{
    if (e >= -1022) return bits_double((uint64_t)(e + 1023) << 52);
    return bits_double((uint64_t)1 << (e + 1074));
}

/* |w| / 2^e, exact, into *m; false when it is not a whole number below 2^53
 * (w finite, all weights multiples of 2^e, so only the size can fail). */
static inline bool weight_units(double w, int e, uint64_t *m)
{
    if (w == 0.0) {
        *m = 0;
        return true;
    }
    uint64_t odd;
    const int shift = trailing_exponent(w, &odd) - e;
    if (shift >= 53 || (odd >> (53 - shift)) != 0) return false;
    *m = odd << shift;
    return true;
}

/* Exact counting over the nc compact nodes (the root is nc - 1; every link
 * goes to a smaller index, the next layer). On success leaves each target's
 * mean in sum and returns true; false when the bound of the proof above
 * cannot be shown, leaving sum to be filled otherwise. */
static bool count_layers(uint64_t nc, const uint64_t *lstart, const tsp_link *leaves,
                         const uint64_t *istart, const tsp_link *inner, const uint8_t *kind,
                         uint64_t *paths, uint64_t *units, uint64_t *longest, double *sum)
{
    if (nc == 0) return true; /* nothing to count */
    const tsp_link *lists[2] = {leaves, inner};
    const uint64_t counts[2] = {lstart[nc], istart[nc]};
    int e = 971;
    for (int i = 0; i < 2; ++i)
        for (uint64_t k = 0; k < counts[i]; ++k) {
            const double w = lists[i][k].w;
            if (!(w - w == 0.0)) return false; /* +-Inf or NaN */
            if (w == 0.0) continue;
            uint64_t odd;
            const int te = trailing_exponent(w, &odd);
            if (te < e) e = te;
        }
    for (uint64_t k = 0; k < nc; ++k) {
        paths[k] = 0;
        units[k] = 0;
        longest[k] = 0;
    }
    paths[nc - 1] = 1;
    for (uint64_t k = nc; k-- > 0;) {
        const uint64_t c = paths[k], u = units[k], a = longest[k];
        const uint64_t from[2] = {lstart[k], istart[k]}, to[2] = {lstart[k + 1], istart[k + 1]};
        for (int i = 0; i < 2; ++i)
            for (uint64_t l = from[i]; l < to[i]; ++l) {
                const tsp_link *lk = &lists[i][l];
                uint64_t m;
                if (!weight_units(lk->w, e, &m)) return false;
                const uint64_t x = lk->node;
                if (__builtin_add_overflow(paths[x], c, &paths[x])) return false;
                /* Signed units as residues modulo 2^64. */
                const uint64_t sm = lk->w < 0.0 ? (uint64_t)0 - m : m;
                units[x] += u + c * sm;
                const uint64_t along = a + m; /* both below 2^53: no overflow */
                if (along >= two53) return false;
                if (along > longest[x]) longest[x] = along;
            }
    }
    for (uint64_t k = 0; k + 1 < nc; ++k) {
        if (!(kind[k] & TSP_TARGET) || longest[k] == 0) continue;
        if ((unsigned __int128)paths[k] * longest[k] >= two53) return false;
    }
    const double scale = power_of_two(e);
    for (uint64_t k = 0; k + 1 < nc; ++k) {
        if (!(kind[k] & TSP_TARGET)) continue;
        const double total = (double)(int64_t)units[k] * scale;
        sum[k] = total / (double)paths[k];
    }
    return true;
}

/* ---- one source ----------------------------------------------------------- */

/* How many nodes ahead the strided row reads and writes are requested. */
static const uint64_t prefetch_distance = 16;

int compute_tsp_proj_main(uint64_t n, const uint64_t *ir, const uint64_t *jc, const double *W,
                          const double *wlink, const double *P, double *Out, const double *L,
                          tsp_slot *slot, uint64_t s, tsp_method method)
{
    /* Node indices and distances are kept in 32 bits: n * n doubles of W
     * could not be addressed with n beyond that. */
    if (method == TSP_FULL_ONLY || n >= 0xffffffffu) {
        compute_tsp_proj_full(n, ir, jc, W, P, Out, L, slot, s);
        return TSP_TOOK_FULL;
    }
    uint32_t *level = slot->level, *queue = slot->queue, *cid = slot->cid;
    uint8_t *target = slot->target;
    uint64_t *lstart = slot->lstart, *istart = slot->istart;
    tsp_link *leaves = slot->leaves, *inner = slot->inner;
    uint8_t *kind = slot->kind;
    double *sum = slot->sum;
    uint64_t *cnt = slot->cnt;

    /* Breadth-first layers: level[u] = d(u) + 1. When u is scanned, its
     * neighbours on the next layer are those not reached before and those
     * already reached on that layer; they are u's links of the layered
     * graph, kept in layered[rstart[q] ..] (q the queue position of u) in
     * stored order. Both steps are written without branches on the data. */
    uint64_t *rstart = slot->rstart;
    tsp_link *layered = slot->layered;
    level[s] = 1;
    queue[0] = (uint32_t)s;
    uint64_t reached = 1, nlayered = 0;
    for (uint64_t head = 0; head < reached; ++head) {
        const uint64_t u = queue[head];
        const uint32_t next = level[u] + 1;
        rstart[head] = nlayered;
        for (uint64_t e = jc[u]; e < jc[u + 1]; ++e) {
            const uint64_t x = ir[e];
            const uint32_t lx = level[x];
            const bool fresh = lx == 0;
            level[x] = fresh ? next : lx;
            queue[reached] = (uint32_t)x;
            reached += fresh;
            layered[nlayered].w = wlink[e];
            layered[nlayered].node = x;
            nlayered += fresh || lx == next;
        }
    }
    rstart[reached] = nlayered;

    /* The condition and the targets, from row s of P. Its elements lie n
     * apart, each read a cache miss of its own, so they are read in index
     * order with the reads a few nodes ahead requested early: the misses
     * overlap instead of queueing behind the search. */
    const double Ls = L[s];
    bool shortest_ok = true;
    for (uint64_t j = 0; j < n; ++j) {
        const uint64_t ahead = j + prefetch_distance;
        if (ahead < n && level[ahead] != 0 && tsp_owns(L, s, ahead))
            __builtin_prefetch(&P[s + ahead * n]);
        if (level[j] == 0 || j == s || !tsp_owns(L, s, j)) continue;
        const uint64_t d = level[j] - 1;
        const double p = P[s + j * n], hd = (double)d;
        if (p == hd) {
            if (d == 1 || Ls > (double)(d - 1)) target[j] = 1;
        } else if (p > hd && is_whole(p)) {
            shortest_ok = false;
            break;
        }
    }

    /* From the deepest layer up: the kept nodes and their links to kept
     * nodes of the next layer, in stored order, split between the two lists
     * of search_layers without a branch on the data (each link is written to
     * both and kept by one or neither; kind[-1] is 0 for a node not kept).
     * Compact indices are given in this order, so every link goes to a
     * smaller index and the root s, kept if anything is, gets the largest. */
    uint64_t nc = 0, nleaves = 0, ninner = 0;
    lstart[0] = 0;
    istart[0] = 0;
    for (uint64_t q = reached; shortest_ok && q-- > 0;) {
        const uint64_t u = queue[q];
        const uint64_t first_inner = ninner, first_leaf = nleaves;
        for (uint64_t l = rstart[q]; l < rstart[q + 1]; ++l) {
            const int64_t c = (int64_t)cid[layered[l].node] - 1;
            const uint8_t k = kind[c];
            leaves[nleaves].w = inner[ninner].w = layered[l].w;
            leaves[nleaves].node = inner[ninner].node = (uint64_t)c;
            nleaves += k == TSP_TARGET;
            ninner += (k & TSP_INNER) != 0;
        }
        const uint8_t what = (ninner > first_inner || nleaves > first_leaf ? TSP_INNER : 0) |
                             (target[u] ? TSP_TARGET : 0);
        if (what == 0) continue;
        kind[nc] = what;
        sum[nc] = 0.0;
        cnt[nc] = 0;
        ++nc;
        cid[u] = (uint32_t)nc;
        lstart[nc] = nleaves;
        istart[nc] = ninner;
    }

    int took = TSP_TOOK_FULL;
    if (!shortest_ok) {
        compute_tsp_proj_full(n, ir, jc, W, P, Out, L, slot, s);
    } else {
        took = TSP_TOOK_SHORTEST;
        if (method == TSP_CHOOSE &&
            count_layers(nc, lstart, leaves, istart, inner, kind, slot->paths, slot->units,
                         slot->longest, sum)) {
            took = TSP_TOOK_COUNTING;
        } else if (nc > 0) {
            slot->visited +=
                search_layers(lstart, leaves, istart, inner, sum, cnt, slot->stack, nc - 1);
            for (uint64_t k = 0; k < nc; ++k)
                if (kind[k] & TSP_TARGET) sum[k] = sum[k] / (double)cnt[k];
        }
        /* Owned pairs that no counted path reaches get 0 / 0, as in the
         * full search; the division is done here, at run time, for its NaN. */
        const double none = slot->zero / slot->zero;
        for (uint64_t j = 0; j < n; ++j) {
            const uint64_t ahead = j + prefetch_distance;
            if (ahead < n && tsp_owns(L, s, ahead)) __builtin_prefetch(&Out[s + ahead * n], 1);
            if (!tsp_owns(L, s, j)) continue;
            const uint32_t c = cid[j];
            const double x = c != 0 && (kind[c - 1] & TSP_TARGET) ? sum[c - 1] : none;
            Out[s + j * n] = x;
            Out[j + s * n] = x;
        }
    }

    for (uint64_t q = 0; q < reached; ++q) {
        level[queue[q]] = 0;
        cid[queue[q]] = 0;
        target[queue[q]] = 0;
    }
    return took;
}

/* ---- all sources ------------------------------------------------------------ */

uint64_t compute_tsp_proj(uint64_t n, const uint64_t *ir, const uint64_t *jc, const double *W,
                          const double *P, const double *order, double *Out, const double *L,
                          double *wlink, tsp_slot *slots, uint64_t T, tsp_method method,
                          uint8_t *took)
{
    const uint64_t sources = n > 0 ? n - 1 : 0;
#pragma omp parallel
    {
        const uint64_t t = team_thread();
        /* One weight per stored link, in the order the searches read them. */
#pragma omp for schedule(static)
        for (uint64_t k = 0; k < n; ++k)
            for (uint64_t e = jc[k]; e < jc[k + 1]; ++e) wlink[e] = W[k + ir[e] * n];
#pragma omp for schedule(dynamic, 1) nowait
        for (uint64_t i = 0; i < sources; ++i) {
            const uint64_t s = node_index(order[i]);
            const int path =
                compute_tsp_proj_main(n, ir, jc, W, wlink, P, Out, L, &slots[t], s, method);
            if (took) took[s] = (uint8_t)path;
        }
    }
    uint64_t visited = 0;
    for (uint64_t t = 0; t < T; ++t) visited += slots[t].visited;
    return visited;
}
