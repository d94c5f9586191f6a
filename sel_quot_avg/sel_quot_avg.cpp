/*
 * Masked quotient sweep.
 *
 * The two sums add the selected quotients row by row (r outer, c inner), one
 * addition at a time: that order fixes the rounding, so it is part of the
 * result. The data are column-major, so walking them in that order touches a
 * new cache line, and mostly a new page, at every step (the strided
 * reference below). The fast sweep keeps the order of the additions and
 * changes only the order of the reads:
 *
 *   1. For a band of up to 64 rows, count the selected entries of each row
 *      and keep one mask word per column (one pass over the band's mask
 *      bytes, 64 bytes per column).
 *   2. Cut the band into pieces of whole rows whose selected entries fit the
 *      quotient buffer (a row with more than fit is cut into column ranges).
 *   3. Walk the piece column by column; in each column read A, B and C at the
 *      selected rows only, divide, and append each quotient to its row's run
 *      in the buffer. The runs lie one after the other in row order, and
 *      within a run the quotients arrive in column order. The lines that a
 *      column a few steps ahead selects are prefetched meanwhile. A sparse
 *      piece first lists, without a branch, the columns that select
 *      anything, and walks only those.
 *   4. Add the buffer from start to end into the two sums: exactly the
 *      additions of the row-by-row walk, in its order.
 *
 * Why it is fast: each visit to a column reads several rows of it at once,
 * so the page and cache-line misses are shared by the rows of a piece, and
 * they are started early; a band without selections costs one pass over its
 * mask bytes, and an unselected entry costs nothing beyond its byte. Only
 * selected entries reach the buffer, so a half-selected mask fits twice as
 * many rows per piece as a full one. (Dividing every entry of a dense piece
 * without a branch, with +0.0 for unselected entries, measured slower here:
 * its pieces hold fewer rows, and the reads are what the sweep waits for;
 * so did branch-free variants of the loop over a column's selected rows.)
 *
 * A, B and C are read only where M selects, M only within its first n*n
 * bytes. No heap memory, no threads.
 */
#include "sel_quot_avg.h"

#include "add_in_order.h"

#include <emmintrin.h>
#if defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
#endif

sel_quot_sums sel_quot_sweep_strided(uint64_t n, const double *A, const double *B,
                                     const double *C, const uint8_t *M)
{
    sel_quot_sums s = {0.0, 0.0, 0.0};
    for (uint64_t r = 0; r < n; ++r) {
        for (uint64_t c = 0; c < n; ++c) {
            const uint64_t p = r + c * n;
            if (M[p] != 0) {
                s.count = s.count + 1.0;
                const double q = C[p];
                s.sum_a = add_in_order(s.sum_a, A[p] / q);
                s.sum_b = add_in_order(s.sum_b, B[p] / q);
            }
        }
    }
    return s;
}

/* Rows per band: one 64-bit mask word per column. */
#define BAND_ROWS 64u

/* How many columns ahead a dense piece, and the band scan, prefetch. */
#define PREFETCH_COLUMNS 16u

/* What the pieces of one band share. */
struct sweep_band {
    uint64_t n;
    const double *A, *B, *C;
    const uint8_t *M;
    uint64_t r0, h;       /* first row, and rows (at most BAND_ROWS) */
    uint64_t *mask;       /* mask words of columns 0 .. cached - 1; the other
                           * columns read theirs from M when needed */
    uint64_t cached;
};

/* Bit j set when the mask byte col[j] is nonzero, for j < h (h <= 64). col
 * points into a column of M at the band's first row, and the band's h rows
 * lie within that column. */
static inline uint64_t band_column_mask(const uint8_t *col, uint64_t h)
{
    if (h == BAND_ROWS) {
        const __m128i zero = _mm_setzero_si128();
        const uint64_t z0 = (uint32_t)_mm_movemask_epi8(
            _mm_cmpeq_epi8(_mm_loadu_si128((const __m128i *)(col + 0)), zero));
        const uint64_t z1 = (uint32_t)_mm_movemask_epi8(
            _mm_cmpeq_epi8(_mm_loadu_si128((const __m128i *)(col + 16)), zero));
        const uint64_t z2 = (uint32_t)_mm_movemask_epi8(
            _mm_cmpeq_epi8(_mm_loadu_si128((const __m128i *)(col + 32)), zero));
        const uint64_t z3 = (uint32_t)_mm_movemask_epi8(
            _mm_cmpeq_epi8(_mm_loadu_si128((const __m128i *)(col + 48)), zero));
        return ~(z0 | z1 << 16 | z2 << 32 | z3 << 48);
    }
    uint64_t m = 0;
    for (uint64_t j = 0; j < h; ++j)
        m |= (uint64_t)(col[j] != 0) << j;
    return m;
}

