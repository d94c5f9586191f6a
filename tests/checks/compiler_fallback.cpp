// host/compiler.h with TOOLBOX_NO_BUILTINS (and TOOLBOX_NO_SIMD): the
// portable code every helper falls back to, in functions of their own for
// compiler_test.cpp to hold against the builtins.
#define TOOLBOX_NO_BUILTINS 1
// Both macros have to be defined before the include, because compiler.h picks its code while it is
// being preprocessed; set afterwards they would change nothing in it.
#define TOOLBOX_NO_SIMD 1
#include "compiler.h"

#include "compiler_fallback.h"

#if defined(TOOLBOX_GNU_BUILTINS) || defined(TOOLBOX_MSVC_INTRINSICS) || TOOLBOX_HAVE_SSE2
#error "TOOLBOX_NO_BUILTINS and TOOLBOX_NO_SIMD must select the portable code"
#endif

namespace fallback {

// Here toolbox_u128 is a struct with hi and lo, while compiler_test.cpp compares the same type
// name directly with unsigned __int128. The two files therefore pass 128-bit values as pair128,
// which means the same in both.
static toolbox_u128 make(pair128 p)
{
    toolbox_u128 x;
    x.hi = p.hi;
    x.lo = p.lo;
    return x;
}

// The braces fill pair128 in its declared order, hi first.
static pair128 split(toolbox_u128 x) { return {toolbox_u128_hi(x), toolbox_u128_lo(x)}; }

int ctz64(uint64_t x) { return toolbox_ctz64(x); }
int clz64(uint64_t x) { return toolbox_clz64(x); }
int popcount64(uint64_t x) { return toolbox_popcount64(x); }
bool add_overflow_u64(uint64_t a, uint64_t b, uint64_t *sum)
{
    return toolbox_add_overflow_u64(a, b, sum);
}
double inf() { return toolbox_inf(); }
bool sse2() { return TOOLBOX_HAVE_SSE2 != 0; }
pair128 mul_64x64_128(uint64_t a, uint64_t b) { return split(toolbox_mul_64x64_128(a, b)); }
pair128 add_128(pair128 a, pair128 b) { return split(toolbox_u128_add(make(a), make(b))); }
bool less_128(pair128 a, pair128 b) { return toolbox_u128_less(make(a), make(b)); }
pair128 max_128() { return split(toolbox_u128_max()); }
pair128 from64(uint64_t x) { return split(toolbox_u128_from64(x)); }
// d must not be 0; the remainder is below d, so 64 bits hold it.
uint64_t mod64(pair128 x, uint64_t d) { return toolbox_u128_mod64(make(x), d); }

}  // namespace fallback
