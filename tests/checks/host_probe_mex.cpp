// host_probe: a test module for the host layer (never shipped). Its first
// input, a double, picks what it does:
//
//   out = host_probe(1, n)         takes a block of n doubles and creates
//       Out (n-by-1), then raises the warning host_probe:testWarning and
//       returns Out = 1..n. Turned into an error, the warning must leave
//       nothing behind although the call holds a block and an array.
//   out = host_probe(2, items, steps)   a team loop over items work items,
//       each steps rounds of an integer hash, polling the interrupt flag
//       every 1024 rounds; Out(i) is item i's hash (the same bits for any
//       thread count). Interrupted, it frees its scratch, destroys Out and
//       raises host_probe:interrupted.
//   host_probe(3)                  registers an exit function with
//       mexAtExit, which raises the warning host_probe:atExit when the host
//       unloads the module.
//   out = host_probe(4, G, write)  the floor greedy_hoplen's benchmarks
//       measure it against: Out n-by-n, n the column count of the sparse G,
//       as greedy_hoplen's. write 0: create Out and return it (what the
//       host costs); 1: also write every column on the team, one target
//       column per work item, with greedy_hoplen's page advice; 2: also
//       read every stored row index of G once per column (one pass over
//       the links per target), its sum written into the column.
#include "greedy_hoplen_pages.h"
#include "mex_check.h"
#include "mex_interrupt.h"
#include "mex_module.h"
#include "mex_warn.h"
#include "team.h"
#include "team_loop.h"
#include "team_size.h"

namespace {

void at_exit(void)
{
    mex_text t = {{0}, 0};
    mex_text_str(&t, "host_probe unloaded.");
    mex_warn("host_probe", "atExit", &t);
}

uint64_t hash_item(team_stop *ts, uint64_t t, uint64_t item, uint64_t steps)
{
    uint64_t h = item * 0x9E3779B97F4A7C15u + 1;
    for (uint64_t k = 0; k < steps; ++k) {
        if (k % 1024 == 0 && team_should_stop(ts, t)) return 0;
        h ^= h >> 31;
        h *= 0xBF58476D1CE4E5B9u;
        h ^= h >> 29;
    }
    return h;
}

}  // namespace

extern "C" MEX_EXPORT void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    const char *fn = "host_probe";
    mex_check_nargs(fn, "out = host_probe(mode, ...)", nlhs, nrhs, 1, 3, 1);
    mex_check_real_full_double(fn, "mode", prhs[0]);
    const double mode = mxGetPr(prhs[0])[0];
    for (int i = 1; i < nrhs; ++i)
        if (!(mode == 4 && i == 1)) mex_check_real_full_double(fn, "x", prhs[i]);
    const double start = mex_clock_seconds();

    if (mode == 1 && nrhs == 2) {
        const uint64_t n = (uint64_t)mxGetPr(prhs[1])[0];
        double *block = (double *)mex_calloc_or_fail(fn, n, sizeof(double), "the block");
        mxArray *out = mxCreateDoubleMatrix((mwSize)n, 1, mxREAL);
        mex_text t = {{0}, 0};
        mex_text_str(&t, "a test warning with ");
        mex_text_u64(&t, n);
        mex_text_str(&t, " elements.");
        mex_warn(fn, "testWarning", &t);
        double *o = mxGetPr(out);
        for (uint64_t i = 0; i < n; ++i) o[i] = (double)(i + 1);
        mxFree(block);
        plhs[0] = out;
        return;
    }
    if (mode == 2 && nrhs == 3) {
        const uint64_t items = (uint64_t)mxGetPr(prhs[1])[0];
        const uint64_t steps = (uint64_t)mxGetPr(prhs[2])[0];
        const uint64_t T = team_slots_for(items, sizeof(uint64_t), items * sizeof(double));
        uint64_t *done = (uint64_t *)mex_calloc_or_fail(fn, T, sizeof(uint64_t), "the per-thread counts");
        mxArray *out = mxCreateDoubleMatrix((mwSize)items, 1, mxREAL);
        double *o = mxGetPr(out);
        const mex_interrupt_source src = mex_find_interrupt_source();
        team_stop ts;
        team_stop_init(&ts, src.query, src.ctx, T);
        team_loop(T, items, 1, &ts, team_nothing(), [&](uint64_t t, uint64_t i) {
            // Low 52 bits: an exact double.
            o[i] = (double)(hash_item(&ts, t, i, steps) >> 12);
            ++done[t];
        });
        mxFree(done);
        if (team_stopped(&ts)) {
            mxDestroyArray(out);
            mex_fail_interrupted(fn, mex_clock_seconds() - start);
        }
        plhs[0] = out;
        return;
    }
    if (mode == 3 && nrhs == 1) {
        mexAtExit(at_exit);
        plhs[0] = mxCreateDoubleScalar(0.0);
        return;
    }
    if (mode == 4 && nrhs == 3 && mxIsSparse(prhs[1])) {
        const uint64_t n = mex_cols(prhs[1]);
        const uint64_t *ir = mex_sparse_ir(prhs[1]);
        const uint64_t *jc = mex_sparse_jc(prhs[1]);
        const int write = (int)mxGetPr(prhs[2])[0];
        plhs[0] = mxCreateDoubleMatrix(n, n, mxREAL);
        double *Out = mxGetPr(plhs[0]);
        if (write == 0) return;
        greedy_prefer_large_pages(Out, n * n * sizeof(double));
#pragma omp parallel for schedule(dynamic, 1)
        for (uint64_t j = 0; j < n; ++j) {
            uint64_t sum = 0;
            if (write == 2)
                for (uint64_t e = 0; e < jc[n]; ++e) sum += ir[e];
            double *c = Out + j * n;
            for (uint64_t i = 0; i < n; ++i) c[i] = (double)(sum + i);
        }
        return;
    }
    mex_text t = {{0}, 0};
    mex_text_str(&t, "Unknown mode or input count.");
    mex_fail(fn, "", "badMode", &t);
}

MEX_REQUIRED_API_VERSION(MEX_RELEASE_CODE, MEX_API_LARGE_ARRAYS)
