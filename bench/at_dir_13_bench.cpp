// The direct-access automaton on the American word list: lookups per second (words and
// non-words) and the compilation from AT_L13, next to the same words in a frozen string
// table and in absl::flat_hash_map, measured in the same run; the ratios are printed at
// the end.
#include <benchmark/benchmark.h>

#include "bench_support.h"

#include <absl/container/flat_hash_map.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "qvfs/repr/at_dir_13.h"
#include "qvfs/repr/at_l13.h"
#include "zade/hash_string.h"
#include "zade/static_hash_string.h"

namespace {

// The words, and as many look-ups of words and of non-words.
struct WordList : qv_bench::word_probes {
    // The base class reads the list and derives both probe sets with a fixed seed, so each run
    // looks up the same strings in the same shuffled order.
    WordList() : word_probes("american-english") {}
};

// Built on the first call and shared afterwards, so the structures under test hold the same words
// and answer the same probes.
const WordList &word_list()
{
    static const WordList list;
    return list;
}

// Word i carries the value i + 1, so the first word has 1 and 0 stays free to mean "not found".
// The caller frees the tree.
at_l13 *tree_of_words()
{
    const WordList &list = word_list();
    at_l13 *a = init_at_l13(1000000);
    // The paths below start from state 0, so a state has to exist before the first word goes in.
    add_state_atl13(a);
    for (size_t i = 0; i < list.words.size(); i++)
        add_path_tree_atl13(a, 0, list.words[i].c_str(), static_cast<uint32_t>(i + 1));
    return a;
}

// Gives the words the same numbers as the tree, i + 1 for word i; the caller frees the table.
hash_string *table_of_words()
{
    const WordList &list = word_list();
    hash_string *table = init_hash_string(static_cast<uint32_t>(list.words.size()), 0);
    for (size_t i = 0; i < list.words.size(); i++)
        add_elt_hash_string(table, list.words[i].c_str(), static_cast<uint32_t>(i + 1));
    return table;
}

// Returns a reference into the shared list, so choosing the probes copies no strings.
const std::vector<std::string> &probes(const benchmark::State &state)
{
    return state.range(0) != 0 ? word_list().hits : word_list().misses;
}

// The shared loop makes one look-up per iteration, wraps round at the end of the probes, and skips
// the benchmark with an error when there are none.
template <typename Lookup>
void run_lookups(benchmark::State &state, Lookup lookup)
{
    qv_bench::run_lookups(state, probes(state), lookup);
}

// Argument of the lookups: 1 for words, 0 for non-words.
void BM_AtDir13Lookup(benchmark::State &state)
{
    // The tree serves only as input to the conversion and is freed before the loop, so neither its
    // building nor the conversion counts in the look-up time.
    at_l13 *tree = tree_of_words();
    at_dir_13 *a = at_l13_to_at_dir_13(tree, nullptr, 0);
    free_at_l13(tree);
    run_lookups(state, [a](const std::string &w) { return isin_at_dir_13(w.c_str(), a); });
    state.counters["cells"] = a->len;
    rm_at_dir_13(a, 0);
}
BENCHMARK(BM_AtDir13Lookup)->Arg(1)->Arg(0);

void BM_FrozenTableLookup(benchmark::State &state)
{
    hash_string *table = table_of_words();
    // The frozen form is made from the growable table, which is then released; the look-ups touch
    // only the frozen one.
    static_hash_string *frozen = hash_string_to_static_hash_string(table);
    free_hash_string(table);
    run_lookups(state, [frozen](const std::string &w) { return get_info_static_hash_string(w.c_str(), frozen); });
    rm_static_hash_string(frozen, 0);
}
BENCHMARK(BM_FrozenTableLookup)->Arg(1)->Arg(0);

void BM_FlatHashMapLookup(benchmark::State &state)
{
    const WordList &list = word_list();
    absl::flat_hash_map<std::string, uint32_t> map;
    for (size_t i = 0; i < list.words.size(); i++)
        map.emplace(list.words[i], static_cast<uint32_t>(i + 1));
    run_lookups(state, [&map](const std::string &w) {
        // A miss gives 0, which no stored word has, since the numbers start at 1.
        auto found = map.find(w);
        return found != map.end() ? found->second : 0u;
    });
}
BENCHMARK(BM_FlatHashMapLookup)->Arg(1)->Arg(0);

// Builds, each from what its owner keeps: the AT_L13 tree, the growable table, the words.
void BM_AtDir13Build(benchmark::State &state)
{
    // One tree, built outside the timed loop, is converted again in each pass, so the time covers
    // the conversion and the removal of its result, not the insertion of words.
    at_l13 *tree = tree_of_words();
    for (auto _ : state) {
        at_dir_13 *a = at_l13_to_at_dir_13(tree, nullptr, 0);
        benchmark::DoNotOptimize(a->len);
        rm_at_dir_13(a, 0);
    }
    // Counts words rather than passes, so the rate reads as words converted per second.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * word_list().words.size()));
    free_at_l13(tree);
}
BENCHMARK(BM_AtDir13Build)->Unit(benchmark::kMillisecond);

void BM_FrozenTableBuild(benchmark::State &state)
{
    // Filling the growable table is left out of the time, as building the tree is above; only
    // freezing and removal are measured.
    hash_string *table = table_of_words();
    for (auto _ : state) {
        static_hash_string *frozen = hash_string_to_static_hash_string(table);
        benchmark::DoNotOptimize(frozen->nb_cells);
        rm_static_hash_string(frozen, 0);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * word_list().words.size()));
    free_hash_string(table);
}
BENCHMARK(BM_FrozenTableBuild)->Unit(benchmark::kMillisecond);

void BM_FlatHashMapBuild(benchmark::State &state)
{
    const WordList &list = word_list();
    for (auto _ : state) {
        // The map starts empty in each pass without reserving room, so growth, string copies and
        // destruction at the end of the body are all timed.
        absl::flat_hash_map<std::string, uint32_t> map;
        for (size_t i = 0; i < list.words.size(); i++)
            map.emplace(list.words[i], static_cast<uint32_t>(i + 1));
        benchmark::DoNotOptimize(map.size());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * list.words.size()));
}
BENCHMARK(BM_FlatHashMapBuild)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    // The names must match the registered ones exactly, argument included ("/1" words, "/0"
    // non-words); a row whose benchmark did not run is left out. Both sides of a row use the same
    // time unit, so 30 against our 20 prints 1.50.
    return qv_bench::run_with_ratios(
        argc, argv, "Time of the other structure / time of AT_DIR_13 (above 1: AT_DIR_13 is faster):",
        {{"lookup of words, frozen string table", "BM_AtDir13Lookup/1", "BM_FrozenTableLookup/1"},
         {"lookup of words, absl::flat_hash_map", "BM_AtDir13Lookup/1", "BM_FlatHashMapLookup/1"},
         {"lookup of non-words, frozen string table", "BM_AtDir13Lookup/0", "BM_FrozenTableLookup/0"},
         {"lookup of non-words, absl::flat_hash_map", "BM_AtDir13Lookup/0", "BM_FlatHashMapLookup/0"},
         {"build, frozen string table", "BM_AtDir13Build", "BM_FrozenTableBuild"},
         {"build, absl::flat_hash_map", "BM_AtDir13Build", "BM_FlatHashMapBuild"}});
}
