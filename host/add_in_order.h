/*
 * add_in_order.h: a + b and a / b, rounded to nearest, with a as the first
 * operand of the machine's operation, and with the NaN that x86-64 gives.
 *
 * Addition is commutative in value but not in which NaN comes out when both
 * operands are NaN: x86 returns the first operand's. A compiler may commute a
 * plain a + b, so the NaN a result carries would depend on code generation.
 * Every addition whose operand order a result depends on goes through this,
 * in the order the source writes it; the sums are then fixed by the source
 * text down to the NaN payload, in every flavour and on every system.
 *
 * Machines also differ in which NaN an operation gives. x86-64 (SSE2)
 * returns its first NaN operand, made quiet, and for an invalid operation
 * with no NaN operand (0/0, Inf - Inf) its default NaN, 0xfff8000000000000,
 * sign bit set. 64-bit ARM gives a signalling NaN priority over a quiet one
 * wherever it stands, and its default NaN, 0x7ff8000000000000, has the sign
 * bit clear. Every result of the toolbox is defined as x86-64 computes it,
 * so elsewhere the result of add_in_order and div_in_order, when it is NaN,
 * is replaced by the NaN x86-64 would give (nan_as_on_x86): a test on
 * nothing but the result, which a NaN seldom fails.
 */
#ifndef TOOLBOX_HOST_ADD_IN_ORDER_H
#define TOOLBOX_HOST_ADD_IN_ORDER_H

#include <stdint.h>
#include <string.h>

#if defined(__x86_64__) || defined(_M_X64) || defined(_M_AMD64)
#define TOOLBOX_X86_NANS 1
#else
#define TOOLBOX_X86_NANS 0
#endif

/* r, the result of an operation on a and b, as x86-64 gives it: when r is
 * NaN, a made quiet if a is NaN, else b made quiet if b is NaN, else
 * x86-64's default NaN. Any other r is returned as it is. */
static inline double nan_as_on_x86(double r, double a, double b)
{
    if (r == r)
        return r;
    uint64_t bits;
    if (a != a)
        memcpy(&bits, &a, sizeof bits);
    else if (b != b)
        memcpy(&bits, &b, sizeof bits);
    else
        bits = 0xfff8000000000000u;
    bits |= 0x0008000000000000u; /* quiet */
    memcpy(&r, &bits, sizeof r);
    return r;
}

static inline double add_in_order(double a, double b)
{
#if defined(__GNUC__) && defined(__x86_64__) && defined(__SSE2_MATH__)
    __asm__("addsd %1, %0" : "+x"(a) : "xm"(b));
    return a;
#else
    double sum;
#if defined(__GNUC__) && defined(__aarch64__)
    __asm__("fadd %d0, %d1, %d2" : "=w"(sum) : "w"(a), "w"(b));
#else
    sum = a + b;
#endif
#if TOOLBOX_X86_NANS
    return sum;
#else
    return nan_as_on_x86(sum, a, b);
#endif
#endif
}

/* a / b, its NaN as x86-64 gives it (a division's operands never swap). */
static inline double div_in_order(double a, double b)
{
#if TOOLBOX_X86_NANS
    return a / b;
#else
    return nan_as_on_x86(a / b, a, b);
#endif
}

#endif
