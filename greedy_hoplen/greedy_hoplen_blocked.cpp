/*
 * Greedy routing lengths, the version the module runs: the same results as
 * the reference in greedy_hoplen.cpp, bit for bit, from a different order of
 * work.
 *
 * Targets in blocks. A work item is a block of GREEDY_BLOCK consecutive
 * targets j0 .. j0+B-1. The next-hop choice of node k toward j reads D(v, j)
 * for every stored neighbour v of k; per target that is one pass over all
 * links, and the links (ir) and column starts (jc) are what the pass reads.
 * A block first copies the rows v of its B columns of D side by side
 * (near[v*B + b] = D(v, j0+b): one cache line per v), so one pass over the
 * links serves all B targets: per link, one read of ir and one line of near,
 * and B independent comparisons (two lanes per SSE2 instruction where there
 * is SSE2). Each lane keeps its own first strictly smallest distance and the
 * stored entry it was met at, exactly as the one-target scan does: only
 * comparisons and selections, no arithmetic, so the same next hops.
 *
 * Hop lengths per link. The next hop of k is always a stored neighbour, so
 * the hop length D(k, h), and D(k, j) for a last hop, is link_len[e] of the
 * chosen entry e, gathered once per call (greedy_gather_link_lengths).
 *
 * Routes as a tree. The next hops toward j form a graph in which every node
 * has at most one outgoing hop and j none. A route reaches j exactly when
 * its source lies in the tree of nodes whose hops lead into j; every other
 * node's route ends at a dead end or in a cycle (a self-link, two nodes
 * forwarding to each other, or longer), which the reference reports as +Inf
 * whatever the hop lengths on the way. So the column starts all +Inf, the
 * children of each node are sorted out by counting (three passes over the
 * next hops), and a breadth-first walk from j fills the tree: a child c of j
 * gets its last hop len(c) = D(c, j) whatever its value; a child c of h != j
 * gets +Inf if Out(h, j) is +Inf, else len(c) + Out(h, j), the hop on the
 * left: the reference's formula at every node, evaluated after the node it
 * depends on, so the same bits. Unlike the reference's walk, which follows
 * one chain of dependent reads per route and branches on its length, these
 * passes make independent reads that the processor overlaps, and the walk
 * copies a fixed number of children per node (see greedy_route_lengths_to_j).
 *
 * Out. Each column is built in the slot's buffer, in cache, and copied to
 * Out once, in order, with streaming stores: Out is written once per
 * element, sequentially, and never read, Out(j, j) included (with the 0.0
 * it holds anyway).
 *
 * Stopping. The team asks whether to stop before each block and between
 * pieces of GREEDY_STOP_NODES nodes of a block's scan; a stopped block
 * writes nothing, so every column of Out is whole or untouched.
 */
#include <stdint.h>
#include <string.h>

#include "add_in_order.h"
#include "greedy_hoplen.h"
#include "team_loop.h"

#if (defined(__SSE2__) || defined(_M_X64)) && !defined(GREEDY_NO_SSE2)
#include <emmintrin.h>
#define GREEDY_SSE2 1
#endif

static_assert(GREEDY_BLOCK == 8 || GREEDY_BLOCK == 4, "the SSE2 scan holds the lanes in two or four register pairs");

/* ---- Per-link hop lengths ---- */

uint64_t greedy_count_link_slots(uint64_t n, const uint64_t *jc)
{
    uint64_t slots = 0;
    for (uint64_t k = 0; k < n; ++k)
        if (jc[k] < jc[k + 1] && jc[k + 1] > slots) slots = jc[k + 1];
    return slots;
}

void greedy_gather_link_lengths(uint64_t n, const uint64_t *ir, const uint64_t *jc, const double *D,
                         double *link_len)
{
    for (uint64_t k = 0; k < n; ++k)
        for (uint64_t e = jc[k]; e < jc[k + 1]; ++e)
            link_len[e] = D[k + ir[e] * n]; /* D(k, h): row k, column h */
}

/* ---- Blocks of targets ---- */

void greedy_gather_block_distances(uint64_t n, const double *D, uint64_t j0, uint64_t nb, double *near,
                            double inf)
{
    const uint64_t B = GREEDY_BLOCK;
    const double *col[GREEDY_BLOCK];
    for (uint64_t b = 0; b < B; ++b) col[b] = D + (j0 + (b < nb ? b : 0)) * n;
    for (uint64_t v = 0; v < n; ++v) {
        double *row = near + v * B;
        for (uint64_t b = 0; b < B; ++b) row[b] = b < nb ? col[b][v] : inf;
    }
}

