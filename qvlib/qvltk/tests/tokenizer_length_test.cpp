// Tests of tokenizer_length: tokenizing up to a length limit.
#include "qvltk/tokenizer_length.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <cctype>

#include "qvltk/gram_tokenizer.h"
#include "qvltk/tests/aut_tokenizer_test_support.h"
#include "qvmemd/mem.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvstd/file_cookies.h"

namespace {

// Each test gets its own words_ tokenizer of letters and digits. It is a member initializer, so it
// is made before SetUp registers the kinds.
class TokenizerLength : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(register_qvtkzo_kinds(), 1); }
    void TearDown() override { rm_tokenizer_o(words_, 0); }

    // Lists the tokens as "start-end:word" with an inclusive end, so "abc" at the front of a text
    // gives "0-2:abc". The same text and limit go to the first call and to every next one, and the
    // token record comes from the tokenizer and goes back to it.
    std::vector<std::string> cut(tokenizer_o *tk, const char *text, int64_t limit)
    {
        std::vector<std::string> out;
        token *t = getToken_tokenizer_o(tk);
        for (token *k = first_token_length_tokenizer_o(tk, t, text, limit); k != nullptr;
             k = next_token_length_tokenizer_o(tk, t, text, limit))
            out.push_back(std::to_string(k->start) + "-" + std::to_string(k->end) + ":" + f_token_word(k));
        rmToken_tokenizer_o(tk, t, 0);
        return out;
    }

    // Runs the input through break_file_length_tokenizer_o with words_ and returns what was
    // written. It expects success even for a format that writes nothing.
    std::string dump(const std::string &input, int format, int64_t limit = QV_NONE)
    {
        FILE *in = qv_test::stream_of(input);
        FILE *out = tmpfile();
        EXPECT_EQ(break_file_length_tokenizer_o(out, in, words_, format, limit), 1);
        std::string text = qv_test::bytes_of_stream(out);
        p_fclose(in);
        p_fclose(out);
        return text;
    }

    tokenizer_o *words_ = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[A-Za-z0-9]"));
};

TEST_F(TokenizerLength, TokensStopAtTheLimit)
{
    EXPECT_EQ(cut(words_, "abc def ghi", QV_NONE), (std::vector<std::string>{"0-2:abc", "4-6:def", "8-10:ghi"}));
    // The limit counts characters from the start of the text: 7 leaves offsets 0 to 6, and "def"
    // ends at 6, so it is still whole.
    EXPECT_EQ(cut(words_, "abc def ghi", 7), (std::vector<std::string>{"0-2:abc", "4-6:def"}));
    EXPECT_EQ(cut(words_, "abc def ghi", 3), (std::vector<std::string>{"0-2:abc"}));
    EXPECT_TRUE(cut(words_, "abc def ghi", 0).empty());
}

TEST_F(TokenizerLength, GrammarTokensStopAtTheLimitToo)
{
    gram_tokenizer *gt = init_gram_tokenizer();
    // Fills the ASCII half of the tables. A space is neither letter, punctuation nor digit, so it
    // ends a token without becoming one, while the comma is a token by itself.
    for (unsigned b = 0; b < 128; b++) {
        gt->alphabetic[b] = isalpha(static_cast<int>(b)) ? 1 : 0;
        gt->separator[b] = ispunct(static_cast<int>(b)) ? 1 : 0;
        gt->digit[b] = isdigit(static_cast<int>(b)) ? 1 : 0;
    }
    tokenizer_o *grammar = gram_tokenizer_to_tokenizer_o(gt);
    EXPECT_EQ(cut(grammar, "Hi, you 42", QV_NONE), (std::vector<std::string>{"0-1:Hi", "2-2:,", "4-6:you", "8-9:42"}));
    // Limit 6 falls inside "you" at 4-6: offsets 4 and 5 remain, so the token is shortened to "yo"
    // and not dropped.
    EXPECT_EQ(cut(grammar, "Hi, you 42", 6), (std::vector<std::string>{"0-1:Hi", "2-2:,", "4-5:yo"}));
    rm_tokenizer_o(grammar, 0);
}

