/*
 * Loads a built .mexa64 the way the host does and calls it through the
 * stand-in host, with helpers to build inputs and read outputs.
 */
#ifndef TOOLBOX_TESTS_MEX_LOADER_H
#define TOOLBOX_TESTS_MEX_LOADER_H

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "module_testing.h"
#include "standin.h"

namespace standin {

struct array_deleter {
    void operator()(mxArray *a) const { mxDestroyArray(a); }
};
using array_ptr = std::unique_ptr<mxArray, array_deleter>;

/* Builders. Dense data is column-major. */
array_ptr dense(size_t m, size_t n, const std::vector<double> &values);
array_ptr dense_square(size_t n, const std::vector<double> &values);
array_ptr row_vector(const std::vector<double> &values);
array_ptr logical(size_t m, size_t n, const std::vector<uint8_t> &bytes);
/* A 1-by-N char array of the given ASCII text, as 'text' in MATLAB. */
array_ptr text(const std::string &s);
/* A sparse n-by-n double matrix whose column k stores the rows cols[k], in
 * the order given (so unsorted columns can be built too). */
array_ptr sparse_pattern(size_t n, const std::vector<std::vector<uint64_t>> &cols);
/* A sparse m-by-n array of class cls with room for nzmax entries and the
 * given column starts and row indices, taken as they are: malformed ones
 * (decreasing starts, rows out of range, more entries than room) can be
 * built too, as faulty MEX code could. Stored values are 1. */
array_ptr sparse_raw(standin_class cls, size_t m, size_t n, size_t nzmax, const std::vector<uint64_t> &jc,
                     const std::vector<uint64_t> &ir);

/* Reading outputs. */
std::vector<double> values(const mxArray *a);
double scalar(const mxArray *a);

/* The outcome of one call of mexFunction. */
struct call_result {
    std::vector<array_ptr> outputs;        /* plhs[0 .. max(nlhs,1)-1], null where unset */
    bool failed = false;                   /* the call raised an error */
    bool wrote_output_then_failed = false; /* plhs was set before the error */
    std::string error_id, error_message;
    size_t blocks_left = 0; /* mxCalloc blocks still held after the call */
    /* The scratch of the call: the most bytes of mxCalloc blocks it held at
     * once, and how many blocks it took. */
    size_t scratch_peak_bytes = 0, scratch_blocks = 0;
    /* On an error: what the host's cleanup had to give back, because the
     * module had not (the host frees them either way). */
    size_t blocks_freed_by_host = 0, arrays_destroyed_by_host = 0;
    /* The warnings the call raised, identifier and text, in order. */
    std::vector<std::pair<std::string, std::string>> warnings;
    /* utIsInterruptPending queries during the call, and how many of them
     * came from a thread other than the calling one (must be 0). */
    size_t interrupt_queries = 0, foreign_interrupt_queries = 0;
};

class mex_module {
public:
    explicit mex_module(const std::string &path); /* throws std::runtime_error */
    ~mex_module(); /* runs the function registered with mexAtExit, then unloads */
    mex_module(const mex_module &) = delete;
    mex_module &operator=(const mex_module &) = delete;

    uint32_t release() const { return release_; }
    uint32_t api() const { return api_; }

    /* Calls mexFunction with nlhs outputs. plhs has exactly max(nlhs, 1)
     * entries, as the host provides. */
    call_result call(int nlhs, const std::vector<const mxArray *> &inputs) const;

private:
    using entry_fn = void (*)(int, mxArray **, int, const mxArray **);
    void *handle_ = nullptr;
    entry_fn entry_ = nullptr;
    mutable standin_exit_fn exit_ = nullptr;
    uint32_t release_ = 0, api_ = 0;
};

/* Path of a built module, from the build folder the tests were configured
 * with: module_path("matlab", "sel_quot_avg.mexa64"). */
std::string module_path(const std::string &flavour, const std::string &file);

/* The 64-bit pattern of a double, for bit-for-bit comparison. */
using toolbox_testing::bits;

}  // namespace standin

#endif
