/*
 * Mean weighted length over the hop-shortest paths from a source, for every
 * target at once, by dynamic programming over the breadth-first layers, in
 * double-double arithmetic with a proved error bound.
 *
 * The quantity. From source s, let d(v) be the hop distance by a
 * breadth-first search over the stored links in their direction of travel
 * (a link of column u goes from u to ir[e] and weighs wlink[e]). The
 * hop-shortest walks from s to v are exactly the paths of the layered graph
 * (the stored links from a node at distance i to one at distance i + 1;
 * a link stored twice is two links, a self-link is never one): a walk of
 * d(v) hops has its i-th node at distance i, so it repeats no node. These
 * are the paths minhop_avglen counts for a pair whose P is the hop distance
 * (see the top of minhop_avglen.cpp). With C(v) their number and S(v) the
 * sum of their lengths (each the real sum of its weights), the mean is
 * M(v) = S(v) / C(v), and over the links u -> x of the layered graph
 *     C(s) = 1, S(s) = 0,  C(x) = sum C(u),  S(x) = sum (S(u) + C(u) w(u, x)),
 * in the manner of the betweenness-centrality accumulation. We also keep
 *     A(x) = sum (A(u) + C(u) |w(u, x)|),
 * the sum over the paths into x of the sum of |w| along each: |S| <= A, with
 * equality when the weights are all of one sign. The work is linear in the
 * links the source reaches, whatever the number of paths.
 *
 * Which nodes. The layering kernel (hop_layers/hop_layers.h) gives the
 * layers, the targets and the pruned compact graph. In the drop-in form
 * the targets of s are the nodes j that s owns (the owner rule of
 * minhop_avglen, from the hop bounds L) with P(s, j) == d(j) and (d(j) == 1
 * or L[s] > d(j) - 1): exactly the pairs whose paths minhop_avglen's
 * searches count, since an owned pair with P a whole number above d(j) is
 * refused (needsFullSearch) and any other P counts nothing (NaN). Only the
 * targets and the nodes with a path to one are kept, which changes no
 * target's values (nothing below a dropped node reaches a target). In the
 * rows form every reached node is a target.
 *
 * Order. The nodes are taken in breadth-first order (the compact graph
 * from its root down) and each pushes its values along its layered links
 * in stored order: every parent of x is finished before x is, and the
 * additions into x come in a fixed order.
 * Every operation is a fixed double operation, so the bits depend on the
 * inputs alone, not on threads or machine. For locality the graph may be
 * renumbered in breadth-first order first (neighbours get nearby numbers);
 * node numbers never enter the layering or the programme, only stored
 * order does, which the renumbering keeps, so the bits are the same.
 *
 * Infinite and NaN weights. Each node also keeps the set of kinds of its
 * path lengths (finite, +Inf, -Inf, NaN), pushed along each link by the
 * kind of its weight; the double-double values use 0 for a weight that is
 * not finite. A target whose paths include a NaN length, or both infinite
 * signs, gets NaN (the sum minhop_avglen forms is then NaN); otherwise one
 * infinite sign gives that infinity; otherwise all its paths and the links
 * into its ancestors are finite, and the double-double values are its own.
 *
 * Scaling. A count can pass the double range (about 6e19 paths at n =
 * 4,000 in space; far more at a million nodes). A node finished with count
 * at least 2^256 is scaled by a power of two 2^-k to a count in [1, 2), and
 * carries the exponent e (its values are 2^e times those stored). A push
 * between different exponents scales the smaller side by 2^-D, exact as
 * long as nothing underflows; when D > 460 the smaller side is below 2^-200
 * of the larger in count and is dropped. Its share of S is at most its
 * share of A; when that is below 2^-120 of the A kept (judged by exponents,
 * conservatively, as A only grows), the drop adds at most 2^-118 A to the
 * error of S and 2^-200 C to that of C, counted in theta below; otherwise
 * the node is marked lossy and its descendants are never certified. Below
 * 2^256 no scaling happens, so exponents stay 0 and the exact case below is
 * untouched.
 *
 * The error bound. u = 2^-53. Let N be the number of pushes of the source
 * (the links of its programme). Each double-double addition returns the
 * exact sum of its operands times (1 + eps), |eps| < 4u^2 (the counts, all
 * nonnegative, with the cheaper dd_add_nonnegative), each product by
 * a weight likewise with |eps| <= 2u^2 (double_double.h), provided no
 * product underflows (below). Unroll S(v): it is a sum, over the counted
 * paths p and the links l of p, of w_l times a product of factors (1 + eps):
 * one for the product C(u) w, and one for every addition the term passes
 * through on its way to v: the additions of C(u) into C(x) (at most the
 * in-degree of x at each node of the chain, together at most N), the
 * addition S(u) + C(u) w and the addition into S(x) at each later node, at
 * most N + d(v) <= 2N in all. So each term's factor lies within
 * (1 + 4u^2)^(3N + 1) of 1, and with N < 2^42 (a G of 2^42 links holds 64
 * TB) that is within theta = 32 (N + 2) u^2 < 2^-59 (binomial bound; plus
 * 2^-118 for each contribution dropped for its scale, below):
 *     |S_dd(v) - S(v)| <= theta A(v),   |C_dd(v) - C(v)| <= theta C(v).
 * Then the quotient (one dd_div, < 16u^2 <= theta) gives
 *     |M_dd - M| <= |M| theta / (1 - theta) + theta A / (C (1 - theta)) + 16u^2 |M|
 *               <= 3 theta A / C           (since |M| <= A / C).
 * The result is hi = RN(M_dd) (the double-double is normalised), so
 * |hi - M| <= ulp / 2 + 3 theta A / C. The computed a (plain double sums of
 * nonnegative terms, at most 2N + 2 roundings) is within 2^-10 of A, so the
 * kernel tests delta = 4 theta (a / C_dd.hi) <= 2^-56 |hi| (and |hi| >=
 * 2^-900). When it holds, delta < 2^-55 |M| < ulp(M) / 4: the result is one
 * of the two doubles around M (within one ulp), and it is the nearest double
 * to M unless M lies within delta of a midpoint between two doubles, which
 * is what the bound allows to say. With all weights on the paths into v of
 * one sign, A = |S|, so delta <= 4.1 theta |M| < 2^-56 |M|: the test always
 * holds for such a target (its rounding is then decided unless a midpoint
 * lies within delta: see Correct rounding). delta exceeds the 3 theta A / C
 * needed by a quarter of it, which also covers the roundings of the
 * comparisons made with it. Zero weights
 * included: A == 0 means every length is 0 and S_dd is exactly +0.0.
 *
 * Underflow and overflow. The factors above need every product to stay
 * normal. With every finite nonzero |w| of the source in [2^-400, 2^400]
 * (checked per source), counts in [2^-460, 2^288) at every push (scaled) and
 * at most 2^32 hops, every product C w and its error term lies in
 * [2^-915, 2^730], the splits in Dekker's product stay below 2^995, and a
 * low part that underflows (C.lo w) adds an error below 2^-1074, under
 * 2^-110 theta of the term it belongs to (absorbed in the factor 32 of
 * theta); additions are exact in their error terms at any size. Weights
 * outside that range but within 2^790 of one another are first multiplied
 * by one power of two 2^k that brings them into it (weights_scale, in two
 * steps of about k / 2, as |k| reaches 1074): exact, and so is dividing
 * each mean back (in two steps too) unless it is subnormal or overflows,
 * which is then not certified. Outside that range, or where the test fails
 * (lengths of both signs that cancel: the mean is small beside A / C), only
 * the exact case below certifies a mean.
 *
 * Correct rounding. The test above puts M within delta of the double-double
 * quotient q = hi + lo; it decides the rounding only when no midpoint
 * between two doubles lies within delta of q (rounding_decided): then
 * every real there, M included, has the nearest double hi. A mean on a
 * midpoint (a tie, common where the exact mean has only a few bits more
 * than a double) or too near one is not certified either. Every mean not
 * certified by the test or by the exact case below is computed exactly
 * and rounded once, ties to even (exact_fallback.cpp), so every mean is
 * the correctly rounded exact mean.
 *
 * The exact case. Let all finite nonzero weights of the source's programme
 * be whole multiples of 2^e (e their smallest trailing exponent, at least
 * -900), and for a target v let C_dd(v).hi < 2^53 and a(v) < min(2^(53+e),
 * 2^900), with no scaling and both low parts zero. Counts and a only grow
 * along the additions into v (nonnegative sums, RN monotone), so every
 * count on the way is a whole number below 2^53 (low part zero) and every
 * step of a was exact; each term C(u) w, S(u) + C(u) w and each partial sum
 * of S is in magnitude at most the matching partial sum of A, a multiple of
 * 2^e below 2^(53+e): a double. An addition of double-doubles whose low parts
 * are zero and whose exact sum is a double is exact with a zero low part,
 * and so is such a product (Dekker's product is exact above 2^-969); by
 * induction every value into v is exact, and the mean is RN(S(v) / C(v)),
 * one division of two exact doubles, correctly rounded. This covers minhop_avglen's exact
 * counting (C * longest < 2^53 implies A < 2^53 units): there both compute
 * total / (double)count of the same exact doubles, the same bits. So the
 * rule for the last step is: when both low parts are zero, the mean is
 * S.hi / C.hi, otherwise dd_div; and a mean is certified by the test above
 * or by this exact case.
 *
 * The exact double-double case: ties decided. With the same e, no scaling,
 * C_dd(v).hi < 2^53 with low part zero, but only a(v) < min(2^(101+e),
 * 2^900), the low part of S free: then S_dd(v) = S(v) exactly as hi + lo.
 * Proof: every count on the way is a whole number below 2^53 (as above),
 * so its low part is zero. A < a (1 + 2^-9) < 2^(102+e) =: B, and every
 * exact value the programme forms on the way into v (C(u) w, S(u), the
 * terms, the partial sums of S) is a multiple of 2^e of magnitude at most
 * A < B. A normalised double-double X = hi + lo of such a value has hi and
 * lo multiples of 2^e (rounding a multiple of 2^e to 53 bits keeps it one),
 * |hi| <= B and |lo| <= u B = 2^(49+e). A sum of two doubles that are
 * multiples of 2^e, of magnitude below 2^(53+e), rounds to itself. The
 * product: C(u) w = p + e' exactly (Dekker's, C.lo = 0 so its other terms
 * vanish) and fast_two_sum(p, e') is exact. dd_add of exact X and Y with
 * X + Y = Z (all below B): two_sum is always exact; the low parts sum to
 * below 2^(51+e): exact; c = s.lo + t.hi with |s.lo| <= u |s.hi| <=
 * 2^(50+e) (1 + u) is below 2^(52+e): exact; fast_two_sum(s.hi, c) is exact
 * when |s.hi| >= |c|, and otherwise s.hi + c is below 2^(53+e) and so
 * rounds to itself, with a zero error term; so is w = t.lo + v.lo = v.lo
 * and the last fast_two_sum. Each operation is exact: by induction S_dd(v)
 * = S(v). Then M = S / C is known exactly, and mhf_exact_rounding (below) finds
 * its nearest double, ties to even, from a candidate m within one ulp
 * (either neighbour's midpoint decided by the exact sign of S - m C - h C,
 * h the half gap, sums of a few doubles taken exactly by two_sum), or says
 * it cannot (then the exact fallback does it). It is tried for the means
 * that the bound puts on or next to a midpoint (its first test holds, the
 * rounding is not decided): ties, which the bound can never decide, mostly
 * of means with few paths and short lengths. Lengths that cancel are left
 * to the exact fallback.
 */
