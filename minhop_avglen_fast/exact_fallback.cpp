/*
 * The exact means of the targets the double-double pass cannot certify
 * (lengths that cancel, weights more than 2^790 apart, means below 2^-900
 * or subnormal, counts and weights at the ends of the double range), each
 * rounded once to the nearest double, ties to even.
 *
 * Which nodes. The targets asked for and their ancestors (every node with
 * a path to one of them) are marked needed; a needed node's parents are
 * needed, so the recurrences below restricted to the needed nodes and the
 * links between them give the same values at the needed nodes.
 *
 * Whole numbers. Let emin be the smallest exponent of the lowest set bit of
 * the finite nonzero weights on the links between needed nodes (the
 * weights as stored, that is the callers' times 2^k of weights_scale, an
 * exact scaling), and emax the largest binary exponent (floor log2 |w|).
 * Every such weight is w = 2^emin om with om a whole number, |om| <
 * 2^(emax + 1 - emin). Over those links u -> x
 *     C(x) = sum C(u),   sig(x) = sum (sig(u) + C(u) om(u, x)),
 * with C(root) = 1, sig(root) = 0 and om = 0 for a weight 0, are whole
 * numbers, and S(v) = 2^emin sig(v) for every target v whose path lengths
 * are all finite: such a target has no link of infinite or NaN weight on a
 * path into it (the length of that path would not be finite), and its
 * values depend only on the links of the paths into it (om = 0 is used for
 * the others, which never reach it). So the mean is
 *     M(v) = sig(v) 2^(emin - k) / C(v),
 * a quotient of whole numbers times a power of two, with no rounding yet.
 *
 * Sizes. |sig(v)| <= C(v) d(v) max |om| < C(v) 2^h 2^(emax + 1 - emin)
 * with d(v) < nc < 2^h, h the bit length of the node count nc (at most
 * 32). C(v) comes from the double-double pass: its count
 * ch 2^e of v (the counts involve no weights) is within a relative 2^-58
 * of C(v) (the bound theta at the top of minhop_avglen_fast.cpp, plus at
 * most 2^-172 for each contribution dropped for its scale, N of them at
 * most), so C(v) < 2^(b + e + 2) with b the binary exponent of ch. With
 * B = max over the targets asked for of (b + e + 2) + h + (emax + 1 -
 * emin) + 1, both C(v) and |sig(v)| are below 2^(B - 1). And C(v) is at
 * most the product of the link counts between consecutive layers, which
 * sum to at most the E links of the graph, so at most 3^(E/3) < 2^(17E/32):
 * B <= 17E/32 + 2 + 32 + 2098 + 1, which sizes the arena (mhf_exact_words)
 * before any team starts.
 *
 * Residues. Take K distinct primes p_0 > p_1 > ... in (2^61, 2^62), the
 * largest below 2^62 (found by the Miller-Rabin test with the first twelve
 * prime bases, which is deterministic below 3.3e24), with 61 K >= B + 1,
 * so that their product P exceeds 2^(B + 1) > 2 |sig(v)| and > C(v). The
 * recurrences are run modulo each p_i: additions reduced by one
 * subtraction, products by Montgomery's reduction (REDC with R = 2^64: for
 * a, b < p < 2^62, T = a b < 2^124 and q = (T mod R)(-p^-1) mod R, T + q p
 * is a multiple of R below 2^127 and (T + q p) / R < 2p, so one conditional
 * subtraction gives a b R^-1 mod p exactly; values are kept times R, and a
 * weight as om R mod p, built from its 53-bit integer and a table of the
 * powers 2^j R^2 mod p by doubling). Each residue is exact: modular sums
 * and products of whole numbers.
 *
 * Reconstruction. Garner's method gives the mixed-radix digits d_i
 * (0 <= d_i < p_i) of the unique X in [0, P) with X = r_i mod p_i for every
 * i: d_i = (r_i - (d_0 + d_1 p_0 + ... + d_(i-1) p_0 ... p_(i-2))) (p_0 ...
 * p_(i-1))^-1 mod p_i (the inverse by Fermat: p_i is prime), then X = d_0
 * + p_0 (d_1 + p_1 (d_2 + ...)) in 64-bit limbs. For C, X = C(v) since
 * 0 < C(v) < P. For sig, X = sig(v) mod P with |sig(v)| < P / 2: sig(v) =
 * X when X < P - X, else X - P (P is odd, so X != P - X).
 *
 * Rounding (mhf_round_quotient). With a = |sig|, c = C and f = emin - k,
 * the value is v = a 2^f / c. With t = bitlen(a) - bitlen(c), floor(log2 (a
 * / c)) is t when a >= c 2^t and t - 1 otherwise (one exact comparison), so
 * e = floor(log2 v) is exact. If e > 1023, v >= 2^1024 and rounds to an
 * infinity; if e < -1076, v < 2^-1076, below half the least subnormal, and
 * rounds to a zero of its sign. Otherwise the double nearest to v is a
 * whole multiple of 2^g, g = max(e - 52, -1074) (the spacing of doubles at
 * v, subnormals included). Long division gives N = floor(v / 2^g) =
 * floor(a 2^(f - g) / c) < 2^53 and the exact remainder R: v / 2^g = N +
 * R / D with D = c 2^(g - f) scaled to whole numbers. The nearest multiple
 * is N 2^g when 2R < D, (N + 1) 2^g when 2R > D, and the even one of the
 * two when 2R = D (ties to even); N + 1 <= 2^53, and N 2^g is then a double
 * (or 2^1024, which is an infinity, the right rounding of any v at or above
 * the midpoint 2^1024 - 2^970). It is formed by two multiplications by
 * powers of two within the exponent range, the first exact, the second
 * exact because the result is a double (or overflows to an infinity).
 *
 * Batches and cost. The digits of a target (2 K words) are kept in the
 * arena; when more targets ask than the arena holds, they go in batches in
 * index order, each batch running the K modular programmes again. K,
 * the batches and the primes change no bit: every step is exact. The cost
 * is one pass over the source's links (the marking), K programmes of the
 * links between needed nodes, and O(K^2) per target asked for. The arena
 * is taken with the slot, before any team starts; the primes found are
 * kept there for the slot's later sources. Every few thousand steps the
 * team's stop flag is read, so Ctrl-C stops a long fallback promptly.
 */
