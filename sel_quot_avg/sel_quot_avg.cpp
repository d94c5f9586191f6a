/*
 * Masked quotient sweep.
 *
 * The two sums add the selected quotients row by row (r outer, c inner), one
 * addition at a time: that order fixes the rounding, so it is part of the
 * result. The data are column-major, so walking them in that order touches a
 * new cache line, and mostly a new page, at every step (the strided
 * reference below). Buffering the quotients of a band of rows to add them
 * later in row order needs, at half selected and n = 4,000, 16 KiB per row of
 * the band: far more than a few KiB of stack can hold. So the fast sweep does
 * not buffer quotients; it reads a band of 64 rows column by column, once,
 * and proves from what it saw that the row-by-row additions come out as it
 * predicts.
 *
 * Why the additions can be predicted. Let the running sum s lie in the binade
 * [2^f, 2^(f+1)) (or its negative), where the doubles are the multiples of
 * u = 2^(f-52). Adding a quotient q to s rounds s + q to the nearest multiple
 * of u as long as s + q stays in that binade; since s is itself a multiple of
 * u, the result is s + z, z being q rounded to the nearest multiple of u.
 * That z does not depend on s, unless q lies exactly halfway between two
 * multiples (a tie, which rounds to even and so depends on s). So within a
 * binade the sequential sum is s0 + z1 + z2 + ..., each z exact, in any
 * order of reading.
 *
 * The pass. For the band, f is taken from the running sum at its start (one
 * f per sum). For each selected entry, read column by column, the pass
 * computes q, then z = (K + q) - K with K = 1.5 * 2^f, and err = q - z. For
 * |q| < 2^(f-2), K + q lies in K's binade, so the rounding of K + q is the
 * rounding of q to a multiple of u, the subtraction is exact (Sterbenz), and
 * err, the error of one rounded addition, is exact too; err = +-u/2 is a
 * tie. Per row and per sum it keeps P, the running total of the z's in
 * column order (the row's order), its minimum and maximum over the row (0
 * included), and W, the largest of |q| and |err| * 2^51 (a tie gives
 * |err| * 2^51 = 2^(f-2)).
 *
 * The check. Then, row by row in order, with S the exact sum before the row:
 * the row's additions give S + P if W < 2^(f-2) (no tie, no large q) and
 * every S + (running P) lies in [2^f + u, 2^(f+1) - u] (mirrored for a
 * negative S). Proof, by induction over the row's entries: the sum before an
 * entry is S + P' (a multiple of u inside the binade); the exact s + q lies
 * within u/2 of S + P' + z, which is in [2^f + u, 2^(f+1) - u], so s + q is
 * inside the binade and rounds to S + P' + z, the unique multiple of u within
 * u/2 of it. P' is exact as computed: its exact value is a difference of two
 * points of the interval, below 2^f in magnitude. (Had a running P ever been
 * rounded, its exact value would exceed 2^(f+1) in magnitude, and so would
 * the rounded one, failing the check. All the values compared are multiples
 * of u, so the rounded sums S + min and S + max fail the check exactly when
 * the exact ones do.) A NaN or infinite quotient makes P NaN or infinite and
 * fails the check. A sum that is NaN stays that NaN whatever is added to it
 * (the sum is the first operand), so such a row always passes; one that is
 * infinite stays so as long as P is finite (no NaN and no infinite
 * quotient). A row that fails (it crosses a power of 2, meets a tie, a NaN
 * or an infinity, or the sum is 0) is added by the exact walk along that row
 * alone; if the sum has changed binade by then, the rest of the band is read
 * again with the new f. The pass stops early at the row where the sum's
 * recent growth says it will next reach a power of 2, so that little is read
 * twice.
 *
 * Why it is fast: A, B, C and M are read once, band by band, 512 bytes of
 * each column at a time, the lines that a column a few steps ahead selects
 * prefetched meanwhile; the divisions and the bookkeeping of each entry are
 * independent of each other (the only chains are per row), and the row
 * checks cost a few operations per row. Its mask words, one per column of
 * the band, let the walks and a second reading skip the mask bytes. About
 * 40 KiB of stack in all (32 KiB of them mask words), no heap, no threads.
 *
 * A, B and C are read only where M selects, M only within its first n*n
 * bytes.
 */
#include "sel_quot_avg.h"

#include "add_in_order.h"

#include <string.h>

#include "compiler.h"
#include "team_loop.h"

/* SSE2 where the target has it (every x86-64), unless TOOLBOX_NO_SIMD asks
 * for the scalar path, which the other machines (64-bit ARM) build. Both
 * paths do the same IEEE operations on the same operands in the same order,
 * lane by lane, so they give the same bits: the tests build both on x86 and
 * compare them. */
#if TOOLBOX_HAVE_SSE2
#define SEL_QUOT_SSE2 1
#else
#define SEL_QUOT_SSE2 0
#endif

sel_quot_sums sel_quot_sweep_strided(uint64_t n, const double *A, const double *B, const double *C,
                                     const uint8_t *M)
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

/*
 * Pairs of doubles: lane 0 belongs to the first sum (A/C), lane 1 to the
 * second (B/C). Each operation works lane by lane, each lane rounded on its
 * own, exactly as the scalar operation of the same name would; min and max
 * are those of SSE2, the second operand when the first is not strictly
 * less (greater), so a NaN in either gives the second.
 */
#if SEL_QUOT_SSE2
typedef __m128d dpair;
static inline dpair pair_of(double lane0, double lane1) { return _mm_set_pd(lane1, lane0); }
static inline dpair pair_splat(double x) { return _mm_set1_pd(x); }
static inline dpair pair_add(dpair a, dpair b) { return _mm_add_pd(a, b); }
static inline dpair pair_sub(dpair a, dpair b) { return _mm_sub_pd(a, b); }
static inline dpair pair_mul(dpair a, dpair b) { return _mm_mul_pd(a, b); }
static inline dpair pair_div(dpair a, dpair b) { return _mm_div_pd(a, b); }
static inline dpair pair_min(dpair a, dpair b) { return _mm_min_pd(a, b); }
static inline dpair pair_max(dpair a, dpair b) { return _mm_max_pd(a, b); }
/* |a|: the sign bit cleared, NaNs kept as they are. */
static inline dpair pair_abs(dpair a)
{
    return _mm_and_pd(a, _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffffLL)));
}
static inline void pair_store(double out[2], dpair a) { _mm_storeu_pd(out, a); }

