// Tests of charset_tkize, the default word tokenizer.
#include "qvtkzo/charset_tkize.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/core/fso.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/common_options.h"
#include "qvstd/d_string.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

// Every token of a pass as "start-end:text", through the tokenizer object.
std::vector<std::string> cut(tokenizer_o *tk, const char *text)
{
    // One token record is filled again at each step, so each word is copied out before the next
    // call. The end is the position of the last byte, not one past it: "Hello" at the start gives
    // "0-4:Hello".
    std::vector<std::string> out;
    token *t = getToken_tokenizer_o(tk);
    for (token *k = first_token_tokenizer_o(tk, t, text); k != nullptr; k = next_token_tokenizer_o(tk, t, text))
        out.push_back(std::to_string(k->start) + "-" + std::to_string(k->end) + ":" + f_token_word(k));
    rmToken_tokenizer_o(tk, t, 0);
    return out;
}

// Wraps the tokenizer for a single pass and hands it back usable. Wrapping an unowned object adds
// a use and removing the wrapper takes one away, freeing the object when none is left. The extra
// use prevents that: a fresh object's count goes 0, 1 on wrapping, 2 here, 1 after the removal,
// and 0 again at the end.
std::vector<std::string> cut(charset_tkize *cs, const char *text)
{
    tokenizer_o *tk = charset_tkize_to_tokenizer_o(cs);
    std::vector<std::string> out = cut(tk, text);
    cs->count++;   // the caller keeps its record
    rm_tokenizer_o(tk, 0);
    cs->count--;
    return out;
}

// The ideographic full stop and one CJK ideograph.
const char kFullStop[] = "\xE3\x80\x82";
const char kIdeograph[] = "\xE4\xB8\xAD";

// Fixture for the tests that need the kind registry, the write date or files on disk. The kinds
// must be registered before read_tokenizer_o can turn a stored kind tag into a tokenizer.
class CharsetTkize : public ::testing::Test {
protected:
    // Runs before every test of the fixture, so registering again has to succeed as well.
    void SetUp() override { ASSERT_EQ(register_qvtkzo_kinds(), 1); }
    // The write date is process-wide state. Left set, it would change the layout that later tests
    // write.
    void TearDown() override { set_qv_write_time_stamp(0); }

    // Builds a tokenizer from a file where each useful line holds the hex bytes of one character,
    // a comma, and 0 for a separator or 1 for a character that is a token by itself. The heading,
    // the blank line and the last line name no character. The caller must remove the result or
    // wrap it in a tokenizer_o that will.
    charset_tkize *utf8_tokenizer()
    {
        const std::string path = dir_.write("chars.txt", "# separators, then tokens\n"
                                                          "\n"
                                                          "E3 80 82,0\n"
                                                          "20,0\n"
                                                          "E4 B8 AD,1\n"
                                                          "no comma here\n");
        return init_from_file_charset_utf8_tkize(path.c_str());
    }

    qv_test::ScratchDir dir_;
};

// One class, one text and the cuts expected from it, written in the "start-end:text" form that
// cut() returns.
struct cut_case {
    // Either a bracketed class or plain text, which is read differently; see the "abc" case below.
    const char *class_text;
    std::string text;
    std::vector<std::string> tokens;
};

// Stands apart from the CharsetTkize fixture because these cases neither read a stored tokenizer
// nor change the write date.
class CharsetCuts : public ::testing::TestWithParam<cut_case> {};

TEST_P(CharsetCuts, CutsRunsOfWordBytes)
{
    const cut_case &c = GetParam();
    charset_tkize *cs = init_from_regset_charset_tkize(c.class_text);
    EXPECT_EQ(cut(cs, c.text.c_str()), c.tokens);
    rm_charset_tkize(cs, 0);
}

// Positions count bytes, not characters: in the accented case the two bytes of the last letter of
// the first word sit at 3 and 4, so the token is "0-4". In the last case the literal is split
// because "\x10b" would be read as one longer hex escape.
INSTANTIATE_TEST_SUITE_P(
    Classes, CharsetCuts,
    ::testing::Values(cut_case{"[A-Za-z0-9]", "Hello, wor1d!", {"0-4:Hello", "7-11:wor1d"}},
                      cut_case{"[A-Za-z0-9]", "", {}}, cut_case{"[A-Za-z0-9]", " ,;! ", {}},
                      cut_case{"[A-Za-z0-9]", "x", {"0-0:x"}},
                      // UTF-8 letters join the token although the class does not list them.
                      cut_case{"[a-z]", "caf\xC3\xA9 \xC3\xA0 la", {"0-4:caf\xC3\xA9", "6-7:\xC3\xA0", "9-10:la"}},
                      // No bracket: the first byte alone.
                      cut_case{"abc", "banana cab", {"1-1:a", "3-3:a", "5-5:a", "8-8:a"}},
                      // A negated space: every byte but the space and 16 to 20.
                      cut_case{"[^ ]", "a\x10" "b c\x14" "d", {"0-0:a", "2-2:b", "4-4:c", "6-6:d"}}));

