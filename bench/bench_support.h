// Inputs and the report shared by the benchmarks.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace qv_bench {

// A field of /proc/self/status in kB ("VmHWM" the peak resident memory so far, "VmRSS" the
// resident memory now); 0 where /proc cannot tell.
inline uint64_t proc_status_kb(const char *field)
{
    std::ifstream status("/proc/self/status");
    const std::string key = std::string(field) + ":";
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key, 0) == 0)
            return std::strtoull(line.c_str() + key.size(), nullptr, 10);
    return 0;
}

// A Debian word list ("american-english" of wamerican, "american-english-huge" of
// wamerican-huge), one word a line, empty lines left out; empty when not installed.
// The loop a user would write over LEB128 numbers: the plain peer of our decoders.
inline const unsigned char *read_leb128(const unsigned char *p, uint32_t *out)
{
    uint32_t v = 0, shift = 0, b;
    do {
        b = *p++;
        v |= (b & 0x7F) << shift;
        shift += 7;
    } while (b & 0x80);
    *out = v;
    return p;
}

inline std::vector<std::string> debian_words(const char *name = "american-english")
{
    std::vector<std::string> list;
    std::ifstream in(std::string("/usr/share/dict/") + name);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            list.push_back(line);
    return list;
}

inline std::vector<std::string> american_words() { return debian_words(); }

// The first n wamerican words, one a line: a word list of n concepts.
inline std::string american_word_lines(size_t n)
{
    const std::vector<std::string> words = american_words();
    std::string list;
    for (size_t i = 0; i < words.size() && i < n; i++)
        list += words[i] + "\n";
    return list;
}

// Lower-case alphabetic words of three letters or more from wamerican, in byte order without
// repeats, taken at even steps so that at most `most` remain: rule terms that documents
// drawn from the same list match now and then.
inline std::vector<std::string> sampled_lower_words(size_t most)
{
    std::vector<std::string> all;
    for (const std::string &w : american_words())
        if (w.size() >= 3 && w.find_first_not_of("abcdefghijklmnopqrstuvwxyz") == std::string::npos)
            all.push_back(w);
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    std::vector<std::string> out;
    for (size_t i = 0; i < all.size() && out.size() < most; i += std::max<size_t>(1, all.size() / most))
        out.push_back(all[i]);
    return out;
}

// The same list in byte order without repeats.
inline std::vector<std::string> sorted_debian_words(const char *name)
{
    std::vector<std::string> list = debian_words(name);
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    return list;
}

// The words of a list and as many look-ups of each kind: every word, and every word with
// two letters more (a non-word), shuffled so that look-ups do not follow the list's order.
struct word_probes {
    std::vector<std::string> words;
    std::vector<std::string> hits;
    std::vector<std::string> misses;

    explicit word_probes(const char *name) : words(debian_words(name))
    {
        std::mt19937 random(1);
        hits = words;
        std::shuffle(hits.begin(), hits.end(), random);
        for (const std::string &w : hits)
            misses.push_back(w + static_cast<char>('a' + random() % 26) + "q");
    }
};

// Look-ups of keys in turn, one per iteration.
template <typename Lookup> void run_lookups(benchmark::State &state, const std::vector<std::string> &keys, Lookup lookup)
{
    if (keys.empty()) {
        state.SkipWithError("the word list is missing (scripts/deps.sh installs it)");
        return;
    }
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(lookup(keys[i]));
        if (++i == keys.size())
            i = 0;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

// One line of the ratio table: the peer's time over ours for two benchmarks of the run.
struct ratio_row {
    const char *what;
    std::string ours;
    std::string peer;
};

// The console report, keeping each run's time per iteration for the ratios printed after it.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                times_[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }

    void PrintRatios(const char *heading, const std::vector<ratio_row> &rows) const
    {
        printf("\n%s\n", heading);
        for (const ratio_row &row : rows) {
            auto a = times_.find(row.ours), b = times_.find(row.peer);
            if (a != times_.end() && b != times_.end() && a->second > 0)
                printf("  %-44s %6.2f\n", row.what, b->second / a->second);
        }
    }

private:
    std::map<std::string, double> times_;
};

// A benchmark program's main: runs the selected benchmarks, then prints the ratio table.
inline int run_with_ratios(int argc, char **argv, const char *heading, const std::vector<ratio_row> &rows)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios(heading, rows);
    benchmark::Shutdown();
    return 0;
}

}   // namespace qv_bench