/* s + q in both lanes, s the first operand of the machine's addition (which
 * NaN comes out when both are NaN), as add_in_order does for one. */
static inline dpair add_pair_in_order(dpair s, dpair q)
{
#if defined(__GNUC__) && defined(__x86_64__)
    __asm__("addpd %1, %0" : "+x"(s) : "xm"(q));
    return s;
#else
    return _mm_add_pd(s, q);
#endif
}
#else
struct dpair {
    double lane[2];
};
static inline dpair pair_of(double lane0, double lane1)
{
    const dpair r = {{lane0, lane1}};
    return r;
}
static inline dpair pair_splat(double x) { return pair_of(x, x); }
static inline dpair pair_add(dpair a, dpair b)
{
    return pair_of(a.lane[0] + b.lane[0], a.lane[1] + b.lane[1]);
}
static inline dpair pair_sub(dpair a, dpair b)
{
    return pair_of(a.lane[0] - b.lane[0], a.lane[1] - b.lane[1]);
}
static inline dpair pair_mul(dpair a, dpair b)
{
    return pair_of(a.lane[0] * b.lane[0], a.lane[1] * b.lane[1]);
}
/* The quotients reach the sums: their NaNs are x86-64's (div_in_order). */
static inline dpair pair_div(dpair a, dpair b)
{
    return pair_of(div_in_order(a.lane[0], b.lane[0]), div_in_order(a.lane[1], b.lane[1]));
}
static inline double lane_min(double a, double b) { return a < b ? a : b; }
static inline double lane_max(double a, double b) { return a > b ? a : b; }
static inline dpair pair_min(dpair a, dpair b)
{
    return pair_of(lane_min(a.lane[0], b.lane[0]), lane_min(a.lane[1], b.lane[1]));
}
static inline dpair pair_max(dpair a, dpair b)
{
    return pair_of(lane_max(a.lane[0], b.lane[0]), lane_max(a.lane[1], b.lane[1]));
}
static inline double lane_abs(double x)
{
    uint64_t bits;
    memcpy(&bits, &x, sizeof bits);
    bits &= 0x7fffffffffffffffu;
    memcpy(&x, &bits, sizeof x);
    return x;
}
static inline dpair pair_abs(dpair a) { return pair_of(lane_abs(a.lane[0]), lane_abs(a.lane[1])); }
static inline void pair_store(double out[2], dpair a)
{
    out[0] = a.lane[0];
    out[1] = a.lane[1];
}
static inline dpair add_pair_in_order(dpair s, dpair q)
{
    return pair_of(add_in_order(s.lane[0], q.lane[0]), add_in_order(s.lane[1], q.lane[1]));
}
#endif

/* A(p)/C(p) and B(p)/C(p), one division of the pair (each lane rounded on
 * its own, as two scalar divisions). */
static inline dpair quotients_at(const double *A, const double *B, const double *C, uint64_t p)
{
    return pair_div(pair_of(A[p], B[p]), pair_splat(C[p]));
}

/* Index of the lowest set bit of m (m nonzero), and the number of set bits. */
static inline uint64_t lowest_bit(uint64_t m) { return (uint64_t)toolbox_ctz64(m); }
static inline uint64_t bit_count(uint64_t m) { return (uint64_t)toolbox_popcount64(m); }

/* Starts loading the cache line of p (a hint: it changes no value). */
#define PREFETCH(p) toolbox_prefetch((const void *)(p))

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

/* Rows per band: one 64-bit mask word per column. */
#define BAND_ROWS 64u

/* How many selecting columns ahead a pass takes their mask words and
 * prefetches the lines they select, and how many columns ahead the mask
 * bytes are prefetched. (The lines come from memory a page apart; 16 left
 * the sweep waiting on them.) */
#define PREFETCH_COLUMNS 64u
#define MASK_AHEAD 32u

/* 2^e as a double, for -1022 <= e <= 1023. */
static inline double pow2(int e)
{
    const uint64_t bits = (uint64_t)(e + 1023) << 52;
    double x;
    memcpy(&x, &bits, sizeof x);
    return x;
}

/* What one sum is at the start of a pass, and what the check needs of it. */
enum sum_kind { SUM_UNCHECKABLE, SUM_BINADE, SUM_INFINITE, SUM_NAN };
struct sum_binade {
    int kind;
    int f;            /* SUM_BINADE: 2^f <= |s| < 2^(f+1) */
    double K;         /* 1.5 * 2^f, the offset that rounds q to a multiple of u */
    double limit;     /* 2^(f-2): |q| and |err| * 2^51 stay below it */
    double low, high; /* 2^f + u and 2^(f+1) - u */
};

static sum_binade binade_of(double s)
{
    uint64_t bits;
    memcpy(&bits, &s, sizeof bits);
    const int biased = (int)((bits >> 52) & 0x7ff);
    sum_binade b = {SUM_UNCHECKABLE, 0, 1.5, 0.25, 0.0, 0.0};
    if (biased == 0x7ff) {
        b.kind = (bits << 12) != 0 ? SUM_NAN : SUM_INFINITE;
        return b;
    }
    /* Zero, and sums so small or large that u or 2^(f+1) would leave the
     * normal range, take the exact walk. */
    const int f = biased - 1023;
    if (biased == 0 || f < -960 || f >= 960) return b;
    b.kind = SUM_BINADE;
    b.f = f;
    b.K = 1.5 * pow2(f);
    b.limit = pow2(f - 2);
    b.low = pow2(f) + pow2(f - 52);
    b.high = pow2(f + 1) - pow2(f - 52);
    return b;
}

/* What a pass keeps per row of its band, both sums in the two lanes. */
struct row_stats {
    dpair total;   /* P: the z's of the row, added in column order */
    dpair lowest;  /* least running P, 0 included */
    dpair highest; /* greatest running P, 0 included */
    dpair worst;   /* greatest of |q| and |err| * 2^51 */
};

