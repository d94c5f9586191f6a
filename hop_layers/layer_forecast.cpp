/*
 * The cost of a call of minhop_avglen, counted on the same layers that the
 * call builds, without walking a single path.
 *
 * The search of the compact graph of a source (layer_search) is a
 * depth-first walk from the root that visits every path from it once, and
 * counts one prefix for each path of one or more links. The compact graph
 * is acyclic and its compact indices fall along every link, so the number
 * of paths into each node follows from one pass from the root (the largest
 * index) down: paths(root) = 1, and each link u -> x adds paths(u) to
 * paths(x). The prefixes are then the sum of paths(k) over every compact
 * node but the root. The counts are held in 128 bits and saturate, far
 * beyond any count a search could finish.
 *
 * Which way a source goes is decided as minhop_avglen decides it, by the
 * same code: layer_build (the shortest-path condition, else the full
 * search) and, when the weights are known, layer_exact_means (exact
 * counting, no prefix visited).
 *
 * Seconds. The call's time is modelled from three terms per source:
 * c_prefix per prefix its search visits and c_link per stored link its
 * layering scans, both compute-bound; and c_node per node of the network
 * (the pass over row s of P, the writes of row and column s of the
 * output, the bounds' share), strided accesses to n-by-n matrices, bound
 * by memory. The dynamic schedule makes the call last at least as long as
 * its largest source. The constants are seconds on one core of the machine
 * they were measured on (15 cores), by bench/minhop_avglen_cost_bench with
 * OMP_NUM_THREADS=1 (the call of minhop_avglen through the stand-in host,
 * median of 3 or more): c_prefix from random geometric networks of 400 and
 * 500 nodes and a 12-by-12 grid with real weights, 2.9 to 3.3 ns, where
 * the search is almost all of the call; c_link and c_node fitted to two
 * preferential-attachment networks (2,000 and 5,005 nodes), where the
 * layering is almost all of it, and checked on grids of 20-by-20 and
 * 60-by-60 nodes with unit weights (within 25%).
 *
 * Another machine, or this one busy, runs at another speed, and threads
 * that share cores do not add up: so the seconds a call reports come from
 * the constants scaled by a speed measured at the moment of the call
 * (layer_forecast_calibrate): the team the call will use runs a few
 * milliseconds of the real work (sources' layers and the first prefixes of
 * their searches), all threads at once, and the model's core-seconds it
 * got through per second of wall clock is the speed.
 */
#include "layer_forecast.h"

#include "team_loop.h"

const double layer_cost_per_prefix = 3.1e-9;
const double layer_cost_per_link = 1.1e-8;
const double layer_cost_per_source_node = 5.0e-9;

/* Threads beyond which the memory-bound per-node work goes no faster, in
 * the model alone. */
static const uint64_t memory_threads = 4;

typedef toolbox_u128 u128;

static inline u128 add_saturating(u128 a, u128 b)
{
    const u128 c = toolbox_u128_add(a, b);
    return toolbox_u128_less(c, a) ? toolbox_u128_max() : c;
}

/* ---- scratch ---------------------------------------------------------- */

static void slot_layout(layer_carver *c, layer_forecast_slot *sl, uint64_t n, uint64_t E)
{
    layer_graph_carve(c, &sl->lay, n, E);
    sl->search.node = layer_carve<layer_search_node>(c, n);
    sl->search.stack = layer_carve<layer_search_frame>(c, n);
    sl->npaths = layer_carve<u128>(c, n);
    sl->paths = layer_carve<uint64_t>(c, n);
    sl->units = layer_carve<uint64_t>(c, n);
    sl->longest = layer_carve<uint64_t>(c, n);
    sl->same = layer_carve<int64_t>(c, n);
    sl->sum = layer_carve<double>(c, n);
    sl->prefixes = toolbox_u128_from64(0);
    sl->nfull = 0;
    sl->sources = 0;
    sl->links = 0;
    sl->longest_work = 0.0;
    sl->timed_work = 0.0;
    sl->timed_from = sl->timed_to = 0.0;
}

uint64_t layer_forecast_scratch_bytes(uint64_t n, uint64_t E, uint64_t T)
{
    return layer_slots_bytes<layer_forecast_slot>(
        T, [&](layer_carver *c, layer_forecast_slot *sl) { slot_layout(c, sl, n, E); });
}

layer_forecast_slot *layer_forecast_scratch_slots(void *block, uint64_t n, uint64_t E, uint64_t T)
{
    return layer_slots_carve<layer_forecast_slot>(
        block, T, [&](layer_carver *c, layer_forecast_slot *sl) { slot_layout(c, sl, n, E); });
}