TEST_F(CharsetTkize, NumbersTheTokensOfEachPassFromZeroAndLeavesTheTypeAlone)
{
    // The wrapper holds the sole use of the character set, so removing the wrapper at the end
    // frees both.
    tokenizer_o *tk = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[A-Za-z0-9]"));
    token *t = getToken_tokenizer_o(tk);
    // Values a fresh record is unlikely to hold, set so that the checks after the passes can tell
    // "left alone" from "reset".
    t->type = TOKEN_PUNCT;
    t->sentence_end = 1;
    // The second pass uses the same record, which still carries the numbering of the first;
    // first_token has to start it again from 0.
    for (int pass = 0; pass < 2; pass++) {
        ASSERT_NE(first_token_tokenizer_o(tk, t, "Hello, wor1d!"), nullptr);
        EXPECT_EQ(t->word_start, 0);
        ASSERT_NE(next_token_tokenizer_o(tk, t, "Hello, wor1d!"), nullptr);
        EXPECT_EQ(t->word_start, 1);
        EXPECT_EQ(next_token_tokenizer_o(tk, t, "Hello, wor1d!"), nullptr);
    }
    EXPECT_EQ(t->type, TOKEN_PUNCT);
    EXPECT_EQ(t->sentence_end, 1);
    // The case slots must be callable for this kind too: the first hands the token back, the other
    // two answer null.
    EXPECT_EQ(tk->slots.set_case_type(tk, t), t);
    EXPECT_EQ(tk->slots.caseSemantic(tk), nullptr);
    EXPECT_EQ(tk->slots.casemapping(tk), nullptr);
    rmToken_tokenizer_o(tk, t, 0);
    rm_tokenizer_o(tk, 0);
}

TEST_F(CharsetTkize, LengthFormsNeverLookPastTheLimit)
{
    charset_tkize *cs = init_from_regset_charset_tkize("[a-z]");
    token *t = init_token();
    const char text[] = "ab cdef gh";
    ASSERT_NE(first_token_length_charset_tkize(t, cs, text, 5), nullptr);
    EXPECT_STREQ(f_token_word(t), "ab");
    ASSERT_NE(next_token_length_charset_tkize(t, cs, text, 5), nullptr);
    // The limit of 5 covers "ab cd", so the word "cdef" is cut at position 4, the last byte
    // allowed.
    EXPECT_STREQ(f_token_word(t), "cd");
    EXPECT_EQ(t->end, 4);
    EXPECT_EQ(next_token_length_charset_tkize(t, cs, text, 5), nullptr);
    // With a length of 0 even the first byte, a word byte, must not be looked at.
    EXPECT_EQ(first_token_length_charset_tkize(t, cs, text, 0), nullptr);
    // A record whose end lies before the text never sends the search there.
    t->end = -5;
    // The search would resume one past the end, at -4, so it gives up, although the text does hold
    // words.
    EXPECT_EQ(next_token_charset_tkize(t, cs, text), nullptr);
    rm_token(t, 0);
    rm_charset_tkize(cs, 0);
}

TEST_F(CharsetTkize, CharacterFilesListWordBytesOrSeparators)
{
    // A first line of ALPHA makes the listed bytes the word bytes. An entry is the byte itself or
    // '&' with its decimal code: &32 is the space, a lone & stands for itself, and &999 is beyond
    // any byte. The carriage return and the blank line do no harm.
    const std::string alpha = dir_.write("alpha.txt", "ALPHA\r\na\nb\n\n&32\n&\n&999\n");
    charset_tkize *cs = init_from_file_charset_tkize(alpha.c_str());
    ASSERT_NE(cs, nullptr);
    // 'c' at position 6 is not listed, so it ends the first token, while the space and the '&' are
    // part of it.
    EXPECT_EQ(cut(cs, "ab ba&cab"), (std::vector<std::string>{"0-5:ab ba&", "7-8:ab"}));
    rm_charset_tkize(cs, 0);

    // NOTALPHA turns the list round: the comma (&44) and '-' separate and everything else is a
    // word byte, which is why "or not" stays whole.
    const std::string not_alpha = dir_.write("not.txt", "NOTALPHA\n&44\n-\n");
    cs = init_from_file_charset_tkize(not_alpha.c_str());
    ASSERT_NE(cs, nullptr);
    EXPECT_EQ(cut(cs, "to-be,or not"), (std::vector<std::string>{"0-1:to", "3-4:be", "6-11:or not"}));
    rm_charset_tkize(cs, 0);

    // This format has no heading, and the first byte of a line is what counts: "xyz" adds x alone,
    // so the z bytes at 2 and 3 separate.
    const std::string list = dir_.write("list.txt", "xyz\n\ny\r\n");
    cs = init_from_fcharset_tkize(list.c_str());
    ASSERT_NE(cs, nullptr);
    EXPECT_EQ(cut(cs, "xyzzy yx"), (std::vector<std::string>{"0-1:xy", "4-4:y", "6-7:yx"}));
    rm_charset_tkize(cs, 0);
}

