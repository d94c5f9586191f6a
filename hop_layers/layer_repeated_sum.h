/*
 * The sequential sum of many equal terms, in closed form.
 *
 * s = +0.0; then count times s = s + x, each addition rounded to nearest
 * (ties to even). That is the sum the full search makes for a target whose
 * counted paths all have the same exact length x, in whatever order it
 * reaches them; layer_repeated_sum gives its bits in O(64) steps instead of
 * count additions. See layer_repeated_sum.cpp for the proof.
 */
#ifndef TOOLBOX_LAYER_REPEATED_SUM_H
#define TOOLBOX_LAYER_REPEATED_SUM_H

#include <stdint.h>

/* The bits of the sum above, x any double but NaN. *saturated is set when
 * some addition of a nonzero x left a finite sum unchanged (from there on
 * it never changes again), else cleared. */
double layer_repeated_sum(double x, uint64_t count, bool *saturated);

/* The same, starting from s instead of +0.0: s and x of one sign (s may be
 * +-Inf), |s| >= |x| > 0. */
double layer_repeated_sum_from(double s, double x, uint64_t count, bool *saturated);

#endif
