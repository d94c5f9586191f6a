// What the tests of every module share: the infinity and the run-time NaN
// the modules' results are compared with, the 64-bit view of a double both
// ways, and matrices written row by row. Header only, with no host calls,
// so kernel tests use it as well as the tests that call a module through
// the stand-in host.
#ifndef TOOLBOX_TESTS_MODULE_TESTING_H
#define TOOLBOX_TESTS_MODULE_TESTING_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace toolbox_testing {

const double Inf_ = std::numeric_limits<double>::infinity();

// The NaN that 0/0 gives at run time, as a module's 0 / 0 does: on x86-64
// its sign bit is set (0xfff8000000000000), unlike the quiet NaN of
// std::numeric_limits. The volatile zero keeps the compiler from folding it.
inline double run_time_nan()
{
    volatile double zero = 0.0;
    return zero / zero;
}
const double NaN_ = run_time_nan();

// The 64-bit pattern of a double, for bit-for-bit comparison, and back.
inline uint64_t bits(double x)
{
    uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

inline double from_bits(uint64_t b)
{
    double x;
    std::memcpy(&x, &b, sizeof x);
    return x;
}

// An n-by-n matrix given row by row, as written, stored column-major.
inline std::vector<double> by_rows(size_t n, const std::vector<double> &rows)
{
    std::vector<double> v(n * n);
    for (size_t r = 0; r < n; ++r)
        for (size_t c = 0; c < n; ++c) v[r + c * n] = rows[r * n + c];
    return v;
}

}  // namespace toolbox_testing

#endif