#include "minhop_avglen_fast.h"

#include "add_in_order.h"
#include "breadth_first_order.h"
#include "compiler.h"
#include "double_double.h"
#include "float_bits.h"
#include "layer_scratch.h"
#include "sparse_lookup.h"
#include "team_loop.h"

static inline bool owns(const double *L, uint64_t a, uint64_t b) { return layer_owns(L, a, b); }

/* 2^k for -1022 <= k <= 1023. */
static inline double pow2(int k) { return bits_double((uint64_t)(k + 1023) << 52); }

static inline double abs_double(double x) { return bits_double(double_bits(x) & ~(1ull << 63)); }

/* ---- scratch ------------------------------------------------------------ */

static void slot_layout(layer_carver *c, mhf_slot *sl, uint64_t n, uint64_t E)
{
    layer_graph_carve(c, &sl->lay, n, E);
    sl->node = layer_carve<mhf_node>(c, n);
    sl->links = 0;
    sl->done = 0;
    sl->zero = 0.0;
    sl->wmin = 2000;
    sl->wmax = -2000;
    sl->wshift = 0;
    sl->unscale1 = sl->unscale2 = 1.0;
    sl->exact.words = mhf_exact_words(n, E);
    sl->exact.kmax = mhf_exact_primes(E);
    sl->exact.w = layer_carve<uint64_t>(c, sl->exact.words);
    sl->exact.primes = 0;
    sl->exact_sources = sl->exact_targets = 0;
    sl->count = layer_carve<double>(c, n);
    sl->counting = false;
    sl->fma = toolbox_fma_allowed();
    sl->nonfinite = false;
    sl->weights_in_range = false;
    sl->wtrail = sl->call_trail = 971;
}

uint64_t mhf_scratch_bytes(uint64_t n, uint64_t E, uint64_t T)
{
    return layer_slots_bytes<mhf_slot>(T,
                                       [&](layer_carver *c, mhf_slot *sl) { slot_layout(c, sl, n, E); });
}

mhf_slot *mhf_scratch_slots(void *block, uint64_t n, uint64_t E, uint64_t T)
{
    return layer_slots_carve<mhf_slot>(block, T,
                                       [&](layer_carver *c, mhf_slot *sl) { slot_layout(c, sl, n, E); });
}

uint64_t mhf_slot_bytes(uint64_t n, uint64_t E)
{
    mhf_slot measured;
    layer_carver c = {0};
    slot_layout(&c, &measured, n, E);
    return 64 + (uint64_t)c.at;
}

void mhf_slot_carve(mhf_slot *slot, void *block, uint64_t n, uint64_t E)
{
    uintptr_t at = reinterpret_cast<uintptr_t>(block);
    layer_carver c = {at + ((64 - (at & 63)) & 63)};
    slot_layout(&c, slot, n, E);
}

/* ---- the programme of one source ------------------------------------------ */

/* Kind of a weight: 0 finite, 1 +Inf, 2 -Inf, 3 NaN. */
static inline unsigned weight_kind(double w)
{
    if (w - w == 0.0) return 0;
    if (w != w) return 3;
    return w > 0 ? 1 : 2;
}

/* The kinds of the path lengths after one more step of the given kind. */
static constexpr unsigned step_kinds(unsigned k, unsigned wk)
{
    const unsigned F = MHF_FINITE, PI = MHF_PLUS_INF, MI = MHF_MINUS_INF, X = MHF_NAN;
    switch (wk) {
    case 0:
        return k;
    case 1:
        return ((k & (F | PI)) ? PI : 0) | ((k & (MI | X)) ? X : 0);
    case 2:
        return ((k & (F | MI)) ? MI : 0) | ((k & (PI | X)) ? X : 0);
    default:
        return k ? X : 0;
    }
}

struct kinds_table {
    uint8_t next[4][16] = {};
    constexpr kinds_table()
    {
        for (unsigned wk = 0; wk < 4; ++wk)
            for (unsigned k = 0; k < 16; ++k) next[wk][k] = (uint8_t)step_kinds(k, wk);
    }
};
static constexpr kinds_table kinds_after{};

static const double two256 = 1.157920892373162e77; /* 2^256 */
static const int drop_gap = 460;

static inline void scale_node(mhf_node *x, double f)
{
    x->ch *= f;
    x->cl *= f;
    x->sh *= f;
    x->sl *= f;
    x->a *= f;
}

/* A finished node with a count of 2^256 or more: scaled to a count in [1, 2). */
static inline void normalise(mhf_node *u)
{
    if (!(u->ch >= two256)) return;
    const int k = (int)((double_bits(u->ch) >> 52) & 0x7ff) - 1023;
    scale_node(u, pow2(-k));
    u->e += k;
}

/* Whether a dropped absolute sum `gone` (to be scaled by 2^-gap) is
 * negligible beside the kept one: below 2^-120 of it, judged by exponents
 * with a margin of 2. */