TEST_F(CharsetTkize, UnopenableFilesAreReported)
{
    qv_test::ErrorRecorder errors;
    const std::string missing = dir_.at("missing.txt");
    EXPECT_EQ(init_from_file_charset_tkize(missing.c_str()), nullptr);
    EXPECT_EQ(errors.last(), "Unable to open " + missing + ".");
    EXPECT_EQ(init_from_fcharset_tkize(missing.c_str()), nullptr);
    EXPECT_EQ(init_from_file_charset_utf8_tkize(missing.c_str()), nullptr);
    // One report per failed open, from each of the three readers.
    EXPECT_EQ(errors.count(), 3u);
}

TEST_F(CharsetTkize, Utf8FileCutsAtListedCharacters)
{
    charset_tkize *cs = utf8_tokenizer();
    ASSERT_NE(cs, nullptr);
    // A tokenizer made from a UTF-8 file cuts by its automaton and has no byte table, which also
    // decides what the writer stores.
    EXPECT_EQ(cs->has_table, 0);
    const std::string text = std::string("AB") + kIdeograph + kFullStop + "CD";
    // The ideograph takes bytes 2 to 4 and the full stop 5 to 7, so "CD" starts at 8. The
    // ideograph ends the token before it and is returned as its own.
    EXPECT_EQ(cut(cs, text.c_str()), (std::vector<std::string>{"0-1:AB", std::string("2-4:") + kIdeograph, "8-9:CD"}));
    // Separators never show, token characters stand alone, a failed prefix joins the token.
    const std::string mixed = std::string(kFullStop) + " x\xE3\x80y" + kIdeograph + kIdeograph + " ";
    // E3 80 begins the full stop, but the 'y' breaks the match, so both bytes go back to the token
    // around them. Two ideographs in a row remain two tokens.
    EXPECT_EQ(cut(cs, mixed.c_str()), (std::vector<std::string>{"4-7:x\xE3\x80y", std::string("8-10:") + kIdeograph,
                                                               std::string("11-13:") + kIdeograph}));
    EXPECT_EQ(cut(cs, (std::string(kFullStop) + "  ").c_str()), std::vector<std::string>{});
    // The text ends in the middle of a possible separator; the unfinished bytes are still returned
    // as a token.
    EXPECT_EQ(cut(cs, "\xE3\x80"), std::vector<std::string>{"0-1:\xE3\x80"});
    rm_charset_tkize(cs, 0);
}

TEST_F(CharsetTkize, Utf8FileLinesThatNameNoCharacterAreSkippedWithAWarning)
{
    qv_test::ErrorRecorder errors;
    const std::string path = dir_.write("bad.txt", "E3 80 82,0\nZZ,1\n00,1\nE3  80,1\n41,1\n");
    charset_tkize *cs = init_from_file_charset_utf8_tkize(path.c_str());
    ASSERT_NE(cs, nullptr);
    // The three refused lines are ZZ, which is not hex, 00, which cannot occur in a C string, and
    // the one with two spaces between its bytes.
    EXPECT_EQ(errors.count(), 3u);
    EXPECT_EQ(qv_test::ErrorRecorder::raised()[0].code, QV_ERR_WARNING);
    // 41 is 'A' and comes after the refused lines, so its standing alone here shows that reading
    // went on past them.
    EXPECT_EQ(cut(cs, "xAy"), (std::vector<std::string>{"0-0:x", "1-1:A", "2-2:y"}));
    rm_charset_tkize(cs, 0);
}

// ---------------------------------------------------------------- body

std::string table_of(const char *class_text)
{
    charset_tkize *cs = init_from_regset_charset_tkize(class_text);
    // The size is given because the table may hold zero bytes, and the copy is taken before the
    // tokenizer that owns the table is removed.
    std::string table(reinterpret_cast<const char *>(cs->table), 256);
    rm_charset_tkize(cs, 0);
    return table;
}

