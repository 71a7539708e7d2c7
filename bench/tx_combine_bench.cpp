// Combining pattern files: interning expression-line sets (found by content hash, so the
// cost per call stays flat as the table grows), and a whole regex combination of n
// expressions through the external sort, the typed union and the final minimisation.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "qvcl/huf_hash_string.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvltk/fpat.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/qv_diag.h"
#include "qvstd/temp_files.h"
#include "qvtcat/tx/tx_combine.h"
#include "qvtcat/tx/tx_data.h"
#include "zade/hash_string.h"

namespace {

void quiet()
{
    set_qv_diag_sink([](uint32_t kind, const char *text, size_t length) {
        if (kind != QV_DIAG_PROGRESS)
            default_qv_diag_sink(kind, text, length);
    });
    set_trace_build_classifier(0);
}

// Looks up each of the rows again in a table of state.range(0) rows.
void BM_RegexSetLookup(benchmark::State &state)
{
    const auto rows = static_cast<uint32_t>(state.range(0));
    tx_regex_sets *sets = init_tx_regex_sets();
    for (uint32_t i = 0; i < rows; i++) {
        const uint32_t list[] = {i, i + 7, TX_LIST_END};
        get_regex_set_id(sets, list);
    }
    uint32_t i = 0;
    for (auto _ : state) {
        const uint32_t list[] = {i, i + 7, TX_LIST_END};
        benchmark::DoNotOptimize(get_regex_set_id(sets, list));
        i = i + 1 == rows ? 0 : i + 1;
    }
    free_tx_regex_sets(sets);
}
BENCHMARK(BM_RegexSetLookup)->Arg(1000)->Arg(100000);

// n expressions of one pattern file ("w<i>[0-9]+,v<i>"), combined into one matcher.
void BM_CombineRegex(benchmark::State &state)
{
    quiet();
    register_qvfs_kinds();
    const auto n = static_cast<int>(state.range(0));
    d_string *name = init_d_string(64), *work = init_d_string(64);
    const char *dir = qv_tempdir(name);
    const char *run = qv_tempdir(work);
    const std::string path = std::string(dir) + "/expressions.txt";
    FILE *f = fopen(path.c_str(), "wb");
    for (int i = 0; i < n; i++)
        fprintf(f, "w%d[0-9]+,v%d\n", i, i);
    fclose(f);
    d_strings *files = init_d_strings(1);
    d_strings_add_str(files, path.c_str());
    hash_string *patterns = init_hash_string(4, 1);
    add_elt_hash_string(patterns, path.c_str(), 1);
    for (auto _ : state) {
        fpat *m = combine_with_info_regex_from_files(run, files, patterns, 1, 0);
        if (m == nullptr)
            state.SkipWithError("no matcher");
        rm_fpat(m, 0);
    }
    state.counters["expressions/s"] = benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate);
    rm_hash_string(patterns, 0);
    rm_d_strings(files, 0);
    qv_remove_tempdir(run);
    qv_remove_tempdir(dir);
    free_d_string(work);
    free_d_string(name);
}
BENCHMARK(BM_CombineRegex)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
