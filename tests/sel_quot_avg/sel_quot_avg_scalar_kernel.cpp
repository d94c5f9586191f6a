// sel_quot_avg's kernel built on its scalar path, the one that machines
// without SSE2 (64-bit ARM) compile, under names of its own, so that one
// test binary holds both builds and compares them.
#define TOOLBOX_NO_SIMD 1
#define sel_quot_sweep sel_quot_sweep_scalar
#define sel_quot_sweep_strided sel_quot_sweep_strided_scalar
#define sel_quot_sweep_cached sel_quot_sweep_cached_scalar
#define sel_quot_sweep_team sel_quot_sweep_team_scalar
#define sel_quot_count_slots sel_quot_count_slots_scalar
#include "sel_quot_avg.cpp"