TEST_F(CharsetTkize, BodyVersionFollowsTheCompatibilityDate)
{
    charset_tkize *cs = init_from_regset_charset_tkize("[A-Za-z0-9]");
    const std::string table = table_of("[A-Za-z0-9]");
    const std::string v2 = qv_test::bytes_written_by([&](FILE *f) { return write_charset_tkize(f, cs); });
    // With no date set the newer layout is written: marker, version 2, a word telling that a table
    // follows, the 256-byte table, and a closing word that stands for "no automaton".
    EXPECT_EQ(v2, qv_test::le32(3837483) + qv_test::le32(2) + qv_test::le32(1) + table +
                      qv_test::le32(static_cast<int32_t>(QV_NONE)));
    set_qv_write_time_stamp(20081019);
    const std::string v1 = qv_test::bytes_written_by([&](FILE *f) { return write_charset_tkize(f, cs); });
    // The older layout has neither the table word nor the closing word: 4 + 4 + 256 = 264 bytes.
    // The two dates used here are adjacent, so they pin the exact switch between layouts.
    EXPECT_EQ(v1.size(), 264u);
    EXPECT_EQ(v1, qv_test::le32(3837483) + qv_test::le32(1) + table);
    set_qv_write_time_stamp(20081020);
    EXPECT_EQ(qv_test::bytes_written_by([&](FILE *f) { return write_charset_tkize(f, cs); }), v2);

    // The reader goes by the version in the body, not by the date, which still selects version 2
    // here. Version 1 stores no table word, so the reader must set has_table itself.
    for (const std::string &body : {v1, v2}) {
        charset_tkize *back = qv_test::read_from_bytes(body, read_charset_tkize);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(back->table), 256), table);
        EXPECT_EQ(back->has_table, 1);
        EXPECT_EQ(back->utf8_automaton, nullptr);
        rm_charset_tkize(back, 0);
    }
    rm_charset_tkize(cs, 0);
}

TEST_F(CharsetTkize, Utf8AutomatonRoundTripsThroughTheTokenizerFile)
{
    tokenizer_o *tk = charset_tkize_to_tokenizer_o(utf8_tokenizer());
    const std::string bytes = qv_test::bytes_written_by([&](FILE *f) { return write_tokenizer_o(tk, f); });
    // The kind tag, then the body that opens with it again; no table for a UTF-8 tokenizer.
    EXPECT_EQ(bytes.substr(0, 16), qv_test::le32(3837483) + qv_test::le32(3837483) + qv_test::le32(2) +
                                       qv_test::le32(0));
    // As no table is stored, the automaton marker follows the has_table word directly; the
    // automaton comes after it.
    EXPECT_EQ(bytes.substr(16, 4), qv_test::le32(543));
    tokenizer_o *back = qv_test::read_from_bytes(bytes, read_tokenizer_o);
    ASSERT_NE(back, nullptr);
    const std::string text = std::string("AB") + kIdeograph + kFullStop + "CD";
    EXPECT_EQ(cut(back, text.c_str()), cut(tk, text.c_str()));
    // Two empty lists would also be equal, so the number of tokens is checked too.
    EXPECT_EQ(cut(back, text.c_str()).size(), 3u);
    rm_tokenizer_o(back, 0);
    rm_tokenizer_o(tk, 0);
}

TEST_F(CharsetTkize, StoredAutomatonOfAnotherFormCutsTheSame)
{
    // The list automaton itself, stored in place of the direct-access form.
    at_l13 *a = init_at_l13(16);
    // The paths added next all start from state 0, which has to exist first.
    add_state_atl13(a);
    add_path_tree_atl13(a, 0, kFullStop, CHARSET_UTF8_SEPARATOR);
    add_path_tree_atl13(a, 0, " ", CHARSET_UTF8_SEPARATOR);
    add_path_tree_atl13(a, 0, kIdeograph, CHARSET_UTF8_TOKEN);
    fso *f = at_l13_to_fsobject(a);
    // The body is put together by hand, since the writer would store the form that the tokenizer
    // builds for itself.
    const std::string body = qv_test::le32(3837483) + qv_test::le32(2) + qv_test::le32(0) + qv_test::le32(543) +
                             qv_test::bytes_written_by([&](FILE *file) { return write_fsobject(f, file); });
    rm_fsobject(f);
    charset_tkize *stored = qv_test::read_from_bytes(body, read_charset_tkize);
    ASSERT_NE(stored, nullptr);
    ASSERT_NE(stored->utf8_automaton, nullptr);
    // Without this check, a reader given the direct-access form would let the test pass without
    // trying the other one.
    EXPECT_NE(stored->utf8_automaton->type, static_cast<uint32_t>(FSO_AT_DIR_13));
    charset_tkize *built = utf8_tokenizer();
    for (const std::string &text : {std::string("AB") + kIdeograph + kFullStop + "CD",
                                   std::string(kFullStop) + " x\xE3\x80y" + kIdeograph + kIdeograph + " "}) {
        EXPECT_EQ(cut(stored, text.c_str()), cut(built, text.c_str()));
        EXPECT_FALSE(cut(stored, text.c_str()).empty());
    }
    rm_charset_tkize(stored, 0);
    rm_charset_tkize(built, 0);
}