#include "exact_fallback.h"

#include "minhop_avglen_fast.h"

#include <string.h>

#include "compiler.h"
#include "float_bits.h"

typedef toolbox_u128 u128;

/* 2^k for -1022 <= k <= 1023. */
static inline double two_to(int k) { return bits_double((uint64_t)(k + 1023) << 52); }

/* ---- modular arithmetic ------------------------------------------------- */

struct mont {
    uint64_t p;    /* odd, 2^61 < p < 2^62 */
    uint64_t pinv; /* -p^-1 mod 2^64 */
    uint64_t one;  /* R mod p, R = 2^64: 1 in Montgomery form */
    uint64_t r2;   /* R^2 mod p */
};

static inline uint64_t redc(u128 T, const mont &m)
{
    const uint64_t q = toolbox_u128_lo(T) * m.pinv;
    const uint64_t r = toolbox_u128_hi(toolbox_u128_add(T, toolbox_mul_64x64_128(q, m.p)));
    return r >= m.p ? r - m.p : r;
}

static inline uint64_t mulm(uint64_t a, uint64_t b, const mont &m)
{
    return redc(toolbox_mul_64x64_128(a, b), m);
}

static inline uint64_t addm(uint64_t a, uint64_t b, const mont &m)
{
    const uint64_t s = a + b;
    return s >= m.p ? s - m.p : s;
}

static inline uint64_t subm(uint64_t a, uint64_t b, const mont &m)
{
    return a >= b ? a - b : a + (m.p - b);
}

static mont mont_of(uint64_t p)
{
    mont m;
    m.p = p;
    uint64_t inv = p; /* right to 3 bits for any odd p; each step doubles them */
    for (int i = 0; i < 5; ++i) inv *= 2 - p * inv;
    m.pinv = 0 - inv;
    m.one = (~(uint64_t)0 % p + 1) % p; /* 2^64 = (2^64 - 1) + 1 */
    m.r2 = toolbox_u128_mod64(toolbox_mul_64x64_128(m.one, m.one), p);
    return m;
}

/* x^y for x in Montgomery form; the result in Montgomery form. */
static uint64_t powm(uint64_t x, uint64_t y, const mont &m)
{
    uint64_t r = m.one;
    while (y != 0) {
        if (y & 1) r = mulm(r, x, m);
        x = mulm(x, x, m);
        y >>= 1;
    }
    return r;
}

