/*
 * double_double.h: unevaluated sums hi + lo of two doubles ("double-double"
 * numbers), with the error-free transformations they are built from.
 *
 * Every operation is a fixed sequence of IEEE 754 double operations rounded
 * to nearest (the build forbids contraction into fused multiply-adds and
 * fast-math), so its bits are fixed by its operands alone. Products are
 * split by Dekker's method; where the processor has a fused multiply-add,
 * a caller may take the error term of a product from it instead
 * (dd_mul_d_fma below), which gives the same bits wherever Dekker's
 * product is exact, so results are the same on every machine.
 *
 * With u = 2^-53 the relative errors, for results away from underflow and
 * overflow, are those proved by Joldes, Muller and Popescu, "Tight and
 * rigorous error bounds for basic building blocks of double-word
 * arithmetic", ACM TOMS 44(2), 2017 (their algorithm numbers):
 *   dd_add    AccurateDWPlusDW (Alg. 6)   <= 3u^2 + 13u^3 < 4u^2
 *   dd_mul_d  DWTimesFP2 (Alg. 8)         <= 2u^2
 *   dd_div    DWDivDW2 (Alg. 17, with DWTimesFP1, Alg. 7) <= 15u^2 + 56u^3 < 16u^2
 *   dd_add_nonnegative  SloppyDWPlusDW (Alg. 5) on operands >= 0: < 4u^2,
 *             proved below.
 * An addition whose operands have zero low parts is exact (both low-part
 * sums are exact zeros, and two_sum is error-free), and so is a product by
 * a double when the low part is zero and the exact product is a double.
 */
#ifndef TOOLBOX_MINHOP_AVGLEN_FAST_DOUBLE_DOUBLE_H
#define TOOLBOX_MINHOP_AVGLEN_FAST_DOUBLE_DOUBLE_H

#include "compiler.h"

struct dd {
    double hi, lo;
};

/* s + e == a + b exactly, s = RN(a + b) (Knuth; any a, b). */
static inline dd two_sum(double a, double b)
{
    const double s = a + b;
    const double bb = s - a;
    const double e = (a - (s - bb)) + (b - bb);
    return {s, e};
}

/* The same when |a| >= |b| or a == 0 (Dekker). */
static inline dd fast_two_sum(double a, double b)
{
    const double s = a + b;
    return {s, b - (s - a)};
}

/* p + e == a * b exactly, p = RN(a * b), when |a|, |b| < 2^995 and the
 * product is not below 2^-969 in magnitude (Dekker's product). */
static inline dd two_prod(double a, double b)
{
    const double split = 134217729.0; /* 2^27 + 1 */
    const double p = a * b;
    const double ca = split * a, cb = split * b;
    const double ah = ca - (ca - a), al = a - ah;
    const double bh = cb - (cb - b), bl = b - bh;
    const double e = ((ah * bh - p) + ah * bl + al * bh) + al * bl;
    return {p, e};
}

static inline dd dd_add(dd x, dd y)
{
    const dd s = two_sum(x.hi, y.hi);
    const dd t = two_sum(x.lo, y.lo);
    const double c = s.lo + t.hi;
    const dd v = fast_two_sum(s.hi, c);
    const double w = t.lo + v.lo;
    return fast_two_sum(v.hi, w);
}

/*
 * x + y for x, y >= 0 (hi >= 0, normalised: |lo| <= u hi). With
 * (s, e) = two_sum(xh, yh) exact, t = RN(xl + yl) errs by at most
 * u |xl + yl| <= u^2 (xh + yh); v = RN(e + t) by at most u (|e| + |t|) <=
 * u (u s + u (1 + u)(xh + yh)) <= 2u^2 (1 + 2u)(xh + yh); the last
 * fast_two_sum (|s| >= |v|) is exact. So the error is at most
 * 3u^2 (1 + 2u)(xh + yh) <= 3u^2 (1 + 3u) (x + y) < 4u^2 (x + y). With zero
 * low parts it is exact: t = 0, v = e.
 */
