// Loading a large concept extractor (one concept per wamerican word, 30,000 and all of them, about 100,000):
// the stored record read and parsed (load_concepts) against its memory image mapped and
// rebuilt (get_mmap_concepts). Counters of the mapped case: the resident memory each form
// adds (RSS from /proc/self/statm after the load and one extraction, all and private, the
// rest being file pages other processes share) and how many times faster than the file
// the image loads. Both forms are checked to extract what the source
// extracts before timing. No peer library loads this image format (it is this system's
// own), so the reference is the system's own file reader.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench_support.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvstd/d_string.h"
#include "qvstd/temp_files.h"
#include "qvtcat/concepts/concepts.h"
#include "qvtcat/concepts/concepts_context.h"
#include "qvtcat/concepts/concepts_engine.h"
#include "qvtcat/concepts/concepts_extract.h"
#include "qvtcat/concepts/concepts_file.h"
#include "qvtcat/concepts/concepts_image.h"
#include "qvtcat/concepts/concepts_result.h"
#include "qvtcat/tests/concepts_word_list.h"
#include "qvtcat/tests/tx_image_sample.h"
#include "qvtkzo/qvtkzo_kinds.h"

namespace {

// Resident bytes of the process now, all and private (not shared with other processes:
// file pages of a mapping are shared), after the allocator gave back what it holds free (a
// load reusing freed pages would otherwise seem to cost nothing).
struct resident {
    uint64_t all = 0, unshared = 0;
};
resident resident_now()
{
    malloc_trim(0);
    FILE *statm = fopen("/proc/self/statm", "r");
    unsigned long size = 0, pages = 0, shared = 0;
    if (statm != nullptr) {
        if (fscanf(statm, "%lu %lu %lu", &size, &pages, &shared) != 3)
            pages = shared = 0;
        fclose(statm);
    }
    const auto page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
    return {pages * page, (pages - shared) * page};
}

// Every fiftieth word of the list the extractor holds, with fillers between.
std::string sample_text(size_t n)
{
    const std::vector<std::string> &words = qv_bench::american_words();
    std::string text;
    for (size_t i = 0; i < words.size() && i < n; i += 50)
        text += words[i] + (i % 3 == 0 ? " and the " : ". ");
    return text;
}

// Concepts found, with their spans, in result order.
std::string extraction_of(const concepts *c, const std::string &text)
{
    concepts_context *options = init_concepts_context();
    concepts_engine *engine = init_concepts_engine();
    concepts_result *result = init_concepts_result(c);
    extract_concepts(result, text.c_str(), c, options, engine);
    std::string out;
    d_string *type = init_d_string(16);
    for (uint32_t i = 0; i < nb_concepts_result(result); i++) {
        uint32_t start = 0, end = 0;
        get_type_concepts_result(type, i, c, result);
        get_pos_concepts_result(&start, &end, i, result);
        out += std::string(get_buff_d_string(type)) + "@" + std::to_string(start) + "-" + std::to_string(end) + " ";
    }
    free_d_string(type);
    rm_concepts_result(result, 0);
    rm_concepts_engine(engine, 0);
    rm_concepts_context(options, 0);
    return out;
}

// The two stored forms of the first n words' extractor, in a private directory, and what
// its source extracts from the sample text.
struct stored_forms {
    d_string *dir = init_d_string(64);
    std::string file, image, text, expected;
    size_t nb_concepts = 0;
    bool ok = false;
    stored_forms() = default;
    stored_forms(const stored_forms &) = delete;
    stored_forms &operator=(const stored_forms &) = delete;
    ~stored_forms()
    {
        if (dir != nullptr)
            qv_remove_tempdir(get_buff_d_string(dir));
        free_d_string(dir);
    }
};

const stored_forms &forms_of(size_t n)
{
    static std::map<size_t, stored_forms> made;
    auto [at, fresh] = made.try_emplace(n);
    stored_forms &f = at->second;
    if (!fresh)
        return f;
    register_qvfs_kinds();
    register_qvtkzo_kinds();
    const std::string list = qv_bench::american_word_lines(n);
    concepts *c = concepts_word_list::make_extractor(list.data(), list.size());
    const char *dir = f.dir != nullptr ? qv_tempdir(f.dir) : nullptr;
    // The word-list helper's alphabet is a growing name table; a built one is frozen.
    if (c == nullptr || dir == nullptr || *dir == '\0' || !tx_image_sample::freeze_pattern_alphabet(c->tx)) {
        rm_concepts(c, 0);
        return f;
    }
    f.nb_concepts = get_nb_concepts(c);
    f.file = std::string(dir) + "/extractor.cpt";
    f.image = std::string(dir) + "/extractor.img";
    f.text = sample_text(n);
    f.expected = extraction_of(c, f.text);
    f.ok = save_concepts(f.file.c_str(), c) == 1 && create_mmapfile_concepts(c, f.image.c_str(), nullptr) == 1;
    rm_concepts(c, 0);
    return f;
}

double seconds_to_load_file(const stored_forms &f)
{
    const auto start = std::chrono::steady_clock::now();
    concepts *c = load_concepts(f.file.c_str());
    const auto end = std::chrono::steady_clock::now();
    rm_concepts(c, 0);
    return std::chrono::duration<double>(end - start).count();
}

void BM_LoadFile(benchmark::State &state)
{
    const stored_forms &f = forms_of(static_cast<size_t>(state.range(0)));
    if (!f.ok) {
        state.SkipWithError("the extractor could not be built or stored");
        return;
    }
    concepts *check = load_concepts(f.file.c_str());
    const bool equal = check != nullptr && extraction_of(check, f.text) == f.expected;
    rm_concepts(check, 0);
    if (!equal) {
        state.SkipWithError("the loaded extractor extracts otherwise");
        return;
    }
    for (auto _ : state) {
        concepts *c = load_concepts(f.file.c_str());
        benchmark::DoNotOptimize(c);
        rm_concepts(c, 0);
    }
    state.counters["concepts"] = static_cast<double>(f.nb_concepts);
}

void BM_LoadMapped(benchmark::State &state)
{
    const stored_forms &f = forms_of(static_cast<size_t>(state.range(0)));
    if (!f.ok) {
        state.SkipWithError("the extractor could not be built or stored");
        return;
    }
    // Resident memory of a load with one extraction, each form in turn, from the same start.
    resident before = resident_now();
    concepts *loaded = load_concepts(f.file.c_str());
    const bool loaded_equal = loaded != nullptr && extraction_of(loaded, f.text) == f.expected;
    resident after = resident_now();
    const resident file_rss = {after.all - before.all, after.unshared - before.unshared};
    rm_concepts(loaded, 0);
    before = resident_now();
    concepts *mapped = get_mmap_concepts(f.image.c_str());
    const bool mapped_equal = mapped != nullptr && extraction_of(mapped, f.text) == f.expected;
    after = resident_now();
    const resident mapped_rss = {after.all - before.all, after.unshared - before.unshared};
    free_mmap_concepts(mapped);
    if (!loaded_equal || !mapped_equal) {
        state.SkipWithError("a stored form extracts otherwise than its source");
        return;
    }
    double mapped_seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        concepts *c = get_mmap_concepts(f.image.c_str());
        benchmark::DoNotOptimize(c);
        mapped_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        free_mmap_concepts(c);
    }
    const double per_load = mapped_seconds / static_cast<double>(state.iterations());
    state.counters["concepts"] = static_cast<double>(f.nb_concepts);
    state.counters["file_rss_kB"] = static_cast<double>(file_rss.all) / 1024.0;
    state.counters["file_private_kB"] = static_cast<double>(file_rss.unshared) / 1024.0;
    state.counters["mapped_rss_kB"] = static_cast<double>(mapped_rss.all) / 1024.0;
    state.counters["mapped_private_kB"] = static_cast<double>(mapped_rss.unshared) / 1024.0;
    state.counters["x_faster_than_file"] = per_load > 0 ? seconds_to_load_file(f) / per_load : 0;
}

}  // namespace

BENCHMARK(BM_LoadFile)->Arg(30000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadMapped)->Arg(30000)->Arg(200000)->Unit(benchmark::kMicrosecond);