/* Whether the odd n > 2^61 is prime (deterministic Miller-Rabin). */
static bool is_prime(uint64_t n)
{
    static const uint64_t small[] = {3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37, 41, 43, 47};
    for (uint64_t q : small)
        if (n % q == 0) return false;
    const mont m = mont_of(n);
    uint64_t d = n - 1;
    int s = 0;
    while ((d & 1) == 0) {
        d >>= 1;
        ++s;
    }
    const uint64_t minus_one = n - m.one; /* -1 in Montgomery form */
    static const uint64_t bases[] = {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37};
    for (uint64_t a : bases) {
        uint64_t x = powm(mulm(a, m.r2, m), d, m);
        if (x == m.one || x == minus_one) continue;
        bool composite = true;
        for (int i = 1; i < s && composite; ++i) {
            x = mulm(x, x, m);
            if (x == minus_one) composite = false;
        }
        if (composite) return false;
    }
    return true;
}

/* ---- whole numbers in 64-bit limbs, little-endian ------------------------ */

static inline uint64_t trim(const uint64_t *a, uint64_t n)
{
    while (n > 0 && a[n - 1] == 0) --n;
    return n;
}

static inline int64_t bit_length(const uint64_t *a, uint64_t n)
{
    return n == 0 ? 0 : (int64_t)(64 * n) - toolbox_clz64(a[n - 1]);
}

static int compare(const uint64_t *a, uint64_t la, const uint64_t *b, uint64_t lb)
{
    if (la != lb) return la < lb ? -1 : 1;
    for (uint64_t i = la; i-- > 0;)
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    return 0;
}

/* dst = src << sh for sh >= 0 (src trimmed, dst not overlapping it); the
 * trimmed length. */
static uint64_t shift_left(uint64_t *dst, const uint64_t *src, uint64_t n, int64_t sh)
{
    if (n == 0) return 0;
    const int64_t out = (bit_length(src, n) + sh + 63) / 64;
    const int64_t q = sh / 64, len = (int64_t)n;
    const unsigned r = (unsigned)(sh % 64);
    for (int64_t i = 0; i < out; ++i) {
        const int64_t j = i - q; /* the limb of src that lands here, shifted by r */
        const uint64_t here = j >= 0 && j < len ? src[j] : 0;
        const uint64_t below = j - 1 >= 0 && j - 1 < len ? src[j - 1] : 0;
        dst[i] = r == 0 ? here : (here << r) | (below >> (64 - r));
    }
    return trim(dst, (uint64_t)out);
}

/* a -= b for a >= b; the trimmed length. */
static uint64_t subtract(uint64_t *a, uint64_t la, const uint64_t *b, uint64_t lb)
{
    uint64_t borrow = 0;
    for (uint64_t i = 0; i < la; ++i) {
        const uint64_t bi = i < lb ? b[i] : 0;
        const uint64_t d = a[i] - bi - borrow;
        borrow = (a[i] < bi || (a[i] == bi && borrow)) ? 1 : 0;
        a[i] = d;
    }
    return trim(a, la);
}

/* a >>= 1; the trimmed length. */
static uint64_t halve(uint64_t *a, uint64_t n)
{
    for (uint64_t i = 0; i < n; ++i) a[i] = (a[i] >> 1) | (i + 1 < n ? a[i + 1] << 63 : 0);
    return trim(a, n);
}

/* a = a m + d; the new length (a has room for one more limb). */
static uint64_t multiply_add(uint64_t *a, uint64_t n, uint64_t m, uint64_t d)
{
    uint64_t carry = d;
    for (uint64_t i = 0; i < n; ++i) {
        const u128 x = toolbox_u128_add(toolbox_mul_64x64_128(a[i], m), toolbox_u128_from64(carry));
        a[i] = toolbox_u128_lo(x);
        carry = toolbox_u128_hi(x);
    }
    if (carry != 0) a[n++] = carry;
    return n;
}

