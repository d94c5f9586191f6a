/*
 * Exact counting: the bits of the search of the compact graph, in time
 * linear in its links, where the data prove that no addition rounds.
 *
 * Proof. Every link of the compact graph lies on a counted path, and the
 * counted paths into a target v are all the layered paths into v. Let every
 * weight on the compact graph be finite and a whole multiple m * 2^e of one
 * power of two, -1074 <= e <= 971 (e is the smallest trailing exponent,
 * capped at 971). Let C(v) be the number of paths into v and A(v) the
 * largest sum of |m| along one of them. If C(v) * A(v) < 2^53 for every
 * target v (or A(v) == 0), every running length (at most A(v) units) and
 * every partial sum (at most C(v) * A(v) units) is a multiple of 2^e below
 * 2^53 * 2^e in magnitude, hence a double: every addition of the reference
 * is exact, and its sum is the exact sum S(v) * 2^e, whatever the order.
 * Its zeros are +0.0: every length and sum starts at +0.0, and an exact sum
 * is -0.0 only when both operands are. One pass over the compact nodes from
 * the root down (a topological order) gives C, S (in units) and A:
 * C(x) += C(u), S(x) += S(u) + C(u) * m, A(x) = max(A(x), A(u) + |m|),
 * modulo 2^64, where the true values fit, so the residues are the values.
 * The count is the reference's, so it converts to the same double, and the
 * mean is the same division. The work is O(links of the compact graph) per
 * source.
 *
 * Equal lengths. The reference's mean of a target whose counted paths all
 * have the same length x (the same double) is x itself (the full search,
 * minhop_full_search.cpp): a sum of many equal terms rounds the same way
 * at every addition, so it drifts without bound (a 100-by-100 grid with
 * unit links gave 81.24 for 65 hops), while the mean of equal terms is the
 * term. Where that sum is exact the rule changes no bit: if every one of
 * the C additions of x to +0.0 is exact, the sum is C * x exactly, and C
 * is at most 2^53 (x = odd * 2^k: (2^53 + 1) * odd is odd and above 2^53,
 * never a double), so C is a double and the division gives x exactly. Two
 * cases qualify here. (a) Every weight of the compact graph is the same
 * finite double w: every path into v has d(v) hops, so its running
 * lengths are the same d(v) additions of w, whatever the rounding; x is
 * the last of them, computed once per node in the same pass (all paths
 * into a node share it). This holds at every target, with no bound on A or
 * C: lattices with equal link lengths are the common case. (b) The weights
 * are units as above and every path into v has the same signed length
 * X(v) units, with A(v) < 2^53 (tracked in the same pass: X(x) = X(u) + m
 * over every link, or "mixed" where two paths differ): then every running
 * length is exact and x = X(v) * 2^e (lattices whose links have whole
 * lengths by direction). Otherwise a target with mixed lengths and C(v) *
 * A(v) >= 2^53 gives up exact counting for the source. Counts are held
 * saturating at 2^64 - 1 ("2^64 - 1 or more", past any count a search
 * could reach); they are read only where C(v) * A(v) < 2^53, which a
 * saturated count with A(v) > 0 never is.
 */
#include "hop_layers.h"

#include "add_in_order.h"
#include "compiler.h"
#include "float_bits.h"

static const uint64_t two53 = (uint64_t)1 << 53;
static const uint64_t many = ~(uint64_t)0; /* a count of 2^64 - 1 or more */
static const int64_t mixed = INT64_MIN;    /* paths of more than one length */

/* a * b < bound, in exact arithmetic. */
static inline bool product_below(uint64_t a, uint64_t b, uint64_t bound)
{
    const toolbox_u128 p = toolbox_mul_64x64_128(a, b);
    return toolbox_u128_hi(p) == 0 && toolbox_u128_lo(p) < bound;
}

/* A nonzero finite w is odd * 2^exponent; returns the exponent and sets odd. */
static inline int trailing_exponent(double w, uint64_t *odd)
{
    const uint64_t b = double_bits(w);
    const uint64_t field = (b >> 52) & 0x7ff;
    uint64_t mant = b & (((uint64_t)1 << 52) - 1);
    int exponent = -1074;
    if (field != 0) {
        mant |= (uint64_t)1 << 52;
        exponent = (int)field - 1075;
    }
    const int tz = toolbox_ctz64(mant);
    *odd = mant >> tz;
    return exponent + tz;
}

/* 2^e as a double, -1074 <= e <= 971. */
static inline double power_of_two(int e)
{
    if (e >= -1022) return bits_double((uint64_t)(e + 1023) << 52);
    return bits_double((uint64_t)1 << (e + 1074));
}

/* |w| / 2^e, exact, into *m; false when it is not a whole number below 2^53
 * (w finite, all weights multiples of 2^e, so only the size can fail). */
static inline bool weight_units(double w, int e, uint64_t *m)
{
    if (w == 0.0) {
        *m = 0;
        return true;
    }
    uint64_t odd;
    const int shift = trailing_exponent(w, &odd) - e;
    if (shift >= 53 || (odd >> (53 - shift)) != 0) return false;
    *m = odd << shift;
    return true;
}

