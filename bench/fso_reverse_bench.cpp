// Mirror images through the fso slots: the tree of the first n words of the American word
// list (every word end final, so the mirror starts with an epsilon transition per word) and
// a chain whose states all carry a default letter, in states per second. Each new
// transition of an AT_L13 walks its state's ordered list, so the start state's epsilon
// transitions grow with the square of the final states; in the chain every default leads
// to state 0, whose image's list each reversed default reads: square of that in-degree.
// The peer is OpenFst's Reverse of the same word tree.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "at_l13_openfst.h"
#include "bench_support.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/core/fso.h"
#include "qvfs/algo/fso_reverse.h"
#include "qvfs/core/props.h"

namespace {

fso *word_tree(int64_t n)
{
    at_l13 *a = init_at_l13(1000);
    add_state_atl13(a);
    std::ifstream in("/usr/share/dict/american-english");
    int64_t added = 0;
    for (std::string line; added < n && std::getline(in, line);)
        if (!line.empty()) {
            add_path_tree_atl13(a, 0, line.c_str(), 5);
            added++;
        }
    return at_l13_to_fsobject(a);
}

// s -a-> s+1 and s -?-> 0 for every state; the last state final.
fso *default_chain(int64_t n)
{
    at_l13 *a = init_at_l13(static_cast<uint32_t>(n));
    for (int64_t s = 0; s < n; s++)
        add_state_atl13(a);
    for (uint32_t s = 0; s + 1 < n; s++) {
        add_tr_atl13_ordered(a, s, 'a', s + 1);
        add_tr_atl13_ordered(a, s, '?', 0);
    }
    set_type_at_l13(a, static_cast<uint32_t>(n - 1), 5);
    a->props->default_band = 0;
    a->props->defaults[0] = '?';
    return at_l13_to_fsobject(a);
}

void run(benchmark::State &state, fso *f)
{
    for (auto _ : state) {
        fso *r = reverse_fso(f);
        benchmark::DoNotOptimize(r);
        rm_fsobject(r);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * f->nb_states);
    rm_fsobject(f);
}

void BM_ReverseWordTree(benchmark::State &state) { run(state, word_tree(state.range(0))); }
BENCHMARK(BM_ReverseWordTree)->Arg(1000)->Arg(10000);

void BM_OpenFstReverseWordTree(benchmark::State &state)
{
    fso *f = word_tree(state.range(0));
    qv_bench::openfst_acceptor *in = qv_bench::openfst_of(static_cast<at_l13 *>(f->surface));
    for (auto _ : state)
        benchmark::DoNotOptimize(qv_bench::reverse_openfst(in));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * f->nb_states);
    qv_bench::free_openfst(in);
    rm_fsobject(f);
}
BENCHMARK(BM_OpenFstReverseWordTree)->Arg(1000)->Arg(10000);

void BM_ReverseDefaultChain(benchmark::State &state) { run(state, default_chain(state.range(0))); }
BENCHMARK(BM_ReverseDefaultChain)->Arg(1000)->Arg(10000);

}   // namespace

int main(int argc, char **argv)
{
    return qv_bench::run_with_ratios(argc, argv, "Time of OpenFst / time of reverse_fso (above 1: ours is faster):",
                                     {{"word tree, 1,000 words", "BM_ReverseWordTree/1000", "BM_OpenFstReverseWordTree/1000"},
                                      {"word tree, 10,000 words", "BM_ReverseWordTree/10000",
                                       "BM_OpenFstReverseWordTree/10000"}});
}