/* ---- one source ----------------------------------------------------------- */

/* Paths from the root of the compact graph into each other node, summed. */
static u128 count_prefixes(const layer_graph *lay, u128 *npaths)
{
    const uint64_t nc = lay->nc;
    const u128 zero = toolbox_u128_from64(0);
    if (nc == 0) return zero;
    for (uint64_t k = 0; k + 1 < nc; ++k) npaths[k] = zero;
    npaths[nc - 1] = toolbox_u128_from64(1);
    u128 total = zero;
    for (uint64_t k = nc; k-- > 0;) {
        const u128 c = npaths[k];
        if (k + 1 < nc) total = add_saturating(total, c);
        for (uint64_t l = lay->lstart[k]; l < lay->lstart[k + 1]; ++l)
            npaths[lay->leaves[l].node] = add_saturating(npaths[lay->leaves[l].node], c);
        for (uint64_t l = lay->istart[k]; l < lay->istart[k + 1]; ++l)
            npaths[lay->inner[l].node] = add_saturating(npaths[lay->inner[l].node], c);
    }
    return total;
}

layer_source_forecast layer_forecast_source(uint64_t n, const uint64_t *ir, const uint64_t *jc,
                                            const double *wlink, bool weighed, const double *P,
                                            const double *L, layer_forecast_slot *slot, uint64_t s)
{
    layer_source_forecast c = {LAYER_TOOK_FULL, toolbox_u128_from64(0), 0};
    /* minhop_avglen takes the full search for every source at this size. */
    if (n >= 0xffffffffu) return c;
    layer_graph *lay = &slot->lay;
    const layer_net net = {n, ir, jc, wlink};
    if (layer_build(lay, &net, s, LAYER_TARGETS_OWNED, P, L)) {
        if (weighed &&
            layer_exact_means(lay, slot->paths, slot->units, slot->longest, slot->same, slot->sum)) {
            c.took = LAYER_TOOK_COUNTING;
        } else {
            c.took = LAYER_TOOK_SHORTEST;
            c.prefixes = count_prefixes(lay, slot->npaths);
        }
    }
    for (uint64_t q = 0; q < lay->reached; ++q) {
        const uint64_t u = lay->queue[q];
        c.links += jc[u + 1] - jc[u];
    }
    layer_reset(lay);
    return c;
}

/* Core-seconds of one source, or of a sum of sources (sources of them). */
static inline double work_seconds(double prefixes, uint64_t n, uint64_t sources, uint64_t links)
{
    return layer_cost_per_prefix * prefixes + layer_cost_per_source_node * (double)n * (double)sources +
           layer_cost_per_link * (double)links;
}

/* ---- all sources ------------------------------------------------------------ */

/* Every node is a source of minhop_avglen (the order decides the bounds,
 * and so which pairs each one owns). */
uint64_t layer_forecast_source_count(uint64_t n) { return n; }

static inline double to_double(u128 x)
{
    return (double)toolbox_u128_hi(x) * 18446744073709551616.0 + (double)toolbox_u128_lo(x);
}

/* Adds one source's forecast to its slot. */
static void add_source(layer_forecast_slot *sl, const layer_source_forecast &c, uint64_t n)
{
    sl->sources += 1;
    if (c.took == LAYER_TOOK_FULL) {
        sl->nfull += 1;
        return;
    }
    sl->prefixes = add_saturating(sl->prefixes, c.prefixes);
    sl->links += c.links;
    const double w = work_seconds(to_double(c.prefixes), n, 1, c.links);
    if (w > sl->longest_work) sl->longest_work = w;
}

/* The slots' sums: whole numbers summed, and a largest one, so the same
 * for any thread that took any source. */
static layer_forecast_total total_of(const layer_forecast_slot *slots, uint64_t T, uint64_t n)
{
    layer_forecast_total total = {0.0, 0.0, 0, 0, 0, 0.0, 0.0};
    u128 prefixes = toolbox_u128_from64(0);
    for (uint64_t t = 0; t < T; ++t) {
        prefixes = add_saturating(prefixes, slots[t].prefixes);
        total.links += slots[t].links;
        total.nfull += slots[t].nfull;
        total.sources += slots[t].sources;
        if (slots[t].longest_work > total.longest_work) total.longest_work = slots[t].longest_work;
    }
    total.known = to_double(prefixes);
    total.prefixes = total.nfull > 0 ? toolbox_inf() : total.known;
    total.work = work_seconds(total.known, n, total.sources - total.nfull, total.links);
    return total;
}

