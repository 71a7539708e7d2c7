// Tests of the word spitter: words pulled across empty and token-less lines, the end held
// until a restart, and the shell's use counts.
#include "qvtkzo/word_spitter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "qvstd/file_cookies.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

// Every word a record gives until it gives nothing.
std::vector<std::string> drain(word_spitter *w)
{
    std::vector<std::string> words;
    for (const char *word = spit_word_spitter(w); word != nullptr; word = spit_word_spitter(w))
        words.emplace_back(word);
    return words;
}

class WordSpitter : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(register_qvtkzo_kinds(), 1);
        tk_ = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[A-Za-z0-9]"));
        ASSERT_NE(tk_, nullptr);
        add_count_tokenizer_o(tk_);   // the test keeps its tokenizer past every spitter
    }
    void TearDown() override
    {
        tk_->count = 0;
        rm_tokenizer_o(tk_, 0);
    }
    tokenizer_o *tk_ = nullptr;
};

const char kWords[] = "\n  one two\n\n... ;\nthree";

TEST_F(WordSpitter, SkipsEmptyAndTokenlessLinesAndHoldsTheEndUntilRestarted)
{
    FILE *file = qv_test::stream_of(kWords);
    word_spitter *w = init_word_spitter_from_tokenizer_o_file(tk_, file);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->state, WSP_AT_START);
    EXPECT_EQ(tk_->count, 2) << "the spitter holds a use of the tokenizer";
    EXPECT_EQ(drain(w), (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_EQ(w->state, WSP_AT_END);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(spit_word_spitter(w), nullptr) << "call " << i << " after the last word";
    restart_wsp(w);
    EXPECT_STREQ(spit_word_spitter(w), "one");
    restart_wsp(w);   // in the middle of a line too
    EXPECT_EQ(drain(w), (std::vector<std::string>{"one", "two", "three"}));
    rm_word_spitter(w, 0);
    EXPECT_EQ(tk_->count, 1) << "the spitter's use of the tokenizer went back";
    rewind(file);
    EXPECT_EQ(fgetc(file), '\n') << "the file stays open";
    p_fclose(file);
}

TEST_F(WordSpitter, LinesLongerThanTheFirstRoomAndEmptyFilesAreRead)
{
    std::string text(3000, 'x');
    text += " y\n";
    FILE *file = qv_test::stream_of(text);
    word_spitter *w = init_word_spitter_from_tokenizer_o_file(tk_, file);
    EXPECT_EQ(drain(w), (std::vector<std::string>{std::string(3000, 'x'), "y"}));
    rm_word_spitter(w, 0);
    p_fclose(file);

    FILE *empty = qv_test::stream_of("");
    w = init_word_spitter_from_tokenizer_o_file(tk_, empty);
    EXPECT_EQ(spit_word_spitter(w), nullptr);
    restart_wsp(w);
    EXPECT_EQ(spit_word_spitter(w), nullptr);
    rm_word_spitter(w, 0);
    p_fclose(empty);
}

TEST_F(WordSpitter, ANewRecordSpitsNothing)
{
    word_spitter *w = init_word_spitter();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->state, WSP_NEW);
    EXPECT_EQ(spit_word_spitter(w), nullptr);
    restart_wsp(w);   // no file: nothing to move
    EXPECT_EQ(spit_word_spitter(w), nullptr);
    rm_word_spitter(w, 0);
}

TEST_F(WordSpitter, AFileThatCannotRewindEndsTheWords)
{
    qv_test::ErrorRecorder errors;
    const std::string text = "a b\n";
    FILE *pipe = qv_test::pipe_of(text);
    ASSERT_NE(pipe, nullptr);
    word_spitter *w = init_word_spitter_from_tokenizer_o_file(tk_, pipe);
    EXPECT_STREQ(spit_word_spitter(w), "a");
    restart_wsp(w);
    EXPECT_EQ(errors.last(), "Cannot rewind the word file.");
    EXPECT_EQ(spit_word_spitter(w), nullptr) << "no word from the middle of the file after a failed restart";
    rm_word_spitter(w, 0);
    p_fclose(pipe);
}

TEST_F(WordSpitter, AShellCountOfTwoSurvivesOneRelease)
{
    FILE *file = qv_test::stream_of(kWords);
    word_spitter_o *shell = word_spitter_to_word_spitter_o(init_word_spitter_from_tokenizer_o_file(tk_, file));
    ASSERT_NE(shell, nullptr);
    EXPECT_EQ(shell->kind, WSP_TOKENIZER);
    EXPECT_EQ(static_cast<word_spitter *>(shell->object)->count, 1) << "the shell took a use of the record";
    shell->count = 2;
    rm_word_spitter_o(shell, 3);   // a foreign owner changes nothing
    EXPECT_EQ(shell->count, 2);
    rm_word_spitter_o(shell, 0);
    EXPECT_EQ(shell->count, 1);
    EXPECT_STREQ(spit_word_spitter_o(shell), "one") << "alive after the first release";
    restart_word_spitter_o(shell);
    EXPECT_STREQ(spit_word_spitter_o(shell), "one");
    rm_word_spitter_o(shell, 0);   // freed: the sanitizer sees any leak
    EXPECT_EQ(tk_->count, 1);
    p_fclose(file);

    word_spitter_o *empty = init_word_spitter_o();
    EXPECT_EQ(spit_word_spitter_o(empty), nullptr) << "a shell without slots spits nothing";
    restart_word_spitter_o(empty);
    rm_word_spitter_o(empty, 0);
    rmO_word_spitter(empty, 0);   // frees the shell with no record under it
}

TEST_F(WordSpitter, RunsOutOfMemoryCleanly)
{
    FILE *file = qv_test::stream_of(kWords);
    qv_test::run_fault_loop([&] { return init_word_spitter_from_tokenizer_o_file(tk_, file); },
                            [&](word_spitter *w) { rm_word_spitter(w, 0); });
    EXPECT_EQ(tk_->count, 1) << "no failed run kept a use of the tokenizer";
    p_fclose(file);
}

TEST_F(WordSpitter, ARefusedAllocationEndsTheWordsInsteadOfDroppingTheRestOfTheLine)
{
    // A word longer than a token's first room: cutting it must grow the token's text.
    const std::string text = "short " + std::string(1500, 'w') + " tail\nnext line\n";
    const std::vector<std::string> all = {"short", std::string(1500, 'w'), "tail", "next", "line"};
    for (uint64_t nth = 1;; nth++) {
        SCOPED_TRACE(nth);
        FILE *file = qv_test::stream_of(text);
        word_spitter *w = init_word_spitter_from_tokenizer_o_file(tk_, file);
        ASSERT_NE(w, nullptr);
        std::vector<std::string> words;
        bool failed;
        {
            qv_test::FailNthAllocation failing(nth);
            words = drain(w);
            failed = failing.failed();
        }
        EXPECT_EQ(spit_word_spitter(w), nullptr) << "the end holds";
        rm_word_spitter(w, 0);
        p_fclose(file);
        if (!failed) {
            EXPECT_EQ(words, all);
            break;
        }
        ASSERT_LE(words.size(), all.size());
        EXPECT_EQ(words, std::vector<std::string>(all.begin(), all.begin() + static_cast<long>(words.size())))
            << "the words given are the first ones, none passed over";
    }
}

}   // namespace
