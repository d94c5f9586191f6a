/*
 * oct_entry.cpp: the Octave function of a module's Octave-native flavour.
 * Built once per module with TOOLBOX_OCT_NAME defined as the module's name.
 *
 * Octave finds the function through its installer, G followed by the name,
 * which Octave calls when it loads the file. The installer is written out
 * here rather than through DEFUN_DLD so that the function's help is the
 * help file beside the module (NAME.m, the same text as for the .mex), read
 * by Octave itself when the module is loaded.
 */
#include <octave/defun-dld.h>

#include "mex_on_octave.h"

#define TOOLBOX_OCT_TEXT2(x) #x
#define TOOLBOX_OCT_TEXT(x) TOOLBOX_OCT_TEXT2(x)
#define TOOLBOX_OCT_JOIN2(a, b) a##b
#define TOOLBOX_OCT_JOIN(a, b) TOOLBOX_OCT_JOIN2(a, b)

static octave_value_list toolbox_oct_function(const octave_value_list &args, int nargout)
{
    return toolbox_call_module(mexFunction, args, nargout);
}

extern "C" OCTAVE_EXPORT octave_function *TOOLBOX_OCT_JOIN(G, TOOLBOX_OCT_NAME)(
    const octave::dynamic_library &shl, bool relative)
{
    const char *name = TOOLBOX_OCT_TEXT(TOOLBOX_OCT_NAME);
    check_version(OCTAVE_API_VERSION, name);
    octave_dld_function *fcn = octave_dld_function::create(toolbox_oct_function, shl, name,
                                                           toolbox_help_beside(shl.file_name(), name));
    if (relative) fcn->mark_relative();
    return fcn;
}
