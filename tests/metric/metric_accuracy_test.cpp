/*
 * The errors of metric/'s functions in ulps against mpmath's exact values
 * (metric_reference.py writes them: each case's arguments and the exact
 * value as the correctly rounded double and the rest in ulps). Prints the largest error of each function
 * with its worst case and fails where one passes its stated bound, or where
 * a special value (NaN, zero, infinity) differs.
 *
 *   metric_accuracy_test CASES
 */
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "float_bits.h"
#include "metric.h"

namespace {

struct Bound {
    double ulps = 0;
    double worst = 0;
    std::string worst_case;
    long count = 0;
};

/* |got - exact| in ulps of the exact value head + tail u, where u is the
 * spacing of the doubles just above |head|: the spacing below where head is
 * a power of two and the exact value lies below it in magnitude. */
double ulps_off(double got, double head, double tail)
{
    const double a = std::fabs(head);
    const double u = std::nextafter(a, INFINITY) - a;
    int e;
    const double f = std::frexp(a, &e);
    const bool finer = f == 0.5 && a >= 0x1p-1021 && ((head > 0) == (tail < 0));
    return std::fabs((got - head) / u - tail) * (finer ? 2.0 : 1.0);
}

double evaluate(const std::string &name, const std::vector<double> &a)
{
    if (name == "exp") return metric_exp(a[0]);
    if (name == "log") return metric_log(a[0]);
    if (name == "log1p") return metric_log1p(a[0]);
    if (name == "sinh") return metric_sinh(a[0]);
    if (name == "sin") return metric_sin(a[0]);
    if (name == "cos") return metric_cos(a[0]);
    if (name == "atan") return metric_atan(a[0]);
    if (name == "atan2") return metric_atan2(a[0], a[1]);
    if (name == "hyperbolic") {
        const double d = metric_hyperbolic(a[0], a[1], a[2], a[3]);
        const metric_hyperbolic_point p = metric_hyperbolic_prepare(a[0], a[1]);
        const metric_hyperbolic_point q = metric_hyperbolic_prepare(a[2], a[3]);
        const double dp = metric_hyperbolic_prepared(&p, &q);
        const double swapped = metric_hyperbolic(a[2], a[3], a[0], a[1]);
        if (double_bits(dp) != double_bits(d) || double_bits(swapped) != double_bits(d)) {
            std::printf("hyperbolic: prepared %a or swapped %a differs from %a\n", dp, swapped, d);
            std::exit(1);
        }
        return d;
    }
    if (name == "sphere") {
        /* the two points as rows 1 and 3 of a 3-by-3 column-major X */
        const double X[9] = {a[0], 0, a[3], a[1], 0, a[4], a[2], 0, a[5]};
        return metric_sphere(X, X + 2, 3);
    }
    std::printf("unknown function %s\n", name.c_str());
    std::exit(1);
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CASES\n", argv[0]);
        return 2;
    }
    /* The functions round once a value good to about 2^-57: 0.5 ulp and a
     * few hundredths (measured below 0.54 on many more cases). */
    const double bound = 0.6;
    std::map<std::string, Bound> bounds;
    for (const char *name :
         {"exp", "log", "log1p", "sinh", "sin", "cos", "atan", "atan2", "hyperbolic", "sphere"})
        bounds[name].ulps = bound;
    FILE *f = std::fopen(argv[1], "r");
    if (!f) {
        std::perror(argv[1]);
        return 2;
    }
    char line[1024];
    int failures = 0;
    while (std::fgets(line, sizeof line, f)) {
        std::vector<std::string> words;
        for (char *w = std::strtok(line, " \n"); w; w = std::strtok(nullptr, " \n")) words.push_back(w);
        if (words.size() < 4) continue;
        std::vector<double> args;
        for (size_t i = 1; i + 2 < words.size(); ++i)
            args.push_back(bits_double(std::strtoull(words[i].c_str(), nullptr, 16)));
        const double head = bits_double(std::strtoull(words[words.size() - 2].c_str(), nullptr, 16));
        const double tail = bits_double(std::strtoull(words[words.size() - 1].c_str(), nullptr, 16));
        auto it = bounds.find(words[0]);
        if (it == bounds.end()) {
            std::printf("unknown function %s\n", words[0].c_str());
            return 1;
        }
        Bound &b = it->second;
        const double got = evaluate(words[0], args);
        ++b.count;
        double err;
        if (std::isnan(head) || std::isinf(head) || head == 0) {
            /* special values: the same value (zeros of either sign) */
            const bool same = (std::isnan(head) && std::isnan(got)) || got == head;
            err = same ? 0 : INFINITY;
        } else if (std::isnan(got) || std::isinf(got)) {
            err = INFINITY;
        } else {
            err = ulps_off(got, head, tail);
        }
        if (err > b.worst) {
            b.worst = err;
            std::string c = words[0] + "(";
            for (size_t i = 0; i < args.size(); ++i) {
                char buf[64];
                std::snprintf(buf, sizeof buf, "%s%a", i ? ", " : "", args[i]);
                c += buf;
            }
            char buf[128];
            std::snprintf(buf, sizeof buf, ") = %a, exact %a %+.3f ulp", got, head, tail);
            b.worst_case = c + buf;
        }
    }
    std::fclose(f);
    for (auto &kv : bounds) {
        const Bound &b = kv.second;
        const bool ok = b.count > 0 && b.worst < b.ulps;
        std::printf("%-11s %6ld cases  max %.3f ulp  (bound %.2f)%s\n", kv.first.c_str(), b.count,
                    b.worst, b.ulps, ok ? "" : "  FAILS");
        if (b.worst > 0) std::printf("            worst: %s\n", b.worst_case.c_str());
        if (!ok) ++failures;
    }
    return failures ? 1 : 0;
}