/* The mask word of column c of the band. */
static inline uint64_t band_mask_of(const sweep_band *b, uint64_t c)
{
    return c < b->cached ? b->mask[c] : band_column_mask(b->M + b->r0 + c * b->n, b->h);
}

/* Index of the lowest and of the highest set bit of m (m nonzero). */
#if defined(_MSC_VER) && !defined(__clang__)
static inline uint64_t lowest_bit(uint64_t m)
{
    unsigned long i;
    _BitScanForward64(&i, m);
    return i;
}
static inline uint64_t highest_bit(uint64_t m)
{
    unsigned long i;
    _BitScanReverse64(&i, m);
    return i;
}
#else
static inline uint64_t lowest_bit(uint64_t m) { return (uint64_t)__builtin_ctzll(m); }
static inline uint64_t highest_bit(uint64_t m) { return 63u - (uint64_t)__builtin_clzll(m); }
#endif

/* Helpers that only prefetch must be inlined: a prefetch changes no value,
 * so GCC takes a function made of prefetches alone for one without effect
 * and drops its calls. */
#if defined(__GNUC__)
#define PREFETCH_HELPER static inline __attribute__((always_inline))
#elif defined(_MSC_VER)
#define PREFETCH_HELPER static __forceinline
#else
#define PREFETCH_HELPER static inline
#endif

/* Starts loading the mask bytes of column c of the band. */
PREFETCH_HELPER void prefetch_band_mask(const sweep_band *b, uint64_t c)
{
    const uint8_t *col = b->M + b->r0 + c * b->n;
    _mm_prefetch((const char *)col, _MM_HINT_T0);
    _mm_prefetch((const char *)(col + b->h - 1), _MM_HINT_T0);
}

/* Step 1: row_count[j] = selected entries of row r0 + j, j < h; and the mask
 * words of the cached columns. */
static void scan_band(const sweep_band *b, uint64_t *row_count)
{
    const uint64_t n = b->n, h = b->h;
    if (h < BAND_ROWS) {
        for (uint64_t j = 0; j < h; ++j)
            row_count[j] = 0;
        for (uint64_t c = 0; c < n; ++c) {
            const uint8_t *col = b->M + b->r0 + c * n;
            for (uint64_t j = 0; j < h; ++j)
                row_count[j] += col[j] != 0;
            if (c < b->cached)
                b->mask[c] = band_column_mask(col, h);
        }
        return;
    }
    /* Byte counters of zero bytes per row, 16 rows to a register, emptied
     * into row_zeros before they can wrap (every 255 columns). */
    uint64_t row_zeros[BAND_ROWS];
    for (uint64_t j = 0; j < BAND_ROWS; ++j)
        row_zeros[j] = 0;
    const __m128i zero = _mm_setzero_si128();
    uint64_t c = 0;
    while (c < n) {
        const uint64_t stop = n - c > 255 ? c + 255 : n;
        __m128i z0 = zero, z1 = zero, z2 = zero, z3 = zero;
        for (; c < stop; ++c) {
            const uint8_t *col = b->M + b->r0 + c * n;
            if (c + PREFETCH_COLUMNS < n)
                prefetch_band_mask(b, c + PREFETCH_COLUMNS);
            const __m128i e0 = _mm_cmpeq_epi8(_mm_loadu_si128((const __m128i *)(col + 0)), zero);
            const __m128i e1 = _mm_cmpeq_epi8(_mm_loadu_si128((const __m128i *)(col + 16)), zero);
            const __m128i e2 = _mm_cmpeq_epi8(_mm_loadu_si128((const __m128i *)(col + 32)), zero);
            const __m128i e3 = _mm_cmpeq_epi8(_mm_loadu_si128((const __m128i *)(col + 48)), zero);
            z0 = _mm_sub_epi8(z0, e0);
            z1 = _mm_sub_epi8(z1, e1);
            z2 = _mm_sub_epi8(z2, e2);
            z3 = _mm_sub_epi8(z3, e3);
            if (c < b->cached)
                b->mask[c] = ~((uint64_t)(uint32_t)_mm_movemask_epi8(e0) |
                               (uint64_t)(uint32_t)_mm_movemask_epi8(e1) << 16 |
                               (uint64_t)(uint32_t)_mm_movemask_epi8(e2) << 32 |
                               (uint64_t)(uint32_t)_mm_movemask_epi8(e3) << 48);
        }
        uint8_t bytes[BAND_ROWS];
        _mm_storeu_si128((__m128i *)(bytes + 0), z0);
        _mm_storeu_si128((__m128i *)(bytes + 16), z1);
        _mm_storeu_si128((__m128i *)(bytes + 32), z2);
        _mm_storeu_si128((__m128i *)(bytes + 48), z3);
        for (uint64_t j = 0; j < BAND_ROWS; ++j)
            row_zeros[j] += bytes[j];
    }
    for (uint64_t j = 0; j < BAND_ROWS; ++j)
        row_count[j] = n - row_zeros[j];
}

