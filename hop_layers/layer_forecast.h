/*
 * What a call of minhop_avglen will cost, before it runs: the kernel of
 * minhop_avglen_cost, and of minhop_avglen's warning before a long call.
 * Plain arrays only (no host calls).
 *
 * Inputs as for minhop_avglen (n nodes, E = jc[n] stored links, T thread
 * slots): ir, jc the adjacency; P the hop distances (n-by-n, column-major);
 * order the node numbers; L the hop bounds of compute_L; wlink the E link
 * weights gathered from W (wlink[e] = W(k, ir[e]) for the stored link e of
 * column k) when weighed is true, else E zeros that stand for weights not
 * known.
 *
 * For each source, the layers of layer_build decide, as they do in
 * minhop_avglen, how the source is handled: the full search when the
 * shortest-path condition fails (its work cannot be foreseen: +Inf), else
 * exact counting when the weights allow it (no prefix visited), else the
 * search of the compact graph, which visits one prefix per path from the
 * root, that is the sum over the other compact nodes of the number of
 * paths into them. Those numbers come from one pass over the compact graph
 * in topological order, in time linear in its links. Without the weights,
 * no source is taken to count: the forecast is then an upper bound, exact
 * for every source whose weights do not allow counting.
 */
#ifndef TOOLBOX_LAYER_FORECAST_H
#define TOOLBOX_LAYER_FORECAST_H

#include <stdint.h>

#include "compiler.h"
#include "hop_layers.h"

/* The scratch of one thread slot: the layers of the current source; the
 * path counts per compact node (128 bits, saturating); the arrays exact
 * counting needs to decide (paths, units, longest, same, sum); and what
 * the sources handled in this slot add up to. */
struct alignas(64) layer_forecast_slot {
    layer_graph lay;
    layer_search_arrays search; /* for timing a little of the search */
    toolbox_u128 *npaths;
    uint64_t *paths;
    uint64_t *units;
    uint64_t *longest;
    int64_t *same;
    double *sum;
    toolbox_u128 prefixes;       /* of the sources that do not take the full search */
    uint64_t nfull;              /* sources that take the full search */
    uint64_t sources;            /* sources handled, the full ones included */
    uint64_t links;              /* links their layerings scan (full ones not) */
    double longest_work;         /* the most core-seconds of one source (not full) */
    double timed_work;           /* calibration: model core-seconds done */
    double timed_from, timed_to; /* calibration: this thread's wall clock, seconds */
};

/* Bytes of the one zero-filled block for T slots, and its carving. */
uint64_t layer_forecast_scratch_bytes(uint64_t n, uint64_t E, uint64_t T);
layer_forecast_slot *layer_forecast_scratch_slots(void *block, uint64_t n, uint64_t E, uint64_t T);

/* The path a source takes, as LAYER_TOOK_ of minhop_avglen.h. */
struct layer_source_forecast {
    int took;
    toolbox_u128 prefixes; /* 0 unless LAYER_TOOK_SHORTEST */
    uint64_t links;        /* stored links the layering scans */
};

/* One source s in one slot (adds nothing to the slot's totals). */
layer_source_forecast layer_forecast_source(uint64_t n, const uint64_t *ir, const uint64_t *jc,
                                            const double *wlink, bool weighed, const double *P,
                                            const double *L, layer_forecast_slot *slot, uint64_t s);

/* Everything a forecast adds up, over the sources it looked at. */
struct layer_forecast_total {
    double prefixes;     /* +Inf when some source takes the full search */
    double known;        /* the prefixes of the sources that do not */
    uint64_t nfull;      /* sources that take the full search */
    uint64_t sources;    /* sources looked at */
    uint64_t links;      /* links the layerings of those scan */
    double work;         /* core-seconds of those that do not take the full search */
    double longest_work; /* the most of one source */
};

/*
 * The sources at the given order positions (count of them), or every
 * source minhop_avglen handles when positions is null, on the team loop,
 * in the slots. W is the n-by-n weights or null when they are not known;
 * wlink is E zeroed doubles, into which the team first gathers W's weights
 * of the stored links when W is given. ts (may be null) is asked between
 * sources; once it says stop, the threads take no more and the total is
 * unfinished (team_stopped(ts) tells).
 */
layer_forecast_total layer_forecast_team(uint64_t n, const uint64_t *ir, const uint64_t *jc,
                                         const double *W, double *wlink, const double *P,
                                         const double *order, const double *L, layer_forecast_slot *slots,
                                         uint64_t T, const uint64_t *positions, uint64_t count,
                                         team_stop *ts = nullptr);

/* The same for the given positions on the calling thread alone, in one
 * slot. */
layer_forecast_total layer_forecast_serial(uint64_t n, const uint64_t *ir, const uint64_t *jc,
                                           const double *W, double *wlink, const double *P,
                                           const double *order, const double *L,
                                           layer_forecast_slot *slot, const uint64_t *positions,
                                           uint64_t count);

