// Multi-language query stemming, phrases per second: phrases of 2 to 4 words, half from
// wamerican and half from wfrench, each word identified among the two lists by a word-list
// identifier, the phrase given to the stemmer of its language (each word its own root).
// Beside it, the same phrases straight through the one stemmer of their known language: the
// ratio is what choosing the language costs, with a tokenizer per stemmer and with one
// tokenizer for both. The allocator's counters show what a phrase allocates once warmed up.
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "american_mdic.h"
#include "bench_support.h"
#include "counting_alloc.h"
#include "qvcl/qvcl_kinds.h"
#include "qvltk/tests/language_id_words.h"
#include "qvtcat/multi_stemming_queries/multi_stemming_queries.h"
#include "qvtcat/stemming_queries/stemming_queries.h"
#include "qvtcat/tests/stemming_queries_sample.h"

namespace {

constexpr size_t kPhrases = 20000;

struct inputs {
    multi_stemming_queries *multi = nullptr;
    multi_stemming_queries *sharing = nullptr;   // the same dictionaries, one tokenizer for both
    stemming_queries_context *context = nullptr;
    std::vector<std::string> phrases;
    std::vector<const stemming_queries *> known;   // the stemmer of each phrase's language
    inputs()
    {
        const char *const lists[] = {"american-english", "french"};
        std::vector<std::string> words[2];
        for (int l = 0; l < 2; l++)
            words[l] = qv_bench::sorted_debian_words(lists[l]);
        if (words[0].empty() || words[1].empty() || register_qvcl_kinds() != 1)
            return;
        stemming_queries *stemmers[2] = {nullptr, nullptr}, *sharing_stemmers[2] = {nullptr, nullptr};
        tokenizer_o *shared_tk = stemming_queries_test::make_tokenizer();
        for (int l = 0; l < 2; l++) {
            mdic *md = qv_bench::american_mdic(words[l]);
            tokenizer_o *tk = stemming_queries_test::make_tokenizer();
            if (md == nullptr || tk == nullptr || shared_tk == nullptr)
                return;
            stemmers[l] = build_stemming_queries(md, tk, nullptr);
            sharing_stemmers[l] = build_stemming_queries(md, shared_tk, nullptr);
        }
        language_id *lid = lid_words::build_identifier({{2, words[0]}, {3, words[1]}});
        if (lid == nullptr || stemmers[0] == nullptr || stemmers[1] == nullptr || sharing_stemmers[0] == nullptr ||
            sharing_stemmers[1] == nullptr)
            return;
        multi = build_multi_stemming_queries(2, "english\0french", stemmers, lid);
        sharing = build_multi_stemming_queries(2, "english\0french", sharing_stemmers, lid);
        context = init_stemming_queries_context();
        std::mt19937 random(1);
        for (size_t p = 0; p < kPhrases; p++) {
            const int l = static_cast<int>(p % 2);
            const size_t n = 2 + random() % 3;
            std::string phrase;
            for (size_t k = 0; k < n;) {
                const std::string &w = words[l][random() % words[l].size()];
                if (w.find_first_of("\"+-:/@") != std::string::npos)   // refused query syntax
                    continue;
                phrase += (k++ == 0 ? "" : " ") + w;
            }
            phrases.push_back(phrase);
            known.push_back(stemmers[l]);
        }
    }
};

inputs &shared_inputs()
{
    static inputs in;
    return in;
}

void run_multi(benchmark::State &state, multi_stemming_queries *inputs::*which)
{
    inputs &in = shared_inputs();
    if (in.*which == nullptr || in.context == nullptr) {
        state.SkipWithError("the word lists are missing (scripts/deps.sh installs them)");
        return;
    }
    stemming_queries_test::result_tables out;
    auto lookup = [&](const std::string &p) {
        return lookup_multi_stemming_queries(out.starts, out.ends, out.markers, out.offsets, out.texts, p.c_str(),
                                             in.*which, in.context);
    };
    for (const std::string &p : in.phrases)   // warm-up: tables and scratch at full size
        lookup(p);
    qv_bench::start_counting_allocations();
    qv_bench::run_lookups(state, in.phrases, lookup);
    qv_bench::stop_counting_allocations(state, "allocations_per_phrase");
}

// Each stemmer with a tokenizer of its own, as a read file has them.
void BM_MultiStemmingQueries(benchmark::State &state) { run_multi(state, &inputs::multi); }
BENCHMARK(BM_MultiStemmingQueries);

// Both stemmers cutting with one tokenizer: the token record of the choice serves the stemmer.
void BM_MultiStemmingQueriesOneTokenizer(benchmark::State &state) { run_multi(state, &inputs::sharing); }
BENCHMARK(BM_MultiStemmingQueriesOneTokenizer);

void BM_KnownLanguageStemming(benchmark::State &state)
{
    inputs &in = shared_inputs();
    if (in.multi == nullptr || in.context == nullptr) {
        state.SkipWithError("the word lists are missing (scripts/deps.sh installs them)");
        return;
    }
    stemming_queries_test::result_tables out;
    for (size_t i = 0; i < in.phrases.size(); i++)
        out.stem(in.phrases[i].c_str(), in.known[i], in.context);
    qv_bench::start_counting_allocations();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(out.stem(in.phrases[i].c_str(), in.known[i], in.context));
        if (++i == in.phrases.size())
            i = 0;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    qv_bench::stop_counting_allocations(state, "allocations_per_phrase");
}
BENCHMARK(BM_KnownLanguageStemming);

// How many phrases went to the stemmer of their own list, printed before the timings.
bool check_phrases()
{
    inputs &in = shared_inputs();
    if (in.multi == nullptr)
        return true;
    stemming_queries_test::result_tables out;
    size_t stemmed = 0, same = 0;
    for (size_t p = 0; p < in.phrases.size(); p++) {
        const char *phrase = in.phrases[p].c_str();
        const uint32_t n = lookup_multi_stemming_queries(out.starts, out.ends, out.markers, out.offsets, out.texts,
                                                         phrase, in.multi, in.context);
        stemmed += n > 0 ? 1 : 0;
        same += n > 0 && n == out.stem(phrase, in.known[p], in.context) ? 1 : 0;
    }
    printf("phrases %zu: %zu stemmed after the language choice, %zu of them as their own list's stemmer does\n",
           in.phrases.size(), stemmed, same);
    return stemmed > 0;
}

}  // namespace

int main(int argc, char **argv)
{
    if (!check_phrases()) {
        fprintf(stderr, "no phrase was stemmed\n");
        return 1;
    }
    return qv_bench::run_with_ratios(
        argc, argv, "Time of the known language's stemmer / time with the language choice (below 1: its cost):",
        {{"query phrase with its language chosen (stemmer of its known language)", "BM_MultiStemmingQueries",
          "BM_KnownLanguageStemming"},
         {"the same, both stemmers cutting with one tokenizer", "BM_MultiStemmingQueriesOneTokenizer",
          "BM_KnownLanguageStemming"}});
}
