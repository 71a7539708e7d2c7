// Building light concepts from 1,000 regular expressions (wamerican words, each with an
// optional plural, spread over 100 concepts) and 1,000 phrases: the union automaton is the
// product of every expression, one after the other. Counters: the expressions, the
// automaton's states, the stored record's bytes and the peak resident memory the build
// added. A second benchmark extracts from a text of those words. No Debian package builds
// or matches this structure (it is this system's own), so figures stand alone.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench_support.h"
#include "qvfs/core/fso.h"
#include "qvtcat/light_concepts/light_concepts.h"
#include "qvtcat/light_concepts/light_concepts_build.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

constexpr size_t kEntries = 1000;

// Words of letters only, so that each is a plain expression and a one-token phrase.
std::vector<std::string> plain_words()
{
    std::vector<std::string> words;
    for (const std::string &w : qv_bench::american_words()) {
        bool plain = w.size() > 2;
        for (char c : w)
            plain = plain && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'));
        if (plain)
            words.push_back(w);
    }
    return words;
}

light_concepts *build(const std::vector<std::string> &words, tokenizer_o *tk)
{
    light_concepts_builder *b = init_light_concepts_builder();
    light_concepts_builder_engine *e = init_light_concepts_builder_engine();
    set_tkzo_light_concepts_builder(b, tk);
    for (size_t i = 0; i < kEntries && i < words.size(); i++) {
        const std::string name = "concept" + std::to_string(i % 100);
        add_regex_entry_light_concepts_builder(b, name.c_str(), (words[i] + "s?").c_str());
        add_classifier_entry_light_concepts_builder(b, name.c_str(), words[words.size() - 1 - i].c_str());
    }
    light_concepts *lc = build_from_builder_light_concepts(b, e);
    rm_light_concepts_builder_engine(e, 0);
    rm_light_concepts_builder(b, 0);
    return lc;
}

uint64_t record_bytes(const light_concepts *lc)
{
    FILE *f = tmpfile();
    if (f == nullptr)
        return 0;
    write_light_concepts(f, lc);
    const long size = ftell(f);
    fclose(f);
    return size < 0 ? 0 : static_cast<uint64_t>(size);
}

// The words of both benchmarks and the letters tokenizer; false (the state told) when the
// word list is missing.
bool prepare(benchmark::State &state, std::vector<std::string> *words, tokenizer_o **tk)
{
    *words = plain_words();
    if (words->size() < 2 * kEntries) {
        state.SkipWithError("wamerican is not installed");
        return false;
    }
    *tk = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[A-Za-z]"));
    add_count_tokenizer_o(*tk);
    return true;
}

void BM_BuildOneThousandExpressions(benchmark::State &state)
{
    std::vector<std::string> words;
    tokenizer_o *tk = nullptr;
    if (!prepare(state, &words, &tk))
        return;
    const uint64_t before_kb = qv_bench::proc_status_kb("VmRSS");
    uint64_t states = 0, bytes = 0;
    for (auto _ : state) {
        light_concepts *lc = build(words, tk);
        if (lc == nullptr) {
            state.SkipWithError("the build failed");
            break;
        }
        states = nbStates_fsobject(lc->expressions);
        state.PauseTiming();
        bytes = record_bytes(lc);
        state.ResumeTiming();
        rm_light_concepts(lc, 0);
    }
    state.counters["expressions"] = static_cast<double>(kEntries);
    state.counters["states"] = static_cast<double>(states);
    state.counters["record_bytes"] = static_cast<double>(bytes);
    state.counters["peak_added_kb"] = static_cast<double>(qv_bench::proc_status_kb("VmHWM") - before_kb);
    rm_tokenizer_o(tk, 0);
}
BENCHMARK(BM_BuildOneThousandExpressions)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ExtractFromWords(benchmark::State &state)
{
    std::vector<std::string> words;
    tokenizer_o *tk = nullptr;
    if (!prepare(state, &words, &tk))
        return;
    light_concepts *lc = build(words, tk);
    std::string text;
    for (size_t i = 0; i < 200; i++)
        text += (i % 2 ? words[words.size() - 1 - i * 5] : words[i * 5] + "s") + " and ";
    light_concepts_results *r = init_light_concepts_results();
    light_concepts_engine *e = init_light_concepts_engine();
    uint64_t rows = 0;
    for (auto _ : state) {
        extract_light_concepts(r, text.c_str(), lc, e, 0);
        rows = r->nb_matches;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.counters["rows"] = static_cast<double>(rows);
    rm_light_concepts_engine(e, 0);
    rm_light_concepts_results(r, 0);
    rm_light_concepts(lc, 0);
    rm_tokenizer_o(tk, 0);
}
BENCHMARK(BM_ExtractFromWords)->Unit(benchmark::kMicrosecond);

}  // namespace
