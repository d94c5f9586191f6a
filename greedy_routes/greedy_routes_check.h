/*
 * What a call [R, H] = greedy_routes(G, X, METRIC, FORM, value [, 'rule',
 * RULE]) must pass; anything else raises greedy_routes:<reason> before
 * anything is created or allocated. The options (FORM 'targets' or 'pairs',
 * and 'rule') come as name-value pairs in any order after METRIC; names and
 * METRIC are lower case. A call that passes but looks like a mistake raises
 * greedy_routes:selfLinks (G stores diagonal entries, under the loop rule),
 * once, before any work.
 */
#ifndef TOOLBOX_GREEDY_ROUTES_CHECK_H
#define TOOLBOX_GREEDY_ROUTES_CHECK_H

#include <string.h>

#include "greedy_routes.h"
#include "mex_check.h"
#include "mex_warn.h"

/* How far x^2 + y^2 + z^2 (added in that order) of a point of 'sphere' may
 * lie from 1: a vector divided by its norm in double precision comes within
 * a few units of 2^-53 of it; one that was never normalised does not. */
#define GREEDY_ROUTES_UNIT_TOLERANCE 1e-12

struct greedy_routes_call {
    uint64_t n, d;
    int metric, rule;
    bool pairs;           /* the pairs form, else the targets form */
    const mxArray *nodes; /* the targets (any shape) or the k-by-2 pairs */
    uint64_t count;       /* targets m, or pairs k */
};

static inline MEX_NORETURN void greedy_routes_fail(const char *arg, const char *reason, const mex_text *t)
{
    mex_fail("greedy_routes", arg, reason, t);
}

/* A char row vector (or '') of at most 31 characters into buf (32 bytes);
 * false if a is none. */
static inline bool greedy_routes_text(const mxArray *a, char *buf)
{
    buf[0] = 0;
    if (!mxIsChar(a) || !mex_is_matrix(a) || (mxGetM(a) > 1 && mxGetN(a) > 0)) return false;
    return mxGetString(a, buf, 32) == 0;
}

static inline int greedy_routes_check_metric(const mxArray *a)
{
    char s[32];
    const bool text = greedy_routes_text(a, s);
    if (text && strcmp(s, "euclidean") == 0) return GREEDY_ROUTES_EUCLIDEAN;
    if (text && strcmp(s, "hyperbolic") == 0) return GREEDY_ROUTES_HYPERBOLIC;
    if (text && strcmp(s, "sphere") == 0) return GREEDY_ROUTES_SPHERE;
    mex_text t = {{0}, 0};
    mex_text_str(&t, "METRIC must be 'euclidean', 'hyperbolic' or 'sphere'; got ");
    if (text) {
        mex_text_str(&t, "'");
        mex_text_str(&t, s);
        mex_text_str(&t, "'.");
    } else {
        mex_text_array(&t, a);
        mex_text_str(&t, ".");
    }
    greedy_routes_fail("METRIC", "Unknown", &t);
}

/* X: real full double, n-by-d with the width of the metric, every entry
 * finite; for 'hyperbolic' 0 <= r <= 2^20 and |theta| <= 2^29 (the domain
 * of metric_hyperbolic: far beyond any network's radius, and angles to be
 * taken modulo 2 pi), unit rows for 'sphere'. */
