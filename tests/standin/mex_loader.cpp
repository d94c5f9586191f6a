/*
 * Builds the arrays that tests pass to a MEX module, loads the module as a shared library and
 * turns each call into a call_result. The builders copy C++ vectors into arrays owned by
 * array_ptr; values and scalar read results back. A mex_module keeps its library open for its
 * lifetime, so one loaded module serves many calls. Each call resets the host's records, enters
 * mexFunction, catches the exception that stands for a MEX error, then collects the counters
 * before leftover blocks are released.
 */
#include "mex_loader.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace standin {

// Values are in column-major order: for m = 2, v[3] lands in row 1, column 1, counted from 0.
array_ptr dense(size_t m, size_t n, const std::vector<double> &v)
{
    if (v.size() != m * n) throw std::invalid_argument("dense: wrong number of values");
    array_ptr a(standin_create_full(STANDIN_DOUBLE, m, n, false));
    if (!v.empty()) std::memcpy(standin_data(a.get()), v.data(), v.size() * sizeof(double));
    return a;
}

array_ptr dense_square(size_t n, const std::vector<double> &v) { return dense(n, n, v); }

array_ptr row_vector(const std::vector<double> &v) { return dense(1, v.size(), v); }

array_ptr logical(size_t m, size_t n, const std::vector<uint8_t> &b)
{
    if (b.size() != m * n) throw std::invalid_argument("logical: wrong number of values");
    array_ptr a(standin_create_full(STANDIN_LOGICAL, m, n, false));
    if (!b.empty()) std::memcpy(standin_data(a.get()), b.data(), b.size());
    return a;
}

array_ptr text(const std::string &s)
{
    array_ptr a(standin_create_full(STANDIN_CHAR, 1, s.size(), false));
    for (size_t i = 0; i < s.size(); ++i) {
        // Going through unsigned char keeps a byte such as 0xE9 at 0x00E9; a signed char would
        // widen it to 0xFFE9.
        const uint16_t c = (unsigned char)s[i];
        std::memcpy(static_cast<unsigned char *>(standin_data(a.get())) + 2 * i, &c, sizeof c);
    }
    return a;
}

// Lists keep their order and repeats, unsorted: {{1}, {2, 0}, {}} gives jc = 0, 1, 3, 3 and ir =
// 1, 2, 0.
array_ptr sparse_pattern(size_t n, const std::vector<std::vector<uint64_t>> &cols)
{
    if (cols.size() != n) throw std::invalid_argument("sparse_pattern: need one column list per node");
    size_t nnz = 0;
    for (const auto &c : cols) nnz += c.size();
    array_ptr a(standin_create_sparse(STANDIN_DOUBLE, n, n, nnz));
    mwIndex *ir = mxGetIr_730(a.get());
    mwIndex *jc = mxGetJc_730(a.get());
    double *pr = mxGetPr(a.get());
    size_t e = 0;
    for (size_t k = 0; k < n; ++k) {
        jc[k] = e;
        for (uint64_t r : cols[k]) {
            ir[e] = r;
            pr[e] = 1.0;
            ++e;
        }
    }
    jc[n] = e;
    return a;
}

array_ptr sparse_raw(standin_class cls, size_t m, size_t n, size_t nzmax, const std::vector<uint64_t> &jc,
                     const std::vector<uint64_t> &ir)
{
    // Only the lengths are checked, not the contents, so a test can build a malformed matrix on
    // purpose, such as jc = 0, 2, 2, 2 with rows 1, 0.
    if (jc.size() != n + 1 || ir.size() > std::max<size_t>(nzmax, 1))
        throw std::invalid_argument("sparse_raw: need n+1 column starts and at most nzmax rows");
    array_ptr a(standin_create_sparse(cls, m, n, nzmax));
    std::copy(jc.begin(), jc.end(), mxGetJc_730(a.get()));
    std::copy(ir.begin(), ir.end(), mxGetIr_730(a.get()));
    auto *bytes = static_cast<unsigned char *>(standin_data(a.get()));
    const size_t es = standin_element_size(a.get());
    const double one = 1.0;
    // Every slot gets the value 1, including those past the rows given; callers wanting other
    // values overwrite them afterwards.
    for (size_t e = 0; e < std::max<size_t>(nzmax, 1); ++e) {
        if (cls == STANDIN_DOUBLE)
            std::memcpy(bytes + e * es, &one, sizeof one);
        else
            bytes[e * es] = 1;
    }
    return a;
}

