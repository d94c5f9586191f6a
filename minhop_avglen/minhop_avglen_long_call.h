/*
 * The warning minhop_avglen:longCall, raised by minhop_avglen's entry point
 * before a call that will take longer than about a minute, or whose time
 * cannot be foreseen.
 *
 * First, the sources that take the full search (layer_find_full_search:
 * one pass over the links that compares columns of P, then the layers of
 * the rows that fail it): their search walks every simple path within the
 * bound, which nothing but the network's size bounds. Unless that bound
 * (layer_full_search_bound) is far below the limit, the warning says that
 * the call cannot be foreseen, and which pair's P asks for it.
 *
 * Then the forecast, cheap first, in steps, each taken only when the one
 * before, scaled to every source, passes a fraction of the limit:
 *   0. for at most 64 nodes, a bound on every search from the network's
 *      size alone (minhop_small_call); past 1/64 of the limit,
 *   1. the forecast of minhop_avglen_cost for 2 sources (layer_forecast_sample:
 *      the one with the largest hop bound, which owns the farthest pairs,
 *      and the first in order, which owns the most), on the calling thread,
 *      in the constants alone; past 1/64 of the limit (a busy machine may
 *      be several times slower than they say),
 *   2. the speed of this machine now (layer_forecast_calibrate: a few
 *      milliseconds of the real work on the call's team), and the forecast
 *      for 32 sources (16 and 16) on a team at that speed; past 1/8 of it,
 *   3. every source, on a team, unless the call is mostly layering (more
 *      than a twentieth, by the sample), whose cost the sample tells well
 *      enough, or the sample is past 8 times the limit already; and the
 *      warning is raised when the forecast passes the limit. These are the
 *      seconds minhop_avglen_cost gives.
 * A call's time is often one source's, the one that owns the most distant
 * pairs, which the largest bounds find. A call whose costliest sources the
 * samples miss may go unwarned.
 *
 * Called after the hop bounds (which the team computes) and before Out and
 * the search's team; the steps on a team run on a team of their own, which
 * has finished before the warning, and their scratch is given back first.
 * A warning made an error (warning('error', ID)) thus ends the call with no
 * output and no thread at work; the host frees the call's blocks, as with
 * every error. The teams ask ts whether the user has interrupted the call;
 * once it says so, the function returns at once (the caller then fails
 * with minhop_avglen:interrupted).
 */
#ifndef TOOLBOX_MINHOP_AVGLEN_LONG_CALL_H
#define TOOLBOX_MINHOP_AVGLEN_LONG_CALL_H

#include <stdio.h>

#include "mex_interrupt.h"
#include "mex_warn.h"
#include "layer_forecast.h"
#include "team_size.h"

/* Seconds beyond which a call is warned of. */
static const double minhop_long_call_seconds = 60.0;

/* "about 2.5e+11" and "about 4.2 minutes": two significant digits. */
static inline void minhop_text_about(mex_text *t, double x, const char *unit)
{
    char buf[48];
    snprintf(buf, sizeof buf, "%.2g %s", x, unit);
    mex_text_str(t, buf);
}

static inline void minhop_text_duration(mex_text *t, double seconds)
{
    if (seconds < 120.0) return minhop_text_about(t, seconds, "seconds");
    if (seconds < 7200.0) return minhop_text_about(t, seconds / 60.0, "minutes");
    if (seconds < 172800.0) return minhop_text_about(t, seconds / 3600.0, "hours");
    if (seconds < 63115200.0) return minhop_text_about(t, seconds / 86400.0, "days");
    return minhop_text_about(t, seconds / 31557600.0, "years");
}

/*
 * Step 0, for networks of at most 64 nodes without a link stored twice: a
 * bound that needs no layering. A path of the layered graph of a source
 * takes one node from each layer, so the paths that end on layer h number
 * at most the product a_1 * ... * a_h of the layer sizes, and the prefixes
 * of a search at most prefix_bound(m) = the largest sum of those products
 * over layer sizes with a_1 + ... + a_D = m, m = n - 1 the nodes other than
 * the source: prefix_bound(m) = max over a = 1..m of a * (1 + prefix_bound(m
 * - a)). With a link stored twice a path may take either copy, and the
 * bound does not hold.
 */
static inline double minhop_prefix_bound(uint64_t m)
{
    double best[64] = {0.0};
    for (uint64_t k = 1; k <= m && k < 64; ++k)
        for (uint64_t a = 1; a <= k; ++a) {
            const double v = (double)a * (1.0 + best[k - a]);
            if (v > best[k]) best[k] = v;
        }
    return best[m < 64 ? m : 63];
}

