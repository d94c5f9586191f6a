/*
 * libmx of the stand-in host: arrays, call-scoped memory and constants.
 */
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "standin.h"

struct mxArray_tag {
    standin_class cls;
    bool sparse;
    bool complex;
    size_t m, n;
    size_t nzmax;             /* sparse: entries there is room for */
    unsigned char *data;      /* real part, m*n elements (sparse: nzmax) */
    unsigned char *imag;      /* imaginary part when complex */
    mwIndex *ir;              /* sparse: nzmax row indices */
    mwIndex *jc;              /* sparse: n+1 column starts */
    std::vector<mwSize> dims; /* every dimension; n is the product of all but the first */
};

namespace {

std::mutex registry_lock;
std::unordered_map<void *, size_t> blocks; /* outstanding mxCalloc blocks, and their bytes */
size_t held_bytes = 0;                     /* bytes of the outstanding blocks */
size_t peak_bytes = 0;                     /* the most held at once since the call began */
size_t taken_blocks = 0;                   /* mxCalloc blocks taken since the call began */
std::unordered_set<mxArray *> arrays;      /* live arrays */
std::unordered_set<mxArray *> temporaries; /* created during the current call */
bool in_call = false;
size_t error_freed_blocks = 0; /* what the last error's cleanup gave back */
size_t error_destroyed_arrays = 0;
size_t calloc_countdown = 0; /* mxCalloc number this many from now fails; 0: none */

size_t class_size(standin_class cls)
{
    switch (cls) {
    case STANDIN_DOUBLE:
        return 8;
    case STANDIN_SINGLE:
        return 4;
    case STANDIN_LOGICAL:
        return 1;
    case STANDIN_CHAR:
        return 2;
    case STANDIN_INT32:
        return 4;
    case STANDIN_UINT8:
        return 1;
    }
    return 1;
}

/* Exactly sized, zero-filled buffer (at least one byte, so a pointer to an
 * empty array is valid but any read through it is out of bounds). */
unsigned char *zeroed(size_t bytes)
{
    auto *p = static_cast<unsigned char *>(std::calloc(bytes ? bytes : 1, 1));
    if (!p) std::abort();
    return p;
}

size_t checked_mul(size_t a, size_t b)
{
    size_t r;
    if (__builtin_mul_overflow(a, b, &r)) std::abort();
    return r;
}

mxArray *track(mxArray *a)
{
    std::lock_guard<std::mutex> g(registry_lock);
    arrays.insert(a);
    if (in_call) temporaries.insert(a);
    return a;
}

}  // namespace

