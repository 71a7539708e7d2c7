// The table automata on the American word list: membership lookups per second (words and
// non-words) of each table form beside the direct-access automaton and
// absl::flat_hash_set, measured in the same run; the ratios are printed at the end.
// AT_TAB_L13 and AT_DIR_13 hold the word tree; AT_LT12 holds at most 65,536 states, so it
// holds the minimal automaton of the same words; AT_LT12, AT_LT14 and AT_LT44, which have no lookup
// of their own, are walked through their fso slots (the generic membership test).
#include <benchmark/benchmark.h>

#include "bench_support.h"

#include <absl/container/flat_hash_set.h>

#include <random>
#include <string>
#include <vector>

#include "qvfs/repr/at_dir_13.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/repr/at_lt12.h"
#include "qvfs/repr/at_lt14.h"
#include "qvfs/repr/at_lt44.h"
#include "qvfs/repr/at_tab_l13.h"
#include "qvfs/core/fso.h"
#include "qvfs/algo/fso_membership.h"
#include "qvfs/algo/fso_minimise.h"

namespace {

// The words, and as many look-ups of words and of non-words.
struct WordList : qv_bench::word_probes {
    WordList() : word_probes("american-english") {}
};

const WordList &word_list()
{
    static const WordList list;
    return list;
}

at_l13 *tree_of_words()
{
    const WordList &list = word_list();
    at_l13 *a = init_at_l13(1000000);
    add_state_atl13(a);
    for (const std::string &w : list.words)
        add_path_tree_atl13(a, 0, w.c_str(), AT_L13_TERMINAL);
    return a;
}

// The minimal automaton of the words, as a new AT_L13 fso.
fso *minimal_of_words()
{
    at_l13 *tree = tree_of_words();
    fso *whole = at_l13_to_fsobject(tree);
    fso *minimal = gmnm_standard_fsobject(whole);
    rm_fsobject(whole);
    return minimal;
}

template <typename Lookup>
void run_lookups(benchmark::State &state, Lookup lookup)
{
    qv_bench::run_lookups(state, state.range(0) != 0 ? word_list().hits : word_list().misses, lookup);
}

// Argument of the lookups: 1 for words, 0 for non-words.
void BM_AtTabL13Lookup(benchmark::State &state)
{
    at_l13 *tree = tree_of_words();
    at_tab_l13 *t = at_l13_2_at_tab_l13(tree);
    free_at_l13(tree);
    run_lookups(state, [t](const std::string &w) { return isin_at_tab_l13(w.c_str(), t); });
    state.counters["cells"] = t->nb_cells;
    rm_at_tab_l13(t, 0);
}
BENCHMARK(BM_AtTabL13Lookup)->Arg(1)->Arg(0);

void BM_AtLt12Lookup(benchmark::State &state)
{
    fso *minimal = minimal_of_words();
    at_lt12 *a = minimal != nullptr ? at_l13_to_at_lt12(static_cast<at_l13 *>(minimal->surface)) : nullptr;
    rm_fsobject(minimal);
    if (a == nullptr) {
        state.SkipWithError("the minimal automaton of the words does not fit AT_LT12");
        return;
    }
    fso *f = at_lt12_to_fsobject(a);
    run_lookups(state, [f](const std::string &w) { return isin_asword_det_fso(f, w.c_str()); });
    state.counters["states"] = a->nb_states;
    rm_fsobject(f);
}
BENCHMARK(BM_AtLt12Lookup)->Arg(1)->Arg(0);

void BM_AtLt14Lookup(benchmark::State &state)
{
    at_l13 *tree = tree_of_words();
    fso *whole = at_l13_to_fsobject(tree);
    at_lt14 *t = fsobject_to_at_lt14(whole);
    rm_fsobject(whole);
    fso *f = at_lt14_to_fsobject(t);
    run_lookups(state, [f](const std::string &w) { return isin_asword_det_fso(f, w.c_str()); });
    rm_fsobject(f);
}
BENCHMARK(BM_AtLt14Lookup)->Arg(1)->Arg(0);

void BM_AtLt44Lookup(benchmark::State &state)
{
    at_l13 *tree = tree_of_words();
    fso *whole = at_l13_to_fsobject(tree);
    at_lt44 *a = fsobject_to_at_lt44(whole);
    rm_fsobject(whole);
    fso *f = at_lt44_to_fsobject(a);
    run_lookups(state, [f](const std::string &w) { return isin_asword_det_fso(f, w.c_str()); });
    rm_fsobject(f);
}
BENCHMARK(BM_AtLt44Lookup)->Arg(1)->Arg(0);

void BM_AtDir13Lookup(benchmark::State &state)
{
    at_l13 *tree = tree_of_words();
    at_dir_13 *a = at_l13_to_at_dir_13(tree, nullptr, 0);
    free_at_l13(tree);
    run_lookups(state, [a](const std::string &w) { return isin_at_dir_13(w.c_str(), a); });
    rm_at_dir_13(a, 0);
}
BENCHMARK(BM_AtDir13Lookup)->Arg(1)->Arg(0);

void BM_FlatHashSetLookup(benchmark::State &state)
{
    const absl::flat_hash_set<std::string> set(word_list().words.begin(), word_list().words.end());
    run_lookups(state, [&set](const std::string &w) { return set.contains(w); });
}
BENCHMARK(BM_FlatHashSetLookup)->Arg(1)->Arg(0);

}  // namespace

