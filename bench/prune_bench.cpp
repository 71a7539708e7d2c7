// Pruning the tree of the American word list, with a useless branch hung off every word
// end and a few unreachable states: states per second for the marking passes alone, for
// pruning into a result and a work table that are reused, for a new pruned copy each time,
// and for pruning in place. The words' transitions lead to higher states, so the passes
// settle in one sweep each; the chain variant leads every transition to a lower state, the
// slow case of repeated passes. The peer is OpenFst's Connect on a copy of the same automaton.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "at_l13_openfst.h"
#include "bench_support.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/prune.h"
#include "qvstd/dl_tab.h"

namespace {

at_l13 *words_with_useless_states()
{
    at_l13 *a = init_at_l13(1000000);
    add_state_atl13(a);
    for (const std::string &w : qv_bench::american_words())
        add_path_tree_atl13(a, 0, w.c_str(), 5);
    // A dead end below every final state, and unreachable states leading to state 1.
    const uint32_t n = a->nb_states;
    for (uint32_t s = 0; s < n; s++)
        if (get_type_at_l13(a, s) != 0)
            add_tr_atl13_ordered(a, s, 1, add_state_atl13(a) - 1);
    for (int i = 0; i < 1000; i++)
        add_tr_atl13_ordered(a, add_state_atl13(a) - 1, 2, 1);
    return a;
}

// 0 <- 1 <- ... <- n-1, state 0 final, every state also reached from state 0.
at_l13 *backward_chain(uint32_t n)
{
    at_l13 *a = init_at_l13(n + 1);
    for (uint32_t s = 0; s < n; s++)
        add_state_atl13(a);
    set_type_at_l13(a, 0, 5);
    for (uint32_t s = 1; s < n; s++) {
        add_tr_atl13_ordered(a, s, 'a', s - 1);
        add_tr_atl13_ordered(a, 0, 'b', s);
    }
    return a;
}

void run_mode(benchmark::State &state, at_l13 *a, uint32_t mode)
{
    fso *f = at_l13_to_fsobject(a);
    fso *result = at_l13_to_fsobject(init_at_l13(a->nb_states + 1));
    dl_tab *tab = init_dl_tab(a->nb_states);
    for (auto _ : state)
        benchmark::DoNotOptimize(prune_fso_buff(mode == PRUNE_INTO_RESULT ? result : nullptr, f, tab, mode));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * a->nb_states);
    state.counters["states"] = a->nb_states;
    free_dl_tab(tab);
    rm_fsobject(result);
    free_fso_surface(&f);
    free_at_l13(a);
}

void BM_PruneMarksOnly(benchmark::State &state) { run_mode(state, words_with_useless_states(), 2); }
BENCHMARK(BM_PruneMarksOnly)->Unit(benchmark::kMillisecond);

void BM_PruneIntoReusedResult(benchmark::State &state)
{
    run_mode(state, words_with_useless_states(), PRUNE_INTO_RESULT);
}
BENCHMARK(BM_PruneIntoReusedResult)->Unit(benchmark::kMillisecond);

void BM_PruneNewCopy(benchmark::State &state)
{
    at_l13 *a = words_with_useless_states();
    fso *f = at_l13_to_fsobject(a);
    for (auto _ : state) {
        fso *copy = prune_fso(f, PRUNE_INTO_RESULT);
        rm_fsobject(copy);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * a->nb_states);
    free_fso_surface(&f);
    free_at_l13(a);
}
BENCHMARK(BM_PruneNewCopy)->Unit(benchmark::kMillisecond);

void BM_OpenFstConnectCopy(benchmark::State &state)
{
    at_l13 *a = words_with_useless_states();
    qv_bench::openfst_acceptor *in = qv_bench::openfst_of(a);
    for (auto _ : state)
        benchmark::DoNotOptimize(qv_bench::connect_openfst(in));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * a->nb_states);
    qv_bench::free_openfst(in);
    free_at_l13(a);
}
BENCHMARK(BM_OpenFstConnectCopy)->Unit(benchmark::kMillisecond);

void BM_PruneInPlace(benchmark::State &state)
{
    at_l13 *source = words_with_useless_states();
    for (auto _ : state) {
        state.PauseTiming();
        at_l13 *a = duplicate_at_l13(source);
        state.ResumeTiming();
        fso *f = at_l13_to_fsobject(a);
        benchmark::DoNotOptimize(prune_fso_buff(nullptr, f, nullptr, PRUNE_IN_PLACE));
        free_fso_surface(&f);
        state.PauseTiming();
        free_at_l13(a);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * source->nb_states);
    free_at_l13(source);
}
BENCHMARK(BM_PruneInPlace)->Unit(benchmark::kMillisecond);

void BM_PruneBackwardChain(benchmark::State &state)
{
    run_mode(state, backward_chain(static_cast<uint32_t>(state.range(0))), 2);
}
BENCHMARK(BM_PruneBackwardChain)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv)
{
    return qv_bench::run_with_ratios(argc, argv, "Time of OpenFst / time of pruning (above 1: ours is faster):",
                                     {{"a new pruned copy (Connect on a copy)", "BM_PruneNewCopy", "BM_OpenFstConnectCopy"},
                                      {"into a reused result", "BM_PruneIntoReusedResult", "BM_OpenFstConnectCopy"}});
}