layer_forecast_total layer_forecast_team(uint64_t n, const uint64_t *ir, const uint64_t *jc,
                                         const double *W, double *wlink, const double *P,
                                         const double *order, const double *L, layer_forecast_slot *slots,
                                         uint64_t T, const uint64_t *positions, uint64_t count,
                                         team_stop *ts)
{
    const bool weighed = W != nullptr;
    if (positions == nullptr) count = layer_forecast_source_count(n);
    team_loop(
        T, count, 1, ts,
        [&](uint64_t) {
            if (weighed) layer_gather_weights(n, ir, jc, W, wlink);
        },
        [&](uint64_t t, uint64_t i) {
            const uint64_t s = layer_node_index(order[positions ? positions[i] : i]);
            add_source(&slots[t], layer_forecast_source(n, ir, jc, wlink, weighed, P, L, &slots[t], s),
                       n);
        });
    return total_of(slots, T, n);
}

layer_forecast_total layer_forecast_serial(uint64_t n, const uint64_t *ir, const uint64_t *jc,
                                           const double *W, double *wlink, const double *P,
                                           const double *order, const double *L,
                                           layer_forecast_slot *slot, const uint64_t *positions,
                                           uint64_t count)
{
    const bool weighed = W != nullptr;
    if (weighed) layer_gather_weights(n, ir, jc, W, wlink);
    for (uint64_t i = 0; i < count; ++i) {
        const uint64_t s = layer_node_index(order[positions[i]]);
        add_source(slot, layer_forecast_source(n, ir, jc, wlink, weighed, P, L, slot, s), n);
    }
    return total_of(slot, 1, n);
}

uint64_t layer_forecast_sample(uint64_t n, const double *order, const double *L, uint64_t top,
                               uint64_t spread, uint64_t *positions)
{
    const uint64_t sources = layer_forecast_source_count(n);
    if (top + spread >= sources) {
        for (uint64_t i = 0; i < sources; ++i) positions[i] = i;
        return sources;
    }
    /* The top largest bounds, the earlier position first among equals:
     * kept sorted by insertion, best first. */
    uint64_t count = 0;
    for (uint64_t i = 0; i < sources; ++i) {
        const double b = L[layer_node_index(order[i])];
        if (count == top && !(b > L[layer_node_index(order[positions[top - 1]])])) continue;
        uint64_t at = count < top ? count++ : top - 1;
        while (at > 0 && b > L[layer_node_index(order[positions[at - 1]])]) {
            positions[at] = positions[at - 1];
            --at;
        }
        positions[at] = i;
    }
    /* Evenly spaced positions that are not among them. */
    for (uint64_t k = 0; k < spread; ++k) {
        const uint64_t i = (uint64_t)((double)k * (double)sources / (double)spread);
        bool taken = false;
        for (uint64_t j = 0; j < top && !taken; ++j) taken = positions[j] == i;
        if (!taken) positions[count++] = i;
    }
    return count;
}

double layer_forecast_seconds(uint64_t n, const layer_forecast_total *total, uint64_t T,
                              const layer_speed *speed)
{
    if (total->nfull > 0) return toolbox_inf();
    if (T == 0) T = 1;
    const uint64_t counted = total->sources - total->nfull;
    const double compute =
        layer_cost_per_prefix * total->known + layer_cost_per_link * (double)total->links;
    const double strided = layer_cost_per_source_node * (double)n * (double)counted;
    if (speed != nullptr && speed->team > 0.0 && speed->thread > 0.0) {
        const double spread = (compute + strided) / speed->team;
        const double longest = total->longest_work / speed->thread;
        const double work = spread > longest ? spread : longest;
        /* Teams wait for threads the machine is slow to run, at their start
         * and end. On a busy machine that is most of a short call (a call
         * of 0.2 s measured at 3 to 6 times its work); a call with almost
         * no work has its threads soon done: so the waits add up to four
         * times the work, no more. */
        const double waits = layer_call_regions * speed->region;
        return work + (waits < 4.0 * work ? waits : 4.0 * work);
    }
    const uint64_t memory = T < memory_threads ? T : memory_threads;
    const double spread = compute / (double)T + strided / (double)memory;
    return spread > total->longest_work ? spread : total->longest_work;
}

/* ---- the speed of this machine, now ---------------------------------------- */

/* One source as the call handles it, its search cut at budget prefixes:
 * the model's core-seconds of what was done. */
