// Throughput of the trees: trie lookups and phrase segmenting, binary-tree inserts in random
// and sorted order (with the slots each value costs), named-tree building with its path
// indexes, and string path trees.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "qvstd/qv_defs.h"
#include "zade/binary_tree.h"
#include "zade/dt_ntree.h"
#include "zade/stree.h"
#include "zade/trie.h"

namespace {

// The fixed seed gives the same list on each call. Words may repeat: of 50,000 about an eighth
// have three letters, some 6,250 draws from 17,576 possible strings.
std::vector<std::string> words(size_t n)
{
    std::mt19937 random(42);
    std::vector<std::string> out(n);
    for (std::string &w : out) {
        // The remainder is 0 to 7, so lengths run from 3 to 10 and no word is empty.
        size_t length = 3 + random() % 8;
        for (size_t i = 0; i < length; i++)
            w += static_cast<char>('a' + random() % 26);
    }
    return out;
}

void BM_TrieLookup(benchmark::State &state)
{
    const std::vector<std::string> list = words(static_cast<size_t>(state.range(0)));
    trie *t = init_trie(1000);
    for (const std::string &w : list)
        add_path_trie(t, w.c_str());
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(lookup_trie(t, list[i].c_str()));
        // With 1,000 words index 999 is followed by 0; the list must not be empty. Each word
        // looked up was added above, so only stored words are timed.
        i = i + 1 == list.size() ? 0 : i + 1;
    }
    state.SetItemsProcessed(state.iterations());
    rm_trie(t, 0);
}
BENCHMARK(BM_TrieLookup)->Arg(1000)->Arg(50000);

// Word ids from a vocabulary of 1000, with 500 stored phrases of two or three words.
void BM_TrieSegment(benchmark::State &state)
{
    std::mt19937 random(7);
    trie *t = init_trie(1000);
    for (int p = 0; p < 500; p++) {
        int32_t phrase[3] = {static_cast<int32_t>(random() % 1000), static_cast<int32_t>(random() % 1000),
                             static_cast<int32_t>(random() % 1000)};
        // Even p stores two ids and odd p three, 250 phrases of each. Three ids are drawn either
        // way, so the length does not shift the random sequence.
        add_long_path_trie(t, phrase, 2 + p % 2);
    }
    std::vector<int32_t> text(static_cast<size_t>(state.range(0)));
    for (int32_t &id : text)
        id = static_cast<int32_t>(random() % 1000);
    // One slot per text id, allocated once and reused by each timed pass.
    std::vector<uint32_t> starts(text.size()), ends(text.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(longest_match_long_trie(starts.data(), ends.data(), t, text.data(),
                                                         static_cast<uint32_t>(text.size())));
    state.SetItemsProcessed(state.iterations() * state.range(0));
    rm_trie(t, 0);
}
BENCHMARK(BM_TrieSegment)->Arg(10000);

// range(1): 0 random values, 1 ascending. The counter is slots per value at the end.
void BM_BinaryTreeInsert(benchmark::State &state)
{
    const auto n = static_cast<uint64_t>(state.range(0));
    std::mt19937_64 random(3);
    std::vector<uint64_t> values(n);
    // The shift clears the top bit, so random values stay below 2^63; ascending ones are 0 to n -
    // 1.
    for (uint64_t i = 0; i < n; i++)
        values[i] = state.range(1) != 0 ? i : random() >> 1;
    double slots_per_value = 0;
    for (auto _ : state) {
        binary_tree *t = init_binary_tree();
        for (uint64_t v : values)
            add_binary_tree(t, v);
        // Must be read before the tree is freed; the last pass supplies the counter. The casts
        // keep the fraction that an integer division would drop.
        slots_per_value = static_cast<double>(t->size) / static_cast<double>(t->count);
        free_binary_tree(t);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
    state.counters["slots_per_value"] = slots_per_value;
}
BENCHMARK(BM_BinaryTreeInsert)->Args({100000, 0})->Args({2000, 1})->Args({8000, 1});

void BM_NamedTreeBuild(benchmark::State &state)
{
    const std::vector<std::string> list = words(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        dt_ntree *t = init_dt_ntree();
        add_top_dt_ntree(t);
        // Eight children a node: a bushy tree a few levels deep.
        std::vector<uint32_t> ids{0};
        // Words 0 to 7 go under id 0, words 8 to 15 under the node of word 0. Entry 0 is seeded,
        // so ids holds i + 1 entries here and i / 8 is in range.
        for (size_t i = 0; i < list.size(); i++) {
            uint32_t id = add_child_dt_ntree(t, ids[i / 8], list[i].c_str(), nullptr);
            // A word that gets no node still fills an entry, which keeps entries in step with
            // words; its children then hang from id 0.
            ids.push_back(id == QV_NONE ? 0 : id);
        }
        benchmark::DoNotOptimize(path_to_id_dt_ntree("Top", t));
        rm_dt_ntree(t, 0);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_NamedTreeBuild)->Arg(10000);

void BM_StringPathTreeAdd(benchmark::State &state)
{
    const std::vector<std::string> list = words(200);
    std::mt19937 random(5);
    std::vector<std::string> paths(static_cast<size_t>(state.range(0)));
    // Each path has four parts. The first comes from only five words, so about 2,000 of 10,000
    // paths share each first part.
    for (std::string &p : paths)
        for (int depth = 0; depth < 4; depth++)
            p += "/" + list[random() % (depth == 0 ? 5 : list.size())];
    for (auto _ : state) {
        stree *t = init_stree();
        for (const std::string &p : paths)
            add_path_stree(t, p.c_str());
        rm_stree(t, 0);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StringPathTreeAdd)->Arg(10000);

}  // namespace
