// sel_quot_avg's definition written out for its tests, which check the
// module and its kernel against it bit for bit: row by row over the first
// n*n elements of column-major data, every selected quotient rounded and
// added in turn (in the order written, through add_in_order), the count
// growing by 1.0.
#ifndef TOOLBOX_TESTS_SEL_QUOT_PLAIN_H
#define TOOLBOX_TESTS_SEL_QUOT_PLAIN_H

#include <cstdint>

#include "add_in_order.h"

struct plain_sums {
    double sum_a, sum_b, count;
};

inline plain_sums sel_quot_plain_sums(uint64_t n, const double *a, const double *b, const double *c,
                                      const uint8_t *m)
{
    double sa = 0.0, sb = 0.0, count = 0.0;
    for (uint64_t r = 0; r < n; ++r)
        for (uint64_t col = 0; col < n; ++col) {
            const uint64_t p = col * n + r;
            if (m[p] == 0) continue;
            const double qa = a[p] / c[p];
            const double qb = b[p] / c[p];
            sa = add_in_order(sa, qa);
            sb = add_in_order(sb, qb);
            count += 1.0;
        }
    return {sa, sb, count};
}

#endif
