// Random calls of every module through the stand-in host: random argument
// counts and nlhs, classes, sparsity, sizes (0 and mismatched included),
// values, arrays of more than two dimensions, malformed sparse arrays, and
// mxCalloc failing part-way.
//
// Every call must either return a result or raise an error, and the test
// predicts which from the call alone: a call that keeps the module's rules
// must succeed, one that breaks them must raise one of the identifiers of
// the rules it breaks. A call that keeps the rules but looks like a mistake
// must raise the warnings predicted for it, each once, and no other; now
// and then the fuzz turns the module's warnings into errors (as
// warning('error', ID) does), and the call must then raise the first
// predicted warning as its error. After every call no mxCalloc block and no array of
// the call is left, the inputs are unchanged, and an error leaves plhs
// unset. The interrupt query, when a module asks it, is asked on the calling
// thread only. In the sanitizer build tree any out-of-bounds access or undefined
// behaviour in a module ends the run with a report.
//
// TOOLBOX_FUZZ_CALLS sets the number of calls (default 5000 per module) and
// TOOLBOX_FUZZ_SEED the seed (default fixed; `make fuzz` picks one).
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "standin/mex_loader.h"
#include "standin/module_testing.h"

using namespace standin;

namespace {

using toolbox_testing::Inf_;
using toolbox_testing::NaN_;

uint64_t env_number(const char *name, uint64_t fallback)
{
    const char *v = std::getenv(name);
    return v && *v ? std::strtoull(v, nullptr, 10) : fallback;
}

struct rng_t {
    std::mt19937_64 g;
    uint64_t below(uint64_t k) { return k ? g() % k : 0; }
    bool chance(double p) { return std::uniform_real_distribution<double>(0.0, 1.0)(g) < p; }
    template <class T> const T &pick(const std::vector<T> &v) { return v[below(v.size())]; }
};

// ---- Generated arrays ---------------------------------------------------

// A double as the modules may meet it: anything, including NaN, +-Inf,
// negative and fractional values, and node numbers near n.
double random_double(rng_t &r, uint64_t n)
{
    switch (r.below(4)) {
    case 0:
        return r.pick<double>({0.0, -0.0, 1.0, -1.0, 0.5, 2.5, Inf_, -Inf_, NaN_, 1e308, 5e-324, 1e18});
    case 1:
        return double(r.below(n + 2));
    default:
        return std::uniform_real_distribution<double>(-10.0, 10.0)(r.g);
    }
}

size_t class_bytes(standin_class c)
{
    switch (c) {
    case STANDIN_DOUBLE:
        return 8;
    case STANDIN_SINGLE:
    case STANDIN_INT32:
        return 4;
    case STANDIN_CHAR:
        return 2;
    default:
        return 1;
    }
}

// Filled with random values of its class: the full m-by-n array, or one of
// the given dimensions (more than two).
array_ptr full_array(rng_t &r, standin_class cls, size_t m, size_t n, bool cplx, uint64_t side,
                     const std::vector<size_t> &dims = {})
{
    array_ptr a(dims.empty() ? standin_create_full(cls, m, n, cplx)
                             : standin_create_full_dims(cls, dims.size(), dims.data(), cplx));
    auto *bytes = static_cast<unsigned char *>(standin_data(a.get()));
    const size_t count = mxGetM(a.get()) * mxGetN(a.get());
    if (cls == STANDIN_DOUBLE) {
        for (size_t i = 0; i < count; ++i) {
            double v = random_double(r, side);
            std::memcpy(bytes + 8 * i, &v, 8);
        }
    } else if (cls == STANDIN_LOGICAL) {
        for (size_t i = 0; i < count; ++i) bytes[i] = r.chance(0.5) ? 0 : r.pick<uint8_t>({1, 1, 2, 255});
    } else {
        for (size_t i = 0; i < count * class_bytes(cls); ++i) bytes[i] = (unsigned char)r.g();
    }
    return a;
}

// How a generated sparse array may be broken. MATLAB's and Octave's own
// sparse matrices are always sound; faulty MEX code can build these.
enum sparse_fault {
    SOUND,
    ROW_OUT_OF_RANGE,
    STARTS_DECREASE,
    STARTS_BEYOND_ROOM,
    UNSORTED_ROWS,
    FIRST_START_NOT_0
};

array_ptr sparse_array(rng_t &r, standin_class cls, size_t m, size_t n, sparse_fault fault)
{
    const double density = r.pick<double>({0.0, 0.1, 0.3, 0.6, 1.0});
    std::vector<uint64_t> jc{0}, ir;
    for (size_t c = 0; c < n; ++c) {
        for (size_t row = 0; row < m; ++row)
            if (row != c || r.chance(0.2))  // few self-links
                if (r.chance(density)) ir.push_back(row);
        jc.push_back(ir.size());
    }
    size_t nzmax = ir.size() + r.below(3);
    switch (fault) {
    case SOUND:
        break;
    case ROW_OUT_OF_RANGE:
        if (ir.empty()) {
            ir.push_back(0);
            for (size_t c = (n ? n - 1 : 0); c < n; ++c) jc[c + 1] = 1;
            nzmax = std::max<size_t>(nzmax, 1);
        }
        ir[r.below(ir.size())] = m + r.below(3) + (r.chance(0.2) ? (uint64_t(1) << 63) : 0);
        break;
    case STARTS_DECREASE:
        if (n >= 1) {
            const size_t k = r.below(n);
            jc[k] = jc[k + 1] + 1 + r.below(3);
            nzmax = std::max(nzmax, jc[k]);
        }
        break;
    case STARTS_BEYOND_ROOM:
        jc.back() += 1 + r.below(1000);
        break;
    case UNSORTED_ROWS:
        for (size_t c = 0; c < n; ++c)
            if (jc[c + 1] - jc[c] >= 2) std::swap(ir[jc[c]], ir[jc[c + 1] - 1]);
        if (!ir.empty() && r.chance(0.5)) ir[ir.size() - 1] = ir[0] < m ? ir[0] : 0;  // a repeat
        break;
    case FIRST_START_NOT_0:
        // The first column's entries skipped: a read from jc[0] would miss
        // them, one from 0 would take them for that column's.
        if (ir.empty()) ir.push_back(0);
        jc[0] = 1 + r.below(ir.size());
        for (size_t c = 1; c <= n; ++c) jc[c] = std::max(jc[c], jc[0]);
        nzmax = std::max(nzmax, jc[n]);
        break;
    }
    nzmax = std::max(nzmax, ir.size());
    return sparse_raw(cls, m, n, nzmax, jc, ir);
}

// A side near n: mismatches by one, empty, vectors, or anything.
size_t near(rng_t &r, size_t n)
{
    switch (r.below(8)) {
    case 0:
        return n + 1;
    case 1:
        return n ? n - 1 : 0;
    case 2:
        return 0;
    case 3:
        return 1;
    case 4:
        return r.below(14);
    default:
        return n;
    }
}

// Any array at all, of any class and sparsity, sized near n.
array_ptr any_array(rng_t &r, size_t n)
{
    const size_t m = near(r, n), k = near(r, n);
    // Empty, but with 2^32 columns or more: n*n does not fit in 64 bits.
    if (r.chance(0.02)) return full_array(r, STANDIN_DOUBLE, 0, (size_t(1) << 32) + r.below(2), false, n);
    switch (r.below(10)) {
    case 0:
        return sparse_array(r, STANDIN_DOUBLE, m, k,
                            r.chance(0.7) ? SOUND : sparse_fault(1 + r.below(5)));
    case 1:
        return sparse_array(r, STANDIN_LOGICAL, m, k, SOUND);
    case 2:
        return full_array(r, STANDIN_LOGICAL, m, k, false, n);
    case 3:
        return full_array(
            r, r.pick<standin_class>({STANDIN_SINGLE, STANDIN_INT32, STANDIN_CHAR, STANDIN_UINT8}), m, k,
            false, n);
    case 4:
        return full_array(r, STANDIN_DOUBLE, m, k, true, n);
    case 5:
        if (r.chance(0.5)) {
            // Three or four dimensions, the last above 1 as the hosts keep
            // them; mostly m by a split of n columns, which the host gives
            // as m-by-n.
            std::vector<size_t> dims{m};
            const size_t last = 2 + r.below(2);
            if (r.chance(0.3)) dims.push_back(1 + r.below(3));
            const size_t before = dims.size() > 1 ? dims[1] * last : last;
            dims.insert(dims.begin() + 1, n % before == 0 && r.chance(0.7) ? n / before : r.below(n + 2));
            dims.push_back(last);
            return full_array(r, r.chance(0.8) ? STANDIN_DOUBLE : STANDIN_LOGICAL, 0, 0, false, n, dims);
        }
        return sparse_array(r, STANDIN_INT32, m, k, SOUND);
    default:
        return full_array(r, STANDIN_DOUBLE, m, k, false, n);
    }
}

// ---- What the test knows of an array, read from the host --------------

bool is_real_full_double(const mxArray *a) { return mxIsDouble(a) && !mxIsSparse(a) && !mxIsComplex(a); }
size_t elements(const mxArray *a) { return mxGetM(a) * mxGetN(a); }
// An n-by-n matrix: two dimensions, each n.
bool is_square_of(const mxArray *a, size_t n)
{
    return mxGetNumberOfDimensions_730(a) == 2 && mxGetM(a) == n && mxGetN(a) == n;
}

bool sparse_is_sound(const mxArray *a)
{
    const size_t n = mxGetN(a), nzmax = mxGetNzmax_730(a);
    const mwIndex *jc = mxGetJc_730(a), *ir = mxGetIr_730(a);
    if (jc[0] != 0) return false;
    for (size_t k = 0; k < n; ++k)
        if (jc[k + 1] < jc[k]) return false;
    if (jc[n] > nzmax) return false;
    for (size_t e = jc[0]; e < jc[n]; ++e)
        if (ir[e] >= n) return false;
    return true;
}

std::string describe(const mxArray *a)
{
    std::ostringstream s;
    s << (mxIsSparse(a) ? "sparse " : "full ");
    for (size_t k = 0; k < mxGetNumberOfDimensions_730(a); ++k)
        s << (k ? "x" : "") << mxGetDimensions_730(a)[k];
    s << (mxIsComplex(a) ? " complex " : " ") << mxGetClassName(a);
    if (mxIsSparse(a)) s << (sparse_is_sound(a) ? "" : " (malformed)") << " nzmax " << mxGetNzmax_730(a);
    return s.str();
}

// Every byte a module could reach through an input, to see that it writes none.
std::vector<unsigned char> snapshot(const mxArray *a)
{
    std::vector<unsigned char> out;
    auto add = [&](const void *p, size_t bytes) {
        const auto *b = static_cast<const unsigned char *>(p);
        out.insert(out.end(), b, b + bytes);
    };
    if (mxIsSparse(a)) {
        const size_t nz = std::max<size_t>(mxGetNzmax_730(a), 1);
        add(standin_data(a), nz * standin_element_size(a));
        add(mxGetIr_730(a), nz * sizeof(mwIndex));
        add(mxGetJc_730(a), (mxGetN(a) + 1) * sizeof(mwIndex));
    } else {
        add(standin_data(a), elements(a) * standin_element_size(a));
    }
    return out;
}

// ---- One call and what it must do ---------------------------------------

struct fuzz_call {
    int nlhs = 1;
    std::vector<array_ptr> args;
    size_t calloc_fails_at = 0;  // 0: mxCalloc never fails
    int threads = 1;
};

// What the test predicts: whether success is allowed, and which
// identifiers (the reason after "FUNCTION:") an error may carry.
struct verdict {
    bool may_succeed = true;
    std::set<std::string> reasons;
    void broken(const std::string &reason)
    {
        may_succeed = false;
        reasons.insert(reason);
    }
};

struct module_model {
    const char *name;
    std::function<fuzz_call(rng_t &)> generate;
    std::function<verdict(const fuzz_call &)> judge;  // rules beyond the counts
    int min_in, max_in, max_out;                      // max_in < 0: later inputs are ignored
    std::function<void(const fuzz_call &, const call_result &)> check_result;
    // The warnings (reasons after "FUNCTION:") that a call keeping the rules
    // must raise, in order; null: none. warning_reasons lists every warning
    // the module may raise.
    std::function<std::vector<std::string>(const fuzz_call &)> warnings;
    std::vector<std::string> warning_reasons;
};

// Counts come first and exclude everything else.
bool judge_counts(const module_model &m, const fuzz_call &c, verdict &v)
{
    const int nrhs = int(c.args.size());
    if (nrhs < m.min_in) v.broken("notEnoughInputs");
    if (m.max_in >= 0 && nrhs > m.max_in) v.broken("tooManyInputs");
    if (c.nlhs > m.max_out) v.broken("tooManyOutputs");
    return !v.may_succeed;
}

// Rules shared by the graph functions: G sparse n-by-n double or logical and
// well formed. Returns n.
size_t judge_graph(const mxArray *G, verdict &v)
{
    if (!mxIsSparse(G) || !(mxIsDouble(G) || mxIsLogical(G)))
        v.broken("GNotSparse");
    else if (!is_square_of(G, mxGetN(G)))
        v.broken("GNotSquare");
    else if (!sparse_is_sound(G))
        v.broken("GMalformed");
    return mxGetN(G);
}

void judge_square_double(const char *name, const mxArray *a, size_t n, verdict &v)
{
    if (!is_real_full_double(a))
        v.broken(std::string(name) + "NotRealDouble");
    else if (!is_square_of(a, n))
        v.broken(std::string(name) + "WrongSize");
}

void judge_holds_square(const char *name, const mxArray *a, size_t n, verdict &v)
{
    if (elements(a) < n * n) v.broken(std::string(name) + "TooSmall");
}

// Whether every stored entry (i, k) of a sound sparse G has its mirror (k,
// i) stored too: the all-pairs forms of the path means warn oneWayLinks
// otherwise.
bool pattern_is_symmetric(const mxArray *G)
{
    const size_t n = mxGetN(G);
    const mwIndex *jc = mxGetJc_730(G), *ir = mxGetIr_730(G);
    std::set<std::pair<uint64_t, uint64_t>> links;
    for (size_t k = 0; k < n; ++k)
        for (mwIndex e = jc[k]; e < jc[k + 1]; ++e) links.insert({ir[e], k});
    for (const auto &l : links)
        if (!links.count({l.second, l.first})) return false;
    return true;
}

std::vector<std::string> one_way_warning(const mxArray *G)
{
    if (pattern_is_symmetric(G)) return {};
    return {"oneWayLinks"};
}

// A valid sparse graph of n nodes, symmetric or not, sometimes logical.
array_ptr graph(rng_t &r, size_t n)
{
    const sparse_fault fault = r.chance(0.1) ? UNSORTED_ROWS
                               : r.chance(0.06)
                                   ? r.pick<sparse_fault>({ROW_OUT_OF_RANGE, STARTS_DECREASE,
                                                           STARTS_BEYOND_ROOM, FIRST_START_NOT_0})
                                   : SOUND;
    array_ptr G = sparse_array(r, r.chance(0.8) ? STANDIN_DOUBLE : STANDIN_LOGICAL, n, n, fault);
    if (fault != SOUND || r.chance(0.6)) return G;
    // Symmetric in its pattern: G or G' (the values are never read), the
    // mirror of each entry below the diagonal added.
    std::vector<std::vector<uint64_t>> cols(n);
    const mwIndex *jc = mxGetJc_730(G.get()), *ir = mxGetIr_730(G.get());
    for (size_t k = 0; k < n; ++k)
        for (mwIndex e = jc[k]; e < jc[k + 1]; ++e)
            if (ir[e] >= k) {
                cols[k].push_back(ir[e]);
                if (ir[e] != k) cols[ir[e]].push_back(k);
            }
    std::vector<uint64_t> sjc{0}, sir;
    for (auto &c : cols) {
        std::sort(c.begin(), c.end());
        sir.insert(sir.end(), c.begin(), c.end());
        sjc.push_back(sir.size());
    }
    return sparse_raw(mxIsLogical(G.get()) ? STANDIN_LOGICAL : STANDIN_DOUBLE, n, n, sir.size(), sjc,
                      sir);
}

// Node numbers 1..n in random order, as a row or column vector; sometimes
// broken (a repeat, 0, n+1, a fraction, NaN, Inf, -1).
array_ptr node_order(rng_t &r, size_t n, bool intact)
{
    std::vector<double> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = double(i + 1);
    std::shuffle(v.begin(), v.end(), r.g);
    if (!intact && n) {
        const size_t i = r.below(n);
        v[i] = r.pick<double>({0.0, double(n + 1), 1.5, NaN_, Inf_, -1.0, -0.0, 1e300});
        if (r.chance(0.4)) v[i] = v[r.below(n)];  // maybe a repeat
        if (r.chance(0.2)) v[i] = v[i] + 1e-9;
    }
    return r.chance(0.5) ? dense(1, n, v) : dense(n, 1, v);
}

bool is_permutation(const mxArray *a)
{
    const size_t n = elements(a);
    const double *x = mxGetPr(a);
    std::vector<bool> seen(n);
    for (size_t i = 0; i < n; ++i) {
        const double v = x[i];
        if (!(v >= 1 && v <= double(n)) || std::floor(v) != v || seen[size_t(v) - 1]) return false;
        seen[size_t(v) - 1] = true;
    }
    return true;
}

// Replace or drop arguments, add one, or ask for more outputs.
void mutate(rng_t &r, fuzz_call &c, size_t n)
{
    const int rounds = 1 + int(r.below(2));
    for (int k = 0; k < rounds; ++k) {
        switch (r.below(6)) {
        case 0:
            c.nlhs = int(r.below(4));
            break;
        case 1:
            if (!c.args.empty()) c.args.resize(r.below(c.args.size()));
            break;
        case 2:
            c.args.push_back(any_array(r, n));
            break;
        default:
            if (!c.args.empty()) c.args[r.below(c.args.size())] = any_array(r, n);
            break;
        }
    }
}

#define EXPECT_BITS(got, want) EXPECT_EQ(bits(got), bits(want))

// ---- The models ---------------------------------------------------------

module_model sel_quot_avg_model()
{
    module_model m;
    m.name = "sel_quot_avg";
    m.min_in = 4, m.max_in = -1, m.max_out = 2;
    m.generate = [](rng_t &r) {
        fuzz_call c;
        // Mostly small; now and then past the 64-row blocks a fast sweep may use.
        const size_t n = r.chance(0.03) ? 60 + r.below(90) : r.below(13);
        const size_t rows = r.chance(0.8) ? n : n + r.below(3);
        c.nlhs = int(r.below(3));
        for (int i = 0; i < 3; ++i)
            c.args.push_back(full_array(r, STANDIN_DOUBLE, i ? n : rows, n, false, n));
        c.args.push_back(full_array(r, STANDIN_LOGICAL, n, n, false, n));
        if (r.chance(0.5)) mutate(r, c, n);
        return c;
    };
    m.judge = [](const fuzz_call &c) {
        verdict v;
        const mxArray *A = c.args[0].get();
        const char *names[] = {"A", "B", "C"};
        for (int i = 0; i < 3; ++i)
            if (!is_real_full_double(c.args[i].get())) v.broken(std::string(names[i]) + "NotRealDouble");
        if (!mxIsLogical(c.args[3].get()) || mxIsSparse(c.args[3].get())) v.broken("MNotLogical");
        const size_t n = mxGetN(A);
        if (n > 0xFFFFFFFFu) {
            v.broken("tooLarge");
            return v;
        }
        const char *all[] = {"A", "B", "C", "M"};
        for (int i = 0; i < 4; ++i) judge_holds_square(all[i], c.args[i].get(), n, v);
        return v;
    };
    m.warning_reasons = {"sizeMismatch"};
    m.warnings = [](const fuzz_call &c) {
        // Any of the four not n-by-n, n the column count of A.
        const size_t n = mxGetN(c.args[0].get());
        for (int i = 0; i < 4; ++i)
            if (!is_square_of(c.args[i].get(), n)) return std::vector<std::string>{"sizeMismatch"};
        return std::vector<std::string>{};
    };
    m.check_result = [](const fuzz_call &c, const call_result &res) {
        // The plain definition over the first n*n elements, row by row.
        const size_t n = mxGetN(c.args[0].get());
        const double *A = mxGetPr(c.args[0].get()), *B = mxGetPr(c.args[1].get()),
                     *C = mxGetPr(c.args[2].get());
        const uint8_t *M = mxGetLogicals(c.args[3].get());
        double sa = 0.0, sb = 0.0, count = 0.0;
        for (size_t row = 0; row < n; ++row)
            for (size_t col = 0; col < n; ++col)
                if (M[row + col * n]) {
                    count += 1.0;
                    sa += A[row + col * n] / C[row + col * n];
                    sb += B[row + col * n] / C[row + col * n];
                }
        ASSERT_TRUE(res.outputs[0]);
        EXPECT_BITS(scalar(res.outputs[0].get()), sa / count);
        if (c.nlhs >= 2) {
            ASSERT_TRUE(res.outputs[1]);
            EXPECT_BITS(scalar(res.outputs[1].get()), sb / count);
        } else {
            EXPECT_EQ(res.outputs.size(), 1u);
        }
    };
    return m;
}

// Out must be a real n-by-n double with a zero diagonal.
void check_square_output(const fuzz_call &c, const call_result &res)
{
    const size_t n = mxGetN(c.args[0].get());
    ASSERT_EQ(res.outputs.size(), 1u);
    const mxArray *out = res.outputs[0].get();
    ASSERT_TRUE(out);
    ASSERT_TRUE(is_real_full_double(out));
    ASSERT_EQ(mxGetM(out), n);
    ASSERT_EQ(mxGetN(out), n);
    for (size_t k = 0; k < n; ++k) EXPECT_BITS(mxGetPr(out)[k + k * n], 0.0);
}

module_model minhop_avglen_model()
{
    module_model m;
    m.name = "minhop_avglen";
    m.min_in = 4, m.max_in = 4, m.max_out = 1;
    m.generate = [](rng_t &r) {
        fuzz_call c;
        // The search visits every simple path within the hop bound, so the
        // graphs stay small.
        const size_t n = r.below(8);
        c.nlhs = int(r.below(2));
        c.args.push_back(graph(r, n));
        c.args.push_back(full_array(r, STANDIN_DOUBLE, n, n, false, n));
        c.args.push_back(full_array(r, STANDIN_DOUBLE, n, n, false, 3));  // hop counts, mostly
        c.args.push_back(node_order(r, n, r.chance(0.85)));
        if (r.chance(0.5)) mutate(r, c, n);
        c.calloc_fails_at = r.chance(0.1) ? 1 + r.below(8) : 0;
        c.threads = r.pick<int>({1, 2, 3, 5});
        return c;
    };
    m.judge = [](const fuzz_call &c) {
        verdict v;
        const size_t n = judge_graph(c.args[0].get(), v);
        judge_square_double("W", c.args[1].get(), n, v);
        judge_square_double("P", c.args[2].get(), n, v);
        const mxArray *order = c.args[3].get();
        if (!is_real_full_double(order))
            v.broken("orderNotRealDouble");
        else if (elements(order) != n)
            v.broken("orderWrongSize");
        else if (!is_permutation(order))
            v.broken("orderNotPermutation");
        return v;
    };
    m.warning_reasons = {"oneWayLinks"};
    m.warnings = [](const fuzz_call &c) { return one_way_warning(c.args[0].get()); };
    m.check_result = [](const fuzz_call &c, const call_result &res) {
        check_square_output(c, res);
        // Every pair's mean goes into both of its positions.
        const size_t n = mxGetN(c.args[0].get());
        const double *out = mxGetPr(res.outputs[0].get());
        for (size_t a = 0; a < n; ++a)
            for (size_t b = 0; b < a; ++b) EXPECT_EQ(bits(out[a + b * n]), bits(out[b + a * n]));
    };
    return m;
}

// minhop_avglen_cost(G, P, order) or (G, W, P, order): the checks of
// minhop_avglen; three scalars, +Inf prefixes and seconds exactly when some
// source takes the full search.
module_model minhop_avglen_cost_model()
{
    module_model m;
    m.name = "minhop_avglen_cost";
    m.min_in = 3, m.max_in = 4, m.max_out = 3;
    m.generate = [](rng_t &r) {
        fuzz_call c;
        const size_t n = r.below(12);
        c.nlhs = int(r.below(5));
        c.args.push_back(graph(r, n));
        if (r.chance(0.5)) c.args.push_back(full_array(r, STANDIN_DOUBLE, n, n, false, n));
        c.args.push_back(full_array(r, STANDIN_DOUBLE, n, n, false, 3));  // hop counts, mostly
        c.args.push_back(node_order(r, n, r.chance(0.85)));
        if (r.chance(0.5)) mutate(r, c, n);
        c.calloc_fails_at = r.chance(0.1) ? 1 + r.below(6) : 0;
        c.threads = r.pick<int>({1, 2, 3, 5});
        return c;
    };
    m.judge = [](const fuzz_call &c) {
        verdict v;
        const size_t n = judge_graph(c.args[0].get(), v);
        const size_t at = c.args.size() == 4 ? 2 : 1;
        if (at == 2) judge_square_double("W", c.args[1].get(), n, v);
        judge_square_double("P", c.args[at].get(), n, v);
        const mxArray *order = c.args[at + 1].get();
        if (!is_real_full_double(order))
            v.broken("orderNotRealDouble");
        else if (elements(order) != n)
            v.broken("orderWrongSize");
        else if (!is_permutation(order))
            v.broken("orderNotPermutation");
        return v;
    };
    m.warning_reasons = {"oneWayLinks"};
    m.warnings = [](const fuzz_call &c) { return one_way_warning(c.args[0].get()); };
    m.check_result = [](const fuzz_call &c, const call_result &res) {
        ASSERT_EQ(res.outputs.size(), size_t(c.nlhs > 1 ? c.nlhs : 1));
        for (const auto &o : res.outputs) {
            ASSERT_TRUE(is_real_full_double(o.get()));
            ASSERT_EQ(elements(o.get()), 1u);
        }
        const double prefixes = mxGetPr(res.outputs[0].get())[0];
        EXPECT_TRUE(prefixes >= 0 && prefixes == std::floor(prefixes)) << prefixes;
        if (c.nlhs > 1) {
            const double nfull = mxGetPr(res.outputs[1].get())[0];
            EXPECT_EQ(nfull > 0, prefixes == INFINITY) << nfull << " " << prefixes;
            if (c.nlhs > 2) {
                const double seconds = mxGetPr(res.outputs[2].get())[0];
                EXPECT_TRUE(seconds >= 0) << seconds;
                EXPECT_EQ(seconds == INFINITY, prefixes == INFINITY) << seconds << " " << prefixes;
            }
        }
    };
    return m;
}

module_model greedy_hoplen_model()
{
    module_model m;
    m.name = "greedy_hoplen";
    m.min_in = 2, m.max_in = -1, m.max_out = 1;
    m.generate = [](rng_t &r) {
        fuzz_call c;
        const size_t n = r.below(16);
        c.nlhs = int(r.below(2));
        c.args.push_back(graph(r, n));
        const size_t rows = r.chance(0.8) ? n : n + r.below(3);
        c.args.push_back(full_array(r, STANDIN_DOUBLE, rows, n, false, n));
        if (r.chance(0.5)) mutate(r, c, n);
        c.calloc_fails_at = r.chance(0.1) ? 1 + r.below(8) : 0;
        c.threads = r.pick<int>({1, 2, 3, 5});
        return c;
    };
    m.judge = [](const fuzz_call &c) {
        verdict v;
        const size_t n = judge_graph(c.args[0].get(), v);
        if (!is_real_full_double(c.args[1].get()))
            v.broken("DNotRealDouble");
        else
            judge_holds_square("D", c.args[1].get(), n, v);
        return v;
    };
    m.warning_reasons = {"sizeMismatch", "selfLinks"};
    m.warnings = [](const fuzz_call &c) {
        // D not n-by-n, then G storing a diagonal entry, in this order.
        std::vector<std::string> w;
        const mxArray *G = c.args[0].get(), *D = c.args[1].get();
        const size_t n = mxGetN(G);
        if (!is_square_of(D, n)) w.push_back("sizeMismatch");
        const mwIndex *jc = mxGetJc(G), *ir = mxGetIr(G);
        bool self = false;
        for (size_t k = 0; k < n && !self; ++k)
            for (mwIndex e = jc[k]; e < jc[k + 1]; ++e) self = self || ir[e] == k;
        if (self) w.push_back("selfLinks");
        return w;
    };
    m.check_result = check_square_output;
    return m;
}

module_model hop_distances_model()
{
    module_model m;
    m.name = "hop_distances";
    m.min_in = 1, m.max_in = 2, m.max_out = 1;
    m.generate = [](rng_t &r) {
        fuzz_call c;
        const size_t n = r.below(20);
        c.nlhs = int(r.below(2));
        switch (r.below(4)) {
        case 0:
            c.args.push_back(
                full_array(r, r.chance(0.5) ? STANDIN_DOUBLE : STANDIN_LOGICAL, n, n, false, 1));
            break;
        default:
            c.args.push_back(graph(r, n));
            break;
        }
        if (r.chance(0.4)) {  // the rows of some sources, now and then one that is no node
            std::vector<double> s(r.below(6));
            for (double &x : s) x = double(1 + r.below(n ? n : 1));
            if (!s.empty() && r.chance(0.15))
                s[r.below(s.size())] = r.pick<double>({0.0, double(n + 1), 1.5, NaN_, -1.0});
            c.args.push_back(dense(1, s.size(), s));
        }
        if (r.chance(0.3)) mutate(r, c, n);
        c.calloc_fails_at = r.chance(0.1) ? 1 + r.below(5) : 0;
        c.threads = r.pick<int>({1, 2, 3, 5});
        return c;
    };
    m.judge = [](const fuzz_call &c) {
        verdict v;
        const mxArray *G = c.args[0].get();
        if (!(mxIsDouble(G) || mxIsLogical(G)))
            v.broken("GNotDoubleOrLogical");
        else if (!is_square_of(G, mxGetN(G)))
            v.broken("GNotSquare");
        else if (mxIsSparse(G) && !sparse_is_sound(G))
            v.broken("GMalformed");
        if (!v.may_succeed || c.args.size() < 2) return v;
        const mxArray *S = c.args[1].get();
        const size_t n = mxGetN(G);
        if (!is_real_full_double(S)) {
            v.broken("sourcesNotRealDouble");
            return v;
        }
        for (size_t i = 0; i < elements(S); ++i) {
            const double x = mxGetPr(S)[i];
            if (!(x >= 1 && x <= double(n) && std::floor(x) == x)) {
                v.broken("sourcesNotNodeNumbers");
                break;
            }
        }
        return v;
    };
    m.check_result = [](const fuzz_call &c, const call_result &res) {
        const bool rows = c.args.size() == 2;
        if (!rows) check_square_output(c, res);
        // From every source, one breadth-first level at a time along the
        // nonzero entries (NaN included; a complex entry with either part
        // nonzero): column k holds k's links.
        const mxArray *G = c.args[0].get();
        const size_t n = mxGetN(G);
        std::vector<std::vector<uint64_t>> out(n);
        for (size_t k = 0; k < n; ++k) {
            auto link = [&](size_t p) {
                if (!mxIsDouble(G)) return mxGetLogicals(G)[p] != 0;
                return mxGetPr(G)[p] != 0.0 || (mxIsComplex(G) && mxGetPi(G)[p] != 0.0);
            };
            if (mxIsSparse(G)) {
                for (size_t e = mxGetJc_730(G)[k]; e < mxGetJc_730(G)[k + 1]; ++e)
                    if (link(e)) out[k].push_back(mxGetIr_730(G)[e]);
            } else {
                for (size_t i = 0; i < n; ++i)
                    if (link(i + k * n)) out[k].push_back(i);
            }
        }
        // The rows form: row k from sources(k), m-by-n.
        const size_t m = rows ? elements(c.args[1].get()) : n;
        if (rows) {
            ASSERT_EQ(res.outputs.size(), 1u);
            ASSERT_TRUE(res.outputs[0]);
            ASSERT_TRUE(is_real_full_double(res.outputs[0].get()));
            ASSERT_EQ(mxGetM(res.outputs[0].get()), m);
            ASSERT_EQ(mxGetN(res.outputs[0].get()), n);
        }
        const double *P = mxGetPr(res.outputs[0].get());
        for (size_t row = 0; row < m; ++row) {
            const size_t s = rows ? size_t(mxGetPr(c.args[1].get())[row]) - 1 : row;
            std::vector<double> want(n, Inf_);
            std::vector<uint64_t> level{s};
            want[s] = 0.0;
            for (double h = 1; !level.empty(); ++h) {
                std::vector<uint64_t> next;
                for (uint64_t k : level)
                    for (uint64_t i : out[k])
                        if (want[i] == Inf_) want[i] = h, next.push_back(i);
                level.swap(next);
            }
            for (size_t i = 0; i < n; ++i) EXPECT_BITS(P[row + i * m], want[i]);
        }
    };
    return m;
}

// Rows strictly ascending in every column, starts from 0 that never
// decrease and fit the room: the sparse W that minhop_avglen_fast bisects.
bool sparse_weights_sound(const mxArray *a)
{
    const size_t n = mxGetN(a), m = mxGetM(a), nzmax = mxGetNzmax_730(a);
    const mwIndex *jc = mxGetJc_730(a), *ir = mxGetIr_730(a);
    if (jc[0] != 0) return false;
    for (size_t k = 0; k < n; ++k)
        if (jc[k + 1] < jc[k]) return false;
    if (jc[n] > nzmax) return false;
    for (size_t k = 0; k < n; ++k)
        for (size_t e = jc[k]; e < jc[k + 1]; ++e)
            if (ir[e] >= m || (e > jc[k] && ir[e] <= ir[e - 1])) return false;
    return true;
}

// Both forms: the drop-in (four inputs, minhop_avglen's rules) and the rows
// (three: W full or sparse, sources node numbers with repeats). A call that
// keeps the rules may still refuse its data with needsFullSearch (P a
// whole number above a hop distance); every other call succeeds.
module_model minhop_avglen_fast_model()
{
    module_model m;
    m.name = "minhop_avglen_fast";
    m.min_in = 3, m.max_in = 4, m.max_out = 2;
    m.generate = [](rng_t &r) {
        fuzz_call c;
        const size_t n = r.below(12);
        c.nlhs = int(r.below(3));
        c.args.push_back(graph(r, n));
        const bool rows = r.chance(0.5);
        if (rows && r.chance(0.5))
            c.args.push_back(sparse_array(r, STANDIN_DOUBLE, n, n,
                                          r.chance(0.8) ? SOUND : sparse_fault(1 + r.below(4))));
        else
            c.args.push_back(full_array(r, STANDIN_DOUBLE, n, n, false, n));
        if (rows) {
            std::vector<double> s(r.below(6));
            for (double &x : s) x = double(1 + r.below(n ? n : 1));
            if (!s.empty() && r.chance(0.15))
                s[r.below(s.size())] = r.pick<double>({0.0, double(n + 1), 1.5, NaN_, -1.0});
            c.args.push_back(dense(1, s.size(), s));
        } else {
            c.args.push_back(full_array(r, STANDIN_DOUBLE, n, n, false, 3));
            c.args.push_back(node_order(r, n, r.chance(0.85)));
        }
        if (r.chance(0.5)) mutate(r, c, n);
        c.calloc_fails_at = r.chance(0.1) ? 1 + r.below(12) : 0;
        c.threads = r.pick<int>({1, 2, 3, 5});
        return c;
    };
    m.judge = [](const fuzz_call &c) {
        verdict v;
        const size_t n = judge_graph(c.args[0].get(), v);
        if (!v.may_succeed) return v;
        const mxArray *W = c.args[1].get();
        if (c.args.size() == 4) {
            judge_square_double("W", W, n, v);
            if (!v.may_succeed) return v;
            judge_square_double("P", c.args[2].get(), n, v);
            if (!v.may_succeed) return v;
            const mxArray *order = c.args[3].get();
            if (!is_real_full_double(order))
                v.broken("orderNotRealDouble");
            else if (elements(order) != n)
                v.broken("orderWrongSize");
            else if (!is_permutation(order))
                v.broken("orderNotPermutation");
            v.reasons.insert("needsFullSearch");
            return v;
        }
        if (!mxIsDouble(W) || mxIsComplex(W))
            v.broken("WNotRealDouble");
        else if (!is_square_of(W, n))
            v.broken("WWrongSize");
        else if (mxIsSparse(W) && !sparse_weights_sound(W))
            v.broken("WMalformed");
        if (!v.may_succeed) return v;
        const mxArray *S = c.args[2].get();
        if (!is_real_full_double(S)) {
            v.broken("sourcesNotRealDouble");
            return v;
        }
        const double *x = mxGetPr(S);
        for (size_t i = 0; i < elements(S); ++i)
            if (!(x[i] >= 1 && x[i] <= double(n) && std::floor(x[i]) == x[i])) {
                v.broken("sourcesNotNodeNumbers");
                break;
            }
        return v;
    };
    // The all-pairs form only: the rows form gives every direction.
    m.warning_reasons = {"oneWayLinks"};
    m.warnings = [](const fuzz_call &c) {
        return c.args.size() == 4 ? one_way_warning(c.args[0].get()) : std::vector<std::string>{};
    };
    m.check_result = [](const fuzz_call &c, const call_result &res) {
        // C, when asked for: R's shape, whole numbers from 0 (or +Inf); in
        // the rows form 1 at each row's own source, in the drop-in the same
        // in both entries of a pair and 0 on the diagonal.
        const size_t n = mxGetN(c.args[0].get());
        const bool pairs = c.args.size() == 4;
        const size_t k = pairs ? n : elements(c.args[2].get());
        if (c.nlhs == 2) {
            ASSERT_EQ(res.outputs.size(), 2u);
            const mxArray *C = res.outputs[1].get();
            ASSERT_TRUE(C);
            ASSERT_TRUE(is_real_full_double(C));
            ASSERT_EQ(mxGetM(C), k);
            ASSERT_EQ(mxGetN(C), n);
            const double *cv = mxGetPr(C);
            for (size_t e = 0; e < k * n; ++e)
                EXPECT_TRUE(cv[e] >= 0 && std::floor(cv[e]) == cv[e]) << cv[e];
            for (size_t i = 0; i < k; ++i) {
                const size_t s = pairs ? i : size_t(mxGetPr(c.args[2].get())[i]) - 1;
                EXPECT_BITS(cv[i + s * k], pairs ? 0.0 : 1.0);
            }
            if (pairs)
                for (size_t a = 0; a < n; ++a)
                    for (size_t b = 0; b < a; ++b) EXPECT_EQ(bits(cv[a + b * n]), bits(cv[b + a * n]));
        }
        if (pairs) {
            const mxArray *out = res.outputs[0].get();
            ASSERT_TRUE(out);
            ASSERT_TRUE(is_real_full_double(out));
            ASSERT_EQ(mxGetM(out), n);
            ASSERT_EQ(mxGetN(out), n);
            for (size_t i = 0; i < n; ++i) EXPECT_BITS(mxGetPr(out)[i + i * n], 0.0);
            const double *o = mxGetPr(out);
            for (size_t a = 0; a < n; ++a)
                for (size_t b = 0; b < a; ++b) EXPECT_EQ(bits(o[a + b * n]), bits(o[b + a * n]));
            return;
        }
        // R is numel(sources)-by-n with 0 at each row's own source.
        const mxArray *R = res.outputs[0].get();
        ASSERT_TRUE(R);
        ASSERT_TRUE(is_real_full_double(R));
        ASSERT_EQ(mxGetM(R), k);
        ASSERT_EQ(mxGetN(R), n);
        const double *s = mxGetPr(c.args[2].get());
        for (size_t i = 0; i < k; ++i) EXPECT_BITS(mxGetPr(R)[i + (size_t(s[i]) - 1) * k], 0.0);
    };
    return m;
}

// greedy_routes(G, X, METRIC, FORM, value [, 'rule', RULE]), the options in
// either order: coordinates of every metric, node numbers sometimes out of
// range, options sometimes unknown, repeated or without their value.
std::string text_of(const mxArray *a, bool *is_text)
{
    char buf[32] = {0};
    *is_text = mxIsChar(a) && mxGetNumberOfDimensions(a) <= 2 && (mxGetM(a) <= 1 || mxGetN(a) == 0) &&
               mxGetString(a, buf, sizeof buf) == 0;
    return *is_text ? std::string(buf) : std::string();
}

bool node_numbers(const mxArray *a, size_t n)
{
    const double *x = mxGetPr(a);
    for (size_t i = 0; i < elements(a); ++i)
        if (!(x[i] >= 1 && x[i] <= double(n)) || std::floor(x[i]) != x[i]) return false;
    return true;
}

module_model greedy_routes_model()
{
    module_model m;
    m.name = "greedy_routes";
    m.min_in = 5, m.max_in = 7, m.max_out = 2;
    m.generate = [](rng_t &r) {
        fuzz_call c;
        const size_t n = r.below(14);
        c.nlhs = int(r.below(3));
        c.args.push_back(graph(r, n));
        const int metric = int(r.below(3));
        const char *names[] = {"euclidean", "hyperbolic", "sphere"};
        const size_t d = metric == 0 ? 1 + r.below(3) : metric == 1 ? 2 : 3;
        std::vector<double> X(n * d);
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        for (size_t v = 0; v < n; ++v) {
            if (metric == 0) {
                for (size_t k = 0; k < d; ++k)
                    X[v + k * n] = r.chance(0.3) ? double(r.below(3)) : 10 * u(r.g);
            } else if (metric == 1) {
                X[v] = r.chance(0.2) ? 0.0 : 20 * (u(r.g) + 1);
                X[v + n] = r.chance(0.2) ? double(r.below(4)) : 7 * u(r.g);
            } else {
                double a = u(r.g), b = u(r.g), z = u(r.g);
                const double l = std::sqrt(a * a + b * b + z * z);
                X[v] = a / l, X[v + n] = b / l, X[v + 2 * n] = z / l;
            }
        }
        if (n && r.chance(0.1)) X[r.below(X.size())] = r.pick<double>({NaN_, Inf_, -1.0, 2e6, -1e9, 1.5});
        c.args.push_back(dense(n, d, X));
        c.args.push_back(text(r.chance(0.97) ? names[metric] : "taxicab"));
        const bool pairs = r.chance(0.5);
        std::vector<double> nodes(pairs ? 2 * r.below(12) : r.below(2 * n + 2));
        for (double &x : nodes) x = double(1 + r.below(n ? n : 1));
        if (!nodes.empty() && r.chance(0.08))
            nodes[r.below(nodes.size())] = r.pick<double>({0.0, double(n + 1), 1.5, NaN_});
        std::vector<array_ptr> opts;
        opts.push_back(text(pairs ? "pairs" : "targets"));
        opts.push_back(pairs ? dense(nodes.size() / 2, 2, nodes) : dense(1, nodes.size(), nodes));
        if (r.chance(0.6)) {
            std::vector<array_ptr> rule;
            rule.push_back(text("rule"));
            rule.push_back(text(r.chance(0.95) ? (r.chance(0.5) ? "loop" : "progress") : "fastest"));
            if (r.chance(0.5))
                std::swap(rule, opts), opts.insert(opts.end(), std::make_move_iterator(rule.begin()),
                                                   std::make_move_iterator(rule.end()));
            else
                opts.insert(opts.end(), std::make_move_iterator(rule.begin()),
                            std::make_move_iterator(rule.end()));
        }
        for (auto &o : opts) c.args.push_back(std::move(o));
        if (r.chance(0.3)) mutate(r, c, n);
        c.calloc_fails_at = r.chance(0.1) ? 1 + r.below(5) : 0;
        c.threads = r.pick<int>({1, 2, 3, 5});
        return c;
    };
    m.judge = [](const fuzz_call &c) {
        verdict v;
        const size_t n = judge_graph(c.args[0].get(), v);
        bool is_text;
        const std::string metric = text_of(c.args[2].get(), &is_text);
        const int mk = metric == "euclidean"    ? 0
                       : metric == "hyperbolic" ? 1
                       : metric == "sphere"     ? 2
                                                : -1;
        if (mk < 0) v.broken("METRICUnknown");
        const mxArray *X = c.args[1].get();
        if (!is_real_full_double(X)) {
            v.broken("XNotRealDouble");
        } else {
            const size_t d = mxGetNumberOfDimensions(X) <= 2 ? mxGetN(X) : 0;
            const size_t want = mk == 1 ? 2 : mk == 2 ? 3 : 0;
            if (mxGetNumberOfDimensions(X) > 2 || mxGetM(X) != n || (want ? d != want : d == 0))
                v.broken("XWrongSize");
            else {
                const double *x = mxGetPr(X);
                for (size_t e = 0; e < n * d; ++e)
                    if (!std::isfinite(x[e])) v.broken("XNotFinite");
                for (size_t p = 0; p < n && mk == 1; ++p) {
                    if (x[p] < 0) v.broken("XNegativeRadius");
                    if (x[p] > 1048576.0 || std::fabs(x[p + n]) > 536870912.0) v.broken("XOutOfRange");
                }
                for (size_t p = 0; p < n && mk == 2; ++p) {
                    const double q = x[p] * x[p] + x[p + n] * x[p + n] + x[p + 2 * n] * x[p + 2 * n];
                    if (!(std::fabs(q - 1.0) <= 1e-12)) v.broken("XNotUnit");
                }
            }
        }
        const mxArray *nodes = nullptr;
        bool pairs = false, rule_seen = false;
        for (size_t a = 3; a < c.args.size(); a += 2) {
            const std::string name = text_of(c.args[a].get(), &is_text);
            const bool form = name == "targets" || name == "pairs", rule = name == "rule";
            if (!form && !rule) {
                v.broken("unknownOption");
                return v;
            }
            if (a + 1 >= c.args.size()) {
                v.broken("missingValue");
                return v;
            }
            if ((form && nodes) || (rule && rule_seen)) {
                v.broken("repeatedOption");
                return v;
            }
            if (rule) {
                const std::string r = text_of(c.args[a + 1].get(), &is_text);
                if (r != "loop" && r != "progress") {
                    v.broken("ruleUnknown");
                    return v;
                }
                rule_seen = true;
            } else {
                nodes = c.args[a + 1].get();
                pairs = name == "pairs";
            }
        }
        if (!nodes) {
            v.broken("missingForm");
            return v;
        }
        const std::string what = pairs ? "pairs" : "targets";
        if (!is_real_full_double(nodes))
            v.broken(what + "NotRealDouble");
        else if (pairs && (mxGetNumberOfDimensions(nodes) > 2 || mxGetN(nodes) != 2))
            v.broken("pairsWrongSize");
        else if (!node_numbers(nodes, n))
            v.broken(what + "NotNodes");
        return v;
    };
    m.warning_reasons = {"selfLinks"};
    m.warnings = [](const fuzz_call &c) {
        std::vector<std::string> w;
        for (size_t a = 3; a + 1 < c.args.size(); a += 2) {
            bool is_text;
            if (text_of(c.args[a].get(), &is_text) == "rule" &&
                text_of(c.args[a + 1].get(), &is_text) == "progress")
                return w;
        }
        const mxArray *G = c.args[0].get();
        const mwIndex *jc = mxGetJc(G), *ir = mxGetIr(G);
        for (size_t k = 0; k < mxGetN(G); ++k)
            for (mwIndex e = jc[k]; e < jc[k + 1]; ++e)
                if (ir[e] == k) return std::vector<std::string>{"selfLinks"};
        return w;
    };
    m.check_result = [](const fuzz_call &c, const call_result &res) {
        ASSERT_EQ(res.outputs.size(), size_t(c.nlhs > 1 ? c.nlhs : 1));
        const mxArray *R = res.outputs[0].get();
        ASSERT_TRUE(is_real_full_double(R));
        for (const auto &o : res.outputs) ASSERT_EQ(elements(o.get()), elements(R));
        const double *r = mxGetPr(R);
        for (size_t i = 0; i < elements(R); ++i) {
            EXPECT_TRUE(r[i] >= 0) << r[i];
            if (c.nlhs > 1) {
                const double h = mxGetPr(res.outputs[1].get())[i];
                EXPECT_EQ(h == Inf_, r[i] == Inf_);
                EXPECT_TRUE(h == Inf_ || (h >= 0 && h == std::floor(h))) << h;
            }
        }
    };
    return m;
}

// shortest_lengths(G, W) and (G, W, sources): W full or sparse, its values
// made nonnegative in most calls; the first link of G (stored order) whose
// weight is negative or NaN names the error.
module_model shortest_lengths_model()
{
    module_model m;
    m.name = "shortest_lengths";
    m.min_in = 2, m.max_in = 3, m.max_out = 2;
    m.generate = [](rng_t &r) {
        fuzz_call c;
        const size_t n = r.below(12);
        c.nlhs = int(r.below(4));
        c.args.push_back(graph(r, n));
        if (r.chance(0.5))
            c.args.push_back(sparse_array(r, STANDIN_DOUBLE, n, n,
                                          r.chance(0.8) ? SOUND : sparse_fault(1 + r.below(4))));
        else
            c.args.push_back(full_array(r, STANDIN_DOUBLE, n, n, false, n));
        if (r.chance(0.7) && mxIsDouble(c.args[1].get())) {
            double *w = mxGetPr(c.args[1].get());
            const size_t count = mxIsSparse(c.args[1].get()) ? mxGetNzmax(c.args[1].get()) : n * n;
            for (size_t i = 0; i < count; ++i) w[i] = w[i] != w[i] ? 1.0 : std::fabs(w[i]);
        }
        if (r.chance(0.5)) {
            std::vector<double> s(r.below(6));
            for (double &x : s) x = double(1 + r.below(n ? n : 1));
            if (!s.empty() && r.chance(0.15))
                s[r.below(s.size())] = r.pick<double>({0.0, double(n + 1), 1.5, NaN_, -1.0});
            c.args.push_back(dense(1, s.size(), s));
        }
        if (r.chance(0.3)) mutate(r, c, n);
        c.calloc_fails_at = r.chance(0.1) ? 1 + r.below(12) : 0;
        c.threads = r.pick<int>({1, 2, 3, 5});
        return c;
    };
    m.judge = [](const fuzz_call &c) {
        verdict v;
        const size_t n = judge_graph(c.args[0].get(), v);
        if (!v.may_succeed) return v;
        const mxArray *W = c.args[1].get();
        if (!mxIsDouble(W) || mxIsComplex(W))
            v.broken("WNotRealDouble");
        else if (!is_square_of(W, n))
            v.broken("WWrongSize");
        else if (mxIsSparse(W) && !sparse_weights_sound(W))
            v.broken("WMalformed");
        if (!v.may_succeed) return v;
        if (c.args.size() == 3) {
            const mxArray *S = c.args[2].get();
            if (!is_real_full_double(S)) {
                v.broken("sourcesNotRealDouble");
                return v;
            }
            const double *x = mxGetPr(S);
            for (size_t i = 0; i < elements(S); ++i)
                if (!(x[i] >= 1 && x[i] <= double(n) && std::floor(x[i]) == x[i])) {
                    v.broken("sourcesNotNodeNumbers");
                    return v;
                }
            if (elements(S) == 0) return v;  // no rows: no weight is read
        } else if (n == 0) {
            return v;
        }
        // The weights of the links, in stored order (a sparse W's missing
        // entries weigh 0).
        const mxArray *G = c.args[0].get();
        const mwIndex *jc = mxGetJc_730(G), *ir = mxGetIr_730(G);
        for (size_t k = 0; k < n; ++k)
            for (mwIndex e = jc[k]; e < jc[k + 1]; ++e) {
                double w = 0.0;
                if (!mxIsSparse(W)) {
                    w = mxGetPr(W)[k + ir[e] * n];
                } else {
                    const mwIndex *wj = mxGetJc_730(W), *wi = mxGetIr_730(W);
                    for (mwIndex f = wj[ir[e]]; f < wj[ir[e] + 1]; ++f)
                        if (wi[f] == k) w = mxGetPr(W)[f];
                }
                if (w != w) {
                    v.broken("nanWeight");
                    return v;
                }
                if (w < 0) {
                    v.broken("negativeWeight");
                    return v;
                }
            }
        return v;
    };
    m.check_result = [](const fuzz_call &c, const call_result &res) {
        // D (and H) numel(sources)-by-n, 0 at each row's own source, H
        // whole numbers, +Inf exactly where D is.
        const size_t n = mxGetN(c.args[0].get());
        const bool rows = c.args.size() == 3;
        const size_t k = rows ? elements(c.args[2].get()) : n;
        ASSERT_EQ(res.outputs.size(), size_t(c.nlhs > 1 ? c.nlhs : 1));
        for (const auto &o : res.outputs) {
            ASSERT_TRUE(o && is_real_full_double(o.get()));
            ASSERT_EQ(mxGetM(o.get()), k);
            ASSERT_EQ(mxGetN(o.get()), n);
        }
        const double *D = mxGetPr(res.outputs[0].get());
        for (size_t i = 0; i < k; ++i) {
            const size_t s = rows ? size_t(mxGetPr(c.args[2].get())[i]) - 1 : i;
            EXPECT_BITS(D[i + s * k], 0.0);
        }
        for (size_t e = 0; e < k * n; ++e) EXPECT_TRUE(D[e] >= 0) << D[e];
        if (c.nlhs > 1) {
            const double *H = mxGetPr(res.outputs[1].get());
            for (size_t e = 0; e < k * n; ++e) {
                EXPECT_EQ(H[e] == INFINITY, D[e] == INFINITY) << H[e] << " " << D[e];
                EXPECT_TRUE(H[e] == INFINITY || (H[e] >= 0 && std::floor(H[e]) == H[e])) << H[e];
            }
        }
    };
    return m;
}

struct tally {
    size_t calls = 0, results = 0, warned = 0, warning_errors = 0;
    double seconds = 0.0;
    std::map<std::string, size_t> errors;
};

void run_one(const mex_module &mod, const module_model &m, const fuzz_call &c, tally &t, uint64_t call_no,
             bool warnings_as_errors)
{
    std::ostringstream what;
    what << m.name << " call " << call_no << ": nlhs " << c.nlhs << ", mxCalloc fails at "
         << c.calloc_fails_at << ", threads " << c.threads
         << (warnings_as_errors ? ", warnings as errors" : "");
    for (const auto &a : c.args) what << "\n  " << describe(a.get());
    SCOPED_TRACE(what.str());

    verdict v;
    if (!judge_counts(m, c, v)) v = m.judge(c);
    std::vector<std::string> warns;
    if (v.may_succeed && m.warnings) warns = m.warnings(c);
    if (warnings_as_errors && !warns.empty()) v.broken(warns[0]);
    if (c.calloc_fails_at) v.reasons.insert("outOfMemory");

    std::vector<const mxArray *> in;
    std::vector<std::vector<unsigned char>> before;
    for (const auto &a : c.args) {
        in.push_back(a.get());
        before.push_back(snapshot(a.get()));
    }
    const size_t live = standin_live_arrays();
    omp_set_num_threads(c.threads);
    standin_fail_calloc_after(c.calloc_fails_at);
    const std::string prefix = std::string(m.name) + ":";
    for (const auto &w : m.warning_reasons)
        standin_warning_as_error((prefix + w).c_str(), warnings_as_errors);
    const auto start = std::chrono::steady_clock::now();
    call_result res = mod.call(c.nlhs, in);
    t.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    standin_fail_calloc_after(0);
    for (const auto &w : m.warning_reasons) standin_warning_as_error((prefix + w).c_str(), false);

    // Warnings: on success exactly those predicted; on an error, only
    // predicted ones (raised before the error, or the error itself).
    std::vector<std::string> raised;
    for (const auto &w : res.warnings) {
        raised.push_back(w.first.compare(0, prefix.size(), prefix) == 0 ? w.first.substr(prefix.size())
                                                                        : "?" + w.first);
        EXPECT_FALSE(w.second.empty());
        EXPECT_EQ(w.second.back(), '.') << w.first << ": " << w.second;
    }
    if (!res.failed) {
        EXPECT_EQ(raised, warns);
    } else {
        for (const auto &w : raised)
            EXPECT_NE(std::find(warns.begin(), warns.end(), w), warns.end())
                << "warned " << w << " before an error";
    }
    EXPECT_EQ(res.foreign_interrupt_queries, 0u) << "utIsInterruptPending asked from a worker thread";

    ++t.calls;
    EXPECT_EQ(res.blocks_left, 0u);
    for (size_t i = 0; i < c.args.size(); ++i)
        EXPECT_TRUE(snapshot(c.args[i].get()) == before[i]) << "input " << i;
    size_t outputs = 0;
    for (const auto &o : res.outputs) outputs += o != nullptr;
    EXPECT_EQ(standin_live_arrays(), live + outputs);
    if (res.failed) {
        const std::string reason = res.error_id.compare(0, prefix.size(), prefix) == 0
                                       ? res.error_id.substr(prefix.size())
                                       : "?" + res.error_id;
        ++t.errors[reason];
        if (warnings_as_errors && !warns.empty() && reason == warns[0]) ++t.warning_errors;
        EXPECT_TRUE(v.reasons.count(reason)) << "raised " << res.error_id << ": " << res.error_message;
        EXPECT_FALSE(res.wrote_output_then_failed);
        EXPECT_FALSE(res.error_message.empty());
        EXPECT_EQ(res.error_message.back(), '.');
        EXPECT_EQ(outputs, 0u);
    } else {
        ++t.results;
        EXPECT_TRUE(v.may_succeed) << "returned a result, but the call breaks: " << *v.reasons.begin();
        m.check_result(c, res);
        if (!warns.empty()) ++t.warned;
    }
}

}  // namespace