/*
 * A sample of the sources, as order positions into positions (room for
 * top + spread): the top sources with the largest bounds (the earlier in
 * order among equals), which own the farthest pairs and so are likely the
 * costliest, and spread positions evenly over the order, which sets how
 * much each source owns. Every source when there are no more than that.
 * Returns the number of positions written.
 */
uint64_t layer_forecast_sample(uint64_t n, const double *order, const double *L, uint64_t top,
                               uint64_t spread, uint64_t *positions);

/* The number of sources minhop_avglen handles (order positions here). */
uint64_t layer_forecast_source_count(uint64_t n);

/*
 * How fast this machine runs minhop_avglen's work now, measured by
 * layer_forecast_calibrate: core-seconds of the model (the constants
 * below) done per second of wall clock, by the whole team (team) and by
 * one of its threads (thread). 0 where nothing was measured.
 */
struct layer_speed {
    double team;
    double thread;
    double region; /* seconds to open a team and join it again, beyond its work */
};

/* The teams a call of minhop_avglen opens, each of which waits for its
 * slowest thread to start and to end: the hop bounds, the two passes that
 * find the full searches, the sources. */
static const double layer_call_regions = 4.0;

/*
 * Times a little of the real work on the team of T threads, all at once
 * (so that a busy machine, or threads that share cores, show as they will
 * in the call): each thread takes the sources at the given order positions
 * (count of them, from layer_forecast_sample; the thread t takes t, t + T,
 * ..., round again if it must), builds their layers as the call does,
 * counts or searches them (a search of at most budget prefixes), and stops
 * after the first source that ends past `seconds` of wall clock. wlink as
 * gathered by layer_forecast_team (weighed: W's weights). wall_seconds
 * reads a monotonic clock (any thread may call it). ts (may be null) is
 * asked between sources and inside searches.
 */
layer_speed layer_forecast_calibrate(uint64_t n, const uint64_t *ir, const uint64_t *jc,
                                     const double *wlink, bool weighed, const double *P,
                                     const double *order, const double *L, layer_forecast_slot *slots,
                                     uint64_t T, const uint64_t *positions, uint64_t count,
                                     double seconds, uint64_t budget, double (*wall_seconds)(void),
                                     team_stop *ts);

/* The calibration's defaults: a few milliseconds in all. */
static const double layer_calibration_seconds = 0.008;
static const uint64_t layer_calibration_budget = (uint64_t)1 << 17;
/* Room for the sample of sources it takes (top and spread). */
static const uint64_t layer_calibration_top = 16, layer_calibration_spread = 496;

/*
 * Seconds of the whole call on T threads, from the total over all sources:
 * the per-source work spread over the team, but no less than its largest
 * source. Without a measured speed (null, or 0) the constants alone, as on
 * the machine they were measured on, the per-node work spread over at most
 * 4 threads (memory-bound); with one, the work at the measured speed of
 * the team, the largest source at that of one thread, and the time the
 * call's teams take to open and join as measured (no more than four times
 * the work). +Inf when some
 * source takes the full search.
 */
double layer_forecast_seconds(uint64_t n, const layer_forecast_total *total, uint64_t T,
                              const layer_speed *speed = nullptr);

/*
 * Which sources take the full search, found without building every
 * source's layers where P allows: the source s needs it when a node u that
 * s owns and reaches has a P(s, u) that is a whole number above the hop
 * distance d(u). If P(s, b) <= P(s, a) + 1 for every stored link a -> b
 * (a != s, b != s, a != b) and P(s, b) <= 1 for every link s -> b, then P(s,
 * u) <= d(u) along a shortest path to every reached u, and s does not. One
 * pass over the links compares whole columns of P (row s of each, for all
 * s at once, in bands of rows on the team); only the rows that fail are
 * layered (in the slots; wlink any E doubles) and decided as minhop_avglen
 * decides them. flag is n bytes of scratch. Returns the number of such sources; *first gets the
 * pair of the one with the smallest index (s, u: the smallest u of s), its
 * P entry and hop distance. ts as for layer_forecast_team.
 */
struct layer_full_pair {
    uint64_t s, u;
    double p;
    uint64_t d;
};

uint64_t layer_find_full_search(uint64_t n, const uint64_t *ir, const uint64_t *jc, const double *wlink,
                                const double *P, const double *L, uint8_t *flag,
                                layer_forecast_slot *slots, uint64_t T, team_stop *ts,
                                layer_full_pair *first);

/* An upper bound on the prefixes the full searches of `sources` sources
 * visit, from the network's size alone: per source, walks of up to the
 * largest bound in L hops (at most n - 1), each step along one of the most
 * links a node has, and no more than the simple paths from one of n
 * nodes. +Inf where it overflows. */
double layer_full_search_bound(uint64_t n, const uint64_t *jc, const double *L, uint64_t sources);

/* The measured costs the seconds are made of (see layer_forecast.cpp). */
extern const double layer_cost_per_prefix, layer_cost_per_link, layer_cost_per_source_node;

#endif
