/*
 * Hop distances by one breadth-first search per target over the links
 * turned around (see hop_distances.h).
 *
 * Why this is fast: each search touches only the nodes that reach its
 * target and the links into them, and writes one contiguous column of P
 * (n doubles, in cache while the search runs) instead of a row with stride
 * n; the turned links (32-bit node numbers) are gathered once, in two
 * passes over G. The columns
 * are independent, so the team shares them out with no locks, and every
 * entry is a small whole number: the result is the same for any number of
 * threads and any order of the searches.
 */
#include "hop_distances.h"
#include "team_loop.h"

namespace {

/* Whether entry e of G's values is a link: nonzero (NaN included), in its
 * real or its imaginary part. */
inline bool is_link(const hop_graph *g, uint64_t e)
{
    if (g->pr == nullptr) return g->bytes[e] != 0;
    return g->pr[e] != 0.0 || (g->pi != nullptr && g->pi[e] != 0.0);
}

/* Calls f(k, i) for every link k -> i, for each i in increasing k; true,
 * or false once the calling thread (t = 0) learns that the call must stop
 * (asked every 65536 entries read). A full G is read in bands of 256 rows,
 * each band column by column: the links into the band's 256 nodes then go
 * to 256 places at a time, which stay in cache. */
template <class F> bool each_link(const hop_graph *g, team_stop *ts, F f)
{
    const uint64_t n = g->n;
    uint64_t read = 0;
    if (g->jc != nullptr) {
        for (uint64_t k = 0; k < n; ++k) {
            for (uint64_t e = g->jc[k]; e < g->jc[k + 1]; ++e) {
                if (is_link(g, e)) f(k, g->ir[e]);
            }
            read += 1 + (g->jc[k + 1] - g->jc[k]);
            if (read >= 65536) {
                read = 0;
                if (team_should_stop(ts, 0)) return false;
            }
        }
        return true;
    }
    const uint64_t band = 256;
    for (uint64_t lo = 0; lo < n; lo += band) {
        const uint64_t hi = n - lo < band ? n : lo + band;
        for (uint64_t k = 0; k < n; ++k) {
            for (uint64_t i = lo; i < hi; ++i) {
                const uint64_t p = i + k * n;
                if (is_link(g, p)) f(k, i);
            }
            read += hi - lo;
            if (read >= 65536) {
                read = 0;
                if (team_should_stop(ts, 0)) return false;
            }
        }
    }
    return true;
}

}  // namespace

bool hop_count_in_links(const hop_graph *g, uint64_t *in_jc, team_stop *ts)
{
    if (!each_link(g, ts, [&](uint64_t, uint64_t i) { ++in_jc[i + 1]; })) return false;
    for (uint64_t v = 0; v < g->n; ++v) in_jc[v + 1] += in_jc[v];
    return true;
}

bool hop_gather_in_links(const hop_graph *g, const uint64_t *in_jc, uint32_t *in_ir, uint64_t *cursor,
                         team_stop *ts)
{
    for (uint64_t v = 0; v < g->n; ++v) cursor[v] = in_jc[v];
    return each_link(g, ts, [&](uint64_t k, uint64_t i) { in_ir[cursor[i]++] = (uint32_t)k; });
}

bool hop_distances_to_j(uint64_t n, const uint64_t *in_jc, const uint32_t *in_ir, double *P,
                        uint32_t *queue, uint64_t j, double inf, team_stop *ts, uint64_t t)
{
    double *col = P + j * n;
    for (uint64_t i = 0; i < n; ++i) col[i] = inf;
    col[j] = 0.0;
    queue[0] = (uint32_t)j;
    uint64_t head = 0, tail = 1;
    /* The team is asked once some 65536 nodes and links have been walked
     * (tens of microseconds), however the search's links are spread. */
    uint64_t walked = 0;
    while (head < tail) {
        const uint64_t v = queue[head++];
        walked += 1 + (in_jc[v + 1] - in_jc[v]);
        if (walked >= 65536) {
            walked = 0;
            if (team_should_stop(ts, t)) return false;
        }
        /* Everything that links into v is one link further from j. */
        const double d = col[v] + 1.0;
        for (uint64_t e = in_jc[v]; e < in_jc[v + 1]; ++e) {
            const uint32_t u = in_ir[e];
            if (col[u] == inf) {
                col[u] = d;
                queue[tail++] = u;
            }
        }
    }
    return true;
}

bool hop_count_out_links(const hop_graph *g, uint64_t *out_jc, team_stop *ts)
{
    if (!each_link(g, ts, [&](uint64_t k, uint64_t) { ++out_jc[k + 1]; })) return false;
    for (uint64_t v = 0; v < g->n; ++v) out_jc[v + 1] += out_jc[v];
    return true;
}

