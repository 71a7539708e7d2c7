// Cutting text with the automaton tokenizer through the tokenizer object: the longest-match
// search (words, numbers, punctuation, blanks skipped as DEFAULT tokens), the trail search
// of the same patterns with one trail line, and the trail search with a compound list. The
// text is the Debian word list joined with punctuation and spaces.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include <unistd.h>

#include "bench_support.h"
#include "qvltk/aut_tokenizer.h"
#include "qvltk/qvltk_kinds.h"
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

static aut_tokenizer *built(bool trail)
{
    char path[] = "/tmp/aut_tokenizer_bench.XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        return nullptr;
    const std::string patterns = std::string("[A-Za-z']+,2\n[0-9]+,4\n[.,;()-],5\n[ \n]+,1\n") +
                                 (trail ? "Mr,TRAIL,[.],2\n" : "");
    const bool ok = write(fd, patterns.data(), patterns.size()) == static_cast<ssize_t>(patterns.size());
    close(fd);
    aut_tokenizer *at = ok ? (trail ? build_with_trail_aut_tokenizer(nullptr, path) : build_aut_tokenizer(nullptr, path))
                           : nullptr;
    unlink(path);
    return at;
}

static void run(benchmark::State &state, aut_tokenizer *at)
{
    const std::string &text = word_text();
    if (text.empty() || at == nullptr) {
        state.SkipWithError("the word list is missing (scripts/deps.sh installs it)");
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
