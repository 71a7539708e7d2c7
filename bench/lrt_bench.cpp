// Result files (.lrt) of one million lines (concept, category, fact and sentiment entries of
// 20,000 documents, a tenth of them coming back later in the file): loading the line table,
// and loading then reading every entry through the buffered window (entries per second).
// No peer library reads this format (it is this system's own), so the reference is the
// plain reader a user would write first: a seek and one line read per entry (fseek and
// getline over the same offsets), reported as how many times faster the window is. Every
// entry is checked against the generated line before timing.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "qvtcat/lrt/lrt.h"

namespace {

constexpr uint32_t kLines = 1000000;

std::string generated_line(uint32_t i)
{
    // Mostly grouped by document; every tenth group is revisited out of order.
    const uint32_t doc = (i % 10 == 9) ? (i * 7919u) % 20000u : i / 50u;
    const std::string name = "docs/file" + std::to_string(doc) + ".txt";
    const std::string at = std::to_string(i % 5000);
    const std::string span = ":[" + at + "-" + std::to_string(i % 5000 + 6) + "]";
    switch (i % 4) {
    case 0:
        return name + ":CONCEPT:Person:John\\: Smith" + span;
    case 1:
        return name + ":CATEGORY:Sports:ball" + span + ":goal" + span;
    case 2:
        return name + ":FACT:born:Person:Ann" + span + ":City:Paris" + span;
    default:
        return name + ":SENTIMENT_ANALYSIS:0.750000:great" + span;
    }
}

// The generated file, written once per process; removed at exit.
struct Sample {
    std::string path;
    std::vector<std::string> lines;
    Sample()
    {
        char pattern[] = "/tmp/lrt_bench.XXXXXX";
        int fd = mkstemp(pattern);
        if (fd < 0)
            return;
        FILE *out = fdopen(fd, "wb");
        if (out == nullptr) {
            close(fd);
            remove(pattern);
            return;
        }
        lines.reserve(kLines);
        for (uint32_t i = 0; i < kLines; i++) {
            lines.push_back(generated_line(i));
            fputs(lines.back().c_str(), out);
            fputc('\n', out);
        }
        if (fclose(out) == 0)
            path = pattern;
    }
    ~Sample()
    {
        if (!path.empty())
            remove(path.c_str());
    }
};

const Sample &sample()
{
    static const Sample s;
    return s;
}

// Every entry read back renders to its generated line.
bool read_all_matches(lrt_file *file, lrt_file_entry *entry)
{
    const Sample &s = sample();
    if (get_number_of_entries_lrt_file(file) != kLines)
        return false;
    for (uint32_t n = 0; n < kLines; n++) {
        if (get_entry_lrt_file(file, n, entry) != 1)
            return false;
        const char *raw = get_raw_lrt_file_entry(entry);
        if (raw == nullptr || s.lines[n] != raw)
            return false;
    }
    return true;
}

// One load and a read of every entry, by the window or by the seek-per-entry reference.
void read_pass(lrt_file *file, lrt_file_entry *entry)
{
    load_lrt_file(file, sample().path.c_str());
    for (uint32_t n = 0; n < kLines; n++)
        get_entry_lrt_file(file, n, entry);
}

void seek_per_entry_pass(lrt_file *file, lrt_file_entry *entry)
{
    load_lrt_file(file, sample().path.c_str());
    FILE *in = fopen(sample().path.c_str(), "rb");
    if (in == nullptr)
        return;
    char *line = nullptr;
    size_t capacity = 0;
    for (uint32_t n = 0; n < kLines; n++) {
        fseek(in, static_cast<long>(file->location[n]), SEEK_SET);
        ssize_t got = getline(&line, &capacity, in);
        if (got > 0)
            parse_lrt_file_entry_view(entry, std::string_view(line, static_cast<size_t>(got)));
    }
    free(line);
    fclose(in);
}

template <class Pass> double seconds_of(Pass pass, lrt_file *file, lrt_file_entry *entry)
{
    const auto start = std::chrono::steady_clock::now();
    pass(file, entry);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_LrtLoad(benchmark::State &state)
{
    const Sample &s = sample();
    lrt_file *file = init_lrt_file();
    for (auto _ : state) {
        if (load_lrt_file(file, s.path.c_str()) != 1) {
            state.SkipWithError("load failed");
            break;
        }
        benchmark::DoNotOptimize(get_number_of_entries_lrt_file(file));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kLines);
    free_lrt_file(file);
}
BENCHMARK(BM_LrtLoad)->Unit(benchmark::kMillisecond);

void BM_LrtLoadAndReadEveryEntry(benchmark::State &state)
{
    const Sample &s = sample();
    lrt_file *file = init_lrt_file();
    lrt_file_entry *entry = init_lrt_file_entry();
    if (load_lrt_file(file, s.path.c_str()) != 1 || !read_all_matches(file, entry)) {
        state.SkipWithError("entries differ from the generated lines");
        free_lrt_file_entry(entry);
        free_lrt_file(file);
        return;
    }
    const double window = seconds_of(read_pass, file, entry);
    const double seeking = seconds_of(seek_per_entry_pass, file, entry);
    for (auto _ : state) {
        read_pass(file, entry);
        benchmark::DoNotOptimize(entry->type);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kLines);
    state.counters["x_faster_than_seek_per_entry"] = window > 0 ? seeking / window : 0;
    free_lrt_file_entry(entry);
    free_lrt_file(file);
}
BENCHMARK(BM_LrtLoadAndReadEveryEntry)->Unit(benchmark::kMillisecond);

// The reference: the same load, then a seek and a getline per entry, parsed the same way.
void BM_LrtSeekPerEntryReference(benchmark::State &state)
{
    lrt_file *file = init_lrt_file();
    lrt_file_entry *entry = init_lrt_file_entry();
    for (auto _ : state) {
        seek_per_entry_pass(file, entry);
        benchmark::DoNotOptimize(entry->type);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kLines);
    free_lrt_file_entry(entry);
    free_lrt_file(file);
}
BENCHMARK(BM_LrtSeekPerEntryReference)->Unit(benchmark::kMillisecond);

} // namespace