static inline bool negligible(double gone, int gap, double kept)
{
    if (gone == 0.0) return true;
    if (kept == 0.0) return false;
    const int eg = (int)((double_bits(gone) >> 52) & 0x7ff),
              ek = (int)((double_bits(kept) >> 52) & 0x7ff);
    if (eg == 0 || ek == 0) return false; /* subnormal: no claim */
    return eg - gap < ek - 122;
}

/* Pushes the values of u along a link of weight w into x; counts the
 * contributions dropped for their scale in *drops. uh + ul is the split of
 * u's count (u->ch) for the product. */
static inline void push(mhf_node *x, const mhf_node *u, double uh, double ul, double w, uint64_t *drops)
{
    const unsigned wk = weight_kind(w);
    const double wf = wk == 0 ? w : 0.0;
    x->kinds |= (uint8_t)(kinds_after.next[wk][u->kinds & 15] | (u->kinds & MHF_LOSSY));
    dd c = {u->ch, u->cl}, sum = {u->sh, u->sl};
    double a = u->a;
    const double aw = abs_double(wf);
    if (x->e != u->e) {
        if (x->ch == 0.0 && x->a == 0.0 && x->sh == 0.0) {
            x->e = u->e; /* nothing kept yet */
        } else if (u->e > x->e) {
            const int gap = u->e - x->e;
            if (gap > drop_gap) {
                if (!negligible(x->a, gap, a + c.hi * aw)) x->kinds |= MHF_LOSSY;
                x->ch = x->cl = x->sh = x->sl = x->a = 0.0;
                ++*drops;
            } else {
                scale_node(x, pow2(-gap));
            }
            x->e = u->e;
        } else {
            const int gap = x->e - u->e;
            if (gap > drop_gap) {
                if (!negligible(a + c.hi * aw, gap, x->a)) x->kinds |= MHF_LOSSY;
                ++*drops;
                return;
            }
            const double f = pow2(-gap);
            c.hi *= f;
            c.lo *= f;
            sum.hi *= f;
            sum.lo *= f;
            a *= f;
            split_double(c.hi, &uh, &ul);
        }
    }
    const dd cx = dd_add_nonnegative({x->ch, x->cl}, c);
    const dd term = dd_add(dd_mul_d_split(c, uh, ul, wf), sum);
    const dd sx = dd_add({x->sh, x->sl}, term);
    x->ch = cx.hi;
    x->cl = cx.lo;
    x->sh = sx.hi;
    x->sl = sx.lo;
    x->a = x->a + (a + c.hi * aw);
}

/*
 * The common case, on its own: every weight of the programme finite and 0
 * or within [2^-400, 2^400], and every count so far below 2^256, so that
 * no node is scaled. Then every node's kinds are MHF_FINITE, no scale
 * exponent differs from 0, nothing is dropped, and push() comes down to the
 * four operations below, which this loop performs in the same order on the
 * same operands: the same bits, with the tests of push() and of the weights
 * left out. With fma the product takes its error term from a fused
 * multiply-add, the same bits again (dd_mul_d_fma: here |C| < 2^256 and
 * 2^-400 <= |w| <= 2^400, well within two_prod's conditions).
 */
template <bool fma> struct product;

template <> struct product<false> {
    static TOOLBOX_ALWAYS_INLINE dd of(dd c, double uh, double ul, double w)
    {
        return dd_mul_d_split(c, uh, ul, w);
    }
};

#if TOOLBOX_HAVE_FMA_TARGET
template <> struct product<true> {
    static TOOLBOX_ALWAYS_INLINE dd of(dd c, double, double, double w) { return dd_mul_d_fma(c, w); }
};
#endif

/* The programme loops below are compiled with TOOLBOX_SCALAR_STORES: a
 * node's four doubles stored as one vector are read back one by one by the
 * node's next push, which then waits for the store (measured: a tenth of
 * the time of the one-pass rows form on grids). */

/* Pushes from the nodes k - 1 down to 0 while no count reaches 2^256 (the
 * nodes pushing in the loop of mhf_source); returns the k left for that
 * loop, 0 when all are done, or UINT64_MAX when stopped. *since counts
 * links toward the next question whether to stop, as there. */
template <bool fma>
static TOOLBOX_ALWAYS_INLINE uint64_t finite_programme(mhf_node *node, const layer_graph *lay, uint64_t k,
                                                       uint64_t *since, uint64_t stop_every,
                                                       team_stop *ts, uint64_t t)
{
    const uint64_t *lstart = lay->lstart, *istart = lay->istart;
    const layer_link *lists[2] = {lay->leaves, lay->inner};
    for (; k-- > 0;) {
        const mhf_node *nu = &node[k];
        if (!(nu->ch < two256)) return k + 1;
        const dd c = {nu->ch, nu->cl}, sum = {nu->sh, nu->sl};
        const double a = nu->a;
        double uh = 0.0, ul = 0.0;
        if (!fma) split_double(c.hi, &uh, &ul);
        const uint64_t from[2] = {lstart[k], istart[k]}, to[2] = {lstart[k + 1], istart[k + 1]};
        for (int i = 0; i < 2; ++i)
            for (uint64_t l = from[i]; l < to[i]; ++l) {
                const double w = lists[i][l].w;
                mhf_node *x = &node[lists[i][l].node];
                const dd cx = dd_add_nonnegative({x->ch, x->cl}, c);
                const dd term = dd_add(product<fma>::of(c, uh, ul, w), sum);
                const dd sx = dd_add({x->sh, x->sl}, term);
                x->ch = cx.hi;
                x->cl = cx.lo;
                x->sh = sx.hi;
                x->sl = sx.lo;
                x->a = x->a + (a + c.hi * abs_double(w));
            }
        *since += to[0] - from[0] + to[1] - from[1] + 1;
        if (*since >= stop_every) {
            *since = 0;
            if (team_should_stop(ts, t)) return UINT64_MAX;
        }
    }
    return 0;
}

TOOLBOX_SCALAR_STORES static uint64_t finite_programme_plain(mhf_node *node, const layer_graph *lay,
                                                             uint64_t k, uint64_t *since,
                                                             uint64_t stop_every, team_stop *ts,
                                                             uint64_t t)
{
    return finite_programme<false>(node, lay, k, since, stop_every, ts, t);
}

#if TOOLBOX_HAVE_FMA_TARGET
TOOLBOX_SCALAR_STORES TOOLBOX_TARGET_FMA static uint64_t finite_programme_fma(mhf_node *node,
                                                                              const layer_graph *lay,
                                                                              uint64_t k, uint64_t *since,
                                                                              uint64_t stop_every,
                                                                              team_stop *ts, uint64_t t)
{
    return finite_programme<true>(node, lay, k, since, stop_every, ts, t);
}
#endif

/* Whether every weight of the compact graph is finite and 0 or within
 * [2^-400, 2^400] (finite_programme's condition on them). */
static bool programme_in_range(const layer_graph *lay)
{
    const layer_link *lists[2] = {lay->leaves, lay->inner};
    const uint64_t counts[2] = {lay->lstart[lay->nc], lay->istart[lay->nc]};
    /* On the bits of |w| (ordered as the numbers are): 0, or within the
     * bits of 2^-400 .. 2^400; NaN and infinities lie above. */
    const uint64_t lo = double_bits(0x1p-400), span = double_bits(0x1p400) - lo;
    uint64_t bad = 0;
    for (int i = 0; i < 2; ++i)
        for (uint64_t l = 0; l < counts[i]; ++l) {
            const uint64_t b = double_bits(lists[i][l].w) & ~(1ull << 63);
            bad |= (uint64_t)(b != 0) & (uint64_t)(b - lo > span);
        }
    return bad == 0;
}

/* The smallest trailing exponent of the finite nonzero weights of a list
 * of links, min with e. */
static int links_exponent(const layer_link *list, uint64_t count, int e)
{
    for (uint64_t l = 0; l < count; ++l) {
        const double w = list[l].w;
        if (!(w - w == 0.0) || w == 0.0) continue;
        const uint64_t b = double_bits(w);
        const uint64_t field = (b >> 52) & 0x7ff;
        uint64_t mant = b & ((1ull << 52) - 1);
        int ex = -1074;
        if (field != 0) {
            mant |= 1ull << 52;
            ex = (int)field - 1075;
        }
        ex += toolbox_ctz64(mant);
        if (ex < e) e = ex;
    }
    return e;
}

