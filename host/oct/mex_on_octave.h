/*
 * mex_on_octave.h: runs a module's mexFunction as an Octave function, over
 * the MEX interface that mex_on_octave.cpp serves from Octave's values.
 */
#ifndef TOOLBOX_HOST_OCTAVE_MEX_ON_OCTAVE_H
#define TOOLBOX_HOST_OCTAVE_MEX_ON_OCTAVE_H

#include <octave/oct.h>

/* Octave's headers declare their own mxArray, mwSize and friends; the
 * toolbox's MEX declarations are read here under other names. The functions
 * keep their names: they have C linkage, so the types do not enter them. */
#define mxArray toolbox_mxArray
#define mxArray_tag toolbox_mxArray_tag
#define mwSize toolbox_mwSize
#define mwIndex toolbox_mwIndex
#define mxLogical toolbox_mxLogical
#define mxComplexity toolbox_mxComplexity
#define mxREAL toolbox_mxREAL
#define mxCOMPLEX toolbox_mxCOMPLEX
#include "../matlab/mex.h"

typedef void (*toolbox_mex_function)(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]);

/* Calls fn with the arguments and returns what it left in plhs. Whatever
 * the call allocated and did not return is freed, also when it raises an
 * error (which is then raised on, with its identifier). */
octave_value_list toolbox_call_module(toolbox_mex_function fn, const octave_value_list &args,
                                      int nargout);

/* The help text of NAME.m in the folder of the module file, as Octave's
 * help reads it from an M file; empty where there is none. */
std::string toolbox_help_beside(const std::string &module_file, const char *name);

#endif
