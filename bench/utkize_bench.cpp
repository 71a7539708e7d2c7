// Cutting text with the character-class tokenizer, whose every character is one look-up in
// its string table, against the character-set tokenizer's byte table over the same text:
// the Debian word list joined with punctuation, spaces and a few UTF-8 characters.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_support.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvtkzo/utkize.h"
#include "zade/mht.h"

// Both benchmarks configure a tokenizer and hand it to cut, which walks the shared text from first
// to last token, reports bytes and tokens per second, and frees the tokenizer. The text is built
// on first use and kept, so both cut the same bytes.
static const std::string &word_text()
{
    static const std::string text = [] {
        static const char *const glue[] = {" ", ", ", " ", ". ", " ", "\xE3\x80\x82", " ", "; ", " -- ", "\n"};
        std::string out;
        size_t i = 0;
        // The glue goes round by word number: the first word is followed by a space, the second by
        // a comma and a space, the eleventh by a space again.
        for (const std::string &w : qv_bench::american_words())
            out += w + glue[i++ % 10];
        return out;
    }();
    return text;
}

// Takes over tk: both ways out release it, so a caller must not use it afterwards.
static void cut(benchmark::State &state, tokenizer_o *tk)
{
    const std::string &text = word_text();
    if (text.empty()) {
        state.SkipWithError("the word list is missing (scripts/deps.sh installs it)");
        rm_tokenizer_o(tk, 0);
        return;
    }
    token *t = getToken_tokenizer_o(tk);
    int64_t tokens = 0;
    for (auto _ : state) {
        // Reset on each pass, so after the loop it holds the tokens of one pass, which are then
        // multiplied by the iterations.
        tokens = 0;
        for (token *k = first_token_tokenizer_o(tk, t, text.c_str()); k != nullptr;
             k = next_token_tokenizer_o(tk, t, text.c_str()))
            tokens++;
        benchmark::DoNotOptimize(t->end);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * tokens);
    state.counters["tokens"] = static_cast<double>(tokens);
    // The token is released through its tokenizer, so it has to go first.
    rmToken_tokenizer_o(tk, t, 0);
    rm_tokenizer_o(tk, 0);
}

static void BM_CharacterClassTokenizer(benchmark::State &state)
{
    register_qvtkzo_kinds();
    utkize *record = init_utkize();
    for (const char *separator : {" ", ",", ";", "-", "\n", "\xE3\x80\x82"})
        add_mht(record->table, separator, UTKIZE_SEPARATOR, 0);
    // The full stop gets a class of its own, unlike the separators above.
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