/* The sign (-1, 0, 1) of the exact sum of k <= 8 finite doubles whose
 * partial sums stay far from overflow: grown into a nonoverlapping
 * expansion by two_sum (each step exact), whose sign is that of its
 * largest nonzero component, the last. */
static int exact_sign(const double *t, int k)
{
    double e[8];
    int len = 0;
    for (int i = 0; i < k; ++i) {
        double q = t[i];
        for (int j = 0; j < len; ++j) {
            const dd r = two_sum(q, e[j]);
            e[j] = r.lo;
            q = r.hi;
        }
        e[len++] = q;
    }
    for (int j = len; j-- > 0;)
        if (e[j] != 0.0) return e[j] > 0 ? 1 : -1;
    return 0;
}

bool mhf_exact_rounding(double sum_hi, double sum_lo, double C, double *m)
{
    const dd sum = {sum_hi, sum_lo};
    const double x = abs_double(*m);
    const double sign = *m > 0 ? 1.0 : -1.0; /* |S| / C against |m| */
    const uint64_t b = double_bits(x);
    const double half_up = bits_double(((b >> 52) - 53) << 52); /* ulp(m) / 2 */
    const double half_down = (b & ((1ull << 52) - 1)) == 0 ? 0.5 * half_up : half_up;
    const dd mc = two_prod(x, C);
    /* sign * S - |m| C - h C for the gap above (h = half_up) and below
     * (h = -half_down). */
    const double above[5] = {sign * sum.hi, sign * sum.lo, -mc.hi, -mc.lo, -half_up * C};
    const double below[5] = {sign * sum.hi, sign * sum.lo, -mc.hi, -mc.lo, half_down * C};
    const int up = exact_sign(above, 5), down = exact_sign(below, 5);
    if (up < 0 && down > 0) return true; /* strictly inside: m */
    const bool even = (b & 1) == 0;
    if (up == 0) { /* a tie with the neighbour away from zero */
        if (!even) *m = sign * bits_double(b + 1);
        return true;
    }
    if (down == 0) { /* a tie with the neighbour toward zero */
        if (!even) *m = sign * bits_double(b - 1);
        return true;
    }
    return false;
}

/*
 * Whether m, the double nearest to the double-double quotient q = dd_div(sum,
 * count), is also the double nearest to every real within delta of q (and so
 * to the exact mean M, which lies there). m is normal (|m| >= 2^-900); q =
 * hi + lo with hi = RN(q). The reals whose nearest double is m are those
 * within half the gap to each neighbour: ulp(m) / 2 above |m|, and below
 * it the same except at a power of two, where the gap below is half as
 * wide. Ties are not decided here (strict inequalities): a mean on a
 * midpoint, or too near one, goes to the exact fallback.
 */
static bool rounding_decided(double m, dd q, double delta)
{
    if (q.hi != m) return false;
    const uint64_t b = double_bits(m) & ~(1ull << 63);
    const double half_up = bits_double(((b >> 52) - 53) << 52); /* ulp(m) / 2 */
    const double half_down = (b & ((1ull << 52) - 1)) == 0 ? 0.5 * half_up : half_up;
    const double toward = m > 0 ? q.lo : -q.lo; /* q beyond |m|, away from zero */
    return toward + delta < half_up && delta - toward < half_down;
}

/*
 * The path count of a target, rounded once: C = 2^e (ch + cl) up to the
 * bound |C_dd - C| <= theta C of the top (counts involve no weights, so
 * nothing of the weights' range or kinds matters), with err = theta4 ch >=
 * theta C. C is a whole number. When err < 1/4 it is the whole number
 * nearest to ch + cl: a = ch rounded to a whole number (exactly, ch being
 * whole from 2^52 up), d = (ch - a) + cl (ch - a exact), C = a + [d] with
 * [d] the whole number nearest to d (|d - [d]| < 1/4 + a hair, so no tie),
 * and one addition rounds a + [d] correctly. Otherwise the count is decided
 * when every real within err of ch + cl has the nearest double ch (as in
 * rounding_decided, ties never decided), and its value is ch 2^e, an
 * infinity from 2^1024 on (ch >= 1; every real within err of it is then at
 * or past the midpoint 2^1024 - 2^970). Returns false when undecided:
 * the exact fallback counts it.
 */
static bool rounded_count(double ch, double cl, int32_t e, double theta4, double *out)
{
    const double err = theta4 * ch;
    const double big = 0x1p52;
    if (e == 0 && err < 0.25) {
        const double a = ch >= big ? ch : (ch + big) - big;
        const double d = (ch - a) + cl;
        const double ad = abs_double(d);
        const double whole = ad >= big ? ad : (ad + big) - big;
        *out = a + (d < 0 ? -whole : whole);
        return true;
    }
    const uint64_t b = double_bits(ch);
    const double half_up = bits_double(((b >> 52) - 53) << 52); /* ulp(ch) / 2 */
    const double half_down = (b & ((1ull << 52) - 1)) == 0 ? 0.5 * half_up : half_up;
    if (!(cl + err < half_up && err - cl < half_down)) return false;
    const int top = (int)((b >> 52) & 0x7ff) - 1023 + e; /* binary exponent of ch 2^e */
    *out = top > 1023 ? bits_double(0x7ffull << 52) : e == 0 ? ch : ch * pow2(e);
    return true;
}

/*
 * The mean of a target whose path lengths are all finite into x->sh, and
 * whether it is certified (by the test of the error bound, when bounded,
 * or by the exact case; see Correct rounding and The exact case above).
 * links are the weights of the programme, which the exact cases read
 * (their smallest trailing exponent, computed once into *exponent; 972
 * before).
 */
/* The weights of a programme, for the exact cases: one or two lists. */
struct programme_links {
    const layer_link *list[2];
    uint64_t count[2];
};

static inline bool certified_mean(mhf_node *x, double theta4, bool bounded, const mhf_slot *slot,
                                  const programme_links *links, int *exponent)
{
    const bool plain = x->cl == 0.0 && x->sl == 0.0;
    const dd sum = {x->sh, x->sl}, count = {x->ch, x->cl};
    dd q = {0.0, 0.0}; /* the double-double quotient, once computed */
    if (!plain) q = dd_div(sum, count);
    const double m = plain ? x->sh / x->ch : q.hi;
    bool ok = false, near_midpoint = false;
    if (bounded) {
        if (x->a == 0.0) {
            ok = m == 0.0;
        } else {
            const double delta = theta4 * (x->a / x->ch);
            ok = abs_double(m) >= 0x1p-900 && delta <= 0x1p-56 * abs_double(m);
            if (ok) {
                if (plain) q = dd_div(sum, count);
                ok = rounding_decided(m, q, delta);
                near_midpoint = !ok;
            }
        }
    }
    double mean = m;
    if (!ok && x->cl == 0.0 && x->e == 0 && x->ch < 0x1p53) {
        if (*exponent == 972)
            *exponent = links_exponent(links->list[1], links->count[1],
                                       links_exponent(links->list[0], links->count[0], 971));
        const int e = *exponent;
        if (plain) {
            const double limit = e < -900 ? 0.0 : 53 + e >= 900 ? 0x1p900 : pow2(53 + e);
            ok = x->a < limit;
        }
        const double limit = e < -900 ? 0.0 : 101 + e >= 900 ? 0x1p900 : pow2(101 + e);
        if (!ok && near_midpoint && x->a < limit && abs_double(m) < 0x1p900)
            ok = mhf_exact_rounding(sum.hi, sum.lo, x->ch, &mean);
    }
    /* Exact in two steps unless the result is subnormal or overflows:
     * those go to the exact fallback too. */
    x->sh = (mean * slot->unscale1) * slot->unscale2;
    if (x->sh != 0.0 && !(abs_double(x->sh) >= 0x1p-1022 && abs_double(x->sh) <= 0x1.fffffffffffffp1023))
        ok = false;
    return ok;
}

/* The mark of a target whose mean the exact fallback is to compute. */
static const uint8_t mhf_unproved = 32;

