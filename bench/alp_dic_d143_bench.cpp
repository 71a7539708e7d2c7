// The dictionary alphabet on the large American word list: a string to its letter and a
// letter to its string, for an alphabet that added every word to its own tree and for one
// standing on the numbering transducer of the minimal automaton of the words, next to what a
// user would otherwise pick, absl::flat_hash_map<std::string, uint32_t> for the letters and a
// std::vector<std::string> for the strings, measured in the same run; the ratios are printed
// at the end. The memory each side holds is reported as a counter.
#include <absl/container/flat_hash_map.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "qvfs/algo/alp_dic_d143.h"
#include "qvfs/alph/alph_dispatch.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/core/fso.h"
#include "qvfs/algo/fso_minimise.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvfs/repr/tr_l143.h"
#include "qvfs/algo/tr_l143_dict.h"
#include "qvfs/repr/tr_l143_fso.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_defs.h"

namespace {

constexpr size_t PROBES = 20000;

// The words in the order of first sight (letters 1, 2 ... of the alphabet) and a random sample.
struct WordList {
    std::vector<std::string> words;
    std::vector<uint32_t> probes;

    WordList()
    {
        words = qv_bench::sorted_debian_words("american-english-huge");
        std::mt19937 rng(11);
        for (size_t i = 0; i < PROBES && !words.empty(); i++)
            probes.push_back(static_cast<uint32_t>(rng() % words.size()));
    }
};

const WordList &word_list()
{
    static const WordList list;
    return list;
}

// Every word added to the alphabet's own tree.
alp_dic_d143 *added_alphabet()
{
    static alp_dic_d143 *r = [] {
        register_qvfs_kinds();
        alp_dic_d143 *d = init_alp_dic_d143(static_cast<uint32_t>(word_list().words.size() / 10 + 1));
        for (const std::string &w : word_list().words)
            in_add_alp_dic_d143(nullptr, w.c_str(), d);
        return d;
    }();
    return r;
}

// The alphabet over the numbering transducer of the minimal automaton of the words.
alp_dic_d143 *based_alphabet()
{
    static alp_dic_d143 *r = [] {
        register_qvfs_kinds();
        at_l13 *tree = init_at_l13(1000);
        add_state_atl13(tree);
        for (const std::string &w : word_list().words)
            add_path_tree_atl13(tree, 0, w.c_str(), AT_L13_TERMINAL);
        fso *f = at_l13_to_fsobject(tree);
        fso *minimal = gmnm_standard_fsobject(f);
        free_fso_surface(&f);
        free_at_l13(tree);
        auto *a = static_cast<at_l13 *>(minimal->surface);
        tr_l143 *t = init_tr_l143(a->nb_states + 1);
        order_atl13_trl143(t, a);
        rm_fsobject(minimal);
        return fso_to_alp_dic_d143(tr_l143_to_fsobject(t));
    }();
    return r;
}

const absl::flat_hash_map<std::string, uint32_t> &word_map()
{
    static const absl::flat_hash_map<std::string, uint32_t> map = [] {
        absl::flat_hash_map<std::string, uint32_t> m;
        const std::vector<std::string> &words = word_list().words;
        for (size_t i = 0; i < words.size(); i++)
            m.emplace(words[i], static_cast<uint32_t>(i + 1));
        return m;
    }();
    return map;
}

// Bytes of the map and the vector: slots, then each string's heap block when it has one.
double peer_bytes()
{
    double bytes = static_cast<double>(word_map().capacity()) * (sizeof(std::string) + sizeof(uint32_t) + 1);
    const std::vector<std::string> &words = word_list().words;
    bytes += static_cast<double>(words.capacity() * sizeof(std::string));
    for (const std::string &w : words)
        if (w.size() >= sizeof(std::string) - 8)
            bytes += 2.0 * static_cast<double>(w.capacity() + 1);
    return bytes;
}

void string_to_letter(benchmark::State &state, alp_dic_d143 *r)
{
    const WordList &list = word_list();
    uint64_t sum = 0;
    for (auto _ : state)
        for (uint32_t n : list.probes)
            sum += in_alp_dic_d143(nullptr, list.words[n].c_str(), r, nullptr);
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * list.probes.size()));
    state.counters["bytes"] = static_cast<double>(mem_alp_dic_d143(r));
}

void letter_to_string(benchmark::State &state, alp_dic_d143 *r)
{
    const WordList &list = word_list();
    d_string *text = init_d_string(100);
    uint64_t sum = 0;
    for (auto _ : state)
        for (uint32_t n : list.probes) {
            get_dstr_alp_dic_d143(text, nullptr, n + 1, r);
            sum += text->length;
        }
    benchmark::DoNotOptimize(sum);
    free_d_string(text);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * list.probes.size()));
}

void BM_AddedStringToLetter(benchmark::State &state)
{
    string_to_letter(state, added_alphabet());
}
BENCHMARK(BM_AddedStringToLetter);

void BM_BasedStringToLetter(benchmark::State &state)
{
    string_to_letter(state, based_alphabet());
}
BENCHMARK(BM_BasedStringToLetter);

void BM_FlatHashMapStringToLetter(benchmark::State &state)
{
    const WordList &list = word_list();
    const auto &map = word_map();
    uint64_t sum = 0;
    for (auto _ : state)
        for (uint32_t n : list.probes)
            sum += map.find(list.words[n])->second;
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * list.probes.size()));
    state.counters["bytes"] = peer_bytes();
}
BENCHMARK(BM_FlatHashMapStringToLetter);

void BM_AddedLetterToString(benchmark::State &state)
{
    letter_to_string(state, added_alphabet());
}
BENCHMARK(BM_AddedLetterToString);

void BM_BasedLetterToString(benchmark::State &state)
{
    letter_to_string(state, based_alphabet());
}
BENCHMARK(BM_BasedLetterToString);

void BM_VectorLetterToString(benchmark::State &state)
{
    const WordList &list = word_list();
    std::string text;
    uint64_t sum = 0;
    for (auto _ : state)
        for (uint32_t n : list.probes) {
            text = list.words[n];   // a copy, as the alphabet gives one
            sum += text.size();
        }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * list.probes.size()));
}
BENCHMARK(BM_VectorLetterToString);

}  // namespace

int main(int argc, char **argv)
{
    return qv_bench::run_with_ratios(
        argc, argv, "Peer time over ours (above 1: the dictionary alphabet is faster):",
        {
            {"string to letter, added strings / flat_hash_map", "BM_AddedStringToLetter", "BM_FlatHashMapStringToLetter"},
            {"string to letter, numbered base / flat_hash_map", "BM_BasedStringToLetter", "BM_FlatHashMapStringToLetter"},
            {"letter to string, added strings / vector", "BM_AddedLetterToString", "BM_VectorLetterToString"},
            {"letter to string, numbered base / vector", "BM_BasedLetterToString", "BM_VectorLetterToString"},
        });
}