static inline dd dd_add_nonnegative(dd x, dd y)
{
    const dd s = two_sum(x.hi, y.hi);
    const double t = x.lo + y.lo;
    const double v = s.lo + t;
    return fast_two_sum(s.hi, v);
}

/* two_prod(a, b) with a already split (ah + al == a, as two_prod splits). */
static inline dd two_prod_split(double a, double ah, double al, double b)
{
    const double split = 134217729.0;
    const double p = a * b;
    const double cb = split * b;
    const double bh = cb - (cb - b), bl = b - bh;
    const double e = ((ah * bh - p) + ah * bl + al * bh) + al * bl;
    return {p, e};
}

/* The split of a that two_prod uses. */
static inline void split_double(double a, double *ah, double *al)
{
    const double ca = 134217729.0 * a;
    *ah = ca - (ca - a);
    *al = a - *ah;
}

/* dd_mul_d with x.hi already split. */
static inline dd dd_mul_d_split(dd x, double xh_hi, double xh_lo, double y)
{
    const dd c = two_prod_split(x.hi, xh_hi, xh_lo, y);
    const double cl2 = x.lo * y;
    const double cl3 = c.lo + cl2;
    return fast_two_sum(c.hi, cl3);
}

#if TOOLBOX_HAVE_FMA_TARGET
/*
 * dd_mul_d_split with the error term of the product from a fused
 * multiply-add: the same bits whenever two_prod's conditions hold (|x.hi|,
 * |y| < 2^995, the product 0 or not below 2^-969 in magnitude). Then p =
 * RN(x.hi y) is the same double in both, and Dekker's e is exact:
 * p + e == x.hi y, so the real x.hi y - p is a double. The fused
 * multiply-add rounds that real once, which leaves it unchanged: both give
 * the same number. And the same zero: when x.hi y - p is 0, Dekker's e is
 * a sum of terms whose running value, once zero, is +0.0 (x + (-x) and
 * +0 + (-0) are +0 under round-to-nearest; its first term ah bh - p is
 * +0.0 or nonzero, both factors being nonzero or p the same zero as ah bh),
 * and the fused a b + (-p) of an exact zero is +0.0 too (it is -0 only when
 * a b and -p are both -0, but -p is then +0). The rest of the operation is
 * the same sequence. Only for a function compiled for the instruction
 * (TOOLBOX_TARGET_FMA, compiler.h), into which it is always inlined.
 */
static TOOLBOX_ALWAYS_INLINE dd dd_mul_d_fma(dd x, double y)
{
    const double p = x.hi * y;
    const double e = toolbox_fma(x.hi, y, -p);
    const double cl2 = x.lo * y;
    const double cl3 = e + cl2;
    return fast_two_sum(p, cl3);
}
#endif

static inline dd dd_mul_d(dd x, double y)
{
    const dd c = two_prod(x.hi, y);
    const double cl2 = x.lo * y;
    const double cl3 = c.lo + cl2;
    return fast_two_sum(c.hi, cl3);
}

/* DWTimesFP1 (Alg. 7), the product the division is proved with. */
static inline dd dd_mul_d_1(dd x, double y)
{
    const dd c = two_prod(x.hi, y);
    const double cl2 = x.lo * y;
    const dd t = fast_two_sum(c.hi, cl2);
    const double tl2 = t.lo + c.lo;
    return fast_two_sum(t.hi, tl2);
}

static inline dd dd_div(dd x, dd y)
{
    const double th = x.hi / y.hi;
    const dd r = dd_mul_d_1(y, th);
    const double pi_h = x.hi - r.hi;
    const double delta_l = x.lo - r.lo;
    const double delta = pi_h + delta_l;
    const double tl = delta / y.hi;
    return fast_two_sum(th, tl);
}

#endif
