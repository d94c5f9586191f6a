/*
 * P = hop_distances(G) and P = hop_distances(G, sources): MEX entry point.
 *
 * The call is checked and the scratch taken first (the turned links, one
 * search queue per thread), so that a call that fails creates nothing. Then
 * P is created and the team fills it column by column. Ctrl-C stops the
 * gathering of the links, and the team between columns and inside long
 * searches; the call then frees its scratch, destroys P and raises
 * hop_distances:interrupted. The rows form gathers the links in their own
 * direction instead and fills P, numel(sources)-by-n, a block of rows at a
 * time.
 */
#include "hop_distances.h"
#include "hop_distances_check.h"
#include "mex_interrupt.h"
#include "mex_memory.h"
#include "mex_module.h"
#include "mex_team_exit.h"
#include "team_size.h"

static const char *const fn = "hop_distances";

/* P = hop_distances(G, sources): the links out of each node gathered once,
 * then a forward search from each source on the team. */
static void rows_form(mxArray *plhs[], const hop_graph *g, const mxArray *S, double start)
{
    const uint64_t n = g->n;
    const uint64_t m = (uint64_t)mxGetNumberOfElements(S);
    if (m == 0) {
        /* No sources: P is 0-by-n, and nothing is read or taken. */
        plhs[0] = mxCreateDoubleMatrix(0, n, mxREAL);
        return;
    }
    /* The memory guard: the rows (and the host's copy), the link counts,
     * cursors, numbering and renumbered starts, the links twice (at most
     * the stored entries of a sparse G) and one slot of search scratch. */
    const uint64_t per_item = hop_rows_per_item(m);
    const uint64_t words = hop_rows_slot_words(n, per_item);
    mex_memory_need need = {0};
    mex_need_output(&need, m * n, sizeof(double));
    mex_need_scratch(&need, n + 1, 3 * sizeof(uint64_t) + 2 * sizeof(uint32_t));
    if (g->jc != nullptr) mex_need_scratch(&need, g->jc[n], 2 * sizeof(uint32_t));
    mex_need_scratch(&need, words, sizeof(uint32_t));
    mex_check_memory(fn, &need, "hop_distances(G, sources)", sizeof(double), n);

    const mex_interrupt_source src = mex_find_interrupt_source();
    team_stop ts;
    team_stop_init(&ts, src.query, src.ctx, 1);
    mex_team_exit_register();
    uint64_t *out_jc =
        static_cast<uint64_t *>(mex_calloc_or_fail(fn, n + 1, sizeof(uint64_t), "the link counts"));
    const bool counted = hop_count_out_links(g, out_jc, &ts);
    const uint64_t links = counted ? out_jc[n] : 0;
    /* One thread per block of rows at most, each with its level arrays and
     * queue; the call holds the links twice (as gathered and renumbered),
     * the numbering, the cursors and P besides. */
    const uint64_t items = (m + per_item - 1) / per_item;
    const uint64_t call_bytes = team_add_saturating(
        team_add_saturating(team_mul_saturating(links, 8), team_mul_saturating(n + 1, 32)),
        team_mul_saturating(m * n, sizeof(double)));
    const uint64_t T = team_slots_for(items, team_mul_saturating(words, sizeof(uint32_t)), call_bytes);
    ts.threads = T;
    uint32_t *out_ir =
        static_cast<uint32_t *>(mex_calloc_or_fail(fn, links, sizeof(uint32_t), "the links"));
    const uint64_t slot_words = mex_mul_or_fail(fn, words, T, "the search scratch of T threads");
    uint32_t *slots = static_cast<uint32_t *>(
        mex_calloc_or_fail(fn, slot_words, sizeof(uint32_t), "the search scratch"));
    uint64_t *cursor =
        static_cast<uint64_t *>(mex_calloc_or_fail(fn, n, sizeof(uint64_t), "the gathering cursors"));
    /* The searches run on the links in a breadth-first numbering, for
     * locality: the gathered links are renumbered once, then given back. */
    uint32_t *perm =
        static_cast<uint32_t *>(mex_calloc_or_fail(fn, n, sizeof(uint32_t), "the numbering"));
    uint32_t *inv = static_cast<uint32_t *>(mex_calloc_or_fail(fn, n, sizeof(uint32_t), "the numbering"));
    uint64_t *jc2 =
        static_cast<uint64_t *>(mex_calloc_or_fail(fn, n + 1, sizeof(uint64_t), "the renumbered links"));
    uint32_t *ir2 =
        static_cast<uint32_t *>(mex_calloc_or_fail(fn, links, sizeof(uint32_t), "the renumbered links"));
    const bool gathered = counted && hop_gather_out_links(g, out_jc, out_ir, cursor, &ts);
    mxFree(cursor);
    const bool renumbered = gathered && !team_should_stop(&ts, 0);
    if (renumbered) hop_renumber(n, out_jc, out_ir, perm, inv, jc2, ir2);
    mxFree(out_ir);
    mxFree(out_jc);

    mxArray *P = nullptr;
    if (renumbered) {
        P = mxCreateDoubleMatrix(m, n, mxREAL);
        hop_distances_rows(n, jc2, ir2, perm, inv, mxGetPr(S), m, per_item, mxGetPr(P), slots, mxGetInf(),
                           &ts);
    }
    mxFree(slots);
    mxFree(perm);
    mxFree(inv);
    mxFree(jc2);
    mxFree(ir2);
    if (team_stopped(&ts)) {
        if (P != nullptr) mxDestroyArray(P);
        mex_fail_interrupted(fn, mex_clock_seconds() - start);
    }
    plhs[0] = P;
}

