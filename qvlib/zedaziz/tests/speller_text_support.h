// Fixtures of the text-correction tests: the English speller of the data folder as a
// main-process speller inside a thread speller, a small list of predefined corrections, a
// context matcher from phrase lines, and one run of the text check read back whole.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvcl/classifier.h"
#include "qvcl/clmatcher.h"
#include "qvfs/algo/p_engine.h"
#include "qvltk/sentence_token.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_diag.h"
#include "qvstd/tables_2d.h"
#include "qvtest/qv_quiet_progress.h"
#include "qvtest/qv_test_support.h"
#include "zedaziz/speller/speller.h"
#include "zedaziz/speller/speller_text.h"
#include "zedaziz/speller/speller_thread.h"
#include "zedaziz/speller/speller_tokenizer.h"
#include "zedaziz/tests/speller_thread_support.h"

namespace speller_text_test {

// Predefined corrections: short words and a misspelling with two corrections.
inline const char kPredefined[] = "teh,the\n"
                                  "u,you\n"
                                  "thx,thanks:thank you\n"
                                  "recieve,receive\n";

// The predefined corrections as the thread speller holds them; null after a failure.
inline classifier *predefined_phrases(const char *lines = kPredefined)
{
    qv_test::ScratchDir dir;
    classifier *cl = build_classifier_with_strings(dir.write("predefined", lines).c_str(), '/', ',', 0);
    EXPECT_NE(cl, nullptr);
    return cl;
}

// A context matcher over a fresh speller word tokenizer from phrases (one a line); null
// after a failure.
inline clmatcher *matcher_of(const std::vector<std::string> &phrases)
{
    std::string list;
    for (const std::string &p : phrases)
        list += p + ",ok\n";
    qv_test::ScratchDir dir;
    const qv_test::QuietProgress quiet;
    d_string *message = init_d_string(100);
    clmatcher *cm =
        build_synonym_list(dir.write("phrases.txt", list).c_str(), 1, init_tokenizer_o_speller_tokenizer(), message);
    EXPECT_NE(cm, nullptr) << get_buff_d_string(message);
    free_d_string(message);
    return cm;
}

// Gives sp the matcher (null: none), releasing the one it had.
inline void use_matcher(speller *sp, clmatcher *cm)
{
    if (sp->context_matcher != nullptr)
        rm_clmatcher(sp->context_matcher, sp->context_matcher->owner);
    sp->context_matcher = cm;
}

// One corrected word as the tables hold it.
struct corrected {
    int32_t first_token = 0;
    int32_t after_token = 0;
    int32_t char_start = 0;
    int32_t char_end = 0;
    std::vector<std::string> suggestions;

    bool operator==(const corrected &) const = default;
};

inline void PrintTo(const corrected &c, std::ostream *os)
{
    *os << "tokens " << c.first_token << ".." << c.after_token << " chars " << c.char_start << ".." << c.char_end
        << " [";
    for (size_t i = 0; i < c.suggestions.size(); i++)
        *os << (i ? "|" : "") << c.suggestions[i];
    *os << "]";
}

// The caller's records of the text check, made once and reused by every run.
class text_records {
  public:
    text_records()
        : token_spans_(init_dl_tab(10)), char_spans_(init_dl_tab(10)), counts_(init_dl_tab(10)),
          firsts_(init_dl_tab(10)), offsets_(init_dl_tab(10)), text_(init_d_string(10)), costs_(init_df2_tab(10)),
          si_(init_sent_info()), pool_(init_p_engine())
    {
    }
    ~text_records()
    {
        free_dl_tab(token_spans_);
        free_dl_tab(char_spans_);
        free_dl_tab(counts_);
        free_dl_tab(firsts_);
        free_dl_tab(offsets_);
        free_d_string(text_);
        free_df2_tab(costs_);
        rm_sent_info(si_, tokenizer_, si_ != nullptr ? si_->owner : 0);
        rm_p_engine(pool_, pool_ != nullptr ? pool_->owner : 0);
    }
    text_records(const text_records &) = delete;
    text_records &operator=(const text_records &) = delete;

    struct options {
        uint32_t min_word_length = 2;
        int phrase = 0;
        int suggest_all = 0;
        bool with_costs = true;
        bool with_pool = true;
    };

    // The text check of text (tokenized by tk, else the speller's word tokenizer) read
    // back; the text must come back unchanged.
    std::vector<corrected> run(const std::string &text, thread_speller *ts, thread_speller_engine *engine,
                               const options &o, rspeller_result *rresult = nullptr, tokenizer_o *tk = nullptr)
    {
        tokenizer_ = tk != nullptr ? tk : ts->sp->word_tokenizer;
        std::string copy = text;
        tokenize_to_sent_info(si_, copy.c_str(), tokenizer_);
        const uint32_t n = check_and_correct_all_words_in_context_thread_speller(
            token_spans_, char_spans_, counts_, firsts_, offsets_, text_, o.with_costs ? costs_ : nullptr, si_,
            copy.data(), ts, 0, o.min_word_length, o.phrase, o.suggest_all, o.with_pool ? pool_ : nullptr, engine,
            rresult);
        EXPECT_EQ(copy, text);
        return read(n);
    }

    std::vector<corrected> read(uint32_t n) const
    {
        std::vector<corrected> out;
        const char *buffer = get_buff_d_string(text_);
        for (uint32_t w = 0; w < n; w++) {
            corrected c;
            c.first_token = get_at_dl_tab(token_spans_, 2 * w);
            c.after_token = get_at_dl_tab(token_spans_, 2 * w + 1);
            c.char_start = get_at_dl_tab(char_spans_, 2 * w);
            c.char_end = get_at_dl_tab(char_spans_, 2 * w + 1);
            const int32_t count = get_at_dl_tab(counts_, w);
            const int32_t first = get_at_dl_tab(firsts_, w);
            for (int32_t j = 0; j < count; j++)
                c.suggestions.emplace_back(buffer + get_at_dl_tab(offsets_, static_cast<uint32_t>(first + j)));
            EXPECT_EQ(get_at_dl_tab(offsets_, static_cast<uint32_t>(first + count)), SPELLER_TEXT_RUN_END);
            out.push_back(c);
        }
        return out;
    }

    float cost(uint32_t w, uint32_t j) const { return get_at_df2_tab(costs_, w, j); }
    p_engine *pool() const { return pool_; }
    sent_info *si() const { return si_; }

  private:
    dl_tab *token_spans_, *char_spans_, *counts_, *firsts_, *offsets_;
    d_string *text_;
    df2_tab *costs_;
    sent_info *si_;
    p_engine *pool_;
    tokenizer_o *tokenizer_ = nullptr;
};

// The English speller as a main-process speller inside a new thread speller with the
// predefined corrections; null after a failure.
inline thread_speller *english_thread_speller()
{
    speller *shared = speller_thread_test::english_main_process_speller();
    if (shared == nullptr)
        return nullptr;
    thread_speller *ts = init_thread_speller(shared, nullptr);
    EXPECT_NE(ts, nullptr);
    if (ts != nullptr)
        ts->phrases = predefined_phrases();
    return ts;
}

}   // namespace speller_text_test