std::vector<double> values(const mxArray *a)
{
    // Reads rows times columns doubles, so the array must be full and of class double.
    const size_t count = mxGetM(a) * mxGetN(a);
    const double *p = mxGetPr(a);
    return std::vector<double>(p, p + count);
}

double scalar(const mxArray *a)
{
    if (mxGetM(a) != 1 || mxGetN(a) != 1) throw std::runtime_error("scalar: not 1-by-1");
    return mxGetPr(a)[0];
}

std::string module_path(const std::string &flavour, const std::string &file)
{
    return std::string(TOOLBOX_BUILD_DIR) + "/" + flavour + "/" + file;
}

mex_module::mex_module(const std::string &path)
{
    // RTLD_NOW makes an unresolved function fail here rather than in the middle of a call;
    // RTLD_LOCAL keeps one module's mexFunction out of the symbol lookup of others.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) throw std::runtime_error("cannot load " + path + ": " + dlerror());
    entry_ = reinterpret_cast<entry_fn>(dlsym(handle_, "mexFunction"));
    using version_fn = void (*)(uint32_t *, uint32_t *);
    auto version = reinterpret_cast<version_fn>(dlsym(handle_, "mexfilerequiredapiversion"));
    if (!entry_ || !version) {
        // The destructor does not run when a constructor throws, so the library is closed by hand.
        dlclose(handle_);
        throw std::runtime_error(path + " lacks mexFunction or mexfilerequiredapiversion");
    }
    version(&release_, &api_);
}

mex_module::~mex_module()
{
    // The exit function's code lives in the library, so it must run before dlclose unmaps it.
    if (exit_) exit_();
    dlclose(handle_);
}

call_result mex_module::call(int nlhs, const std::vector<const mxArray *> &inputs) const
{
    // There is one output slot even when nlhs is 0, as a MEX function may set plhs[0] then. The
    // slots start null, which is how a written output is recognised later.
    const size_t room = nlhs > 0 ? static_cast<size_t>(nlhs) : 1;
    std::unique_ptr<mxArray *[]> plhs(new mxArray *[room]());
    std::vector<const mxArray *> prhs(inputs);
    call_result r;
    standin_clear_warnings();
    standin_interrupt_begin_call();
    standin_begin_call();
    try {
        entry_(nlhs, plhs.get(), static_cast<int>(prhs.size()), prhs.empty() ? nullptr : prhs.data());
    } catch (const mex_error &e) {
        r.failed = true;
        r.error_id = e.id;
        r.error_message = e.what();
        for (size_t i = 0; i < room; ++i) {
            if (plhs[i]) r.wrote_output_then_failed = true;
            // The error cleanup has already freed this array; keeping the pointer would make
            // outputs free it again.
            plhs[i] = nullptr; /* destroyed with the call */
        }
    }
    standin_end_call();
    // Taking the hook clears it, so a call that registers none leaves the earlier exit function in
    // place.
    if (standin_exit_fn f = standin_take_exit_function()) exit_ = f;
    r.blocks_freed_by_host = standin_error_freed_blocks();
    r.arrays_destroyed_by_host = standin_error_destroyed_arrays();
    for (size_t k = 0; k < standin_warning_count(); ++k)
        r.warnings.emplace_back(standin_warning_id(k), standin_warning_text(k));
    r.interrupt_queries = standin_interrupt_queries();
    r.foreign_interrupt_queries = standin_interrupt_foreign_queries();
    r.blocks_left = standin_outstanding_blocks();
    r.scratch_peak_bytes = standin_calloc_peak_bytes();
    r.scratch_blocks = standin_calloc_taken_blocks();
    standin_free_outstanding();
    for (size_t i = 0; i < room; ++i) r.outputs.emplace_back(plhs[i]);
    return r;
}

}  // namespace standin