/* True when the call certainly takes less than t seconds by step 0. */
static inline bool minhop_small_call(uint64_t n, const uint64_t *ir, const uint64_t *jc, double t)
{
    if (n > 64) return false;
    for (uint64_t k = 0; k < n; ++k) {
        uint64_t seen = 0;
        for (uint64_t e = jc[k]; e < jc[k + 1]; ++e) {
            const uint64_t bit = (uint64_t)1 << ir[e];
            if (seen & bit) return false;
            seen |= bit;
        }
    }
    const double per_source = layer_cost_per_prefix * minhop_prefix_bound(n - 1) +
                              layer_cost_per_link * (double)jc[n] +
                              layer_cost_per_source_node * (double)n;
    return per_source * (double)layer_forecast_source_count(n) < t;
}

/* The seconds of a sample's forecast, scaled to every source (the full ones
 * left out); its largest source stays what was seen. */
static inline double minhop_scaled_seconds(uint64_t n, layer_forecast_total sample, uint64_t sources,
                                           uint64_t T, const layer_speed *speed)
{
    const double scale = (double)sources / (double)sample.sources;
    sample.known *= scale;
    sample.links = (uint64_t)((double)sample.links * scale);
    sample.sources = (uint64_t)((double)(sample.sources - sample.nfull) * scale);
    sample.nfull = 0;
    return layer_forecast_seconds(n, &sample, T, speed);
}

/* The warning of a call whose time cannot be foreseen: the full search,
 * asked for by the pair f of P (node numbers 1-based in the text). */
static inline void minhop_warn_unforeseen(const char *fn, uint64_t nfull, const layer_full_pair &f,
                                          const double *L)
{
    char buf[64];
    mex_text t = {{0}, 0};
    mex_text_str(&t, "The time of this call cannot be foreseen: P(");
    mex_text_u64(&t, f.s + 1);
    mex_text_str(&t, ", ");
    mex_text_u64(&t, f.u + 1);
    snprintf(buf, sizeof buf, ") is %.17g, but nodes ", f.p);
    mex_text_str(&t, buf);
    mex_text_u64(&t, f.s + 1);
    mex_text_str(&t, " and ");
    mex_text_u64(&t, f.u + 1);
    mex_text_str(&t, " are ");
    mex_text_u64(&t, f.d);
    mex_text_str(&t, f.d == 1 ? " link apart" : " links apart");
    mex_text_str(&t, ", so the search from node ");
    mex_text_u64(&t, f.s + 1);
    if (L[f.s] - L[f.s] == 0.0) {
        snprintf(buf, sizeof buf, " walks every simple path of up to %.17g links", toolbox_ceil(L[f.s]));
        mex_text_str(&t, buf);
    } else {
        mex_text_str(&t, " walks every simple path");
    }
    mex_text_str(&t, " from it (");
    mex_text_u64(&t, nfull);
    mex_text_str(&t, nfull == 1 ? " source does so" : " sources do so");
    mex_text_str(&t,
                 "), which can take years; Ctrl-C stops it, and P = hop_distances(G)"
                 " asks for hop-shortest paths only.");
    mex_warn(fn, "longCall", &t);
}