/* Links pushed between two questions whether to stop. */
static const uint64_t stop_every = 4096;

/* The first node in index order that s owns and reaches with P a whole
 * number above its hop distance (the layering found one). */
static uint64_t first_needing_full_search(const layer_graph *lay, uint64_t n, const double *P,
                                          const double *L, uint64_t s)
{
    for (uint64_t j = 0; j < n; ++j) {
        if (lay->level[j] == 0 || j == s || !owns(L, s, j)) continue;
        const double p = P[s + j * n], hd = (double)(lay->level[j] - 1);
        if (p > hd && layer_is_whole(p)) return j;
    }
    return s; /* not reached: the layering found one */
}

/* The targets of the drop-in from column s of a symmetric P (the same
 * values as row s, read contiguously): the rule of layer_targets_owned. */
static bool targets_owned_by_column(layer_graph *lay, uint64_t n, const double *P, const double *L,
                                    const uint64_t *perm, uint64_t s, uint64_t *failed_at)
{
    const uint32_t *level = lay->level;
    uint8_t *target = lay->target;
    const double Ls = L[s];
    const double *col = P + s * n;
    for (uint64_t j = 0; j < n; ++j) {
        const uint64_t y = perm[j]; /* j in the graph's numbering */
        if (level[y] == 0 || j == s || !owns(L, s, j)) continue;
        const uint64_t d = level[y] - 1;
        const double p = col[j], hd = (double)d;
        if (p == hd) {
            if (d == 1 || Ls > (double)(d - 1)) target[y] = 1;
        } else if (p > hd && layer_is_whole(p)) {
            *failed_at = j;
            return false;
        }
    }
    return true;
}

/*
 * The rows form in one pass, when every weight of the call is finite and 0
 * or within [2^-400, 2^400]: the breadth-first search itself pushes each
 * node's values along its layered links as it scans them. A node is
 * scanned after every node of the layer before, so its values are final by
 * then; the pushes into a node come from its parents in breadth-first
 * order, each along its links in stored order, which is the order of the
 * programme over the compact graph (every reached node is a target, so
 * nothing is pruned: its compact order is the breadth-first order, and a
 * node's two lists keep the stored order of the links into any one child).
 * The operations are finite_programme's: every value has the same bits.
 * The state of the node at queue position q is node[q], and cid[u] - 1 is
 * the queue position of u (what the compact graph would give to read a
 * target's mean). The layering is left as layer_bfs leaves it (level,
 * queue, rstart, layered, reached), for the exact fallback's compact graph. Gives up (FUSED_RETRY) when a count reaches 2^256 (a
 * node to be scaled): the caller resets the layering and takes the source
 * the long way.
 */
enum { FUSED_DONE = 0, FUSED_RETRY = 1, FUSED_STOPPED = -1 };

template <bool fma>
static TOOLBOX_ALWAYS_INLINE int fused_rows(layer_graph *lay, mhf_node *node, const uint64_t *ir,
                                            const uint64_t *jc, const double *wlink, uint64_t s,
                                            team_stop *ts, uint64_t t, uint64_t *pushes)
{
    uint32_t *level = lay->level, *queue = lay->queue, *cid = lay->cid;
    uint64_t *rstart = lay->rstart;
    layer_link *layered = lay->layered;
    level[s] = 1;
    cid[s] = 1;
    queue[0] = (uint32_t)s;
    const mhf_node root = {1.0, 0.0, 0.0, 0.0, 0.0, 0, MHF_FINITE};
    node[0] = root;
    uint64_t reached = 1, links = 0, since = 0;
    for (uint64_t head = 0; head < reached; ++head) {
        const mhf_node *nu = &node[head];
        if (!(nu->ch < two256)) {
            lay->reached = reached;
            return FUSED_RETRY;
        }
        const dd c = {nu->ch, nu->cl}, sum = {nu->sh, nu->sl};
        const double a = nu->a;
        double uh = 0.0, ul = 0.0;
        if (!fma) split_double(c.hi, &uh, &ul);
        const uint64_t u = queue[head];
        const uint32_t next = level[u] + 1;
        const uint64_t e0 = jc[u], e1 = jc[u + 1];
        rstart[head] = links;
        for (uint64_t e = e0; e < e1; ++e) {
            const uint64_t x = ir[e];
            const uint32_t lx = level[x];
            const bool fresh = lx == 0;
            if (!fresh && lx != next) continue; /* not a layered link */
            if (fresh) {
                level[x] = next;
                cid[x] = (uint32_t)(reached + 1);
                queue[reached] = (uint32_t)x;
                const mhf_node blank = {0.0, 0.0, 0.0, 0.0, 0.0, 0, MHF_FINITE};
                node[reached] = blank;
                ++reached;
            }
            mhf_node *y = &node[cid[x] - 1];
            const double w = wlink[e];
            layered[links].w = w;
            layered[links].node = x;
            const dd cx = dd_add_nonnegative({y->ch, y->cl}, c);
            const dd term = dd_add(product<fma>::of(c, uh, ul, w), sum);
            const dd sx = dd_add({y->sh, y->sl}, term);
            y->ch = cx.hi;
            y->cl = cx.lo;
            y->sh = sx.hi;
            y->sl = sx.lo;
            y->a = y->a + (a + c.hi * abs_double(w));
            ++links;
        }
        since += e1 - e0 + 1;
        if (since >= stop_every) {
            since = 0;
            if (team_should_stop(ts, t)) {
                lay->reached = reached;
                return FUSED_STOPPED;
            }
        }
    }
    rstart[reached] = links;
    lay->reached = reached;
    *pushes = links;
    return FUSED_DONE;
}

TOOLBOX_SCALAR_STORES static int fused_rows_plain(layer_graph *lay, mhf_node *node, const uint64_t *ir,
                                                  const uint64_t *jc, const double *wlink, uint64_t s,
                                                  team_stop *ts, uint64_t t, uint64_t *pushes)
{
    return fused_rows<false>(lay, node, ir, jc, wlink, s, ts, t, pushes);
}

#if TOOLBOX_HAVE_FMA_TARGET
TOOLBOX_SCALAR_STORES TOOLBOX_TARGET_FMA static int fused_rows_fma(layer_graph *lay, mhf_node *node,
                                                                   const uint64_t *ir, const uint64_t *jc,
                                                                   const double *wlink, uint64_t s,
                                                                   team_stop *ts, uint64_t t,
                                                                   uint64_t *pushes)
{
    return fused_rows<true>(lay, node, ir, jc, wlink, s, ts, t, pushes);
}
#endif

/* One pass from root (fused_rows) with the slot's products, fused or
 * Dekker's; after FUSED_RETRY the layering is reset for the long way. */
static int fused_pass(mhf_slot *slot, const uint64_t *ir, const uint64_t *jc, const double *wlink,
                      uint64_t root, team_stop *ts, uint64_t t, uint64_t *links)
{
    int r;
#if TOOLBOX_HAVE_FMA_TARGET
    if (slot->fma)
        r = fused_rows_fma(&slot->lay, slot->node, ir, jc, wlink, root, ts, t, links);
    else
#endif
        r = fused_rows_plain(&slot->lay, slot->node, ir, jc, wlink, root, ts, t, links);
    if (r == FUSED_RETRY) layer_reset(&slot->lay);
    return r;
}

/* The rows form of one source in one pass (fused_rows), its means
 * certified: MHF_OK, -1 when stopped, or FUSED_RETRY (the layering is then
 * reset for the long way). */
