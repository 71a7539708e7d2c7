// Throughput of the string vector and the list sets: filling a vector, splitting lines,
// reading a vector's record back, and pushing and dumping many small lists.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/list_set.h"

// The vector and the list set are each measured through a whole cycle of use. Filling a vector and
// pushing into a list set build and release the container in every iteration, so its setup and
// teardown are timed. Splitting and reading back reuse one target vector across iterations, and
// their input is prepared before the loop.
static void BM_AddStrings(benchmark::State &state)
{
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        d_strings *v = init_d_strings(16);
        for (int i = 0; i < count; i++)
            d_strings_add_str(v, "a word of text");
        benchmark::DoNotOptimize(v->chars->buff);
        rm_d_strings(v, 0);
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_AddStrings)->Arg(1000)->Arg(100000);

static void BM_SplitLine(benchmark::State &state)
{
    std::string line;
    // Every field is followed by a tab, so the line also ends with the separator. Ten fields of 7
    // bytes and thirty of 8, tabs included, make 310 bytes.
    for (int i = 0; i < 40; i++)
        line += "field" + std::to_string(i) + "\t";
    d_strings *v = init_d_strings(64);
    for (auto _ : state)
        benchmark::DoNotOptimize(split_string_d_strings(v, line.c_str(), '\t'));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(line.size()));
    rm_d_strings(v, 0);
}
BENCHMARK(BM_SplitLine);

static void BM_ReadRecord(benchmark::State &state)
{
    const int count = static_cast<int>(state.range(0));
    d_strings *v = init_d_strings(16);
    for (int i = 0; i < count; i++)
        d_strings_add_str(v, ("word" + std::to_string(i)).c_str());
    // tmpfile gives an unnamed stream open for both writing and reading, which is deleted when it
    // is closed.
    FILE *file = tmpfile();
    write_d_strings(file, v);
    // The record is the first thing written to the stream, so the position after writing is its
    // length in bytes. It must be taken before the loop moves the position.
    long size = ftell(file);
    d_strings *target = init_d_strings(16);
    for (auto _ : state) {
        // Each read leaves the position after the record; without going back to the start, the
        // next iteration would find no record to read.
        rewind(file);
        benchmark::DoNotOptimize(read_d_strings(target, file));
    }
    state.SetBytesProcessed(state.iterations() * size);
    rm_d_strings(target, 0);
    rm_d_strings(v, 0);
    fclose(file);
}
BENCHMARK(BM_ReadRecord)->Arg(100000);

static void BM_LongListSetPushAndDump(benchmark::State &state)
{
    const int pushes = static_cast<int>(state.range(0));
    const uint32_t lists = 1000;
    dl_tab *out = init_dl_tab(64);
    for (auto _ : state) {
        long_list_set *set = init_long_list_set(1024, 1);
        for (int i = 0; i < pushes; i++)
            push_cell_long_list_set(set, static_cast<uint32_t>(i * 7919) % lists, i);
        // The dumps' return values are summed and the sum handed to DoNotOptimize, so that every
        // dump has a visible use. The one output table serves all lists and iterations.
        uint64_t total = 0;
        for (uint32_t list = 0; list < lists; list++)
            total += dump_list_long_list_set(out, list, set);
        benchmark::DoNotOptimize(total);
        rm_long_list_set(set);
    }
    // Only pushes are counted as items, although the time also covers creating, dumping and
    // freeing the set.
    state.SetItemsProcessed(state.iterations() * pushes);
    free_dl_tab(out);
}
BENCHMARK(BM_LongListSetPushAndDump)->Arg(1000000);
