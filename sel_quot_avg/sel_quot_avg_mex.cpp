/*
 * [ma, mb] = sel_quot_avg(A, B, C, M): MEX entry point.
 *
 * n is the column count of A; the first n*n elements of each input are read
 * as an n-by-n matrix. The call is checked before any input is read. A call
 * large enough for a team takes its scratch first (a few doubles per row,
 * and a list of the selected entries of a sparse mask, a sixteenth of n*n
 * at most) and sweeps bands of rows on the team; Ctrl-C stops it between bands (the
 * scratch is given back and the call raises sel_quot_avg:interrupted).
 * Smaller calls run the one-thread sweep with no scratch. Both give the
 * same bits.
 */
#include "add_in_order.h"
#include "mex_interrupt.h"
#include "mex_module.h"
#include "mex_team_exit.h"
#include "sel_quot_avg.h"
#include "sel_quot_avg_check.h"
#include "team_size.h"

extern "C" MEX_EXPORT void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    const char *fn = "sel_quot_avg";
    const double started = mex_clock_seconds();
    const uint64_t n = check_sel_quot_avg_call(nlhs, nrhs, prhs);
    const double *A = mxGetPr(prhs[0]);
    const double *B = mxGetPr(prhs[1]);
    const double *C = mxGetPr(prhs[2]);
    const uint8_t *M = mex_logical_bytes(prhs[3]);

    const uint64_t bands = (n + SEL_QUOT_BAND_ROWS - 1) / SEL_QUOT_BAND_ROWS;
    const uint64_t capacity = sel_quot_listed_capacity(n);
    const uint64_t scratch_bytes = team_add_saturating(
        team_add_saturating(team_mul_saturating(n, SEL_QUOT_ROW_DOUBLES * sizeof(double)),
                            team_mul_saturating(sel_quot_count_slots(n), sizeof(uint64_t))),
        team_mul_saturating(capacity, 2 * sizeof(uint32_t)));
    const uint64_t T = team_slots_for(
        team_items_for_work(bands, team_mul_saturating(n, n), SEL_QUOT_MIN_ENTRIES_PER_THREAD), 0,
        scratch_bytes);
    sel_quot_sums s;
    if (T <= 1) {
        s = sel_quot_sweep(n, A, B, C, M);
    } else {
        /* The row statistics, the listing's counts, and the list of a
         * sparse mask's entries (what a denser mask leaves untouched). */
        sel_quot_scratch sc;
        sc.rows = static_cast<double *>(
            mex_calloc_or_fail(fn, n, SEL_QUOT_ROW_DOUBLES * sizeof(double), "the row sums"));
        sc.counts = static_cast<uint64_t *>(
            mex_calloc_or_fail(fn, sel_quot_count_slots(n), sizeof(uint64_t), "the mask counts"));
        sc.listed = static_cast<uint32_t *>(
            mex_calloc_or_fail(fn, capacity, 2 * sizeof(uint32_t), "the selected entries"));
        sc.listed_capacity = capacity;
        mex_team_exit_register();
        const mex_interrupt_source src = mex_find_interrupt_source();
        team_stop ts;
        team_stop_init(&ts, src.query, src.ctx, T);
        const bool done = sel_quot_sweep_team(n, A, B, C, M, &sc, T, &ts, &s);
        mxFree(sc.listed);
        mxFree(sc.counts);
        mxFree(sc.rows);
        if (!done) mex_fail_interrupted(fn, mex_clock_seconds() - started);
    }

    plhs[0] = mxCreateDoubleScalar(div_in_order(s.sum_a, s.count));
    /* plhs has room for a second output only when the caller asked for it. */
    if (nlhs >= 2) plhs[1] = mxCreateDoubleScalar(div_in_order(s.sum_b, s.count));
}

MEX_REQUIRED_API_VERSION(MEX_RELEASE_CODE, MEX_API_NONE)
