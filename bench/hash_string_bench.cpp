// Throughput of the string hash table: insertions, lookups that hit and miss, clearing a
// scratch table between uses, and reading the stream format back.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "qvstd/qv_defs.h"
#include "zade/hash_string.h"
#include "zade/hash_string_io.h"

namespace {

// The same count and prefix give the same keys on each call. The multiplication scatters the
// digits that follow the prefix, and the index at the end keeps keys distinct even if two
// remainders were equal. With prefix "word", index 0 gives "word0_0" and index 1 gives
// "word427799_1".
std::vector<std::string> make_keys(size_t n, const char *prefix)
{
    std::vector<std::string> keys;
    keys.reserve(n);
    for (size_t i = 0; i < n; i++)
        keys.push_back(prefix + std::to_string(i * 2654435761u % 1000003u) + "_" + std::to_string(i));
    return keys;
}

// A fresh table sized for the keys, filled once per iteration.
void BM_Insert(benchmark::State &state)
{
    auto n = static_cast<size_t>(state.range(0));
    // Built outside the loop, so formatting the strings is not timed.
    std::vector<std::string> keys = make_keys(n, "word");
    for (auto _ : state) {
        hash_string *table = init_hash_string(static_cast<uint32_t>(n), 0);
        for (size_t i = 0; i < n; i++)
            add_elt_hash_string(table, keys[i].c_str(), static_cast<uint32_t>(i));
        benchmark::DoNotOptimize(table->nb_keys);
        // Creating and freeing the table fall inside the timed loop, so the insertion rate
        // includes their cost.
        free_hash_string(table);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
}
BENCHMARK(BM_Insert)->Arg(1000)->Arg(100000)->Arg(1000000);

// One lookup per iteration, going through the keys in insertion order and starting again at the
// end. The table is filled before the loop and only read in it.
void BM_LookupHit(benchmark::State &state)
{
    auto n = static_cast<size_t>(state.range(0));
    std::vector<std::string> keys = make_keys(n, "word");
    hash_string *table = init_hash_string(static_cast<uint32_t>(n), 0);
    for (size_t i = 0; i < n; i++)
        add_elt_hash_string(table, keys[i].c_str(), static_cast<uint32_t>(i));
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(get_info_hash_string(keys[i].c_str(), table));
        if (++i == n)
            i = 0;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    free_hash_string(table);
}
BENCHMARK(BM_LookupHit)->Arg(1000)->Arg(100000)->Arg(1000000);

void BM_LookupMiss(benchmark::State &state)
{
    auto n = static_cast<size_t>(state.range(0));
    std::vector<std::string> keys = make_keys(n, "word");
    // The two prefixes differ from the first letter, so none of these strings is in the table:
    // "none427799_1" is looked up where "word427799_1" is stored.
    std::vector<std::string> absent = make_keys(n, "none");
    hash_string *table = init_hash_string(static_cast<uint32_t>(n), 0);
    for (size_t i = 0; i < n; i++)
        add_elt_hash_string(table, keys[i].c_str(), static_cast<uint32_t>(i));
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(get_info_hash_string(absent[i].c_str(), table));
        if (++i == n)
            i = 0;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    free_hash_string(table);
}
BENCHMARK(BM_LookupMiss)->Arg(100000);

// A large scratch table reused for small batches: clearing costs the buckets used.
void BM_FillAndClearLargeTable(benchmark::State &state)
{
    std::vector<std::string> keys = make_keys(static_cast<size_t>(state.range(0)), "tmp");
    // Far larger than the batch of 100 keys, so a clear that walked the whole table would dominate
    // the result.
    hash_string *table = init_hash_string(1000000, 0);
    for (auto _ : state) {
        for (size_t i = 0; i < keys.size(); i++)
            add_elt_hash_string(table, keys[i].c_str(), static_cast<uint32_t>(i));
        // Must stay inside the loop: without it, later passes would find the keys already present
        // instead of inserting them.
        clear_hash_string(table);
    }
    // Counts insertions only, so the time of the clear is spread over the keys of the batch.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * keys.size()));
    free_hash_string(table);
}
BENCHMARK(BM_FillAndClearLargeTable)->Arg(100);

// Reads from memory, so no file access enters the figures. The table is serialised once, and each
// iteration rebuilds a full copy from those bytes and frees it.
void BM_ReadStream(benchmark::State &state)
{
    auto n = static_cast<size_t>(state.range(0));
    std::vector<std::string> keys = make_keys(n, "word");
    hash_string *table = init_hash_string(static_cast<uint32_t>(n), 0);
    for (size_t i = 0; i < n; i++)
        add_elt_hash_string(table, keys[i].c_str(), static_cast<uint32_t>(i));
    std::vector<unsigned char> stream(file_size_hash_string(table));
    // The writer takes the address of a pointer, so it gets this separate variable and not the
    // vector's own.
    unsigned char *position = stream.data();
    mem_write_hash_string(&position, table);
    for (auto _ : state) {
        // Set back to the start on each pass, as the reader also receives its cursor by address;
        // the second argument marks the end of the stream.
        const unsigned char *cursor = stream.data();
        hash_string *copy = mem_read_hash_string(&cursor, stream.data() + stream.size());
        benchmark::DoNotOptimize(copy);
        free_hash_string(copy);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
    // Reported beside the key rate, since the bytes per key depend on the length of the strings.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
    free_hash_string(table);
}
BENCHMARK(BM_ReadStream)->Arg(100000);

}  // namespace