extern "C" {

mxArray *standin_create_full(standin_class cls, size_t m, size_t n, bool complex)
{
    auto *a = new mxArray_tag{cls, false, complex, m, n, 0, nullptr, nullptr, nullptr, nullptr, {m, n}};
    const size_t bytes = checked_mul(checked_mul(m, n), class_size(cls));
    a->data = zeroed(bytes);
    if (complex) a->imag = zeroed(bytes);
    return track(a);
}

mxArray *standin_create_full_dims(standin_class cls, size_t ndims, const size_t *dims, bool complex)
{
    if (ndims < 2) std::abort();
    size_t n = 1;
    for (size_t k = 1; k < ndims; ++k) n = checked_mul(n, dims[k]);
    mxArray *a = standin_create_full(cls, dims[0], n, complex);
    a->dims.assign(dims, dims + ndims);
    return a;
}

mxArray *standin_create_sparse(standin_class cls, size_t m, size_t n, size_t nzmax)
{
    if (nzmax == 0) nzmax = 1; /* as the host does: room for one entry */
    auto *a = new mxArray_tag{cls, true, false, m, n, nzmax, nullptr, nullptr, nullptr, nullptr, {m, n}};
    a->data = zeroed(checked_mul(nzmax, class_size(cls)));
    a->ir = reinterpret_cast<mwIndex *>(zeroed(checked_mul(nzmax, sizeof(mwIndex))));
    a->jc = reinterpret_cast<mwIndex *>(zeroed(checked_mul(n + 1, sizeof(mwIndex))));
    return track(a);
}

void mxDestroyArray(mxArray *a)
{
    if (!a) return;
    {
        std::lock_guard<std::mutex> g(registry_lock);
        if (!arrays.erase(a)) std::abort(); /* not ours, or destroyed twice */
        temporaries.erase(a);
    }
    std::free(a->data);
    std::free(a->imag);
    std::free(a->ir);
    std::free(a->jc);
    delete a;
}

void *standin_data(const mxArray *a) { return a->data; }
size_t standin_element_size(const mxArray *a) { return class_size(a->cls); }

size_t standin_outstanding_blocks(void)
{
    std::lock_guard<std::mutex> g(registry_lock);
    return blocks.size();
}

size_t standin_live_arrays(void)
{
    std::lock_guard<std::mutex> g(registry_lock);
    return arrays.size();
}

void standin_free_outstanding(void)
{
    std::lock_guard<std::mutex> g(registry_lock);
    for (auto &b : blocks) std::free(b.first);
    blocks.clear();
    held_bytes = 0;
}

void standin_begin_call(void)
{
    std::lock_guard<std::mutex> g(registry_lock);
    in_call = true;
    temporaries.clear();
    error_freed_blocks = 0;
    error_destroyed_arrays = 0;
    peak_bytes = held_bytes;
    taken_blocks = 0;
}

size_t standin_calloc_peak_bytes(void)
{
    std::lock_guard<std::mutex> g(registry_lock);
    return peak_bytes;
}

size_t standin_calloc_taken_blocks(void)
{
    std::lock_guard<std::mutex> g(registry_lock);
    return taken_blocks;
}

void standin_end_call(void)
{
    std::lock_guard<std::mutex> g(registry_lock);
    in_call = false;
    temporaries.clear();
}

/* Destroys the arrays the failing call created, and counts them. */
void standin_discard_temporaries(void)
{
    std::unordered_set<mxArray *> doomed;
    {
        std::lock_guard<std::mutex> g(registry_lock);
        doomed.swap(temporaries);
        error_destroyed_arrays += doomed.size();
    }
    for (mxArray *a : doomed) mxDestroyArray(a);
}

/* What the host does when a call raises an error (libmex calls this):
 * frees the call's mxCalloc blocks and destroys the arrays it created, and
 * counts both. */
void standin_error_cleanup(void)
{
    {
        std::lock_guard<std::mutex> g(registry_lock);
        error_freed_blocks += blocks.size();
        for (auto &b : blocks) std::free(b.first);
        blocks.clear();
        held_bytes = 0;
    }
    standin_discard_temporaries();
}

size_t standin_error_freed_blocks(void)
{
    std::lock_guard<std::mutex> g(registry_lock);
    return error_freed_blocks;
}

size_t standin_error_destroyed_arrays(void)
{
    std::lock_guard<std::mutex> g(registry_lock);
    return error_destroyed_arrays;
}

mwSize mxGetM(const mxArray *a) { return a->m; }
mwSize mxGetN(const mxArray *a) { return a->n; }
mwSize mxGetNumberOfDimensions_730(const mxArray *a) { return a->dims.size(); }
const mwSize *mxGetDimensions_730(const mxArray *a) { return a->dims.data(); }
size_t mxGetNumberOfElements(const mxArray *a) { return a->m * a->n; }
bool mxIsSparse(const mxArray *a) { return a->sparse; }
bool mxIsDouble(const mxArray *a) { return a->cls == STANDIN_DOUBLE; }
bool mxIsLogical(const mxArray *a) { return a->cls == STANDIN_LOGICAL; }
bool mxIsComplex(const mxArray *a) { return a->complex; }
bool mxIsChar(const mxArray *a) { return a->cls == STANDIN_CHAR; }

const char *mxGetClassName(const mxArray *a)
{
    switch (a->cls) {
    case STANDIN_DOUBLE:
        return "double";
    case STANDIN_SINGLE:
        return "single";
    case STANDIN_LOGICAL:
        return "logical";
    case STANDIN_CHAR:
        return "char";
    case STANDIN_INT32:
        return "int32";
    case STANDIN_UINT8:
        return "uint8";
    }
    return "unknown";
}

/* Like the host, these hand back the buffer whatever the class: a module
 * that skips its class check reads the wrong bytes, and a sanitizer sees it. */
double *mxGetPr(const mxArray *a) { return reinterpret_cast<double *>(a->data); }
double *mxGetPi(const mxArray *a) { return reinterpret_cast<double *>(a->imag); }
mxLogical *mxGetLogicals(const mxArray *a) { return a->data; }
mwIndex *mxGetIr_730(const mxArray *a) { return a->ir; }
mwIndex *mxGetJc_730(const mxArray *a) { return a->jc; }
mwSize mxGetNzmax_730(const mxArray *a) { return a->sparse ? a->nzmax : a->m * a->n; }

/* Characters are 16-bit codes, as in MATLAB; those past 127 come out as '?'. */
int mxGetString_730(const mxArray *a, char *buf, size_t len)
{
    if (len == 0) return 1;
    buf[0] = 0;
    if (a->cls != STANDIN_CHAR || a->sparse) return 1;
    const size_t count = a->m * a->n;
    const size_t fit = count < len - 1 ? count : len - 1;
    for (size_t i = 0; i < fit; ++i) {
        uint16_t c;
        std::memcpy(&c, a->data + 2 * i, sizeof c);
        buf[i] = c < 128 ? (char)c : '?';
    }
    buf[fit] = 0;
    return count > fit ? 1 : 0;
}

mxArray *mxCreateDoubleMatrix_730(mwSize m, mwSize n, mxComplexity c)
{
    return standin_create_full(STANDIN_DOUBLE, m, n, c == mxCOMPLEX);
}

mxArray *mxCreateDoubleScalar(double value)
{
    mxArray *a = standin_create_full(STANDIN_DOUBLE, 1, 1, false);
    std::memcpy(a->data, &value, sizeof value);
    return a;
}

void standin_fail_calloc_after(size_t k)
{
    std::lock_guard<std::mutex> g(registry_lock);
    calloc_countdown = k;
}

void *mxCalloc(size_t count, size_t size)
{
    {
        std::lock_guard<std::mutex> g(registry_lock);
        if (calloc_countdown && --calloc_countdown == 0) return nullptr;
    }
    size_t bytes;
    if (__builtin_mul_overflow(count, size, &bytes)) return nullptr;
    void *p = std::calloc(bytes ? bytes : 1, 1);
    if (!p) return nullptr;
    std::lock_guard<std::mutex> g(registry_lock);
    blocks.emplace(p, bytes);
    held_bytes += bytes;
    if (held_bytes > peak_bytes) peak_bytes = held_bytes;
    ++taken_blocks;
    return p;
}

void mxFree(void *block)
{
    if (!block) return;
    {
        std::lock_guard<std::mutex> g(registry_lock);
        auto b = blocks.find(block);
        if (b == blocks.end()) std::abort(); /* not from mxCalloc, or freed twice */
        held_bytes -= b->second;
        blocks.erase(b);
    }
    std::free(block);
}

double mxGetInf(void) { return std::numeric_limits<double>::infinity(); }

}  // extern "C"
