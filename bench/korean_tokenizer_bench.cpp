// Korean dictionary tokenizer: MB/s of UTF-16 input (counted as UTF-8 bytes) over Korean text
// in coarse and fine grain, with the dictionary the test support derives from hunspell-ko's
// words (nouns with particles, verb forms), and over one 500-syllable run that has 167
// shortest analyses. No Debian package cuts Korean with a morphological dictionary, so there
// is no peer. Each run first checks, untimed, that the tokens rebuild the text (every
// non-blank unit in exactly one token whose text is the text's there).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "qvcjk/korean/k_mdic.h"
#include "qvcjk/korean/k_utkzo.h"
#include "bench_text.h"
#include "qvcjk/qvcjk_kinds.h"
#include "qvcjk/tests/chinese_utf8_support.h"
#include "qvcjk/tests/k_mdic_support.h"
#include "qvstd/d_ustring.h"
#include "qvtest/qv_quiet_progress.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvuni/u_tokenizer.h"

namespace {

const char kDictionary[] = "/usr/share/hunspell/ko_KR.dic";
constexpr size_t kWordsPerLabel = 200000;

// The Hunspell-derived dictionary: nouns NN (one or more, then at most one particle JK) or
// one verb form VP.
const k_mdic_test::dic_lists &words()
{
    static const k_mdic_test::dic_lists s = [] {
        k_mdic_test::dic_lists out = k_mdic_test::hunspell_korean_lists(kDictionary, kWordsPerLabel);
        if (out.labels.size() != 3 || out.labels[0].words.empty() || out.labels[2].words.empty()) {
            fprintf(stderr, "korean_tokenizer_bench: %s is missing or holds no words (Debian package hunspell-ko)\n",
                    kDictionary);
            exit(1);
        }
        return out;
    }();
    return s;
}

u_tokenizer_o *hunspell_tokenizer()
{
    static u_tokenizer_o *tokenizer = [] {
        const k_mdic_test::dic_lists &lists = words();
        qv_test::QuietProgress quiet;
        k_mdic *d = k_mdic_test::make_k_mdic(lists);
        if (d == nullptr) {
            fprintf(stderr, "korean_tokenizer_bench: the Korean dictionary could not be built\n");
            exit(1);
        }
        d->latin_tkzo = chinese_utf8_support::english_tokenizer();
        if (d->latin_tkzo != nullptr)
            add_count_tokenizer_o(d->latin_tkzo);
        return spkmdic_to_u_tokenizer_o(d);
    }();
    return tokenizer;
}

// A run of n syllables 가 over nouns 가, 가가 and 가가가 in any number.
u_tokenizer_o *ambiguous_tokenizer()
{
    static u_tokenizer_o *tokenizer = [] {
        k_mdic_test::dic_lists run_words{
            .labels = {{"N", {u"\uAC00", u"\uAC00\uAC00", u"\uAC00\uAC00\uAC00"}}},
            .pattern = {.nb_states = 2, .finals = {1}, .edges = {{0, "N", 1}, {1, "N", 1}}, .extra_names = {}},
            .adjectives = {},
            .verbs = {},
            .frequencies = {},
        };
        qv_test::QuietProgress quiet;
        return spkmdic_to_u_tokenizer_o(k_mdic_test::make_k_mdic(run_words));
    }();
    return tokenizer;
}

// About 200 KB of text: nouns with and without particles, other words, Latin words and
// numbers, blanks between.
const std::u16string &korean_text()
{
    static const std::u16string text = [] {
        const std::vector<std::u16string> &nouns = words().labels[0].words;
        const std::vector<std::u16string> &particles = words().labels[1].words;
        const std::vector<std::u16string> &verbs = words().labels[2].words;
        std::mt19937 random(7);
        std::u16string out;
        while (out.size() < 100000) {
            const uint32_t r = random() % 10;
            if (r < 5) {
                out += nouns[random() % nouns.size()];
                if (r < 3)
                    out += particles[random() % particles.size()];
            } else if (r < 9) {
                out += verbs[random() % verbs.size()];
            } else {
                out += r % 2 ? u"Seoul 2024," : u"KTX";
            }
            out += u' ';
        }
        return out;
    }();
    return text;
}

// Every non-blank unit in exactly one token, whose text is the text's there.
bool rebuilds(u_tokenizer_o *tokenizer, const std::u16string &text)
{
    std::vector<int> covered(text.size(), 0);
    utoken *token = get_token_u_tokenizer_o(tokenizer);
    const auto *units = reinterpret_cast<const uint16_t *>(text.c_str());
    bool ok = true;
    for (utoken *t = first_token_u_tokenizer_o(tokenizer, token, units); t != nullptr && ok;
         t = next_token_u_tokenizer_o(tokenizer, token, units)) {
        ok = t->start >= 0 && t->end >= t->start && static_cast<size_t>(t->end) < text.size();
        for (int32_t i = t->start; ok && i <= t->end; i++)
            covered[i]++;
        ok = ok && std::u16string(reinterpret_cast<const char16_t *>(get_buff_d_ustring(t->text)),
                                  last_c_d_ustring(t->text)) == text.substr(static_cast<size_t>(t->start),
                                                                            static_cast<size_t>(t->end - t->start + 1));
    }
    rm_token_u_tokenizer_o(tokenizer, token, 0);
    for (size_t i = 0; ok && i < text.size(); i++)
        ok = text[i] == u' ' ? covered[i] <= 1 : covered[i] == 1;
    return ok;
}

void run(benchmark::State &state, u_tokenizer_o *tokenizer, const std::u16string &text, int32_t fine)
{
    set_korean_fine_grain_u_tokenizer_o(tokenizer, fine);
    if (!rebuilds(tokenizer, text)) {
        state.SkipWithError("the tokens do not rebuild the text");
        return;
    }
    utoken *token = get_token_u_tokenizer_o(tokenizer);
    const auto *units = reinterpret_cast<const uint16_t *>(text.c_str());
    uint64_t tokens = 0;
    for (auto _ : state)
        for (utoken *t = first_token_u_tokenizer_o(tokenizer, token, units); t != nullptr;
             t = next_token_u_tokenizer_o(tokenizer, token, units))
            tokens++;
    rm_token_u_tokenizer_o(tokenizer, token, 0);
    const uint64_t bytes = state.iterations() * qv_bench::utf8_bytes(text);
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    // bytes_per_second counts in 2^20: the decimal figure (MB per second) beside it.
    state.counters["MB"] = benchmark::Counter(static_cast<double>(bytes) / 1e6, benchmark::Counter::kIsRate);
    state.counters["tokens"] = static_cast<double>(tokens) / static_cast<double>(state.iterations());
    state.SetLabel("rebuilt");
}

void BM_KoreanText(benchmark::State &state)
{
    register_qvcjk_kinds();
    run(state, hunspell_tokenizer(), korean_text(), static_cast<int32_t>(state.range(0)));
}
BENCHMARK(BM_KoreanText)->ArgName("fine")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_AmbiguousRun500(benchmark::State &state)
{
    const std::u16string text(500, u'\uAC00');
    run(state, ambiguous_tokenizer(), text, static_cast<int32_t>(state.range(0)));
}
BENCHMARK(BM_AmbiguousRun500)->ArgName("fine")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}   // namespace