/* Whether one sum, s before the row, comes out as s + P (see the top). */
static bool row_adds_as_predicted(const sum_binade *b, double s, double total, double lowest,
                                  double highest, double worst)
{
    switch (b->kind) {
    case SUM_NAN:
        return true;
    case SUM_INFINITE:
        return total - total == 0.0; /* P finite */
    case SUM_BINADE:
        if (!(worst < b->limit)) return false;
        if (s > 0.0) return s + lowest >= b->low && s + highest <= b->high;
        return s + highest <= -b->low && s + lowest >= -b->high;
    default:
        return false;
    }
}

/* What the passes of one band share. */
struct sweep_band {
    uint64_t n;
    const double *A, *B, *C;
    const uint8_t *M;
    uint64_t r0, h;  /* first row, and rows (at most BAND_ROWS) */
    uint64_t *words; /* mask words of columns 0 .. cached - 1 */
    uint64_t cached;
};

/* Bit j set when the mask byte col[j] is nonzero, for j < h (h <= 64). col
 * points into a column of M at the band's first row, and the band's h rows
 * lie within that column. */
static inline uint64_t band_column_mask(const uint8_t *col, uint64_t h)
{
#if SEL_QUOT_SSE2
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
#else
    if (h == BAND_ROWS) {
        /* Eight bytes at a time: the top bit of each byte of t is set when
         * the byte is nonzero (the low seven bits plus 0x7f carry into the
         * top bit unless they are all zero; the top bit itself is or-ed in),
         * and the multiplication gathers those eight bits into the top byte,
         * byte j of the word (little-endian) to bit j. */
        uint64_t m = 0;
        for (unsigned k = 0; k < BAND_ROWS / 8; ++k) {
            uint64_t w;
            memcpy(&w, col + 8 * k, sizeof w);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
            w = (w >> 56) | (w >> 40 & 0xff00u) | (w >> 24 & 0xff0000u) | (w >> 8 & 0xff000000u) |
                (w << 8 & 0xff00000000u) | (w << 24 & 0xff0000000000u) | (w << 40 & 0xff000000000000u) |
                w << 56;
#endif
            const uint64_t low7 = 0x7f7f7f7f7f7f7f7fu;
            const uint64_t t = (((w & low7) + low7) | w) & ~low7;
            m |= (((t >> 7) * 0x0102040810204080u) >> 56) << (8 * k);
        }
        return m;
    }
#endif
    uint64_t m = 0;
    for (uint64_t j = 0; j < h; ++j) m |= (uint64_t)(col[j] != 0) << j;
    return m;
}

/* Starts loading the mask bytes of column c of the band. */
PREFETCH_HELPER void prefetch_band_mask(const sweep_band *b, uint64_t c)
{
    const uint8_t *col = b->M + b->r0 + c * b->n;
    PREFETCH(col);
    PREFETCH(col + b->h - 1);
}

/* Starts loading the lines of A, B and C that mask word m selects in the
 * column whose band rows start at position `base`: one per group of 8 rows
 * with a selected entry, at its first selected row. */
PREFETCH_HELPER void prefetch_selected(const sweep_band *b, uint64_t base, uint64_t m)
{
    while (m != 0) {
        const uint64_t j = lowest_bit(m);
        m &= ~((uint64_t)0xff << (j & ~(uint64_t)7));
        PREFETCH(b->A + base + j);
        PREFETCH(b->B + base + j);
        PREFETCH(b->C + base + j);
    }
}

/* The first pass of a band: the mask words of the cached columns, and the
 * band's selected entries. */
static uint64_t scan_band(const sweep_band *b)
{
    const uint64_t n = b->n;
    uint64_t selected = 0;
    for (uint64_t c = 0; c < n; ++c) {
        if (c + MASK_AHEAD < n) prefetch_band_mask(b, c + MASK_AHEAD);
        const uint64_t m = band_column_mask(b->M + b->r0 + c * n, b->h);
        selected += bit_count(m);
        if (c < b->cached) b->words[c] = m;
    }
    return selected;
}

/* The band's mask word of column c (after scan_band). */
static inline uint64_t band_mask_of(const sweep_band *b, uint64_t c)
{
    if (c < b->cached) return b->words[c];
    if (c + MASK_AHEAD < b->n) prefetch_band_mask(b, c + MASK_AHEAD);
    return band_column_mask(b->M + b->r0 + c * b->n, b->h);
}

/*
 * One pass over band rows j0 .. j1 - 1: the per-row statistics with the
 * offsets K (one per sum). The columns that select something in those rows
 * are taken PREFETCH_COLUMNS ahead of their turn, and the lines that they
 * select prefetched then.
 */
static void pass_over_band(const sweep_band *b, uint64_t j0, uint64_t j1, dpair K, row_stats *st)
{
    const uint64_t n = b->n;
    const double *A = b->A, *B = b->B, *C = b->C;
    const uint64_t upto = j1 == 64 ? ~(uint64_t)0 : ((uint64_t)1 << j1) - 1;
    const uint64_t keep = upto & (~(uint64_t)0 << j0);
    const dpair zero = pair_splat(0.0);
    const dpair err_scale = pair_splat(pow2(51));
    for (uint64_t j = j0; j < j1; ++j) {
        st[j].total = zero;
        st[j].lowest = zero;
        st[j].highest = zero;
        st[j].worst = zero;
    }
    /* The next columns to gather, in order: a ring of `queued` entries from
     * `head`; `next` is the first column not yet looked at. */
    uint64_t ring_column[PREFETCH_COLUMNS], ring_word[PREFETCH_COLUMNS];
    uint64_t head = 0, queued = 0, next = 0;
    for (;;) {
        while (queued < PREFETCH_COLUMNS && next < n) {
            const uint64_t w = band_mask_of(b, next) & keep;
            if (w != 0) {
                const uint64_t slot = (head + queued) % PREFETCH_COLUMNS;
                ring_column[slot] = next;
                ring_word[slot] = w;
                prefetch_selected(b, b->r0 + next * n, w);
                ++queued;
            }
            ++next;
        }
        if (queued == 0) break;
        const uint64_t base = b->r0 + ring_column[head] * n;
        uint64_t m = ring_word[head];
        head = (head + 1) % PREFETCH_COLUMNS;
        --queued;
        while (m != 0) {
            const uint64_t j = lowest_bit(m);
            m &= m - 1;
            const dpair q = quotients_at(A, B, C, base + j);
            const dpair z = pair_sub(pair_add(K, q), K);
            const dpair err = pair_sub(q, z);
            const dpair worst = pair_max(pair_mul(pair_abs(err), err_scale), pair_abs(q));
            row_stats *t = st + j;
            const dpair total = pair_add(t->total, z);
            t->total = total;
            t->lowest = pair_min(t->lowest, total);
            t->highest = pair_max(t->highest, total);
            t->worst = pair_max(t->worst, worst);
        }
    }
}