void greedy_next_hops_block_nodes(uint64_t n, const uint64_t *ir, const uint64_t *jc,
                                const double *near, const double *link_len, uint32_t *hop_next,
                                double *hop_len, uint64_t j0, uint64_t nb, uint64_t k_from,
                                uint64_t k_to, double inf)
{
    const uint64_t B = GREEDY_BLOCK;
    for (uint64_t k = k_from; k < k_to; ++k) {
        const uint64_t start = jc[k], end = jc[k + 1];
        /* Per lane: the smallest distance so far and the entry it was met
         * at, as a double (-1: none; entries are far below 2^53). */
        alignas(16) double pick[GREEDY_BLOCK];
        uint64_t at_j[GREEDY_BLOCK]; /* entry where lane b's target was met */
        uint32_t met = 0;            /* lanes whose target is a neighbour */
#if defined(GREEDY_SSE2)
        /* Four pairs of lanes, each in its own registers. */
        const __m128d none = _mm_set1_pd(-1.0);
        __m128d b0 = _mm_set1_pd(inf), b1 = b0, b2 = b0, b3 = b0;
        __m128d p0 = none, p1 = none, p2 = none, p3 = none;
        for (uint64_t e = start; e < end; ++e) {
            const uint64_t v = ir[e];
            const uint64_t lane = v - j0; /* wraps far above nb when v < j0 */
            if (lane < nb && !(met >> lane & 1)) {
                met |= 1u << lane;
                at_j[lane] = e;
            }
            const double *row = near + v * B;
            const __m128d here = _mm_set1_pd((double)(int64_t)e);
            /* Per lane: if (d < best) { best = d; pick = e; }, false for NaN,
             * ties keeping the first; min_pd(d, best) is d < best ? d : best. */
#define GREEDY_LANES(bq, pq, off)                                      \
    do {                                                               \
        const __m128d d = _mm_loadu_pd(row + (off));                   \
        const __m128d lt = _mm_cmplt_pd(d, bq);                        \
        bq = _mm_min_pd(d, bq);                                        \
        pq = _mm_or_pd(_mm_and_pd(lt, here), _mm_andnot_pd(lt, pq));   \
    } while (0)
            GREEDY_LANES(b0, p0, 0);
            GREEDY_LANES(b1, p1, 2);
#if GREEDY_BLOCK == 8
            GREEDY_LANES(b2, p2, 4);
            GREEDY_LANES(b3, p3, 6);
#endif
#undef GREEDY_LANES
        }
        _mm_store_pd(pick + 0, p0);
        _mm_store_pd(pick + 2, p1);
#if GREEDY_BLOCK == 8
        _mm_store_pd(pick + 4, p2);
        _mm_store_pd(pick + 6, p3);
#else
        (void)b2, (void)b3, (void)p2, (void)p3;
#endif
#else
        double best[GREEDY_BLOCK];
        for (uint64_t b = 0; b < B; ++b) {
            best[b] = inf;
            pick[b] = -1.0;
        }
        for (uint64_t e = start; e < end; ++e) {
            const uint64_t v = ir[e];
            const uint64_t lane = v - j0;
            if (lane < nb && !(met >> lane & 1)) {
                met |= 1u << lane;
                at_j[lane] = e;
            }
            const double *row = near + v * B;
            for (uint64_t b = 0; b < B; ++b)
                if (row[b] < best[b]) { /* false for NaN; ties keep the first */
                    best[b] = row[b];
                    pick[b] = (double)(int64_t)e;
                }
        }
#endif
        for (uint64_t b = 0; b < nb; ++b) {
            uint32_t next = NO_HOP32;
            double len = 0.0;
            if (k == j0 + b) {
                /* the target's own entry stays without a hop */
            } else if (met >> b & 1) { /* the target wins whenever it is listed */
                next = (uint32_t)(j0 + b);
                len = link_len[at_j[b]];
            } else if (pick[b] >= 0.0) {
                const uint64_t e = (uint64_t)pick[b];
                next = (uint32_t)ir[e];
                len = link_len[e];
            }
            hop_next[b * n + k] = next;
            hop_len[b * n + k] = len;
        }
    }
}

void greedy_next_hops_block(uint64_t n, const uint64_t *ir, const uint64_t *jc, const double *near,
                          const double *link_len, uint32_t *hop_next, double *hop_len,
                          uint64_t j0, uint64_t nb, double inf)
{
    greedy_next_hops_block_nodes(n, ir, jc, near, link_len, hop_next, hop_len, j0, nb, 0, n, inf);
}

