// Chinese tokens through the Unicode tokenizer shell: the spcmdic tokenizer (lattice mixed
// path, ASCII runs through the gram English tokenizer) and the cmdic tokenizer (longest
// prefix) over a c_mdic of jieba's words (python3-jieba), on UCS-2 and, for spcmdic, on
// UTF-8 text, next to ICU's dictionary word break (libicu-dev) on the same Chinese fortunes
// (fortunes-zh). Prints MB/s of UTF-8 input, the ratio to ICU, and the agreement of the
// word boundaries with ICU's (the engines' dictionaries differ, so the tokens do too).
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "cjk_bench_data.h"
#include "qvcjk/chinese/c_lattice.h"
#include "qvcjk/chinese/c_mdic.h"
#include "qvcjk/chinese/c_mdic_utkzo.h"
#include "qvcjk/qvcjk_kinds.h"
#include "qvcjk/tests/c_mdic_support.h"
#include "qvltk/gram_tokenizer.h"
#include "qvstd/dl_tab.h"
#include "qvuni/u_tokenizer.h"

namespace {

using clock_type = std::chrono::steady_clock;

const uint16_t *ucs2(const std::u16string &units)
{
    return reinterpret_cast<const uint16_t *>(units.c_str());
}

// The best of three passes over every piece, in seconds; tokens counted into *tokens.
template <typename Pass> double best_time(Pass pass, size_t *tokens)
{
    double best = 1e30;
    for (int round = 0; round < 3; round++) {
        const auto start = clock_type::now();
        *tokens = pass();
        best = std::min(best, std::chrono::duration<double>(clock_type::now() - start).count());
    }
    return best;
}

// The end offsets (in UCS-2 units) of every token of every piece, each piece's set apart.
using boundaries = std::vector<std::set<uint32_t>>;

boundaries shell_boundaries(u_tokenizer_o *tk, utoken *token, const cjk_bench::text_set &set)
{
    boundaries out;
    for (const std::u16string &piece : set.pieces) {
        out.emplace_back();
        for (utoken *t = first_token_u_tokenizer_o(tk, token, ucs2(piece)); t != nullptr;
             t = next_token_u_tokenizer_o(tk, t, ucs2(piece)))
            out.back().insert(static_cast<uint32_t>(t->end + 1));
    }
    return out;
}

// ICU's word ends that close a word of letters or ideographs (its rule status is not "none").
boundaries icu_boundaries(icu::BreakIterator *breaker, const cjk_bench::text_set &set)
{
    boundaries out;
    for (const std::u16string &piece : set.pieces) {
        out.emplace_back();
        const icu::UnicodeString text(false, piece.data(), static_cast<int32_t>(piece.size()));
        breaker->setText(text);
        breaker->first();
        for (int32_t b; (b = breaker->next()) != icu::BreakIterator::DONE;)
            if (breaker->getRuleStatus() != UBRK_WORD_NONE)
                out.back().insert(static_cast<uint32_t>(b));
    }
    return out;
}

// The share of ICU's word ends that the engine has too.
double agreement(const boundaries &engine, const boundaries &icu)
{
    size_t shared = 0;
    size_t total = 0;
    for (size_t i = 0; i < icu.size(); i++)
        for (uint32_t b : icu[i]) {
            total++;
            shared += engine[i].count(b);
        }
    return total > 0 ? static_cast<double>(shared) / static_cast<double>(total) : 0;
}

}   // namespace

