/*
 * [prefixes, nfull, seconds] = minhop_avglen_cost(G, P, order), or
 * minhop_avglen_cost(G, W, P, order): MEX entry point.
 *
 * Checks the call as minhop_avglen would, takes the scratch, computes the
 * hop bounds, forecasts every source on the team, measures how fast the
 * team runs the call's work now (a few milliseconds of it), and puts the
 * three scalars. The calling thread asks the host now and then whether the
 * user has interrupted the call; if so the team stops and
 * minhop_avglen_cost:interrupted is raised, with nothing returned. Without W no source is taken to count, so
 * prefixes and seconds are upper bounds; with W they are what
 * minhop_avglen(G, W, P, order) will do.
 */
#include "mex_interrupt.h"
#include "mex_memory.h"
#include "mex_module.h"
#include "mex_team_exit.h"
#include "team_size.h"
#include "layer_forecast.h"
#include "minhop_avglen_cost_check.h"
#include "team.h"

extern "C" MEX_EXPORT void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    const char *fn = "minhop_avglen_cost";
    const double started = mex_clock_seconds();
    minhop_avglen_cost_inputs in;
    const uint64_t n = check_minhop_avglen_cost_call(nlhs, nrhs, prhs, &in);
    const uint64_t *ir = mex_sparse_ir(in.G);
    const uint64_t *jc = mex_sparse_jc(in.G);
    const double *W = in.W ? mxGetPr(in.W) : nullptr;
    const double *P = mxGetPr(in.P);
    const double *order = mxGetPr(in.order);

    /* The memory guard: the hop bounds and order positions, the sample,
     * the link weights and one slot (its layered graph grows with the
     * links). */
    mex_memory_need need = {0};
    mex_need_scratch(&need, n, 2 * sizeof(double));
    mex_need_scratch(&need, layer_calibration_top + layer_calibration_spread, sizeof(uint64_t));
    mex_need_scratch(&need, jc[n], sizeof(double));
    mex_need_scratch(&need, 1, layer_forecast_scratch_bytes(n, jc[n], 1));
    mex_check_memory(fn, &need, nullptr, 0, 0);

    double *L = static_cast<double *>(mex_calloc_or_fail(fn, n, sizeof(double), "the hop bounds"));
    uint64_t *position =
        static_cast<uint64_t *>(mex_calloc_or_fail(fn, n, sizeof(uint64_t), "the order positions"));
    const uint64_t room = layer_calibration_top + layer_calibration_spread;
    uint64_t *sample =
        static_cast<uint64_t *>(mex_calloc_or_fail(fn, room, sizeof(uint64_t), "the sample"));

    /* One slot per source at most, and no more than the process can start. */
    const uint64_t E = jc[n];
    const uint64_t T = team_slots_for(
        team_items_for_work(layer_forecast_source_count(n),
                            team_mul_saturating(layer_forecast_source_count(n), n + E), 1u << 14),
        layer_forecast_scratch_bytes(n, E, 1), team_mul_saturating(E, sizeof(double)));
    mex_mul_or_fail(fn, T, layer_forecast_scratch_bytes(n, E, 1), "the scratch of T threads");
    double *wlink = static_cast<double *>(mex_calloc_or_fail(fn, E, sizeof(double), "the link weights"));
    void *scratch = mex_calloc_or_fail(fn, layer_forecast_scratch_bytes(n, E, T), 1, "the scratch");
    layer_forecast_slot *slots = layer_forecast_scratch_slots(scratch, n, E, T);

    /* All scratch is taken: now the team may start. */
    mex_team_exit_register();
    compute_L_team(n, P, order, L, position, T);
    mxFree(position);

    const mex_interrupt_source host = mex_find_interrupt_source();
    team_stop stop;
    team_stop_init(&stop, host.query, host.ctx, T);
    const layer_forecast_total total =
        layer_forecast_team(n, ir, jc, W, wlink, P, order, L, slots, T, nullptr, 0, &stop);
    /* The speed of this machine now, on the team the call would use: a few
     * milliseconds of the real work, in slots cleared of the counting
     * (the layers are back to zero after every source). Not for a call
     * the constants put below a millisecond: its time is its overheads. */
    layer_speed speed = {0.0, 0.0, 0.0};
    if (!team_stopped(&stop) && total.nfull < total.sources &&
        layer_forecast_seconds(n, &total, T) >= 1e-3) {
        const uint64_t count =
            layer_forecast_sample(n, order, L, layer_calibration_top, layer_calibration_spread, sample);
        speed = layer_forecast_calibrate(n, ir, jc, wlink, W != nullptr, P, order, L, slots, T, sample,
                                         count, layer_calibration_seconds, layer_calibration_budget,
                                         mex_clock_seconds, &stop);
    }
    const double seconds = layer_forecast_seconds(n, &total, T, &speed);

    mxFree(L);
    mxFree(sample);
    mxFree(wlink);
    mxFree(scratch);
    if (team_stopped(&stop)) mex_fail_interrupted(fn, mex_clock_seconds() - started);
    plhs[0] = mxCreateDoubleScalar(total.prefixes);
    if (nlhs > 1) plhs[1] = mxCreateDoubleScalar((double)total.nfull);
    if (nlhs > 2) plhs[2] = mxCreateDoubleScalar(seconds);
}

MEX_REQUIRED_API_VERSION(MEX_RELEASE_CODE, MEX_API_LARGE_ARRAYS)
