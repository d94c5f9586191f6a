/*
 * The warning minhop_avglen:longCall, raised by minhop_avglen's entry point
 * before a call that will take longer than about a minute.
 *
 * Cheap first: the forecast of minhop_avglen_cost is taken on the calling
 * thread for at most 16 sources, spread evenly over the order (which sets
 * how much each source owns), and scaled to all of them: a few sources'
 * layering, nothing next to a call that runs each source's. Only when that
 * estimate passes an eighth of the limit is the forecast taken for every
 * source, on the team (which then finishes before anything of the call
 * exists), and the warning is raised when it passes the limit. Sources
 * that take the full search cannot be forecast; the warning then gives what
 * the others alone will take, as a lower bound. A call the sample
 * underestimates (a few very costly sources that it misses) is not warned
 * of.
 *
 * Called after the checks and the hop bounds, before the call's scratch,
 * before Out and before its team: the forecast's own scratch is given back
 * first, so if the user made the warning an error, only the bounds are
 * left, which the host frees with every block of the call.
 */
#ifndef TOOLBOX_MINHOP_AVGLEN_LONG_CALL_H
#define TOOLBOX_MINHOP_AVGLEN_LONG_CALL_H

#include <stdio.h>

#include "mex_warn.h"
#include "minhop_avglen_cost.h"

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

static inline void minhop_avglen_warn_long_call(uint64_t n, const uint64_t *ir, const uint64_t *jc,
                                                const double *W, const double *P,
                                                const double *order, const double *L)
{
    const char *fn = "minhop_avglen";
    const uint64_t sources = tsp_cost_sources(n);
    if (sources == 0 || n >= 0xffffffffu) return;
    const uint64_t T = team_max_threads();
    const uint64_t E = jc[n];
    double *wlink = static_cast<double *>(mex_calloc_or_fail(fn, E, sizeof(double), "the link weights"));

    const uint64_t stride = (sources + 15) / 16;
    void *one = mex_calloc_or_fail(fn, tsp_cost_scratch_bytes(n, E, 1), 1, "the forecast scratch");
    const tsp_cost_total sample = compute_tsp_cost_serial(
        n, ir, jc, W, wlink, P, order, L, tsp_cost_scratch_slots(one, n, E, 1), stride);
    mxFree(one);
    tsp_cost_total total = sample;
    if (stride > 1) {
        /* Scaled to every source; the largest source stays what was seen. */
        const double scale = (double)sources / (double)sample.sources;
        total.known = sample.known * scale;
        total.links = (uint64_t)((double)sample.links * scale);
        total.nfull = (uint64_t)((double)sample.nfull * scale);
        total.sources = sources;
        total.nfull = 0; /* the estimate is of the others */
        total.sources = sources - (uint64_t)((double)sample.nfull * scale);
        if (tsp_cost_seconds(n, &total, T) <= minhop_long_call_seconds / 8) {
            mxFree(wlink);
            return;
        }
        mex_mul_or_fail(fn, T, tsp_cost_scratch_bytes(n, E, 1), "the forecast scratch of T threads");
        void *block = mex_calloc_or_fail(fn, tsp_cost_scratch_bytes(n, E, T), 1, "the forecast scratch");
        total = compute_tsp_cost(n, ir, jc, W, wlink, P, order, L,
                                 tsp_cost_scratch_slots(block, n, E, T), T, 1);
        mxFree(block);
    }
    mxFree(wlink);
    const uint64_t nfull = total.nfull;
    total.sources -= nfull;
    total.nfull = 0;
    const double seconds = tsp_cost_seconds(n, &total, T);
    if (!(seconds > minhop_long_call_seconds)) return;

    mex_text t = {{0}, 0};
    mex_text_str(&t, "This call will visit ");
    mex_text_str(&t, nfull > 0 ? "at least " : "about ");
    minhop_text_about(&t, total.known, "hop-shortest path prefixes");
    mex_text_str(&t, " and take ");
    mex_text_str(&t, nfull > 0 ? "at least " : "about ");
    minhop_text_duration(&t, seconds);
    mex_text_str(&t, " on ");
    mex_text_u64(&t, T);
    mex_text_str(&t, T == 1 ? " thread" : " threads");
    if (nfull > 0) {
        mex_text_str(&t, ", more for the ");
        mex_text_u64(&t, nfull);
        mex_text_str(&t, nfull == 1 ? " source that searches" : " sources that search");
        mex_text_str(&t, " every simple path");
    }
    mex_text_str(&t, ". Ctrl-C stops it; minhop_avglen_cost(G, W, P, order) forecasts a call"
                     " without running it.");
    mex_warn(fn, "longCall", &t);
}

#endif
