// Words tagged per second by the rule-based tagger over English text: a lexicon of the
// wamerican word list (a tag and root rule guessed from each word's ending), then texts of
// those words and unknown ones with punctuation, tagged sentence-long or as one long text
// with its engine and result reused. The tagger runs its dictionary and wrap-up stages only
// (no rules), so the figure is the floor every tagging call pays; concept extraction adds the
// concept search over a small grammar of tag sequences. No part-of-speech tagger
// with an offline model is packaged in Debian to compare with: figures only.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench_support.h"
#include "hntagger_bench_support.h"
#include "qvfs/algo/at_l13_dict.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvtag/hntagger/hntagger.h"
#include "qvtag/hntagger/hntagger_concept.h"
#include "qvtag/hntagger/hntagger_dic.h"
#include "qvtag/hntagger/hntagger_result.h"
#include "qvtest/qv_test_tokenizer.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/at_val.h"

namespace {

// Words between blanks; one-byte marks of their own, "." closing a sentence.
token *next_word(tokenizer_o *, token *t, const char *text)
{
    int32_t start = 0, end = 0;
    if (!qv_test::blank_word_test_words(text, t->progress, ".,;", &start, &end))
        return nullptr;
    t->type = text[start] == '.' ? HNTAGGER_TOKEN_SEPARATOR : text[start] == ',' || text[start] == ';' ? TOKEN_PUNCT
                                                                                                      : TOKEN_SIMPLE_WORD;
    return qv_test::take_word_test_words(t, text, start, end);
}

tokenizer_o *word_tokenizer()
{
    return init_tokenizer_o_of_kind(0x7e59, qv_test::plain_tokenizer_slots<next_word>());
}

struct bench_tagger {
    hntagger *tagger = nullptr;
    std::vector<std::string> words;

    bench_tagger()
    {
        register_qvfs_kinds();
        set_no_dicnum_trace(1);
        words = qv_bench::american_words();
        if (words.empty())
            return;
        char path[] = "/tmp/hntagger_bench.XXXXXX";
        const int fd = mkstemp(path);
        if (fd < 0)
            return;
        FILE *out = fdopen(fd, "w");
        for (const std::string &w : words)
            fprintf(out, "%s,%s\n", w.c_str(), qv_bench::hntagger_analysis_of(w, true).c_str());
        fclose(out);
        at_val *options = init_at_val();
        set_info_at_val(options, "dic", path);
        hntagger_dic *dic = build_hntagger_dic(options);
        rm_at_val(options, 0);
        unlink(path);
        if (dic == nullptr)
            return;
        tagger = init_hntagger();
        tagger->dictionary = dic;
        set_tkzo_hntagger(tagger, word_tokenizer());
    }
    ~bench_tagger() { rm_hntagger(tagger, 0); }