/* Columns that a walk lists at a time, and how many listed entries ahead
 * of the one it adds it prefetches. */
#define WALK_ROUND 256u
#define WALK_AHEAD 16u
/* Columns ahead that a walk prefetches the mask bytes it reads from M. */
#define WALK_MASK_AHEAD 32u

/* The exact additions of band row j, from the sums s: the strided walk along
 * one row, its mask bits from the cached words where there are some. Each
 * round first lists its selected columns without a branch (a coin toss when
 * half are selected), then adds their quotients in order, the lines of a
 * few listed entries ahead prefetched. */
static dpair walk_row(const sweep_band *b, uint64_t j, dpair s)
{
    const uint64_t n = b->n, r = b->r0 + j;
    uint64_t listed[WALK_ROUND];
    for (uint64_t c = 0; c < n;) {
        const uint64_t stop = n - c > WALK_ROUND ? c + WALK_ROUND : n;
        uint64_t k = 0;
        for (; c < stop; ++c) {
            const uint64_t p = r + c * n;
            if (c + WALK_MASK_AHEAD >= b->cached && c + WALK_MASK_AHEAD < n)
                PREFETCH(b->M + p + WALK_MASK_AHEAD * n);
            listed[k] = p;
            k += c < b->cached ? (b->words[c] >> j) & 1 : (uint64_t)(b->M[p] != 0);
        }
        for (uint64_t t = 0; t < k && t < WALK_AHEAD; ++t) {
            PREFETCH(b->A + listed[t]);
            PREFETCH(b->B + listed[t]);
            PREFETCH(b->C + listed[t]);
        }
        for (uint64_t t = 0; t < k; ++t) {
            if (t + WALK_AHEAD < k) {
                const uint64_t q = listed[t + WALK_AHEAD];
                PREFETCH(b->A + q);
                PREFETCH(b->B + q);
                PREFETCH(b->C + q);
            }
            s = add_pair_in_order(s, quotients_at(b->A, b->B, b->C, listed[t]));
        }
    }
    return s;
}

/* Rows before one of the sums, growing (or shrinking) by `rate` per row,
 * reaches the edge of its binade; 64 where that is not in sight. */
static double rows_to_edge(const sum_binade *b, double s, double rate)
{
    if (b->kind == SUM_UNCHECKABLE) return 0.0;
    if (b->kind != SUM_BINADE) return 64.0;
    const double size = s < 0.0 ? -s : s;
    double room;
    if (rate > 0.0)
        room = pow2(b->f + 1) - size;
    else if (rate < 0.0)
        room = size - pow2(b->f);
    else
        return 64.0;
    const double rows = room / (rate < 0.0 ? -rate : rate);
    return rows < 64.0 ? rows : 64.0;
}

sel_quot_sums sel_quot_sweep_cached(uint64_t n, const double *A, const double *B, const double *C,
                                    const uint8_t *M, uint64_t *mask_words, uint64_t mask_capacity)
{
    row_stats st[BAND_ROWS];
    dpair s = pair_splat(0.0);
    /* The count as an integer: it never exceeds n*n < 2^53 (the mask has
     * n*n bytes in a 48-bit address space), so converting it at the end
     * gives the same double as adding 1.0 per selected entry. */
    uint64_t selected = 0;
    /* How fast the sums have lately been moving, per row (a guess that only
     * decides where passes stop). */
    double last_size[2] = {0.0, 0.0};
    uint64_t last_row = 0;
    sweep_band b = {n, A, B, C, M, 0, 0, mask_words, n < mask_capacity ? n : mask_capacity};
    for (uint64_t r0 = 0; r0 < n; r0 += BAND_ROWS) {
        b.r0 = r0;
        b.h = n - r0 < BAND_ROWS ? n - r0 : BAND_ROWS;
        selected += scan_band(&b);
        uint64_t j = 0;
        while (j < b.h) {
            double sums[2];
            pair_store(sums, s);
            const sum_binade ba = binade_of(sums[0]), bb = binade_of(sums[1]);
            double ahead = 64.0;
            for (int l = 0; l < 2; ++l) {
                const sum_binade *bl = l == 0 ? &ba : &bb;
                const double size = sums[l] < 0.0 ? -sums[l] : sums[l];
                double rows = bl->kind == SUM_UNCHECKABLE ? 0.0 : 64.0;
                if (r0 + j > last_row)
                    rows = rows_to_edge(bl, sums[l], (size - last_size[l]) / (double)(r0 + j - last_row));
                ahead = rows < ahead ? rows : ahead;
                last_size[l] = size;
            }
            last_row = r0 + j;
            if (ahead < 1.0) {
                /* The next row is likely to reach a power of 2: walk it. */
                s = walk_row(&b, j, s);
                ++j;
                continue;
            }
            const uint64_t rows = (uint64_t)ahead + 1;
            const uint64_t j1 = b.h - j < rows ? b.h : j + rows;
            pass_over_band(&b, j, j1, pair_of(ba.K, bb.K), st);
            for (; j < j1; ++j) {
                double total[2], lowest[2], highest[2], worst[2];
                pair_store(total, st[j].total);
                pair_store(lowest, st[j].lowest);
                pair_store(highest, st[j].highest);
                pair_store(worst, st[j].worst);
                pair_store(sums, s);
                if (row_adds_as_predicted(&ba, sums[0], total[0], lowest[0], highest[0], worst[0]) &&
                    row_adds_as_predicted(&bb, sums[1], total[1], lowest[1], highest[1], worst[1])) {
                    s = add_pair_in_order(s, st[j].total);
                    continue;
                }
                s = walk_row(&b, j, s);
                pair_store(sums, s);
                const sum_binade na = binade_of(sums[0]), nb = binade_of(sums[1]);
                if (na.kind != ba.kind || na.f != ba.f || nb.kind != bb.kind || nb.f != bb.f) {
                    ++j; /* the rest of the pass was read with the old f */
                    break;
                }
            }
        }
    }
    double sums[2];
    pair_store(sums, s);
    const sel_quot_sums out = {sums[0], sums[1], (double)selected};
    return out;
}

