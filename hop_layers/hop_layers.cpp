/*
 * The layering of one source (see hop_layers.h for what it builds).
 *
 * Why the pruned graph holds exactly what a search must see: nothing below
 * a dropped node is a target, so no counted path passes through it; and
 * every link between kept nodes lies on a layered path to a target. With
 * the owner rule, a kept inner node at layer h has a target at some layer
 * d >= h + 1 with L[s] > d - 1 >= h, so s's hop bound never stops a step
 * that the pruned graph holds.
 *
 * Cost per source: one breadth-first search over the links it reaches
 * (which also collects the layered links), one pass over the reached nodes
 * for the targets (for the owner rule, one pass over row s of P in index
 * order, its strided reads requested ahead), one pass from the deepest
 * layer up that prunes and builds the compact graph, and the reset of the
 * reached nodes. The three loops are written without branches on the data
 * where the data decide at random (fresh node or not, kept link or not).
 */
#include "hop_layers.h"

void layer_graph_carve(layer_carver *c, layer_graph *lay, uint64_t n, uint64_t E)
{
    lay->level = layer_carve<uint32_t>(c, n);
    lay->queue = layer_carve<uint32_t>(c, n + 1); /* one spare: the search writes ahead */
    lay->rstart = layer_carve<uint64_t>(c, n + 1);
    lay->layered = layer_carve<layer_link>(c, E);
    lay->target = layer_carve<uint8_t>(c, n);
    lay->cid = layer_carve<uint32_t>(c, n);
    lay->kind = layer_carve<uint8_t>(c, n + 1) + 1; /* kind[-1] stays 0 */
    lay->lstart = layer_carve<uint64_t>(c, n + 1);
    lay->leaves = layer_carve<layer_link>(c, E);
    lay->istart = layer_carve<uint64_t>(c, n + 1);
    lay->inner = layer_carve<layer_link>(c, E);
    lay->reached = 0;
    lay->nc = 0;
}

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

void compute_L_team(uint64_t n, const double *P, const double *order, double *L,
                    uint64_t *position, uint64_t threads)
{
    for (uint64_t i = 0; i < n; ++i) position[node_index(order[i])] = i;
    /* No more threads than bands of rows (layer_hop_bounds). */
    const uint64_t bands = (n + 63) / 64;
    if (threads > bands) threads = bands;
    if (threads == 0) threads = 1;
#pragma omp parallel if (n >= 512) num_threads((int)threads)
    layer_hop_bounds(n, P, position, L);
}

void layer_hop_bounds(uint64_t n, const double *P, const uint64_t *position, double *L)
{
    /* Rows in bands of 64 (a band's slice of one column is eight cache
     * lines); each thread takes whole bands and sweeps all columns over
     * them, so every element is read once. */
    const uint64_t band = 64, bands = (n + band - 1) / band;
#pragma omp for schedule(dynamic, 1)
    for (uint64_t b = 0; b < bands; ++b) {
        const uint64_t v0 = b * band, v1 = v0 + band < n ? v0 + band : n;
        for (uint64_t k = 0; k < n; ++k) {
            const double *col = P + k * n;
            const uint64_t pk = position[k];
            for (uint64_t v = v0; v < v1; ++v) {
                const double p = col[v];
                if (position[v] <= pk && p > L[v]) L[v] = p;
            }
        }
    }
}

