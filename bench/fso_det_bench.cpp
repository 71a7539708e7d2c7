// Determinising the union of two dictionaries: the American word list split in two (even
// and odd lines), each half a tree, and a new initial state that copies both roots'
// transitions, so every set below it holds a state of each tree. States of the result per
// second, with working objects reused across runs (the _buff form) and made per call. The
// chains variant hangs every word off the initial state as its own chain: a set with an
// out-degree in the thousands, where every new label rescans the rest of the set. The peer
// is OpenFst's determinisation (Debian libfst-dev) of the same automaton, run beside it.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_support.h"
#include "at_l13_openfst.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/core/fso.h"
#include "qvfs/algo/fso_det.h"
#include "qvfs/core/props.h"
#include "qvstd/dl_tab.h"
#include "qvstd/plmr.h"
#include "zade/hash_long.h"
#include "zade/keyed_heaps.h"
#include "zade/lset.h"

namespace {

// State 0 reaches the roots' transitions; the roots themselves stay as unreachable copies.
at_l13 *union_of_two_dictionaries()
{
    at_l13 *a = init_at_l13(600000);
    add_state_atl13(a);
    const uint32_t roots[2] = {add_state_atl13(a) - 1, add_state_atl13(a) - 1};
    std::vector<std::string> list = qv_bench::american_words();
    for (size_t i = 0; i < list.size(); i++)
        add_path_tree_atl13(a, roots[i % 2], list[i].c_str(), 5);
    fso *f = at_l13_to_fsobject(a);
    void *t = f->slots.getTransX(f);
    uint32_t L[1];
    for (uint32_t r : roots)
        for (void *c = f->slots.firstTransX(f, t, r); c != nullptr; c = f->slots.nextTransX(f, t)) {
            f->slots.labelsX(f, L, t);
            add_tr_atl13_ordered(a, 0, L[0], f->slots.arrStateX(f, t));
        }
    f->slots.freeTransX(f, t);
    free_fso_surface(&f);
    a->props->epsilon_transitions = PROP_NO;
    return a;
}

at_l13 *word_chains(size_t count)
{
    at_l13 *a = init_at_l13(100000);
    add_state_atl13(a);
    std::vector<std::string> list = qv_bench::american_words();
    for (size_t i = 0; i < count && i < list.size(); i++) {
        uint32_t s = 0;
        for (unsigned char c : list[i]) {
            uint32_t next = add_state_atl13(a) - 1;
            add_tr_atl13_ordered(a, s, c, next);
            s = next;
        }
        set_type_at_l13(a, s, 5);
    }
    a->props->epsilon_transitions = PROP_NO;
    return a;
}

void run_reused(benchmark::State &state, at_l13 *a)
{
    fso *in = at_l13_to_fsobject(a);
    fso *out = at_l13_to_fsobject(init_at_l13(a->nb_states));
    lset *sets = init_lset(a->nb_states, 2 * a->nb_states);
    plmr *pool = init_plmr(a->nb_states);
    long_heap *heap = init_long_heap(100, 1);
    dl_tab *dl = init_dl_tab(100);
    hash_long *hash = init_hash_long(1000);
    for (auto _ : state)
        benchmark::DoNotOptimize(det_fsobject_buff(out, in, pool, sets, heap, dl, hash, 0));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * out->nb_states);
    state.counters["result_states"] = out->nb_states;
    state.counters["source_states"] = a->nb_states;
    free_hash_long(hash);
    free_dl_tab(dl);
    free_long_heap(heap);
    free_plmr(pool);
    free_lset(sets);
    rm_fsobject(out);
    free_fso_surface(&in);
    free_at_l13(a);
}

void BM_DetUnionReused(benchmark::State &state) { run_reused(state, union_of_two_dictionaries()); }
BENCHMARK(BM_DetUnionReused)->Unit(benchmark::kMillisecond);

void BM_DetUnionPerCall(benchmark::State &state)
{
    at_l13 *a = union_of_two_dictionaries();
    fso *in = at_l13_to_fsobject(a);
    uint32_t states = 0;
    for (auto _ : state) {
        fso *out = det_fsobject(nullptr, in, 0);
        states = out->nb_states;
        rm_fsobject(out);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * states);
    free_fso_surface(&in);
    free_at_l13(a);
}
BENCHMARK(BM_DetUnionPerCall)->Unit(benchmark::kMillisecond);

void BM_OpenFstDetUnion(benchmark::State &state)
{
    at_l13 *a = union_of_two_dictionaries();
    qv_bench::openfst_acceptor *in = qv_bench::openfst_of(a);
    free_at_l13(a);
    int states = 0;
    for (auto _ : state)
        states = qv_bench::determinize_openfst(in);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * states);
    state.counters["result_states"] = states;
    qv_bench::free_openfst(in);
}
BENCHMARK(BM_OpenFstDetUnion)->Unit(benchmark::kMillisecond);

void BM_DetWordChains(benchmark::State &state) { run_reused(state, word_chains(static_cast<size_t>(state.range(0)))); }
BENCHMARK(BM_DetWordChains)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    return qv_bench::run_with_ratios(argc, argv, "Time of OpenFst / time of det_fsobject (above 1: ours is faster):",
                                     {{"union of two dictionaries, objects reused", "BM_DetUnionReused",
                                       "BM_OpenFstDetUnion"},
                                      {"union of two dictionaries, made per call", "BM_DetUnionPerCall",
                                       "BM_OpenFstDetUnion"}});
}
