/*
 * mex_on_octave.cpp: the MEX interface of host/matlab/mex.h, served from
 * Octave's own values, for the Octave-native flavour of a module
 * (build/octave/NAME.oct).
 *
 * Why: Octave's MEX layer copies every array a module returns (the Debian
 * build has no allocator through which it could take the module's data over):
 * it fills a new matrix with zeros, then copies the module's data into it, on
 * one thread. For an n-by-n result that is most of the call (at n = 10,000,
 * 800 MB filled and copied). Here the module's outputs are Octave arrays from
 * the start: mxCreateDoubleMatrix hands out the data of a new Octave matrix,
 * and the call returns that matrix as it is.
 *
 * The module's sources are the same as for the other flavours, compiled
 * against host/matlab/mex.h; every function declared there is defined here,
 * with the behaviour the modules rely on:
 *  - inputs are read in place (a full or sparse matrix's data, row indices
 *    and column starts are Octave's own; complex parts are split into two
 *    copies, as the non-interleaved interface has them);
 *  - mxCalloc blocks and created arrays belong to the call: whatever the
 *    module has not freed or returned is freed when the call ends, also when
 *    it ends with an error;
 *  - mexErrMsgIdAndTxt and mexWarnMsgIdAndTxt are Octave's error and warning
 *    with the identifier (a warning the user made an error ends the call as
 *    an error does);
 *  - mexAtExit accepts the module's exit function and leaves it unused
 *    (see there).
 * These definitions are local to the module (its version script exports only
 * the installer of the function), so they never meet Octave's own MEX
 * functions; the build checks that the module imports none of those.
 */
#include <octave/oct.h>
#include <octave/parse.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "mex_on_octave.h"

/* One argument or result of the call. For an input, v is the argument and
 * the caches below hold the arrays whose data the module reads; for an
 * output, v is the new matrix. */
struct mxArray_tag {
    octave_value v;
    NDArray full;                       /* a full double's data, shared with v */
    boolNDArray flags;                  /* a full logical's data */
    SparseMatrix sparse;                /* a sparse double's */
    SparseComplexMatrix sparse_complex; /* a sparse complex's structure */
    SparseBoolMatrix sparse_flags;      /* a sparse logical's */
    std::vector<double> real, imag;     /* a complex array's parts, split */
    std::vector<mwSize> dims;
    std::string class_name;
    bool filled = false;
};

namespace {

/* What the current call owns: blocks from mxCalloc and arrays it created. */
struct call_state {
    std::unordered_set<void *> blocks;
    std::unordered_set<mxArray *> created;
};

call_state *current = nullptr;

/* Zeroes count doubles; a large block in pieces of 1 MiB on a team. */
void zero_fill(double *data, octave_idx_type count)
{
    const int64_t piece = int64_t(1) << 17;
    const int64_t pieces = ((int64_t)count + piece - 1) / piece;
#pragma omp parallel for schedule(static) if (pieces > 8)
    for (int64_t k = 0; k < pieces; k++) {
        const int64_t first = k * piece;
        const int64_t last = first + piece < (int64_t)count ? first + piece : (int64_t)count;
        std::memset(data + first, 0, sizeof(double) * (size_t)(last - first));
    }
}

void free_call(call_state *st)
{
    for (void *b : st->blocks) std::free(b);
    st->blocks.clear();
    for (mxArray *a : st->created) delete a;
    st->created.clear();
}

/* A sparse complex input, whose row indices and column starts are read as
 * they are (its real parts alone could be all zero, a different structure). */
const SparseComplexMatrix *sparse_complex(mxArray *a)
{
    if (!a->filled) {
        a->sparse_complex = a->v.sparse_complex_matrix_value();
        a->filled = true;
    }
    return &a->sparse_complex;
}

/* The complex parts, split once. */
void split_complex(mxArray *a)
{
    if (!a->real.empty() || a->v.numel() == 0) return;
    if (a->v.issparse()) {
        const SparseComplexMatrix &s = *sparse_complex(a);
        const octave_idx_type nz = s.nnz();
        a->real.resize(nz > 0 ? nz : 1);
        a->imag.resize(nz > 0 ? nz : 1);
        for (octave_idx_type k = 0; k < nz; k++) {
            a->real[k] = s.data(k).real();
            a->imag[k] = s.data(k).imag();
        }
    } else {
        const ComplexNDArray c = a->v.complex_array_value();
        const octave_idx_type n = c.numel();
        a->real.resize(n);
        a->imag.resize(n);
        const Complex *d = c.data();
        for (octave_idx_type k = 0; k < n; k++) {
            a->real[k] = d[k].real();
            a->imag[k] = d[k].imag();
        }
    }
}

/* A sparse double input. */
const Sparse<double> *sparse_double(mxArray *a)
{
    if (!a->filled) {
        a->sparse = a->v.sparse_matrix_value();
        a->filled = true;
    }
    return &a->sparse;
}

}  // namespace

