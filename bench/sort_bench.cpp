// Throughput of the sorts and heaps: jeepsort through its callbacks, hsort with a reused
// heap, the keyed and bounded heaps, the priority queue, and t_sort on a file sorted in
// memory and through runs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "zade/callback_heaps.h"
#include "zade/jeepsort.h"
#include "zade/keyed_heaps.h"
#include "zade/priority_queue.h"
#include "zade/tsort.h"

namespace {

std::vector<uint32_t> random_keys(size_t n, uint32_t range)
{
    std::mt19937 random(42);
    std::vector<uint32_t> keys(n);
    for (uint32_t &k : keys)
        k = random() % range;
    return keys;
}

int compare_at(uint32_t i, uint32_t j, void *user_data)
{
    const uint32_t *v = static_cast<const uint32_t *>(user_data);
    return v[i] < v[j] ? -1 : (v[i] > v[j] ? 1 : 0);
}

void swap_at(uint32_t i, uint32_t j, void *user_data)
{
    uint32_t *v = static_cast<uint32_t *>(user_data);
    std::swap(v[i], v[j]);
}

// range(1) is the number of distinct keys. A few keys in random order are not enough equal
// neighbours for the heap-sort fallback, and the quicksort is quadratic over equal runs.
void BM_Jeepsort(benchmark::State &state)
{
    const auto n = static_cast<size_t>(state.range(0));
    const std::vector<uint32_t> keys = random_keys(n, static_cast<uint32_t>(state.range(1)));
    std::vector<uint32_t> work;
    for (auto _ : state) {
        work = keys;
        jeepsort(static_cast<uint32_t>(n), compare_at, swap_at, work.data());
        benchmark::DoNotOptimize(work.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
}
BENCHMARK(BM_Jeepsort)->Args({100000, 1000000000})->Args({20000, 4});

void BM_HsortReusedHeap(benchmark::State &state)
{
    const auto n = static_cast<size_t>(state.range(0));
    const std::vector<uint32_t> keys = random_keys(n, 1000000000);
    std::vector<uint32_t> work;
    pheap *reused = init_max_pheap(static_cast<uint32_t>(n), default_long_comp_hsort);
    for (auto _ : state) {
        work = keys;
        hsort(work.data(), static_cast<uint32_t>(n), sizeof(uint32_t), default_long_comp_hsort, reused);
        benchmark::DoNotOptimize(work.data());
    }
    rm_pheap(reused, reused->owner);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
}
BENCHMARK(BM_HsortReusedHeap)->Arg(1000)->Arg(100000);

void BM_LongInfoHeapPushPop(benchmark::State &state)
{
    const auto n = static_cast<size_t>(state.range(0));
    const std::vector<uint32_t> keys = random_keys(n, 1000000000);
    long_info_heap *h = init_min_long_info_heap(static_cast<uint32_t>(n));
    for (auto _ : state) {
        for (size_t i = 0; i < n; i++)
            push_long_info_heap(h, keys[i], static_cast<int32_t>(i));
        int32_t info = 0;
        while (!eo_long_info_heap(h))
            benchmark::DoNotOptimize(pop_long_info_heap(h, &info));
    }
    rm_long_info_heap(h, h->owner);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
}
BENCHMARK(BM_LongInfoHeapPushPop)->Arg(1000)->Arg(100000);

int compare_pointed(const void *a, const void *b, void *)
{
    const uint32_t x = *static_cast<const uint32_t *>(a), y = *static_cast<const uint32_t *>(b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

// The best 100 of a stream, as a search keeps its top results.
void BM_AfpheapTopHundred(benchmark::State &state)
{
    const auto n = static_cast<size_t>(state.range(0));
    std::vector<uint32_t> keys = random_keys(n, 1000000000);
    afpheap *h = init_afpheap(100, compare_pointed, nullptr, nullptr);
    for (auto _ : state) {
        for (uint32_t &k : keys)
            push_afpheap(h, &k);
        clear_afpheap(h);
    }
    free_afpheap(h);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
}
BENCHMARK(BM_AfpheapTopHundred)->Arg(100000);

int compare_values(const void *a, const void *b)
{
    const uint32_t x = *static_cast<const uint32_t *>(a), y = *static_cast<const uint32_t *>(b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

void BM_PriorityQueueInsertRemove(benchmark::State &state)
{
    const auto n = static_cast<size_t>(state.range(0));
    std::vector<uint32_t> keys = random_keys(n, 1000000000);
    for (auto _ : state) {
        priority_queue *queue = init_priority_queue(compare_values);
        for (uint32_t &k : keys)
            insert_priority_queue(queue, &k, 0);
        while (void *e = remove_priority_queue(queue))
            benchmark::DoNotOptimize(e);
        free_priority_queue(queue);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
}
BENCHMARK(BM_PriorityQueueInsertRemove)->Arg(1000)->Arg(100000);

// range(0) is the chunk size: the whole file in memory, or about 64 runs.
void BM_TSortFile(benchmark::State &state)
{
    char directory[] = "/tmp/qvbench.XXXXXX";
    if (mkdtemp(directory) == nullptr) {
        state.SkipWithError("no scratch directory");
        return;
    }
    const std::string in = std::string(directory) + "/in.txt", out = std::string(directory) + "/out.txt";
    std::mt19937 random(7);
    std::string text;
    while (text.size() < (4u << 20)) {
        text += std::to_string(random() % 100000000) + " line " + std::to_string(random()) + "\n";
    }
    FILE *file = fopen(in.c_str(), "wb");
    fwrite(text.data(), 1, text.size(), file);
    fclose(file);
    const auto chunk = static_cast<uint64_t>(state.range(0));
    for (auto _ : state) {
        if (t_sort(in.c_str(), out.c_str(), TSORT_MODE_NUMERIC, 0, 0, chunk) != 0) {
            state.SkipWithError("t_sort failed");
            break;
        }
    }
    remove(in.c_str());
    remove(out.c_str());
    rmdir(directory);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_TSortFile)->Arg(64 << 20)->Arg(64 << 10)->Unit(benchmark::kMillisecond);

}  // namespace