int main()
{
    register_qvcjk_kinds();
    const std::vector<cjk_bench::jieba_word> words = cjk_bench::read_jieba_words();
    const cjk_bench::text_set fortunes = cjk_bench::read_chinese_fortunes();
    if (words.empty() || fortunes.pieces.empty()) {
        fprintf(stderr, "cutkzo_bench: jieba's word list or the Chinese fortunes are missing "
                        "(Debian packages python3-jieba and fortunes-zh)\n");
        return 1;
    }
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> breaker(
        icu::BreakIterator::createWordInstance(icu::Locale::getChinese(), status));
    if (U_FAILURE(status) || breaker == nullptr) {
        fprintf(stderr, "cutkzo_bench: ICU's word break is missing\n");
        return 1;
    }
    std::vector<qv_cmdic::entry> entries;
    for (const cjk_bench::jieba_word &w : words)
        if (w.word.find_first_of(",/\t") == std::string::npos)   // the list's separators
            entries.push_back({w.word, w.pos.empty() ? std::string("x") : w.pos, w.frequency});
    c_mdic *dic = qv_cmdic::make_c_mdic(entries, {.freq_list = true, .freq_automaton = false});
    if (dic == nullptr) {
        fprintf(stderr, "cutkzo_bench: the dictionary could not be built\n");
        return 1;
    }
    add_engl_info_c_mdic(dic, ascii_gram_tokenizer_o());
    u_tokenizer_o *sp = spcmdic_to_u_tokenizer_o(dic);
    // The longest-prefix shell borrows the dictionary: its release goes first, on a use of its own.
    dic->count++;
    u_tokenizer_o *longest = cmdic_to_u_tokenizer_o(dic);
    utoken *sp_token = get_token_u_tokenizer_o(sp);
    utoken *longest_token = get_token_u_tokenizer_o(longest);

    const double mb = static_cast<double>(fortunes.utf8_bytes) / 1e6;
    printf("Chinese fortunes: %zu pieces, %.2f MB of UTF-8; dictionary of %zu words\n", fortunes.pieces.size(), mb,
           entries.size());

    size_t icu_tokens = 0;
    const double icu_time = best_time(
        [&] {
            size_t n = 0;
            for (const std::u16string &piece : fortunes.pieces) {
                const icu::UnicodeString text(false, piece.data(), static_cast<int32_t>(piece.size()));
                breaker->setText(text);
                breaker->first();
                while (breaker->next() != icu::BreakIterator::DONE)
                    n++;
            }
            return n;
        },
        &icu_tokens);
    const auto shell_pass = [&fortunes](u_tokenizer_o *tk, utoken *token) {
        size_t n = 0;
        for (const std::u16string &piece : fortunes.pieces)
            for (utoken *t = first_token_u_tokenizer_o(tk, token, ucs2(piece)); t != nullptr;
                 t = next_token_u_tokenizer_o(tk, t, ucs2(piece)))
                n++;
        return n;
    };
    size_t sp_tokens = 0;
    const double sp_time = best_time([&] { return shell_pass(sp, sp_token); }, &sp_tokens);
    size_t longest_tokens = 0;
    const double longest_time = best_time([&] { return shell_pass(longest, longest_token); }, &longest_tokens);
    size_t utf8_tokens = 0;
    const double utf8_time = best_time(
        [&] {
            size_t n = 0;
            for (const std::string &piece : fortunes.utf8)
                for (utoken *t = first_utf_token_u_tokenizer_o(sp, sp_token, piece.c_str()); t != nullptr;
                     t = next_utf_token_u_tokenizer_o(sp, t))
                    n++;
            return n;
        },
        &utf8_tokens);

    // The segmentation alone, for the share the shell's tokens add.
    loc_seg_cmdic_engine *engine = init_loc_seg_cmdic_engine();
    dl_tab *ends = init_dl_tab(1000);
    dl_tab *values = init_dl_tab(1000);
    size_t segments = 0;
    const double segment_time = best_time(
        [&] {
            size_t n = 0;
            for (const std::u16string &piece : fortunes.pieces)
                n += segment_mixed_path_c_mdic(ends, values, ucs2(piece), dic, engine);
            return n;
        },
        &segments);
    free_dl_tab(values);
    free_dl_tab(ends);
    rm_loc_seg_cmdic_engine(engine, 0);

    const boundaries icu_ends = icu_boundaries(breaker.get(), fortunes);
    const double sp_agree = agreement(shell_boundaries(sp, sp_token, fortunes), icu_ends);
    const double longest_agree = agreement(shell_boundaries(longest, longest_token, fortunes), icu_ends);
    printf("%-34s %8.2f MB/s  %9zu tokens\n", "ICU word break (UTF-16)", mb / icu_time, icu_tokens);
    printf("%-34s %8.2f MB/s  %9zu tokens  ratio %.2f  agreement with ICU %.1f%%\n", "spcmdic tokenizer (UCS-2)",
           mb / sp_time, sp_tokens, icu_time / sp_time, 100 * sp_agree);
    printf("%-34s %8.2f MB/s  %9zu tokens  ratio %.2f  same tokens as UCS-2: %s\n", "spcmdic tokenizer (UTF-8)",
           mb / utf8_time, utf8_tokens, icu_time / utf8_time, utf8_tokens == sp_tokens ? "yes" : "NO");
    printf("%-34s %8.2f MB/s  %9zu segments\n", "mixed path alone (UCS-2)", mb / segment_time, segments);
    printf("%-34s %8.2f MB/s  %9zu tokens  ratio %.2f  agreement with ICU %.1f%%\n", "cmdic tokenizer (UCS-2)",
           mb / longest_time, longest_tokens, icu_time / longest_time, 100 * longest_agree);

    rm_token_u_tokenizer_o(longest, longest_token, 0);
    rm_token_u_tokenizer_o(sp, sp_token, 0);
    rm_u_tokenizer_o(longest, 0);
    rm_u_tokenizer_o(sp, 0);
    return utf8_tokens == sp_tokens ? 0 : 1;
}