static inline void minhop_avglen_warn_long_call(uint64_t n, const uint64_t *ir, const uint64_t *jc,
                                                const double *W, const double *P, const double *order,
                                                const double *L, team_stop *ts)
{
    const char *fn = "minhop_avglen";
    const uint64_t sources = layer_forecast_source_count(n);
    if (sources == 0 || n >= 0xffffffffu) return;
    const uint64_t E = jc[n];
    /* The forecast's team: no larger than the call's would be. */
    const uint64_t T = team_slots_for(
        team_items_for_work(sources, team_mul_saturating(sources, n + E), 1u << 14),
        layer_forecast_scratch_bytes(n, E, 1), team_mul_saturating(n * n + E, sizeof(double)));
    mex_mul_or_fail(fn, T, layer_forecast_scratch_bytes(n, E, 1), "the forecast scratch of T threads");
    double *wlink = static_cast<double *>(mex_calloc_or_fail(fn, E, sizeof(double), "the link weights"));

    /* The full search first: its sources are not foreseen. */
    {
        uint8_t *flag = static_cast<uint8_t *>(mex_calloc_or_fail(fn, n, 1, "the row flags"));
        void *block =
            mex_calloc_or_fail(fn, layer_forecast_scratch_bytes(n, E, T), 1, "the forecast scratch");
        layer_full_pair first = {0, 0, 0.0, 0};
        const uint64_t nfull = layer_find_full_search(
            n, ir, jc, wlink, P, L, flag, layer_forecast_scratch_slots(block, n, E, T), T, ts, &first);
        mxFree(block);
        mxFree(flag);
        if (team_stopped(ts)) {
            mxFree(wlink);
            return;
        }
        if (nfull > 0 && !(layer_full_search_bound(n, jc, L, nfull) * layer_cost_per_prefix <
                           minhop_long_call_seconds / 64)) {
            mxFree(wlink);
            minhop_warn_unforeseen(fn, nfull, first, L);
            return;
        }
    }
    if (minhop_small_call(n, ir, jc, minhop_long_call_seconds / 64)) {
        mxFree(wlink);
        return;
    }
    const uint64_t room = layer_calibration_top + layer_calibration_spread;
    uint64_t *positions =
        static_cast<uint64_t *>(mex_calloc_or_fail(fn, room, sizeof(uint64_t), "the sample"));

    /* 1: two sources on this thread, in one slot. */
    uint64_t count = layer_forecast_sample(n, order, L, 1, 1, positions);
    void *one = mex_calloc_or_fail(fn, layer_forecast_scratch_bytes(n, E, 1), 1, "the forecast scratch");
    layer_forecast_total total = layer_forecast_serial(
        n, ir, jc, W, wlink, P, order, L, layer_forecast_scratch_slots(one, n, E, 1), positions, count);
    mxFree(one);
    const double step1 = count < sources ? minhop_scaled_seconds(n, total, sources, T, nullptr) : 0.0;
    bool scaled = false; /* decided by the sample of step 2 */
    layer_speed speed = {0.0, 0.0, 0.0};
    if (step1 > minhop_long_call_seconds / 64) {
        /* 2 and 3 on a team, in T slots that start from nothing each time. */
        void *block =
            mex_calloc_or_fail(fn, layer_forecast_scratch_bytes(n, E, T), 1, "the forecast scratch");
        layer_forecast_slot *slots = layer_forecast_scratch_slots(block, n, E, T);
        count = layer_forecast_sample(n, order, L, layer_calibration_top, layer_calibration_spread,
                                      positions);
        speed = layer_forecast_calibrate(n, ir, jc, wlink, true, P, order, L, slots, T, positions, count,
                                         layer_calibration_seconds, layer_calibration_budget,
                                         mex_clock_seconds, ts);
        mxFree(block);
        block = mex_calloc_or_fail(fn, layer_forecast_scratch_bytes(n, E, T), 1, "the forecast scratch");
        count = layer_forecast_sample(n, order, L, 16, 16, positions);
        total =
            layer_forecast_team(n, ir, jc, W, wlink, P, order, L,
                                layer_forecast_scratch_slots(block, n, E, T), T, positions, count, ts);
        if (!team_stopped(ts) && count < sources &&
            minhop_scaled_seconds(n, total, sources, T, &speed) > minhop_long_call_seconds / 8) {
            /* Step 3 costs about the layering part of the call. Where that is
             * more than a twentieth of it, the call is mostly layering, whose
             * cost varies little between sources: the sample decides. */
            layer_forecast_total layering = total;
            layering.known = 0.0;
            layering.longest_work = 0.0;
            const double whole = minhop_scaled_seconds(n, total, sources, T, &speed);
            /* Far past the limit, the warning needs no closer figure. */
            if (!(whole > 8 * minhop_long_call_seconds) &&
                minhop_scaled_seconds(n, layering, sources, T, &speed) < whole / 20) {
                total =
                    layer_forecast_team(n, ir, jc, W, wlink, P, order, L,
                                        layer_forecast_scratch_slots(block, n, E, T), T, nullptr, 0, ts);
                count = sources;
            } else {
                scaled = true;
            }
        }
        mxFree(block);
    }
    mxFree(positions);
    mxFree(wlink);
    if (team_stopped(ts)) return;
    if (count < sources && !scaled) return; /* a sample, and not long */
    if (scaled) {
        const double scale = (double)sources / (double)count;
        total.known *= scale;
        total.links = (uint64_t)((double)total.links * scale);
        total.nfull = (uint64_t)((double)total.nfull * scale);
        total.sources = sources;
    }
    const uint64_t nfull = total.nfull;
    total.sources -= nfull;
    total.nfull = 0;
    const double seconds = layer_forecast_seconds(n, &total, T, &speed);
    if (!(seconds > minhop_long_call_seconds)) return;

    mex_text t = {{0}, 0};
    mex_text_str(&t, "This call will visit about ");
    minhop_text_about(&t, total.known, "hop-shortest path prefixes");
    mex_text_str(&t, " and take about ");
    minhop_text_duration(&t, seconds);
    mex_text_str(&t, " on ");
    mex_text_u64(&t, T);
    mex_text_str(&t, T == 1 ? " thread" : " threads");
    mex_text_str(&t,
                 " (at the speed measured now); Ctrl-C stops it, and"
                 " minhop_avglen_cost(G, W, P, order) forecasts a call without running it.");
    mex_warn(fn, "longCall", &t);
}

#endif
