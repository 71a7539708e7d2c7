// Cutting text with the character-class tokenizer, whose every character is one look-up in
// its string table, against the character-set tokenizer's byte table over the same text:
// the Debian word list joined with punctuation, spaces and a few UTF-8 characters. The
// standard Unicode word tokenizer (thousands of separators, words lower-cased) cuts the
// same text, and a text of capitals in several scripts.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_support.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvtkzo/utkize.h"
#include "qvuni/unicode_db.h"
#include "zade/mht.h"

static const std::string &word_text()
{
    static const std::string text = [] {
        static const char *const glue[] = {" ", ", ", " ", ". ", " ", "\xE3\x80\x82", " ", "; ", " -- ", "\n"};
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

static void cut(benchmark::State &state, tokenizer_o *tk, const std::string &text = word_text())
{
    if (text.empty()) {
        state.SkipWithError("the word list is missing (scripts/deps.sh installs it)");
        rm_tokenizer_o(tk, 0);
        return;
    }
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

static void BM_CharacterClassTokenizer(benchmark::State &state)
{
    register_qvtkzo_kinds();
    utkize *record = init_utkize();
    for (const char *separator : {" ", ",", ";", "-", "\n", "\xE3\x80\x82"})
        add_mht(record->table, separator, UTKIZE_SEPARATOR, 0);
    add_mht(record->table, ".", UTKIZE_ALONE, 0);
    cut(state, utkize_to_tokenizer_o(record));
}
BENCHMARK(BM_CharacterClassTokenizer);

static void BM_CharsetTokenizerSameText(benchmark::State &state)
{
    register_qvtkzo_kinds();
    cut(state, charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[A-Za-z0-9']")));
}
BENCHMARK(BM_CharsetTokenizerSameText);

static tokenizer_o *standard_tokenizer()
{
    static unicode_db *db = load_from_txt_unicode_db("/usr/share/unicode/UnicodeData.txt");
    utkize *record = db != nullptr ? build_unicode_utkize(db) : nullptr;
    return record != nullptr ? utkize_to_tokenizer_o(record) : nullptr;
}

static void cut_with_standard_tokenizer(benchmark::State &state, const std::string &text)
{
    register_qvtkzo_kinds();
    tokenizer_o *tk = standard_tokenizer();
    if (tk == nullptr) {
        state.SkipWithError("the Unicode database is missing (scripts/deps.sh installs unicode-data)");
        return;
    }
    cut(state, tk, text);
}

static void BM_StandardUnicodeTokenizerSameText(benchmark::State &state)
{
    cut_with_standard_tokenizer(state, word_text());
}
BENCHMARK(BM_StandardUnicodeTokenizerSameText);

static void BM_StandardUnicodeTokenizerCapitalsOfSeveralScripts(benchmark::State &state)
{
    cut_with_standard_tokenizer(state, unicode_text());
}
BENCHMARK(BM_StandardUnicodeTokenizerCapitalsOfSeveralScripts);