sel_quot_sums sel_quot_sweep(uint64_t n, const double *A, const double *B, const double *C,
                             const uint8_t *M)
{
    uint64_t mask_words[SEL_QUOT_MASK_WORDS];
    return sel_quot_sweep_cached(n, A, B, C, M, mask_words, SEL_QUOT_MASK_WORDS);
}

/*
 * The team sweep.
 *
 * The row-by-row order fixes the additions, not which thread reads which
 * row: with the offsets K of the right binade, a row's statistics (P, its
 * running minimum and maximum, W) depend on the row's quotients alone, so
 * any thread may gather them, band by band, and the calling thread then
 * checks and adds the rows in order exactly as the one-thread sweep does.
 * What a thread cannot know is the binade of the running sum when its rows
 * come: that is guessed, and the guess only decides how often a row must be
 * walked, never a bit of the result.
 *
 *   1. Sample (team, one band per item): every SAMPLE_STRIDE-th column of
 *      the band, its selected quotients summed per row (any order; only an
 *      estimate), scaled up to the whole row.
 *   2. Guess (calling thread): the running total of those estimates before
 *      each row gives its guessed sum, and from it two binades per sum, the
 *      guessed one and its neighbour on the side the guess lies nearer to;
 *      a band whose every guess lies well inside its binade, once the
 *      estimates have settled, takes the guessed binade alone.
 *   3. Gather (team, one band per item): each band read once, column by
 *      column, its rows' statistics taken for the guessed binades of each
 *      sum, and its selected entries counted per row.
 *   4. Add (calling thread): row by row, the statistics of the binade that
 *      the running sum really lies in are checked as in the one-thread
 *      sweep; a row that fails, or whose binade neither guess took, is added
 *      by the exact walk along it.
 *
 * A mask that selects few entries (a sparse mask) is served by the same
 * passes: a column whose band selects nothing costs the mask bytes only,
 * and of A, B and C only the selected lines are fetched.
 */

/* Columns between two sampled ones. */
#define SAMPLE_STRIDE 16u

/* Binades gathered per row and sum. */
#define ROW_GUESSES 2u

/* Where a row keeps its guesses and statistics in the scratch
 * (SEL_QUOT_ROW_DOUBLES doubles per row). */
enum {
    ROW_ESTIMATE = 0,                           /* 2: the sampled estimate of the row, per sum */
    ROW_K = 2,                                  /* 2 per guess: the offsets K, per sum */
    ROW_STATS = ROW_K + 2 * ROW_GUESSES,        /* 8 per guess: total, lowest, highest, worst */
    ROW_SELECTED = ROW_STATS + 8 * ROW_GUESSES, /* 1: the row's selected entries */
    ROW_USED
};
static_assert(ROW_USED <= SEL_QUOT_ROW_DOUBLES, "a row's scratch holds its guesses and statistics");

static inline dpair pair_load(const double in[2]) { return pair_of(in[0], in[1]); }

/* The band of rows starting at r0 (at most BAND_ROWS of them). */
static sweep_band band_at(uint64_t n, const double *A, const double *B, const double *C, const uint8_t *M,
                          uint64_t r0)
{
    const sweep_band b = {n, A, B, C, M, r0, n - r0 < BAND_ROWS ? n - r0 : BAND_ROWS, nullptr, 0};
    return b;
}

/* Step 1 for one band: the estimates of its rows. */
static void sample_band(const sweep_band *b, double *rows)
{
    const uint64_t n = b->n;
    dpair est[BAND_ROWS];
    for (uint64_t j = 0; j < b->h; ++j) est[j] = pair_splat(0.0);
    uint64_t sampled = 0;
    for (uint64_t c = 0; c < n; c += SAMPLE_STRIDE) {
        const uint64_t ahead = c + 4 * SAMPLE_STRIDE;
        if (ahead < n) prefetch_band_mask(b, ahead);
        uint64_t m = band_column_mask(b->M + b->r0 + c * n, b->h);
        const uint64_t base = b->r0 + c * n;
        ++sampled;
        while (m != 0) {
            const uint64_t j = lowest_bit(m);
            m &= m - 1;
            est[j] = pair_add(est[j], quotients_at(b->A, b->B, b->C, base + j));
        }
    }
    const dpair scale = pair_splat((double)n / (double)(sampled != 0 ? sampled : 1));
    for (uint64_t j = 0; j < b->h; ++j)
        pair_store(rows + (b->r0 + j) * SEL_QUOT_ROW_DOUBLES + ROW_ESTIMATE, pair_mul(est[j], scale));
}

/* The binade exponents of a guessed sum g: the guessed one first, then its
 * neighbour on the side g lies nearer to. Sums the check cannot take give
 * any two; they are walked anyway. Returns whether g lies clear of both
 * ends of its binade (by a 32nd of it), where the guessed binade alone
 * will do once the estimate has settled. */
static bool guessed_binades(double g, int f[ROW_GUESSES])
{
    const sum_binade b = binade_of(g);
    if (b.kind != SUM_BINADE) {
        f[0] = 0;
        f[1] = 1;
        return false;
    }
    const double size = g < 0.0 ? -g : g;
    f[0] = b.f;
    f[1] = size >= b.K ? b.f + 1 : b.f - 1;
    if (f[1] < -960 || f[1] >= 960) f[1] = f[0];
    const double edge = pow2(b.f - 5);
    return size >= pow2(b.f) + edge && size <= pow2(b.f + 1) - 2.0 * edge;
}

