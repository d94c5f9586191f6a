// Exact means over hop-shortest paths, for the tests of minhop_avglen_fast:
// rational arithmetic (GMP) on the real sums of the weights, written from
// the definition and sharing nothing with the module.
//   - by enumeration: every walk from s, depth first; a walk of h hops that
//     ends at t is counted when h is the breadth-first hop distance of t
//     (every such walk is a hop-shortest path);
//   - by an exact dynamic programme over the layers (counts as big
//     integers), for graphs with too many paths to enumerate;
// and the tests of a double against an exact rational: one of the two
// doubles around it (check_double), and the correctly rounded value bit
// for bit (check_rounded).
#ifndef TOOLBOX_TESTS_MINHOP_AVGLEN_FAST_EXACT_MEANS_H
#define TOOLBOX_TESTS_MINHOP_AVGLEN_FAST_EXACT_MEANS_H

#include <gmpxx.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <deque>
#include <limits>
#include <string>
#include <vector>

namespace exact_means {

using adjacency = std::vector<std::vector<uint64_t>>;

// The kind of a mean: the exact value is `value` only for FINITE.
enum kind { UNREACHED, FINITE, PLUS_INF, MINUS_INF, NOT_A_NUMBER };

struct mean {
    kind k = UNREACHED;
    mpq_class value;
};

inline std::vector<long> hop_distances_from(const adjacency &g, size_t s)
{
    std::vector<long> d(g.size(), -1);
    std::deque<size_t> queue{s};
    d[s] = 0;
    while (!queue.empty()) {
        const size_t u = queue.front();
        queue.pop_front();
        for (uint64_t x : g[u])
            if (d[x] < 0) {
                d[x] = d[u] + 1;
                queue.push_back(x);
            }
    }
    return d;
}

// What one path length is, in exact terms: finite (sum), +Inf, -Inf or NaN.
struct length {
    mpq_class sum;
    bool plus_inf = false, minus_inf = false, nan = false;
    void add(double w)
    {
        if (std::isnan(w)) nan = true;
        else if (std::isinf(w)) (w > 0 ? plus_inf : minus_inf) = true;
        else sum += mpq_class(w);
    }
};

// Means from s to every node by enumerating the walks of hop-distance length.
// W(a, b) = W[a + b*n] weighs a step from a to b.
inline std::vector<mean> enumerate_from(const adjacency &g, const std::vector<double> &W, size_t s)
{
    const size_t n = g.size();
    const std::vector<long> d = hop_distances_from(g, s);
    std::vector<mpq_class> sum(n);
    std::vector<uint64_t> count(n, 0);
    std::vector<bool> any_nan(n, false), any_plus(n, false), any_minus(n, false);
    struct walker {
        const adjacency &g;
        const std::vector<double> &W;
        const std::vector<long> &d;
        std::vector<mpq_class> &sum;
        std::vector<uint64_t> &count;
        std::vector<bool> &any_nan, &any_plus, &any_minus;
        size_t n;
        void walk(size_t u, long hops, const length &len)
        {
            if (hops > d[u]) return;  // no longer a shortest walk, nor any extension
            if (hops == d[u] && hops > 0) {
                ++count[u];
                if (len.nan || (len.plus_inf && len.minus_inf)) any_nan[u] = true;
                else if (len.plus_inf) any_plus[u] = true;
                else if (len.minus_inf) any_minus[u] = true;
                else sum[u] += len.sum;
            }
            for (uint64_t x : g[u]) {
                length next = len;
                next.add(W[u + x * n]);
                walk(x, hops + 1, next);
            }
        }
    } w{g, W, d, sum, count, any_nan, any_plus, any_minus, n};
    w.walk(s, 0, length{});
    std::vector<mean> out(n);
    for (size_t t = 0; t < n; ++t) {
        if (d[t] < 0) continue;
        if (t == s) {
            out[t].k = FINITE;
            continue;
        }
        if (any_nan[t] || (any_plus[t] && any_minus[t])) out[t].k = NOT_A_NUMBER;
        else if (any_plus[t]) out[t].k = PLUS_INF;
        else if (any_minus[t]) out[t].k = MINUS_INF;
        else {
            out[t].k = FINITE;
            out[t].value = sum[t] / mpq_class(mpz_class(std::to_string(count[t])));
        }
    }
    return out;
}

// The same by an exact programme over the layers (finite weights only):
// C(x) = sum C(u), S(x) = sum S(u) + C(u) w over the links u -> x with
// d(x) = d(u) + 1, nodes in order of distance.
inline std::vector<mean> layered_from(const adjacency &g, const std::vector<double> &W, size_t s,
                                      std::vector<mpz_class> *counts = nullptr)
{
    const size_t n = g.size();
    const std::vector<long> d = hop_distances_from(g, s);
    std::vector<mpz_class> C(n);
    std::vector<mpq_class> S(n);
    C[s] = 1;
    std::vector<size_t> by_distance;
    for (long h = 0; h < (long)n; ++h)
        for (size_t v = 0; v < n; ++v)
            if (d[v] == h) by_distance.push_back(v);
    for (size_t u : by_distance)
        for (uint64_t x : g[u])
            if (d[x] == d[u] + 1) {
                C[x] += C[u];
                S[x] += S[u] + mpq_class(C[u]) * mpq_class(W[u + x * n]);
            }
    std::vector<mean> out(n);
    for (size_t t = 0; t < n; ++t) {
        if (d[t] < 0) continue;
        out[t].k = FINITE;
        if (t != s) out[t].value = S[t] / mpq_class(C[t]);
    }
    if (counts) *counts = C;
    return out;
}

// The doubles just below and above |q| (equal when q is a double), by sign.
struct bracket {
    double below, above;
};

inline bracket around(const mpq_class &q)
{
    const double t = q.get_d();  // truncated toward zero
    if (mpq_class(t) == q) return {t, t};
    const double away = std::nextafter(t, q > 0 ? std::numeric_limits<double>::infinity()
                                                : -std::numeric_limits<double>::infinity());
    return q > 0 ? bracket{t, away} : bracket{away, t};
}

// The double nearest to q (ties to even), and whether q lies within
// 2^-58 |q| of the midpoint between its two doubles.
inline double nearest(const mpq_class &q, bool *near_midpoint)
{
    const bracket b = around(q);
    *near_midpoint = false;
    if (b.below == b.above) return b.below;
    const mpq_class mid = (mpq_class(b.below) + mpq_class(b.above)) / 2;
    mpq_class gap = q - mid;
    if (gap < 0) gap = -gap;
    mpq_class hair = q < 0 ? mpq_class(-q) : q;
    mpz_class scale = 1;
    scale <<= 58;
    *near_midpoint = gap * mpq_class(scale) <= hair;
    if (q < mid) return b.below;
    if (q > mid) return b.above;
    uint64_t bits;
    __builtin_memcpy(&bits, &b.below, sizeof bits);
    return (bits & 1) == 0 ? b.below : b.above;
}

// got is within one ulp of q: one of the two doubles around it (q itself
// when q is a double), and the nearest unless q is within a hair of a
// midpoint. Returns "" or what is wrong.
inline std::string check_double(double got, const mpq_class &q)
{
    const bracket b = around(q);
    if (!(got == b.below || got == b.above))
        return "not one of the two doubles around the exact mean " + q.get_str();
    bool hair = false;
    const double rn = nearest(q, &hair);
    if (!hair && got != rn) return "not the nearest double to the exact mean " + q.get_str();
    if (got == 0.0 && std::signbit(got)) return "-0.0 for an exact mean of zero";
    return "";
}

// 2^e as an exact rational, any e.
inline mpq_class power_of_two(long e)
{
    mpz_class m = 1;
    if (e >= 0) {
        m <<= e;
        return mpq_class(m);
    }
    m <<= -e;
    return mpq_class(mpz_class(1), m);
}

// The double nearest to q, ties to even, as IEEE 754 rounds: gradual
// underflow (spacing 2^-1074 below 2^-1022), an infinity from the midpoint
// 2^1024 - 2^970 up, and a zero of the sign of q when q rounds to zero
// (+0.0 for q = 0). Written from the definition with exact rationals.
inline double correctly_rounded(const mpq_class &q)
{
    if (q == 0) return 0.0;
    const bool negative = q < 0;
    const mpq_class a = negative ? mpq_class(-q) : q;
    long e = (long)mpz_sizeinbase(a.get_num_mpz_t(), 2) - (long)mpz_sizeinbase(a.get_den_mpz_t(), 2);
    while (a < power_of_two(e)) --e;
    while (a >= power_of_two(e + 1)) ++e;
    double r;
    if (e >= 1024) {
        r = std::numeric_limits<double>::infinity();
    } else {
        const long g = std::max(e - 52, -1074L);  // the spacing of doubles at a
        const mpq_class scaled = a * power_of_two(-g);
        mpz_class N;
        mpz_fdiv_q(N.get_mpz_t(), scaled.get_num_mpz_t(), scaled.get_den_mpz_t());
        const mpq_class rest = scaled - mpq_class(N);
        const mpq_class half(1, 2);
        if (rest > half || (rest == half && mpz_odd_p(N.get_mpz_t()))) ++N;
        r = std::ldexp(N.get_d(), (int)g);  // N <= 2^53: exact, or an infinity
    }
    return negative ? -r : r;
}

// got is the correctly rounded q, bit for bit. Returns "" or what is wrong.
inline std::string check_rounded(double got, const mpq_class &q)
{
    const double want = correctly_rounded(q);
    uint64_t a, b;
    __builtin_memcpy(&a, &got, sizeof a);
    __builtin_memcpy(&b, &want, sizeof b);
    if (a == b) return "";
    char buf[96];
    std::snprintf(buf, sizeof buf, "got %.17g (%016llx), the nearest double is %.17g (%016llx)", got,
                  (unsigned long long)a, want, (unsigned long long)b);
    return std::string(buf) + " to the exact mean " + q.get_str();
}

}  // namespace exact_means

#endif
