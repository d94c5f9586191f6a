/*
 * [prefixes, nfull, seconds] = minhop_avglen_cost(G, P, order), or
 * minhop_avglen_cost(G, W, P, order): MEX entry point.
 *
 * Checks the call as minhop_avglen would, takes the scratch, computes the
 * hop bounds and forecasts every source on the team,
 * and puts the three scalars. Without W no source is taken to count, so
 * prefixes and seconds are upper bounds; with W they are what
 * minhop_avglen(G, W, P, order) will do.
 */
#include "mex_module.h"
#include "mex_team_exit.h"
#include "team_size.h"
#include "layer_forecast.h"
#include "minhop_avglen_cost_check.h"
#include "team.h"

extern "C" MEX_EXPORT void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    const char *fn = "minhop_avglen_cost";
    minhop_avglen_cost_inputs in;
    const uint64_t n = check_minhop_avglen_cost_call(nlhs, nrhs, prhs, &in);
    const uint64_t *ir = mex_sparse_ir(in.G);
    const uint64_t *jc = mex_sparse_jc(in.G);
    const double *W = in.W ? mxGetPr(in.W) : nullptr;
    const double *P = mxGetPr(in.P);
    const double *order = mxGetPr(in.order);

    double *L = static_cast<double *>(mex_calloc_or_fail(fn, n, sizeof(double), "the hop bounds"));
    uint64_t *position =
        static_cast<uint64_t *>(mex_calloc_or_fail(fn, n, sizeof(uint64_t), "the order positions"));

    /* One slot per source at most, and no more than the process can start. */
    const uint64_t E = jc[n];
    const uint64_t T =
        team_slots_for(layer_forecast_source_count(n), layer_forecast_scratch_bytes(n, E, 1),
                       team_mul_saturating(E, sizeof(double)));
    mex_mul_or_fail(fn, T, layer_forecast_scratch_bytes(n, E, 1), "the scratch of T threads");
    double *wlink = static_cast<double *>(mex_calloc_or_fail(fn, E, sizeof(double), "the link weights"));
    void *scratch = mex_calloc_or_fail(fn, layer_forecast_scratch_bytes(n, E, T), 1, "the scratch");
    layer_forecast_slot *slots = layer_forecast_scratch_slots(scratch, n, E, T);

    /* All scratch is taken: now the team may start. */
    mex_team_exit_register();
    compute_L_team(n, P, order, L, position, T);
    mxFree(position);

    const layer_forecast_total total =
        layer_forecast_team(n, ir, jc, W, wlink, P, order, L, slots, T, nullptr, 0);
    const double seconds = layer_forecast_seconds(n, &total, T);

    mxFree(L);
    mxFree(wlink);
    mxFree(scratch);
    plhs[0] = mxCreateDoubleScalar(total.prefixes);
    if (nlhs > 1) plhs[1] = mxCreateDoubleScalar((double)total.nfull);
    if (nlhs > 2) plhs[2] = mxCreateDoubleScalar(seconds);
}

MEX_REQUIRED_API_VERSION(MEX_RELEASE_CODE, MEX_API_LARGE_ARRAYS)
