// Cutting one long text into sentences: word mode over the grammar tokenizer and break
// mode over a matcher of break strings, each with one sentence token reused for every
// pass. Throughput in bytes of text; the text is sentences of twelve words of the Debian
// list ending in ".", "!" or "?".
#include <benchmark/benchmark.h>
#include <pcre.h>

#include <cctype>
#include <string>

#include "bench_support.h"
#include "qvltk/gram_tokenizer.h"
#include "qvltk/qvltk_kinds.h"
#include "qvltk/sentence_tkzo.h"
#include "qvtkzo/tokenizer_o.h"

// Measures how fast one text is cut into sentences by the sentence tokenizer in its two modes and
// by a PCRE loop. The text is joined once from the word list and shared by all three benchmarks;
// it stops just past 1 MiB, or takes a shorter list whole, and stays empty without one. The
// tokenizer modes differ only in the object they hand to cut(), which times it and removes it.
static const std::string &text()
{
    static const std::string out = [] {
        std::string made;
        size_t i = 0;
        for (const std::string &w : qv_bench::american_words()) {
            made += w;
            ++i;
            // The test for 36 precedes the one for 24 because 72 is divisible by both. The endings
            // thus repeat every 72 words as ". ", "? ", "! ", "? ", ". ", "! ".
            made += i % 12 != 0 ? " " : i % 36 == 0 ? "! " : i % 24 == 0 ? "? " : ". ";
            if (made.size() > (1u << 20))
                break;
        }
        return made;
    }();
    return out;
}

static sentence_tkzo *word_mode()
{
    gram_tokenizer *gt = init_gram_tokenizer();
    // Only the ASCII bytes are classed here; entries from 128 up stay as init_gram_tokenizer left
    // them.
    for (unsigned b = 0; b < 128; b++) {
        gt->alphabetic[b] = isalpha(static_cast<int>(b)) ? 1 : 0;
        gt->separator[b] = ispunct(static_cast<int>(b)) ? 1 : 0;
        gt->digit[b] = isdigit(static_cast<int>(b)) ? 1 : 0;
    }
    return build_sentence_tkzo(gram_tokenizer_to_tokenizer_o(gt));   // its only use
}

// Takes over st and removes it on both paths, so callers must not use it afterwards.
static void cut(benchmark::State &state, sentence_tkzo *st)
{
    if (text().empty() || st == nullptr) {
        state.SkipWithError("the word list is missing (scripts/deps.sh installs it)");
        rm_sentence_tkzo(st, 0);
        return;
    }
    sentence_token *t = get_token_sentence_tkzo(st);
    int64_t sentences = 0;
    for (auto _ : state) {
        // Restarted in each pass, so the reported counter is the sentences of one pass, not a
        // total over the iterations.
        sentences = 0;
        for (sentence_token *s = first_token_sentence_tkzo(t, text().c_str(), st, nullptr); s != nullptr;
             s = next_token_sentence_tkzo(t, text().c_str(), st, nullptr))
            sentences++;
        benchmark::DoNotOptimize(sentences);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text().size()));
    state.counters["sentences"] = static_cast<double>(sentences);
    // The token goes first, since removing it still needs its tokenizer.
    rm_token_sentence_tkzo(t, st, 0);
    rm_sentence_tkzo(st, 0);
}

static void BM_SentencesWordMode(benchmark::State &state)
{
    register_qvltk_kinds();
    cut(state, word_mode());
}

static void BM_SentencesBreakMode(benchmark::State &state)
{
    register_qvltk_kinds();
    // Three break strings separated by commas, each ending in a space, matching what the PCRE
    // pattern below accepts.
    cut(state, build_from_config_str_sentence_tkzo(". ,! ,? ", nullptr));
}

BENCHMARK(BM_SentencesWordMode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SentencesBreakMode)->Unit(benchmark::kMillisecond);

// The peer: the breaks found by a studied PCRE pattern of the same break strings, each
// sentence copied out as the sentence token copies it.
static void BM_PcreBreaks(benchmark::State &state)
{
    const char *error = nullptr;
    int error_at = 0;
    pcre *re = pcre_compile("[.!?] ", 0, &error, &error_at, nullptr);
    // Study may return null when it finds nothing to speed up; pcre_exec accepts that.
    pcre_extra *study = re != nullptr ? pcre_study(re, 0, &error) : nullptr;
    if (re == nullptr || text().empty()) {
        state.SkipWithError(re == nullptr ? error : "the word list is missing (scripts/deps.sh installs it)");
        pcre_free(re);
        return;
    }
    const int length = static_cast<int>(text().size());
    std::string sentence;
    // PCRE wants a multiple of three: the first two slots receive the match's start and end, the
    // third is its workspace.
    int vector[3];
    int64_t sentences = 0;
    for (auto _ : state) {
        sentences = 0;
        int from = 0;
        while (from < length) {
            // The cut falls after the break, so the break stays with its sentence; without a match
            // the rest of the text is the last one. "ab. cd" matches at 2 to 4, giving "ab. " and
            // then "cd". A match is two bytes long, so from always advances.
            const int end = pcre_exec(re, study, text().data(), length, from, 0, vector, 3) < 0 ? length : vector[1];
            sentence.assign(text(), static_cast<size_t>(from), static_cast<size_t>(end - from));
            benchmark::DoNotOptimize(sentence.data());
            sentences++;
            from = end;
        }
        benchmark::DoNotOptimize(sentences);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text().size()));
    state.counters["sentences"] = static_cast<double>(sentences);
    pcre_free_study(study);
    pcre_free(re);
}
BENCHMARK(BM_PcreBreaks)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // Only break mode is compared, as the pattern looks for the same breaks; word mode is reported
    // without a ratio.
    return qv_bench::run_with_ratios(argc, argv, "Time of PCRE / time of the sentence tokenizer (above 1: ours is faster):",
                                     {{"break mode", "BM_SentencesBreakMode", "BM_PcreBreaks"}});
}