TEST_F(CharsetTkize, ReaderRefusesForeignAndDamagedBodies)
{
    qv_test::ErrorRecorder errors;
    const std::string table = table_of("[a-z]");
    // The marker is one off, while the version and the table are good. The next case has the right
    // marker and a version one above the newest.
    EXPECT_EQ(qv_test::read_from_bytes(qv_test::le32(3837484) + qv_test::le32(1) + table, read_charset_tkize),
              nullptr);
    EXPECT_EQ(errors.last(), "Unknown type");
    EXPECT_EQ(qv_test::read_from_bytes(qv_test::le32(3837483) + qv_test::le32(3) + table, read_charset_tkize),
              nullptr);
    EXPECT_EQ(errors.last(), "Unknown object version.");

    // Any marker but 543 means no automaton.
    charset_tkize *cs = qv_test::read_from_bytes(
        qv_test::le32(3837483) + qv_test::le32(2) + qv_test::le32(1) + table + qv_test::le32(7), read_charset_tkize);
    ASSERT_NE(cs, nullptr);
    EXPECT_EQ(cs->utf8_automaton, nullptr);
    rm_charset_tkize(cs, 0);

    // Every cut of a valid body, with and without its automaton, fails cleanly.
    tokenizer_o *tk = charset_tkize_to_tokenizer_o(utf8_tokenizer());
    // The first body has a table and no automaton, the second the reverse, so the cuts fall in
    // each part that a body can have. Missing part of the closing word is enough for a refusal.
    for (const std::string &body :
         {qv_test::le32(3837483) + qv_test::le32(2) + qv_test::le32(1) + table + qv_test::le32(100000000),
          qv_test::bytes_written_by([&](FILE *f) { return write_charset_tkize(f, static_cast<charset_tkize *>(tk->object)); })}) {
        for (size_t n = 0; n < body.size(); n++) {
            SCOPED_TRACE(n);
            EXPECT_EQ(qv_test::read_from_bytes(body.substr(0, n), read_charset_tkize), nullptr);
        }
    }
    rm_tokenizer_o(tk, 0);
}

TEST_F(CharsetTkize, WriterReportsEveryFailedWrite)
{
    tokenizer_o *tk = charset_tkize_to_tokenizer_o(utf8_tokenizer());
    charset_tkize *table = init_from_regset_charset_tkize("[a-z]");
    // One tokenizer writes an automaton and the other a table, so both branches of the writer meet
    // failures.
    for (charset_tkize *cs : {static_cast<charset_tkize *>(tk->object), table}) {
        for (uint64_t call = 1;; call++) {
            qv_test::FailingStream out({.fail_call = call});
            const int ok = write_charset_tkize(out.file(), cs);
            // The failing call moves one further on each round. Once the stream reports no fault,
            // the write needed fewer calls than that, every one of them has been made to fail, and
            // the write must have succeeded.
            if (!out.faulted()) {
                EXPECT_EQ(ok, 1);
                break;
            }
            EXPECT_EQ(ok, 0) << "write call " << call;
        }
    }
    rm_charset_tkize(table, 0);
    rm_tokenizer_o(tk, 0);
}

// A stored body under testdata, with what is needed to check its cuts and to write it again.
struct golden_case {
    const char *file;
    int32_t date;   // the compatibility date that writes this layout
    // Whether the body holds an automaton, which also decides which of the two lists of cuts is
    // expected.
    bool utf8;
};

// Repeats the registration and the date reset of CharsetTkize, because a parameterised test needs
// a fixture based on TestWithParam.
class CharsetGolden : public ::testing::TestWithParam<golden_case> {
protected:
    void SetUp() override { ASSERT_EQ(register_qvtkzo_kinds(), 1); }
    void TearDown() override { set_qv_write_time_stamp(0); }
};

