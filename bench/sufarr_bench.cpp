// Frequent phrases of a collection: the phrase suffix array (sentence cut, word tokenizer,
// normaliser, id append, then the maximal-repeat search) against what a user would write
// without it, since no Debian tool counts repeated word n-grams: a std::unordered_map of
// every n-gram inside each sentence. Both sides start from the same text, over documents
// of English words (wamerican); before timing, the phrases found are checked against the
// map's counts, and the ratio of the two times is printed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "bench_support.h"
#include "qvcjk/phrase_sa.h"
#include "qvcjk/qv_norm.h"
#include "qvltk/sentence_tkzo.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvtkzo/charset_tkize.h"
#include "zade/hash_map.h"
#include "zade/suffarr.h"

namespace {

constexpr uint32_t kMinFrequency = 2;
constexpr uint32_t kMinLength = 2;
constexpr uint32_t kMaxLength = 8;   // the sentences' length: every phrase is in reach

// Sentences of eight words drawn in turn from a small part of the list, so phrases repeat.
std::string sample_document(size_t bytes)
{
    const std::vector<std::string> words = qv_bench::debian_words();
    std::string text;
    if (words.empty())
        return text;
    const size_t pool = words.size() < 2000 ? words.size() : 2000;
    for (size_t i = 0; text.size() < bytes; i++) {
        text += words[(i * 7919 + (i / 64) % 5) % pool];
        text += (i % 8 == 7) ? ". " : " ";
    }
    return text;
}

struct phrase_settings {
    csuffarr *settings = init_csuffarr();
    csuffarr_context *context = init_csuffarr_context();
    phrase_settings()
    {
        set_tkzo_csuffarr(settings, charset_tkize_to_tokenizer_o(create_utf8_charset_tkize()));
        set_stkzo_csuffarr(settings, build_from_config_str_sentence_tkzo(".", nullptr));
        qv_norm *norm = init_qv_norm();
        set_language_qv_norm(norm, QV_NORM_LOWER_ASCII);
        set_qv_norm_csuffarr(settings, norm);
    }
    ~phrase_settings()
    {
        free_csuffarr_context(context);
        free_csuffarr(settings);
    }
};

struct found_phrases {
    dl_tab *starts = init_dl_tab(1024);
    dl_tab *ends = init_dl_tab(1024);
    dl_tab *counts = init_dl_tab(1024);
    ~found_phrases()
    {
        free_dl_tab(starts);
        free_dl_tab(ends);
        free_dl_tab(counts);
    }
};

// Ours: the document into a fresh array, then its frequent phrases; the array is the caller's.
uint32_t suffix_array_phrases(suffarr *array, const std::string &text, const phrase_settings &p, found_phrases &found)
{
    add_document_csuffarr(array, text.c_str(), p.settings, p.context);
    return discover_frequent_phrases_suffarr(found.starts, found.ends, found.counts, array, kMinFrequency, kMinLength,
                                             kMaxLength);
}

// The peer: sentences at ".", words as lowered runs of letters and digits (what the
// tokenizer and normaliser above give for this text), every n-gram counted in a map.
using ngram_map = std::unordered_map<std::string, uint32_t>;
void count_ngrams(ngram_map &counts, const std::string &text)
{
    counts.clear();
    std::vector<std::string> sentence;
    std::string word, phrase;
    auto flush_sentence = [&] {
        for (size_t i = 0; i < sentence.size(); i++) {
            phrase.clear();
            for (size_t j = i; j < sentence.size() && j - i < kMaxLength; j++) {
                if (j > i)
                    phrase += ' ';
                phrase += sentence[j];
                if (j > i)
                    counts[phrase]++;
            }
        }
        sentence.clear();
    };
    for (char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || u >= 128) {
            word += static_cast<char>(std::tolower(u));
            continue;
        }
        if (!word.empty())
            sentence.push_back(word);
        word.clear();
        if (c == '.')
            flush_sentence();
    }
    if (!word.empty())
        sentence.push_back(word);
    flush_sentence();
}

// Empty when both sides agree: every phrase found has the map's count, and the most
// frequent repeated n-gram is as frequent as the most frequent phrase found.
std::string disagreement(const std::string &text)
{
    phrase_settings p;
    found_phrases found;
    suffarr *array = init_suffarr(1024);
    const uint32_t n = suffix_array_phrases(array, text, p, found);
    ngram_map counts;
    count_ngrams(counts, text);
    std::string problem;
    uint32_t peer_top = 0;
    for (const auto &[phrase, count] : counts)
        peer_top = std::max(peer_top, count);
    if (n == 0 || static_cast<uint32_t>(get_at_dl_tab(found.counts, 0)) != peer_top)
        problem = "the most frequent phrase differs";
    const int32_t *ids = get_pointer_dl_tab(array->ids);
    for (uint32_t i = 0; i < n && problem.empty(); i++) {
        std::string phrase;
        for (int32_t k = get_at_dl_tab(found.starts, i); k < get_at_dl_tab(found.ends, i); k++) {
            if (!phrase.empty())
                phrase += ' ';
            phrase += get_key_hash_map(array->dictionary, static_cast<uint32_t>(ids[k]));
        }
        auto it = counts.find(phrase);
        if (it == counts.end() || it->second != static_cast<uint32_t>(get_at_dl_tab(found.counts, i)))
            problem = "the count of \"" + phrase + "\" differs";
    }
    free_suffarr(array);
    return problem;
}

bool usable(benchmark::State &state, const std::string &text)
{
    if (text.empty()) {
        state.SkipWithError("/usr/share/dict/american-english is absent (Debian package wamerican)");
        return false;
    }
    const std::string problem = disagreement(text);
    if (!problem.empty()) {
        state.SkipWithError(problem.c_str());
        return false;
    }
    return true;
}

void BM_SuffixArrayPhrases(benchmark::State &state)
{
    const std::string text = sample_document(static_cast<size_t>(state.range(0)));
    if (!usable(state, text))
        return;
    phrase_settings p;
    found_phrases found;
    for (auto _ : state) {
        suffarr *array = init_suffarr(1024);
        benchmark::DoNotOptimize(suffix_array_phrases(array, text, p, found));
        free_suffarr(array);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_SuffixArrayPhrases)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_NgramMapPhrases(benchmark::State &state)
{
    const std::string text = sample_document(static_cast<size_t>(state.range(0)));
    if (!usable(state, text))
        return;
    ngram_map counts;
    std::vector<std::pair<std::string_view, uint32_t>> frequent;
    for (auto _ : state) {
        count_ngrams(counts, text);
        // The frequent ones, most frequent first, as the suffix array hands them out.
        frequent.clear();
        for (const auto &[phrase, count] : counts)
            if (count >= kMinFrequency)
                frequent.emplace_back(phrase, count);
        std::sort(frequent.begin(), frequent.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
        benchmark::DoNotOptimize(frequent.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_NgramMapPhrases)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}   // namespace

int main(int argc, char **argv)
{
    return qv_bench::run_with_ratios(
        argc, argv, "Map time over ours (above 1: the phrase suffix array is faster):",
        {
            {"frequent phrases, 10 kB", "BM_SuffixArrayPhrases/10000", "BM_NgramMapPhrases/10000"},
            {"frequent phrases, 1 MB", "BM_SuffixArrayPhrases/1000000", "BM_NgramMapPhrases/1000000"},
        });
}