bool hop_gather_out_links(const hop_graph *g, const uint64_t *out_jc, uint32_t *out_ir, uint64_t *cursor,
                          team_stop *ts)
{
    for (uint64_t v = 0; v < g->n; ++v) cursor[v] = out_jc[v];
    return each_link(g, ts, [&](uint64_t k, uint64_t i) { out_ir[cursor[k]++] = (uint32_t)i; });
}

void hop_renumber(uint64_t n, const uint64_t *out_jc, const uint32_t *out_ir, uint32_t *perm,
                  uint32_t *inv, uint64_t *jc2, uint32_t *ir2)
{
    const uint32_t none = 0xffffffffu; /* n < 2^32 - 1: no node has this number */
    for (uint64_t u = 0; u < n; ++u) perm[u] = none;
    uint64_t next = 0, head = 0;
    for (uint64_t r = 0; r < n; ++r) {
        if (perm[r] != none) continue;
        perm[r] = (uint32_t)next;
        inv[next++] = (uint32_t)r;
        for (; head < next; ++head) {
            const uint32_t u = inv[head];
            for (uint64_t e = out_jc[u]; e < out_jc[u + 1]; ++e) {
                const uint32_t x = out_ir[e];
                if (perm[x] != none) continue;
                perm[x] = (uint32_t)next;
                inv[next++] = x;
            }
        }
    }
    jc2[0] = 0;
    for (uint64_t i = 0; i < n; ++i) {
        const uint32_t u = inv[i];
        uint64_t at = jc2[i];
        for (uint64_t e = out_jc[u]; e < out_jc[u + 1]; ++e) ir2[at++] = perm[out_ir[e]];
        jc2[i + 1] = at;
    }
}

namespace {

/* The search of the rows form from s: level[v] becomes one more than the
 * hop distance from s to v, 0 where s does not reach v (level must be
 * zeros). false once the team was told to stop (asked every 65536 nodes
 * and links walked), the levels unfinished. */
bool levels_from(const uint64_t *out_jc, const uint32_t *out_ir, uint32_t *level, uint32_t *queue,
                 uint64_t s, team_stop *ts, uint64_t t)
{
    level[s] = 1;
    queue[0] = (uint32_t)s;
    uint64_t head = 0, tail = 1, walked = 0;
    while (head < tail) {
        const uint32_t u = queue[head++];
        walked += 1 + (out_jc[u + 1] - out_jc[u]);
        if (walked >= 65536) {
            walked = 0;
            if (team_should_stop(ts, t)) return false;
        }
        const uint32_t d = level[u] + 1;
        for (uint64_t e = out_jc[u]; e < out_jc[u + 1]; ++e) {
            const uint32_t v = out_ir[e];
            if (level[v] == 0) {
                level[v] = d;
                queue[tail++] = v;
            }
        }
    }
    return true;
}

}  // namespace

void hop_distances_rows(uint64_t n, const uint64_t *out_jc, const uint32_t *out_ir, const uint32_t *perm,
                        const uint32_t *inv, const double *sources, uint64_t m, uint64_t per_item,
                        double *P, uint32_t *slots, double inf, team_stop *ts)
{
    const uint64_t items = (m + per_item - 1) / per_item;
    const uint64_t words = hop_rows_slot_words(n, per_item);
    team_loop((uint64_t)team_threads(ts), items, 1, ts, team_nothing(), [&](uint64_t t, uint64_t item) {
        uint32_t *queue = slots + t * words;
        uint32_t *levels = queue + n;
        const uint64_t r0 = item * per_item;
        const uint64_t rows = m - r0 < per_item ? m - r0 : per_item;
        for (uint64_t r = 0; r < rows; ++r) {
            uint32_t *level = levels + r * n;
            for (uint64_t v = 0; v < n; ++v) level[v] = 0;
            const uint64_t s = (uint64_t)sources[r0 + r] - 1;
            if (!levels_from(out_jc, out_ir, level, queue, inv != nullptr ? perm[s] : s, ts, t)) return;
        }
        /* The block's entries of each column of P are consecutive: node y
         * of the searches' numbering fills them in column inv[y]. */
        for (uint64_t y = 0; y < n; ++y) {
            double *out = P + r0 + (inv != nullptr ? inv[y] : y) * m;
            for (uint64_t r = 0; r < rows; ++r) {
                const uint32_t l = levels[r * n + y];
                out[r] = l == 0 ? inf : (double)(l - 1);
            }
        }
    });
}

void hop_distances_all(uint64_t n, const uint64_t *in_jc, const uint32_t *in_ir, double *P,
                       uint32_t *queues, double inf, team_stop *ts)
{
    team_loop((uint64_t)team_threads(ts), n, 1, ts, team_nothing(), [&](uint64_t t, uint64_t j) {
        hop_distances_to_j(n, in_jc, in_ir, P, queues + t * n, j, inf, ts, t);
    });
}
