/*
 * Masked quotient sums: the kernel of sel_quot_avg, plain arrays only.
 */
#ifndef TOOLBOX_SEL_QUOT_AVG_H
#define TOOLBOX_SEL_QUOT_AVG_H

#include <stdint.h>

#include "team.h"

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
 * read only at selected entries, M only within its first n*n bytes.
 *
 * sel_quot_sweep is the fast sweep (what the module calls); it keeps its
 * mask words, SEL_QUOT_MASK_WORDS of them, and about 8 KiB more on the stack.
 */
sel_quot_sums sel_quot_sweep(uint64_t n, const double *A, const double *B, const double *C,
                             const uint8_t *M);

/* The plain strided walk, row by row with stride n: the reference that the
 * fast sweep must match bit for bit. */
sel_quot_sums sel_quot_sweep_strided(uint64_t n, const double *A, const double *B, const double *C,
                                     const uint8_t *M);

/* The fast sweep with the caller's mask words: mask_words holds
 * mask_capacity words (any number, 0 included); columns past them read their
 * mask bytes from M each time. sel_quot_sweep calls it with words on its
 * stack; tests call it with few to reach the columns past the cached ones. */
sel_quot_sums sel_quot_sweep_cached(uint64_t n, const double *A, const double *B, const double *C,
                                    const uint8_t *M, uint64_t *mask_words, uint64_t mask_capacity);

/*
 * The caller's scratch for the team sweep (any contents):
 *   rows: SEL_QUOT_ROW_DOUBLES doubles per row (n rows);
 *   counts: sel_quot_count_slots(n) counts, or null;
 *   listed: 2 * listed_capacity (row, column) pairs, or null.
 * With counts and a list, a mask that selects at most listed_capacity
 * entries is first listed and the sweep then reads only the listed entries
 * (a sparse mask); otherwise the bands are read from M (a dense one).
 */
struct sel_quot_scratch {
    double *rows;
    uint64_t *counts;
    uint32_t *listed;
    uint64_t listed_capacity;
};

/*
 * The same sums on a team of `threads` threads (1: the calling thread
 * alone), the same bits as sel_quot_sweep whatever the team size and
 * whichever path the mask takes. ts, null or from team_stop_init, stops the
 * sweep early: then false is returned and *out is not written.
 */
bool sel_quot_sweep_team(uint64_t n, const double *A, const double *B, const double *C, const uint8_t *M,
                         const sel_quot_scratch *scratch, uint64_t threads, team_stop *ts,
                         sel_quot_sums *out);

/* The counts the team sweep's listing needs for side n. */
uint64_t sel_quot_count_slots(uint64_t n);

/* The list the module takes: room for a sixteenth of the entries (a mask
 * denser than that is read band by band from M). */
static inline uint64_t sel_quot_listed_capacity(uint64_t n) { return n * n / 16; }

/* Scratch doubles per row of the team sweep. */
#define SEL_QUOT_ROW_DOUBLES 24u

/* Rows of one work item of the team sweep (a band). */
#define SEL_QUOT_BAND_ROWS 64u

/* Entries (mask bytes) per thread below which another thread costs more
 * than it saves: a few tens of microseconds of the sweep. */
#define SEL_QUOT_MIN_ENTRIES_PER_THREAD (1u << 16)

/* One mask word (64 rows of one column) per column up to this many columns:
 * 32 KiB. */
#define SEL_QUOT_MASK_WORDS 4096u

#endif
