// Suffix-tree construction in MB/s and bytes held per input element, next to a suffix
// array made by std::sort of the suffixes over the same input: two MB of English word-list
// text as byte ids, and the words of the Debian licence texts as word ids (the document
// sequences the index builders feed in).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "qvmemd/mem.h"
#include "zade/suffix_tree.h"

namespace {

// Two MB of the huge word list, one word a line, each byte an id.
const std::vector<uint32_t> &english_bytes()
{
    static const std::vector<uint32_t> bytes = [] {
        std::vector<uint32_t> out;
        for (const std::string &w : qv_bench::debian_words("american-english-huge")) {
            for (unsigned char c : w)
                out.push_back(c);
            out.push_back('\n');
            if (out.size() >= (2u << 20))
                break;
        }
        return out;
    }();
    return bytes;
}

// Every licence text, split at white space, words numbered in order of first appearance.
const std::vector<uint32_t> &licence_words()
{
    static const std::vector<uint32_t> ids = [] {
        std::vector<uint32_t> out;
        std::map<std::string, uint32_t> numbers;
        const std::string dir = "/usr/share/common-licenses/";
        DIR *d = opendir(dir.c_str());
        std::vector<std::string> names;
        for (dirent *e; d != nullptr && (e = readdir(d)) != nullptr;)
            if (e->d_name[0] != '.')
                names.push_back(e->d_name);
        if (d != nullptr)
            closedir(d);
        std::sort(names.begin(), names.end());
        for (const std::string &name : names) {
            std::ifstream in(dir + name);
            for (std::string word; in >> word;)
                out.push_back(numbers.emplace(word, static_cast<uint32_t>(numbers.size())).first->second);
        }
        return out;
    }();
    return ids;
}

// Live and peak bytes through the allocator's hooks; each block carries its size in front.
uint64_t live_bytes = 0, peak_bytes = 0;
constexpr uint64_t HEADER = 16;

void *counting_alloc(uint64_t size, const char *, int)
{
    char *block = static_cast<char *>(malloc(size + HEADER));
    if (block == nullptr)
        return nullptr;
    *reinterpret_cast<uint64_t *>(block) = size;
    live_bytes += size;
    peak_bytes = std::max(peak_bytes, live_bytes);
    return block + HEADER;
}

void counting_free(void *block, const char *, int)
{
    if (block == nullptr)
        return;
    char *start = static_cast<char *>(block) - HEADER;
    live_bytes -= *reinterpret_cast<uint64_t *>(start);
    free(start);
}

void *counting_realloc(void *block, uint64_t size, const char *file, int line)
{
    if (block == nullptr)
        return counting_alloc(size, file, line);
    char *start = static_cast<char *>(block) - HEADER;
    const uint64_t old = *reinterpret_cast<uint64_t *>(start);
    char *moved = static_cast<char *>(realloc(start, size + HEADER));
    if (moved == nullptr)
        return nullptr;
    *reinterpret_cast<uint64_t *>(moved) = size;
    live_bytes = live_bytes - old + size;
    peak_bytes = std::max(peak_bytes, live_bytes);
    return moved + HEADER;
}

void run_tree(benchmark::State &state, const std::vector<uint32_t> &input)
{
    if (input.empty()) {
        state.SkipWithError("the input texts are missing (scripts/deps.sh installs them)");
        return;
    }
    set_extern_malloc(counting_alloc, counting_realloc, counting_free);
    uint64_t peak = 0;
    for (auto _ : state) {
        live_bytes = peak_bytes = 0;
        suffix_tree *tree = init_suffix_tree(input.data(), static_cast<uint32_t>(input.size()));
        build_tree_suffix_tree(tree);
        benchmark::DoNotOptimize(tree->leaf_count);
        peak = peak_bytes;
        state.PauseTiming();
        free_suffix_tree(tree);
        state.ResumeTiming();
    }
    reset_extern_malloc();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
    state.counters["bytes_per_element"] = static_cast<double>(peak) / static_cast<double>(input.size());
}

// The peer: suffix array by comparison sort of suffix starts.
void run_sorted_suffixes(benchmark::State &state, const std::vector<uint32_t> &input)
{
    if (input.empty()) {
        state.SkipWithError("the input texts are missing (scripts/deps.sh installs them)");
        return;
    }
    const uint32_t n = static_cast<uint32_t>(input.size());
    const uint32_t *s = input.data();
    for (auto _ : state) {
        std::vector<uint32_t> sa(n);
        for (uint32_t i = 0; i < n; i++)
            sa[i] = i;
        std::sort(sa.begin(), sa.end(), [s, n](uint32_t a, uint32_t b) {
            return std::lexicographical_compare(s + a, s + n, s + b, s + n);
        });
        benchmark::DoNotOptimize(sa.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
    state.counters["bytes_per_element"] = 4.0 + 4.0;   // the array and the text it indexes
}

void BM_SuffixTreeEnglishBytes(benchmark::State &state) { run_tree(state, english_bytes()); }
// A quarter of the text: linear construction keeps the rate (cache misses aside).
void BM_SuffixTreeEnglishQuarter(benchmark::State &state)
{
    const std::vector<uint32_t> &all = english_bytes();
    static const std::vector<uint32_t> quarter(all.begin(), all.begin() + static_cast<ptrdiff_t>(all.size() / 4));
    run_tree(state, quarter);
}
void BM_SortedSuffixesEnglishBytes(benchmark::State &state) { run_sorted_suffixes(state, english_bytes()); }
void BM_SuffixTreeLicenceWords(benchmark::State &state) { run_tree(state, licence_words()); }
void BM_SortedSuffixesLicenceWords(benchmark::State &state) { run_sorted_suffixes(state, licence_words()); }

BENCHMARK(BM_SuffixTreeEnglishBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SuffixTreeEnglishQuarter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortedSuffixesEnglishBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SuffixTreeLicenceWords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortedSuffixesLicenceWords)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    return qv_bench::run_with_ratios(argc, argv, "Peer time over the suffix tree's (above 1: the tree is faster)",
                                     {{"English bytes, std::sort suffix array", "BM_SuffixTreeEnglishBytes",
                                       "BM_SortedSuffixesEnglishBytes"},
                                      {"Licence words, std::sort suffix array", "BM_SuffixTreeLicenceWords",
                                       "BM_SortedSuffixesLicenceWords"}});
}
