// Tests of sentence_iteration: sentences cut by a word tokenizer alone.
#include "qvltk/sentence_iteration.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvltk/ltk_engine.h"
#include "qvltk/qvltk_kinds.h"
#include "qvltk/sentence_tkzo.h"
#include "qvltk/tests/sentence_test_support.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvtest/qv_test_support.h"
#include "qvstd/file_cookies.h"

namespace {

using Sentences = std::vector<std::string>;

// Gives each test a word tokenizer, one sentence token and an engine, and turns a whole pass into
// a list of "start-end:text" strings. The token holds the state of the pass: a first_ call starts
// it over and each next_ call moves it on, so one token serves several texts in turn.
class SentenceIteration : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(register_qvltk_kinds(), 1); }
    void TearDown() override
    {
        // The token is released with the help of tk, so the tokenizer has to go last.
        rm_sentence_token(tk, t, 0);
        rm_ltk_engine(engine, 0);
        rm_tokenizer_o(tk, 0);
    }

    Sentences sentences(const std::string &text, int32_t no_length_cut = 0)
    {
        Sentences out;
        // Written on every call because the token is reused: a pass without the length cut would
        // otherwise affect the next one.
        t->no_length_cut = no_length_cut;
        // The same text, tokenizer and engine go into both calls, as the token only remembers
        // where it is in them.
        for (sentence_token *s = first_sentence_token(t, text.c_str(), tk, engine); s != nullptr;
             s = next_sentence_token(t, text.c_str(), tk, engine)) {
            out.push_back(sentence_test::shown(s));
            // A pass that stands still would fill memory; it is reported at 100 sentences and then
            // left.
            EXPECT_LT(out.size(), 100u) << "the pass does not end";
            if (out.size() >= 100)
                break;
        }
        return out;
    }
    // Lines need neither tokenizer nor engine: only the line feed ends them.
    Sentences lines(const std::string &text)
    {
        Sentences out;
        for (sentence_token *s = first_line_sentence_token(t, text.c_str()); s != nullptr;
             s = next_line_sentence_token(t, text.c_str()))
            out.push_back(sentence_test::shown(s));
        return out;
    }

    tokenizer_o *tk = sentence_test::ascii_word_tokenizer();
    // Built from tk, so it must stay declared after it: members are initialised in the order of
    // their declaration.
    sentence_token *t = init_sentence_token(tk);
    ltk_engine *engine = init_ltk_engine();
};

struct SentenceCase {
    const char *name;
    const char *text;
    Sentences want;
};

// Joins the fixture with gtest's parameter interface, so the table below can use sentences()
// directly.
class SentenceCases : public SentenceIteration, public ::testing::WithParamInterface<SentenceCase> {};

TEST_P(SentenceCases, CutsAsExpected)
{
    EXPECT_EQ(sentences(GetParam().text), GetParam().want);
}

