/*
 * Masked quotient sums: the kernel of sel_quot_avg, plain arrays only.
 */
#ifndef TOOLBOX_SEL_QUOT_AVG_H
#define TOOLBOX_SEL_QUOT_AVG_H

#include <stdint.h>

/* The two sums of quotients over the selected entries, and their count (a
 * double that grows by 1.0 per selected entry). */
struct sel_quot_sums {
    double sum_a;
    double sum_b;
    double count;
};

/*
 * Sums A(r,c)/C(r,c) and B(r,c)/C(r,c) over the entries (r,c) with
 * M(r,c) != 0, all four read as n-by-n column-major matrices.
 *
 * The quotients are added row by row (r outer, c inner), each rounded to
 * double before it is added: that order is part of the result. A, B and C are
 * read only at selected entries.
 */
sel_quot_sums sel_quot_sweep(uint64_t n, const double *A, const double *B,
                             const double *C, const uint8_t *M);

#endif