// Every layout written so far still reads back, cuts as it did, and is written again byte
// for byte under the date that selects it.
TEST_P(CharsetGolden, StoredLayoutsReadBackAndWriteTheSame)
{
    const golden_case &c = GetParam();
    const std::string stored =
        qv_test::bytes_of_file(qv_test::source_path(std::string("qvlib/qvtkzo/tests/testdata/") + c.file));
    ASSERT_FALSE(stored.empty());
    charset_tkize *cs = qv_test::read_from_bytes(stored, read_charset_tkize);
    ASSERT_NE(cs, nullptr);
    EXPECT_EQ(cs->utf8_automaton != nullptr, c.utf8);
    const std::string text = std::string("Hello, wor1d!") + kIdeograph + kFullStop + "CD";
    // The text puts the ideograph at 13 to 15, the full stop at 16 to 18 and "CD" at 19 and 20.
    // The table takes all bytes of UTF-8 characters as word bytes and joins them into one token.
    // The automaton separates at the full stop, yet keeps the ',' and '!' that its file does not
    // list.
    if (!c.utf8)
        EXPECT_EQ(cut(cs, text.c_str()), (std::vector<std::string>{"0-4:Hello", "7-11:wor1d",
                                                                   "13-20:" + std::string(kIdeograph) + kFullStop + "CD"}));
    else
        EXPECT_EQ(cut(cs, text.c_str()), (std::vector<std::string>{"0-5:Hello,", "7-12:wor1d!",
                                                                   "13-15:" + std::string(kIdeograph), "19-20:CD"}));
    set_qv_write_time_stamp(c.date);
    // The date is set after the reading and selects the layout for this write alone; the result
    // must equal the stored file in every byte.
    EXPECT_EQ(qv_test::bytes_written_by([&](FILE *f) { return write_charset_tkize(f, cs); }), stored);
    rm_charset_tkize(cs, 0);
}

// The first entry needs a date before the layout switch; 0 selects the newer layout for the other
// two.
INSTANTIATE_TEST_SUITE_P(Layouts, CharsetGolden,
                         ::testing::Values(golden_case{"charset_v1_table.body", 20050101, false},
                                           golden_case{"charset_v2_table.body", 0, false},
                                           golden_case{"charset_v2_utf8.body", 0, true}));

// ---------------------------------------------------------------- allocation failures

TEST_F(CharsetTkize, ReadersAndBuildersFailCleanlyWhenMemoryRunsOut)
{
    const std::string body = qv_test::bytes_of_file(qv_test::source_path("qvlib/qvtkzo/tests/testdata/charset_v2_table.body"));
    const std::string utf8 = qv_test::bytes_of_file(qv_test::source_path("qvlib/qvtkzo/tests/testdata/charset_v2_utf8.body"));
    qv_test::run_fault_loop([] { return init_token(); }, [](token *t) { rm_token(t, 0); });
    qv_test::run_fault_loop([] { return init_from_regset_charset_tkize("[a-z]"); },
                            [](charset_tkize *cs) { rm_charset_tkize(cs, 0); });
    for (const std::string &b : {body, utf8}) {
        SCOPED_TRACE(b.size());
        qv_test::run_fault_loop([&] { return qv_test::read_from_bytes(b, read_charset_tkize); },
                                [](charset_tkize *cs) { rm_charset_tkize(cs, 0); });
        // A tokenizer file is the kind tag followed by the body, so putting the tag in front is
        // enough to go through the general reader.
        qv_test::run_fault_loop([&] { return qv_test::read_from_bytes(qv_test::le32(3837483) + b, read_tokenizer_o); },
                                [](tokenizer_o *tk) { rm_tokenizer_o(tk, 0); });
    }
    // The automaton builders go on after a refused allocation: whatever the UTF-8 file gives
    // then is null or a tokenizer that cuts right, never one that lost a character.
    const std::string text = std::string("AB") + kIdeograph + kFullStop + " CD";
    charset_tkize *good = utf8_tokenizer();
    // The reference comes from a build with no refused allocation, before any failure is injected.
    const std::vector<std::string> want = cut(good, text.c_str());
    rm_charset_tkize(good, 0);
    for (uint64_t nth = 1;; nth++) {
        SCOPED_TRACE(nth);
        bool failed = false;
        charset_tkize *made = nullptr;
        {
            // The inner scope ends the injection before the cuts and the release below, which
            // allocate too and must not fail. The flag has to be read before the scope closes.
            qv_test::FailNthAllocation failing(nth);
            made = utf8_tokenizer();
            failed = failing.failed();
        }
        if (made != nullptr) {
            EXPECT_EQ(cut(made, text.c_str()), want);
        }
        // Called for null as well, in the rounds where nothing was built.
        rm_charset_tkize(made, 0);
        // A round without a refused allocation means that nth has passed the last one made, and
        // then a tokenizer is required.
        if (!failed) {
            EXPECT_NE(made, nullptr);
            break;
        }
    }

    tokenizer_o *tk = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[a-z]"));
    // 464 is the 176-byte tokenizer header, the 32-byte image of the kind and the 256-byte table.
    std::vector<unsigned char> image(464);
    ASSERT_EQ(serialize_tokenizer_o(image.data(), tk), 464u);
    const image_extent extent = image_extent_of(image.data(), image.size(), reinterpret_cast<uintptr_t>(image.data()), nullptr);
    qv_test::run_fault_loop([&] { return offset_pointers_tokenizer_o(image.data(), &extent); },
                            [](tokenizer_o *mapped) { rm_client_shmemO_charset_tkize(mapped); });
    rm_tokenizer_o(tk, 0);
}

