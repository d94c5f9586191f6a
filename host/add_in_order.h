/*
 * add_in_order.h: a + b, rounded to nearest, with a as the first operand of
 * the machine's addition.
 *
 * Addition is commutative in value but not in which NaN comes out when both
 * operands are NaN: x86 returns the first operand's. A compiler may commute a
 * plain a + b, so the NaN a result carries would depend on code generation.
 * Every addition whose operand order a result depends on goes through this,
 * in the order the source writes it; the sums are then fixed by the source
 * text down to the NaN payload, in every flavour and on both systems.
 */
#ifndef TOOLBOX_HOST_ADD_IN_ORDER_H
#define TOOLBOX_HOST_ADD_IN_ORDER_H

static inline double add_in_order(double a, double b)
{
#if defined(__GNUC__) && defined(__x86_64__) && defined(__SSE2_MATH__)
    __asm__("addsd %1, %0" : "+x"(a) : "xm"(b));
    return a;
#elif defined(__GNUC__) && defined(__aarch64__)
    /* 64-bit ARM returns the first operand's NaN too when both are quiet. */
    double sum;
    __asm__("fadd %d0, %d1, %d2" : "=w"(sum) : "w"(a), "w"(b));
    return sum;
#else
    return a + b;
#endif
}

#endif
