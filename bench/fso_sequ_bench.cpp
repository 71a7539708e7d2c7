// Sequentialising a dictionary transducer: every word of the American list (the first N)
// hangs off the initial state as its own chain and emits, on its first letter, the word's
// last letter. The output is known only once the word is, so it is delayed through the
// shared prefixes; the result is the tagged dictionary's subsequential form. Result states
// per second, working objects reused across runs. The peer is OpenFst's determinisation of
// the same functional transducer (DETERMINIZE_FUNCTIONAL, Debian libfst-dev).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_support.h"
#include "openfst_peer.h"
#include "qvfs/core/fso.h"
#include "qvfs/algo/fso_sequ.h"
#include "qvfs/core/props.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvfs/repr/tr_l143.h"
#include "qvfs/repr/tr_l143_fso.h"
#include "qvstd/dl_tab.h"
#include "qvstd/plmr.h"
#include "zade/keyed_heaps.h"
#include "zade/lset.h"

namespace {

struct chains {
    uint32_t states = 1;
    std::vector<qv_bench::byte_pair_arc> arcs;   // bytes stored as label + 1
    std::vector<uint32_t> finals;
};

chains tagged_word_chains(size_t count)
{
    chains c;
    std::vector<std::string> list = qv_bench::american_words();
    for (size_t i = 0; i < count && i < list.size(); i++) {
        uint32_t s = 0;
        const unsigned char tag = static_cast<unsigned char>(list[i].back());
        for (size_t k = 0; k < list[i].size(); k++) {
            const uint32_t next = c.states++;
            c.arcs.push_back({s, static_cast<unsigned char>(list[i][k]) + 1u, k == 0 ? tag + 1u : 0u, next});
            s = next;
        }
        c.finals.push_back(s);
    }
    return c;
}

tr_l143 *tr_l143_of(const chains &c)
{
    tr_l143 *tr = init_tr_l143(c.states);
    for (uint32_t s = 0; s < c.states; s++)
        add_state_tr_l143(tr);
    // '0' is the byte alphabet's epsilon: no output.
    for (const qv_bench::byte_pair_arc &a : c.arcs)
        add_tr_trl143_ordered(tr, a.from, a.input - 1, a.output == 0 ? '0' : a.output - 1, a.to);
    for (uint32_t s : c.finals)
        set_type_tr_l143(tr, s, TR_L143_TERMINAL);
    return tr;
}

void BM_SequWordChains(benchmark::State &state)
{
    register_qvfs_kinds();
    const chains c = tagged_word_chains(static_cast<size_t>(state.range(0)));
    tr_l143 *tr = tr_l143_of(c);
    fso *in = tr_l143_to_fsobject(tr);
    fso *out = sequ_fso(in, 0);
    lset *keys = init_lset(c.states, 10 * c.states);
    dl_tab *buffer = init_dl_tab(1002);
    plmr *pool = init_plmr(4000);
    long_heap *heap = init_long_heap(1000, 2);
    for (auto _ : state)
        benchmark::DoNotOptimize(sequ_fso_buff(out, in, 0, keys, buffer, pool, heap));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * out->nb_states);
    state.counters["result_states"] = out->nb_states;
    state.counters["source_states"] = c.states;
    free_long_heap(heap);
    free_plmr(pool);
    free_dl_tab(buffer);
    free_lset(keys);
    rm_fsobject(out);
    free_fso_surface(&in);
    free_tr_l143(tr);
}
BENCHMARK(BM_SequWordChains)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_OpenFstDetFunctionalWordChains(benchmark::State &state)
{
    const chains c = tagged_word_chains(static_cast<size_t>(state.range(0)));
    qv_bench::openfst_transducer *in = qv_bench::make_openfst_transducer(c.states, c.arcs, c.finals);
    int states = 0;
    for (auto _ : state)
        states = qv_bench::determinize_functional_openfst(in);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * states);
    state.counters["result_states"] = states;
    qv_bench::free_openfst_transducer(in);
}
BENCHMARK(BM_OpenFstDetFunctionalWordChains)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    return qv_bench::run_with_ratios(
        argc, argv, "Time of OpenFst / time of sequ_fso_buff (above 1: ours is faster):",
        {{"2,000 tagged word chains", "BM_SequWordChains/2000", "BM_OpenFstDetFunctionalWordChains/2000"},
         {"10,000 tagged word chains", "BM_SequWordChains/10000", "BM_OpenFstDetFunctionalWordChains/10000"}});
}
