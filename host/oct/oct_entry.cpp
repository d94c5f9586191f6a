/*
 * oct_entry.cpp: the Octave function of a module's Octave-native flavour.
 * Built once per module with TOOLBOX_OCT_NAME defined as the module's name;
 * the help stays in the module's NAME.m beside it.
 */
#include "mex_on_octave.h"

DEFUN_DLD(TOOLBOX_OCT_NAME, args, nargout, "")
{
    return toolbox_call_module(mexFunction, args, nargout);
}