/* Rows before which the sampled estimates are taken to be too rough for a
 * single guess. */
#define ROWS_BEFORE_SINGLE_GUESS 256u

/* Step 3 for one band: the statistics of its rows for both guesses, and its
 * selected entries. Returns early (what it gathered then unused) once the
 * call must stop. */
/* What a band's gather keeps for each of its rows, for GUESSES guesses:
 * the offsets, the statistics, and the row's selected entries. */
template <unsigned GUESSES, unsigned ROWS = BAND_ROWS> struct band_gatherer {
    dpair K[ROWS][GUESSES];
    row_stats st[ROWS][GUESSES];
    uint64_t selected[ROWS];
    dpair err_scale;

    void start(const double *rows, uint64_t r0, uint64_t h)
    {
        const dpair zero = pair_splat(0.0);
        err_scale = pair_splat(pow2(51));
        for (uint64_t j = 0; j < h; ++j) {
            const double *row = rows + (r0 + j) * SEL_QUOT_ROW_DOUBLES;
            for (unsigned k = 0; k < GUESSES; ++k) {
                K[j][k] = pair_load(row + ROW_K + 2 * k);
                st[j][k].total = zero;
                st[j][k].lowest = zero;
                st[j][k].highest = zero;
                st[j][k].worst = zero;
            }
            selected[j] = 0;
        }
    }

    /* The next quotients of band row j, in the row's order. */
    inline void take(uint64_t j, dpair q)
    {
        const dpair size = pair_abs(q);
        ++selected[j];
        for (unsigned k = 0; k < GUESSES; ++k) {
            const dpair z = pair_sub(pair_add(K[j][k], q), K[j][k]);
            const dpair err = pair_sub(q, z);
            const dpair worst = pair_max(pair_mul(pair_abs(err), err_scale), size);
            row_stats *s = &st[j][k];
            const dpair total = pair_add(s->total, z);
            s->total = total;
            s->lowest = pair_min(s->lowest, total);
            s->highest = pair_max(s->highest, total);
            s->worst = pair_max(s->worst, worst);
        }
    }

    void finish(double *rows, uint64_t r0, uint64_t h) const
    {
        for (uint64_t j = 0; j < h; ++j) {
            double *row = rows + (r0 + j) * SEL_QUOT_ROW_DOUBLES;
            for (unsigned k = 0; k < GUESSES; ++k) {
                double *out = row + ROW_STATS + 8 * k;
                pair_store(out + 0, st[j][k].total);
                pair_store(out + 2, st[j][k].lowest);
                pair_store(out + 4, st[j][k].highest);
                pair_store(out + 6, st[j][k].worst);
            }
            row[ROW_SELECTED] = (double)selected[j];
        }
    }
};

/* Step 3 for one band read from M: column by column, the columns that
 * select something in the band taken PREFETCH_COLUMNS ahead and the lines
 * they select prefetched then. */
template <unsigned GUESSES>
static void gather_band_with(const sweep_band *b, double *rows, team_stop *ts, uint64_t t)
{
    const uint64_t n = b->n;
    band_gatherer<GUESSES> g;
    g.start(rows, b->r0, b->h);
    uint64_t ring_column[PREFETCH_COLUMNS], ring_word[PREFETCH_COLUMNS];
    uint64_t head = 0, queued = 0, next = 0;
    for (;;) {
        while (queued < PREFETCH_COLUMNS && next < n) {
            if ((next & 1023u) == 0 && ts != nullptr && team_should_stop(ts, t)) return;
            if (next + MASK_AHEAD < n) prefetch_band_mask(b, next + MASK_AHEAD);
            const uint64_t w = band_column_mask(b->M + b->r0 + next * n, b->h);
            if (w != 0) {
                const uint64_t slot = (head + queued) % PREFETCH_COLUMNS;
                ring_column[slot] = next;
                ring_word[slot] = w;
                prefetch_selected(b, b->r0 + next * n, w);
                ++queued;
            }
            ++next;
        }
        if (queued == 0) break;
        const uint64_t base = b->r0 + ring_column[head] * n;
        uint64_t m = ring_word[head];
        head = (head + 1) % PREFETCH_COLUMNS;
        --queued;
        while (m != 0) {
            const uint64_t j = lowest_bit(m);
            m &= m - 1;
            g.take(j, quotients_at(b->A, b->B, b->C, base + j));
        }
    }
    g.finish(rows, b->r0, b->h);
}

/* Whether every row of the band has one guess (the second equal to the
 * first). */
static bool band_has_one_guess(const double *rows, uint64_t r0, uint64_t h)
{
    for (uint64_t j = 0; j < h; ++j) {
        const double *row = rows + (r0 + j) * SEL_QUOT_ROW_DOUBLES;
        if (row[ROW_K + 0] != row[ROW_K + 2] || row[ROW_K + 1] != row[ROW_K + 3]) return false;
    }
    return true;
}

static void gather_band(const sweep_band *b, double *rows, team_stop *ts, uint64_t t)
{
    if (band_has_one_guess(rows, b->r0, b->h))
        gather_band_with<1>(b, rows, ts, t);
    else
        gather_band_with<ROW_GUESSES>(b, rows, ts, t);
}

/*
 * Sparse masks. A mask that selects few entries costs the sweeps above
 * mostly its own bytes, read 64 at a time from a new page each time. So
 * when the mask's selected entries fit the caller's list, they are first
 * listed: one pass over M in its own order (column blocks on the team)
 * counts them per column block and listed band (LIST_ROWS rows), and a
 * second lists each band's entries, in column order and within a column by
 * row, which is the order a band's gather takes them in. The bands then
 * sample, gather and walk their lists, with no further look at M.
 */

/* Columns of one work item of the listing passes. */
#define LIST_BLOCK_COLUMNS 64u

/* Rows of one listed band: the rows of a page of one column of A, B or C,
 * half of it, so that a listed band's gather, which takes its entries in
 * column order, meets each page of a column once or twice in all. */
#define LIST_ROWS 256u

