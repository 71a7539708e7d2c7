// Fact rule search and selection per sentence with a warm scratch engine: sentences/s on
// lattices of growing ambiguity, every word carrying 1, 2, 4 or 8 analyses, over the two
// purchase rules (24 words: "PERSON r_buy :NN" eight times). The search follows every
// path, so its work grows with the square of the analyses for these two-step rules and
// with their power for longer ones; matches per sentence are printed beside the rate to
// show where the time turns. The whole of extract_lei (sentence splitting, word layer,
// light concepts, rules, selection) is timed beside it over 20 sentences of 1, 4 or 16
// "ann buys milk" triples each. No Debian package searches such lattices: figures only.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "qvfs/algo/qvfs_kinds.h"
#include "qvltk/qvltk_kinds.h"
#include "qvmrph/qvmrph_kinds.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtcat/lei/lei_d.h"
#include "qvtcat/lei/lei_extract.h"
#include "qvtcat/lei/lei_fs_matches.h"
#include "qvtcat/lei/lei_result.h"
#include "qvtcat/tests/lei_extract_fixture.h"

namespace {

constexpr uint32_t kTriples = 8;

void build(tei *lattice, uint32_t width)
{
    const char *labels[3] = {"PERSON", "r_buy", ":NN"};
    for (uint32_t w = 0; w < 3 * kTriples; w++)
        for (uint32_t k = 0; k < width; k++)
            lei_extract_fixture::add_item(lattice, labels[w % 3], w, w + 1);
}

void BM_rule_search(benchmark::State &state)
{
    register_qvfs_kinds();
    const auto width = static_cast<uint32_t>(state.range(0));
    lei *engine = lei_extract_fixture::rules_engine();
    lei_engine *scratch = init_lei_engine();
    lei_context *options = init_lei_context(0);
    lei_result *result = init_lei_result();
    uint64_t matches = 0;
    for (auto _ : state) {
        tei *lattice = lei_extract_fixture::fresh_lattice(engine, scratch);
        build(lattice, width);
        apply_fso_rules_lei(lattice, engine, 0, scratch);
        clear_lei_result(result);
        flush_relations_tei(result, lattice, engine, options, scratch);
        matches = scratch->fs_matches->nb_matches;
        benchmark::DoNotOptimize(result->nb_facts);
    }
    state.counters["sentences/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["matches"] = static_cast<double>(matches);
    rm_lei_result(result, 0);
    rm_lei_context(options, 0);
    rm_lei_engine(scratch, engine, 0);
    rm_lei(engine, 0);
}
BENCHMARK(BM_rule_search)->Arg(1)->Arg(2)->Arg(4)->Arg(8);

void BM_extract_text(benchmark::State &state)
{
    register_qvtkzo_kinds();
    register_qvfs_kinds();
    register_qvltk_kinds();
    register_qvmrph_kinds();
    constexpr uint32_t kSentences = 20;
    const auto triples = static_cast<uint32_t>(state.range(0));
    std::string text;
    for (uint32_t s = 0; s < kSentences; s++) {
        for (uint32_t t = 0; t < triples; t++)
            text += "ann buys milk ";
        text += ". ";
    }
    lei *engine = lei_extract_fixture::text_engine();
    lei_engine *scratch = init_lei_engine();
    lei_context *options = init_lei_context(0);
    lei_result *result = init_lei_result();
    for (auto _ : state) {
        extract_lei(result, text.c_str(), engine, options, scratch);
        benchmark::DoNotOptimize(result->nb_facts);
    }
    state.counters["sentences/s"] = benchmark::Counter(static_cast<double>(state.iterations() * kSentences),
                                                       benchmark::Counter::kIsRate);
    state.counters["facts"] = static_cast<double>(result->nb_facts);
    rm_lei_result(result, 0);
    rm_lei_context(options, 0);
    rm_lei_engine(scratch, engine, 0);
    rm_lei(engine, 0);
}
BENCHMARK(BM_extract_text)->Arg(1)->Arg(4)->Arg(16);

}  // namespace
