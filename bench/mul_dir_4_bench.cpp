// The direct-access multi-band automaton on the large American word list: lookups per
// second (words and non-words), compiled from the tree of the words and from their minimal
// automaton, next to the same words in absl::flat_hash_set and in the byte automaton
// AT_DIR_13 (from the same tree), measured in the same run; the ratios are printed at the end.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include "bench_support.h"

#include <absl/container/flat_hash_set.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "qvfs/alph/alph_kinds.h"
#include "qvfs/repr/at_dir_13.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/mul_dir_4.h"
#include "qvfs/repr/mul_l4.h"
#include "qvfs/algo/mul_l4_build.h"
#include "qvfs/algo/mul_l4_fso.h"
#include "qvfs/core/props.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "zade/alph_o.h"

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

// The words as a one-band tree over the byte alphabet, compiled with key band 0.
mul_dir_4 *compiled_words()
{
    register_qvfs_kinds();
    const WordList &list = word_list();
    mul_l4 *m = init_mul_l4(1u << 21, 1);
    alph_o *bytes = get_alp_ascii_alph_o('0');
    add_count_alph_o(bytes);
    m->alph[0] = bytes;
    add_state_mul_l4(m);
    std::vector<uint32_t> path;
    for (const std::string &w : list.words) {
        path.assign(reinterpret_cast<const unsigned char *>(w.data()),
                    reinterpret_cast<const unsigned char *>(w.data()) + w.size());
        path.push_back(MUL_L4_PATH_END);
        add_path_tree_mul_l4(m, 0, path.data(), 5);
    }
    m->props->pruned = PROP_YES;   // a tree of words: every state is useful
    m->props->accessible = PROP_YES;
    fso *f = mul_l4_to_fsobject(m);
    mul_dir_4 *a = fso_to_mul_dir_4(f, 0);
    free_fso_surface(&f);
    free_mul_l4(m);
    return a;
}

// The minimal automaton of the words (built block by block, as dictionaries are), compiled.
mul_dir_4 *compiled_minimal_words()
{
    register_qvfs_kinds();
    std::string text;
    for (const std::string &w : word_list().words) {
        for (size_t i = 0; i < w.size(); i++)
            text += (i != 0 ? " " : "") + w.substr(i, 1);
        text += "\n";
    }
    FILE *in = fmemopen(text.data(), text.size(), "r");
    alph_o *bytes = get_alp_ascii_alph_o('0');
    // The builder's progress on standard error is kept out of the report.
    fflush(stderr);
    const int saved = dup(2);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    mul_l4 *m = dictrans_mul_l4(in, 50000, ':', ' ', 1, &bytes);
    fflush(stderr);
    dup2(saved, 2);
    close(null);
    close(saved);
    fclose(in);
    fso *f = mul_l4_to_fsobject(m);
    mul_dir_4 *a = fso_to_mul_dir_4(f, 0);
    free_fso_surface(&f);
    free_mul_l4(m);
    return a;
}

template <typename Lookup>
void run_lookups(benchmark::State &state, Lookup lookup)
{
    qv_bench::run_lookups(state, state.range(0) != 0 ? word_list().hits : word_list().misses, lookup);
}

// Argument of the lookups: 1 for words, 0 for non-words.
void BM_MulDir4Lookup(benchmark::State &state)
{
    mul_dir_4 *a = compiled_words();
    run_lookups(state, [a](const std::string &w) { return isin_bytes_mul_dir_4(a, w.c_str()); });
    state.counters["cells"] = a->len;
    rm_mul_dir_4(a, 0);
}
BENCHMARK(BM_MulDir4Lookup)->Arg(1)->Arg(0);

void BM_MulDir4MinimalLookup(benchmark::State &state)
{
    mul_dir_4 *a = compiled_minimal_words();
    run_lookups(state, [a](const std::string &w) { return isin_bytes_mul_dir_4(a, w.c_str()); });
    state.counters["cells"] = a->len;
    rm_mul_dir_4(a, 0);
}
BENCHMARK(BM_MulDir4MinimalLookup)->Arg(1)->Arg(0);

void BM_AtDir13Lookup(benchmark::State &state)
{
    const WordList &list = word_list();
    at_l13 *tree = init_at_l13(1u << 21);
    add_state_atl13(tree);
    for (const std::string &w : list.words)
        add_path_tree_atl13(tree, 0, w.c_str(), 5);
    at_dir_13 *a = at_l13_to_at_dir_13(tree, nullptr, 0);
    free_at_l13(tree);
    run_lookups(state, [a](const std::string &w) { return isin_at_dir_13(w.c_str(), a); });
    state.counters["cells"] = a->len;
    rm_at_dir_13(a, 0);
}
BENCHMARK(BM_AtDir13Lookup)->Arg(1)->Arg(0);

void BM_FlatHashSetLookup(benchmark::State &state)
{
    const WordList &list = word_list();
    absl::flat_hash_set<std::string> set(list.words.begin(), list.words.end());
    run_lookups(state, [&set](const std::string &w) { return set.contains(w); });
}
BENCHMARK(BM_FlatHashSetLookup)->Arg(1)->Arg(0);

void BM_MulDir4Build(benchmark::State &state)
{
    for (auto _ : state) {
        mul_dir_4 *a = compiled_words();
        benchmark::DoNotOptimize(a->len);
        rm_mul_dir_4(a, 0);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * word_list().words.size()));
}
BENCHMARK(BM_MulDir4Build)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char **argv)
{
    return qv_bench::run_with_ratios(
        argc, argv, "Time of the other structure / time of MUL_DIR_4 (above 1: MUL_DIR_4 is faster):",
        {{"words, minimal automaton / flat_hash_set", "BM_MulDir4MinimalLookup/1", "BM_FlatHashSetLookup/1"},
         {"non-words, minimal automaton / flat_hash_set", "BM_MulDir4MinimalLookup/0", "BM_FlatHashSetLookup/0"},
         {"words, tree / flat_hash_set", "BM_MulDir4Lookup/1", "BM_FlatHashSetLookup/1"},
         {"non-words, tree / flat_hash_set", "BM_MulDir4Lookup/0", "BM_FlatHashSetLookup/0"},
         {"words, tree / AT_DIR_13 of the tree", "BM_MulDir4Lookup/1", "BM_AtDir13Lookup/1"},
         {"non-words, tree / AT_DIR_13 of the tree", "BM_MulDir4Lookup/0", "BM_AtDir13Lookup/0"}});
}