TEST(Fuzz, EveryCallReturnsAResultOrRaisesItsError)
{
    std::vector<module_model> models{sel_quot_avg_model()};
#ifdef TOOLBOX_HAVE_MINHOP_AVGLEN
    models.push_back(minhop_avglen_model());
#endif
#ifdef TOOLBOX_HAVE_MINHOP_AVGLEN_COST
    models.push_back(minhop_avglen_cost_model());
#endif
#ifdef TOOLBOX_HAVE_GREEDY_HOPLEN
    models.push_back(greedy_hoplen_model());
#endif
#ifdef TOOLBOX_HAVE_HOP_DISTANCES
    models.push_back(hop_distances_model());
#endif
#ifdef TOOLBOX_HAVE_MINHOP_AVGLEN_FAST
    models.push_back(minhop_avglen_fast_model());
#endif
#ifdef TOOLBOX_HAVE_SHORTEST_LENGTHS
    models.push_back(shortest_lengths_model());
#endif
#ifdef TOOLBOX_HAVE_GREEDY_ROUTES
    models.push_back(greedy_routes_model());
#endif
    std::vector<std::unique_ptr<mex_module>> mods;
    for (const auto &m : models)
        mods.emplace_back(new mex_module(module_path("matlab", std::string(m.name) + ".mexa64")));

    const uint64_t calls = env_number("TOOLBOX_FUZZ_CALLS", 5000 * models.size());
    const uint64_t seed = env_number("TOOLBOX_FUZZ_SEED", 20260108);
    rng_t r{std::mt19937_64(seed)};
    std::vector<tally> tallies(models.size());
    const auto start = std::chrono::steady_clock::now();
    for (uint64_t i = 0; i < calls && !HasFailure(); ++i) {
        const size_t k = i % models.size();
        const fuzz_call c = models[k].generate(r);
        run_one(*mods[k], models[k], c, tallies[k], i, r.chance(0.1));
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    std::cout << "fuzz: seed " << seed << ", " << calls << " calls in " << seconds << " s\n";
    for (size_t k = 0; k < models.size(); ++k) {
        std::cout << "  " << models[k].name << ": " << tallies[k].calls << " calls, "
                  << tallies[k].results << " results (" << tallies[k].warned << " with warnings), "
                  << tallies[k].seconds << " s in the module";
        if (!models[k].warning_reasons.empty())
            std::cout << ", warnings as errors " << tallies[k].warning_errors;
        for (const auto &e : tallies[k].errors) std::cout << ", " << e.first << " " << e.second;
        std::cout << "\n";
        // The generator reaches both outcomes for every module.
        EXPECT_GT(tallies[k].results, 0u);
        EXPECT_FALSE(tallies[k].errors.empty());
        if (!models[k].warning_reasons.empty()) {
            EXPECT_GT(tallies[k].warned, 0u);
            EXPECT_GT(tallies[k].warning_errors, 0u);
        }
    }
}