static inline uint64_t greedy_routes_check_X(const mxArray *X, uint64_t n, int metric)
{
    const char *fn = "greedy_routes";
    mex_check_real_full_double(fn, "X", X);
    const uint64_t want = metric == GREEDY_ROUTES_HYPERBOLIC ? 2 : metric == GREEDY_ROUTES_SPHERE ? 3 : 0;
    const uint64_t d = mex_is_matrix(X) ? (uint64_t)mxGetN(X) : 0;
    if (!mex_is_matrix(X) || (uint64_t)mxGetM(X) != n || (want != 0 ? d != want : d == 0)) {
        mex_text t = {{0}, 0};
        mex_text_str(&t, "X must be ");
        mex_text_u64(&t, n);
        mex_text_str(&t, want == 2   ? "-by-2 (r, theta)"
                         : want == 3 ? "-by-3 (unit vectors)"
                                     : "-by-d, d >= 1");
        mex_text_str(&t, ", a row per node of G, for METRIC '");
        mex_text_str(&t, want == 2 ? "hyperbolic" : want == 3 ? "sphere" : "euclidean");
        mex_text_str(&t, "'; got ");
        mex_text_dims(&t, X);
        mex_text_str(&t, ".");
        greedy_routes_fail("X", "WrongSize", &t);
    }
    const double *x = mxGetPr(X);
    for (uint64_t e = 0; e < n * d; ++e) {
        if (x[e] - x[e] == 0.0) continue; /* finite; NaN and +-Inf give NaN */
        mex_text t = {{0}, 0};
        mex_text_str(&t, "X must be finite; X(");
        mex_text_u64(&t, e % n + 1);
        mex_text_str(&t, ", ");
        mex_text_u64(&t, e / n + 1);
        mex_text_str(&t, ") is ");
        mex_text_double(&t, x[e]);
        mex_text_str(&t, ".");
        greedy_routes_fail("X", "NotFinite", &t);
    }
    for (uint64_t v = 0; v < n; ++v) {
        bool bad = false;
        if (metric == GREEDY_ROUTES_HYPERBOLIC) {
            bad = !(x[v] >= 0.0);
            if (!bad && !(x[v] <= METRIC_MAX_RADIUS && x[v + n] <= METRIC_MAX_ANGLE &&
                          x[v + n] >= -METRIC_MAX_ANGLE)) {
                mex_text t = {{0}, 0};
                mex_text_str(
                    &t,
                    "For METRIC 'hyperbolic' the radii X(:, 1) must be at most 2^20 and the angles "
                    "X(:, 2) at most 2^29 in size (reduce them modulo 2*pi); X(");
                mex_text_u64(&t, v + 1);
                mex_text_str(&t, ", :) is [");
                mex_text_double(&t, x[v]);
                mex_text_str(&t, " ");
                mex_text_double(&t, x[v + n]);
                mex_text_str(&t, "].");
                greedy_routes_fail("X", "OutOfRange", &t);
            }
        }
        if (metric == GREEDY_ROUTES_SPHERE) {
            const double s = x[v] * x[v] + x[v + n] * x[v + n] + x[v + 2 * n] * x[v + 2 * n];
            bad = !(s - 1.0 <= GREEDY_ROUTES_UNIT_TOLERANCE && 1.0 - s <= GREEDY_ROUTES_UNIT_TOLERANCE);
        }
        if (!bad) continue;
        mex_text t = {{0}, 0};
        if (metric == GREEDY_ROUTES_HYPERBOLIC) {
            mex_text_str(&t, "The radii X(:, 1) must be >= 0 for METRIC 'hyperbolic'; X(");
            mex_text_u64(&t, v + 1);
            mex_text_str(&t, ", 1) is ");
            mex_text_double(&t, x[v]);
            mex_text_str(&t, ".");
            greedy_routes_fail("X", "NegativeRadius", &t);
        }
        mex_text_str(&t,
                     "The rows of X must be unit vectors for METRIC 'sphere' (sum of squares within "
                     "1e-12 of 1); row ");
        mex_text_u64(&t, v + 1);
        mex_text_str(&t, " is not (normalise with X ./ sqrt(sum(X.^2, 2))).");
        greedy_routes_fail("X", "NotUnit", &t);
    }
    return d;
}

/* name holds node numbers: whole numbers 1..n. */
static inline void greedy_routes_check_nodes(const char *name, const mxArray *a, uint64_t n)
{
    mex_check_real_full_double("greedy_routes", name, a);
    const double *x = mxGetPr(a);
    const uint64_t count = (uint64_t)mxGetNumberOfElements(a);
    for (uint64_t e = 0; e < count; ++e) {
        const double v = x[e];
        if (v >= 1.0 && v <= (double)n && (double)(uint64_t)v == v) continue;
        mex_text t = {{0}, 0};
        mex_text_str(&t, name);
        mex_text_str(&t, " must hold node numbers, whole numbers 1 to ");
        mex_text_u64(&t, n);
        mex_text_str(&t, "; ");
        mex_text_str(&t, name);
        mex_text_str(&t, "(");
        mex_text_u64(&t, e + 1);
        mex_text_str(&t, ") is ");
        mex_text_double(&t, v);
        mex_text_str(&t, ".");
        greedy_routes_fail(name, "NotNodes", &t);
    }
}

/* As greedy_hoplen's: a stored diagonal entry lets a node forward to itself
 * under the loop rule, and then its route fails. (Under the progress rule a
 * node is never strictly nearer than itself, so a self-link changes
 * nothing.) */
static inline void warn_greedy_routes_self_links(const mxArray *G, uint64_t n)
{
    const uint64_t *jc = mex_sparse_jc(G);
    const uint64_t *ir = mex_sparse_ir(G);
    uint64_t self = 0;
    for (uint64_t k = 0; k < n; ++k)
        for (uint64_t e = jc[k]; e < jc[k + 1]; ++e) self += ir[e] == k;
    if (self == 0) return;
    mex_text t = {{0}, 0};
    mex_text_str(&t, "G stores ");
    mex_text_u64(&t, self);
    mex_text_str(&t, self == 1 ? " diagonal entry (a self-link" : " diagonal entries (self-links");
    mex_text_str(&t,
                 "); under the rule 'loop' a node then forwards to itself when no other neighbour is "
                 "nearer to the target, and its route fails (+Inf); drop them with "
                 "G = G - diag(diag(G)) or G = spdiags(zeros(size(G, 1), 1), 0, G).");
    mex_warn("greedy_routes", "selfLinks", &t);
}

