/*
 * The stand-in MEX host: libmx, libmex and libmat for tests.
 *
 * It implements what the modules import from host/matlab/mex.h with the
 * documented behaviour of the MEX interface (column-major arrays, zero-filled
 * creation, zeroed mxCalloc, errors that end the call and free the call's
 * mxCalloc blocks), plus what tests need to build inputs, inspect outputs and
 * account for memory. It is no part of any module.
 */
#ifndef TOOLBOX_TESTS_STANDIN_H
#define TOOLBOX_TESTS_STANDIN_H

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "mex.h"

/* Array classes the stand-in can create. */
enum standin_class {
    STANDIN_DOUBLE,
    STANDIN_SINGLE,
    STANDIN_LOGICAL,
    STANDIN_CHAR,
    STANDIN_INT32,
    STANDIN_UINT8,
};

extern "C" {

/* Creation and destruction for tests (libmx). Every creation is zero-filled;
 * data buffers have exactly the size the array needs, so a sanitizer sees any
 * read or write past the end. */
mxArray *standin_create_full(standin_class cls, size_t m, size_t n, bool complex);
mxArray *standin_create_sparse(standin_class cls, size_t m, size_t n, size_t nzmax);
void mxDestroyArray(mxArray *a);

/* Raw access to an array's buffer, whatever its class. */
void *standin_data(const mxArray *a);
size_t standin_element_size(const mxArray *a);

/* Memory accounting (libmx). */
size_t standin_outstanding_blocks(void);   /* mxCalloc blocks not yet freed */
size_t standin_live_arrays(void);          /* arrays not yet destroyed */
void standin_free_outstanding(void);       /* frees every outstanding block */

/* Out-of-memory simulation (libmx): the k-th mxCalloc from now (k >= 1)
 * returns NULL, as a host with no memory left does; k = 0 disarms it. */
void standin_fail_calloc_after(size_t k);

/* Call bracketing (libmex): arrays created between begin and an error are
 * the call's temporaries and are destroyed when the call raises an error, as
 * the host does. */
void standin_begin_call(void);
void standin_end_call(void);
}

namespace standin {

/* What mexErrMsgIdAndTxt throws back to the caller of mexFunction. */
struct mex_error : std::runtime_error {
    std::string id;
    mex_error(std::string id_, const std::string &msg) : std::runtime_error(msg), id(std::move(id_)) {}
    ~mex_error() override;  /* defined in libmex, which keeps the type's identity */
};

}  // namespace standin

#endif
