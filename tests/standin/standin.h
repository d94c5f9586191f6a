/*
 * The stand-in MEX host: libmx, libmex, libmat and libut for tests.
 *
 * It implements what the modules import from host/matlab/mex.h with the
 * documented behaviour of the MEX interface (column-major arrays, zero-filled
 * creation, zeroed mxCalloc, errors that end the call and free the call's
 * mxCalloc blocks, warnings that the user may turn into errors, MATLAB's
 * interrupt query), plus what tests need to build inputs, inspect outputs and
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
/* A full array of ndims >= 2 dimensions, as MATLAB makes them with zeros(4,
 * 2, 2): mxGetM gives dims[0], mxGetN the product of the others. */
mxArray *standin_create_full_dims(standin_class cls, size_t ndims, const size_t *dims, bool complex);
void mxDestroyArray(mxArray *a);

/* Raw access to an array's buffer, whatever its class. */
void *standin_data(const mxArray *a);
size_t standin_element_size(const mxArray *a);

/* Memory accounting (libmx). */
size_t standin_outstanding_blocks(void);   /* mxCalloc blocks not yet freed */
/* Since standin_begin_call: the most bytes of mxCalloc blocks held at once,
 * and the number of blocks taken. */
size_t standin_calloc_peak_bytes(void);
size_t standin_calloc_taken_blocks(void);
size_t standin_live_arrays(void);          /* arrays not yet destroyed */
void standin_free_outstanding(void);       /* frees every outstanding block */

/* Out-of-memory simulation (libmx): the k-th mxCalloc from now (k >= 1)
 * returns NULL, as a host with no memory left does; k = 0 disarms it. */
void standin_fail_calloc_after(size_t k);

/* Call bracketing (libmx): arrays created between begin and an error are
 * the call's temporaries and are destroyed when the call raises an error, as
 * the host does. */
void standin_begin_call(void);
void standin_end_call(void);

/* What the host itself had to give back when the current call raised an
 * error: mxCalloc blocks still held and arrays of the call not destroyed
 * (both 0 when the module gave everything back before it raised). Reset by
 * standin_begin_call. */
size_t standin_error_freed_blocks(void);
size_t standin_error_destroyed_arrays(void);

/* Warnings (libmex). mexWarnMsgIdAndTxt records each warning, identifier
 * and text, in the order raised; standin_clear_warnings forgets them. */
size_t standin_warning_count(void);
const char *standin_warning_id(size_t k);
const char *standin_warning_text(size_t k);
void standin_clear_warnings(void);
/* As warning('error', id) in the host: a warning with this identifier then
 * ends the call as an error of the same identifier and text (it is recorded
 * as a warning too). on = false turns it back into a warning. */
void standin_warning_as_error(const char *id, bool on);

/* mexAtExit (libmex) keeps the function a module registers; the loader takes
 * it after each call and runs it before it unloads the module. Returns the
 * function registered since the last take, or null. */
typedef void (*standin_exit_fn)(void);
standin_exit_fn standin_take_exit_function(void);

/* The interrupt query of MATLAB's libut, in the stand-in libut: bool
 * utIsInterruptPending(void) answers false until the test arms it, then
 * true from the k-th query on (or once the given seconds have passed) until
 * it is disarmed. Each query also checks that it comes from the thread
 * that called mexFunction (standin_interrupt_begin_call records it). */
void standin_interrupt_after_queries(size_t k);  /* k >= 1; 0 disarms */
void standin_interrupt_after_seconds(double seconds);
void standin_interrupt_disarm(void);
void standin_interrupt_begin_call(void);
size_t standin_interrupt_queries(void);          /* since begin_call */
size_t standin_interrupt_foreign_queries(void);  /* of those, from another thread */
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
