// Look-ups in the Huffman-hashed dictionary against Abseil's flat hash map over the same
// keys: hits, misses (mostly turned away by the bit filter), and the ratio of their times
// together with the bytes each needs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <unistd.h>

#include "qvcl/huf_hash_string.h"
#include "qvstd/qv_defs.h"
#include "qvzp/bit_vector.h"

namespace {

// Builds the same key set into a Huffman-hashed dictionary and an Abseil map, both giving each
// key's index, and times look-ups in them. The dictionary is built from a file, so the fixture
// writes its keys to a temporary one, while the map is filled in the same pass. Two fixtures are
// shared by all rows and made before timing starts. One benchmark iteration looks up a whole key
// list and sums the results, so that no look-up can be dropped.
std::vector<std::string> make_keys(size_t n, const char *prefix)
{
    std::vector<std::string> keys;
    keys.reserve(n);
    // The product is taken in size_t before the remainder; with the prefix "key", i = 1 gives
    // key427799_1. The index at the end keeps keys distinct even where remainders repeat.
    for (size_t i = 0; i < n; i++)
        keys.push_back(prefix + std::to_string(i * 2654435761u % 1000003u) + "_" + std::to_string(i));
    return keys;
}

// Built once per key count in a private folder, removed at once.
struct Fixture {
    std::vector<std::string> keys, absent;
    huf_hash_string *dict = nullptr;
    absl::flat_hash_map<std::string, uint32_t> map;

    explicit Fixture(size_t n) : keys(make_keys(n, "key")), absent(make_keys(n, "nokey"))
    {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char folder[] = "/tmp/qvbench.XXXXXX";
        if (mkdtemp(folder) == nullptr)
            abort();
        const std::string path = std::string(folder) + "/keys.txt";
        FILE *out = fopen(path.c_str(), "wx");
        if (out == nullptr)
            abort();
        for (size_t i = 0; i < n; i++) {
            fprintf(out, "%s,%zu\n", keys[i].c_str(), i);
            map.emplace(keys[i], static_cast<uint32_t>(i));
        }
        // Closing flushes the buffered lines, so the build below reads the complete file.
        fclose(out);
        set_trace_build_classifier(0);
        dict = build_from_file_huf_hash_string(path.c_str(), ',', 0, 1, 0, nullptr);
        // The file goes first because rmdir removes only an empty folder. Both go before the null
        // check, so a failed build leaves nothing behind.
        remove(path.c_str());
        rmdir(folder);
        if (dict == nullptr)
            abort();
    }
    ~Fixture() { rm_huf_hash_string(dict, 0); }

    uint64_t dict_bytes() const
    {
        // The filter counts as 4 bytes for each started group of 16 filter bits: 17 bits make (17
        // + 15) / 16 = 2 groups, or 8 bytes.
        return sizeof(huf_hash_string) + 4ull * ((dict->filter_bits + 15) / 16) + dict->slot_table->byte_size +
            dict->data->byte_size;
    }
};

Fixture &fixture(size_t n)
{
    // The first call builds both sizes, even for a row that needs only one. They are never
    // deleted, so references stay valid until the program ends.
    static Fixture *small = new Fixture(10000), *large = new Fixture(200000);
    return n <= 10000 ? *small : *large;
}

template <class Lookup>
uint64_t run_all(const std::vector<std::string> &keys, Lookup lookup)
{
    uint64_t sum = 0;
    for (const std::string &k : keys)
        sum += lookup(k);
    return sum;
}

// Arguments: key count, 1 for hits or 0 for misses.
void BM_HufLookup(benchmark::State &state)
{
    Fixture &f = fixture(static_cast<size_t>(state.range(0)));
    const auto &keys = state.range(1) != 0 ? f.keys : f.absent;
    for (auto _ : state)
        benchmark::DoNotOptimize(run_all(keys, [&](const std::string &k) { return in_huf_hash_string(k.c_str(), nullptr, f.dict); }));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * keys.size()));
}
BENCHMARK(BM_HufLookup)->Args({10000, 1})->Args({10000, 0})->Args({200000, 1})->Args({200000, 0});

void BM_AbslLookup(benchmark::State &state)
{
    Fixture &f = fixture(static_cast<size_t>(state.range(0)));
    const auto &keys = state.range(1) != 0 ? f.keys : f.absent;
    for (auto _ : state)
        benchmark::DoNotOptimize(run_all(keys, [&](const std::string &k) {
            // A miss yields QV_NONE without touching end().
            auto it = f.map.find(k);
            return it == f.map.end() ? QV_NONE : it->second;
        }));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * keys.size()));
}
BENCHMARK(BM_AbslLookup)->Args({10000, 1})->Args({10000, 0})->Args({200000, 1})->Args({200000, 0});

// The time of a dictionary hit over a map hit, and the dictionary's bytes over the keys' bytes.
void BM_HufOverAbslRatio(benchmark::State &state)
{
    Fixture &f = fixture(static_cast<size_t>(state.range(0)));
    double huf = 0, absl_time = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(run_all(f.keys, [&](const std::string &k) { return in_huf_hash_string(k.c_str(), nullptr, f.dict); }));
        auto t1 = std::chrono::steady_clock::now();
        // The iterator is used unchecked because every key in f.keys was put in the map.
        benchmark::DoNotOptimize(run_all(f.keys, [&](const std::string &k) { return f.map.find(k)->second; }));
        auto t2 = std::chrono::steady_clock::now();
        huf += std::chrono::duration<double>(t1 - t0).count();
        absl_time += std::chrono::duration<double>(t2 - t1).count();
    }
    uint64_t key_bytes = 0;
    for (const std::string &k : f.keys)
        key_bytes += k.size() + 1 + 4;
    // A ratio of summed times; above 1 the dictionary is the slower one.
    state.counters["time_ratio"] = huf / absl_time;
    state.counters["bytes_over_keys"] = static_cast<double>(f.dict_bytes()) / static_cast<double>(key_bytes);
}
BENCHMARK(BM_HufOverAbslRatio)->Arg(10000)->Arg(200000);

}  // namespace
