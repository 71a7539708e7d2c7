// Sentence cutting of UCS-2 text (units per second, with and without the final marks) and
// the grammar matches' choice: candidates per second through the match ranker and the match
// selector over sentences of overlapping candidates. No Debian package chooses among grammar
// matches this way. ICU's sentence break iterator cuts UTF-16 text by the Unicode rules, not
// by these final marks, so it is not timed beside the cutting: figures only.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "qvcjk/match_ranker.h"
#include "qvcjk/match_selector.h"
#include "qvcjk/u_sentence_tkzo.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"

namespace {

// Sentences of mixed Latin and CJK text with decimal points, of about 60 units each.
std::u16string sample_text(size_t sentences)
{
    const std::u16string parts[] = {u"The price rose by 3.5 percent today", u"\u65E5\u672C\u8A9E\u306E\u6587\u3002",
                                    u"Did it", u"\u4E2D\u6587\u53E5\u5B50\uFF01", u"A long clause, then another one."};
    std::u16string text;
    for (size_t i = 0; i < sentences; i++)
        text += parts[i % 5] + (i % 5 == 2 ? u"? " : u" ");
    return text;
}

void BM_CutSentences(benchmark::State &state)
{
    const std::u16string text = sample_text(static_cast<size_t>(state.range(0)));
    const auto *units = reinterpret_cast<const uint16_t *>(text.c_str());
    const bool keep_marks = state.range(1) != 0;
    u_sentence_token *token = init_u_sentence_token();
    for (auto _ : state) {
        uint32_t n = 0;
        u_sentence_token *t = keep_marks ? first_u_sentence_token_with_separator(token, units, nullptr)
                                         : first_u_sentence_token(token, units, nullptr);
        while (t != nullptr) {
            n++;
            t = keep_marks ? next_u_sentence_token_with_separator(token, units, nullptr)
                           : next_u_sentence_token(token, units, nullptr);
        }
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(text.size()));
    state.SetLabel("units");
    rm_u_sentence_token(token, 0);
}
BENCHMARK(BM_CutSentences)->Args({1000, 0})->Args({1000, 1});

// For a sentence of n tokens, every one-, two- and three-token candidate, each offered twice
// as the grammar search reaches it along two paths.
struct candidate {
    uint32_t start, end;
    std::string text;
};
std::vector<candidate> sentence_candidates(uint32_t tokens)
{
    std::vector<candidate> all;
    for (uint32_t start = 0; start < tokens; start++)
        for (uint32_t length = 1; length <= 3 && start + length <= tokens; length++) {
            std::string text;
            for (uint32_t k = 0; k < length; k++)
                text += "w" + std::to_string((start + k) % 7) + ":N" + std::to_string(length) + " ";
            all.push_back({start, start + length, text});
        }
    return all;
}

void BM_RankMatches(benchmark::State &state)
{
    const std::vector<candidate> all = sentence_candidates(static_cast<uint32_t>(state.range(0)));
    match_ranker *ranker = init_match_ranker();
    dl_tab *positions = init_dl_tab(64);
    d_strings *analyses = init_d_strings(64);
    for (auto _ : state) {
        clear_match_ranker(ranker);
        for (int twice = 0; twice < 2; twice++)
            for (const candidate &c : all)
                add_match_ranker(ranker, c.start, c.end, c.text.c_str(), 0);
        benchmark::DoNotOptimize(get_best_matches_match_ranker(positions, analyses, ranker));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(2 * all.size()));
    state.SetLabel("candidates");
    free_dl_tab(positions);
    rm_d_strings(analyses, 0);
    free_match_ranker(ranker);
}
BENCHMARK(BM_RankMatches)->Arg(30)->Arg(300);

void BM_SelectMatches(benchmark::State &state)
{
    const std::vector<candidate> all = sentence_candidates(static_cast<uint32_t>(state.range(0)));
    match_selector *selector = init_match_selector();
    dl_tab *starts = init_dl_tab(64), *lasts = init_dl_tab(64);
    d_strings *infos = init_d_strings(64);
    for (auto _ : state) {
        clear_match_selector(selector);
        for (const candidate &c : all)
            add_match_selector(selector, c.start, c.end, c.text.c_str());
        benchmark::DoNotOptimize(get_best_matches_match_selector(starts, lasts, infos, selector));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(all.size()));
    state.SetLabel("candidates");
    free_dl_tab(starts);
    free_dl_tab(lasts);
    rm_d_strings(infos, 0);
    free_match_selector(selector);
}
BENCHMARK(BM_SelectMatches)->Arg(30)->Arg(300);

}   // namespace
