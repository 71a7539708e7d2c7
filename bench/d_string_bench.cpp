// Throughput of the growable string's hot paths: building text by appends (plain,
// fast and byte by byte) and formatting into a reused string.
#include <benchmark/benchmark.h>

#include <string>

#include "qvstd/d_string.h"

// Each benchmark takes its size from the registered Arg and reports bytes or items per second. The
// append benchmarks create, fill and free a string inside the timed loop, so allocation, growth
// and release are part of their figures. The two benchmarks that overwrite one string with
// sprintf_d_string create it before the loop instead, so after the first pass they time formatting
// into a string that has already held the same text. Handing the buffer to DoNotOptimize makes the
// result count as used.
static void BM_StrcatWords(benchmark::State &state)
{
    const int words = static_cast<int>(state.range(0));
    for (auto _ : state) {
        d_string *s = init_d_string(0);
        for (int i = 0; i < words; i++)
            strcat_d_string(s, "word ");
        benchmark::DoNotOptimize(s->buff);
        free_d_string(s);
    }
    // 5 is the length of "word " without its NUL, so 1000 words count as 5000 bytes per iteration.
    state.SetBytesProcessed(state.iterations() * words * 5);
}
BENCHMARK(BM_StrcatWords)->Arg(1000)->Arg(20000);   // searches the first NUL: quadratic by design

static void BM_FastStrcatWords(benchmark::State &state)
{
    const int words = static_cast<int>(state.range(0));
    for (auto _ : state) {
        d_string *s = init_d_string(0);
        for (int i = 0; i < words; i++)
            fast_strcat_d_string(s, "word ");
        benchmark::DoNotOptimize(s->buff);
        free_d_string(s);
    }
    state.SetBytesProcessed(state.iterations() * words * 5);
}
// The 1000-word size is shared with BM_StrcatWords, so the two append calls can be compared on the
// same 5000 bytes.
BENCHMARK(BM_FastStrcatWords)->Arg(1000)->Arg(100000);

static void BM_AddChar(benchmark::State &state)
{
    const int bytes = static_cast<int>(state.range(0));
    for (auto _ : state) {
        d_string *s = init_d_string(0);
        // Cycles through a to z (i = 27 gives 'b'), so no NUL byte is ever appended.
        for (int i = 0; i < bytes; i++)
            d_string_add_char(s, 'a' + i % 26);
        benchmark::DoNotOptimize(s->buff);
        free_d_string(s);
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_AddChar)->Arg(1000)->Arg(1000000);

// A scratch string reused in a loop, as the protocol writers do.
static void BM_SprintfReused(benchmark::State &state)
{
    d_string *s = init_d_string(100);
    // The Arg is the length of the %s text. The rest of the formatted line takes 26 characters, so
    // the results are 34 and 4026 characters long, one below and one far above the 100 given to
    // init_d_string.
    const std::string name(static_cast<size_t>(state.range(0)), 'n');
    for (auto _ : state) {
        sprintf_d_string(s, "id=%d name=%s score=%.3f", 12345, name.c_str(), 0.75);
        benchmark::DoNotOptimize(s->buff);
    }
    state.SetItemsProcessed(state.iterations());
    free_d_string(s);
}
BENCHMARK(BM_SprintfReused)->Arg(8)->Arg(4000);

static void BM_AppendSprintfLines(benchmark::State &state)
{
    const int lines = static_cast<int>(state.range(0));
    for (auto _ : state) {
        d_string *s = init_d_string(0);
        // Line length varies with i because %g drops trailing zeros: i = 3 appends "doc=3", a tab,
        // "score=1.5" and a newline.
        for (int i = 0; i < lines; i++)
            append_sprintf_d_string(s, "doc=%d\tscore=%g\n", i, i * 0.5);
        benchmark::DoNotOptimize(s->buff);
        free_d_string(s);
    }
    state.SetItemsProcessed(state.iterations() * lines);
}
BENCHMARK(BM_AppendSprintfLines)->Arg(1000);

// The retry path: a conversion whose text exceeds the estimate.
static void BM_SprintfLongFloat(benchmark::State &state)
{
    d_string *s = init_d_string(0);
    for (auto _ : state) {
        // 1e300 printed with %f has 301 digits before the point and six after it, 308 characters
        // from a two-character format.
        sprintf_d_string(s, "%f", 1e300);
        benchmark::DoNotOptimize(s->buff);
    }
    state.SetItemsProcessed(state.iterations());
    free_d_string(s);
}
BENCHMARK(BM_SprintfLongFloat);