static int rows_in_one_pass(const uint64_t *ir, const uint64_t *jc, const double *wlink, mhf_slot *slot,
                            uint64_t s, team_stop *ts, uint64_t t)
{
    layer_graph *lay = &slot->lay;
    mhf_node *node = slot->node;
    uint64_t links = 0;
    const int r = fused_pass(slot, ir, jc, wlink, s, ts, t, &links);
    if (r == FUSED_STOPPED) return -1;
    if (r == FUSED_RETRY) return FUSED_RETRY;
    slot->links += links;
    /* The test of the bound as in mhf_source, with N = links, and the
     * exact cases with the call's trailing exponent. */
    const double theta4 = (double)(links + 2) * 0x1p-99;
    int exponent = slot->call_trail;
    const programme_links weights = {{lay->layered, nullptr}, {links, 0}};
    const uint64_t reached = lay->reached;
    uint64_t fallback = 0;
    for (uint64_t q = 1; q < reached; ++q)
        if (!certified_mean(&node[q], theta4, true, slot, &weights, &exponent)) {
            node[q].kinds |= mhf_unproved;
            ++fallback;
        }
    if (fallback == 0) return MHF_OK;
    /* The exact fallback reads the compact graph: built now, it holds every
     * reached node (nothing is pruned in the rows form), the node at queue
     * position q at compact index reached - 1 - q. The states follow. */
    for (uint64_t q = 0, back = reached - 1; q < back; ++q, --back) {
        const mhf_node keep = node[q];
        node[q] = node[back];
        node[back] = keep;
    }
    for (uint64_t q = 0; q < reached; ++q) lay->cid[lay->queue[q]] = 0; /* as layer_bfs leaves it */
    layer_targets_reached(lay);
    layer_prune(lay);
    ++slot->exact_sources;
    slot->exact_targets += fallback;
    if (!mhf_exact_means(lay, node, mhf_unproved, slot->wshift, &slot->exact, ts, t)) return -1;
    return MHF_OK;
}

/*
 * The drop-in form of one source in one pass, under the condition of
 * fused_rows: the pass pushes along every layered link, the targets are
 * marked after it (the owner rule reads only the layers), and only the
 * targets' means are taken. Nothing is pruned, but pruning drops no link
 * into a target or into any node with a path to one (a node with a
 * layered link into such a node has a path to the target too), so every
 * target receives the same additions in the same order as over the
 * compact graph: the same bits. The bound takes N = every layered link,
 * at least as many as the compact graph's. Returns as mhf_source, or
 * FUSED_RETRY (the layering reset) when the pass gives up or a mean is
 * left for the exact fallback, which reads the compact graph. The write-out
 * reads a target's mean as over the compact graph: kind[cid[u] - 1].
 */
static int pairs_in_one_pass(uint64_t n, const uint64_t *ir, const uint64_t *jc, const double *wlink,
                             const double *P, const double *L, mhf_form form, const uint64_t *perm,
                             mhf_slot *slot, uint64_t s, team_stop *ts, uint64_t t, uint64_t *failed_at)
{
    layer_graph *lay = &slot->lay;
    mhf_node *node = slot->node;
    uint64_t links = 0;
    const uint64_t root = perm != nullptr ? perm[s] : s;
    const int r = fused_pass(slot, ir, jc, wlink, root, ts, t, &links);
    if (r == FUSED_STOPPED) return -1;
    if (r == FUSED_RETRY) return FUSED_RETRY;
    if (form == MHF_PAIRS_SYMMETRIC && perm != nullptr) {
        if (!targets_owned_by_column(lay, n, P, L, perm, s, failed_at)) return MHF_NEEDS_FULL_SEARCH;
    } else if (!layer_targets_owned(lay, n, P, L, s)) {
        *failed_at = first_needing_full_search(lay, n, P, L, s);
        return MHF_NEEDS_FULL_SEARCH;
    }
    const double theta4 = (double)(links + 2) * 0x1p-99;
    int exponent = slot->call_trail;
    const programme_links weights = {{lay->layered, nullptr}, {links, 0}};
    const uint64_t reached = lay->reached;
    const uint32_t *queue = lay->queue;
    const uint8_t *target = lay->target;
    uint8_t *kind = lay->kind;
    bool all = true;
    for (uint64_t q = 0; q < reached; ++q) {
        const bool is_target = target[queue[q]] != 0;
        kind[q] = is_target ? (uint8_t)LAYER_TARGET : (uint8_t)0;
        if (is_target && all) all = certified_mean(&node[q], theta4, true, slot, &weights, &exponent);
    }
    if (!all) {
        layer_reset(lay);
        return FUSED_RETRY;
    }
    slot->links += links;
    return MHF_OK;
}

int mhf_source(uint64_t n, const uint64_t *ir, const uint64_t *jc, const double *wlink, const double *P,
               const double *L, mhf_form form, const uint64_t *perm, mhf_slot *slot, uint64_t s,
               team_stop *ts, uint64_t t, uint64_t *failed_at)
{
    layer_graph *lay = &slot->lay;
    /* The one pass rounds no path counts: a call that asks for them takes
     * the long way, which gives the same means. */
    if (slot->weights_in_range && !slot->counting) {
        const int r =
            form == MHF_ROWS
                ? rows_in_one_pass(ir, jc, wlink, slot, perm != nullptr ? perm[s] : s, ts, t)
                : pairs_in_one_pass(n, ir, jc, wlink, P, L, form, perm, slot, s, ts, t, failed_at);
        if (r != FUSED_RETRY) return r;
    }
    layer_bfs(lay, ir, jc, wlink, perm != nullptr ? perm[s] : s);
    if (form == MHF_ROWS) {
        layer_targets_reached(lay);
    } else if (form == MHF_PAIRS_SYMMETRIC && perm != nullptr) {
        if (!targets_owned_by_column(lay, n, P, L, perm, s, failed_at)) return MHF_NEEDS_FULL_SEARCH;
    } else if (!layer_targets_owned(lay, n, P, L, s)) {
        *failed_at = first_needing_full_search(lay, n, P, L, s);
        return MHF_NEEDS_FULL_SEARCH;
    }
    layer_prune(lay);
    const uint64_t nc = lay->nc;
    if (nc == 0) return MHF_OK;

    /* The programme, from the root (nc - 1) down: every node after all the
     * nodes with links into it, each pushing along its links in stored
     * order (the two lists split them by the kind of their head, which
     * moves no addition into any one node). */
    mhf_node *node = slot->node;
    /* With every weight finite and in range, every node's kinds end up
     * MHF_FINITE (each has a link from the root's side), so they start so
     * and finite_programme leaves them alone. */
    const bool finite = programme_in_range(lay);
    const mhf_node blank = {0.0, 0.0, 0.0, 0.0, 0.0, 0, (uint8_t)(finite ? MHF_FINITE : 0)};
    for (uint64_t k = 0; k < nc; ++k) node[k] = blank;
    node[nc - 1].ch = 1.0;
    node[nc - 1].kinds = MHF_FINITE;
    const uint64_t *lstart = lay->lstart, *istart = lay->istart;
    const layer_link *leaves = lay->leaves, *inner = lay->inner;
    uint64_t drops = 0, since = 0;
    bool in_range = true;
    uint64_t left = nc; /* the nodes left for the loop below: left - 1 down to 0 */
    if (finite) {
#if TOOLBOX_HAVE_FMA_TARGET
        if (slot->fma)
            left = finite_programme_fma(node, lay, nc, &since, stop_every, ts, t);
        else
#endif
            left = finite_programme_plain(node, lay, nc, &since, stop_every, ts, t);
        if (left == UINT64_MAX) return -1;
    }
    for (uint64_t k = left; k-- > 0;) {
        mhf_node *nu = &node[k];
        normalise(nu);
        double uh, ul;
        split_double(nu->ch, &uh, &ul);
        const layer_link *lists[2] = {leaves, inner};
        const uint64_t from[2] = {lstart[k], istart[k]}, to[2] = {lstart[k + 1], istart[k + 1]};
        for (int i = 0; i < 2; ++i)
            for (uint64_t l = from[i]; l < to[i]; ++l) {
                const double w = lists[i][l].w;
                const double aw = abs_double(w);
                in_range &= aw == 0.0 || !(aw - aw == 0.0) || (aw >= 0x1p-400 && aw <= 0x1p400);
                push(&node[lists[i][l].node], nu, uh, ul, w, &drops);
            }
        since += to[0] - from[0] + to[1] - from[1] + 1;
        if (since >= stop_every) {
            since = 0;
            if (team_should_stop(ts, t)) return -1;
        }
    }
    const uint64_t links = lstart[nc] + istart[nc];
    slot->links += links;

    /* The means of the targets, each certified. */
    const double none = div_in_order(slot->zero, slot->zero);
    /* 4 theta, theta = 32 (N + 2) u^2 + 2^-118 per dropped contribution. */
    const double theta4 = (double)(links + 2) * 0x1p-99 + (double)drops * 0x1p-116;
    int exponent = 972; /* not yet computed */
    const programme_links weights = {{lay->leaves, lay->inner}, {lay->lstart[nc], lay->istart[nc]}};
    const uint8_t unproved = mhf_unproved;
    uint64_t fallback = 0;
    for (uint64_t k = 0; k < nc; ++k) {
        if (!(lay->kind[k] & LAYER_TARGET)) continue;
        mhf_node *x = &node[k];
        const unsigned kinds = x->kinds;
        if ((kinds & MHF_NAN) || ((kinds & MHF_PLUS_INF) && (kinds & MHF_MINUS_INF))) {
            x->sh = none;
            continue;
        }
        if (kinds & (MHF_PLUS_INF | MHF_MINUS_INF)) {
            x->sh = (kinds & MHF_PLUS_INF) ? 1.0 / slot->zero : -1.0 / slot->zero;
            continue;
        }
        if (!certified_mean(x, theta4, !(kinds & MHF_LOSSY) && in_range, slot, &weights, &exponent)) {
            x->kinds |= unproved;
            ++fallback;
        }
    }
    /* The path counts, when asked for: rounded here where the bound
     * decides them, the rest by the exact fallback. */
    const uint8_t uncounted = 128;
    uint64_t counts_left = 0;
    if (slot->counting) {
        for (uint64_t k = 0; k < nc; ++k) {
            if (!(lay->kind[k] & LAYER_TARGET)) continue;
            mhf_node *x = &node[k];
            if (!rounded_count(x->ch, x->cl, x->e, theta4, &slot->count[k])) {
                x->kinds |= uncounted;
                ++counts_left;
            }
        }
    }
    if (fallback == 0 && counts_left == 0) return MHF_OK;
    /* The means the bound cannot certify: exact, rounded once. */
    ++slot->exact_sources;
    slot->exact_targets += fallback;
    if (!mhf_exact_means(lay, node, unproved, slot->wshift, &slot->exact, ts, t, uncounted,
                         counts_left > 0 ? slot->count : nullptr))
        return -1;
    return MHF_OK;
}