void layer_bfs(layer_graph *lay, const uint64_t *ir, const uint64_t *jc, const double *wlink,
                    uint64_t s)
{
    /* level[u] = d(u) + 1. When u is scanned, its neighbours on the next
     * layer are those not reached before and those already reached on that
     * layer; they are u's layered links, kept in stored order. Every link
     * is written, and the counts move only for the ones that count. */
    uint32_t *level = lay->level, *queue = lay->queue;
    uint64_t *rstart = lay->rstart;
    layer_link *layered = lay->layered;
    level[s] = 1;
    queue[0] = (uint32_t)s;
    uint64_t reached = 1, nlayered = 0;
    for (uint64_t head = 0; head < reached; ++head) {
        const uint64_t u = queue[head];
        const uint32_t next = level[u] + 1;
        rstart[head] = nlayered;
        /* The bounds are read once: the stores below could alias them. */
        for (uint64_t e = jc[u], end = jc[u + 1]; e < end; ++e) {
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
    lay->reached = reached;
}

/* p is a whole number; called only with p > 1. Every finite double from 2^52
 * up is whole; below, truncation is exact. */
static inline bool is_whole(double p)
{
    if (p >= 4503599627370496.0) return p - p == 0.0;
    return (double)(uint64_t)p == p;
}

/* How many nodes ahead the strided reads of row s are requested. */
static const uint64_t prefetch_distance = 16;

bool layer_targets_owned(layer_graph *lay, uint64_t n, const double *P, const double *L, uint64_t s)
{
    return layer_targets_owned_row(lay, n, P + s, n, L, s);
}

bool layer_targets_owned_row(layer_graph *lay, uint64_t n, const double *Ps, uint64_t stride,
                           const double *L, uint64_t s)
{
    /* Row s of P in P itself: its elements lie n apart, each read a cache
     * miss of its own, so they are read in index order with the reads a few
     * nodes ahead requested early: the misses overlap instead of queueing. */
    const uint32_t *level = lay->level;
    uint8_t *target = lay->target;
    const double Ls = L[s];
    const bool strided = stride > 8; /* beyond a tile's eight to a line */
    for (uint64_t j = 0; j < n; ++j) {
        const uint64_t ahead = j + prefetch_distance;
        if (strided && ahead < n && level[ahead] != 0 && layer_owns(L, s, ahead))
            __builtin_prefetch(&Ps[ahead * stride]);
        if (level[j] == 0 || j == s || !layer_owns(L, s, j)) continue;
        const uint64_t d = level[j] - 1;
        const double p = Ps[j * stride], hd = (double)d;
        if (p == hd) {
            if (d == 1 || Ls > (double)(d - 1)) target[j] = 1;
        } else if (p > hd && is_whole(p)) {
            return false;
        }
    }
    return true;
}

void layer_targets_reached(layer_graph *lay)
{
    for (uint64_t q = 1; q < lay->reached; ++q) lay->target[lay->queue[q]] = 1;
}

void layer_prune(layer_graph *lay)
{
    /* From the deepest layer up: each link of u is written to both lists
     * and kept by the one its head's kind chooses, or by neither (kind[-1]
     * is 0 for a head not kept). */
    const uint32_t *queue = lay->queue;
    const uint64_t *rstart = lay->rstart;
    const layer_link *layered = lay->layered;
    const uint8_t *target = lay->target;
    uint32_t *cid = lay->cid;
    uint8_t *kind = lay->kind;
    uint64_t *lstart = lay->lstart, *istart = lay->istart;
    layer_link *leaves = lay->leaves, *inner = lay->inner;
    uint64_t nc = 0, nleaves = 0, ninner = 0;
    lstart[0] = 0;
    istart[0] = 0;
    for (uint64_t q = lay->reached; q-- > 0;) {
        const uint64_t u = queue[q];
        const uint64_t first_inner = ninner, first_leaf = nleaves;
        for (uint64_t l = rstart[q], end = rstart[q + 1]; l < end; ++l) {
            const int64_t c = (int64_t)cid[layered[l].node] - 1;
            const uint8_t k = kind[c];
            leaves[nleaves].w = inner[ninner].w = layered[l].w;
            leaves[nleaves].node = inner[ninner].node = (uint64_t)c;
            nleaves += k == LAYER_TARGET;
            ninner += (k & LAYER_INNER) != 0;
        }
        const uint8_t what = (ninner > first_inner || nleaves > first_leaf ? LAYER_INNER : 0) |
                             (target[u] ? LAYER_TARGET : 0);
        if (what == 0) continue;
        kind[nc] = what;
        ++nc;
        cid[u] = (uint32_t)nc;
        lstart[nc] = nleaves;
        istart[nc] = ninner;
    }
    lay->nc = nc;
}

bool layer_build(layer_graph *lay, uint64_t n, const uint64_t *ir, const uint64_t *jc,
                      const double *wlink, uint64_t s, layer_target_rule rule, const double *P,
                      const double *L)
{
    return layer_build_row(lay, n, ir, jc, wlink, s, rule, P != nullptr ? P + s : nullptr, n,
                                L);
}

bool layer_build_row(layer_graph *lay, uint64_t n, const uint64_t *ir, const uint64_t *jc,
                          const double *wlink, uint64_t s, layer_target_rule rule, const double *Ps,
                          uint64_t stride, const double *L)
{
    layer_bfs(lay, ir, jc, wlink, s);
    if (rule == LAYER_TARGETS_REACHED) {
        layer_targets_reached(lay);
    } else if (!layer_targets_owned_row(lay, n, Ps, stride, L, s)) {
        lay->nc = 0;
        return false;
    }
    layer_prune(lay);
    return true;
}

void layer_reset(layer_graph *lay)
{
    for (uint64_t q = 0; q < lay->reached; ++q) {
        const uint32_t u = lay->queue[q];
        lay->level[u] = 0;
        lay->cid[u] = 0;
        lay->target[u] = 0;
    }
}