TEST_F(TokenizerLength, AutomatonTokensStopAtTheLimitToo)
{
    qv_test::ScratchDir dir;
    aut_tokenizer *at = aut_test::build(dir, {"[a-z]+,2\n[0-9]+,4\n"});
    ASSERT_NE(at, nullptr);
    tokenizer_o *automaton = aut_tokenizer_to_tokenizer_o(at);
    ASSERT_NE(automaton, nullptr);
    EXPECT_EQ(cut(automaton, "hi you 42", QV_NONE), (std::vector<std::string>{"0-1:hi", "3-5:you", "7-8:42"}));
    // Here offset 5 is the last of "you", so the word stays whole and "42" at 7 is out of reach.
    EXPECT_EQ(cut(automaton, "hi you 42", 6), (std::vector<std::string>{"0-1:hi", "3-5:you"}));
    rm_tokenizer_o(automaton, 0);
}

TEST_F(TokenizerLength, OtherKindsAreRefused)
{
    qv_test::ErrorRecorder errors;
    // Only the kind is set on this bare record, as the refusal is expected from the kind alone.
    // The record goes back through qv_free at the end.
    tokenizer_o *language = init_tokenizer_o();
    language->kind = TKZO_LANGUAGE;
    token *t = init_token();
    EXPECT_EQ(first_token_length_tokenizer_o(language, t, "abc", 3), nullptr);
    EXPECT_EQ(errors.last(), "Incorrect tokenizer type");
    EXPECT_EQ(next_token_length_tokenizer_o(language, t, "abc", 3), nullptr);
    EXPECT_EQ(errors.count(), 2u);

    FILE *in = qv_test::stream_of(std::string("abc\n"));
    FILE *out = tmpfile();
    EXPECT_EQ(break_file_length_tokenizer_o(out, in, language, TOKEN_DUMP_TEXT, QV_NONE), 0);
    // The refusal comes before any output, so the stream stays empty.
    EXPECT_EQ(qv_test::bytes_of_stream(out), "");
    EXPECT_EQ(errors.count(), 3u);
    p_fclose(in);
    p_fclose(out);
    rm_token(t, 0);
    qv_free(language);
}

// The expected text of one dump format over the same three-line input. Word numbers start again at
// 0 on each line, the CR shows in no format, and the empty line leaves a mark only in the offsets,
// slashed and spaced forms. Format 9 names none of them: it writes nothing, yet the call succeeds.
struct DumpCase {
    int format;
    const char *want;
};

// "a bc" then an empty line, then "d" ended by CR LF.
const DumpCase kDumps[] = {
    {TOKEN_DUMP_TEXT, "a\nbc\nd\n"},
    {TOKEN_DUMP_OFFSETS, "a CHAR:0-0 WORD:0-0\nbc CHAR:2-3 WORD:1-0\n\n\nd CHAR:0-0 WORD:0-0\n\n"},
    {TOKEN_DUMP_QUOTED, "token: \"a\" (0)\ntoken: \"bc\" (0)\ntoken: \"d\" (0)\n"},
    {TOKEN_DUMP_FIELDS, "char=0-0 word=0-0 type=0 token=a\nchar=2-3 word=1-0 type=0 token=bc\n"
                        "char=0-0 word=0-0 type=0 token=d\n"},
    {TOKEN_DUMP_SLASHED, "a/bc/\n\nd/\n"},
    {TOKEN_DUMP_SPACED, "a bc \n\nd \n"},
    {9, ""},
};

TEST_F(TokenizerLength, DumpWritesEveryFormat)
{
    for (const DumpCase &c : kDumps) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(dump("a bc\n\nd\r\n", c.format), c.want);
    }
    // The limit applies to each line anew: "abc def" is cut after offset 5, giving "de", while "xy
    // z" has only four characters and stays whole.
    EXPECT_EQ(dump("abc def\nxy z\n", TOKEN_DUMP_SLASHED, 6), "abc/de/\nxy/z/\n");
}

TEST_F(TokenizerLength, DumpReportsARefusedWrite)
{
    // The stream goes on failing after the first refusal, so the result 0 must reflect a write
    // that did not go through.
    qv_test::FailingStream out({.fail_call = 1, .later_calls_fail = true});
    FILE *in = qv_test::stream_of(std::string("one two\nthree\n"));
    EXPECT_EQ(break_file_length_tokenizer_o(out.file(), in, words_, TOKEN_DUMP_TEXT, QV_NONE), 0);
    p_fclose(in);
}

}   // namespace
