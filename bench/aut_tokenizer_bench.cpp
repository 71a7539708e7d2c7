// Cutting text with the automaton tokenizer through the tokenizer object: the longest-match
// search (words, numbers, punctuation, blanks skipped as DEFAULT tokens), the trail search
// of the same patterns with one trail line, and the trail search with a compound list. The
// text is the Debian word list joined with punctuation and spaces. The standard Unicode word
// tokenizer that rux_make_tokenizers writes (UTF-8 word automaton, lower-casing normaliser)
// cuts the same text, and a text of capitals, dashes and quotes of several scripts.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include <unistd.h>

#include "bench_support.h"
#include "qvltk/aut_tokenizer.h"
#include "qvltk/aut_tokenizer_unicode.h"
#include "qvltk/qvltk_kinds.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvuni/unicode_db.h"

static const std::string &word_text()
{
    static const std::string text = [] {
        static const char *const glue[] = {" ", ", ", " ", ". ", " ", " (", ") ", "; ", " -- ", "\n"};
        std::string out;
        size_t i = 0;
        for (const std::string &w : qv_bench::american_words())
            out += w + glue[i++ % 10];
        return out;
    }();
    return text;
}

// About a megabyte of capitals and small letters beyond ASCII, dashes and curly quotes.
static const std::string &unicode_text()
{
    static const std::string text = [] {
        static const char line[] =
            "\xC3\x89" "COLE \xC3\xA9t\xC3\xA9 \xE2\x80\x9C\xCE\x91\xCE\x92\xCE\x93\xE2\x80\x9D "
            "\xD0\x9C\xD0\x9E\xD0\xA1\xD0\x9A\xD0\x92\xD0\x90\xE2\x80\x94\xD0\xB3\xD0\xBE\xD1\x80\xD0\xBE\xD0\xB4 "
            "\xC3\x85ngstr\xC3\xB6m na\xC3\xAFve.\n";
        std::string out;
        while (out.size() < (1u << 20))
            out += line;
        return out;
    }();
    return text;
}

static aut_tokenizer *built(bool trail)
{
    char path[] = "/tmp/aut_tokenizer_bench.XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        return nullptr;
    const std::string patterns = std::string("[A-Za-z']+,2\n[0-9]+,4\n[.,;()-],5\n[ ]+,1\n") +
                                 (trail ? "Mr,TRAIL,[.],2\n" : "");
    const bool ok = write(fd, patterns.data(), patterns.size()) == static_cast<ssize_t>(patterns.size());
    close(fd);
    aut_tokenizer *at = ok ? (trail ? build_with_trail_aut_tokenizer(nullptr, path) : build_aut_tokenizer(nullptr, path))
                           : nullptr;
    unlink(path);
    return at;
}

static void run(benchmark::State &state, aut_tokenizer *at, const std::string &text = word_text())
{
    if (text.empty() || at == nullptr) {
        state.SkipWithError("the word list is missing (scripts/deps.sh installs it)");
        rm_aut_tokenizer(at, 0);
        return;
    }
    tokenizer_o *tk = aut_tokenizer_to_tokenizer_o(at);
    token *t = getToken_tokenizer_o(tk);
    int64_t tokens = 0;
    for (auto _ : state) {
        tokens = 0;
        for (token *k = first_token_tokenizer_o(tk, t, text.c_str()); k != nullptr;
             k = next_token_tokenizer_o(tk, t, text.c_str()))
            tokens++;
        benchmark::DoNotOptimize(t->end);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * tokens);
    state.counters["tokens"] = static_cast<double>(tokens);
    rmToken_tokenizer_o(tk, t, 0);
    rm_tokenizer_o(tk, 0);
}

static void BM_AutTokenizerLongestMatch(benchmark::State &state)
{
    register_qvltk_kinds();
    run(state, built(false));
}
BENCHMARK(BM_AutTokenizerLongestMatch)->Unit(benchmark::kMillisecond);

static void BM_AutTokenizerTrail(benchmark::State &state)
{
    register_qvltk_kinds();
    run(state, built(true));
}
BENCHMARK(BM_AutTokenizerTrail)->Unit(benchmark::kMillisecond);

static void BM_AutTokenizerCompounds(benchmark::State &state)
{
    register_qvltk_kinds();
    aut_tokenizer *at = built(true);
    if (at != nullptr)
        add_compounds_buff_aut_tokenizer(at, "New York\nNew York City\nad hoc\nde facto\n");
    run(state, at);
}
BENCHMARK(BM_AutTokenizerCompounds)->Unit(benchmark::kMillisecond);

// The tokenizer rux_make_tokenizers saves, made from the database of the unicode-data package.
static void run_unicode(benchmark::State &state, const std::string &text)
{
    register_qvltk_kinds();
    unicode_db *db = load_from_txt_unicode_db("/usr/share/unicode/UnicodeData.txt");
    aut_tokenizer *at = db != nullptr ? build_unicode_aut_tokenizer(db) : nullptr;
    rm_unicode_db(db, 0);
    if (at == nullptr) {
        state.SkipWithError("the Unicode database is missing (scripts/deps.sh installs unicode-data)");
        return;
    }
    run(state, at, text);
}

static void BM_AutTokenizerUnicodeWordsSameText(benchmark::State &state)
{
    run_unicode(state, word_text());
}
BENCHMARK(BM_AutTokenizerUnicodeWordsSameText)->Unit(benchmark::kMillisecond);

static void BM_AutTokenizerUnicodeWordsCapitalsOfSeveralScripts(benchmark::State &state)
{
    run_unicode(state, unicode_text());
}
BENCHMARK(BM_AutTokenizerUnicodeWordsCapitalsOfSeveralScripts)->Unit(benchmark::kMillisecond);