/* ---- the calls ---------------------------------------------------------------- */

static void record_failure(mhf_outcome *outcome, uint64_t item, int kind, uint64_t at)
{
    outcome->target[item] = at;
    outcome->kind[item] = (uint8_t)kind;
    uint64_t seen = outcome->item.load(std::memory_order_relaxed);
    while (item < seen && !outcome->item.compare_exchange_weak(seen, item, std::memory_order_relaxed)) {
    }
}

/* The binary exponent of a finite nonzero w (floor of log2 |w|). */
static inline int binary_exponent(double w)
{
    const uint64_t b = double_bits(w);
    const int field = (int)((b >> 52) & 0x7ff);
    if (field != 0) return field - 1023;
    return -1074 + (63 - toolbox_clz64(b & ((1ull << 52) - 1)));
}

/* Notes the exponent of one gathered weight in the slot. */
static inline void note_weight(mhf_slot *slot, double w)
{
    if (!(w - w == 0.0)) slot->nonfinite = true;
    if (!(w - w == 0.0) || w == 0.0) return;
    const int e = binary_exponent(w);
    if (e < slot->wmin) slot->wmin = e;
    if (e > slot->wmax) slot->wmax = e;
    const uint64_t b = double_bits(w);
    const int trail =
        (e > -1023 ? e - 52 : -1074) + toolbox_ctz64((b & ((1ull << 52) - 1)) | (1ull << 52));
    if (trail < slot->wtrail) slot->wtrail = trail;
}

/*
 * Weights far from 1 in magnitude (beyond 2^-400 .. 2^400, where the bound
 * of the programme holds) but within a range of 2^790 of each other are
 * multiplied by one power of two 2^k that brings them all into it: exact,
 * as is every scaled sum, so each mean is the exact mean times 2^k, and
 * dividing the rounded mean by 2^k is exact unless the result is subnormal
 * (then it is not certified). k = 0 otherwise. Called by every thread of
 * the team after the gather (which noted the exponents in the slots): all
 * compute the same k and scale their share of wlink.
 */
static void weights_scale(mhf_slot *slots, uint64_t T, double *wlink, uint64_t E, uint64_t t)
{
    int lo = 2000, hi = -2000;
    for (uint64_t i = 0; i < T; ++i) {
        if (slots[i].wmin < lo) lo = slots[i].wmin;
        if (slots[i].wmax > hi) hi = slots[i].wmax;
    }
    bool nonfinite = false;
    int trail = 971;
    for (uint64_t i = 0; i < T; ++i) {
        nonfinite |= slots[i].nonfinite;
        if (slots[i].wtrail < trail) trail = slots[i].wtrail;
    }
    int k = 0;
    if (lo <= hi && (lo < -400 || hi > 399) && hi - lo <= 790) k = -((lo + hi) >> 1);
    /* 2^e <= |w| < 2^(e+1) for a weight of binary exponent e, so e + k in
     * -400 .. 399 puts the scaled |w| (exact) within [2^-400, 2^400]. */
    slots[t].weights_in_range = !nonfinite && (lo > hi || (lo + k >= -400 && hi + k <= 399));
    /* Where they are in range the scaled weights are normal, each a whole
     * multiple of 2^(trail + k); the one-pass forms take that for the exact
     * cases (a multiple of it for every programme's weights). */
    slots[t].call_trail = trail == 971 ? 971 : trail + k;
    /* |k| reaches 1074 (lo = hi = -1074), beyond one power of two: each
     * factor is 2^(k/2) or so, within -1022 .. 1023. Both products are
     * exact, the middle one lying between a weight and its scaled value
     * (never subnormal where a bit would be lost, never past the range). */
    const int k1 = k / 2, k2 = k - k / 2;
    slots[t].wshift = k;
    slots[t].unscale1 = pow2(-k1);
    slots[t].unscale2 = pow2(-k2);
    if (k == 0) return;
    const double f1 = pow2(k1), f2 = pow2(k2);
#pragma omp for schedule(static)
    for (int64_t e = 0; e < (int64_t)E; ++e) wlink[e] = (wlink[e] * f1) * f2;
}

/* g->perm and g->inv by breadth_first_order (or the identity), and
 * g->jc: the column starts of the graph in that numbering. */
static void renumber(uint64_t n, const uint64_t *ir, const uint64_t *jc, mhf_renumbered *g,
                     bool breadth_first)
{
    if (breadth_first) {
        breadth_first_order(n, ir, jc, g->perm, g->inv);
    } else {
        for (uint64_t u = 0; u < n; ++u) g->perm[u] = g->inv[u] = u;
    }
    g->jc[0] = 0;
    for (uint64_t i = 0; i < n; ++i) g->jc[i + 1] = g->jc[i] + (jc[g->inv[i] + 1] - jc[g->inv[i]]);
}

/* Tiles of the passes over n-by-n matrices. */
static const uint64_t tile = 64;

/* Whether P(a, b) and P(b, a) have the same bits for every pair: then row
 * s of P can be read as column s. Called by every thread of the team. */
static void check_symmetric(uint64_t n, const double *P, std::atomic<int> *asymmetric)
{
    const uint64_t tiles = (n + tile - 1) / tile;
#pragma omp for schedule(dynamic, 1)
    for (int64_t bj_signed = 0; bj_signed < (int64_t)tiles; ++bj_signed) {
        const uint64_t bj = (uint64_t)bj_signed;
        if (asymmetric->load(std::memory_order_relaxed)) continue;
        const uint64_t j0 = bj * tile, j1 = j0 + tile < n ? j0 + tile : n;
        bool same = true;
        for (uint64_t bi = 0; bi <= bj && same; ++bi) {
            const uint64_t i0 = bi * tile, i1 = i0 + tile < n ? i0 + tile : n;
            for (uint64_t j = j0; j < j1; ++j)
                for (uint64_t i = i0; i < i1 && i < j; ++i)
                    same &= double_bits(P[i + j * n]) == double_bits(P[j + i * n]);
        }
        if (!same) asymmetric->store(1, std::memory_order_relaxed);
    }
}

/* Each source wrote the means of its pairs into its own column, Out(j, s);
 * the rows follow here, tile by tile: Out(s, j) = Out(j, s) for each pair
 * {s, j} that s owns. Called by every thread of the team. */
