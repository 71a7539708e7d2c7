// Korean segment counter: MB/s of UTF-8 corpus text counted (lines converted, cut by the
// Korean dictionary tokenizer, every segment of every analysis counted once per token),
// beside the same text only cut into tokens, so the counting's own cost shows as the gap.
// The dictionary is the test support's hunspell-ko one. Each run first checks, untimed,
// that the corpus gave keys. No Debian package counts Korean segments: no peer.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "cjk_bench_data.h"
#include "qvcjk/korean/k_mdic.h"
#include "qvcjk/korean/k_mdic_tools.h"
#include "qvcjk/korean/k_utkzo.h"
#include "qvcjk/qvcjk_kinds.h"
#include "qvcjk/tests/k_mdic_support.h"
#include "qvcl/chmap_convert.h"
#include "qvstd/d_ustring.h"
#include "qvtest/qv_quiet_progress.h"
#include "qvuni/u_tokenizer.h"

namespace {

const char kDictionary[] = "/usr/share/hunspell/ko_KR.dic";
constexpr size_t kWordsPerLabel = 200000;

u_tokenizer_o *hunspell_tokenizer()
{
    static u_tokenizer_o *tokenizer = [] {
        k_mdic_test::dic_lists lists = k_mdic_test::hunspell_korean_lists(kDictionary, kWordsPerLabel);
        if (lists.labels.size() != 3 || lists.labels[0].words.empty() || lists.labels[2].words.empty()) {
            fprintf(stderr, "kfreq_bench: %s is missing or holds no words (Debian package hunspell-ko)\n",
                    kDictionary);
            exit(1);
        }
        qv_test::QuietProgress quiet;
        k_mdic *d = k_mdic_test::make_k_mdic(lists);
        u_tokenizer_o *t = d != nullptr ? spkmdic_to_u_tokenizer_o(d) : nullptr;
        if (t == nullptr) {
            fprintf(stderr, "kfreq_bench: the Korean dictionary could not be built\n");
            exit(1);
        }
        return t;
    }();
    return tokenizer;
}

// About 300 KB of UTF-8: lines of nouns with and without particles and verb forms.
const std::string &corpus()
{
    static const std::string text = [] {
        const k_mdic_test::dic_lists lists = k_mdic_test::hunspell_korean_lists(kDictionary, kWordsPerLabel);
        const std::vector<std::u16string> &nouns = lists.labels[0].words;
        const std::vector<std::u16string> &particles = lists.labels[1].words;
        const std::vector<std::u16string> &verbs = lists.labels[2].words;
        std::mt19937 random(11);
        std::u16string units;
        for (uint32_t words = 1; units.size() < 100000; words++) {
            const uint32_t r = random() % 10;
            if (r < 6) {
                units += nouns[random() % nouns.size()];
                if (r < 4)
                    units += particles[random() % particles.size()];
            } else {
                units += verbs[random() % verbs.size()];
            }
            units += words % 12 == 0 ? u'\n' : u' ';
        }
        return cjk_bench::utf8_of(units);
    }();
    return text;
}

void rates(benchmark::State &state)
{
    const uint64_t bytes = state.iterations() * corpus().size();
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    // bytes_per_second counts in 2^20: the decimal figure (MB per second) beside it.
    state.counters["MB"] = benchmark::Counter(static_cast<double>(bytes) / 1e6, benchmark::Counter::kIsRate);
}

void BM_CountSegments(benchmark::State &state)
{
    register_qvcjk_kinds();
    u_tokenizer_o *tokenizer = hunspell_tokenizer();
    const std::string &text = corpus();
    k_freq_counter *counter = init_k_freq_counter(tokenizer, nullptr, 85, K_FREQ_CORPUS_ROOM);
    if (counter == nullptr || count_text_k_freq_counter(counter, text.data(), text.size()) != 1 ||
        nb_keys_k_freq_counter(counter) == 0) {
        state.SkipWithError("the corpus gave no keys");
        rm_k_freq_counter(counter);
        return;
    }
    const double keys = nb_keys_k_freq_counter(counter);
    for (auto _ : state)
        benchmark::DoNotOptimize(count_text_k_freq_counter(counter, text.data(), text.size()));
    rm_k_freq_counter(counter);
    rates(state);
    state.counters["keys"] = keys;
}
BENCHMARK(BM_CountSegments)->Unit(benchmark::kMillisecond);

// The same lines converted and cut, nothing analysed or counted.
void BM_TokenizeOnly(benchmark::State &state)
{
    register_qvcjk_kinds();
    u_tokenizer_o *tokenizer = hunspell_tokenizer();
    const std::string &text = corpus();
    utoken *token = get_token_u_tokenizer_o(tokenizer);
    d_ustring *line = init_d_ustring(256);
    uint64_t tokens = 0;
    for (auto _ : state) {
        for (size_t start = 0; start < text.size();) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos)
                end = text.size();
            if (touni_chmap(line, text.data() + start, end - start, 85, nullptr) != 0)
                for (utoken *t = first_token_u_tokenizer_o(tokenizer, token, line->buff); t != nullptr;
                     t = next_token_u_tokenizer_o(tokenizer, token, line->buff))
                    tokens++;
            start = end + 1;
        }
    }
    free_d_ustring(line);
    rm_token_u_tokenizer_o(tokenizer, token, 0);
    rates(state);
    state.counters["tokens"] = static_cast<double>(tokens) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_TokenizeOnly)->Unit(benchmark::kMillisecond);

}   // namespace
