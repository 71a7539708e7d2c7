// Sorting a category directory's lines: bytes, numbers without two lines of one number (both
// n log n), and numbers with ties, whose order only the exchange defines (few numbers, many,
// and rising ones, the exchange's worst). Lines per second. No peer library is run: tied
// numbers end in the order only this exchange gives, so another sort would do other work;
// the figure to watch is the growth from a thousand lines to ten thousand.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "qvtcat/tdir/tdir_sort.h"

static std::vector<std::string> lines_of(size_t n, bool ties, uint32_t numbers = 8)
{
    std::vector<std::string> lines;
    uint32_t x = 12345;
    for (size_t i = 0; i < n; i++) {
        x = x * 1103515245u + 12345u;
        const uint32_t number = ties ? (x >> 16) % numbers : static_cast<uint32_t>(i * 7919 % n);
        lines.push_back(std::to_string(number) + ":item" + std::to_string(i));
    }
    return lines;
}

// Rising numbers, two lines of each: every exchange pass swaps along the whole rest.
static std::vector<std::string> rising_lines_of(size_t n)
{
    std::vector<std::string> lines;
    for (size_t i = 0; i < n; i++)
        lines.push_back(std::to_string(i / 2) + ":item" + std::to_string(i));
    return lines;
}

static void run_lines(benchmark::State &state, const std::vector<std::string> &source, int numeric, int descending = 1)
{
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::string> lines = source;
        state.ResumeTiming();
        sort_lines_tdir(lines, descending, 0, numeric);
        benchmark::DoNotOptimize(lines.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

static void run(benchmark::State &state, bool ties, int numeric)
{
    run_lines(state, lines_of(static_cast<size_t>(state.range(0)), ties), numeric);
}

static void BM_SortBytes(benchmark::State &state) { run(state, true, 0); }
static void BM_SortNumbers(benchmark::State &state) { run(state, false, 1); }
static void BM_SortNumbersWithTies(benchmark::State &state) { run(state, true, 1); }
static void BM_SortManyNumbersWithTies(benchmark::State &state)
{
    const size_t n = static_cast<size_t>(state.range(0));
    run_lines(state, lines_of(n, true, static_cast<uint32_t>(n / 2)), 1);
}
static void BM_SortNumbersWithTiesAscending(benchmark::State &state)
{
    run_lines(state, lines_of(static_cast<size_t>(state.range(0)), true), 1, 0);
}
static void BM_SortRisingNumbersWithTies(benchmark::State &state)
{
    run_lines(state, rising_lines_of(static_cast<size_t>(state.range(0))), 1);
}
BENCHMARK(BM_SortBytes)->Arg(1000)->Arg(10000);
BENCHMARK(BM_SortNumbers)->Arg(1000)->Arg(10000);
BENCHMARK(BM_SortNumbersWithTies)->Arg(1000)->Arg(10000);
BENCHMARK(BM_SortRisingNumbersWithTies)->Arg(1000)->Arg(4000);
BENCHMARK(BM_SortManyNumbersWithTies)->Arg(1000)->Arg(4000);
BENCHMARK(BM_SortNumbersWithTiesAscending)->Arg(1000)->Arg(4000);