static void mirror_columns(uint64_t n, const double *L, double *Out)
{
    const uint64_t tiles = (n + tile - 1) / tile;
#pragma omp for schedule(dynamic, 1)
    for (int64_t bj_signed = 0; bj_signed < (int64_t)tiles; ++bj_signed) {
        const uint64_t bj = (uint64_t)bj_signed;
        const uint64_t j0 = bj * tile, j1 = j0 + tile < n ? j0 + tile : n;
        for (uint64_t bi = 0; bi <= bj; ++bi) {
            const uint64_t i0 = bi * tile, i1 = i0 + tile < n ? i0 + tile : n;
            for (uint64_t j = j0; j < j1; ++j)
                for (uint64_t i = i0; i < i1 && i < j; ++i) {
                    if (owns(L, i, j))
                        Out[i + j * n] = Out[j + i * n];
                    else
                        Out[j + i * n] = Out[i + j * n];
                }
        }
    }
}

/* The links in the new numbering of g, in the same stored order, and their
 * weights from W, full (Wfull) or sparse (Wir, Wjc, Wpr), each thread
 * noting the weights it gathers in its slot; then the weights scaled
 * (weights_scale). Called by every thread t of the team (worksharing
 * loops). */
static void gather_renumbered(uint64_t n, const uint64_t *ir, const uint64_t *jc, const double *Wfull,
                              const uint64_t *Wir, const uint64_t *Wjc, const double *Wpr,
                              mhf_renumbered *g, mhf_slot *slots, uint64_t T, uint64_t t)
{
    mhf_slot *slot = &slots[t];
    const uint64_t *perm = g->perm, *inv = g->inv, *jc2 = g->jc;
    uint64_t *ir2 = g->ir;
    double *wlink = g->wlink;
#pragma omp for schedule(static)
    for (int64_t i_signed = 0; i_signed < (int64_t)n; ++i_signed) {
        const uint64_t i = (uint64_t)i_signed;
        const uint64_t k = inv[i];
        uint64_t e2 = jc2[i];
        for (uint64_t e = jc[k]; e < jc[k + 1]; ++e, ++e2) {
            ir2[e2] = perm[ir[e]];
            wlink[e2] = Wfull ? Wfull[k + ir[e] * n] : sparse_entry(Wir, Wjc, Wpr, k, ir[e]);
            note_weight(slot, wlink[e2]);
        }
    }
    weights_scale(slots, T, wlink, jc[n], t);
}

void mhf_pairs(uint64_t n, const uint64_t *ir, const uint64_t *jc, const double *W, const double *P,
               const double *order, double *Out, uint64_t *pos, double *L, mhf_renumbered *g,
               mhf_slot *slots, uint64_t T, team_stop *ts, mhf_outcome *outcome, double *C)
{
    for (uint64_t t = 0; t < T; ++t) slots[t].counting = C != nullptr;
    for (uint64_t i = 0; i < n; ++i) pos[layer_node_index(order[i])] = i;
    std::atomic<int> asymmetric(0);
#pragma omp parallel num_threads((int)T)
    check_symmetric(n, P, &asymmetric);
    /* With a symmetric P the graph is renumbered for locality (row s of P
     * is then read as column s, in the callers' numbering); otherwise it
     * keeps its numbering, which the layering's own reading of row s needs. */
    const bool symmetric = asymmetric.load() == 0;
    renumber(n, ir, jc, g, symmetric);
    const uint64_t *perm = g->perm, *jc2 = g->jc;
    uint64_t *ir2 = g->ir;
    double *wlink = g->wlink;
    /* Every thread gathers its share of the links and computes its share of
     * the hop bounds, then takes order positions; once all are done (and
     * none failed or was stopped), the team mirrors the columns into rows. */
    team_loop(
        T, n, 1, ts,
        [&](uint64_t t) {
            gather_renumbered(n, ir, jc, W, nullptr, nullptr, nullptr, g, slots, T, t);
            layer_hop_bounds(n, P, pos, L);
        },
        [&](uint64_t t, uint64_t i) {
            if (i > outcome->item.load(std::memory_order_relaxed)) return;
            mhf_slot *slot = &slots[t];
            const uint64_t s = layer_node_index(order[i]);
            uint64_t at = 0;
            const int r =
                mhf_source(n, ir2, jc2, wlink, P, L, symmetric ? MHF_PAIRS_SYMMETRIC : MHF_PAIRS,
                           symmetric ? perm : nullptr, slot, s, ts, t, &at);
            if (r >= 0) ++slot->done;
            if (r > 0) record_failure(outcome, i, r, at);
            if (r == MHF_OK) {
                const mhf_node *node = slot->node;
                const uint32_t *cid = slot->lay.cid;
                const uint8_t *kind = slot->lay.kind;
                const double none = div_in_order(slot->zero, slot->zero);
                double *col = Out + s * n;
                for (uint64_t j = 0; j < n; ++j) {
                    if (!owns(L, s, j)) continue;
                    const uint32_t c = cid[perm[j]];
                    col[j] = c != 0 && (kind[c - 1] & LAYER_TARGET) ? node[c - 1].sh : none;
                }
                if (C != nullptr) {
                    const double *count = slot->count;
                    double *ccol = C + s * n;
                    for (uint64_t j = 0; j < n; ++j) {
                        if (!owns(L, s, j)) continue;
                        const uint32_t c = cid[perm[j]];
                        ccol[j] = c != 0 && (kind[c - 1] & LAYER_TARGET) ? count[c - 1] : 0.0;
                    }
                }
            }
            layer_reset(&slot->lay);
        },
        [&](uint64_t) {
#pragma omp barrier
            if (!team_stopped(ts) && outcome->item.load(std::memory_order_relaxed) == UINT64_MAX) {
                mirror_columns(n, L, Out);
                if (C != nullptr) mirror_columns(n, L, C);
            }
        });
}

void mhf_rows(uint64_t n, const uint64_t *ir, const uint64_t *jc, const double *Wfull,
              const uint64_t *Wir, const uint64_t *Wjc, const double *Wpr, const double *sources,
              uint64_t m, double *R, mhf_renumbered *g, mhf_slot *slots, uint64_t T, team_stop *ts,
              mhf_outcome *outcome, double *C)
{
    for (uint64_t t = 0; t < T; ++t) slots[t].counting = C != nullptr;
    /* The graph in the new numbering: node i is node inv[i], its links in
     * the same stored order. The searches take the same steps in the same
     * order as on the given numbering, so every result has the same bits. */
    renumber(n, ir, jc, g, true);
    const uint64_t *perm = g->perm, *jc2 = g->jc;
    uint64_t *ir2 = g->ir;
    double *wlink = g->wlink;
    team_loop(
        T, m, 1, ts,
        [&](uint64_t t) { gather_renumbered(n, ir, jc, Wfull, Wir, Wjc, Wpr, g, slots, T, t); },
        [&](uint64_t t, uint64_t k) {
            if (k > outcome->item.load(std::memory_order_relaxed)) return;
            mhf_slot *slot = &slots[t];
            const uint64_t s = perm[layer_node_index(sources[k])]; /* in the new numbering */
            uint64_t at = 0;
            const int r = mhf_source(n, ir2, jc2, wlink, nullptr, nullptr, MHF_ROWS, perm, slot,
                                     layer_node_index(sources[k]), ts, t, &at);
            if (r >= 0) ++slot->done;
            if (r > 0) record_failure(outcome, k, r, at);
            if (r == MHF_OK) {
                const mhf_node *node = slot->node;
                const uint32_t *level = slot->lay.level, *cid = slot->lay.cid;
                const double none = div_in_order(slot->zero, slot->zero);
                double *row = R + k;
                for (uint64_t x = 0; x < n; ++x) {
                    const uint64_t y = perm[x];
                    row[x * m] = level[y] == 0 ? none : y == s ? 0.0 : node[cid[y] - 1].sh;
                }
                if (C != nullptr) {
                    const double *count = slot->count;
                    double *crow = C + k;
                    for (uint64_t x = 0; x < n; ++x) {
                        const uint64_t y = perm[x];
                        crow[x * m] = level[y] == 0 ? 0.0 : y == s ? 1.0 : count[cid[y] - 1];
                    }
                }
            }
            layer_reset(&slot->lay);
        });
}
