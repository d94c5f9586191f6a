/*
 * sparse_lookup.h: one entry of a sparse matrix by bisection, for the
 * kernels that read link weights from a sparse W (plain C++, no host calls).
 */
#ifndef TOOLBOX_HOST_SPARSE_LOOKUP_H
#define TOOLBOX_HOST_SPARSE_LOOKUP_H

#include <stdint.h>

/* W(k, x) of a sparse W in compressed columns (Wir, Wjc, Wpr) whose rows
 * ascend strictly in each column; 0 where nothing is stored. */
static inline double sparse_entry(const uint64_t *Wir, const uint64_t *Wjc, const double *Wpr, uint64_t k,
                                  uint64_t x)
{
    uint64_t lo = Wjc[x], hi = Wjc[x + 1];
    while (lo < hi) {
        const uint64_t mid = lo + (hi - lo) / 2;
        if (Wir[mid] < k)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo < Wjc[x + 1] && Wir[lo] == k ? Wpr[lo] : 0.0;
}

#endif
