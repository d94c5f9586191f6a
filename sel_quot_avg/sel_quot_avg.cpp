/*
 * Masked quotient sweep.
 *
 * Walks the column-major matrices row by row, stride n, and adds each
 * selected quotient into its sum one at a time. The walk is the order of the
 * additions, which fixes the rounding of both sums.
 */
#include "sel_quot_avg.h"

sel_quot_sums sel_quot_sweep(uint64_t n, const double *A, const double *B,
                             const double *C, const uint8_t *M)
{
    sel_quot_sums s = {0.0, 0.0, 0.0};
    for (uint64_t r = 0; r < n; ++r) {
        for (uint64_t c = 0; c < n; ++c) {
            const uint64_t p = r + c * n;
            if (M[p] != 0) {
                s.count = s.count + 1.0;
                const double q = C[p];
                s.sum_a = s.sum_a + A[p] / q;
                s.sum_b = s.sum_b + B[p] / q;
            }
        }
    }
    return s;
}