// ---------------------------------------------------------------- memory image

TEST_F(CharsetTkize, ImageMapsElsewhereAndCutsTheSame)
{
    tokenizer_o *tk = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[A-Za-z0-9]"));
    const uint64_t size = mem_tokenizer_o(tk);
    EXPECT_EQ(size, 464u);
    std::vector<unsigned char> buffer(size);
    ASSERT_EQ(serialize_tokenizer_o(buffer.data(), tk), size);

    qv_test::ReadOnlyMapping mapping(buffer.data(), size);
    ASSERT_NE(mapping.address, nullptr);
    // The distance between the two addresses, worked out separately to check the offset that
    // image_extent_of computes for moving stored pointers.
    const qv_test::Relocation move = qv_test::relocation_between(buffer.data(), mapping.address);
    image_extent extent = image_extent_of(mapping.address, size, reinterpret_cast<uintptr_t>(buffer.data()), nullptr);
    EXPECT_EQ(extent.offset, move.offset);
    // A pointer that was not moved would still lead into this buffer and now find 0xEE bytes, so
    // the cuts below could not come out right.
    buffer.assign(size, 0xEE);   // the source is gone
    tokenizer_o *mapped = offset_pointers_tokenizer_o(mapping.address, &extent);
    ASSERT_NE(mapped, nullptr);
    // The value -1 marks a header built over an image. rm_tokenizer_o leaves such a header alone,
    // and it has to be released through its rm_client_shmem slot.
    EXPECT_EQ(mapped->owner, -1);
    EXPECT_EQ(mapped->kind, TKZO_CHARSET);
    // The table is used where it lies in the read-only mapping, after the 176-byte header and the
    // 32-byte kind image; it is not copied.
    EXPECT_EQ(static_cast<charset_tkize *>(mapped->object)->table,
              reinterpret_cast<unsigned char *>(mapping.address) + 176 + 32);
    EXPECT_EQ(cut(mapped, "Hello, wor1d!"), (std::vector<std::string>{"0-4:Hello", "7-11:wor1d"}));
    rm_tokenizer_o(mapped, 0);   // a header over an image stays
    EXPECT_EQ(cut(mapped, "ok"), std::vector<std::string>{"0-1:ok"});
    mapped->slots.rm_client_shmem(mapped);

    // From a region, released with it.
    plmr *region = init_plmr(4096);
    tokenizer_o *pooled = offset_pointers_tokenizer_o_with_plmr(mapping.address, &extent, region);
    ASSERT_NE(pooled, nullptr);
    EXPECT_EQ(cut(pooled, "a b"), (std::vector<std::string>{"0-0:a", "2-2:b"}));
    // Comes before free_plmr because it works on the header, which lives in the region.
    rm_client_shmemO_charset_tkize(pooled);
    free_plmr(region);
    rm_tokenizer_o(tk, 0);
}

TEST_F(CharsetTkize, FileImageHoldsFilePositions)
{
    tokenizer_o *tk = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[a-z]"));
    FILE *file = tmpfile();
    ASSERT_EQ(serialize_to_file_tokenizer_o(file, tk), 464u);
    EXPECT_EQ(ftell(file), 464);
    const std::vector<unsigned char> bytes = qv_test::bytes_of_stream<std::vector<unsigned char>>(file);
    // In a file image the stored places count from the start of the file, not from a memory
    // address.
    EXPECT_EQ(read_int32_t_from_buffer(bytes.data() + 8), 176);          // the kind image's position
    EXPECT_EQ(read_int32_t_from_buffer(bytes.data() + 16), 3837483);
    EXPECT_EQ(read_int32_t_from_buffer(bytes.data() + 176 + 8), 208);    // the table's
    EXPECT_EQ(read_int32_t_from_buffer(bytes.data() + 176 + 24), 0);     // never an automaton

    // The mapping stays usable after the stream is closed, so the file can go before the cuts are
    // made.
    qv_test::ReadOnlyMapping mapping(file);
    fclose(file);
    // The build address is 0 to match: adding the mapping's address to a stored position then
    // gives the place in memory.
    image_extent extent = image_extent_of(mapping.address, mapping.length, 0, "image");
    tokenizer_o *mapped = offset_pointers_tokenizer_o(mapping.address, &extent);
    ASSERT_NE(mapped, nullptr);
    // 'H' is outside [a-z], so the first token is the 'i' at position 1.
    EXPECT_EQ(cut(mapped, "Hi there"), (std::vector<std::string>{"1-1:i", "3-7:there"}));
    rm_client_shmemO_charset_tkize(mapped);
    rm_tokenizer_o(tk, 0);
}

