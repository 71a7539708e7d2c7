// Uniting two dictionaries: the American word list split in two halves (even and odd
// lines), each half a tree (AT_L13), united into one deterministic automaton. States of
// the result per second, with the result and pair table reused across runs (the _buff form)
// and made per call. The peer is OpenFst's Union of the same two acceptors, made
// deterministic again (RmEpsilon, then Determinize) so that both sides end with a
// comparable deterministic automaton.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "at_l13_openfst.h"
#include "bench_support.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/core/fso.h"
#include "qvfs/algo/fso_union.h"
#include "qvfs/core/props.h"
#include "zade/slp.h"

namespace {

// The words of one half (lines of that parity) as a tree.
at_l13 *half_dictionary(size_t parity)
{
    at_l13 *a = init_at_l13(300000);
    add_state_atl13(a);
    const std::vector<std::string> list = qv_bench::american_words();
    for (size_t i = parity; i < list.size(); i += 2)
        add_path_tree_atl13(a, 0, list[i].c_str(), 5);
    a->props->deterministic = PROP_YES;
    return a;
}

struct halves {
    at_l13 *even = half_dictionary(0);
    at_l13 *odd = half_dictionary(1);
    ~halves()
    {
        free_at_l13(even);
        free_at_l13(odd);
    }
};

void BM_UnionReused(benchmark::State &state)
{
    halves h;
    fso *A = at_l13_to_fsobject(h.even);
    fso *B = at_l13_to_fsobject(h.odd);
    fso *C = at_l13_to_fsobject(init_at_l13(h.even->nb_states + h.odd->nb_states));
    slp *pairs = init_slp(2 * (h.even->nb_states + h.odd->nb_states));
    for (auto _ : state)
        union_fso_buff(C, A, B, pairs);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * C->nb_states);
    state.counters["result_states"] = C->nb_states;
    state.counters["deterministic"] = C->slots.props(C)->deterministic;
    free_slp(pairs);
    rm_fsobject(C);
    free_fso_surface(&B);
    free_fso_surface(&A);
}
BENCHMARK(BM_UnionReused)->Unit(benchmark::kMillisecond);

void BM_UnionPerCall(benchmark::State &state)
{
    halves h;
    fso *A = at_l13_to_fsobject(h.even);
    fso *B = at_l13_to_fsobject(h.odd);
    uint32_t states = 0;
    for (auto _ : state) {
        fso *C = union_fso(A, B);
        states = C->nb_states;
        rm_fsobject(C);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * states);
    free_fso_surface(&B);
    free_fso_surface(&A);
}
BENCHMARK(BM_UnionPerCall)->Unit(benchmark::kMillisecond);

void BM_OpenFstUnionDeterminized(benchmark::State &state)
{
    qv_bench::openfst_acceptor *a = nullptr, *b = nullptr;
    {
        halves h;
        a = qv_bench::openfst_of(h.even);
        b = qv_bench::openfst_of(h.odd);
    }
    int states = 0;
    for (auto _ : state)
        states = qv_bench::union_determinize_openfst(a, b);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * states);
    state.counters["result_states"] = states;
    qv_bench::free_openfst(b);
    qv_bench::free_openfst(a);
}
BENCHMARK(BM_OpenFstUnionDeterminized)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    return qv_bench::run_with_ratios(argc, argv, "Time of OpenFst / time of union_fso (above 1: ours is faster):",
                                     {{"two half dictionaries, objects reused", "BM_UnionReused",
                                       "BM_OpenFstUnionDeterminized"},
                                      {"two half dictionaries, made per call", "BM_UnionPerCall",
                                       "BM_OpenFstUnionDeterminized"}});
}
