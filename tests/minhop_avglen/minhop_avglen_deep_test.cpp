// Searches thousands of hops deep on small thread stacks: the path graph
// 0-1-...-(n-1), where the source at one end searches n - 1 hops deep, once
// by the shortest-path search and once, with P raised, by the full search.
//
// Every member of the team gets a 128 KiB stack: the workers through
// OMP_STACKSIZE (set by the test's registration), and the calling thread,
// which is thread 0 of the team, because the module is called from a thread
// created here with that stack. A search that kept one call frame per hop
// would need far more than that at this depth and take the process down.
#include <gtest/gtest.h>

#include <omp.h>
#include <pthread.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "standin/mex_loader.h"

using namespace standin;

namespace {

const size_t small_stack = 128 * 1024;

struct deep_call {
    const mex_module *module;
    std::vector<const mxArray *> inputs;
    int threads;
    call_result result;
};

void *call_module(void *arg)
{
    auto *c = static_cast<deep_call *>(arg);
    omp_set_num_threads(c->threads);  // the team size of this thread's regions
    c->result = c->module->call(1, c->inputs);
    return nullptr;
}

call_result call_on_small_stack(const mex_module &m, const std::vector<const mxArray *> &inputs,
                                int threads)
{
    deep_call c{&m, inputs, threads, {}};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, small_stack);
    pthread_t thread;
    if (pthread_create(&thread, &attr, call_module, &c) != 0) std::abort();
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    return std::move(c.result);
}

// The path 0-1-...-(n-1) with random weights, P its hop distances except
// that P(a, a+1) = P(a+1, a) = 3 for every a when raised: a whole number
// above the distance, so that every source takes the full search, which
// then walks n - 1 - a hops deep from source a.
void check_path_on_small_stacks(bool raised)
{
    ASSERT_NE(std::getenv("OMP_STACKSIZE"), nullptr)
        << "run through ctest, which gives the workers small stacks";
    const mex_module m(module_path("matlab", "minhop_avglen.mexa64"));
    const size_t n = 3000;

    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> value(0.01, 1.0);
    std::vector<double> w(n - 1);  // w[k]: weight of the link k - k+1
    for (double &x : w) x = value(rng);

    std::vector<std::vector<uint64_t>> cols(n);
    std::vector<double> order(n);
    array_ptr G, W, P, O;
    {
        std::vector<double> Wv(n * n, 0.0), Pv(n * n);
        for (size_t k = 0; k < n; ++k) {
            if (k > 0) cols[k].push_back(k - 1);
            if (k + 1 < n) cols[k].push_back(k + 1);
            order[k] = static_cast<double>(k + 1);
        }
        for (size_t k = 0; k + 1 < n; ++k) Wv[k + (k + 1) * n] = Wv[(k + 1) + k * n] = w[k];
        for (size_t a = 0; a < n; ++a)
            for (size_t b = 0; b < n; ++b) {
                const size_t d = a > b ? a - b : b - a;
                Pv[a + b * n] = raised && d == 1 ? 3.0 : double(d);
            }
        G = sparse_pattern(n, cols);
        W = dense_square(n, Wv);
        P = dense_square(n, Pv);
        O = row_vector(order);
    }

    const call_result r = call_on_small_stack(m, {G.get(), W.get(), P.get(), O.get()}, 4);
    ASSERT_FALSE(r.failed) << r.error_message;
    EXPECT_EQ(r.blocks_left, 0u);
    const double *out = mxGetPr(r.outputs.at(0).get());

    // With order 1..n the lower end of each pair has the larger bound and
    // owns it (the raised entries, 3, never lift a bound above another's
    // order); its only path is summed from that end, one count. A raised
    // pair has no path of 3 hops: 0 / 0.
    const uint64_t nan_bits = bits(toolbox_testing::run_time_nan());
    size_t wrong = 0;
    for (size_t a = 0; a < n; ++a) {
        wrong += bits(out[a + a * n]) != bits(0.0);
        double len = 0.0;
        for (size_t b = a + 1; b < n; ++b) {
            len = len + w[b - 1];
            const uint64_t want = raised && b == a + 1 ? nan_bits : bits(len);
            wrong += bits(out[a + b * n]) != want;
            wrong += bits(out[b + a * n]) != want;
        }
    }
    EXPECT_EQ(wrong, 0u);
}

}  // namespace

TEST(MinhopAvglenDeep, PathThousandsOfHopsLongOnSmallStacks) { check_path_on_small_stacks(false); }

TEST(MinhopAvglenDeep, FullSearchThousandsOfHopsDeepOnSmallStacks) { check_path_on_small_stacks(true); }
