// Filling sentence records sentence after sentence with the character-set tokenizer: one
// record reused (its token records kept), against a record made and freed per sentence,
// which shows what the reuse saves. Sentences are runs of twenty words of the Debian list.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_support.h"
#include "qvltk/sentence_token.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/tokenizer_o.h"

static const std::vector<std::string> &sentences()
{
    static const std::vector<std::string> out = [] {
        std::vector<std::string> made;
        std::string sentence;
        size_t i = 0;
        for (const std::string &w : qv_bench::american_words()) {
            sentence += w + (++i % 20 == 0 ? "." : " ");
            if (i % 20 == 0) {
                made.push_back(sentence);
                sentence.clear();
            }
        }
        return made;
    }();
    return out;
}

template <bool Reuse>
static void fill(benchmark::State &state)
{
    if (sentences().empty()) {
        state.SkipWithError("the word list is missing (scripts/deps.sh installs it)");
        return;
    }
    register_qvtkzo_kinds();
    tokenizer_o *tk = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[A-Za-z0-9]"));
    sent_info *kept = init_sent_info();
    int64_t words = 0;
    for (auto _ : state) {
        words = 0;
        for (const std::string &s : sentences()) {
            sent_info *si = Reuse ? kept : init_sent_info();
            words += tokenize_to_sent_info(si, s.c_str(), tk);
            benchmark::DoNotOptimize(si_word(si, 0));
            if (!Reuse)
                rm_sent_info(si, tk, 0);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * words);
    rm_sent_info(kept, tk, 0);
    rm_tokenizer_o(tk, 0);
}

static void BM_SentInfoReused(benchmark::State &state) { fill<true>(state); }
static void BM_SentInfoPerSentence(benchmark::State &state) { fill<false>(state); }
BENCHMARK(BM_SentInfoReused);
BENCHMARK(BM_SentInfoPerSentence);
