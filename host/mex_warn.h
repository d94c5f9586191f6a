/*
 * mex_warn.h: warnings of a MEX call, for calls that keep a function's
 * rules but look like a mistake (the function goes on as its contract says).
 *
 * A warning is raised on the calling thread, once per call, after the
 * checks and before any work: before Out is created, before any scratch is
 * taken and before any team starts. The user may have turned the warning's
 * identifier into an error (warning('error', ID) in MATLAB and Octave); the
 * host then ends the call there as with any error, and since nothing has
 * been created yet nothing is left behind.
 */
#ifndef TOOLBOX_HOST_MEX_WARN_H
#define TOOLBOX_HOST_MEX_WARN_H

#include "mex_check.h"

/* Raises the warning FUNCTION:reason with the text built in t (one
 * sentence, ending with a full stop, as the errors' messages). */
static inline void mex_warn(const char *fn, const char *reason, const mex_text *t)
{
    mex_text id = {{0}, 0};
    mex_text_str(&id, fn);
    mex_text_str(&id, ":");
    mex_text_str(&id, reason);
    mexWarnMsgIdAndTxt(id.s, "%s", t->s);
}

#endif