// Offsets are those of the first and last byte, both included: "Hello world." is 12 bytes and
// gives 0-11. The closing mark in `"Stop."` belongs to the sentence only because its opening mark
// lies inside it; in the row without an open quotation, the mark after the stop begins the next
// sentence.
INSTANTIATE_TEST_SUITE_P(
    Texts, SentenceCases,
    ::testing::Values(
        SentenceCase{"two", "Hello world. Bye now!", {"0-11:Hello world.", "13-20:Bye now!"}},
        // Leading spaces belong to the first sentence, spaces between sentences to none.
        SentenceCase{"spaces", "  Lead.   Next?  ", {"0-6:  Lead.", "10-14:Next?"}},
        SentenceCase{"lone stop", ".", {"0-0:."}},
        SentenceCase{"stop first", ". Then more.", {"0-0:.", "2-11:Then more."}},
        SentenceCase{"no end", "just words", {"0-9:just words"}},
        SentenceCase{"empty", "", {}},
        SentenceCase{"blank", "   ", {}},
        // A quotation opened inside the sentence keeps its closing mark.
        SentenceCase{"closing quote", "He said \"Stop.\" Then left.",
                     {"0-14:He said \"Stop.\"", "16-25:Then left."}},
        SentenceCase{"no open quote", "He said. \"Then\" left.", {"0-7:He said.", "9-20:\"Then\" left."}},
        // Two single quotes in a row are one quotation mark.
        SentenceCase{"doubled quotes", "He said ''Stop.'' Then left.",
                     {"0-16:He said ''Stop.''", "18-27:Then left."}},
        SentenceCase{"backquotes", "He said ``Stop.`` Then.", {"0-16:He said ``Stop.``", "18-22:Then."}},
        // A lone mark is an apostrophe: the token after it is read again normally.
        SentenceCase{"apostrophe", "rock 'n roll. Ok.", {"0-12:rock 'n roll.", "14-16:Ok."}},
        SentenceCase{"apostrophe before end", "rock '. Ok.", {"0-6:rock '.", "8-10:Ok."}}),
    [](const ::testing::TestParamInfo<SentenceCase> &info) {
        // gtest accepts only letters, digits and underscores in these names, so "lone stop"
        // becomes "lone_stop". The cast is needed because isalnum is undefined for negative char
        // values.
        std::string name = info.param.name;
        for (char &c : name)
            if (!isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

// The text is 3000 bytes with a token at every multiple of 5. The first sentence ends with the
// token at 1000, that is at byte 1003. The next starts at 1005 and reaches the limit with the
// token at 2005, ending at 2008. The third starts at 2010 and runs out of text before its limit.
TEST_F(SentenceIteration, LongTextsAreCutAtTheFirstTokenThousandBytesIn)
{
    std::string text;
    for (int i = 0; i < 600; i++)
        text += "abcd ";
    const Sentences cut = sentences(text);
    ASSERT_EQ(cut.size(), 3u);
    // The token starting 1000 bytes in is the sentence's last one.
    EXPECT_EQ(cut[0].substr(0, cut[0].find(':')), "0-1003");
    EXPECT_EQ(cut[1].substr(0, cut[1].find(':')), "1005-2008");
    EXPECT_EQ(cut[2].substr(0, cut[2].find(':')), "2010-2998");
    const Sentences whole = sentences(text, 1);
    ASSERT_EQ(whole.size(), 1u);
    // The last space is byte 2999 and stays outside, so the sentence has 2999 of the 3000 bytes.
    EXPECT_EQ(whole[0], "0-2998:" + text.substr(0, 2999));
}

TEST_F(SentenceIteration, ATokenJustUnderTheCutStaysInside)
{
    // The token at 999 does not cut; the one at 1004 does.
    const Sentences cut = sentences("x" + std::string(998, ' ') + "abcd efgh ijkl");
    // One letter and 998 spaces put "abcd" at 999, one byte short of the limit. "efgh" at 1004 is
    // the first token past it and becomes the last of the sentence, which ends at 1007.
    ASSERT_EQ(cut.size(), 2u);
    EXPECT_EQ(cut[0].substr(0, cut[0].find(':')), "0-1007");
    EXPECT_EQ(cut[1].substr(0, cut[1].find(':')), "1009-1012");
}

TEST_F(SentenceIteration, LinesEndAtTheirLineFeed)
{
    // The line feed counts as part of its line, so an empty line is a sentence of one byte, as 3-3
    // in the next check.
    EXPECT_EQ(lines("ab\ncd\n"), (Sentences{"0-2:ab\n", "3-5:cd\n"}));
    EXPECT_EQ(lines("ab\n\ncd"), (Sentences{"0-2:ab\n", "3-3:\n", "4-5:cd"}));
    EXPECT_EQ(lines(""), Sentences{});
    // A finished pass stays finished.
    EXPECT_EQ(first_line_sentence_token(t, "x"), t);
    EXPECT_EQ(next_line_sentence_token(t, "x"), nullptr);
    EXPECT_EQ(next_line_sentence_token(t, "x"), nullptr);
}

TEST_F(SentenceIteration, LocalPositionsBecomeTextPositions)
{
    ASSERT_NE(first_sentence_token(t, "One. Two words here.", tk, engine), nullptr);
    // The second call matters: positions are mapped relative to the token's current sentence,
    // which now starts at byte 5.
    ASSERT_NE(next_sentence_token(t, "One. Two words here.", tk, engine), nullptr);
    dl_tab *out = init_dl_tab(1);
    const int32_t local[] = {0, 4, 10};
    // Writes three results from index 2 on, each the local position plus 5: 0, 4 and 10 become 5,
    // 9 and 15. The table was made with room for one entry and grows.
    ASSERT_EQ(map_local_to_global_sentence_token(out, 2, local, 3, t), 1);
    EXPECT_EQ(get_at_dl_tab(out, 2), 5);
    EXPECT_EQ(get_at_dl_tab(out, 3), 9);
    EXPECT_EQ(get_at_dl_tab(out, 4), 15);
    free_dl_tab(out);
}

TEST_F(SentenceIteration, FirstSentenceEnd)
{
    // The result is the offset of the end mark itself, byte 8 here. Zero stands for a text without
    // an end, as the next two checks show.
    EXPECT_EQ(end_sentence_tokenizer_o("Hi there. More.", tk, engine), 8);
    EXPECT_EQ(end_sentence_tokenizer_o("no end at all", tk, engine), 0);
    EXPECT_EQ(end_sentence_tokenizer_o("", tk, engine), 0);
}

// Reads a whole stream sentence by sentence. The line buffer and the position carry the unread
// rest of a line from one call to the next, so the same pair has to go into every call and the
// position must start at 0.
Sentences file_sentences(const std::string &content, tokenizer_o *tk, ltk_engine *engine)
{
    FILE *file = qv_test::stream_of(content);
    d_string *sentence = init_d_string(10);
    d_string *line = init_d_string(10);
    int32_t position = 0;
    Sentences out;
    // The read comes first in the condition, so the size test only stops a reader that never
    // reports its end.
    while (fgets_sentence_tokenizer_o(sentence, file, line, &position, tk, engine) == 1 && out.size() < 100)
        out.push_back(get_buff_d_string(sentence));
    EXPECT_EQ(fgets_sentence_tokenizer_o(sentence, file, line, &position, tk, engine), 0) << "stays at the end";
    free_d_string(line);
    free_d_string(sentence);
    p_fclose(file);
    return out;
}

TEST_F(SentenceIteration, FileSentencesJoinLinesAndKeepTheLastWords)
{
    // A line feed inside a sentence becomes a space. The rest of a line keeps its leading space,
    // as in " Second.", while the last words lose the one at their end.
    EXPECT_EQ(file_sentences("First line\ncontinues here. Second.\nThird without end\n", tk, engine),
              (Sentences{"First line continues here.", " Second.", "Third without end"}));
    // A sentence end at the very start of the rest is found too.
    EXPECT_EQ(file_sentences("One.\n. Two.\n", tk, engine), (Sentences{"One.", ".", " Two."}));
    // Blank lines after the last sentence add no sentence of their own.
    EXPECT_EQ(file_sentences("Done.\n\n  \n", tk, engine), (Sentences{"Done."}));
    EXPECT_EQ(file_sentences("", tk, engine), Sentences{});
}

TEST_F(SentenceIteration, FileOfSentencesOneALine)
{
    FILE *in = qv_test::stream_of(std::string("A b.\nC d. E\nf"));
    FILE *out = tmpfile();
    // Success is 0 here, unlike the functions that return 1.
    EXPECT_EQ(tokenize_sentences_file_tokenizer_o(out, in, tk), 0);
    // "E" and "f" stand on two lines without an end mark between them, so they are joined into one
    // last sentence, which keeps the space that followed "C d.".
    EXPECT_EQ(qv_test::bytes_of_stream(out), "A b.\nC d.\n E f\n");
    p_fclose(out);
    p_fclose(in);
}

}  // namespace
