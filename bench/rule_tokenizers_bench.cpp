// Cutting text with the rule-based tokenizers through the tokenizer object: the grammar
// tokenizer (abbreviations walked in an AT_L13 through its cursor, or stepped in place in
// the direct-access form) and the language tokenizer's default lexer, beside the
// character-set tokenizer ([A-Za-z0-9]) that does the least per byte. The text is the
// Debian word list joined with punctuation and spaces; the lexer's text keeps only the
// bytes its rules read.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench_support.h"
#include "qvfs/repr/at_dir_13_fso.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/core/fso.h"
#include "qvltk/gram_tokenizer.h"
#include "qvltk/lang_tokenizer.h"
#include "qvltk/qvltk_kinds.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"

static const std::string &word_text()
{
    static const std::string text = [] {
        static const char *const glue[] = {" ", ", ", " ", ". ", " Mr. ", " (", ") ", "; ", " -- ", "\n"};
        std::string out;
        size_t i = 0;
        for (const std::string &w : qv_bench::american_words())
            out += w + glue[i++ % 10];
        return out;
    }();
    return text;
}

// The same words with only the bytes the default lexer reads: it stops at the first byte
// no rule of its reads (a dash, a bracket, an apostrophe).
static const std::string &lexer_text()
{
    static const std::string text = [] {
        static const char *const glue[] = {" ", ", ", " ", ". ", " ", "; ", "\n"};
        std::string out;
        size_t i = 0;
        for (const std::string &w : qv_bench::american_words()) {
            for (char c : w)
                if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
                    out += c;
            out += glue[i++ % 7];
        }
        return out;
    }();
    return text;
}

static void cut(benchmark::State &state, tokenizer_o *tk, const std::string &text = word_text())
{
    if (text.empty()) {
        state.SkipWithError("the word list is missing (scripts/deps.sh installs it)");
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
}

// A = letters, S = ASCII punctuation, D = digits, English, "Mr." and "etc." listed.
static tokenizer_o *grammar_tokenizer(bool direct)
{
    register_qvltk_kinds();
    const char config[] = "ALPHABETIC=[a-zA-Z]\nSEPERATOR=[!-/:-@\\[-`{-~]\nDIGIT=[0-9]\nLANGUAGE=english\n";
    FILE *stream = fmemopen(const_cast<char *>(config), sizeof config - 1, "r");
    gram_tokenizer *gt = read_ascii_gram_tokenizer(stream);
    fclose(stream);
    at_l13 *a = init_at_l13(20);
    add_state_atl13(a);
    add_path_tree_atl13(a, 0, "Mr.", 5);
    add_path_tree_atl13(a, 0, "etc.", 5);
    fso *listed = at_l13_to_fsobject(a);
    gt->abbreviations = direct ? at_l13_fso_to_at_dir_13_fso(listed) : listed;
    gt->abbreviations->count++;
    if (direct)
        rm_fsobject(listed);
    return gram_tokenizer_to_tokenizer_o(gt);
}

static void BM_GrammarTokenizer(benchmark::State &state)
{
    tokenizer_o *tk = grammar_tokenizer(false);
    cut(state, tk);
    rm_tokenizer_o(tk, 0);
}
BENCHMARK(BM_GrammarTokenizer);

static void BM_GrammarTokenizerDirect(benchmark::State &state)
{
    tokenizer_o *tk = grammar_tokenizer(true);
    cut(state, tk);
    rm_tokenizer_o(tk, 0);
}
BENCHMARK(BM_GrammarTokenizerDirect);

static void BM_LanguageTokenizer(benchmark::State &state)
{
    register_qvltk_kinds();
    tokenizer_o *tk = lang_tokenizer_to_tokenizer_o(init_lang_tokenizer(2, nullptr));
    cut(state, tk, lexer_text());
    rm_tokenizer_o(tk, 0);
}
BENCHMARK(BM_LanguageTokenizer);

static void BM_CharsetTokenizerReference(benchmark::State &state)
{
    register_qvltk_kinds();
    tokenizer_o *tk = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[A-Za-z0-9]"));
    cut(state, tk);
    rm_tokenizer_o(tk, 0);
}
BENCHMARK(BM_CharsetTokenizerReference);
