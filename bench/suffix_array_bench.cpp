// Word suffix arrays with their shared-prefix tables, next to libdivsufsort (Debian
// libdivsufsort-dev) over the same text's bytes in the same run. The text is the first
// 4 MB of the Debian copyright files in path order (natural English, always installed);
// our side sorts its words (split at white space, numbered before timing), the peer its
// bytes, alone and followed by a plain Kasai pass for the byte shared prefixes. Both
// results are checked once: ours by the builder's linear check, the peer's by sufcheck.
// The ratios are times over the whole text, so they hold per input byte as well.
#include <benchmark/benchmark.h>
#include <divsufsort.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "qvltk/suffix_array_builder.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"

namespace {

// Two ways of indexing one text are timed here: a suffix array with shared prefixes over word
// numbers, and divsufsort over raw bytes, with or without a Kasai pass. The corpus is built once,
// on the first call to input(), and every benchmark then reads that same object. Each timed loop
// rebuilds its arrays on every iteration and checks the result on the first one only, with the
// clock paused. main passes the benchmark names in pairs to the ratio report.
constexpr size_t kTextBytes = 4u << 20;

// The word numbers index texts, so both must come from the same pass over the text. There is no
// destructor: texts stays allocated for the life of the process.
struct corpus {
    std::string text;              // the bytes the peer sorts
    std::vector<int32_t> words;    // the word numbers we sort
    d_strings *texts = nullptr;    // word number -> text
    size_t distinct = 0;
};

// The function-local static runs the lambda on the first call only. Callers call it before their
// timed loop, so reading and numbering are not measured.
const corpus &input()
{
    static const corpus c = [] {
        corpus out;
        namespace fs = std::filesystem;
        std::vector<std::string> paths;
        std::error_code error;
        // The error_code forms do not throw. A missing directory leaves the text empty, which the
        // benchmarks test for before they start.
        for (fs::directory_iterator it("/usr/share/doc", error), end; !error && it != end; it.increment(error)) {
            fs::path file = it->path() / "copyright";
            if (fs::is_regular_file(file, error))
                paths.push_back(file.string());
        }
        // Directory iteration has no specified order; sorting makes the same installed files give
        // the same text on each run.
        std::sort(paths.begin(), paths.end());
        for (const std::string &path : paths) {
            std::ifstream in(path, std::ios::binary);
            std::stringstream content;
            content << in.rdbuf();
            out.text += content.str();
            if (out.text.size() >= kTextBytes)
                break;
        }
        // The last file read usually overshoots the limit, so the cut can fall inside a word,
        // whose front part then counts as a word.
        if (out.text.size() > kTextBytes)
            out.text.resize(kTextBytes);
        std::map<std::string, int32_t> numbers;
        out.texts = init_d_strings(100000);
        std::istringstream words(out.text);
        for (std::string word; words >> word;) {
            // The size is read before the insertion, so new words get 0, 1, 2 and so on, while a
            // repeated word keeps its first number: "a b a" gives 0, 1, 0.
            auto [at, added] = numbers.emplace(word, static_cast<int32_t>(numbers.size()));
            if (added)
                d_strings_add_str(out.texts, word.c_str());
            out.words.push_back(at->second);
        }
        out.distinct = numbers.size();
        return out;
    }();
    return c;
}

// Makes a new table on each call, which the caller must free.
dl_tab *sequence_table()
{
    const corpus &c = input();
    dl_tab *t = init_dl_tab(static_cast<uint32_t>(c.words.size()));
    lcpy_from_to_dl_tab(t, 0, static_cast<uint32_t>(c.words.size()), c.words.data());
    return t;
}

// Kasai over bytes: the shared-prefix table the peer library does not make itself.
void byte_prefixes(const std::string &text, const std::vector<int32_t> &suffixes, std::vector<int32_t> &rank,
                   std::vector<int32_t> &prefixes)
{
    // For "banana" the suffixes 5,3,1,0,4,2 give the prefixes 0,1,3,0,0,2. The text must not be
    // empty, since prefixes[0] is written unconditionally; rank and prefixes need n entries each.
    const size_t n = text.size();
    for (size_t i = 0; i < n; ++i)
        rank[static_cast<size_t>(suffixes[i])] = static_cast<int32_t>(i);
    size_t shared = 0;
    prefixes[0] = 0;
    for (size_t i = 0; i < n; ++i) {
        size_t at = static_cast<size_t>(rank[i]);
        // The first suffix in sorted order has no predecessor to compare with, so the carried
        // length starts again from zero.
        if (at == 0) {
            shared = 0;
            continue;
        }
        size_t j = static_cast<size_t>(suffixes[at - 1]);
        while (i + shared < n && j + shared < n && text[i + shared] == text[j + shared])
            ++shared;
        prefixes[at] = static_cast<int32_t>(shared);
        // Dropping the first byte of both suffixes leaves at least shared - 1 equal bytes for the
        // next i, so matching resumes there and the whole pass stays linear.
        if (shared > 0)
            --shared;
    }
}

void set_counters(benchmark::State &state, size_t elements)
{
    const corpus &c = input();
    // Both sides report bytes of the same text, whatever their element is, so only the item rate
    // depends on words or bytes.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.text.size()));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * elements));
    state.counters["text_MB"] = static_cast<double>(c.text.size()) / (1u << 20);
    state.counters["elements"] = static_cast<double>(elements);
}

void BM_WordSuffixArrayAndPrefixes(benchmark::State &state)
{
    const corpus &c = input();
    if (c.words.empty()) {
        state.SkipWithError("no text under /usr/share/doc");
        return;
    }
    dl_tab *sequence = sequence_table();
    dl_tab *suffixes = init_dl_tab(1);
    dl_tab *prefixes = init_dl_tab(1);
    const int32_t n = static_cast<int32_t>(c.words.size());
    bool checked = false;
    for (auto _ : state) {
        // Making and releasing the builder are both inside the timed loop, so its set-up counts
        // towards our time.
        suffix_array_builder *builder = init_suffix_array_builder(n);
        if (get_suffix_array_suffix_array_builder(suffixes, prefixes, sequence, nullptr, c.texts, builder) == 0) {
            state.SkipWithError("the build failed");
            rm_suffix_array_builder(builder, 0);
            break;
        }
        benchmark::DoNotOptimize(get_pointer_dl_tab(suffixes));
        if (!checked) {
            state.PauseTiming();
            checked = true;
            // The check takes the builder as well as the tables, so it has to run before the
            // builder is released.
            if (check_suffix_array_suffix_array_builder(suffixes, prefixes, builder) != 1)
                state.SkipWithError("our word suffix array failed the linear check");
            state.ResumeTiming();
        }
        rm_suffix_array_builder(builder, 0);
    }
    state.counters["distinct_words"] = static_cast<double>(c.distinct);
    set_counters(state, c.words.size());
    free_dl_tab(sequence);
    free_dl_tab(suffixes);
    free_dl_tab(prefixes);
}
BENCHMARK(BM_WordSuffixArrayAndPrefixes)->Unit(benchmark::kMillisecond);

void run_divsufsort(benchmark::State &state, bool with_prefixes)
{
    const corpus &c = input();
    if (c.text.empty()) {
        state.SkipWithError("no text under /usr/share/doc");
        return;
    }
    const auto *bytes = reinterpret_cast<const sauchar_t *>(c.text.data());
    const auto n = static_cast<saidx_t>(c.text.size());
    // Allocated once outside the loop, so neither peer benchmark is charged for these buffers.
    std::vector<int32_t> suffixes(c.text.size()), rank(c.text.size()), prefixes(c.text.size());
    bool checked = false;
    for (auto _ : state) {
        if (divsufsort(bytes, suffixes.data(), n) != 0) {
            state.SkipWithError("divsufsort failed");
            break;
        }
        if (with_prefixes)
            byte_prefixes(c.text, suffixes, rank, prefixes);
        benchmark::DoNotOptimize(suffixes.data());
        if (!checked) {
            state.PauseTiming();
            checked = true;
            // sufcheck returns 0 for a correct array; the final 0 keeps it from printing messages.
            if (sufcheck(bytes, suffixes.data(), n, 0) != 0)
                state.SkipWithError("the byte suffix array failed sufcheck");
            state.ResumeTiming();
        }
    }
    set_counters(state, c.text.size());
}

void BM_DivsufsortBytes(benchmark::State &state)
{
    run_divsufsort(state, false);
}
BENCHMARK(BM_DivsufsortBytes)->Unit(benchmark::kMillisecond);

void BM_DivsufsortBytesAndKasai(benchmark::State &state)
{
    run_divsufsort(state, true);
}
BENCHMARK(BM_DivsufsortBytesAndKasai)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    // Each entry holds a label, our benchmark and the peer's. The names repeat those registered by
    // BENCHMARK, so renaming a function means changing them here too.
    return qv_bench::run_with_ratios(
        argc, argv, "libdivsufsort time / ours, same text (so also per input byte):",
        {{"bytes by divsufsort / words SA+LCP", "BM_WordSuffixArrayAndPrefixes", "BM_DivsufsortBytes"},
         {"bytes SA+LCP (Kasai) / words SA+LCP", "BM_WordSuffixArrayAndPrefixes", "BM_DivsufsortBytesAndKasai"}});
}
