// Concept extraction with a warm engine: documents/s and MB/s per thread over plain text,
// HTML and XML (one field read), with 1,000 and about 100,000 concepts from the wamerican
// word list (the word-list extractor). No Debian package extracts concepts this way, so the
// reference printed beside each case is the matcher alone (match_analyze_tx_new) on the
// same body: what extraction adds is the body, selection and the result.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "counting_alloc.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvstd/d_string.h"
#include "qvtcat/concepts/concepts.h"
#include "qvtcat/concepts/concepts_context.h"
#include "qvtcat/concepts/concepts_engine.h"
#include "qvtcat/concepts/concepts_extract.h"
#include "qvtcat/tests/concepts_word_list.h"
#include "qvtcat/tx/tx_engine.h"
#include "qvtcat/tx/tx_match.h"
#include "qvtcat/tx/tx_result.h"
#include "qvtkzo/qvtkzo_kinds.h"

namespace {

// The first n words of the list, one concept a line.
const concepts *extractor_of(size_t n)
{
    static std::vector<std::pair<size_t, concepts *>> made;
    for (const auto &[size, c] : made)
        if (size == n)
            return c;
    register_qvfs_kinds();
    register_qvtkzo_kinds();
    const std::string list = qv_bench::american_word_lines(n);
    concepts *c = concepts_word_list::make_extractor(list.data(), list.size());
    made.emplace_back(n, c);
    return c;
}

// About 2 KB of words, one in eight a concept of the list, the rest common words.
std::string words_text(size_t concepts_size)
{
    const std::vector<std::string> &words = qv_bench::american_words();
    const char *filler[] = {"the", "of", "and", "to", "in", "was", "for", "with"};
    std::mt19937 random(7);
    std::string text;
    while (text.size() < 2000) {
        if (random() % 8 == 0)
            text += words[random() % std::min(concepts_size, words.size())];
        else
            text += filler[random() % 8];
        text += random() % 12 == 0 ? ". " : " ";
    }
    return text;
}

std::string document(int format, size_t concepts_size)
{
    const std::string text = words_text(concepts_size);
    if (format == 1)
        return "<html><head><title>t</title></head><body><p>" + text + "</p><p><b>bold</b> end</p></body></html>";
    if (format == 2)
        return "<?xml version=\"1.0\"?><doc><title>a title</title><body>" + text + "</body></doc>";
    return text;
}

void run(benchmark::State &state, bool matcher_only)
{
    const int format = static_cast<int>(state.range(0));
    const auto size = static_cast<size_t>(state.range(1));
    const concepts *extractor = extractor_of(size);
    if (extractor == nullptr) {
        state.SkipWithError("the word-list extractor could not be built");
        return;
    }
    concepts_context *options = init_concepts_context();
    const char *names[] = {"text", "html", "xml"};
    set_format_concepts_context(options, names[format]);
    if (format == 2) {
        options->all_fields = 0;
        set_field_concepts_context(options, "body");
    }
    concepts_engine *engine = init_concepts_engine();
    concepts_result *result = init_concepts_result(extractor);
    const std::string doc = document(format, size);
    d_string *body = init_d_string(doc.size());
    parse_body_for_concepts(body, doc.c_str(), options, engine);
    auto once = [&] {
        if (matcher_only)
            return match_analyze_tx_new(result->tx_result, get_buff_d_string(body), extractor->tx,
                                        options->tx_options, engine->tx_engine, nullptr);
        return extract_concepts(result, doc.c_str(), extractor, options, engine);
    };
    once();
    once();
    qv_bench::start_counting_allocations();
    for (auto _ : state)
        benchmark::DoNotOptimize(once());
    qv_bench::stop_counting_allocations(state, "allocs/call");
    const double calls = static_cast<double>(state.iterations());
    state.counters["docs/s"] = benchmark::Counter(calls, benchmark::Counter::kIsRate);
    state.counters["MB/s"] =
        benchmark::Counter(static_cast<double>(doc.size()) * calls / 1e6, benchmark::Counter::kIsRate);
    free_d_string(body);
    rm_concepts_result(result, 0);
    rm_concepts_engine(engine, 0);
    rm_concepts_context(options, 0);
}

void BM_extract_concepts(benchmark::State &state) { run(state, false); }
void BM_matcher_alone(benchmark::State &state) { run(state, true); }
// (format: 0 text, 1 HTML, 2 XML; concepts)
BENCHMARK(BM_extract_concepts)->ArgsProduct({{0, 1, 2}, {1000, 100000}});
BENCHMARK(BM_matcher_alone)->ArgsProduct({{0, 1, 2}, {1000, 100000}});

}   // namespace