double mhf_round_quotient(const uint64_t *a, uint64_t la, bool negative, const uint64_t *c, uint64_t lc,
                          int64_t f, uint64_t *work)
{
    la = trim(a, la);
    lc = trim(c, lc);
    const double sign = negative ? -1.0 : 1.0;
    if (la == 0) return 0.0;
    const uint64_t room = (la > lc ? la : lc) + 4;
    uint64_t *tmp = work, *X = work + room, *D = work + 2 * room;
    const int64_t t = bit_length(a, la) - bit_length(c, lc);
    bool at_least;
    if (t >= 0) {
        const uint64_t lt = shift_left(tmp, c, lc, t);
        at_least = compare(a, la, tmp, lt) >= 0;
    } else {
        const uint64_t lt = shift_left(tmp, a, la, -t);
        at_least = compare(tmp, lt, c, lc) >= 0;
    }
    const int64_t e = (at_least ? t : t - 1) + f;
    if (e > 1023) return sign * bits_double(0x7ffull << 52);
    if (e < -1076) return sign * 0.0;
    const int64_t g = e - 52 > -1074 ? e - 52 : -1074;
    const int64_t sh = f - g;
    uint64_t lx, ld;
    if (sh >= 0) {
        lx = shift_left(X, a, la, sh);
        ld = shift_left(D, c, lc, 53);
    } else {
        lx = shift_left(X, a, la, 0);
        ld = shift_left(D, c, lc, 53 - sh);
    }
    /* D holds the divisor times 2^53; halved after each step it ends as the
     * divisor itself. */
    uint64_t N = 0;
    for (int i = 53;; --i) {
        if (compare(X, lx, D, ld) >= 0) {
            lx = subtract(X, lx, D, ld);
            N |= 1ull << i;
        }
        if (i == 0) break;
        ld = halve(D, ld);
    }
    const uint64_t l2 = shift_left(tmp, X, lx, 1);
    const int half = compare(tmp, l2, D, ld);
    if (half > 0 || (half == 0 && (N & 1))) ++N;
    const int g1 = (int)(g / 2), g2 = (int)(g - g / 2);
    return sign * (((double)N * two_to(g1)) * two_to(g2));
}

/* ---- the fallback ---------------------------------------------------------- */

static uint64_t most_primes(uint64_t E)
{
    const uint64_t bits = E / 32 * 17 + 17 + 2 + 32 + 2098 + 1;
    return (bits + 1 + 60) / 61 + 4;
}

/* Room for one whole number of the reconstruction. */
static inline uint64_t limb_room(uint64_t kmax) { return kmax + 5; }

static const uint64_t table_words = 2100; /* powers 2^0 .. 2^2097 */

uint64_t mhf_exact_primes(uint64_t E) { return most_primes(E); }

uint64_t mhf_exact_words(uint64_t n, uint64_t E)
{
    const uint64_t kmax = most_primes(E);
    /* primes, powers of two, the p_j mod p_i, four whole numbers and the
     * rounding's three; then the batch: one target of the most primes at
     * least, and some 4 words a node beyond, so that a few primes take all
     * the targets of a source in one batch */
    return kmax + table_words + kmax + 7 * limb_room(kmax) + (2 * kmax + 1) + 4 * n + 4096;
}

static inline uint64_t load_u(const double *x)
{
    uint64_t v;
    memcpy(&v, x, sizeof v);
    return v;
}

static inline void store_u(double *x, uint64_t v) { memcpy(x, &v, sizeof v); }

/* Binary exponent of a finite nonzero double. */
static inline int exponent_of(double w)
{
    const uint64_t b = double_bits(w);
    const int field = (int)((b >> 52) & 0x7ff);
    if (field != 0) return field - 1023;
    return -1074 + (63 - toolbox_clz64(b & ((1ull << 52) - 1)));
}

/* A finite nonzero w as sign, odd integer and exponent: w = +-odd 2^ex. */
static inline uint64_t odd_part(double w, int *ex)
{
    const uint64_t b = double_bits(w);
    const int field = (int)((b >> 52) & 0x7ff);
    uint64_t mant = b & ((1ull << 52) - 1);
    int x = -1074;
    if (field != 0) {
        mant |= 1ull << 52;
        x = field - 1075;
    }
    const int tz = toolbox_ctz64(mant);
    *ex = x + tz;
    return mant >> tz;
}

static const uint64_t poll_every = 4096;

/* The mark of the nodes a fallback needs, in mhf_node.kinds. */
static const uint8_t needed = 64;

/* Steps between questions whether to stop. */
struct poller {
    team_stop *ts;
    uint64_t t, since;
    bool step(uint64_t work)
    {
        since += work;
        if (since < poll_every) return false;
        since = 0;
        return team_should_stop(ts, t);
    }
};