static inline greedy_routes_call check_greedy_routes_call(int nlhs, int nrhs, const mxArray *prhs[])
{
    const char *fn = "greedy_routes";
    const char *usage = "[R, H] = greedy_routes(G, X, METRIC, 'targets', t)";
    mex_check_nargs(fn, usage, nlhs, nrhs, 5, 7, 2);
    greedy_routes_call c;
    c.n = mex_check_sparse_graph(fn, "G", prhs[0]);
    c.metric = greedy_routes_check_metric(prhs[2]);
    c.d = greedy_routes_check_X(prhs[1], c.n, c.metric);
    c.rule = GREEDY_ROUTES_LOOP;
    c.pairs = false;
    c.nodes = nullptr;
    c.count = 0;
    bool have_rule = false;
    for (int a = 3; a < nrhs; a += 2) {
        char s[32];
        const bool text = greedy_routes_text(prhs[a], s);
        const bool form = text && (strcmp(s, "targets") == 0 || strcmp(s, "pairs") == 0);
        const bool rule = text && strcmp(s, "rule") == 0;
        mex_text t = {{0}, 0};
        if (!form && !rule) {
            mex_text_str(&t, "Expected an option name, 'targets', 'pairs' or 'rule', as input ");
            mex_text_u64(&t, (uint64_t)a + 1);
            mex_text_str(&t, "; got ");
            if (text) {
                mex_text_str(&t, "'");
                mex_text_str(&t, s);
                mex_text_str(&t, "'.");
            } else {
                mex_text_array(&t, prhs[a]);
                mex_text_str(&t, ".");
            }
            mex_fail(fn, "", "unknownOption", &t);
        }
        if (a + 1 >= nrhs) {
            mex_text_str(&t, "The option '");
            mex_text_str(&t, s);
            mex_text_str(&t, "' needs a value after it.");
            mex_fail(fn, "", "missingValue", &t);
        }
        if ((form && c.nodes != nullptr) || (rule && have_rule)) {
            mex_text_str(&t, form ? "Give one of 'targets' and 'pairs', once." : "Give 'rule' once.");
            mex_fail(fn, "", "repeatedOption", &t);
        }
        if (rule) {
            char r[32];
            const bool rt = greedy_routes_text(prhs[a + 1], r);
            if (rt && strcmp(r, "loop") == 0)
                c.rule = GREEDY_ROUTES_LOOP;
            else if (rt && strcmp(r, "progress") == 0)
                c.rule = GREEDY_ROUTES_PROGRESS;
            else {
                mex_text_str(&t, "RULE must be 'loop' or 'progress'; got ");
                if (rt) {
                    mex_text_str(&t, "'");
                    mex_text_str(&t, r);
                    mex_text_str(&t, "'.");
                } else {
                    mex_text_array(&t, prhs[a + 1]);
                    mex_text_str(&t, ".");
                }
                mex_fail(fn, "rule", "Unknown", &t);
            }
            have_rule = true;
            continue;
        }
        c.pairs = strcmp(s, "pairs") == 0;
        c.nodes = prhs[a + 1];
    }
    if (c.nodes == nullptr) {
        mex_text t = {{0}, 0};
        mex_text_str(&t,
                     "Say which routes: 'targets', t (every source to each target) or 'pairs', st "
                     "(k-by-2 [source target]), as in ");
        mex_text_str(&t, usage);
        mex_text_str(&t, ".");
        mex_fail(fn, "", "missingForm", &t);
    }
    if (c.pairs) {
        const mxArray *st = c.nodes;
        mex_check_real_full_double(fn, "pairs", st);
        if (!mex_is_matrix(st) || mxGetN(st) != 2) {
            mex_text t = {{0}, 0};
            mex_text_str(&t, "pairs must be k-by-2, a row [source target] per route; got ");
            mex_text_dims(&t, st);
            mex_text_str(&t, ".");
            greedy_routes_fail("pairs", "WrongSize", &t);
        }
        greedy_routes_check_nodes("pairs", st, c.n);
        c.count = (uint64_t)mxGetM(st);
    } else {
        greedy_routes_check_nodes("targets", c.nodes, c.n);
        c.count = (uint64_t)mxGetNumberOfElements(c.nodes);
        mex_mul_or_fail(fn, c.n, c.count, "n*numel(t), the size of R");
    }
    if (c.rule == GREEDY_ROUTES_LOOP) warn_greedy_routes_self_links(prhs[0], c.n);
    return c;
}

#endif