static double timed_source(uint64_t n, const uint64_t *ir, const uint64_t *jc, const double *wlink,
                           bool weighed, const double *P, const double *L, layer_forecast_slot *sl,
                           uint64_t s, uint64_t budget, team_stop *ts, uint64_t t)
{
    layer_graph *lay = &sl->lay;
    uint64_t visited = 0, links = 0;
    const layer_net net = {n, ir, jc, wlink};
    if (layer_build(lay, &net, s, LAYER_TARGETS_OWNED, P, L) && lay->nc > 0 &&
        !(weighed && layer_exact_means(lay, sl->paths, sl->units, sl->longest, sl->same, sl->sum))) {
        visited = layer_search(lay, &sl->search, ts, t, budget);
        layer_search_means(lay, &sl->search, sl->sum); /* as the call does */
    }
    for (uint64_t q = 0; q < lay->reached; ++q) {
        const uint64_t u = lay->queue[q];
        links += jc[u + 1] - jc[u];
    }
    layer_reset(lay);
    return work_seconds((double)visited, n, 1, links);
}

layer_speed layer_forecast_calibrate(uint64_t n, const uint64_t *ir, const uint64_t *jc,
                                     const double *wlink, bool weighed, const double *P,
                                     const double *order, const double *L, layer_forecast_slot *slots,
                                     uint64_t T, const uint64_t *positions, uint64_t count,
                                     double seconds, uint64_t budget, double (*wall_seconds)(void),
                                     team_stop *ts)
{
    layer_speed speed = {0.0, 0.0, 0.0};
    if (count == 0 || n >= 0xffffffffu || T == 0) return speed;
    for (uint64_t t = 0; t < T; ++t) slots[t].timed_work = slots[t].timed_from = slots[t].timed_to = 0.0;
    team_stop_rearm(ts);
    const double opened = wall_seconds();
    double released = opened;
#pragma omp parallel num_threads((int)T)
    {
        const uint64_t t = team_thread(), size = team_size();
        layer_forecast_slot *sl = &slots[t];
        /* Every thread running before any clock starts. */
#pragma omp barrier
        const double from = wall_seconds();
        if (t == 0) released = from;
        double to = from, work = 0.0;
        for (uint64_t i = t; !(ts != nullptr && team_should_stop(ts, t)); i += size) {
            const uint64_t s = layer_node_index(order[positions[i % count]]);
            work += timed_source(n, ir, jc, wlink, weighed, P, L, sl, s, budget, ts, t);
            to = wall_seconds();
            if (to - from >= seconds) break;
        }
        sl->timed_work = work;
        sl->timed_from = from;
        sl->timed_to = to;
        if (ts != nullptr) team_finish(ts, t);
    }
    const double closed = wall_seconds();
    /* Each thread's own pace over its own stretch of wall clock, summed:
     * a thread the machine left waiting shows as slower, not as the whole
     * team waiting for it. */
    double per_thread = 0.0, last = 0.0;
    uint64_t threads = 0;
    for (uint64_t t = 0; t < T; ++t) {
        const layer_forecast_slot *sl = &slots[t];
        if (!(sl->timed_to > sl->timed_from) || !(sl->timed_work > 0.0)) continue;
        per_thread += sl->timed_work / (sl->timed_to - sl->timed_from);
        if (sl->timed_to > last) last = sl->timed_to;
        ++threads;
    }
    if (threads == 0) return speed;
    speed.team = per_thread;
    speed.thread = per_thread / (double)threads;
    /* Opening the team and joining it again, beyond the work. */
    speed.region = (released - opened) + (closed > last ? closed - last : 0.0);
    return speed;
}

/* ---- which sources take the full search ------------------------------------- */

/* Rows per band of the pass below: a band's slices of all columns (half a
 * KiB each) stay in the caches of its thread. */
static const uint64_t rows_per_band = 64;

/* pb[s] <= pa[s] + 1 for every s of a whole band: a loop of fixed length,
 * which the compiler turns into vector compares. */
static inline bool rows_hold(const double *pa, const double *pb)
{
    uint64_t bad = 0;
    for (uint64_t s = 0; s < rows_per_band; ++s) bad |= pb[s] <= pa[s] + 1.0 ? 0 : 1;
    return bad == 0;
}

static inline bool rows_hold_tail(const double *pa, const double *pb, uint64_t rows)
{
    uint64_t bad = 0;
    for (uint64_t s = 0; s < rows; ++s) bad |= pb[s] <= pa[s] + 1.0 ? 0 : 1;
    return bad == 0;
}

