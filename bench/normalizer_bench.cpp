// The normaliser with a warm engine: rewriting one phrase, and grepping a line of phrases;
// calls and bytes per second and the allocations per call. No peer library is run yet:
// OpenFst (libfst-dev, a peer of the automaton benchmarks) could compose a token chain with
// such a transducer, but nothing here hands it the same token alphabet and texts.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "counting_alloc.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvtag/bup_rtn/tag_engine.h"
#include "qvtcat/normalizer/normalizer.h"
#include "qvtcat/tests/normalizer_sample.h"

namespace {

void BM_rewrite(benchmark::State &state)
{
    normalizer_test::register_sample_kinds();
    normalizer *n = normalizer_test::make(state.range(0) != 0, 1);
    tag_engine *engine = init_tag_engine();
    d_string *out = init_d_string(64);
    const char *text = "dec 10 1998";
    normalize_str_normalizer(out, text, n, engine);
    qv_bench::start_counting_allocations();
    for (auto _ : state)
        benchmark::DoNotOptimize(normalize_str_normalizer(out, text, n, engine));
    qv_bench::stop_counting_allocations(state, "allocs/call");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(strlen(text)));
    free_d_string(out);
    rm_tag_engine(engine, 0);
    rm_normalizer(n, 0);
}
BENCHMARK(BM_rewrite)->ArgName("compacted")->Arg(0)->Arg(1);

void BM_grep_line(benchmark::State &state)
{
    normalizer_test::register_sample_kinds();
    normalizer *n = normalizer_test::make(true, 1);
    tag_engine *engine = init_tag_engine();
    dl_tab *matches = init_dl_tab(64);
    std::string line;
    for (int64_t i = 0; i < state.range(0); i++)
        line += i % 2 == 0 ? "on dec 10 1998 " : "or jan the end ";
    lgrep_str_normalizer(matches, line.c_str(), n, engine);
    qv_bench::start_counting_allocations();
    for (auto _ : state)
        benchmark::DoNotOptimize(lgrep_str_normalizer(matches, line.c_str(), n, engine));
    qv_bench::stop_counting_allocations(state, "allocs/call");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(line.size()));
    free_dl_tab(matches);
    rm_tag_engine(engine, 0);
    rm_normalizer(n, 0);
}
BENCHMARK(BM_grep_line)->Arg(10)->Arg(200);

}   // namespace
