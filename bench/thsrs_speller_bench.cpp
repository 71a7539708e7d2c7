// The misuse check over sentences already cut into words, as a speller runs it before
// spelling each sentence: sentences of twelve Debian words, every word of a 2,000-word
// homophone table given an alternative, and 2,000 three-word phrases, a third of them
// with an alternative in the middle. Reported as sentences and words per second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench_support.h"
#include "qvcl/classifier.h"
#include "qvfs/algo/p_engine.h"
#include "qvltk/sentence_token.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvthsrs/thesaurus.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"
#include "zedaziz/thsrs_speller/thsrs_speller.h"

namespace {

constexpr size_t kPairs = 2000;
constexpr size_t kSentenceWords = 12;
constexpr size_t kSentences = 2000;

struct Fixture {
    thsrs_speller *ts = nullptr;
    tokenizer_o *tk = nullptr;
    std::vector<sent_info *> sentences;
    uint64_t words = 0;
};

// Letters only, lower case: the words the tokenizer keeps whole.
std::vector<std::string> plain_words()
{
    std::vector<std::string> out;
    for (const std::string &w : qv_bench::american_words()) {
        bool plain = !w.empty();
        for (char c : w)
            plain = plain && c >= 'a' && c <= 'z';
        if (plain)
            out.push_back(w);
    }
    return out;
}

const Fixture &fixture()
{
    static const Fixture made = [] {
        Fixture f;
        const std::vector<std::string> words = plain_words();
        if (words.size() < 2 * kPairs + 100)
            return f;
        set_trace_build_classifier(0);
        thesaurus *th = init_thesaurus();
        for (size_t i = 0; i < kPairs; i++)
            add_word_user_thesaurus(th, (words[2 * i] + "," + words[2 * i + 1]).c_str());
        // Phrases around the alternatives (words 2i + 1) with the words after the pairs.
        std::string phrases;
        for (size_t i = 0; i < kPairs; i++)
            phrases += words[2 * kPairs + i % 97] + "/" + words[2 * i + 1] + "/" + words[2 * kPairs + 1 + i % 89] +
                       ",1\n";
        char path[] = "/tmp/qv_thsrs_speller_bench_XXXXXX";
        const int fd = mkstemp(path);
        if (fd < 0)
            return f;
        FILE *out = fdopen(fd, "w");
        fwrite(phrases.data(), 1, phrases.size(), out);
        fclose(out);
        classifier *cl = build_classifier_with_exact_strings(path, '/', ',', 1);
        unlink(path);
        f.ts = build_thsrs_speller(th, cl);
        f.tk = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[a-z]"));
        std::mt19937 random(7);
        for (size_t s = 0; s < kSentences; s++) {
            std::string text;
            for (size_t w = 0; w < kSentenceWords; w++)
                text += words[random() % words.size()] + " ";
            // A third of the sentences hold a phrase with its homophone in the middle.
            if (s % 3 == 0) {
                const size_t i = random() % kPairs;
                text += words[2 * kPairs + i % 97] + " " + words[2 * i] + " " + words[2 * kPairs + 1 + i % 89];
            }
            sent_info *si = init_sent_info();
            f.words += tokenize_to_sent_info(si, text.c_str(), f.tk);
            f.sentences.push_back(si);
        }
        return f;
    }();
    return made;
}

void BM_CheckMisuse(benchmark::State &state)
{
    const Fixture &f = fixture();
    if (f.ts == nullptr) {
        state.SkipWithError("the word list is missing (scripts/deps.sh installs it)");
        return;
    }
    p_engine *pool = init_p_engine();
    d_string *phrase = init_d_string(64);
    dl_tab *span = init_dl_tab(2);
    int64_t found = 0;
    for (auto _ : state)
        for (const sent_info *si : f.sentences)
            found += check_misuse_thsrs_speller(phrase, span, si, f.ts, pool);
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.sentences.size()));
    const double words = static_cast<double>(state.iterations()) * static_cast<double>(f.words);
    state.counters["words/s"] = benchmark::Counter(words, benchmark::Counter::kIsRate);
    state.counters["reported"] = static_cast<double>(found) / static_cast<double>(state.iterations());
    free_dl_tab(span);
    free_d_string(phrase);
    rm_p_engine(pool, 0);
}
BENCHMARK(BM_CheckMisuse)->Unit(benchmark::kMillisecond);

}  // namespace
