// Word numbering on the large American word list: a word to its number and a number to its
// word through the numbering transducer of the minimal dictionary automaton, next to what a
// user would otherwise pick, absl::flat_hash_map<std::string, uint32_t> for the numbers and
// a std::vector<std::string> for the words, measured in the same run; the ratios are
// printed at the end. The memory each side holds is reported as a counter.
#include <absl/container/flat_hash_map.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/core/fso.h"
#include "qvfs/algo/fso_minimise.h"
#include "qvfs/repr/tr_l143.h"
#include "qvfs/algo/tr_l143_dict.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_defs.h"

namespace {

constexpr size_t PROBES = 20000;

// The words in byte order (their numbers are their positions) and a random sample of them.
struct WordList {
    std::vector<std::string> words;
    std::vector<uint32_t> probes;
    WordList()
    {
        words = qv_bench::sorted_debian_words("american-english-huge");
        std::mt19937 rng(7);
        for (size_t i = 0; i < PROBES && !words.empty(); i++)
            probes.push_back(static_cast<uint32_t>(rng() % words.size()));
    }
};

const WordList &word_list()
{
    static const WordList list;
    return list;
}

// The numbering transducer of the minimal automaton of the words.
tr_l143 *numbering()
{
    static tr_l143 *tr = [] {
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
        return t;
    }();
    return tr;
}

const absl::flat_hash_map<std::string, uint32_t> &word_map()
{
    static const absl::flat_hash_map<std::string, uint32_t> map = [] {
        absl::flat_hash_map<std::string, uint32_t> m;
        const std::vector<std::string> &words = word_list().words;
        for (size_t i = 0; i < words.size(); i++)
            m.emplace(words[i], static_cast<uint32_t>(i));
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
        if (w.size() >= sizeof(std::string) - 8)   // past the short-string buffer
            bytes += 2.0 * static_cast<double>(w.capacity() + 1);   // once in the map, once in the vector
    return bytes;
}

void BM_TransducerWordToNumber(benchmark::State &state)
{
    const WordList &list = word_list();
    const tr_l143 *tr = numbering();
    uint64_t sum = 0;
    for (auto _ : state)
        for (uint32_t n : list.probes)
            sum += apply_trans_nadd(list.words[n].c_str(), tr);
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * list.probes.size()));
    state.counters["bytes"] = static_cast<double>(mem_tr_l143(tr));
}
BENCHMARK(BM_TransducerWordToNumber);

void BM_FlatHashMapWordToNumber(benchmark::State &state)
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
BENCHMARK(BM_FlatHashMapWordToNumber);

void BM_TransducerNumberToWord(benchmark::State &state)
{
    const WordList &list = word_list();
    const tr_l143 *tr = numbering();
    d_string *ds = init_d_string(100);
    uint64_t sum = 0;
    for (auto _ : state)
        for (uint32_t n : list.probes)
            sum += static_cast<unsigned char>(nb_to_dstring_tr_l143(ds, n, tr)[0]);
    benchmark::DoNotOptimize(sum);
    free_d_string(ds);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * list.probes.size()));
}
BENCHMARK(BM_TransducerNumberToWord);

// The word copied out, as the transducer writes it into the caller's buffer.
void BM_VectorNumberToWord(benchmark::State &state)
{
    const WordList &list = word_list();
    char buffer[1024];
    uint64_t sum = 0;
    for (auto _ : state)
        for (uint32_t n : list.probes) {
            const std::string &w = list.words[n];
            std::memcpy(buffer, w.c_str(), std::min(w.size() + 1, sizeof buffer));
            benchmark::DoNotOptimize(buffer);
            sum += static_cast<unsigned char>(buffer[0]);
        }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * list.probes.size()));
}
BENCHMARK(BM_VectorNumberToWord);

}  // namespace

int main(int argc, char **argv)
{
    return qv_bench::run_with_ratios(
        argc, argv, "Time of the peer / time of the numbering transducer (above 1: the transducer is faster):",
        {{"word to number, absl::flat_hash_map", "BM_TransducerWordToNumber", "BM_FlatHashMapWordToNumber"},
         {"number to word, std::vector<std::string>", "BM_TransducerNumberToWord", "BM_VectorNumberToWord"}});
}