extern "C" {

mwSize mxGetM(const mxArray *a) { return (mwSize)a->v.rows(); }

mwSize mxGetN(const mxArray *a)
{
    const dim_vector dv = a->v.dims();
    mwSize n = 1;
    for (int k = 1; k < dv.ndims(); k++) n *= (mwSize)dv(k);
    return n;
}

size_t mxGetNumberOfElements(const mxArray *a) { return (size_t)a->v.numel(); }

mwSize mxGetNumberOfDimensions_730(const mxArray *a) { return (mwSize)a->v.dims().ndims(); }

const mwSize *mxGetDimensions_730(const mxArray *a)
{
    mxArray *m = const_cast<mxArray *>(a);
    const dim_vector dv = a->v.dims();
    m->dims.resize(dv.ndims());
    for (int k = 0; k < dv.ndims(); k++) m->dims[k] = (mwSize)dv(k);
    return m->dims.data();
}

bool mxIsSparse(const mxArray *a) { return a->v.issparse(); }
bool mxIsDouble(const mxArray *a) { return a->v.is_double_type(); }
bool mxIsLogical(const mxArray *a) { return a->v.islogical(); }
bool mxIsComplex(const mxArray *a) { return a->v.iscomplex(); }
bool mxIsChar(const mxArray *a) { return a->v.is_string(); }

/* The characters in column order, as MATLAB's mxGetString gives them. */
int mxGetString_730(const mxArray *a, char *buf, size_t len)
{
    if (buf == nullptr || len == 0) return 1;
    buf[0] = '\0';
    if (!a->v.is_string()) return 1;
    const charNDArray chars = a->v.char_array_value();
    const size_t count = (size_t)chars.numel();
    const size_t fit = count < len - 1 ? count : len - 1;
    const char *c = chars.data();
    for (size_t k = 0; k < fit; k++) buf[k] = c[k];
    buf[fit] = '\0';
    return fit < count ? 1 : 0;
}

const char *mxGetClassName(const mxArray *a)
{
    mxArray *m = const_cast<mxArray *>(a);
    m->class_name = a->v.class_name();
    return m->class_name.c_str();
}

double *mxGetPr(const mxArray *a)
{
    mxArray *m = const_cast<mxArray *>(a);
    if (!a->v.is_double_type()) return nullptr;
    if (a->v.iscomplex()) {
        split_complex(m);
        return m->real.data();
    }
    if (a->v.issparse()) {
        const Sparse<double> &s = *sparse_double(m);
        return s.data();
    }
    if (!m->filled) {
        m->full = a->v.array_value();
        m->filled = true;
    }
    const NDArray &f = m->full;
    return const_cast<double *>(f.data());
}

double *mxGetPi(const mxArray *a)
{
    mxArray *m = const_cast<mxArray *>(a);
    if (!a->v.iscomplex() || !a->v.is_double_type()) return nullptr;
    split_complex(m);
    return m->imag.data();
}

mxLogical *mxGetLogicals(const mxArray *a)
{
    mxArray *m = const_cast<mxArray *>(a);
    if (!a->v.islogical()) return nullptr;
    static_assert(sizeof(bool) == sizeof(mxLogical), "Octave's logical elements must be bytes");
    if (a->v.issparse()) {
        if (!m->filled) {
            m->sparse_flags = a->v.sparse_bool_matrix_value();
            m->filled = true;
        }
        const Sparse<bool> &s = m->sparse_flags;
        return reinterpret_cast<mxLogical *>(s.data());
    }
    if (!m->filled) {
        m->flags = a->v.bool_array_value();
        m->filled = true;
    }
    const boolNDArray &f = m->flags;
    return reinterpret_cast<mxLogical *>(const_cast<bool *>(f.data()));
}

/* The row indices and column starts of a sparse input, Octave's own
 * (signed 64-bit there, read as mwIndex here: same width, never negative). */
static const Sparse<bool> *sparse_logical(mxArray *m)
{
    if (!m->filled) {
        m->sparse_flags = m->v.sparse_bool_matrix_value();
        m->filled = true;
    }
    return &m->sparse_flags;
}

mwIndex *mxGetIr_730(const mxArray *a)
{
    mxArray *m = const_cast<mxArray *>(a);
    if (!a->v.issparse()) return nullptr;
    static_assert(sizeof(octave_idx_type) == sizeof(mwIndex), "Octave's indices must be 64-bit");
    if (a->v.islogical()) return reinterpret_cast<mwIndex *>(sparse_logical(m)->ridx());
    if (a->v.iscomplex()) return reinterpret_cast<mwIndex *>(sparse_complex(m)->ridx());
    return reinterpret_cast<mwIndex *>(sparse_double(m)->ridx());
}

mwIndex *mxGetJc_730(const mxArray *a)
{
    mxArray *m = const_cast<mxArray *>(a);
    if (!a->v.issparse()) return nullptr;
    if (a->v.islogical()) return reinterpret_cast<mwIndex *>(sparse_logical(m)->cidx());
    if (a->v.iscomplex()) return reinterpret_cast<mwIndex *>(sparse_complex(m)->cidx());
    return reinterpret_cast<mwIndex *>(sparse_double(m)->cidx());
}

mwSize mxGetNzmax_730(const mxArray *a)
{
    mxArray *m = const_cast<mxArray *>(a);
    if (!a->v.issparse()) return 0;
    if (a->v.islogical()) return (mwSize)sparse_logical(m)->nzmax();
    if (a->v.iscomplex()) return (mwSize)sparse_complex(m)->nzmax();
    return (mwSize)sparse_double(m)->nzmax();
}

mxArray *mxCreateDoubleMatrix_730(mwSize m, mwSize n, mxComplexity c)
{
    mxArray *a = new mxArray;
    if (c == mxCOMPLEX) {
        a->v = octave_value(ComplexMatrix(dim_vector((octave_idx_type)m, (octave_idx_type)n)));
    } else {
        /* The matrix's data is taken without Octave's element-by-element
         * initialisation and zero-filled here, a large one on all threads:
         * filling it touches every page of it for the first time, and the
         * system's page faults are what a fill on one thread waits for. */
        const octave_idx_type count = (octave_idx_type)m * (octave_idx_type)n;
        std::allocator<double> alloc;
        double *data = alloc.allocate(count > 0 ? count : 1);
        zero_fill(data, count > 0 ? count : 1);
        a->full = NDArray(Array<double>(data, dim_vector((octave_idx_type)m, (octave_idx_type)n)));
        a->filled = true;
        a->v = octave_value(a->full);
    }
    if (current != nullptr) current->created.insert(a);
    return a;
}

mxArray *mxCreateDoubleScalar(double value)
{
    mxArray *a = new mxArray;
    a->v = octave_value(value);
    if (current != nullptr) current->created.insert(a);
    return a;
}

void *mxCalloc(size_t count, size_t size)
{
    void *b = std::calloc(count > 0 ? count : 1, size > 0 ? size : 1);
    if (b != nullptr && current != nullptr) current->blocks.insert(b);
    return b;
}

void mxFree(void *block)
{
    if (block == nullptr) return;
    if (current != nullptr) current->blocks.erase(block);
    std::free(block);
}

void mxDestroyArray(mxArray *a)
{
    if (a == nullptr) return;
    if (current != nullptr) current->created.erase(a);
    delete a;
}

double mxGetInf(void) { return std::numeric_limits<double>::infinity(); }

void mexErrMsgIdAndTxt(const char *id, const char *fmt, ...)
{
    char text[2048];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    error_with_id(id, "%s", text);
}

void mexWarnMsgIdAndTxt(const char *id, const char *fmt, ...)
{
    char text[2048];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    warning_with_id(id, "%s", text);
}

/* A module registers the exit function that joins its thread team before
 * the host unloads it, since the team's workers wait in the OpenMP runtime
 * and must not outlive its code. In Octave that runtime is Octave's own
 * libgomp, loaded with Octave and never unloaded with a module: the workers
 * wait in code that stays, and the function is not needed. It is not run at
 * all, since the only moment left, the module's own unloading, holds the
 * loader's lock, and joining a worker there would wait for ever. */
int mexAtExit(void (*exit_fcn)(void))
{
    (void)exit_fcn;
    return 0;
}

}  // extern "C"

