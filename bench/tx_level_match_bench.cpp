// The matching call with a warm engine: one level pattern over a text of n words, with the
// text automaton (level data), without it (tokenizer only) and as a grammar pattern whose
// every match is parsed and analysed; words and bytes per second and the allocations per call. No peer library is run: none matches over this automaton.
#include <benchmark/benchmark.h>

#include <string>

#include "counting_alloc.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvltk/qvltk_kinds.h"
#include "qvtcat/tests/tx_level_sample.h"
#include "qvtcat/tx/tx_context.h"
#include "qvtcat/tx/tx_data.h"
#include "qvtcat/tx/tx_engine.h"
#include "qvtcat/tx/tx_match.h"
#include "qvtcat/tx/tx_result.h"
#include "qvtkzo/qvtkzo_kinds.h"

namespace {

enum class sample { levels, no_levels, grammar };

tx_data *make_data(sample kind)
{
    register_qvfs_kinds();
    register_qvtkzo_kinds();
    register_qvltk_kinds();
    return kind == sample::grammar ? tx_level_sample::go_grammar_data() : tx_level_sample::go_data(kind == sample::levels);
}

std::string text_of(uint32_t words)
{
    const char *pool[] = {"we", "went", "to", "new", "york", "and", "then", "home"};
    std::string text;
    for (uint32_t w = 0; w < words; w++)
        text += std::string(pool[w % 8]) + (w + 1 < words ? " " : "");
    return text;
}

void run(benchmark::State &state, sample kind)
{
    const auto words = static_cast<uint32_t>(state.range(0));
    tx_data *data = make_data(kind);
    tx_engine *engine = init_tx_engine();
    tx_result *result = init_tx_result();
    tx_context *context = init_tx_context();
    const std::string text = text_of(words);
    match_analyze_tx_new(result, text.c_str(), data, context, engine, nullptr);
    match_analyze_tx_new(result, text.c_str(), data, context, engine, nullptr);
    qv_bench::start_counting_allocations();
    for (auto _ : state)
        benchmark::DoNotOptimize(match_analyze_tx_new(result, text.c_str(), data, context, engine, nullptr));
    qv_bench::stop_counting_allocations(state, "allocs/call");
    const double calls = static_cast<double>(state.iterations());
    state.counters["words/s"] = benchmark::Counter(words * calls, benchmark::Counter::kIsRate);
    state.counters["MB/s"] =
        benchmark::Counter(static_cast<double>(text.size()) * calls / 1e6, benchmark::Counter::kIsRate);
    rm_tx_context(context, 0);
    rm_tx_result(result, 0);
    rm_tx_engine(engine, 0);
    rm_tx_data(data, 0);
}

void BM_match_with_levels(benchmark::State &state) { run(state, sample::levels); }
void BM_match_without_levels(benchmark::State &state) { run(state, sample::no_levels); }
void BM_match_grammar_analyses(benchmark::State &state) { run(state, sample::grammar); }
BENCHMARK(BM_match_with_levels)->Arg(20)->Arg(400);
BENCHMARK(BM_match_without_levels)->Arg(20)->Arg(400);
BENCHMARK(BM_match_grammar_analyses)->Arg(20)->Arg(400);

}   // namespace