    // Marks spaced off the words, as the word tokenizer wants them.
    std::string text(size_t nb_words, uint32_t seed) const
    {
        return qv_bench::hntagger_bench_text(words, nb_words, seed, " . ", " , ");
    }
};

const bench_tagger &shared_tagger()
{
    static const bench_tagger t;
    return t;
}

void BM_TagText(benchmark::State &state)
{
    const bench_tagger &b = shared_tagger();
    if (b.tagger == nullptr) {
        state.SkipWithError("no wamerican word list or no dictionary");
        return;
    }
    const std::string text = b.text(static_cast<size_t>(state.range(0)), 7);
    hntagger_engine *engine = init_hntagger_engine();
    hntagger_result *result = init_hntagger_result(b.tagger);
    uint64_t words = 0;
    for (auto _ : state) {
        words += tag_string_hntagger(result, text.c_str(), b.tagger, engine, nullptr, nullptr);
        benchmark::DoNotOptimize(result->word_count);
    }
    state.counters["words/s"] = benchmark::Counter(static_cast<double>(words), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    rm_hntagger_result(result, 0);
    rm_hntagger_engine(engine, 0);
}
BENCHMARK(BM_TagText)->Arg(15)->Arg(2000)->Arg(50000);

// Short texts through an engine and result that once tagged a long one, as a thread's
// result is reused whatever the texts' sizes.
void BM_TagShortAfterLong(benchmark::State &state)
{
    const bench_tagger &b = shared_tagger();
    if (b.tagger == nullptr) {
        state.SkipWithError("no wamerican word list or no dictionary");
        return;
    }
    const std::string text = b.text(15, 7);
    hntagger_engine *engine = init_hntagger_engine();
    hntagger_result *result = init_hntagger_result(b.tagger);
    tag_string_hntagger(result, b.text(static_cast<size_t>(state.range(0)), 11).c_str(), b.tagger, engine, nullptr,
                        nullptr);
    uint64_t words = 0;
    for (auto _ : state) {
        words += tag_string_hntagger(result, text.c_str(), b.tagger, engine, nullptr, nullptr);
        benchmark::DoNotOptimize(result->word_count);
    }
    state.counters["words/s"] = benchmark::Counter(static_cast<double>(words), benchmark::Counter::kIsRate);
    rm_hntagger_result(result, 0);
    rm_hntagger_engine(engine, 0);
}
BENCHMARK(BM_TagShortAfterLong)->Arg(0)->Arg(50000);

void BM_LookupWord(benchmark::State &state)
{
    const bench_tagger &b = shared_tagger();
    if (b.tagger == nullptr) {
        state.SkipWithError("no wamerican word list or no dictionary");
        return;
    }
    dl_tab *tags = init_dl_tab(10);
    std::vector<std::string> lower;
    for (size_t i = 0; i < b.words.size(); i += 7) {
        std::string w = b.words[i];
        for (char &c : w)
            c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
        lower.push_back(w);
    }
    size_t i = 0;
    for (auto _ : state) {
        const std::string &w = lower[i++ % lower.size()];
        uint32_t set = 0;
        benchmark::DoNotOptimize(
            lookup_g_word_hntagger_dic(tags, &set, w.c_str(), 0, w.c_str(), w.c_str(), 0, b.tagger->dictionary));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    free_dl_tab(tags);
}
BENCHMARK(BM_LookupWord);

// Concept extraction as its callers run it: tagging plus the concept search, over a grammar
// of tag pairs and triples.
void BM_MatchConcepts(benchmark::State &state)
{
    const bench_tagger &b = shared_tagger();
    if (b.tagger == nullptr) {
        state.SkipWithError("no wamerican word list or no dictionary");
        return;
    }
    static hntagger_concept *grammar = [&] {
        char path[] = "/tmp/hntagger_bench_concepts.XXXXXX";
        const int fd = mkstemp(path);
        if (fd < 0)
            return static_cast<hntagger_concept *>(nullptr);
        FILE *out = fdopen(fd, "w");
        fputs(":NN/:NN,1\n:JJ/:NN,2\n:NNP/:NN/:NNS,3\n:RB/:VBD,4\n:NN/:VBG/:NN,5\n", out);
        fclose(out);
        hntagger_concept *c = add_concept_hntagger(b.tagger, path);
        unlink(path);
        return c;
    }();
    if (grammar == nullptr) {
        state.SkipWithError("no concept grammar");
        return;
    }
    const std::string text = b.text(static_cast<size_t>(state.range(0)), 7);
    hntagger_engine *engine = init_hntagger_engine();
    hntagger_result *result = init_hntagger_result(b.tagger);
    uint64_t words = 0, found = 0;
    for (auto _ : state) {
        found += match_concept_hntagger(result, text.c_str(), b.tagger, engine, nullptr);
        words += result->word_count;
    }
    state.counters["words/s"] = benchmark::Counter(static_cast<double>(words), benchmark::Counter::kIsRate);
    state.counters["concepts"] = static_cast<double>(found) / static_cast<double>(state.iterations());
    rm_hntagger_result(result, 0);
    rm_hntagger_engine(engine, 0);
}
BENCHMARK(BM_MatchConcepts)->Arg(15)->Arg(2000)->Arg(50000);

}   // namespace
