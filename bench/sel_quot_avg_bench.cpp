// Speed of the sel_quot_avg sweep: the strided reference against the fast
// banded sweep, at n = 2,000, 4,000 and 8,000 with half and 1% of the mask
// selected, and a plain sequential read of the same four arrays as the
// memory bound. Prints seconds per call (the best of several calls) and the
// arrays' bytes (25 n^2: A, B, C and M) per second of each call.
//
//   sel_quot_avg_bench [n ...]
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include <emmintrin.h>

#include "sel_quot_avg.h"

namespace {

double seconds_now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

template <class F> double best_of(int calls, F &&f)
{
    double best = 1e300;
    for (int k = 0; k < calls; ++k) {
        const double t0 = seconds_now();
        f();
        best = std::min(best, seconds_now() - t0);
    }
    return best;
}

volatile double sink;

// One sequential pass over A, B, C and M, two doubles and 16 mask bytes at a
// time, in independent accumulators so that only the memory sets the pace.
void read_sequentially(uint64_t count, const double *A, const double *B, const double *C,
                       const uint8_t *M)
{
    __m128d sa = _mm_setzero_pd(), sb = sa, sc = sa;
    for (uint64_t p = 0; p + 2 <= count; p += 2) {
        sa = _mm_add_pd(sa, _mm_loadu_pd(A + p));
        sb = _mm_add_pd(sb, _mm_loadu_pd(B + p));
        sc = _mm_add_pd(sc, _mm_loadu_pd(C + p));
    }
    __m128i sm = _mm_setzero_si128();
    for (uint64_t p = 0; p + 16 <= count; p += 16)
        sm = _mm_add_epi8(sm, _mm_loadu_si128(reinterpret_cast<const __m128i *>(M + p)));
    sink = _mm_cvtsd_f64(_mm_add_pd(sa, _mm_add_pd(sb, sc))) + _mm_cvtsi128_si32(sm);
}

bool same_bits(const sel_quot_sums &x, const sel_quot_sums &y)
{
    return std::memcmp(&x, &y, sizeof x) == 0;
}

}  // namespace

int main(int argc, char **argv)
{
    std::vector<uint64_t> sizes = {2000, 4000, 8000};
    if (argc > 1) {
        sizes.clear();
        for (int i = 1; i < argc; ++i) sizes.push_back(std::strtoull(argv[i], nullptr, 10));
    }
    std::printf("sel_quot_avg sweep, one thread; seconds per call (best of several), GB/s = 25 n^2 bytes"
                " of A, B, C, M per second\n");
    std::printf("%6s %6s | %9s %7s | %9s %7s | %9s %7s | %8s %6s\n", "n", "mask", "strided s", "GB/s",
                "fast s", "GB/s", "seq read", "GB/s", "speedup", "bits");
    std::mt19937_64 rng(42);
    std::uniform_real_distribution<double> value(0.5, 2.0);
    for (uint64_t n : sizes) {
        const uint64_t count = n * n;
        std::vector<double> A(count), B(count), C(count);
        std::vector<uint8_t> M(count);
        for (uint64_t p = 0; p < count; ++p) {
            A[p] = value(rng);
            B[p] = value(rng);
            C[p] = value(rng);
        }
        const double bytes = 25.0 * static_cast<double>(count);
        const double seq = best_of(5, [&] { read_sequentially(count, A.data(), B.data(), C.data(), M.data()); });
        for (double density : {0.5, 0.01}) {
            const uint64_t threshold = static_cast<uint64_t>(density * 1e6);
            for (uint64_t p = 0; p < count; ++p) M[p] = rng() % 1000000 < threshold;
            sel_quot_sums strided{}, fast{};
            const int strided_calls = n > 4000 ? 2 : 3;
            const double ts = best_of(strided_calls, [&] {
                strided = sel_quot_sweep_strided(n, A.data(), B.data(), C.data(), M.data());
            });
            const double tf = best_of(density < 0.1 ? 15 : 7, [&] {
                fast = sel_quot_sweep(n, A.data(), B.data(), C.data(), M.data());
            });
            std::printf("%6llu %5.0f%% | %9.4f %7.2f | %9.4f %7.2f | %9.4f %7.2f | %7.1fx %6s\n",
                        static_cast<unsigned long long>(n), density * 100, ts, bytes / ts / 1e9, tf,
                        bytes / tf / 1e9, seq, bytes / seq / 1e9, ts / tf,
                        same_bits(strided, fast) ? "same" : "DIFFER");
            std::fflush(stdout);
        }
    }
    return 0;
}