/* Prefetches the lines of A, B and C at the first and last row that mask
 * word m (nonzero) selects in the column whose piece rows start at position
 * `at`. */
PREFETCH_HELPER void prefetch_selected(const sweep_band *b, uint64_t at, uint64_t m)
{
    const uint64_t first = at + lowest_bit(m);
    const uint64_t last = at + highest_bit(m);
    _mm_prefetch((const char *)(b->A + first), _MM_HINT_T0);
    _mm_prefetch((const char *)(b->B + first), _MM_HINT_T0);
    _mm_prefetch((const char *)(b->C + first), _MM_HINT_T0);
    _mm_prefetch((const char *)(b->A + last), _MM_HINT_T0);
    _mm_prefetch((const char *)(b->B + last), _MM_HINT_T0);
    _mm_prefetch((const char *)(b->C + last), _MM_HINT_T0);
}

/* The quotients of the rows that mask word m selects in one column (bit i:
 * position base + i, piece row i), each appended to its row's run; cursor[i]
 * is where the next quotient of piece row i goes. */
static inline void gather_column(const sweep_band *b, uint64_t base, uint64_t m,
                                 uint64_t *cursor, double *quot_a, double *quot_b)
{
    /* Local copies: the stores below could otherwise alias b's members. */
    const double *A = b->A, *B = b->B, *C = b->C;
    while (m != 0) {
        const uint64_t i = lowest_bit(m);
        m &= m - 1;
        const uint64_t p = base + i;
        const double q = C[p];
        const uint64_t k = cursor[i]++;
        quot_a[k] = A[p] / q;
        quot_b[k] = B[p] / q;
    }
}

/* Bits of a piece's `rows` rows in its shifted mask words. */
static inline uint64_t rows_keep(uint64_t rows)
{
    return rows == 64 ? ~(uint64_t)0 : ((uint64_t)1 << rows) - 1;
}

/* The mask word of column c for the piece whose first row is band row j0:
 * bit i is piece row i. */
static inline uint64_t piece_mask_of(const sweep_band *b, uint64_t c, uint64_t j0, uint64_t keep)
{
    return (band_mask_of(b, c) >> j0) & keep;
}

/*
 * Step 3 for a dense piece (band rows j0 .. j0 + rows - 1, columns
 * c0 .. c1 - 1): column by column, a loop over the selected rows. The mask
 * words are read PREFETCH_COLUMNS columns ahead into a ring, and the lines
 * of A, B and C that they select are prefetched then: the walk jumps to a
 * new page at every column, so each column's misses are started early.
 */
static void gather_piece(const sweep_band *b, uint64_t j0, uint64_t rows, uint64_t c0,
                         uint64_t c1, double *quot_a, double *quot_b, uint64_t *cursor)
{
    const uint64_t n = b->n, keep = rows_keep(rows), row0 = b->r0 + j0;
    uint64_t ring[PREFETCH_COLUMNS];
    for (uint64_t c = c0; c < c1 && c < c0 + PREFETCH_COLUMNS; ++c)
        ring[c % PREFETCH_COLUMNS] = piece_mask_of(b, c, j0, keep);
    for (uint64_t c = c0; c < c1; ++c) {
        const uint64_t m = ring[c % PREFETCH_COLUMNS];
        const uint64_t cf = c + PREFETCH_COLUMNS;
        if (cf < c1) {
            const uint64_t cm = cf + PREFETCH_COLUMNS;
            if (cm < c1 && cm >= b->cached)
                prefetch_band_mask(b, cm);
            const uint64_t mf = piece_mask_of(b, cf, j0, keep);
            ring[cf % PREFETCH_COLUMNS] = mf;
            if (mf != 0)
                prefetch_selected(b, row0 + cf * n, mf);
        }
        gather_column(b, row0 + c * n, m, cursor, quot_a, quot_b);
    }
}

/* Columns that one round of a sparse piece lists, and how many listed
 * columns ahead of the one it gathers it prefetches. */
#define SPARSE_ROUND 512u
#define SPARSE_AHEAD 16u

/*
 * Step 3 for a sparse piece (fewer selected entries than columns). Most
 * columns then select nothing, and whether one does is a coin toss for a
 * branch. So each round first lists the columns that select something,
 * without a branch (every column is written to the list, only a selecting
 * one advances it), and then gathers the listed columns, prefetching a few
 * listed columns ahead.
 */