static inline uint64_t list_blocks(uint64_t n)
{
    return (n + LIST_BLOCK_COLUMNS - 1) / LIST_BLOCK_COLUMNS;
}
static inline uint64_t list_bands(uint64_t n) { return (n + LIST_ROWS - 1) / LIST_ROWS; }

/* The counts of the column blocks, listed band by listed band (block k,
 * band b at k * bands + b), then the start of each band's list and the
 * end. */
uint64_t sel_quot_count_slots(uint64_t n) { return list_blocks(n) * list_bands(n) + list_bands(n) + 1; }

/* The columns of block k. */
static inline uint64_t block_end(uint64_t n, uint64_t k)
{
    return n - k * LIST_BLOCK_COLUMNS < LIST_BLOCK_COLUMNS ? n : (k + 1) * LIST_BLOCK_COLUMNS;
}

/* Pass 1 for column block k: the selected entries of each listed band in
 * it. */
static void count_block(uint64_t n, const uint8_t *M, uint64_t k, uint64_t *counts)
{
    const uint64_t bands = list_bands(n);
    uint64_t *mine = counts + k * bands;
    for (uint64_t b = 0; b < bands; ++b) mine[b] = 0;
    for (uint64_t c = k * LIST_BLOCK_COLUMNS; c < block_end(n, k); ++c)
        for (uint64_t r0 = 0; r0 < n; r0 += BAND_ROWS)
            mine[r0 / LIST_ROWS] +=
                bit_count(band_column_mask(M + r0 + c * n, n - r0 < BAND_ROWS ? n - r0 : BAND_ROWS));
}

/* Pass 2 for column block k: its entries at the places the counts give
 * (block k's cursor per band, where pass 1's counts were). */
static void list_block(uint64_t n, const uint8_t *M, uint64_t k, uint64_t *cursors, uint32_t *listed)
{
    uint64_t *mine = cursors + k * list_bands(n);
    for (uint64_t c = k * LIST_BLOCK_COLUMNS; c < block_end(n, k); ++c)
        for (uint64_t r0 = 0; r0 < n; r0 += BAND_ROWS) {
            uint64_t m = band_column_mask(M + r0 + c * n, n - r0 < BAND_ROWS ? n - r0 : BAND_ROWS);
            uint64_t at = mine[r0 / LIST_ROWS];
            while (m != 0) {
                listed[2 * at] = (uint32_t)(r0 + lowest_bit(m));
                listed[2 * at + 1] = (uint32_t)c;
                ++at;
                m &= m - 1;
            }
            mine[r0 / LIST_ROWS] = at;
        }
}

/* A listed band: rows r0 .. r0 + h - 1, its entries listed[from .. to - 1]. */
struct listed_band {
    uint64_t n;
    const double *A, *B, *C;
    const uint32_t *listed;
    uint64_t r0, h, from, to;
};

/* Listed entries ahead of the one taken whose lines are prefetched. */
#define LIST_AHEAD 16u

PREFETCH_HELPER void prefetch_listed(const listed_band *b, uint64_t i)
{
    const uint64_t p = (uint64_t)b->listed[2 * i] + (uint64_t)b->listed[2 * i + 1] * b->n;
    PREFETCH(b->A + p);
    PREFETCH(b->B + p);
    PREFETCH(b->C + p);
}

static inline dpair listed_quotients(const listed_band *b, uint64_t i)
{
    return quotients_at(b->A, b->B, b->C,
                        (uint64_t)b->listed[2 * i] + (uint64_t)b->listed[2 * i + 1] * b->n);
}

/* Step 1 for one listed band: its rows' estimates from every
 * LIST_SAMPLE-th entry of its list. */
#define LIST_SAMPLE 4u
static void sample_listed_band(const listed_band *b, double *rows)
{
    dpair est[LIST_ROWS];
    for (uint64_t j = 0; j < b->h; ++j) est[j] = pair_splat(0.0);
    uint64_t sampled = 0;
    for (uint64_t i = b->from; i < b->to; i += LIST_SAMPLE) {
        if (i + LIST_AHEAD * LIST_SAMPLE < b->to) prefetch_listed(b, i + LIST_AHEAD * LIST_SAMPLE);
        const uint64_t j = b->listed[2 * i] - b->r0;
        est[j] = pair_add(est[j], listed_quotients(b, i));
        ++sampled;
    }
    const dpair scale = pair_splat((double)(b->to - b->from) / (double)(sampled != 0 ? sampled : 1));
    for (uint64_t j = 0; j < b->h; ++j)
        pair_store(rows + (b->r0 + j) * SEL_QUOT_ROW_DOUBLES + ROW_ESTIMATE, pair_mul(est[j], scale));
}

/* Step 3 for one listed band. */
template <unsigned GUESSES>
static void gather_listed_band_with(const listed_band *b, double *rows, team_stop *ts, uint64_t t)
{
    band_gatherer<GUESSES, LIST_ROWS> g;
    g.start(rows, b->r0, b->h);
    for (uint64_t i = b->from; i < b->to && i < b->from + LIST_AHEAD; ++i) prefetch_listed(b, i);
    for (uint64_t i = b->from; i < b->to; ++i) {
        if (((i - b->from) & 65535u) == 0 && ts != nullptr && team_should_stop(ts, t)) return;
        if (i + LIST_AHEAD < b->to) prefetch_listed(b, i + LIST_AHEAD);
        g.take(b->listed[2 * i] - b->r0, listed_quotients(b, i));
    }
    g.finish(rows, b->r0, b->h);
}

/* The exact additions of row r from the sums s, its entries picked from
 * its band's list in order. */
static dpair walk_listed_row(const listed_band *b, uint64_t r, dpair s)
{
    for (uint64_t i = b->from; i < b->to; ++i)
        if (b->listed[2 * i] == r) s = add_pair_in_order(s, listed_quotients(b, i));
    return s;
}

/* Step 4 for one sum (lane l) of one row: whether the row adds as
 * predicted, and then its P in *total. */
