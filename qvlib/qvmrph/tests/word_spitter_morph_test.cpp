// Tests of the morphological word splitter: each mode's results over a small dictionary,
// unlisted tokens passed over inside their line, the end held until a restart, and the shell.
#include "qvmrph/word_spitter_morph.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "qvmrph/mdic/mdic.h"
#include "qvmrph/tests/mdic_test_support.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvtkzo/word_spitter.h"

namespace {

using mdic_test::code_file;
using mdic_test::make_mdic;

std::vector<std::string> drain(word_spitter_morph *w)
{
    std::vector<std::string> words;
    for (const char *word = spit_word_spitter_morph(w); word != nullptr; word = spit_word_spitter_morph(w))
        words.emplace_back(word);
    return words;
}

using words = std::vector<std::string>;

// x has the analyses a:N, a:V and b:N; motor and run are their own roots; the stemmer's
// letters are the C locale's.
class WordSpitterMorph : public ::testing::Test {
  protected:
    void SetUp() override
    {
        saved_locale_ = setlocale(LC_ALL, nullptr);
        setlocale(LC_ALL, "C");
        ASSERT_EQ(register_qvtkzo_kinds(), 1);
        tk_ = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[A-Za-z0-9]"));
        ASSERT_NE(tk_, nullptr);
        add_count_tokenizer_o(tk_);   // the test keeps its tokenizer past every spitter
        md_ = make_mdic({{"x", 1}, {"motor", 2}, {"run", 2}}, code_file({"1a:N,1a:V,1b:N", "0:N"}));
        ASSERT_NE(md_, nullptr);
        md_->count++;                  // and its dictionary
    }
    void TearDown() override
    {
        tk_->count = 0;
        rm_tokenizer_o(tk_, 0);
        md_->count = 0;
        rm_mdic(md_, 0);
        setlocale(LC_ALL, saved_locale_.c_str());
    }
    words run(const std::string &text, int32_t mode)
    {
        FILE *file = qv_test::stream_of(text);
        word_spitter_morph *w = init_word_spitter_morph_from_tokenizer_o_file(tk_, file, md_, mode);
        EXPECT_NE(w, nullptr);
        words out = w != nullptr ? drain(w) : words{};
        rm_word_spitter_morph(w, 0);
        fclose(file);
        return out;
    }
    tokenizer_o *tk_ = nullptr;
    mdic *md_ = nullptr;
    std::string saved_locale_;
};

TEST_F(WordSpitterMorph, EachModeHandsOutItsResults)
{
    struct mode_case {
        const char *text;
        int32_t mode;
        words expected;
    };
    for (const mode_case &c : std::vector<mode_case>{
             {"x", WSPM_CANONICAL, {"a", "b"}},
             {"x", WSPM_TAGS, {"N", "V"}},
             {"x motor", WSPM_CANONICAL, {"a", "b", "motor"}},
             {"motor x", WSPM_TAGS, {"N", "N", "V"}},
             // An unlisted token skips only itself: the line goes on.
             {"zzz motor unknown x\nrun", WSPM_CANONICAL, {"motor", "a", "b", "run"}},
             {"zzz motor unknown x\nrun", WSPM_TAGS, {"N", "N", "V", "N"}},
             {"zzz unknown\nmotor", WSPM_CANONICAL, {"motor"}},
             // Every token hands out one string in the stemming modes.
             {"Motoring cats Running", WSPM_STEM, {"motor", "cat", "run"}},
             {"Motoring cats Running", WSPM_CHECKED_STEM, {"motor", "cats", "run"}},
             {"s x", WSPM_STEM, {"", "x"}},
             // Empty lines and lines without tokens hand out nothing.
             {"\n\n... ;\nmotor\n\n", WSPM_CANONICAL, {"motor"}},
             {"", WSPM_STEM, {}},
             {"\n", WSPM_STEM, {}},
             // A mode outside 0 to 3 hands out nothing and reads to the end.
             {"motor x\nrun", 7, {}},
         })
        EXPECT_EQ(run(c.text, c.mode), c.expected) << c.text << " in mode " << c.mode;
}

TEST_F(WordSpitterMorph, HoldsTheEndUntilRestarted)
{
    FILE *file = qv_test::stream_of("x\nmotor");
    word_spitter_morph *w = init_word_spitter_morph_from_tokenizer_o_file(tk_, file, md_, WSPM_CANONICAL);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->state, WSPM_AT_START);
    EXPECT_EQ(tk_->count, 2) << "the spitter holds a use of the tokenizer";
    EXPECT_EQ(md_->count, 2u) << "and of the dictionary";
    EXPECT_STREQ(spit_word_spitter_morph(w), "a");
    EXPECT_EQ(w->state, WSPM_RESULTS);
    restart_wsp_morph(w);   // in the middle of a token's results
    EXPECT_EQ(drain(w), (words{"a", "b", "motor"}));
    EXPECT_EQ(w->state, WSPM_AT_END);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(spit_word_spitter_morph(w), nullptr) << "call " << i << " after the end";
    restart_wsp_morph(w);
    EXPECT_EQ(drain(w), (words{"a", "b", "motor"}));
    rm_word_spitter_morph(w, 0);
    EXPECT_EQ(tk_->count, 1);
    EXPECT_EQ(md_->count, 1u);

    {
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(init_word_spitter_morph_from_tokenizer_o_file(nullptr, file, md_, WSPM_STEM), nullptr);
        EXPECT_EQ(errors.last(), "A word splitter needs a tokenizer and a file.");
    }

    word_spitter_morph *empty = init_word_spitter_morph();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(spit_word_spitter_morph(empty), nullptr) << "a record not set up spits nothing";
    restart_wsp_morph(empty);
    EXPECT_EQ(spit_word_spitter_morph(empty), nullptr);
    rm_word_spitter_morph(empty, 0);
    fclose(file);
}

TEST_F(WordSpitterMorph, ShellForwardsAndCountsUses)
{
    FILE *file = qv_test::stream_of("x run");
    word_spitter_morph *w = init_word_spitter_morph_from_tokenizer_o_file(tk_, file, md_, WSPM_CANONICAL);
    ASSERT_NE(w, nullptr);
    word_spitter_o *shell = word_spitter_morph_to_word_spitter_o(w);
    ASSERT_NE(shell, nullptr);
    EXPECT_EQ(shell->kind, WSP_MORPH);
    EXPECT_EQ(w->count, 1);
    std::vector<std::string> got;
    for (const char *s = spit_word_spitter_o(shell); s != nullptr; s = spit_word_spitter_o(shell))
        got.emplace_back(s);
    EXPECT_EQ(got, (words{"a", "b", "run"}));
    restart_word_spitter_o(shell);
    EXPECT_STREQ(spit_word_spitter_o(shell), "a");
    shell->count = 2;
    rm_word_spitter_o(shell, 0);
    EXPECT_EQ(shell->count, 1) << "a shared shell only loses a use";
    rm_word_spitter_o(shell, 0);   // the record and the shell go
    EXPECT_EQ(tk_->count, 1);
    fclose(file);

    word_spitter_o *bare = init_word_spitter_o_word_spitter_morph();
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(spit_word_spitter_o(bare), nullptr);
    restart_word_spitter_o(bare);
    rm_word_spitter_o(bare, 0);
}

}  // namespace
