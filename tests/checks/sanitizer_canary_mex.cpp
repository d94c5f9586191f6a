// A MEX module with two deliberate faults, for the sanitizer tree only: it
// reads one element past the end of its first input, or overflows a signed
// integer, as its second input's element count asks.
#include "mex.h"

extern "C" __attribute__((visibility("default"))) void mexfilerequiredapiversion(uint32_t *rel,
                                                                                 uint32_t *api)
{
    *rel = 0x0002020Au;
    *api = 0;
}

extern "C" __attribute__((visibility("default"))) void mexFunction(int nlhs, mxArray *plhs[], int nrhs,
                                                                   const mxArray *prhs[])
{
    (void)nlhs, (void)plhs, (void)nrhs;
    const double *x = mxGetPr(prhs[0]);
    const size_t n = mxGetNumberOfElements(prhs[0]);
    volatile double sink = 0.0;
    if (mxGetNumberOfElements(prhs[1]) == 1) {
        sink = x[n];  // one past the end
    } else {
        volatile int big = 2147483647;
        sink = double(big + int(n));  // signed overflow
    }
    (void)sink;
}
