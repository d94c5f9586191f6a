// The portable helpers of host/compiler.h (built with TOOLBOX_NO_BUILTINS in
// compiler_fallback.cpp), 128-bit values as (hi, lo) pairs.
#ifndef TOOLBOX_TESTS_COMPILER_FALLBACK_H
#define TOOLBOX_TESTS_COMPILER_FALLBACK_H

#include <stdint.h>

namespace fallback {

struct pair128 {
    uint64_t hi, lo;
};

int ctz64(uint64_t x);
int clz64(uint64_t x);
int popcount64(uint64_t x);
bool add_overflow_u64(uint64_t a, uint64_t b, uint64_t *sum);
double inf();
bool sse2();
pair128 mul_64x64_128(uint64_t a, uint64_t b);
pair128 add_128(pair128 a, pair128 b);
bool less_128(pair128 a, pair128 b);
pair128 max_128();
pair128 from64(uint64_t x);
uint64_t mod64(pair128 x, uint64_t d);

}  // namespace fallback

#endif
