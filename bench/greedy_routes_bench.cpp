// greedy_routes on a random hyperbolic network, called through the built
// module in the stand-in host (the whole call: checks, scratch, the
// prepared points, creating R and H, the team).
//
// The network: N nodes (default 1,000,000; GREEDY_ROUTES_BENCH_N to change)
// in a disk of radius Rd of the hyperbolic plane (curvature -1), radii of
// density alpha sinh(alpha r) / (cosh(alpha Rd) - 1) with alpha = 0.75
// (degree exponent 2 alpha + 1 = 2.5), angles uniform; two nodes linked
// when their distance is below Rd, Rd chosen for a mean degree of about 10
// (k = (2/pi) (alpha / (alpha - 1/2))^2 N e^(-Rd/2)). The pairs are found by
// radial bands: the nodes of each band sorted by angle, and for each node
// only the angles within reach of it in each band tested. The generator uses
// std:: maths (only the module's results need be the same everywhere).
//
// Timed, each beside the floor measured in the same run, on the same team:
//   'targets' with 100 random targets, both rules;
//     floor: per target, one pass over the links reading a per-node double
//     at each link's row (the reads the next-hop scan makes), and the
//     column of n doubles written;
//   'pairs' with 100,000 random pairs, both rules;
//     floor: a route scans the links of the nodes it leaves, so the floor
//     is those links (counted by a plain walk on a sample of the pairs)
//     read at the rate of the targets' floor;
//   and one thread on a tenth of the work, for the scaling.
// Then at 2,000 nodes: 'targets', 1:n against greedy_hoplen with the n-by-n
// D of the same distances (computed here by metric/), Euclidean on the
// points' Cartesian coordinates and hyperbolic, bits compared.
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "metric.h"
#include "standin/mex_loader.h"