octave_value_list toolbox_call_module(toolbox_mex_function fn, const octave_value_list &args, int nargout)
{
    call_state st;
    call_state *outer = current;
    const int nrhs = args.length();
    std::vector<mxArray> in(nrhs);
    std::vector<const mxArray *> prhs(nrhs);
    for (int k = 0; k < nrhs; k++) {
        in[k].v = args(k);
        prhs[k] = &in[k];
    }
    const int slots = nargout > 1 ? nargout : 1;
    std::vector<mxArray *> plhs(slots, nullptr);
    current = &st;
    try {
        fn(nargout, plhs.data(), nrhs, prhs.data());
    } catch (...) {
        free_call(&st);
        current = outer;
        throw;
    }
    current = outer;
    octave_value_list out;
    for (int k = 0; k < slots && plhs[k] != nullptr; k++) {
        out(k) = plhs[k]->v;
        st.created.erase(plhs[k]);
        delete plhs[k];
    }
    free_call(&st);
    return out;
}

std::string toolbox_help_beside(const std::string &module_file, const char *name)
{
    const std::string::size_type slash = module_file.find_last_of("/\\");
    const std::string folder =
        slash == std::string::npos ? std::string(".") : module_file.substr(0, slash);
    const std::string help_file = folder + "/" + name + ".m";
    if (FILE *f = std::fopen(help_file.c_str(), "r"))
        std::fclose(f);
    else
        return std::string();
    try {
        const octave_value_list text =
            octave::feval("get_help_text_from_file", octave_value(help_file), 1);
        return text.length() > 0 && text(0).is_string() ? text(0).string_value() : std::string();
    } catch (...) {
        return std::string();
    }
}