extern "C" MEX_EXPORT void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    const double start = mex_clock_seconds();
    const uint64_t n = check_hop_distances_call(nlhs, nrhs, prhs);
    const mxArray *G = prhs[0];
    hop_graph g = {n, nullptr, nullptr, nullptr, nullptr, nullptr};
    if (mxIsSparse(G)) {
        g.jc = mex_sparse_jc(G);
        g.ir = mex_sparse_ir(G);
    }
    if (mxIsDouble(G)) g.pr = mxGetPr(G);
    if (mxIsComplex(G))
        g.pi = mxGetPi(G);
    else
        g.bytes = mex_logical_bytes(G);
    if (nrhs == 2) {
        rows_form(plhs, &g, prhs[1], start);
        return;
    }

    /* The memory guard: P (and the host's copy), the link counts and
     * cursors, the turned links (at most the stored entries of a sparse G)
     * and one search queue. */
    mex_memory_need need = {0};
    mex_need_output(&need, n * n, sizeof(double));
    mex_need_scratch(&need, n + 1, 2 * sizeof(uint64_t) + sizeof(uint32_t));
    if (mxIsSparse(G)) mex_need_scratch(&need, g.jc[n], sizeof(uint32_t));
    mex_check_memory(fn, &need, "hop_distances(G, sources)", sizeof(double), n);

    const mex_interrupt_source src = mex_find_interrupt_source();
    team_stop ts;
    team_stop_init(&ts, src.query, src.ctx, 1);
    mex_team_exit_register();
    uint64_t *in_jc =
        static_cast<uint64_t *>(mex_calloc_or_fail(fn, n + 1, sizeof(uint64_t), "the link counts"));
    const bool counted = hop_count_in_links(&g, in_jc, &ts);
    const uint64_t links = counted ? in_jc[n] : 0;
    /* One thread per target at most, each with its queue of n entries;
     * the call holds the turned links, the cursors and P besides. */
    const uint64_t call_bytes = team_add_saturating(
        team_add_saturating(team_mul_saturating(links, 4), team_mul_saturating(n + 1, 16)),
        team_mul_saturating(n * n, sizeof(double)));
    const uint64_t T = team_slots_for(team_items_for_work(n, team_mul_saturating(n, n + links), 1u << 15),
                                      team_mul_saturating(n, sizeof(uint32_t)), call_bytes);
    ts.threads = T;
    uint32_t *in_ir =
        static_cast<uint32_t *>(mex_calloc_or_fail(fn, links, sizeof(uint32_t), "the turned links"));
    const uint64_t slots = mex_mul_or_fail(fn, n, T, "n*T, n nodes times T threads");
    uint32_t *queues =
        static_cast<uint32_t *>(mex_calloc_or_fail(fn, slots, sizeof(uint32_t), "the search queues"));
    uint64_t *cursor =
        static_cast<uint64_t *>(mex_calloc_or_fail(fn, n, sizeof(uint64_t), "the gathering cursors"));
    const bool gathered = counted && hop_gather_in_links(&g, in_jc, in_ir, cursor, &ts);
    mxFree(cursor);

    /* P is created only for a call that goes on to the searches. */
    mxArray *P = nullptr;
    if (gathered) {
        P = mxCreateDoubleMatrix(n, n, mxREAL);
        hop_distances_all(n, in_jc, in_ir, mxGetPr(P), queues, mxGetInf(), &ts);
    }

    mxFree(queues);
    mxFree(in_ir);
    mxFree(in_jc);
    if (team_stopped(&ts)) {
        if (P != nullptr) mxDestroyArray(P);
        mex_fail_interrupted(fn, mex_clock_seconds() - start);
    }
    plhs[0] = P;
}

MEX_REQUIRED_API_VERSION(MEX_RELEASE_CODE, MEX_API_LARGE_ARRAYS)
