// The multi-level hash table against std::unordered_map in the same run: building a table
// of n keys from nothing (mht never rehashes; the peer does) and lookups that hit.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "zade/mht.h"

namespace {

// Returns n distinct keys in a fixed order, so runs and peers see identical input. The multiplier
// scatters the digits after "word", and the index suffix alone guarantees uniqueness: i = 1 gives
// 2654435761 % 1000003 = 427799, hence "word427799_1".
std::vector<std::string> make_keys(size_t n)
{
    std::vector<std::string> keys;
    keys.reserve(n);
    for (size_t i = 0; i < n; i++)
        keys.push_back("word" + std::to_string(i * 2654435761u % 1000003u) + "_" + std::to_string(i));
    return keys;
}

void BM_MhtBuild(benchmark::State &state)
{
    const auto n = static_cast<size_t>(state.range(0));
    const std::vector<std::string> keys = make_keys(n);
    // Keys are made before this loop, so only creating, filling and freeing the table is timed.
    for (auto _ : state) {
        mht *table = init_mht();
        for (size_t i = 0; i < n; i++)
            add_mht(table, keys[i].c_str(), i + 1, 0);
        benchmark::DoNotOptimize(table->counts[10]);
        free_mht(table);
    }
    // Counts inserted keys, not tables: 3 iterations at n = 1000 report 3000 items.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
}
BENCHMARK(BM_MhtBuild)->Arg(1000)->Arg(100000)->Arg(1000000);

void BM_UnorderedMapBuild(benchmark::State &state)
{
    const auto n = static_cast<size_t>(state.range(0));
    const std::vector<std::string> keys = make_keys(n);
    for (auto _ : state) {
        // Starts without a reserve, so growth is part of the measured time, as is destruction at
        // the end of each iteration.
        std::unordered_map<std::string, uint64_t> table;
        for (size_t i = 0; i < n; i++)
            table.emplace(keys[i], i + 1);
        benchmark::DoNotOptimize(table.size());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
}
BENCHMARK(BM_UnorderedMapBuild)->Arg(1000)->Arg(100000)->Arg(1000000);

void BM_MhtLookupHit(benchmark::State &state)
{
    const auto n = static_cast<size_t>(state.range(0));
    const std::vector<std::string> keys = make_keys(n);
    // Filled once outside the timed loop; each iteration then does a single lookup.
    mht *table = init_mht();
    for (size_t i = 0; i < n; i++)
        add_mht(table, keys[i].c_str(), i + 1, 0);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(get_mht(table, keys[i].c_str()));
        // Wraps after the last key, so every probe hits; n must be at least 1, since keys[0] is
        // read first.
        if (++i == n)
            i = 0;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    free_mht(table);
}
BENCHMARK(BM_MhtLookupHit)->Arg(1000)->Arg(100000)->Arg(1000000);

void BM_UnorderedMapLookupHit(benchmark::State &state)
{
    const auto n = static_cast<size_t>(state.range(0));
    const std::vector<std::string> keys = make_keys(n);
    std::unordered_map<std::string, uint64_t> table;
    // Same keys and values as the mht run, probed below in the same cyclic order.
    for (size_t i = 0; i < n; i++)
        table.emplace(keys[i], i + 1);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(table.find(keys[i]));
        if (++i == n)
            i = 0;
    }
    // One lookup per iteration, so n is not a factor here.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_UnorderedMapLookupHit)->Arg(1000)->Arg(100000)->Arg(1000000);

}  // namespace