/* Case (a): every weight is w. The running length of the paths into each
 * compact node goes into sum, which is each target's mean. */
static void count_uniform(const layer_graph *lay, double w, double *sum)
{
    const uint64_t nc = lay->nc;
    const uint64_t *lstart = lay->lstart, *istart = lay->istart;
    const layer_link *lists[2] = {lay->leaves, lay->inner};
    sum[nc - 1] = 0.0;
    for (uint64_t k = nc; k-- > 0;) {
        const double len = add_in_order(sum[k], w);
        const uint64_t from[2] = {lstart[k], istart[k]}, to[2] = {lstart[k + 1], istart[k + 1]};
        for (int i = 0; i < 2; ++i)
            for (uint64_t l = from[i]; l < to[i]; ++l) sum[lists[i][l].node] = len;
    }
}

/* Exact counting over the nc compact nodes (the root is nc - 1; every link
 * goes to a smaller index, the next layer). On success leaves each target's
 * mean in sum and returns true; false when the bound of the proof above
 * cannot be shown, leaving sum to be filled otherwise. */
bool layer_exact_means(const layer_graph *lay, uint64_t *paths, uint64_t *units, uint64_t *longest,
                       int64_t *same, double *sum)
{
    const uint64_t nc = lay->nc;
    const uint64_t *lstart = lay->lstart, *istart = lay->istart;
    const layer_link *leaves = lay->leaves, *inner = lay->inner;
    const uint8_t *kind = lay->kind;
    if (nc == 0) return true; /* nothing to count */
    const layer_link *lists[2] = {leaves, inner};
    const uint64_t counts[2] = {lstart[nc], istart[nc]};
    if (counts[0] + counts[1] == 0) return true; /* the root alone */
    int e = 971;
    bool uniform = true;
    const double w0 = counts[0] > 0 ? leaves[0].w : inner[0].w;
    for (int i = 0; i < 2; ++i)
        for (uint64_t k = 0; k < counts[i]; ++k) {
            const double w = lists[i][k].w;
            if (!(w - w == 0.0)) return false; /* +-Inf or NaN */
            uniform = uniform && double_bits(w) == double_bits(w0);
            if (w == 0.0) continue;
            uint64_t odd;
            const int te = trailing_exponent(w, &odd);
            if (te < e) e = te;
        }
    if (uniform) {
        count_uniform(lay, w0, sum);
        return true;
    }
    for (uint64_t k = 0; k < nc; ++k) {
        paths[k] = 0;
        units[k] = 0;
        longest[k] = 0;
    }
    paths[nc - 1] = 1;
    same[nc - 1] = 0;
    for (uint64_t k = nc; k-- > 0;) {
        const uint64_t c = paths[k], u = units[k], a = longest[k];
        const int64_t len = same[k];
        const uint64_t from[2] = {lstart[k], istart[k]}, to[2] = {lstart[k + 1], istart[k + 1]};
        for (int i = 0; i < 2; ++i)
            for (uint64_t l = from[i]; l < to[i]; ++l) {
                const layer_link *lk = &lists[i][l];
                uint64_t m;
                if (!weight_units(lk->w, e, &m)) return false;
                const uint64_t x = lk->node;
                /* Signed units as residues modulo 2^64. */
                const uint64_t sm = lk->w < 0.0 ? (uint64_t)0 - m : m;
                const uint64_t along = a + m; /* both below 2^53: no overflow */
                if (along >= two53) return false;
                /* |len| <= a and m < 2^53: no overflow. */
                const int64_t here = len == mixed ? mixed : len + (int64_t)sm;
                if (paths[x] == 0)
                    same[x] = here; /* the first path into x */
                else if (same[x] != here)
                    same[x] = mixed;
                if (toolbox_add_overflow_u64(paths[x], c, &paths[x])) paths[x] = many;
                units[x] += u + c * sm; /* read only where no count saturated */
                if (along > longest[x]) longest[x] = along;
            }
    }
    /* A target's sums are exact when C * A < 2^53 (a count of 2^64 - 1 or
     * more, with A > 0, never is). */
    for (uint64_t k = 0; k + 1 < nc; ++k) {
        if (!(kind[k] & LAYER_TARGET) || longest[k] == 0) continue;
        if (!product_below(paths[k], longest[k], two53) && same[k] == mixed) return false;
    }
    const double scale = power_of_two(e);
    for (uint64_t k = 0; k + 1 < nc; ++k) {
        if (!(kind[k] & LAYER_TARGET)) continue;
        if (longest[k] == 0 || product_below(paths[k], longest[k], two53)) {
            const double total = (double)(int64_t)units[k] * scale;
            sum[k] = total / (double)paths[k];
            continue;
        }
        sum[k] = (double)same[k] * scale; /* |same| < 2^53: exact */
    }
    return true;
}
