/*
 * mex_team_exit.h: shuts the module's thread team down before the host
 * unloads the module.
 *
 * An OpenMP runtime linked into the module (libgomp linked statically into a
 * Windows DLL, or a libgomp.so that only the module loaded) keeps its worker
 * threads parked in its own code after a parallel region ends. When the host
 * unloads the module (MATLAB's `clear mex`, Octave's `clear`), the code they
 * wait in is unmapped, and a worker that ever wakes crashes the host; every
 * load and unload also leaves its workers behind. Pausing the runtime with
 * omp_pause_hard joins every worker and frees the runtime's state; a later
 * region starts a new team. Every module that runs a team registers
 * mex_team_exit with mexAtExit before its first region, and the host calls
 * it when it clears the module.
 *
 * Without OpenMP there is no team, and the function does nothing. Microsoft's
 * OpenMP runtime (vcomp, OpenMP 2.0) has no pause; it is a DLL of its own
 * that stays loaded when the module goes, so its workers stay in valid code.
 */
#ifndef TOOLBOX_HOST_MEX_TEAM_EXIT_H
#define TOOLBOX_HOST_MEX_TEAM_EXIT_H

#include "mex.h"

#if defined(_OPENMP) && !defined(_MSC_VER)
#include <omp.h>
#endif

static inline void mex_team_exit(void)
{
#if defined(_OPENMP) && !defined(_MSC_VER)
    omp_pause_resource_all(omp_pause_hard);
#endif
}

/* Registers mex_team_exit as the module's exit function; on the calling
 * thread, before the call's first parallel region. Registering again
 * replaces the same function, so every call may do it. */
static inline void mex_team_exit_register(void) { mexAtExit(mex_team_exit); }

#endif