TEST_F(CharsetTkize, DamagedImagesAreRefused)
{
    tokenizer_o *tk = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[a-z]"));
    std::vector<unsigned char> good(464);
    ASSERT_EQ(serialize_tokenizer_o(good.data(), tk), 464u);
    const auto built = reinterpret_cast<uintptr_t>(good.data());
    qv_test::ErrorRecorder errors;

    // Cut at every 8 bytes.
    for (uint64_t n = 0; n < 464; n += 8) {
        const image_extent extent = image_extent_of(good.data(), n, built, "cut");
        EXPECT_EQ(offset_pointers_tokenizer_o(good.data(), &extent), nullptr) << n;
    }
    // Each entry overwrites one 8-byte word of a good image, at byte offset at. For the table
    // case, 400 + 256 = 656 runs past the 464 bytes although the start lies inside.
    const struct {
        uint64_t at;
        int64_t value;
    } damage[] = {
        {8, 0},                                 // no kind image
        {8, static_cast<int64_t>(built + 4096)},  // a kind image outside
        {176 + 8, 0},                           // no table
        {176 + 8, static_cast<int64_t>(built + 400)},   // a table running out of the image
        {176 + 24, 0x1234},                     // an automaton word from another process
    };
    for (const auto &d : damage) {
        // A new copy each time, so every refusal is due to a single damaged word.
        std::vector<unsigned char> bad = good;
        unsigned char *cursor = bad.data() + d.at;
        // Stored places count from where the image was built, here the copy itself.
        const int64_t value = d.value == 0 || d.at == 176 + 24 ? d.value
                                                               : d.value - static_cast<int64_t>(built) +
                                                                     static_cast<int64_t>(reinterpret_cast<uintptr_t>(bad.data()));
        qv_mem_write_int64_t(&cursor, value);
        const image_extent extent = image_extent_of(bad.data(), bad.size(), reinterpret_cast<uintptr_t>(bad.data()), "bad");
        EXPECT_EQ(offset_pointers_tokenizer_o(bad.data(), &extent), nullptr) << d.at;
        // The prefix is the name given to the extent, which lets the message tell which image was
        // refused.
        EXPECT_EQ(errors.last(), "bad: corrupt image\n") << d.at;
    }
    rm_tokenizer_o(tk, 0);
}

TEST_F(CharsetTkize, Utf8TokenizerIsNeverImagedWithItsAutomatonPointer)
{
    tokenizer_o *tk = charset_tkize_to_tokenizer_o(utf8_tokenizer());
    qv_test::ErrorRecorder errors;
    // The size can still be asked for; the refusal comes when the image is built. The 0xAB fill
    // would reveal a write made before it.
    std::vector<unsigned char> buffer(mem_tokenizer_o(tk), 0xAB);
    EXPECT_EQ(serialize_tokenizer_o(buffer.data(), tk), 0u);
    EXPECT_EQ(errors.last(), "A UTF-8 character-set tokenizer has no memory image.");
    EXPECT_EQ(buffer[0], 0xAB);   // nothing written
    FILE *file = tmpfile();
    EXPECT_EQ(serialize_to_file_tokenizer_o(file, tk), 0u);
    EXPECT_EQ(ftell(file), 0);
    fclose(file);
    // One report for the memory form and one for the file form.
    EXPECT_EQ(errors.count(), 2u);
    rm_tokenizer_o(tk, 0);
}

TEST_F(CharsetTkize, WrappingTakesAUseOnlyOfAnUnownedObject)
{
    charset_tkize *owned = init_from_regset_charset_tkize("[a-z]");
    // A non-zero owner makes wrapping leave the count at 0, so no use is recorded for the wrapper.
    owned->owner = 42;
    tokenizer_o *tk = charset_tkize_to_tokenizer_o(owned);
    EXPECT_EQ(owned->count, 0);
    EXPECT_EQ(tk->kind, TKZO_CHARSET);
    rm_tokenizer_o(tk, 0);   // count 0: the object goes too

    charset_tkize *shared = init_from_regset_charset_tkize("[a-z]");
    tokenizer_o *a = charset_tkize_to_tokenizer_o(shared);
    // Two wrappers around one object, each adding a use, so removing the first must leave the
    // second able to cut.
    tokenizer_o *b = charset_tkize_to_tokenizer_o(shared);
    EXPECT_EQ(shared->count, 2);
    rm_tokenizer_o(a, 0);
    EXPECT_EQ(shared->count, 1);
    EXPECT_EQ(cut(b, "ok"), std::vector<std::string>{"0-1:ok"});
    // Takes away the last use and frees the shared object with the wrapper, so it must not be
    // removed separately.
    rm_tokenizer_o(b, 0);
}

}  // namespace