uint64_t layer_find_full_search(uint64_t n, const uint64_t *ir, const uint64_t *jc, const double *wlink,
                                const double *P, const double *L, uint8_t *flag,
                                layer_forecast_slot *slots, uint64_t T, team_stop *ts,
                                layer_full_pair *first)
{
    if (n == 0) return 0;
    /* Rows in bands: P is fetched from memory about once. */
    const uint64_t band = rows_per_band, bands = (n + band - 1) / band;
    team_loop(
        T < bands ? T : bands, bands, 1, ts, [](uint64_t) {},
        [&](uint64_t, uint64_t i) {
            const uint64_t s0 = i * band, s1 = s0 + band < n ? s0 + band : n;
            for (uint64_t s = s0; s < s1; ++s) flag[s] = 0;
            for (uint64_t a = 0; a < n; ++a) {
                const double *pa = P + a * n;
                for (uint64_t e = jc[a]; e < jc[a + 1]; ++e) {
                    const uint64_t b = ir[e];
                    if (b == a) continue;
                    const double *pb = P + b * n;
                    const bool bad = s1 - s0 == band ? !rows_hold(pa + s0, pb + s0)
                                                     : !rows_hold_tail(pa + s0, pb + s0, s1 - s0);
                    if (bad)
                        for (uint64_t s = s0; s < s1; ++s)
                            if (s != a && s != b && !(pb[s] <= pa[s] + 1.0)) flag[s] = 1;
                    if (a >= s0 && a < s1 && !(pb[a] <= 1.0)) flag[a] = 1;
                }
            }
        });
    if (ts != nullptr && team_stopped(ts)) return 0;
    /* The rows that fail, decided as minhop_avglen decides them. Each slot
     * keeps the smallest source it found (nfull counts them). */
    for (uint64_t t = 0; t < T; ++t) {
        slots[t].nfull = 0;
        slots[t].sources = ~(uint64_t)0;
    }
    team_loop(
        T, n, 16, ts, [](uint64_t) {},
        [&](uint64_t t, uint64_t s) {
            if (!flag[s]) return;
            layer_graph *lay = &slots[t].lay;
            layer_bfs(lay, ir, jc, wlink, s);
            if (!layer_targets_owned(lay, n, P, L, s)) {
                slots[t].nfull += 1;
                if (s < slots[t].sources) slots[t].sources = s;
            }
            layer_reset(lay);
        });
    uint64_t found = 0, s = ~(uint64_t)0;
    for (uint64_t t = 0; t < T; ++t) {
        found += slots[t].nfull;
        if (slots[t].sources < s) s = slots[t].sources;
        slots[t].nfull = 0;
        slots[t].sources = 0;
    }
    if (found == 0 || (ts != nullptr && team_stopped(ts))) return found;
    /* The pair of the smallest such source, again on the calling thread. */
    layer_graph *lay = &slots[0].lay;
    layer_bfs(lay, ir, jc, wlink, s);
    first->s = s;
    first->u = s;
    first->p = 0.0;
    first->d = 0;
    for (uint64_t j = 0; j < n; ++j) {
        if (lay->level[j] == 0 || j == s || !layer_owns(L, s, j)) continue;
        const uint64_t d = lay->level[j] - 1;
        const double p = P[s + j * n];
        if (p > (double)d && layer_is_whole(p)) {
            first->u = j;
            first->p = p;
            first->d = d;
            break;
        }
    }
    layer_reset(lay);
    return found;
}

double layer_full_search_bound(uint64_t n, const uint64_t *jc, const double *L, uint64_t sources)
{
    if (n < 2 || sources == 0) return 0.0;
    double deepest = 0.0;
    uint64_t most = 0;
    for (uint64_t k = 0; k < n; ++k) {
        if (L[k] > deepest) deepest = L[k];
        if (jc[k + 1] - jc[k] > most) most = jc[k + 1] - jc[k];
    }
    /* Hops: 1 at least, at most n - 1, else the bound rounded up. */
    uint64_t hops = n - 1;
    if (deepest < (double)hops) hops = deepest <= 1.0 ? 1 : (uint64_t)toolbox_ceil(deepest);
    double walks = 0.0, term = 1.0, simple = 0.0, chain = 1.0;
    for (uint64_t h = 1; h <= hops; ++h) {
        term *= (double)most;
        chain *= (double)(n - h);
        walks += term;
        simple += chain;
        if (!(walks < 1e300) && !(simple < 1e300)) return toolbox_inf();
    }
    const double one = walks < simple ? walks : simple;
    return one * (double)sources;
}
