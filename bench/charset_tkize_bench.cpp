// Cutting text into words with the character-set tokenizer ([A-Za-z0-9], the system's
// default) against a plain strspn/strcspn loop over the same byte classes, each token's
// offsets kept and its bytes copied into one reused buffer, as a caller of the token record
// gets them. The text is the Debian word list joined with punctuation and spaces.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "bench_support.h"
#include "qvstd/d_string.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"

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

static void report(benchmark::State &state, const std::string &text, int64_t tokens)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * tokens);
    state.counters["tokens"] = static_cast<double>(tokens);
}

// Through the tokenizer object, as every component cuts text.
static void BM_CharsetTokenizer(benchmark::State &state)
{
    const std::string &text = word_text();
    if (text.empty()) {
        state.SkipWithError("the word list is missing (scripts/deps.sh installs it)");
        return;
    }
    register_qvtkzo_kinds();
    tokenizer_o *tk = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[A-Za-z0-9]"));
    token *t = getToken_tokenizer_o(tk);
    int64_t tokens = 0;
    for (auto _ : state) {
        tokens = 0;
        for (token *k = first_token_tokenizer_o(tk, t, text.c_str()); k != nullptr;
             k = next_token_tokenizer_o(tk, t, text.c_str()))
            tokens++;
        benchmark::DoNotOptimize(t->end);
    }
    report(state, text, tokens);
    rmToken_tokenizer_o(tk, t, 0);
    rm_tokenizer_o(tk, 0);
}
BENCHMARK(BM_CharsetTokenizer);

// The UTF-8 mode over the same text: the separators of the glue listed as characters.
static void BM_CharsetTokenizerUtf8(benchmark::State &state)
{
    const std::string &text = word_text();
    if (text.empty()) {
        state.SkipWithError("the word list is missing (scripts/deps.sh installs it)");
        return;
    }
    register_qvtkzo_kinds();
    char path[] = "/tmp/charset_bench_XXXXXX";
    const int descriptor = mkstemp(path);
    if (descriptor < 0) {
        state.SkipWithError("no temporary file");
        return;
    }
    static const char chars[] = "20,0\n2C,0\n2E,0\n28,0\n29,0\n3B,0\n2D,0\n0A,0\n27,1\n";
    const bool written = write(descriptor, chars, sizeof chars - 1) == static_cast<ssize_t>(sizeof chars - 1);
    close(descriptor);
    charset_tkize *cs = written ? init_from_file_charset_utf8_tkize(path) : nullptr;
    unlink(path);
    if (cs == nullptr) {
        state.SkipWithError("the character file was not read");
        return;
    }
    tokenizer_o *tk = charset_tkize_to_tokenizer_o(cs);
    token *t = getToken_tokenizer_o(tk);
    int64_t tokens = 0;
    for (auto _ : state) {
        tokens = 0;
        for (token *k = first_token_tokenizer_o(tk, t, text.c_str()); k != nullptr;
             k = next_token_tokenizer_o(tk, t, text.c_str()))
            tokens++;
        benchmark::DoNotOptimize(t->end);
    }
    report(state, text, tokens);
    rmToken_tokenizer_o(tk, t, 0);
    rm_tokenizer_o(tk, 0);
}
BENCHMARK(BM_CharsetTokenizerUtf8);

// The peer: spans of the same word bytes ([A-Za-z0-9] and every byte of 128 and above).
static void BM_StrspnLoop(benchmark::State &state)
{
    const std::string &text = word_text();
    if (text.empty()) {
        state.SkipWithError("the word list is missing (scripts/deps.sh installs it)");
        return;
    }
    std::string word_bytes = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int b = 128; b < 256; b++)
        word_bytes.push_back(static_cast<char>(b));
    std::string word;
    int64_t tokens = 0;
    for (auto _ : state) {
        tokens = 0;
        const char *p = text.c_str();
        for (;;) {
            p += strcspn(p, word_bytes.c_str());
            if (*p == '\0')
                break;
            const size_t n = strspn(p, word_bytes.c_str());
            word.assign(p, n);
            benchmark::DoNotOptimize(word.data());
            p += n;
            tokens++;
        }
    }
    report(state, text, tokens);
}
BENCHMARK(BM_StrspnLoop);

int main(int argc, char **argv)
{
    return qv_bench::run_with_ratios(argc, argv,
                                     "Time of the peer / time of the character-set tokenizer (above 1: ours is faster):",
                                     {{"cutting the word list's text, strspn/strcspn loop", "BM_CharsetTokenizer",
                                       "BM_StrspnLoop"}});
}