static bool row_lane_predicted(const double *row, unsigned l, double s, double *total)
{
    const sum_binade b = binade_of(s);
    if (b.kind == SUM_UNCHECKABLE) return false;
    for (unsigned k = 0; k < ROW_GUESSES; ++k) {
        const double *st = row + ROW_STATS + 8 * k;
        if (b.kind == SUM_BINADE && row[ROW_K + 2 * k + l] != b.K) continue;
        if (!row_adds_as_predicted(&b, s, st[0 + l], st[2 + l], st[4 + l], st[6 + l])) return false;
        *total = st[0 + l];
        return true;
    }
    return false;
}

/* Step 2: the guessed binades of every row, from the estimates. */
static void guess_rows(uint64_t n, double *rows)
{
    double guess[2] = {0.0, 0.0};
    for (uint64_t r0 = 0; r0 < n; r0 += BAND_ROWS) {
        const uint64_t r1 = n - r0 < BAND_ROWS ? n : r0 + BAND_ROWS;
        bool clear = r0 >= ROWS_BEFORE_SINGLE_GUESS;
        for (uint64_t r = r0; r < r1; ++r) {
            double *row = rows + r * SEL_QUOT_ROW_DOUBLES;
            for (unsigned l = 0; l < 2; ++l) {
                int f[ROW_GUESSES];
                clear = guessed_binades(guess[l], f) && clear;
                for (unsigned k = 0; k < ROW_GUESSES; ++k) row[ROW_K + 2 * k + l] = 1.5 * pow2(f[k]);
                guess[l] += row[ROW_ESTIMATE + l];
            }
        }
        /* Every row of the band well inside its guessed binades: one guess. */
        if (clear)
            for (uint64_t r = r0; r < r1; ++r) {
                double *row = rows + r * SEL_QUOT_ROW_DOUBLES;
                row[ROW_K + 2] = row[ROW_K + 0];
                row[ROW_K + 3] = row[ROW_K + 1];
            }
    }
}

bool sel_quot_sweep_team(uint64_t n, const double *A, const double *B, const double *C, const uint8_t *M,
                         const sel_quot_scratch *sc, uint64_t threads, team_stop *ts, sel_quot_sums *out)
{
    const uint64_t bands = (n + BAND_ROWS - 1) / BAND_ROWS;
    double *rows = sc->rows;
    uint64_t *counts = sc->counts;
    uint32_t *listed = sc->listed;
    const uint64_t blocks = list_blocks(n), lbands = list_bands(n);
    uint64_t *starts = counts != nullptr ? counts + blocks * lbands : nullptr;

    /* Listed when the selected entries fit the list. */
    bool sparse = false;
    if (counts != nullptr && listed != nullptr && sc->listed_capacity != 0) {
        team_loop(threads, blocks, 1, ts, team_nothing(),
                  [&](uint64_t, uint64_t k) { count_block(n, M, k, counts); });
        if (ts != nullptr && team_stopped(ts)) return false;
        uint64_t at = 0;
        for (uint64_t b = 0; b < lbands; ++b) {
            starts[b] = at;
            for (uint64_t k = 0; k < blocks; ++k) {
                const uint64_t here = counts[k * lbands + b];
                counts[k * lbands + b] = at; /* block k's cursor in band b */
                at += here;
            }
        }
        starts[lbands] = at;
        sparse = at <= sc->listed_capacity;
        if (sparse) {
            team_loop(threads, blocks, 1, ts, team_nothing(),
                      [&](uint64_t, uint64_t k) { list_block(n, M, k, counts, listed); });
            if (ts != nullptr && team_stopped(ts)) return false;
        }
    }

    auto listed_band_at = [&](uint64_t i) {
        const uint64_t r0 = i * LIST_ROWS;
        const listed_band lb = {
            n, A, B, C, listed, r0, n - r0 < LIST_ROWS ? n - r0 : LIST_ROWS, starts[i], starts[i + 1]};
        return lb;
    };
    team_loop(threads, sparse ? lbands : bands, 1, ts, team_nothing(), [&](uint64_t, uint64_t i) {
        if (sparse) {
            const listed_band lb = listed_band_at(i);
            sample_listed_band(&lb, rows);
        } else {
            const sweep_band b = band_at(n, A, B, C, M, i * BAND_ROWS);
            sample_band(&b, rows);
        }
    });
    if (ts != nullptr && team_stopped(ts)) return false;

    guess_rows(n, rows);

    team_loop(threads, sparse ? lbands : bands, 1, ts, team_nothing(), [&](uint64_t t, uint64_t i) {
        if (sparse) {
            const listed_band lb = listed_band_at(i);
            if (band_has_one_guess(rows, lb.r0, lb.h))
                gather_listed_band_with<1>(&lb, rows, ts, t);
            else
                gather_listed_band_with<ROW_GUESSES>(&lb, rows, ts, t);
        } else {
            const sweep_band b = band_at(n, A, B, C, M, i * BAND_ROWS);
            gather_band(&b, rows, ts, t);
        }
    });
    if (ts != nullptr && team_stopped(ts)) return false;

    /* Step 4. */
    dpair s = pair_splat(0.0);
    uint64_t selected = 0;
    for (uint64_t r = 0; r < n; ++r) {
        if (r % BAND_ROWS == 0 && ts != nullptr && team_should_stop(ts, 0)) return false;
        const double *row = rows + r * SEL_QUOT_ROW_DOUBLES;
        /* A row that selects nothing adds nothing. */
        const uint64_t in_row = (uint64_t)row[ROW_SELECTED];
        if (in_row == 0) continue;
        selected += in_row;
        double sums[2], total[2];
        pair_store(sums, s);
        if (row_lane_predicted(row, 0, sums[0], &total[0]) &&
            row_lane_predicted(row, 1, sums[1], &total[1])) {
            s = add_pair_in_order(s, pair_load(total));
            continue;
        }
        if (sparse) {
            const listed_band lb = listed_band_at(r / LIST_ROWS);
            s = walk_listed_row(&lb, r, s);
        } else {
            const sweep_band b = band_at(n, A, B, C, M, r);
            s = walk_row(&b, 0, s);
        }
    }
    double sums[2];
    pair_store(sums, s);
    const sel_quot_sums result = {sums[0], sums[1], (double)selected};
    *out = result;
    return true;
}
