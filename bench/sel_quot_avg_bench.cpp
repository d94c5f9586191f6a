// Speed of the sel_quot_avg sweep at n = 2,000 and 4,000 (or the sizes
// given) with half and 1% of the mask selected, every figure the median of
// several calls with the fastest and slowest beside it:
//
//   - the team sweep (what the module runs) on T threads (OMP_NUM_THREADS,
//     else every core) beside the floor on the same T threads: one read of
//     the same 25 n^2 bytes (A, B, C, M), each thread its share;
//   - the team sweep on the team the module chooses (fewer threads for a
//     small call, and for a small call on a busy machine no more than its
//     idle cores), the choice made in every timed call as the module makes it;
//   - the one-thread sweep and the floor on one thread;
//   - whether the bits of both sweeps and the strided reference agree;
//   - in Octave, through octave-cli on the same matrices: the module, and the
//     expression a user would write instead, mean(A(M)./C(M)) and
//     mean(B(M)./C(M)).
//
//   sel_quot_avg_bench [n ...]
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <emmintrin.h>
#include <omp.h>
#include <unistd.h>

#include "sel_quot_avg.h"
#include "team_size.h"

namespace {

double seconds_now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Median, fastest and slowest of several calls.
struct timing {
    double median = 0, low = 0, high = 0;
};

template <class F> timing time_calls(int calls, F &&f)
{
    std::vector<double> t;
    for (int k = 0; k < calls; ++k) {
        const double t0 = seconds_now();
        f();
        t.push_back(seconds_now() - t0);
    }
    std::sort(t.begin(), t.end());
    return {t[t.size() / 2], t.front(), t.back()};
}

std::string show(const timing &t)
{
    char s[64];
    std::snprintf(s, sizeof s, "%7.2f [%6.2f %7.2f]", 1e3 * t.median, 1e3 * t.low, 1e3 * t.high);
    return s;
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

// The same read shared by a team of T threads, each reading one
// contiguous share of every array.
void read_on_team(uint64_t threads, uint64_t count, const double *A, const double *B, const double *C,
                  const uint8_t *M)
{
    double total = 0.0;
#pragma omp parallel num_threads((int)threads) reduction(+ : total)
    {
        const uint64_t t = (uint64_t)omp_get_thread_num(), T = (uint64_t)omp_get_num_threads();
        const uint64_t from = count / T * t / 16 * 16,
                       to = t + 1 == T ? count : count / T * (t + 1) / 16 * 16;
        read_sequentially(to - from, A + from, B + from, C + from, M + from);
        total += sink;
    }
    sink = total;
}

bool write_file(const std::string &path, const void *data, size_t bytes)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(data, 1, bytes, f) == bytes;
    return std::fclose(f) == 0 && ok;
}

// Octave's figures, keyed by "MASK WHAT" (M50 or M1; expression or
// sel_quot_avg); empty when octave-cli fails.
std::map<std::string, timing> time_in_octave(const std::string &dir, uint64_t n, int calls)
{
    std::map<std::string, timing> out;
    const std::string cmd = std::string("'") + TOOLBOX_OCTAVE_CLI +
                            "' --norc --no-history --no-window-system --eval \"addpath('" +
                            TOOLBOX_OCTAVE_MODULES + "', '" + TOOLBOX_BENCH_SOURCE +
                            "'); sel_quot_avg_octave_bench('" + dir + "', " + std::to_string(n) + ", " +
                            std::to_string(calls) + "); exit(0);\" 2>&1";
    FILE *p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char line[512];
    while (std::fgets(line, sizeof line, p)) {
        char mask[16], what[32];
        timing t;
        if (std::sscanf(line, "octave %15s %31s %lf %lf %lf", mask, what, &t.median, &t.low, &t.high) ==
            5)
            out[std::string(mask) + " " + what] = t;
        else
            std::fprintf(stderr, "octave: %s", line);
    }
    pclose(p);
    return out;
}

}  // namespace