namespace {

using clock_type = std::chrono::steady_clock;

double since(clock_type::time_point t0)
{
    return std::chrono::duration<double>(clock_type::now() - t0).count();
}

struct network {
    size_t n = 0;
    std::vector<double> r, theta;
    std::vector<uint64_t> jc, ir;
    double disk = 0;
};

network hyperbolic_network(size_t n, double alpha, double degree, uint64_t seed)
{
    network g;
    g.n = n;
    const double xi = alpha / (alpha - 0.5);
    const double R = 2.0 * std::log((2.0 / M_PI) * xi * xi * double(n) / degree);
    g.disk = R;
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    g.r.resize(n);
    g.theta.resize(n);
    const double c = std::cosh(alpha * R) - 1.0;
    for (size_t v = 0; v < n; ++v) {
        g.r[v] = std::acosh(1.0 + c * u(rng)) / alpha;
        g.theta[v] = 2.0 * M_PI * u(rng);
    }
    // Radial bands of width 1/2, each sorted by angle.
    const double width = 0.5;
    const size_t bands = size_t(std::ceil(R / width)) + 1;
    std::vector<std::vector<uint32_t>> band(bands);
    for (size_t v = 0; v < n; ++v)
        band[std::min(bands - 1, size_t(g.r[v] / width))].push_back(uint32_t(v));
    std::vector<std::vector<double>> band_theta(bands);
    for (size_t b = 0; b < bands; ++b) {
        std::sort(band[b].begin(), band[b].end(),
                  [&](uint32_t a, uint32_t c2) { return g.theta[a] < g.theta[c2]; });
        for (uint32_t v : band[b]) band_theta[b].push_back(g.theta[v]);
    }
    std::vector<double> ch(n), sh(n);
    for (size_t v = 0; v < n; ++v) {
        ch[v] = std::cosh(g.r[v]);
        sh[v] = std::sinh(g.r[v]);
    }
    const double coshR = std::cosh(R);
    std::vector<std::vector<uint64_t>> nb(n);
#pragma omp parallel for schedule(dynamic, 1024)
    for (int64_t vs = 0; vs < (int64_t)n; ++vs) {
        const size_t v = size_t(vs);
        for (size_t b = 0; b < bands; ++b) {
            if (band[b].empty()) continue;
            // The largest angle at which a node of the band (radius >= its
            // lower edge) can lie within R of v.
            const double lo = double(b) * width;
            double reach = M_PI;
            if (lo > 0.0 && g.r[v] > 0.0) {
                const double cosd = (ch[v] * std::cosh(lo) - coshR) / (sh[v] * std::sinh(lo));
                if (cosd >= 1.0) {
                    if (g.r[v] + lo >= R) continue;
                } else if (cosd > -1.0) {
                    reach = std::acos(cosd) * (1.0 + 1e-9) + 1e-12;
                }
            }
            const std::vector<double> &th = band_theta[b];
            auto scan = [&](double from, double to) {
                size_t i = size_t(std::lower_bound(th.begin(), th.end(), from) - th.begin());
                for (; i < th.size() && th[i] <= to; ++i) {
                    const uint32_t w = band[b][i];
                    if (w == v) continue;
                    double dt = std::fabs(g.theta[v] - g.theta[w]);
                    dt = std::min(dt, 2.0 * M_PI - dt);
                    if (ch[v] * ch[w] - sh[v] * sh[w] * std::cos(dt) < coshR) nb[v].push_back(w);
                }
            };
            if (reach >= M_PI) {
                scan(-1.0, 7.0);
            } else {
                const double a = g.theta[v] - reach, z = g.theta[v] + reach;
                scan(std::max(a, 0.0), std::min(z, 2.0 * M_PI));
                if (a < 0.0) scan(a + 2.0 * M_PI, 2.0 * M_PI);
                if (z > 2.0 * M_PI) scan(0.0, z - 2.0 * M_PI);
            }
        }
        std::sort(nb[v].begin(), nb[v].end());
        nb[v].erase(std::unique(nb[v].begin(), nb[v].end()), nb[v].end());
    }
    g.jc.assign(1, 0);
    for (size_t v = 0; v < n; ++v) {
        g.ir.insert(g.ir.end(), nb[v].begin(), nb[v].end());
        g.jc.push_back(g.ir.size());
        std::vector<uint64_t>().swap(nb[v]);
    }
    return g;
}

standin::array_ptr chars(const char *s) { return standin::text(s); }

struct timed_call {
    double seconds;
    standin::call_result result;
};

timed_call call(const standin::mex_module &m, int nlhs, const std::vector<const mxArray *> &in)
{
    const auto t0 = clock_type::now();
    standin::call_result r = m.call(nlhs, in);
    const double s = since(t0);
    if (r.failed || r.blocks_left != 0) {
        std::fprintf(stderr, "call failed or leaked: %s %s\n", r.error_id.c_str(),
                     r.error_message.c_str());
        std::exit(1);
    }
    return {s, std::move(r)};
}

// One pass over the links per target on a team of `threads`: read a
// per-node double at every link's row, write a column of n doubles.
double floor_targets(const network &g, size_t targets, int threads)
{
    const size_t n = g.n;
    std::vector<double> node(n, 1.0), cols(size_t(threads) * n);
    std::vector<double> sink(size_t(threads) * 8, 0.0);
    const auto t0 = clock_type::now();
#pragma omp parallel num_threads(threads)
    {
        const size_t t = size_t(omp_get_thread_num());
        double *col = cols.data() + t * n;
#pragma omp for schedule(dynamic, 1) nowait
        for (int64_t j = 0; j < (int64_t)targets; ++j) {
            double acc = 0.0;
            for (size_t k = 0; k < n; ++k) {
                double best = 1e300;
                for (uint64_t e = g.jc[k]; e < g.jc[k + 1]; ++e) best = std::min(best, node[g.ir[e]]);
                col[k] = best;
                acc += best;
            }
            sink[t * 8] += acc;
        }
    }
    const double s = since(t0);
    if (sink[0] < 0) std::printf("?");
    return s;
}

// The links a plain greedy walk scans (the degrees of the nodes it leaves),
// summed over the given pairs; rule 0 loop, 1 progress.
double scanned_links(const network &g, const std::vector<double> &pairs, size_t k, size_t sample,
                     int rule)
{
    std::vector<metric_hyperbolic_point> p(g.n);
    for (size_t v = 0; v < g.n; ++v) p[v] = metric_hyperbolic_prepare(g.r[v], g.theta[v]);
    std::vector<uint32_t> seen(g.n, 0);
    double total = 0;
    for (size_t q = 0; q < sample; ++q) {
        uint64_t s = uint64_t(pairs[q]) - 1, t = uint64_t(pairs[k + q]) - 1, cur = s;
        if (s == t) continue;
        double here = metric_hyperbolic_prepared(&p[s], &p[t]);
        for (;;) {
            seen[cur] = uint32_t(q + 1);
            total += double(g.jc[cur + 1] - g.jc[cur]);
            uint64_t h = UINT64_MAX;
            double best = std::numeric_limits<double>::infinity();
            for (uint64_t e = g.jc[cur]; e < g.jc[cur + 1]; ++e) {
                const uint64_t v = g.ir[e];
                if (v == t) {
                    h = t;
                    break;
                }
                const double d = metric_hyperbolic_prepared(&p[v], &p[t]);
                if (best > d) {
                    best = d;
                    h = v;
                }
            }
            if (h == t || h == UINT64_MAX) break;
            if (rule == 1 ? !(best < here) : seen[h] == uint32_t(q + 1)) break;
            cur = h;
            here = best;
        }
    }
    return total / double(sample);
}

}  // namespace

