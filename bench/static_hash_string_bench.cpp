// Throughput of the frozen string table: freezing (with the id mapping, whose cost stays
// linear in the keys), lookups that hit and miss, and reading the stream in place. One row
// looks up the 348k words of the Debian list wamerican-huge (and as many non-words) in the
// frozen table and in a std::unordered_map of the same words, in the same iteration, checks
// that both give the same answers and reports both rates and the ratio (ours over the map's).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench_support.h"
#include "qvstd/qv_defs.h"

#include "zade/hash_string.h"
#include "zade/static_hash_string.h"
#include "zade/static_hash_string_io.h"

namespace {

std::vector<std::string> make_keys(size_t n, const char *prefix)
{
    std::vector<std::string> keys;
    keys.reserve(n);
    for (size_t i = 0; i < n; i++)
        keys.push_back(prefix + std::to_string(i * 2654435761u % 1000003u) + "_" + std::to_string(i));
    return keys;
}

hash_string *filled(const std::vector<std::string> &keys, bool id_mapping)
{
    hash_string *table = init_hash_string(static_cast<uint32_t>(keys.size()), 0);
    if (id_mapping)
        set_id_mapping_hash_string(table);
    for (size_t i = 0; i < keys.size(); i++)
        add_elt_hash_string(table, keys[i].c_str(), static_cast<uint32_t>(i));
    return table;
}

// Arguments: key count, id mapping (0 or 1).
void BM_Freeze(benchmark::State &state)
{
    auto n = static_cast<size_t>(state.range(0));
    std::vector<std::string> keys = make_keys(n, "word");
    hash_string *table = filled(keys, state.range(1) != 0);
    for (auto _ : state) {
        static_hash_string *frozen = hash_string_to_static_hash_string(table);
        benchmark::DoNotOptimize(frozen->nb_cells);
        rm_static_hash_string(frozen, 0);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
    free_hash_string(table);
}
BENCHMARK(BM_Freeze)->Args({1000, 0})->Args({100000, 0})->Args({1000, 1})->Args({100000, 1});

void BM_FrozenLookup(benchmark::State &state)
{
    auto n = static_cast<size_t>(state.range(0));
    std::vector<std::string> keys = make_keys(n, "word");
    std::vector<std::string> probes = state.range(1) != 0 ? keys : make_keys(n, "none");
    hash_string *table = filled(keys, false);
    static_hash_string *frozen = hash_string_to_static_hash_string(table);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(get_info_static_hash_string(probes[i].c_str(), frozen));
        if (++i == n)
            i = 0;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    rm_static_hash_string(frozen, 0);
    free_hash_string(table);
}
// Arguments: key count, 1 for hits, 0 for misses.
BENCHMARK(BM_FrozenLookup)->Args({1000, 1})->Args({1000000, 1})->Args({1000000, 0});

// Reading a stream from memory: in place at an aligned position, copied at an odd one.
void BM_MemoryRead(benchmark::State &state)
{
    std::vector<std::string> keys = make_keys(100000, "word");
    hash_string *table = filled(keys, true);
    static_hash_string *frozen = hash_string_to_static_hash_string(table);
    FILE *file = tmpfile();
    write_static_hash_string(file, frozen);
    const auto size = static_cast<size_t>(ftell(file));
    rewind(file);
    std::vector<uint64_t> block(size / 8 + 2);
    unsigned char *start = reinterpret_cast<unsigned char *>(block.data()) + state.range(0);
    if (fread(start, 1, size, file) != size)
        state.SkipWithError("stream not read back");
    fclose(file);
    for (auto _ : state) {
        const unsigned char *position = start;
        static_hash_string *read = mem_read_static_hash_string(&position, start + size);
        benchmark::DoNotOptimize(read);
        mem_free_static_hash_string(read);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
    rm_static_hash_string(frozen, 0);
    free_hash_string(table);
}
// Argument: the misalignment of the stream's start.
BENCHMARK(BM_MemoryRead)->Arg(0)->Arg(1);

// The words frozen as a user would: a table of as many buckets as words, infos the word numbers.
struct FrozenWords {
    qv_bench::word_probes probes{"american-english-huge"};
    static_hash_string *frozen = nullptr;
    std::unordered_map<std::string, uint32_t> map;

    FrozenWords()
    {
        hash_string *table = init_hash_string(static_cast<uint32_t>(probes.words.size()), 0);
        for (size_t i = 0; i < probes.words.size(); i++) {
            add_elt_hash_string(table, probes.words[i].c_str(), static_cast<uint32_t>(i));
            map.emplace(probes.words[i], static_cast<uint32_t>(i));
        }
        frozen = hash_string_to_static_hash_string(table);
        free_hash_string(table);
    }
};

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Argument: 1 for hits, 0 for misses.
void BM_WordsVsUnorderedMap(benchmark::State &state)
{
    static const FrozenWords words;
    const std::vector<std::string> &keys = state.range(0) != 0 ? words.probes.hits : words.probes.misses;
    if (keys.empty()) {
        state.SkipWithError("the word list is missing (scripts/deps.sh installs it)");
        return;
    }
    std::vector<uint32_t> ours(keys.size()), peer(keys.size());
    double ours_seconds = 0, peer_seconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (size_t i = 0; i < keys.size(); i++)
            ours[i] = get_info_static_hash_string(keys[i].c_str(), words.frozen);
        benchmark::ClobberMemory();
        ours_seconds += seconds_since(start);
        start = std::chrono::steady_clock::now();
        for (size_t i = 0; i < keys.size(); i++) {
            auto found = words.map.find(keys[i]);
            peer[i] = found == words.map.end() ? QV_NONE : found->second;
        }
        benchmark::ClobberMemory();
        peer_seconds += seconds_since(start);
        if (ours != peer) {
            state.SkipWithError("the frozen table and the map disagree");
            break;
        }
    }
    const double millions = static_cast<double>(keys.size()) * static_cast<double>(state.iterations()) / 1e6;
    state.counters["ours_M/s"] = millions / ours_seconds;
    state.counters["peer_M/s"] = millions / peer_seconds;
    state.counters["ratio"] = peer_seconds / ours_seconds;   // ours as a multiple of the map's rate
}
BENCHMARK(BM_WordsVsUnorderedMap)->ArgName("hits")->Arg(1)->Arg(0);

}  // namespace
