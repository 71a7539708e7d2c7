// Phrase matching over a text of words: a matcher of a thousand words of the American word
// list, built and compacted as stored matchers are, finds every occurrence (match type 0)
// and the longest without overlap (type 3) in one pass; word matching cuts the text into
// words first; the incremental matcher hands the occurrences out one by one. Reported in
// bytes of text per second. Repeated calls reuse the caller's tables and engine.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_support.h"
#include "pcre_peer.h"
#include "qvltk/fpat.h"
#include "qvltk/fpat_build.h"
#include "qvltk/fpat_incremental.h"
#include "qvltk/fpat_match.h"
#include "qvltk/fpat_result.h"
#include "qvltk/qvltk_kinds.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

struct fixture {
    std::string text;
    fpat *strings = nullptr;   // entries as byte strings
    fpat *words = nullptr;     // entries as /word/, matched through a tokenizer
    std::vector<std::string> entries;   // the same words, for the PCRE peer

    fixture()
    {
        register_qvltk_kinds();
        std::vector<std::string> list = qv_bench::american_words();
        if (list.empty())
            list = {"alpha", "beta", "gamma", "delta"};
        d_strings *plain = init_d_strings(1000);
        d_strings *slashed = init_d_strings(1000);
        uint32_t n = 0;
        for (size_t i = 0; i < list.size(); i += list.size() / 1000 + 1, n++) {
            d_strings_add_str(plain, list[i].c_str());
            entries.push_back(list[i]);
            d_strings_add_str(slashed, ("/" + list[i] + "/").c_str());
        }
        strings = build_from_multiple_str_fpat(n, plain);
        atd_fpat(strings);
        words = build_from_multiple_str_fpat(n, slashed);
        atd_fpat(words);
        add_tkzo_fpat(words, charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[A-Za-z']")), nullptr);
        rm_d_strings(plain, 0);
        rm_d_strings(slashed, 0);
        for (size_t i = 0; text.size() < (1u << 20); i += 7)
            text += list[i % list.size()] + (i % 5 == 0 ? ", " : " ");
    }
    ~fixture()
    {
        rm_fpat(strings, 0);
        rm_fpat(words, 0);
    }
};

fixture &shared()
{
    static fixture f;
    return f;
}

void BM_MatchString(benchmark::State &state)
{
    fixture &f = shared();
    dl_tab *occ = init_dl_tab(10000), *infos = init_dl_tab(5000);
    const int32_t type = static_cast<int32_t>(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(match_string_fpat(occ, nullptr, infos, f.text.c_str(), f.strings, type));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.text.size()));
    free_dl_tab(occ);
    free_dl_tab(infos);
}
BENCHMARK(BM_MatchString)->Arg(0)->Arg(3);

void BM_MatchWordString(benchmark::State &state)
{
    fixture &f = shared();
    dl_tab *words = init_dl_tab(10000), *chars = init_dl_tab(10000), *infos = init_dl_tab(5000);
    fpat_engine *engine = init_fpat_engine();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            match_word_string_fpat(words, chars, nullptr, infos, f.text.c_str(), 0, f.words, engine));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.text.size()));
    free_dl_tab(words);
    free_dl_tab(chars);
    free_dl_tab(infos);
    rm_fpat_engine(engine, 0);
}
BENCHMARK(BM_MatchWordString);

// arg 0: byte strings; 1: words through the tokenizer and the ring.
void BM_MatchIncremental(benchmark::State &state)
{
    fixture &f = shared();
    fpat *m = state.range(0) == 0 ? f.strings : f.words;
    fpat_state *st = init_fpat_state();
    for (auto _ : state) {
        int64_t found = 0;
        for (int more = first_match_inc_fpat(st, m, f.text.c_str()); more == 1; more = next_match_inc_fpat(st))
            found++;
        benchmark::DoNotOptimize(found);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.text.size()));
    free_fpat_state(st);
}
BENCHMARK(BM_MatchIncremental)->Arg(0)->Arg(1);

// The peer: the same words as one studied PCRE alternation, every match found in turn
// (leftmost, without overlap, like match type 3).
void BM_PcreAlternation(benchmark::State &state)
{
    fixture &f = shared();
    qv_bench::run_pcre_alternation(state, f.entries, f.text);
}
BENCHMARK(BM_PcreAlternation);

}  // namespace

int main(int argc, char **argv)
{
    return qv_bench::run_with_ratios(argc, argv, "Time of PCRE / time of the phrase matcher (above 1: ours is faster):",
                                     {{"whole text, no overlap (type 3)", "BM_MatchString/3", "BM_PcreAlternation"}});
}
