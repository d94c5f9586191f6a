/*
 * metric_bench: nanoseconds per call of the functions of metric/ beside the
 * same formula through this machine's libm in the same run (its peer: fast,
 * but its bits differ by platform), on 2^20 random arguments each, one
 * thread. The hyperbolic distance in its plain and prepared forms (the
 * prepared points made once, outside the timing).
 *
 *   metric_bench [repeats]
 */
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "metric.h"

namespace {

const int N = 1 << 20;
// Each total is stored here because a volatile write must be carried out; without it the compiler
// could drop the sums and the calls that feed them.
volatile double sink;

// Times N calls as one block and divides by N, so the two clock reads hardly weigh on the figure.
// The loop and the addition are included, alike for both sides of a row. The fastest repeat is
// kept, since other load on the machine only adds time. With repeats at 0 or below nothing runs
// and 1e300 comes back.
template <class F> double ns_per_call(int repeats, F f)
{
    double best = 1e300;
    for (int r = 0; r < repeats; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        double s = 0;
        for (int i = 0; i < N; ++i) s += f(i);
        const auto t1 = std::chrono::steady_clock::now();
        sink = s;
        const double ns = std::chrono::duration<double, std::nano>(t1 - t0).count() / N;
        if (ns < best) best = ns;
    }
    return best;
}

// The ratio is ours over peer, so above 1 means slower than libm: 12 ns against 8 ns prints 1.50.
void row(const char *name, double ours, double peer)
{
    std::printf("%-22s %8.1f ns   libm %8.1f ns   ratio %5.2f\n", name, ours, peer, ours / peer);
}

}  // namespace

int main(int argc, char **argv)
{
    const int repeats = argc > 1 ? std::atoi(argv[1]) : 3;
    std::mt19937_64 rng(1);
    // The ranges keep results finite: exp overflows a double just above 709, and the product of
    // two cosh at radius 28 reaches only about 5e23.
    std::uniform_real_distribution<double> wide(-700, 700), unit(-1, 1), radius(0, 28),
        angle(-3.14159, 3.14159);
    std::vector<double> a(N), b(N), p(N), r(N), t(N), X(3 * N);
    for (int i = 0; i < N; ++i) {
        a[i] = wide(rng);
        b[i] = unit(rng) * 10;
        // Positive values from about 1e-304 to 1e304, valid arguments for log, log1p and sqrt
        // alike.
        p[i] = std::exp(wide(rng));
        r[i] = radius(rng);
        t[i] = angle(rng);
    }
    for (int i = 0; i < N; ++i) {
        double u[3], n = 0;
        for (double &c : u) {
            c = unit(rng);
            n += c * c;
        }
        // Scales the vector to length 1: (0.2, 0.4, 0.4) has n = 0.36 and becomes (1/3, 2/3, 2/3).
        // The coordinates of one point lie N entries apart, hence the stride N passed to the
        // metric functions below.
        for (int k = 0; k < 3; ++k) X[i + k * N] = u[k] / std::sqrt(n);
    }
    std::vector<metric_hyperbolic_point> P(N);
    for (int i = 0; i < N; ++i) P[i] = metric_hyperbolic_prepare(r[i], t[i]);
    // The fixed partner of point i in the distance rows; it must stay below N.
    const int j = 12345;

    std::printf("metric_bench: %d calls each, best of %d, one thread (15-core machine, shared)\n", N,
                repeats);
    row("exp", ns_per_call(repeats, [&](int i) { return metric_exp(a[i]); }),
        ns_per_call(repeats, [&](int i) { return std::exp(a[i]); }));
    row("log", ns_per_call(repeats, [&](int i) { return metric_log(p[i]); }),
        ns_per_call(repeats, [&](int i) { return std::log(p[i]); }));
    row("log1p", ns_per_call(repeats, [&](int i) { return metric_log1p(p[i]); }),
        ns_per_call(repeats, [&](int i) { return std::log1p(p[i]); }));
    row("sinh", ns_per_call(repeats, [&](int i) { return metric_sinh(r[i]); }),
        ns_per_call(repeats, [&](int i) { return std::sinh(r[i]); }));
    row("sin", ns_per_call(repeats, [&](int i) { return metric_sin(b[i]); }),
        ns_per_call(repeats, [&](int i) { return std::sin(b[i]); }));
    row("cos", ns_per_call(repeats, [&](int i) { return metric_cos(b[i]); }),
        ns_per_call(repeats, [&](int i) { return std::cos(b[i]); }));
    row("atan", ns_per_call(repeats, [&](int i) { return metric_atan(b[i]); }),
        ns_per_call(repeats, [&](int i) { return std::atan(b[i]); }));
    row("atan2", ns_per_call(repeats, [&](int i) { return metric_atan2(b[i], t[i]); }),
        ns_per_call(repeats, [&](int i) { return std::atan2(b[i], t[i]); }));
    row("sqrt", ns_per_call(repeats, [&](int i) { return toolbox_sqrt(p[i]); }),
        ns_per_call(repeats, [&](int i) { return std::sqrt(p[i]); }));
    // The hyperbolic law of cosines, measured once and used as the peer of both hyperbolic rows,
    // so their ratios can be compared directly.
    const double libm_hyp = ns_per_call(repeats, [&](int i) {
        return std::acosh(std::cosh(r[i]) * std::cosh(r[j]) -
                          std::sinh(r[i]) * std::sinh(r[j]) * std::cos(t[i] - t[j]));
    });
    row("hyperbolic",
        ns_per_call(repeats, [&](int i) { return metric_hyperbolic(r[i], t[i], r[j], t[j]); }), libm_hyp);
    row("hyperbolic prepared",
        ns_per_call(repeats, [&](int i) { return metric_hyperbolic_prepared(&P[i], &P[j]); }), libm_hyp);
    row("sphere", ns_per_call(repeats, [&](int i) { return metric_sphere(&X[i], &X[j], N); }),
        ns_per_call(repeats, [&](int i) {
            // The angle is atan2 of the cross product's length and the dot product, which stays
            // accurate for nearly equal points, where acos would not. Perpendicular unit vectors
            // give atan2(1, 0), a quarter turn.
            const double *u = &X[i], *v = &X[j];
            const double c0 = u[N] * v[2 * N] - u[2 * N] * v[N], c1 = u[2 * N] * v[0] - u[0] * v[2 * N],
                         c2 = u[0] * v[N] - u[N] * v[0];
            return std::atan2(std::sqrt(c0 * c0 + c1 * c1 + c2 * c2),
                              u[0] * v[0] + u[N] * v[N] + u[2 * N] * v[2 * N]);
        }));
    row("euclidean (d = 3)",
        ns_per_call(repeats, [&](int i) { return metric_euclidean(&X[i], &X[j], 3, N); }),
        ns_per_call(repeats, [&](int i) {
            double s = 0;
            for (int k = 0; k < 3; ++k) {
                const double d = X[i + k * N] - X[j + k * N];
                s += d * d;
            }
            return std::sqrt(s);
        }));
    return 0;
}
