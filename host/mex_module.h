/*
 * mex_module.h: what every module's entry point shares, in both flavours.
 *
 * The MATLAB flavour finds host/matlab/mex.h first on its include path, the
 * Octave flavour Octave's own mex.h; this header smooths over the one
 * difference that matters to the modules (Octave's index types are signed
 * 64-bit, MATLAB's unsigned) and defines the module's version export.
 */
#ifndef TOOLBOX_HOST_MEX_MODULE_H
#define TOOLBOX_HOST_MEX_MODULE_H

#include <stdint.h>

#include "mex.h"

/* The adjacency arrays are read as unsigned 64-bit either way. */
static_assert(sizeof(mwIndex) == sizeof(uint64_t), "MEX indices must be 64-bit");

/* Column count of an array, as an unsigned 64-bit n. */
static inline uint64_t mex_cols(const mxArray *a) { return (uint64_t)mxGetN(a); }

/* Row indices and column starts of a sparse array, as unsigned 64-bit. */
static inline const uint64_t *mex_sparse_ir(const mxArray *a)
{
    return reinterpret_cast<const uint64_t *>(mxGetIr(a));
}
static inline const uint64_t *mex_sparse_jc(const mxArray *a)
{
    return reinterpret_cast<const uint64_t *>(mxGetJc(a));
}

/* The bytes of a logical array: any nonzero byte is true. Read as raw
 * bytes, never as bool, since a byte of 2 or 255 is a valid selection. */
static inline const uint8_t *mex_logical_bytes(const mxArray *a)
{
    return reinterpret_cast<const uint8_t *>(mxGetLogicals(a));
}

/* Marks the two functions a module exports; everything else is hidden. */
#if defined(_WIN32)
#define MEX_EXPORT __declspec(dllexport)
#else
#define MEX_EXPORT __attribute__((visibility("default")))
#endif

/* Defines mexfilerequiredapiversion, the module's second export: the release
 * code it was built for and the API version of the operations it binds.
 *
 * MATLAB's own mex command compiles its version file into every module it
 * builds, which defines this function for the release and API it builds
 * for; build_mex.m then defines MEX_HOST_SUPPLIES_API_VERSION so that the
 * two definitions do not clash. */
#if defined(MEX_HOST_SUPPLIES_API_VERSION)
#define MEX_REQUIRED_API_VERSION(release, api)
#else
#define MEX_REQUIRED_API_VERSION(release, api) \
    extern "C" MEX_EXPORT void mexfilerequiredapiversion(uint32_t *built_by_rel, \
                                                         uint32_t *target_api_ver) \
    { \
        *built_by_rel = (release); \
        *target_api_ver = (api); \
    }
#endif

/* Release code of the builds, and API version 0x07300000 for modules that
 * bind the large-array operations (mxGetIr_730 and friends). */
#if defined(_WIN32)
#define MEX_RELEASE_CODE 0x0002020Bu
#else
#define MEX_RELEASE_CODE 0x0002020Au
#endif
#define MEX_API_LARGE_ARRAYS 0x07300000u
#define MEX_API_NONE 0u

#endif
