/*
 * exact_fallback.h: the exact means of the targets the double-double pass
 * of minhop_avglen_fast cannot certify, each correctly rounded. Plain
 * arrays, no host calls. The method and its proof are at the top of
 * exact_fallback.cpp.
 */
#ifndef TOOLBOX_MINHOP_AVGLEN_FAST_EXACT_FALLBACK_H
#define TOOLBOX_MINHOP_AVGLEN_FAST_EXACT_FALLBACK_H

#include <stdint.h>

#include "team.h"
#include "hop_layers.h"

struct mhf_node;

/* The fallback's own scratch in one thread slot: a fixed arena of words,
 * taken with the slot (before any team starts), and the primes found so
 * far (kept at the front of the arena from one source to the next). */
struct mhf_exact_arena {
    uint64_t *w; /* words of them, mhf_exact_words(E) */
    uint64_t words;
    uint64_t kmax;   /* mhf_exact_primes(E): the most primes a source can need */
    uint64_t primes; /* primes found so far */
};

/* Words of the arena of one slot for n nodes and programmes of at most E
 * links (enough for any source: the bound is proved in exact_fallback.cpp),
 * and the most primes one source can need. */
uint64_t mhf_exact_words(uint64_t n, uint64_t E);
uint64_t mhf_exact_primes(uint64_t E);

/*
 * For the compact graph of one source (lay, after the double-double pass
 * has left every node's count in node[k].ch with its scale exponent
 * node[k].e): every target k whose node[k].kinds has `flag` gets in
 * node[k].sh the double nearest to S(k) / C(k) 2^-weight_shift, ties to
 * even (S over the stored weights, which are the callers' times
 * 2^weight_shift), and loses the flag. Only for targets whose path lengths
 * are all finite. Overwrites the other fields of every node but sh and
 * kinds. Returns false when the call must stop (polling ts for thread t
 * every few thousand steps); the means are then not all written.
 */
bool mhf_exact_means(const layer_graph *lay, mhf_node *node, uint8_t flag, int weight_shift,
                     mhf_exact_arena *ar, team_stop *ts, uint64_t t, uint8_t count_flag = 0,
                     double *counts = nullptr);

/* With counts (not null), the targets with count_flag are taken too (any
 * kinds of path length), and every target taken gets in counts[k] its path
 * count C(k) rounded once to the nearest double (ties to even, +Inf past
 * the range) and loses count_flag; only those with flag get a mean. */

/* The correctly rounded value of (-1)^negative a 2^f / c for whole numbers
 * a >= 0 and c > 0 given as little-endian 64-bit limbs (la, lc limbs):
 * the double nearest to it, ties to even, with gradual underflow (a
 * negative value that rounds to zero gives -0.0) and overflow to an
 * infinity. work needs 4 (max(la, lc) + 3) words. Exposed for tests. */
double mhf_round_quotient(const uint64_t *a, uint64_t la, bool negative, const uint64_t *c, uint64_t lc,
                          int64_t f, uint64_t *work);

#endif