bool mhf_exact_means(const layer_graph *lay, mhf_node *node, uint8_t flag, int weight_shift,
                     mhf_exact_arena *ar, team_stop *ts, uint64_t t, uint8_t count_flag, double *counts)
{
    /* The targets taken: those asking for a mean, and with counts those
     * asking for a path count only (C is the same whole number whatever
     * the weights). */
    const uint8_t asking = (uint8_t)(flag | (counts != nullptr ? count_flag : 0));
    const uint64_t nc = lay->nc;
    const layer_link *lists[2] = {lay->leaves, lay->inner};
    const uint64_t *starts[2] = {lay->lstart, lay->istart};
    poller poll = {ts, t, 0};

    int64_t count_bits = 0;
    uint64_t asked = 0, first = nc;
    for (uint64_t k = 0; k < nc; ++k) {
        if (!(node[k].kinds & asking)) continue;
        if (asked++ == 0) first = k;
        const int64_t b = (int64_t)exponent_of(node[k].ch) + node[k].e + 2;
        if (b > count_bits) count_bits = b;
    }
    /* The nodes the asked targets need: they and their ancestors (links go
     * to smaller indices, so one pass upwards from the first asked finds
     * them; nothing below it is needed), marked `needed` and chained from
     * the root down through their field a (each holds the next needed
     * index below it, nc at the last); the weights of the links between
     * them give emin and emax. */
    int emin = 1 << 20, emax = -(1 << 20);
    uint64_t top = nc; /* the last needed node marked */
    for (uint64_t k = first; k < nc; ++k) {
        bool need = (node[k].kinds & asking) != 0;
        for (int i = 0; i < 2; ++i)
            for (uint64_t l = starts[i][k]; l < starts[i][k + 1]; ++l) {
                if (lists[i][l].node < first || !(node[lists[i][l].node].kinds & needed)) continue;
                need = true;
                const double w = lists[i][l].w;
                if (!(w - w == 0.0) || w == 0.0) continue;
                int ex;
                odd_part(w, &ex);
                if (ex < emin) emin = ex;
                const int high = exponent_of(w);
                if (high > emax) emax = high;
            }
        if (need) {
            node[k].kinds |= needed;
            store_u(&node[k].a, top);
            top = k;
        }
        if (poll.step(starts[0][k + 1] - starts[0][k] + starts[1][k + 1] - starts[1][k] + 1))
            return false;
    }
    if (asked == 0) return true;
    if (emin > emax && counts != nullptr) {
        emin = emax = 0;      /* no weight to scale: every sum is 0, the counts are still wanted */
    } else if (emin > emax) { /* no finite nonzero weight: every sum is 0 */
        for (uint64_t k = 0; k < nc; ++k)
            if (node[k].kinds & flag) {
                node[k].sh = 0.0;
                node[k].kinds &= (uint8_t)~flag;
            }
        return true;
    }
    const int64_t B = count_bits + (64 - toolbox_clz64(nc)) + (emax + 1 - emin) + 1;
    const uint64_t K = (uint64_t)(B + 1 + 60) / 61;
    /* K <= ar->kmax (see the top). The arena: primes | powers of two |
     * p_j mod p_i | whole numbers | batch. */
    const uint64_t kmax = ar->kmax;
    uint64_t *primes = ar->w;
    uint64_t *powers = primes + kmax;
    uint64_t *pj = powers + table_words;
    const uint64_t room = limb_room(K);
    uint64_t *Xc = pj + kmax, *Xs = Xc + room, *Pm = Xs + room, *Wm = Pm + room, *work = Wm + room;
    uint64_t *batch = pj + kmax + 7 * limb_room(kmax);
    const uint64_t batch_words = (uint64_t)(ar->w + ar->words - batch);
    const uint64_t per = 2 * K + 1;
    const uint64_t capacity = batch_words / per;

    /* The primes, largest first, kept for the next sources. */
    uint64_t cand = ar->primes == 0 ? (1ull << 62) - 1 : primes[ar->primes - 1] - 2;
    while (ar->primes < K) {
        if (is_prime(cand)) primes[ar->primes++] = cand;
        cand -= 2;
        if (poll.step(64)) return false;
    }
    uint64_t lp = 1;
    Pm[0] = 1;
    for (uint64_t j = K; j-- > 0;) lp = multiply_add(Pm, lp, primes[j], 0);

    const int64_t f = (int64_t)emin - weight_shift;
    uint64_t next = first; /* the first target not yet done */
    while (next < nc) {
        uint64_t taken = 0, k = next;
        for (; k < nc && taken < capacity; ++k)
            if (node[k].kinds & asking) batch[per * taken++] = k;
        next = k;
        if (taken == 0) break;
        for (uint64_t i = 0; i < K; ++i) {
            const mont m = mont_of(primes[i]);
            powers[0] = m.r2; /* 2^j R^2 mod p: om R from an integer by one product */
            for (int j = 1; j <= emax - emin; ++j) powers[j] = addm(powers[j - 1], powers[j - 1], m);
            uint64_t prod = m.one;
            for (uint64_t j = 0; j < i; ++j) {
                const uint64_t r = primes[j] >= m.p ? primes[j] - m.p : primes[j];
                pj[j] = mulm(r, m.r2, m); /* p_j R mod p_i */
                prod = mulm(prod, pj[j], m);
            }
            const uint64_t inv = powm(prod, m.p - 2, m); /* (p_0 ... p_(i-1))^-1 R */
            for (uint64_t q = top; q != nc; q = load_u(&node[q].a)) {
                store_u(&node[q].ch, 0);
                store_u(&node[q].cl, 0);
            }
            store_u(&node[nc - 1].ch, m.one);
            for (uint64_t q = top; q != nc; q = load_u(&node[q].a)) {
                const uint64_t cu = load_u(&node[q].ch), su = load_u(&node[q].cl);
                for (int h = 0; h < 2; ++h)
                    for (uint64_t l = starts[h][q]; l < starts[h][q + 1]; ++l) {
                        const layer_link &lk = lists[h][l];
                        if (lk.node < first) continue;
                        mhf_node *x = &node[lk.node];
                        if (!(x->kinds & needed)) continue;
                        uint64_t term = su;
                        const double w = lk.w;
                        if (w - w == 0.0 && w != 0.0) {
                            int ex;
                            const uint64_t odd = odd_part(w, &ex);
                            uint64_t om = mulm(odd, powers[ex - emin], m);
                            if (w < 0) om = om == 0 ? 0 : m.p - om;
                            term = addm(term, mulm(cu, om, m), m);
                        }
                        store_u(&x->ch, addm(load_u(&x->ch), cu, m));
                        store_u(&x->cl, addm(load_u(&x->cl), term, m));
                    }
                if (poll.step(starts[0][q + 1] - starts[0][q] + starts[1][q + 1] - starts[1][q] + 1))
                    return false;
            }
            for (uint64_t b = 0; b < taken; ++b) {
                uint64_t *slot = batch + per * b;
                const mhf_node *x = &node[slot[0]];
                for (int v = 0; v < 2; ++v) {
                    uint64_t *d = slot + 1 + v * K;
                    const uint64_t r = redc(toolbox_u128_from64(load_u(v == 0 ? &x->ch : &x->cl)), m);
                    uint64_t y = 0; /* the digits so far, mod p_i */
                    for (uint64_t j = i; j-- > 0;) {
                        const uint64_t dj = d[j] >= m.p ? d[j] - m.p : d[j];
                        y = addm(mulm(y, pj[j], m), dj, m);
                    }
                    d[i] = mulm(subm(r, y, m), inv, m);
                }
                if (poll.step(2 * i + 2)) return false;
            }
        }
        for (uint64_t b = 0; b < taken; ++b) {
            uint64_t *slot = batch + per * b;
            uint64_t lc = 0, ls = 0;
            const uint64_t *dc = slot + 1, *ds = slot + 1 + K;
            for (uint64_t j = K; j-- > 0;) {
                lc = multiply_add(Xc, lc, j + 1 < K ? primes[j] : 0, dc[j]);
                ls = multiply_add(Xs, ls, j + 1 < K ? primes[j] : 0, ds[j]);
                lc = trim(Xc, lc);
                ls = trim(Xs, ls);
            }
            /* sig = Xs or Xs - P, whichever is smaller in magnitude. */
            for (uint64_t j = 0; j < lp; ++j) Wm[j] = Pm[j];
            const uint64_t lw = subtract(Wm, lp, Xs, ls);
            const bool negative = compare(Xs, ls, Wm, lw) > 0;
            mhf_node *x = &node[slot[0]];
            if (x->kinds & flag)
                x->sh = negative ? mhf_round_quotient(Wm, lw, true, Xc, lc, f, work)
                                 : mhf_round_quotient(Xs, ls, false, Xc, lc, f, work);
            if (counts != nullptr) {
                const uint64_t one = 1;
                counts[slot[0]] = mhf_round_quotient(Xc, lc, false, &one, 1, 0, work);
            }
            x->kinds &= (uint8_t)~asking;
            if (poll.step(4 * K * K / 64 + 64)) return false;
        }
    }
    return true;
}
