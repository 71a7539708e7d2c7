// Throughput of the sorts and heaps: jeepsort through its callbacks, hsort with a reused
// heap, the keyed and bounded heaps, the priority queue, and t_sort on a file sorted in
// memory and through runs. Two rows run a peer on the same input in the same iteration and
// report both rates and their ratio (ours over the peer's), after checking both outputs
// are equal: hsort against std::sort, and t_sort against GNU sort (LC_ALL=C, one thread,
// the same memory) run as a child process, with the peak memory of each.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "bench_support.h"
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

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void report_pair(benchmark::State &state, double units, double ours, double peer, const char *unit)
{
    state.counters[std::string("ours_") + unit] = units / ours;
    state.counters[std::string("peer_") + unit] = units / peer;
    state.counters["ratio"] = peer / ours;   // ours as a fraction of the peer's rate
}

int compare_first_values(const void *a, const void *b)
{
    uint32_t x, y;
    memcpy(&x, a, sizeof x);
    memcpy(&y, b, sizeof y);
    return x < y ? -1 : (x > y ? 1 : 0);
}

// hsort against std::sort on the same random 32-bit values. range(1) = 1 sorts through a
// compare hsort does not know (the pointer-table path); 0 through the default compare.
void BM_HsortVsStdSort(benchmark::State &state)
{
    const auto n = static_cast<size_t>(state.range(0));
    const pheap_compare compare = state.range(1) != 0 ? compare_first_values : default_long_comp_hsort;
    std::mt19937 random(42);
    std::vector<uint32_t> keys(n);
    for (uint32_t &k : keys)
        k = static_cast<uint32_t>(random());
    std::vector<uint32_t> ours, peer;
    double ours_seconds = 0, peer_seconds = 0;
    for (auto _ : state) {
        ours = keys;
        auto start = std::chrono::steady_clock::now();
        hsort(ours.data(), static_cast<uint32_t>(n), sizeof(uint32_t), compare, nullptr);
        ours_seconds += seconds_since(start);
        peer = keys;
        start = std::chrono::steady_clock::now();
        std::sort(peer.begin(), peer.end());
        peer_seconds += seconds_since(start);
        if (ours != peer) {
            state.SkipWithError("hsort and std::sort disagree");
            return;
        }
    }
    report_pair(state, static_cast<double>(n) * static_cast<double>(state.iterations()) / 1e6, ours_seconds,
                peer_seconds, "M/s");
}
BENCHMARK(BM_HsortVsStdSort)->Args({10000000, 0})->Args({10000000, 1})->Unit(benchmark::kSecond);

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

// The peak resident memory of this process: reset to the present, and read in bytes.
void peak_rss_reset()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

uint64_t peak_rss_bytes() { return qv_bench::proc_status_kb("VmHWM") * 1024; }

bool same_file(const std::string &a, const std::string &b)
{
    std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
    std::vector<char> p(1 << 20), q(1 << 20);
    while (x && y) {
        x.read(p.data(), static_cast<std::streamsize>(p.size()));
        y.read(q.data(), static_cast<std::streamsize>(q.size()));
        if (x.gcount() != y.gcount() || memcmp(p.data(), q.data(), static_cast<size_t>(x.gcount())) != 0)
            return false;
    }
    return !x && !y;
}

// GNU sort as a child: its seconds, or a negative value when it failed; its peak memory
// goes to peak_bytes.
double run_gnu_sort(const std::string &in, const std::string &out, const std::string &directory, uint64_t memory,
                    uint64_t *peak_bytes)
{
    const std::string size = "-S" + std::to_string(memory / 1024) + "K";
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        setenv("LC_ALL", "C", 1);
        execlp("sort", "sort", size.c_str(), "--parallel=1", "-T", directory.c_str(), "-o", out.c_str(), in.c_str(),
               static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    *peak_bytes = static_cast<uint64_t>(usage.ru_maxrss) * 1024;
    return seconds_since(start);
}

// t_sort against GNU sort on the same text, by byte order, the chunk size as GNU sort's
// memory: range(0) bytes of text, range(1) the chunk size. The text is written in pieces so
// that the process holds little besides what t_sort holds.
void BM_TSortVsGnuSort(benchmark::State &state)
{
    char directory[] = "/tmp/qvbench.XXXXXX";
    if (mkdtemp(directory) == nullptr) {
        state.SkipWithError("no scratch directory");
        return;
    }
    const std::string dir = directory;
    const std::string in = dir + "/in.txt", ours = dir + "/ours.txt", peer = dir + "/peer.txt";
    const auto bytes = static_cast<uint64_t>(state.range(0));
    const auto chunk = static_cast<uint64_t>(state.range(1));
    {
        std::mt19937 random(7);
        std::ofstream file(in, std::ios::binary);
        std::string piece;
        for (uint64_t written = 0; written < bytes; written += piece.size()) {
            piece.clear();
            while (piece.size() < (1u << 20))
                piece += "doc" + std::to_string(random() % 1000000) + " term" + std::to_string(random() % 50000) +
                         " " + std::to_string(random()) + "\n";
            file << piece;
        }
    }
    double ours_seconds = 0, peer_seconds = 0;
    uint64_t ours_peak = 0, peer_peak = 0;
    for (auto _ : state) {
        peak_rss_reset();
        const uint64_t before = peak_rss_bytes();
        auto start = std::chrono::steady_clock::now();
        if (t_sort(in.c_str(), ours.c_str(), TSORT_MODE_BYTES, 0, 0, chunk) != 0) {
            state.SkipWithError("t_sort failed");
            break;
        }
        ours_seconds += seconds_since(start);
        ours_peak = std::max(ours_peak, peak_rss_bytes() - before);
        const double gnu = run_gnu_sort(in, peer, dir, chunk, &peer_peak);
        if (gnu < 0) {
            state.SkipWithError("GNU sort failed (is coreutils installed?)");
            break;
        }
        peer_seconds += gnu;
        if (!same_file(ours, peer)) {
            state.SkipWithError("t_sort and GNU sort disagree");
            break;
        }
    }
    if (ours_seconds > 0) {
        report_pair(state, static_cast<double>(bytes) * static_cast<double>(state.iterations()) / 1e6, ours_seconds,
                    peer_seconds, "MB/s");
        state.counters["ours_peak_MB"] = static_cast<double>(ours_peak) / 1e6;   // above the process before
        state.counters["peer_peak_MB"] = static_cast<double>(peer_peak) / 1e6;   // the whole child
    }
    for (const std::string &f : {in, ours, peer})
        remove(f.c_str());
    rmdir(directory);
}
BENCHMARK(BM_TSortVsGnuSort)->Args({210 << 20, 64 << 20})->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
