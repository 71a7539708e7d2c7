// The Huffman-coded automaton on the large American word list: lookups per second (words
// and non-words, by its own walk and through the fso slots) and bytes per word, next to
// the same words in an immutable OpenFst acceptor, in absl::flat_hash_set and in the
// direct-access automaton, measured in the same run; the ratios are printed at the end.
#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "openfst_lookup_peer.h"

#include <absl/container/flat_hash_set.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "qvfs/repr/at_dir_13.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/core/fso.h"
#include "qvfs/algo/fso_membership.h"
#include "qvfs/algo/fso_minimise.h"
#include "qvfs/repr/mul_hf.h"
#include "qvfs/repr/mul_hf_fso.h"

namespace {

// The words, and as many look-ups of words and of non-words.
struct WordList : qv_bench::word_probes {
    WordList() : word_probes("american-english-huge") {}
};

const WordList &word_list()
{
    static const WordList list;
    return list;
}

// The minimal automaton of the words, built once (type 5 on every word).
at_l13 *minimal_automaton()
{
    static at_l13 *minimal = [] {
        at_l13 *tree = init_at_l13(1000000);
        add_state_atl13(tree);
        for (const std::string &w : word_list().words)
            add_path_tree_atl13(tree, 0, w.c_str(), 5);
        fso *f = at_l13_to_fsobject(tree);
        fso *pruned = gmnm_standard_fsobject(f);
        rm_fsobject(f);
        auto *a = static_cast<at_l13 *>(pruned->surface);
        a->count += 2;   // kept for the whole run
        rm_fsobject(pruned);
        return a;
    }();
    return minimal;
}

mul_hf *dictionary()
{
    static mul_hf *m = at_l13_to_mul_hf(minimal_automaton());
    return m;
}

const std::vector<std::string> &probes(const benchmark::State &state)
{
    return state.range(0) != 0 ? word_list().hits : word_list().misses;
}

template <typename Lookup>
void run_lookups(benchmark::State &state, Lookup lookup)
{
    qv_bench::run_lookups(state, probes(state), lookup);
}

void bytes_per_word(benchmark::State &state, uint64_t bytes)
{
    state.counters["bytes_per_word"] = static_cast<double>(bytes) / static_cast<double>(word_list().words.size());
}

// Argument of the lookups: 1 for words, 0 for non-words.
void BM_MulHfLookup(benchmark::State &state)
{
    const mul_hf *m = dictionary();
    run_lookups(state, [m](const std::string &w) { return isin_word_mul_hf(m, w.c_str()); });
    bytes_per_word(state, mem_mul_hf(m));
    state.counters["states"] = m->nb_states;
}
BENCHMARK(BM_MulHfLookup)->Arg(1)->Arg(0);

void BM_MulHfFsoLookup(benchmark::State &state)
{
    mul_hf *m = dictionary();
    m->count += 2;   // the wrapper never frees it
    fso *f = mul_hf_to_fsobject(m);
    run_lookups(state, [f](const std::string &w) { return isin_asword_det_fso(f, w.c_str()); });
    free_fso_surface(&f);
    m->count -= 2;
}
BENCHMARK(BM_MulHfFsoLookup)->Arg(1)->Arg(0);

void BM_OpenFstLookup(benchmark::State &state)
{
    at_l13 *a = minimal_automaton();
    std::vector<qv_bench::byte_arc> arcs;
    std::vector<uint32_t> finals;
    for (uint32_t s = 0; s < a->nb_states; s++) {
        if (get_type_at_l13(a, s) != 0)
            finals.push_back(s);
        for (const at_l13_cell *c = first_cell_at_l13(a, s); c != nullptr; c = c->next)
            arcs.push_back({s, cel_g_13(c), cel_d_13(c)});
    }
    qv_bench::openfst_dictionary *d = qv_bench::make_openfst_dictionary(a->nb_states, arcs, finals);
    run_lookups(state, [d](const std::string &w) { return qv_bench::lookup_openfst_dictionary(d, w.c_str()); });
    bytes_per_word(state, qv_bench::bytes_openfst_dictionary(d));
    qv_bench::free_openfst_dictionary(d);
}
BENCHMARK(BM_OpenFstLookup)->Arg(1)->Arg(0);

void BM_FlatHashSetLookup(benchmark::State &state)
{
    absl::flat_hash_set<std::string> set(word_list().words.begin(), word_list().words.end());
    run_lookups(state, [&set](const std::string &w) { return set.contains(w); });
    // Slots and control bytes, and the heap blocks of strings too long to live in place.
    uint64_t bytes = set.capacity() * (sizeof(std::string) + 1);
    for (const std::string &w : set)
        if (w.size() >= sizeof(std::string) - 1)
            bytes += w.capacity() + 1;
    bytes_per_word(state, bytes);
}
BENCHMARK(BM_FlatHashSetLookup)->Arg(1)->Arg(0);

void BM_AtDir13Lookup(benchmark::State &state)
{
    at_dir_13 *a = at_l13_to_at_dir_13(minimal_automaton(), nullptr, 0);
    run_lookups(state, [a](const std::string &w) { return isin_at_dir_13(w.c_str(), a); });
    bytes_per_word(state, mem_at_dir_13(a));
    rm_at_dir_13(a, 0);
}
BENCHMARK(BM_AtDir13Lookup)->Arg(1)->Arg(0);

// Compression of the minimal automaton.
void BM_MulHfBuild(benchmark::State &state)
{
    at_l13 *a = minimal_automaton();
    for (auto _ : state) {
        mul_hf *m = at_l13_to_mul_hf(a);
        benchmark::DoNotOptimize(m->nb_states);
        free_mul_hf(m);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * word_list().words.size()));
}
BENCHMARK(BM_MulHfBuild)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    return qv_bench::run_with_ratios(
        argc, argv, "Time of the other structure / time of MUL_HF (above 1: MUL_HF is faster):",
        {{"lookup of words, OpenFst ConstFst", "BM_MulHfLookup/1", "BM_OpenFstLookup/1"},
         {"lookup of words, absl::flat_hash_set", "BM_MulHfLookup/1", "BM_FlatHashSetLookup/1"},
         {"lookup of words, AT_DIR_13", "BM_MulHfLookup/1", "BM_AtDir13Lookup/1"},
         {"lookup of words, MUL_HF through the fso slots", "BM_MulHfLookup/1", "BM_MulHfFsoLookup/1"},
         {"lookup of non-words, OpenFst ConstFst", "BM_MulHfLookup/0", "BM_OpenFstLookup/0"},
         {"lookup of non-words, absl::flat_hash_set", "BM_MulHfLookup/0", "BM_FlatHashSetLookup/0"},
         {"lookup of non-words, AT_DIR_13", "BM_MulHfLookup/0", "BM_AtDir13Lookup/0"}});
}
