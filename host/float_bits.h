/*
 * float_bits.h: the 64 bits of a double and back (IEEE 754 binary64, the
 * sign in bit 63, the biased exponent in bits 62..52, the fraction below).
 * A copy of the bytes, which compilers turn into one register move.
 */
#ifndef TOOLBOX_HOST_FLOAT_BITS_H
#define TOOLBOX_HOST_FLOAT_BITS_H

#include <stdint.h>
#include <string.h>

static inline uint64_t double_bits(double x)
{
    uint64_t b;
    memcpy(&b, &x, sizeof b);
    return b;
}

static inline double bits_double(uint64_t b)
{
    double x;
    memcpy(&x, &b, sizeof x);
    return x;
}

#endif