static void gather_sparse_piece(const sweep_band *b, uint64_t j0, uint64_t rows, uint64_t c0,
                                uint64_t c1, double *quot_a, double *quot_b, uint64_t *cursor)
{
    const uint64_t n = b->n, keep = rows_keep(rows), row0 = b->r0 + j0;
    uint64_t listed_column[SPARSE_ROUND], listed_word[SPARSE_ROUND];
    for (uint64_t c = c0; c < c1;) {
        const uint64_t stop = c1 - c > SPARSE_ROUND ? c + SPARSE_ROUND : c1;
        uint64_t k = 0;
        for (; c < stop; ++c) {
            const uint64_t cm = c + PREFETCH_COLUMNS;
            if (cm < c1 && cm >= b->cached)
                prefetch_band_mask(b, cm);
            const uint64_t w = piece_mask_of(b, c, j0, keep);
            listed_column[k] = c;
            listed_word[k] = w;
            k += w != 0;
        }
        for (uint64_t t = 0; t < k && t < SPARSE_AHEAD; ++t)
            prefetch_selected(b, row0 + listed_column[t] * n, listed_word[t]);
        for (uint64_t t = 0; t < k; ++t) {
            if (t + SPARSE_AHEAD < k)
                prefetch_selected(b, row0 + listed_column[t + SPARSE_AHEAD] * n,
                                  listed_word[t + SPARSE_AHEAD]);
            gather_column(b, row0 + listed_column[t] * n, listed_word[t], cursor, quot_a, quot_b);
        }
    }
}

/* Step 4: the buffer's quotients, in order, one addition at a time. */
static void add_quotients(sel_quot_sums *s, const double *quot_a, const double *quot_b,
                          uint64_t count)
{
    double sa = s->sum_a, sb = s->sum_b;
    for (uint64_t k = 0; k < count; ++k) {
        sa = add_in_order(sa, quot_a[k]);
        sb = add_in_order(sb, quot_b[k]);
    }
    s->sum_a = sa;
    s->sum_b = sb;
}

sel_quot_sums sel_quot_sweep_banded(uint64_t n, const double *A, const double *B,
                                    const double *C, const uint8_t *M,
                                    double *quot_a, double *quot_b, uint64_t quot_capacity,
                                    uint64_t *mask_words, uint64_t mask_capacity)
{
    if (quot_capacity == 0)
        return sel_quot_sweep_strided(n, A, B, C, M);
    sel_quot_sums s = {0.0, 0.0, 0.0};
    /* The count as an integer: it never exceeds n*n < 2^53 (the mask has
     * n*n bytes in a 48-bit address space), so converting it at the end
     * gives the same double as adding 1.0 per selected entry. */
    uint64_t selected = 0;
    uint64_t row_count[BAND_ROWS];
    uint64_t cursor[BAND_ROWS];
    sweep_band b = {n, A, B, C, M, 0, 0, mask_words, n < mask_capacity ? n : mask_capacity};
    for (uint64_t r0 = 0; r0 < n; r0 += BAND_ROWS) {
        b.r0 = r0;
        b.h = n - r0 < BAND_ROWS ? n - r0 : BAND_ROWS;
        scan_band(&b, row_count);
        uint64_t j = 0;
        while (j < b.h) {
            if (row_count[j] > quot_capacity) {
                /* A row with more selections than fit: column ranges of
                 * `quot_capacity` columns, each holding at most that many. */
                for (uint64_t c0 = 0; c0 < n; c0 += quot_capacity) {
                    const uint64_t c1 = n - c0 > quot_capacity ? c0 + quot_capacity : n;
                    cursor[0] = 0;
                    gather_piece(&b, j, 1, c0, c1, quot_a, quot_b, cursor);
                    add_quotients(&s, quot_a, quot_b, cursor[0]);
                }
                selected += row_count[j];
                ++j;
                continue;
            }
            /* As many whole rows as fit; each row's run starts where the
             * previous row's ends. */
            uint64_t total = 0, j1 = j;
            while (j1 < b.h && row_count[j1] <= quot_capacity - total) {
                cursor[j1 - j] = total;
                total += row_count[j1];
                ++j1;
            }
            if (total > 0) {
                if (total < n)
                    gather_sparse_piece(&b, j, j1 - j, 0, n, quot_a, quot_b, cursor);
                else
                    gather_piece(&b, j, j1 - j, 0, n, quot_a, quot_b, cursor);
                add_quotients(&s, quot_a, quot_b, total);
            }
            selected += total;
            j = j1;
        }
    }
    s.count = (double)selected;
    return s;
}

sel_quot_sums sel_quot_sweep(uint64_t n, const double *A, const double *B,
                             const double *C, const uint8_t *M)
{
    double quot_a[SEL_QUOT_BUFFER_PAIRS];
    double quot_b[SEL_QUOT_BUFFER_PAIRS];
    uint64_t mask_words[SEL_QUOT_MASK_WORDS];
    return sel_quot_sweep_banded(n, A, B, C, M, quot_a, quot_b, SEL_QUOT_BUFFER_PAIRS,
                                 mask_words, SEL_QUOT_MASK_WORDS);
}
