// Throughput of the integer hash tables: insertions, lookups that hit and miss in the
// editable and the frozen form, a scratch table cleared between small batches, freezing,
// and the stream formats read back.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

#include "qvstd/qv_defs.h"
#include "zade/hash_long.h"
#include "zade/static_hash_long.h"

namespace {

// Scattered keys, none equal to the stream or cell marks.
std::vector<int32_t> make_keys(size_t n, uint32_t salt)
{
    std::vector<int32_t> keys;
    keys.reserve(n);
    for (uint32_t i = 0; keys.size() < n; i++) {
        uint32_t key = (i * 2654435761u) ^ salt;
        if (key != QV_NONE && key != QV_END_OF_LIST)
            keys.push_back(static_cast<int32_t>(key));
    }
    return keys;
}

hash_long *filled_table(const std::vector<int32_t> &keys)
{
    hash_long *table = init_hash_long(static_cast<uint32_t>(keys.size()));
    for (size_t i = 0; i < keys.size(); i++)
        add_elt_hash_long(table, keys[i], static_cast<uint32_t>(i));
    return table;
}

// A fresh table sized for the keys, filled once per iteration.
void BM_Insert(benchmark::State &state)
{
    std::vector<int32_t> keys = make_keys(static_cast<size_t>(state.range(0)), 0);
    for (auto _ : state) {
        hash_long *table = filled_table(keys);
        benchmark::DoNotOptimize(table->nb_keys);
        free_hash_long(table);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * keys.size()));
}
BENCHMARK(BM_Insert)->Arg(1000)->Arg(100000)->Arg(1000000);

// Lookups over the editable table (form 0) or its frozen copy (form 1); salt 0 hits,
// another salt misses.
void lookups(benchmark::State &state, uint32_t salt)
{
    const auto n = static_cast<size_t>(state.range(0));
    std::vector<int32_t> keys = make_keys(n, 0);
    // Probed in a shuffled order: insertion order would walk the cells sequentially.
    std::vector<int32_t> probes = make_keys(n, salt);
    std::shuffle(probes.begin(), probes.end(), std::mt19937(42));
    hash_long *table = filled_table(keys);
    static_hash_long *frozen = state.range(1) == 1 ? hash_long_to_static_hash_long(table) : nullptr;
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(frozen != nullptr ? get_info_static_hash_long(probes[i], frozen)
                                                   : get_info_hash_long(probes[i], table));
        if (++i == n)
            i = 0;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    rm_static_hash_long(frozen, 0);
    free_hash_long(table);
}

void BM_LookupHit(benchmark::State &state)
{
    lookups(state, 0);
}
BENCHMARK(BM_LookupHit)->ArgsProduct({{1000, 100000, 1000000}, {0, 1}});

void BM_LookupMiss(benchmark::State &state)
{
    lookups(state, 0x5bd1e995u);
}
BENCHMARK(BM_LookupMiss)->ArgsProduct({{100000}, {0, 1}});

// A large scratch table reused for small batches: clearing costs the buckets used.
void BM_FillAndClearLargeTable(benchmark::State &state)
{
    std::vector<int32_t> keys = make_keys(static_cast<size_t>(state.range(0)), 7);
    hash_long *table = init_hash_long(1000000);
    for (auto _ : state) {
        for (size_t i = 0; i < keys.size(); i++)
            add_elt_hash_long(table, keys[i], 1);
        clear_hash_long(table);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * keys.size()));
    free_hash_long(table);
}
BENCHMARK(BM_FillAndClearLargeTable)->Arg(16)->Arg(1000);

void BM_Freeze(benchmark::State &state)
{
    std::vector<int32_t> keys = make_keys(static_cast<size_t>(state.range(0)), 0);
    hash_long *table = filled_table(keys);
    for (auto _ : state) {
        static_hash_long *frozen = hash_long_to_static_hash_long(table);
        benchmark::DoNotOptimize(frozen->nb_cells);
        rm_static_hash_long(frozen, 0);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * keys.size()));
    free_hash_long(table);
}
BENCHMARK(BM_Freeze)->Arg(100000);

// Reading each stream back from a temporary file, reported in bytes per second.
void BM_ReadStream(benchmark::State &state)
{
    std::vector<int32_t> keys = make_keys(static_cast<size_t>(state.range(0)), 0);
    hash_long *table = filled_table(keys);
    static_hash_long *frozen = hash_long_to_static_hash_long(table);
    const bool read_frozen = state.range(1) == 1;
    FILE *file = tmpfile();
    if (read_frozen)
        write_static_hash_long(file, frozen);
    else
        write_hash_long(file, table);
    const long size = ftell(file);
    for (auto _ : state) {
        rewind(file);
        if (read_frozen) {
            static_hash_long *read = read_static_hash_long(file);
            benchmark::DoNotOptimize(read);
            rm_static_hash_long(read, 0);
        } else {
            hash_long *read = read_hash_long(file);
            benchmark::DoNotOptimize(read);
            free_hash_long(read);
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
    fclose(file);
    rm_static_hash_long(frozen, 0);
    free_hash_long(table);
}
BENCHMARK(BM_ReadStream)->ArgsProduct({{100000}, {0, 1}});

}  // namespace
