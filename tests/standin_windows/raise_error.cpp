/*
 * A module for the stand-in host's error path: takes a block and creates an
 * output, then raises an error, which must free both and return control to
 * the caller.
 */
#include "mex_module.h"

extern "C" MEX_EXPORT void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    (void)nlhs;
    (void)nrhs;
    (void)prhs;
    mxCalloc(4, sizeof(double));
    plhs[0] = mxCreateDoubleScalar(1.0);
    mexErrMsgIdAndTxt("standin:raised", "raised with %d block held", 1);
}

MEX_REQUIRED_API_VERSION(MEX_RELEASE_CODE, MEX_API_NONE)