int main(int argc, char **argv)
{
    std::vector<uint64_t> sizes = {2000, 4000};
    if (argc > 1) {
        sizes.clear();
        for (int i = 1; i < argc; ++i) sizes.push_back(std::strtoull(argv[i], nullptr, 10));
    }
    const uint64_t T = (uint64_t)omp_get_max_threads();
    std::printf("sel_quot_avg; milliseconds per call: median [fastest slowest]; T = %llu threads\n",
                static_cast<unsigned long long>(T));
    std::printf("%5s %4s | %-24s %4s | %-24s | %-24s %5s | %-24s | %-24s %5s | %6s | %-24s | %-24s %5s\n",
                "n", "mask", "module's team", "T'", "team sweep, T threads", "floor, T threads", "ratio",
                "sweep, one thread", "floor, one thread", "ratio", "bits", "Octave: sel_quot_avg",
                "Octave: mean(A(M)./C(M))..", "ratio");
    std::mt19937_64 rng(42);
    std::uniform_real_distribution<double> value(0.5, 2.0);
    char tmpl[] = "/tmp/sel_quot_avg_bench.XXXXXX";
    const char *dir = mkdtemp(tmpl);
    for (uint64_t n : sizes) {
        const uint64_t count = n * n;
        std::vector<double> A(count), B(count), C(count);
        for (uint64_t p = 0; p < count; ++p) {
            A[p] = value(rng);
            B[p] = value(rng);
            C[p] = value(rng);
        }
        const double densities[] = {0.5, 0.01};
        const char *mask_names[] = {"M50", "M1"};
        std::vector<std::vector<uint8_t>> masks;
        for (double density : densities) {
            const uint64_t threshold = static_cast<uint64_t>(density * 1e6);
            std::vector<uint8_t> M(count);
            for (uint64_t p = 0; p < count; ++p) M[p] = rng() % 1000000 < threshold;
            masks.push_back(std::move(M));
        }
        // The same matrices for Octave.
        std::map<std::string, timing> octave;
        if (dir) {
            const std::string d(dir);
            bool ok = write_file(d + "/A.bin", A.data(), count * 8) &&
                      write_file(d + "/B.bin", B.data(), count * 8) &&
                      write_file(d + "/C.bin", C.data(), count * 8);
            for (int k = 0; k < 2; ++k)
                ok = ok && write_file(d + "/" + mask_names[k] + ".bin", masks[k].data(), count);
            if (ok) octave = time_in_octave(d, n, 11);
        }
        const timing seq1 = time_calls(
            11, [&] { read_sequentially(count, A.data(), B.data(), C.data(), masks[0].data()); });
        const timing seqT = time_calls(
            15, [&] { read_on_team(T, count, A.data(), B.data(), C.data(), masks[0].data()); });
        std::vector<double> rows(n * SEL_QUOT_ROW_DOUBLES);
        std::vector<uint64_t> counts(sel_quot_count_slots(n));
        std::vector<uint32_t> listed(2 * sel_quot_listed_capacity(n));
        const sel_quot_scratch sc = {rows.data(), counts.data(), listed.data(),
                                     sel_quot_listed_capacity(n)};
        for (int k = 0; k < 2; ++k) {
            const uint8_t *M = masks[k].data();
            sel_quot_sums strided{}, fast{}, team{}, chosen{};
            uint64_t chosen_threads = 0;
            const timing tc = time_calls(31, [&] {
                chosen_threads =
                    team_slots_for(team_items_for_work((n + SEL_QUOT_BAND_ROWS - 1) / SEL_QUOT_BAND_ROWS,
                                                       n * n, SEL_QUOT_MIN_ENTRIES_PER_THREAD),
                                   0, n * SEL_QUOT_ROW_DOUBLES * 8 + n * n / 2);
                if (chosen_threads <= 1)
                    chosen = sel_quot_sweep(n, A.data(), B.data(), C.data(), M);
                else
                    sel_quot_sweep_team(n, A.data(), B.data(), C.data(), M, &sc, chosen_threads, nullptr,
                                        &chosen);
            });
            const timing ts = time_calls(
                3, [&] { strided = sel_quot_sweep_strided(n, A.data(), B.data(), C.data(), M); });
            const timing tf = time_calls(densities[k] < 0.1 ? 31 : 15, [&] {
                fast = sel_quot_sweep(n, A.data(), B.data(), C.data(), M);
            });
            const timing tt = time_calls(31, [&] {
                sel_quot_sweep_team(n, A.data(), B.data(), C.data(), M, &sc, T, nullptr, &team);
            });
            const std::string key = mask_names[k];
            auto oct = [&](const char *what) {
                auto it = octave.find(key + " " + what);
                return it == octave.end() ? std::string("(octave-cli failed)") : show(it->second);
            };
            auto ratio = [](double a, double b) {
                char r[16];
                std::snprintf(r, sizeof r, "%5.2f", b > 0 ? a / b : 0.0);
                return std::string(r);
            };
            auto om = octave.find(key + " sel_quot_avg"), oe = octave.find(key + " expression");
            const bool same = std::memcmp(&strided, &fast, sizeof fast) == 0 &&
                              std::memcmp(&strided, &team, sizeof team) == 0 &&
                              std::memcmp(&strided, &chosen, sizeof chosen) == 0;
            std::printf(
                "%5llu %3.0f%% | %-24s %4llu | %-24s | %-24s %5s | %-24s | %-24s %5s | %6s | %-24s | %-24s %5s\n",
                static_cast<unsigned long long>(n), densities[k] * 100, show(tc).c_str(),
                static_cast<unsigned long long>(chosen_threads), show(tt).c_str(), show(seqT).c_str(),
                ratio(tt.median, seqT.median).c_str(), show(tf).c_str(), show(seq1).c_str(),
                ratio(tf.median, seq1.median).c_str(), same ? "same" : "DIFFER",
                oct("sel_quot_avg").c_str(), oct("expression").c_str(),
                om != octave.end() && oe != octave.end()
                    ? ratio(om->second.median, oe->second.median).c_str()
                    : "-");
            std::fflush(stdout);
        }
    }
    if (dir) {
        for (const char *f : {"A.bin", "B.bin", "C.bin", "M50.bin", "M1.bin"})
            unlink((std::string(dir) + "/" + f).c_str());
        rmdir(dir);
    }
    return 0;
}