int main(int argc, char **argv)
{
    return qv_bench::run_with_ratios(
        argc, argv, "Time of the other structure / time of the table form (above 1: the table form is faster):",
        {{"AT_TAB_L13 words vs AT_DIR_13", "BM_AtTabL13Lookup/1", "BM_AtDir13Lookup/1"},
         {"AT_TAB_L13 words vs absl::flat_hash_set", "BM_AtTabL13Lookup/1", "BM_FlatHashSetLookup/1"},
         {"AT_TAB_L13 non-words vs AT_DIR_13", "BM_AtTabL13Lookup/0", "BM_AtDir13Lookup/0"},
         {"AT_TAB_L13 non-words vs absl::flat_hash_set", "BM_AtTabL13Lookup/0", "BM_FlatHashSetLookup/0"},
         {"AT_LT14 words vs AT_DIR_13", "BM_AtLt14Lookup/1", "BM_AtDir13Lookup/1"},
         {"AT_LT14 words vs absl::flat_hash_set", "BM_AtLt14Lookup/1", "BM_FlatHashSetLookup/1"},
         {"AT_LT14 non-words vs AT_DIR_13", "BM_AtLt14Lookup/0", "BM_AtDir13Lookup/0"},
         {"AT_LT14 non-words vs absl::flat_hash_set", "BM_AtLt14Lookup/0", "BM_FlatHashSetLookup/0"},
         {"AT_LT44 words vs AT_DIR_13", "BM_AtLt44Lookup/1", "BM_AtDir13Lookup/1"},
         {"AT_LT44 words vs absl::flat_hash_set", "BM_AtLt44Lookup/1", "BM_FlatHashSetLookup/1"},
         {"AT_LT44 non-words vs AT_DIR_13", "BM_AtLt44Lookup/0", "BM_AtDir13Lookup/0"},
         {"AT_LT44 non-words vs absl::flat_hash_set", "BM_AtLt44Lookup/0", "BM_FlatHashSetLookup/0"},
         {"AT_LT12 words vs AT_DIR_13", "BM_AtLt12Lookup/1", "BM_AtDir13Lookup/1"},
         {"AT_LT12 words vs absl::flat_hash_set", "BM_AtLt12Lookup/1", "BM_FlatHashSetLookup/1"},
         {"AT_LT12 non-words vs AT_DIR_13", "BM_AtLt12Lookup/0", "BM_AtDir13Lookup/0"},
         {"AT_LT12 non-words vs absl::flat_hash_set", "BM_AtLt12Lookup/0", "BM_FlatHashSetLookup/0"}});
}