void greedy_route_lengths_to_j(uint64_t n, const uint32_t *next, const double *len, uint32_t *tree,
                        double *buf, double *col, uint64_t j, double inf)
{
    const uint64_t W = GREEDY_PAD;
    uint32_t *first = tree;              /* n + 1: where each node's children start */
    uint32_t *child = first + n + 1;     /* n (+W): the children, grouped by their next hop */
    uint32_t *queue = child + n + W;     /* n (+W): the tree in breadth-first order */
    double *hop = buf;                   /* n (+W): each child's hop length, beside it */
    double *qval = buf + n + W;          /* n (+W): the route length of queue[q] */

    for (uint64_t h = 0; h <= n; ++h) first[h] = 0;
    for (uint64_t k = 0; k < n; ++k)
        if (next[k] != NO_HOP32) ++first[next[k]];
    uint32_t sum = 0;
    for (uint64_t h = 0; h < n; ++h) {
        sum += first[h];
        first[h] = sum; /* one past the last child of h, for now */
        col[h] = inf;
    }
    first[n] = sum;
    for (uint64_t k = n; k-- > 0;)
        if (next[k] != NO_HOP32) {
            const uint32_t at = --first[next[k]];
            child[at] = (uint32_t)k;
            hop[at] = len[k];
        }
    /* Now the children of h are child[first[h] .. first[h+1]), their hop
     * lengths hop[first[h] .. first[h+1]). */
    if (n == 0) return;

    /* Breadth-first from j, appending each node's children to the queue
     * with their route lengths. W children are copied whatever their
     * number (the entries past the last child are overwritten by the next
     * append, and the arrays have W entries to spare), so the loop does not
     * branch on how many children a node has unless it has more than W. */
    uint64_t tail = 0;
    for (uint32_t c = first[j]; c < first[j + 1]; ++c) {
        queue[tail] = child[c];
        qval[tail++] = hop[c]; /* last hop D(k, j), whatever its value */
    }
    for (uint64_t head = 0; head < tail; ++head) {
        const uint32_t h = queue[head];
        const double x = qval[head];
        const bool failed = x == inf;
        const uint32_t from = first[h], count = first[h + 1] - from;
        for (uint64_t i = 0; i < W; ++i) {
            const double sum_i = add_in_order(hop[from + i], x);
            queue[tail + i] = child[from + i];
            qval[tail + i] = failed ? inf : sum_i;
        }
        for (uint64_t i = W; i < count; ++i) {
            const double sum_i = add_in_order(hop[from + i], x);
            queue[tail + i] = child[from + i];
            qval[tail + i] = failed ? inf : sum_i;
        }
        tail += count;
    }
    col[j] = 0.0;
    for (uint64_t q = 0; q < tail; ++q) col[queue[q]] = qval[q];
}

/* Copies a finished column into Out. Out is written once and not read again
 * by the call, so the copy streams past the caches (no read of the lines it
 * overwrites); the fence after the team's last column makes the stores
 * visible before the call returns. */
static void write_column(uint64_t n, const double *col, double *out)
{
#if defined(GREEDY_SSE2)
    uint64_t i = 0;
    if (((uintptr_t)out & 15) != 0 && n > 0) {
        out[0] = col[0];
        i = 1;
    }
    for (; i + 2 <= n; i += 2) _mm_stream_pd(out + i, _mm_loadu_pd(col + i));
    if (i < n) out[i] = col[i];
#else
    memcpy(out, col, n * sizeof(double));
#endif
}

void greedy_hoplen_all_targets(uint64_t n, const uint64_t *ir, const uint64_t *jc, const double *D,
                           const double *link_len, double *Out, double *near, uint32_t *hop_next,
                           double *hop_len, uint32_t *tree, double *col, team_stop *ts, double inf)
{
    const uint64_t B = GREEDY_BLOCK;
    const uint64_t blocks = (n + B - 1) / B;
    team_loop(
        (uint64_t)team_threads(ts), blocks, 1, ts, team_nothing(),
        [&](uint64_t t, uint64_t blk) {
            double *s_near = near + t * (n * B);
            uint32_t *s_next = hop_next + t * (n * B);
            double *s_len = hop_len + t * (n * B);
            uint32_t *s_tree = tree + t * greedy_tree_entries(n);
            double *s_col = col + t * (n + greedy_buffer_entries(n));
            const uint64_t j0 = blk * B;
            const uint64_t nb = n - j0 < B ? n - j0 : B;
            greedy_gather_block_distances(n, D, j0, nb, s_near, inf);
            /* The scan in pieces of GREEDY_STOP_NODES nodes, asking between
             * them: on a dense network one block is a lot of links. */
            for (uint64_t k = 0; k < n; k += GREEDY_STOP_NODES) {
                if (k > 0 && team_should_stop(ts, t)) return;
                greedy_next_hops_block_nodes(n, ir, jc, s_near, link_len, s_next, s_len, j0, nb, k,
                                             n - k < GREEDY_STOP_NODES ? n : k + GREEDY_STOP_NODES,
                                             inf);
            }
            for (uint64_t b = 0; b < nb; ++b) {
                greedy_route_lengths_to_j(n, s_next + b * n, s_len + b * n, s_tree, s_col + n, s_col,
                                          j0 + b, inf);
                write_column(n, s_col, Out + (j0 + b) * n);
            }
        },
        [&](uint64_t) {
            /* The columns' streaming stores are visible to the calling
             * thread before the region ends. */
#if defined(GREEDY_SSE2)
            _mm_sfence();
#endif
        });
}
