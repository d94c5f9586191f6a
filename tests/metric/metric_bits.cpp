/*
 * metric_bits: every function of metric/ on a fixed list of arguments (made
 * from integer arithmetic alone, so that every build makes the same list),
 * one line per call: the function, its arguments' and its result's 64-bit
 * patterns. Built natively, with host/compiler.h's portable fallbacks, for
 * Windows and for 64-bit ARM; compare_metric_bits.sh holds every output to
 * the table metric_bits_expected.txt.
 */
#include <stdint.h>
#include <stdio.h>

#include "float_bits.h"
#include "metric.h"

static uint64_t state = 0x9e3779b97f4a7c15ull;

static uint64_t next_u64(void)
{
    /* splitmix64 */
    uint64_t z = (state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

/* A double in [lo, hi) from 53 random bits (one rounding of exact values). */
static double uniform(double lo, double hi)
{
    return lo + (hi - lo) * ((double)(next_u64() >> 11) * 0x1p-53);
}

/* 2^k for a whole k in [lo, hi), times a random significand in [1, 2). */
static double log_uniform(int lo, int hi)
{
    const int64_t k = lo + (int64_t)(next_u64() % (uint64_t)(hi - lo));
    const double m = bits_double((next_u64() >> 12) | 0x3ff0000000000000ull);
    return m * bits_double((uint64_t)(k + 1023) << 52);
}

static void print1(const char *name, double x, double y)
{
    printf("%s %016llx %016llx\n", name, (unsigned long long)double_bits(x),
           (unsigned long long)double_bits(y));
}

int main(void)
{
    const double pi = 3.141592653589793;
    for (int i = 0; i < 300; ++i) {
        const double x = i % 3 == 0   ? uniform(-745, 710)
                         : i % 3 == 1 ? uniform(-2, 2)
                                      : log_uniform(-60, 0);
        print1("exp", x, metric_exp(x));
        print1("sinh", x, metric_sinh(x));
        const double p = i % 2 ? log_uniform(-1074, 1024) : uniform(0.5, 2);
        print1("log", p, metric_log(p));
        const double w = i % 2 ? log_uniform(-60, 1000) : uniform(-1, 2);
        print1("log1p", w, metric_log1p(w));
        const double t = i % 3 == 0   ? uniform(-10, 10)
                         : i % 3 == 1 ? log_uniform(-60, 30)
                                      : uniform(-1, 1) * 0x1p30;
        print1("sin", t, metric_sin(t));
        print1("cos", t, metric_cos(t));
        const double a = (i % 2 ? 1 : -1) * log_uniform(-60, 60);
        print1("atan", a, metric_atan(a));
        const double y = (i % 2 ? 1 : -1) * log_uniform(-40, 40),
                     z = (i % 4 < 2 ? 1 : -1) * log_uniform(-40, 40);
        printf("atan2 %016llx %016llx %016llx\n", (unsigned long long)double_bits(y),
               (unsigned long long)double_bits(z), (unsigned long long)double_bits(metric_atan2(y, z)));
    }
    for (int i = 0; i < 600; ++i) {
        double r1 = uniform(0, 30), t1 = uniform(-pi, pi), r2 = uniform(0, 30), t2 = uniform(-pi, pi);
        switch (i % 6) {
        case 1: /* nearby */
            r2 = r1 * (1 + uniform(-1, 1) * 0x1p-30);
            t2 = t1 + uniform(-1, 1) * 0x1p-35;
            break;
        case 2: /* equal radii, nearly antipodal */
            r2 = r1;
            t2 = t1 + pi;
            break;
        case 3: /* large and tiny radii */
            r1 = uniform(100, 800);
            r2 = log_uniform(-80, 0);
            break;
        case 4: /* huge angles */
            t1 = uniform(-1, 1) * 0x1p29;
            t2 = uniform(-1, 1) * 0x1p29;
            break;
        case 5: /* tiny distances at large radii */
            r2 = r1 = uniform(10, 300);
            t2 = t1 + log_uniform(-1000, -30);
            break;
        }
        const metric_hyperbolic_point p = metric_hyperbolic_prepare(r1, t1),
                                      q = metric_hyperbolic_prepare(r2, t2);
        printf("hyperbolic %016llx %016llx %016llx %016llx %016llx %016llx %016llx\n",
               (unsigned long long)double_bits(r1), (unsigned long long)double_bits(t1),
               (unsigned long long)double_bits(r2), (unsigned long long)double_bits(t2),
               (unsigned long long)double_bits(metric_hyperbolic(r1, t1, r2, t2)),
               (unsigned long long)double_bits(metric_hyperbolic_prepared(&p, &q)),
               (unsigned long long)double_bits(p.sinh_hi));
    }
    for (int i = 0; i < 600; ++i) {
        /* two points as columns of a 2-by-3 column-major X; then the euclidean
         * distance of two rows of a 2-by-5 X */
        double X[6], Y[10];
        for (int k = 0; k < 3; ++k) X[2 * k] = uniform(-1, 1);
        const double n = toolbox_sqrt(X[0] * X[0] + X[2] * X[2] + X[4] * X[4]);
        for (int k = 0; k < 3; ++k) X[2 * k] /= n;
        const double e = log_uniform(-60, -1);
        for (int k = 0; k < 3; ++k) X[2 * k + 1] = (i % 2 ? X[2 * k] : -X[2 * k]) + e * uniform(-1, 1);
        for (int k = 0; k < 10; ++k) Y[k] = uniform(-100, 100);
        printf("sphere");
        for (int k = 0; k < 6; ++k) printf(" %016llx", (unsigned long long)double_bits(X[k]));
        printf(" %016llx\n", (unsigned long long)double_bits(metric_sphere(X, X + 1, 2)));
        printf("euclidean %016llx\n", (unsigned long long)double_bits(metric_euclidean(Y, Y + 1, 5, 2)));
    }
    return 0;
}