int main()
{
    const char *env_n = std::getenv("GREEDY_ROUTES_BENCH_N");
    const size_t N = env_n ? size_t(std::atoll(env_n)) : 1000000;
    const int threads = omp_get_max_threads();
    standin::mex_module module(standin::module_path("matlab", "greedy_routes.mexa64"));
    standin::mex_module hoplen(standin::module_path("matlab", "greedy_hoplen.mexa64"));

    auto t0 = clock_type::now();
    const network g = hyperbolic_network(N, 0.75, 10.0, 2026);
    const double links = double(g.ir.size());
    std::printf(
        "greedy_routes: random hyperbolic network, %zu nodes, %.0f links, mean degree %.2f, "
        "largest degree %llu, disk radius %.3f (built in %.1f s); %d threads\n",
        g.n, links, links / double(g.n),
        [&] {
            unsigned long long m = 0;
            for (size_t v = 0; v < g.n; ++v) m = std::max<unsigned long long>(m, g.jc[v + 1] - g.jc[v]);
            return m;
        }(),
        g.disk, since(t0), threads);

    std::vector<double> X(2 * g.n);
    std::copy(g.r.begin(), g.r.end(), X.begin());
    std::copy(g.theta.begin(), g.theta.end(), X.begin() + g.n);
    auto G = standin::sparse_raw(STANDIN_DOUBLE, g.n, g.n, g.ir.size(), g.jc, g.ir);
    auto XX = standin::dense(g.n, 2, X);
    auto hy = chars("hyperbolic"), tg = chars("targets"), pr = chars("pairs"), ru = chars("rule");
    auto loop = chars("loop"), progress = chars("progress");

    std::mt19937_64 rng(7);
    const size_t m = 100, k = 100000;
    std::vector<double> targets(m), pairs(2 * k);
    for (double &x : targets) x = double(1 + rng() % g.n);
    for (double &x : pairs) x = double(1 + rng() % g.n);
    std::vector<double> targets1(targets.begin(), targets.begin() + m / 10);
    std::vector<double> pairs1(2 * (k / 10));
    std::copy(pairs.begin(), pairs.begin() + k / 10, pairs1.begin());
    std::copy(pairs.begin() + k, pairs.begin() + k + k / 10, pairs1.begin() + k / 10);
    auto T = standin::row_vector(targets), T1 = standin::row_vector(targets1);
    auto P = standin::dense(k, 2, pairs), P1 = standin::dense(k / 10, 2, pairs1);

    // Targets.
    const double floor_all = floor_targets(g, m, threads);
    const double floor_one = floor_targets(g, m / 10, 1);
    std::printf(
        "  'targets', %zu targets (1 thread: %zu)             seconds   links/s/core   1 thread "
        "links/s   scaling\n",
        m, m / 10);
    std::printf("    floor: one pass over the links per target  %8.3f   %12.3g   %12.3g   %6.2f\n",
                floor_all, links * double(m) / floor_all / threads, links * double(m / 10) / floor_one,
                (floor_one * 10) / floor_all);
    for (int rule = 0; rule < 2; ++rule) {
        const mxArray *rv = rule == 0 ? loop.get() : progress.get();
        timed_call a = call(module, 2, {G.get(), XX.get(), hy.get(), tg.get(), T.get(), ru.get(), rv});
        omp_set_num_threads(1);
        timed_call b = call(module, 2, {G.get(), XX.get(), hy.get(), tg.get(), T1.get(), ru.get(), rv});
        omp_set_num_threads(threads);
        const double *R = mxGetPr(a.result.outputs[0].get()), *R1 = mxGetPr(b.result.outputs[0].get());
        const bool same = std::memcmp(R, R1, sizeof(double) * g.n * (m / 10)) == 0;
        double ok = 0;
        for (size_t e = 0; e < g.n * m; ++e) ok += R[e] != std::numeric_limits<double>::infinity();
        std::printf(
            "    rule '%s'%s                            %8.3f   %12.3g   %12.3g   %6.2f   (%.1fx floor; "
            "%.1f%% of routes arrive)%s\n",
            rule == 0 ? "loop" : "progress", rule == 0 ? "    " : "", a.seconds,
            links * double(m) / a.seconds / threads, links * double(m / 10) / b.seconds,
            b.seconds * 10 / a.seconds, a.seconds / floor_all, 100.0 * ok / double(g.n * m),
            same ? "" : "  ONE THREAD DIFFERS");
        if (!same) return 1;
    }

    // Pairs.
    std::printf(
        "  'pairs', %zu pairs (1 thread: %zu)              seconds   links/s/core   1 thread "
        "links/s   scaling\n",
        k, k / 10);
    for (int rule = 0; rule < 2; ++rule) {
        const mxArray *rv = rule == 0 ? loop.get() : progress.get();
        const double per_pair = scanned_links(g, pairs, k, 2000, rule);
        timed_call a = call(module, 2, {G.get(), XX.get(), hy.get(), pr.get(), P.get(), ru.get(), rv});
        omp_set_num_threads(1);
        timed_call b = call(module, 2, {G.get(), XX.get(), hy.get(), pr.get(), P1.get(), ru.get(), rv});
        omp_set_num_threads(threads);
        const double *R = mxGetPr(a.result.outputs[0].get()), *R1 = mxGetPr(b.result.outputs[0].get());
        const double *H = mxGetPr(a.result.outputs[1].get());
        const bool same = std::memcmp(R, R1, sizeof(double) * (k / 10)) == 0;
        double ok = 0, hops = 0;
        for (size_t q = 0; q < k; ++q)
            if (R[q] != std::numeric_limits<double>::infinity()) {
                ++ok;
                hops += H[q];
            }
        const double scanned = per_pair * double(k);
        // Floor: the links the routes scan, read once each at the rate of
        // the targets' floor.
        const double floor_pairs = scanned / (links * double(m) / floor_all);
        std::printf(
            "    rule '%s'%s                            %8.3f   %12.3g   %12.3g   %6.2f   (floor %.3f s: "
            "%.0f links per route, sampled; %.1f%% arrive, %.2f hops)%s\n",
            rule == 0 ? "loop" : "progress", rule == 0 ? "    " : "", a.seconds,
            scanned / a.seconds / threads, scanned / 10 / b.seconds, b.seconds * 10 / a.seconds,
            floor_pairs, per_pair, 100.0 * ok / double(k), ok > 0 ? hops / ok : 0.0,
            same ? "" : "  ONE THREAD DIFFERS");
        if (!same) return 1;
    }

    // 2,000 nodes: all targets against greedy_hoplen with D.
    {
        const network s = hyperbolic_network(2000, 0.75, 10.0, 99);
        const size_t n = s.n;
        std::vector<double> Xh(2 * n), Xe(2 * n), Dh(n * n), De(n * n), all(n);
        for (size_t v = 0; v < n; ++v) {
            Xh[v] = s.r[v];
            Xh[v + n] = s.theta[v];
            Xe[v] = s.r[v] * std::cos(s.theta[v]);
            Xe[v + n] = s.r[v] * std::sin(s.theta[v]);
            all[v] = double(v + 1);
        }
        for (size_t a = 0; a < n; ++a)
            for (size_t b = 0; b < n; ++b) {
                Dh[a + b * n] = metric_hyperbolic(Xh[a], Xh[a + n], Xh[b], Xh[b + n]);
                De[a + b * n] = metric_euclidean(&Xe[a], &Xe[b], 2, n);
            }
        auto Gs = standin::sparse_raw(STANDIN_DOUBLE, n, n, s.ir.size(), s.jc, s.ir);
        auto XH = standin::dense(n, 2, Xh), XE = standin::dense(n, 2, Xe);
        auto DH = standin::dense_square(n, Dh), DE = standin::dense_square(n, De);
        auto A = standin::row_vector(all);
        auto eu = chars("euclidean");
        std::printf(
            "  2,000 nodes (%zu links), 'targets', 1:n against greedy_hoplen(G, D), medians of 9, in turn:\n",
            s.ir.size());
        for (int metric = 0; metric < 2; ++metric) {
            std::vector<double> tr, th, tr1;
            bool same = true;
            for (int rep = 0; rep < 9; ++rep) {
                timed_call h = call(hoplen, 1, {Gs.get(), metric ? DH.get() : DE.get()});
                timed_call r1 = call(module, 1,
                                     {Gs.get(), metric ? XH.get() : XE.get(),
                                      metric ? hy.get() : eu.get(), tg.get(), A.get()});
                timed_call r2 = call(module, 2,
                                     {Gs.get(), metric ? XH.get() : XE.get(),
                                      metric ? hy.get() : eu.get(), tg.get(), A.get()});
                th.push_back(h.seconds);
                tr1.push_back(r1.seconds);
                tr.push_back(r2.seconds);
                same =
                    same && std::memcmp(mxGetPr(h.result.outputs[0].get()),
                                        mxGetPr(r1.result.outputs[0].get()), sizeof(double) * n * n) == 0;
            }
            for (auto *v : {&tr, &th, &tr1}) std::sort(v->begin(), v->end());
            std::printf(
                "    %-10s greedy_hoplen %.4f s, greedy_routes R %.4f s (%.2fx), [R, H] %.4f s (%.2fx)%s\n",
                metric ? "hyperbolic" : "euclidean", th[4], tr1[4], tr1[4] / th[4], tr[4], tr[4] / th[4],
                same ? "; the same bits" : "; RESULTS DIFFER");
            if (!same) return 1;
        }
    }
    return 0;
}
