// Tests of gram_tokenizer, the rule-based word tokenizer for Latin-script text.
#include "qvltk/gram_tokenizer.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "qvfs/repr/at_dir_13.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_dir_13_fso.h"
#include "qvfs/core/fso_file.h"
#include "qvltk/qvltk_kinds.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/common_options.h"
#include "qvstd/file_cookies.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/case.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

// An AT_L13 holding the words, as its fso.
fso *word_automaton(const std::vector<std::string> &words)
{
    // State 0 has to exist before the loop, since every word is hung from it. The caller gets one
    // fso wrapping the automaton; a test that stores it in a tokenizer raises its count by hand.
    at_l13 *a = init_at_l13(100);
    EXPECT_NE(add_state_atl13(a), 0u);
    for (const std::string &w : words)
        add_path_tree_atl13(a, 0, w.c_str(), 5);
    return at_l13_to_fsobject(a);
}

// A = ASCII letters, S = ASCII punctuation with the apostrophe, D = ASCII digits.
gram_tokenizer *ascii_tokenizer(int32_t language = 2)
{
    gram_tokenizer *gt = init_gram_tokenizer();
    // Only bytes 0 to 127 are classified here. The upper half stays as init_gram_tokenizer leaves
    // it, in no class, which the UTF-8 test below relies on. '_' and '|' count as punctuation and
    // so become separators.
    for (unsigned b = 0; b < 128; b++) {
        gt->alphabetic[b] = isalpha(static_cast<int>(b)) ? 1 : 0;
        gt->separator[b] = ispunct(static_cast<int>(b)) ? 1 : 0;
        gt->digit[b] = isdigit(static_cast<int>(b)) ? 1 : 0;
    }
    gt->language = language;
    return gt;
}

// Every token of a pass as its text, "|se" added for a sentence end, "|url" for type 8 and
// "|glued" for a glued dash.
std::vector<std::string> cut(const gram_tokenizer *gt, const char *text, int64_t limit = QV_NONE)
{
    // The holder t carries the position from one call to the next, so text and limit must be the
    // same in each call of a pass. The word is copied into a string at once because the next call
    // reuses t.
    std::vector<std::string> out;
    token *t = init_token();
    for (token *k = first_token_length_gram_tokenizer(t, gt, text, limit); k != nullptr;
         k = next_token_length_gram_tokenizer(t, gt, text, limit)) {
        std::string s = f_token_word(k);
        // The marks are added in a fixed order, sentence end, then URL, then glued dash, so an
        // expected string with two marks must list them in that order.
        if (k->sentence_end != 0)
            s += "|se";
        if (k->type == TOKEN_URL)
            s += "|url";
        if (k->dash_glued != 0)
            s += "|glued";
        out.push_back(s);
    }
    rm_token(t, 0);
    return out;
}

using Tokens = std::vector<std::string>;

// The whole token list is compared, so a text without tokens is expected as an empty list, not as
// one empty token.
struct CutCase {
    const char *text;
    Tokens want;
};

// Runs with language 2 and no abbreviation list, so these cuts come from the built-in rules alone.
// A comma or dot stays in a number only with a digit after it: "3,5" is one token but "3," is two.
// "e.g." and "U.S.A." keep their dots by pattern, while "Mr." loses its dot, which then counts as
// a sentence end. A URL gives up its final dot.
TEST(GramTokenizer, CutsWordsNumbersAndPunctuationAsTheRulesSay)
{
    static const CutCase cases[] = {
        {"Hello, world!", {"Hello", ",", "world", "!|se"}},
        {"3,5 1.000,50", {"3,5", "1.000,50"}},
        {"3,", {"3", ","}},
        {"'99", {"'99"}},
        {"...", {"...|se"}},
        {"a.b", {"a.b"}},   // a dotted abbreviation without its final dot
        {"x? y", {"x", "?|se", "y"}},
        {"John's JOHN'S", {"John", "'s", "JOHN", "'S"}},
        {"'sa", {"'", "sa"}},
        {"don't they're", {"don't", "they're"}},
        {"well-known", {"well", "-", "known"}},
        {"e.g. U.S.A. end.", {"e.g.", "U.S.A.", "end", ".|se"}},
        {"Mr. Smith", {"Mr", ".|se", "Smith"}},   // no automaton: nothing is listed
        {"www.example.com/a?b=c_d.", {"www.example.com/a?b=c_d|url", ".|se"}},
        {"http://x.org;y", {"http://x.org;y|url"}},
        {"w/o", {"w/", "o"}},
        {"a1/b2 x", {"a1/b2", "x"}},
        {"  \t\n", {}},
        {"", {}},
    };
    gram_tokenizer *gt = ascii_tokenizer();
    // One tokenizer serves all cases. The position lives in the token that cut() makes for each
    // pass, so no case can influence the next.
    for (const CutCase &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(cut(gt, c.text), c.want);
    }
    rm_gram_tokenizer(gt, 0);
}

// Steps through one text by hand to look at token fields that cut() does not show. In "-- 42 ,"
// the dashes fill bytes 0 and 1, the number bytes 3 and 4, and the comma byte 6.
TEST(GramTokenizer, DashRunsAndNumbersCarryTheirCaseClasses)
{
    gram_tokenizer *gt = ascii_tokenizer();
    token *t = init_token();
    ASSERT_NE(first_token_gram_tokenizer(t, gt, "-- 42 ,"), nullptr);
    EXPECT_STREQ(f_token_word(t), "--");
    EXPECT_EQ(t->case_type, 5);
    ASSERT_NE(next_token_gram_tokenizer(t, gt, "-- 42 ,"), nullptr);
    EXPECT_EQ(t->case_type, CASE_STR_DIGIT);
    // Offsets count bytes from the start of the text and end is inclusive: the two digits give 3
    // and 4, not 3 and 5.
    EXPECT_EQ(t->start, 3);
    EXPECT_EQ(t->end, 4);
    ASSERT_NE(next_token_gram_tokenizer(t, gt, "-- 42 ,"), nullptr);
    EXPECT_EQ(t->case_type, 5);
    // The comma is the third token, and both counters start at 0, so they read 2 here.
    EXPECT_EQ(t->word_start, 2);
    EXPECT_EQ(t->progress, 2);
    EXPECT_EQ(next_token_gram_tokenizer(t, gt, "-- 42 ,"), nullptr);
    rm_token(t, 0);
    rm_gram_tokenizer(gt, 0);
}

// With language 3 the apostrophe is an ordinary separator and "don't" falls into three tokens.
// With language 4, as with the default 2 in the table above, it stays whole.
TEST(GramTokenizer, ContractionsBelongToEnglishAndSpanishOnly)
{
    gram_tokenizer *gt = ascii_tokenizer(3);
    EXPECT_EQ(cut(gt, "don't"), (Tokens{"don", "'", "t"}));
    // The language is looked up while cutting, so changing the field takes effect on the next pass
    // without building a new tokenizer.
    gt->language = 4;
    EXPECT_EQ(cut(gt, "don't"), (Tokens{"don't"}));
    rm_gram_tokenizer(gt, 0);
}

// A dash is glued only when word characters stand on both sides, and a digit counts as one: "x-1"
// stays whole, but in "y- z" a blank follows, so the dash is a token of its own.
TEST(GramTokenizer, GlueDashesKeepHyphenatedWordsWhole)
{
    gram_tokenizer *gt = ascii_tokenizer();
    set_glue_dashes_gram_tokenizer(gt);
    EXPECT_EQ(cut(gt, "well-known"), (Tokens{"well-known|glued"}));
    EXPECT_EQ(cut(gt, "x-1 y- z"), (Tokens{"x-1|glued", "y", "-", "z"}));
    rm_gram_tokenizer(gt, 0);
}

TEST(GramTokenizer, ListedAbbreviationsComeFromTheAutomaton)
{
    gram_tokenizer *gt = ascii_tokenizer();
    gt->abbreviations = word_automaton({"Mr.", "etc."});
    // The field is assigned directly, so the tokenizer's use of the automaton must be counted
    // here. rm_gram_tokenizer gives that use back, and the test does not release the automaton
    // itself.
    gt->abbreviations->count++;
    // A listed entry matches with its dot, and that dot is no sentence end. "Mrs" shares the first
    // two letters with "Mr." but has no dot there, so it is cut as a plain word.
    EXPECT_EQ(cut(gt, "Mr. Smith etc. Mrs"), (Tokens{"Mr.", "Smith", "etc.", "Mrs"}));
    rm_gram_tokenizer(gt, 0);
}

TEST(GramTokenizer, SpaceBytesAndUtf8Expansion)
{
    gram_tokenizer *gt = ascii_tokenizer();
    // The underscore must leave the separators as well as join the letters, because
    // ascii_tokenizer has put it among the punctuation.
    gt->alphabetic['_'] = 1;
    gt->separator['_'] = 0;
    EXPECT_EQ(cut(gt, "a_b"), (Tokens{"a_b"}));
    // The space setting wins over the letter class given above: the same "a_b" now falls apart and
    // the underscore itself yields no token.
    set_is_space_gram_tokenizer(gt, '_');
    EXPECT_EQ(cut(gt, "a_b"), (Tokens{"a", "b"}));
    // The two bytes of the accented letter are in no class yet, so they end the word and vanish
    // like blanks. After the expansion below they count as letters and the word stays whole.
    EXPECT_EQ(cut(gt, "caf\xC3\xA9 x"), (Tokens{"caf", "x"}));
    expand_utf8_gram_tokenizer(gt);
    EXPECT_EQ(cut(gt, "caf\xC3\xA9 x"), (Tokens{"caf\xC3\xA9", "x"}));
    rm_gram_tokenizer(gt, 0);
}

// The table may lie in a read-only mapping: "|" separates without the search marking it.
TEST(GramTokenizer, BarSeparatesWithoutTheSearchWritingTheTable)
{
    // The bar must come out as a token although its table entry is 0, and the entry must still be
    // 0 afterwards. A search that set it for itself would fault on a table mapped read-only. A
    // fresh tokenizer has the entry set from the start.
    gram_tokenizer *gt = ascii_tokenizer();
    gt->separator['|'] = 0;   // as a table stored without it
    EXPECT_EQ(cut(gt, "a|b"), (Tokens{"a", "|", "b"}));
    EXPECT_EQ(gt->separator['|'], 0);
    rm_gram_tokenizer(gt, 0);
    gram_tokenizer *fresh = init_gram_tokenizer();
    EXPECT_EQ(fresh->separator['|'], 1);
    rm_gram_tokenizer(fresh, 0);
}

// The limit counts bytes, and no rule may look at a byte beyond it. "3,5" cut at 2 hides the digit
// after the comma, so the comma separates. "John's" cut at 5 hides the "s", so only the bare
// apostrophe is left. "Mr. X" cut at 2 hides the dot the listed entry needs.
TEST(GramTokenizer, LimitStopsTheSearchWhereverItFalls)
{
    gram_tokenizer *gt = ascii_tokenizer();
    gt->abbreviations = word_automaton({"Mr."});
    gt->abbreviations->count++;
    EXPECT_EQ(cut(gt, "Hello world", 3), (Tokens{"Hel"}));
    EXPECT_EQ(cut(gt, "3,5", 2), (Tokens{"3", ","}));
    EXPECT_EQ(cut(gt, "Mr. X", 2), (Tokens{"Mr"}));
    EXPECT_EQ(cut(gt, "John's", 5), (Tokens{"John", "'"}));
    EXPECT_EQ(cut(gt, "   x", 3), (Tokens{}));
    // A limit of 0 means no bytes at all and must not be confused with QV_NONE, the default, which
    // reads to the end of the text.
    EXPECT_EQ(cut(gt, "x", 0), (Tokens{}));
    rm_gram_tokenizer(gt, 0);
}

// Builds a case table as text: a header line, then one line per letter with the capital first,
// "Aa" to "Zz", then an empty line. Adding 32 to an ASCII capital gives its small letter.
std::string alphabet_text()
{
    std::string text = "CASE_STANDARD\n";
    for (char c = 'A'; c <= 'Z'; c++)
        text += std::string{c, static_cast<char>(c + 32), '\n'};
    return text + "\n";
}

// The classes of words depend on the table: without one "Hello" is TOKEN_CASE_UNKNOWN, with one it
// is 1. Numbers and punctuation get their classes without a table too, as the dash run test above
// shows.
TEST(GramTokenizer, WordsTakeTheirCaseClassFromTheTable)
{
    qv_test::ScratchDir dir;
    const std::string path = dir.write("case.txt", alphabet_text());
    gram_tokenizer *gt = ascii_tokenizer();
    EXPECT_EQ(cut(gt, "Hello").size(), 1u);
    token *t = init_token();
    ASSERT_NE(first_token_gram_tokenizer(t, gt, "Hello"), nullptr);
    EXPECT_EQ(t->case_type, TOKEN_CASE_UNKNOWN);   // no table
    gt->case_table = load_from_txt_file_case_semantic(path.c_str());
    ASSERT_NE(gt->case_table, nullptr);
    // As with the automaton, a table assigned directly to the field needs its use counted by hand,
    // to match the release in rm_gram_tokenizer.
    gt->case_table->count++;
    struct {
        const char *text;
        int32_t want;
    } const cases[] = {{"Hello", 1}, {"HELLO", 0}, {"hello", 2}, {"42", 3}, {",", 5}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_NE(first_token_gram_tokenizer(t, gt, c.text), nullptr);
        EXPECT_EQ(t->case_type, c.want);
    }
    rm_token(t, 0);
    rm_gram_tokenizer(gt, 0);
}

// ---------------------------------------------------------------- configuration

class GramTokenizerConfig : public ::testing::Test {
protected:
    // The stream is closed before the tokenizer is returned, so everything the tokenizer needs
    // must have been read by then. A null result is passed on for the caller to check.
    gram_tokenizer *read_config(const std::string &text)
    {
        FILE *stream = qv_test::stream_of(text);
        gram_tokenizer *gt = read_ascii_gram_tokenizer(stream);
        p_fclose(stream);
        return gt;
    }
    // The separator list leaves out the bar on purpose of the test below, which expects the reader
    // to turn it on by itself.
    std::string base() const { return "ALPHABETIC=[a-zA-Z]\nSEPERATOR=[.,!?']\nDIGIT=[0-9]\nLANGUAGE=english\n"; }

    qv_test::ScratchDir dir_;
};

// The same one-word automaton is stored in three forms: a saved fso, a bare AT_L13 and a
// direct-access AT_DIR_13. ABREV names only a path, so the reader must find out the form from the
// file.
TEST_F(GramTokenizerConfig, ReadsClassesLanguageAndEachAutomatonFileType)
{
    fso *f = word_automaton({"Mr."});
    const std::string saved = dir_.at("abbrev.fso");
    ASSERT_EQ(save_fso(saved.c_str(), f), 1);
    const std::string bare = dir_.at("abbrev.l13");
    // The cast holds because word_automaton wrapped an at_l13, which the fso keeps as its surface.
    ASSERT_EQ(save_at_l13(bare.c_str(), static_cast<at_l13 *>(f->surface)), 1);
    at_dir_13 *dir = at_l13_to_at_dir_13(static_cast<at_l13 *>(f->surface), nullptr, 0);
    ASSERT_NE(dir, nullptr);
    const std::string direct = dir_.at("abbrev.dir");
    ASSERT_EQ(save_at_dir_13(direct.c_str(), dir), 1);
    rm_at_dir_13(dir, 0);
    // The automata in memory are gone before any configuration is read, so a tokenizer that works
    // below has loaded its own from the file.
    rm_fsobject(f);

    for (const std::string &path : {saved, bare, direct}) {
        SCOPED_TRACE(path);
        // A line without a known key must be passed over. The line ends are "\r\n", so the
        // carriage return has to be trimmed, or it would become part of the path and the file
        // would not open.
        gram_tokenizer *gt = read_config(base() + "a comment line\r\nABREV=" + path + "\r\n");
        ASSERT_NE(gt, nullptr);
        EXPECT_EQ(gt->language, 2);
        EXPECT_EQ(gt->separator['|'], 1);
        ASSERT_NE(gt->abbreviations, nullptr);
        EXPECT_EQ(cut(gt, "Mr. Smith's 3,5 don't"), (Tokens{"Mr.", "Smith", "'s", "3,5", "don't"}));
        rm_gram_tokenizer(gt, 0);
    }
}

TEST_F(GramTokenizerConfig, ReportsFilesItCannotUseAndSkipsTheirSettings)
{
    const std::string missing = dir_.at("missing");
    // This file opens but its leading numbers belong to no automaton form, which leads to the
    // unknown type message instead of the one about opening.
    const std::string other = dir_.write("other", qv_test::le32(1) + qv_test::le32(77));
    struct {
        std::string line;
        std::string message;
    } const cases[] = {
        {"ABREV=" + missing, "I can't open " + missing + ".\n"},
        {"CASE_SEMANTIC=" + missing, "I can't open " + missing + ".\n"},
        {"ABREV=" + other, "Unknown file type in " + other + ".\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        // A new recorder for each case keeps the count of exactly one error from including those
        // of the case before.
        qv_test::ErrorRecorder errors;
        gram_tokenizer *gt = read_config(base() + c.line + "\n");
        // A bad sub-file is reported but does not fail the load: the tokenizer comes back with
        // that field null and the other settings in force.
        ASSERT_NE(gt, nullptr);
        ASSERT_EQ(errors.count(), 1u);
        EXPECT_EQ(errors.raised()[0].code, QV_ERR_ERROR);
        // The message is matched in two pieces around what stands between the commas, so that part
        // may change without breaking the test.
        EXPECT_TRUE(errors.any_starts_with("[qvltk/gram_tokenizer/gram_tokenizer,")) << errors.last();
        EXPECT_NE(errors.last().find(",read_gram_tokenizer] error 0.\n" + c.message), std::string::npos)
            << errors.last();
        EXPECT_EQ(gt->abbreviations, nullptr);
        EXPECT_EQ(gt->case_table, nullptr);
        EXPECT_EQ(cut(gt, "Mr. X"), (Tokens{"Mr", ".|se", "X"}));
        rm_gram_tokenizer(gt, 0);
    }
}

// ---------------------------------------------------------------- body

class GramTokenizerBody : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(register_qvltk_kinds(), 1); }
    // The write time stamp is set by a global call and outlives a test. Without this reset, later
    // tests would go on writing the older version of the record.
    void TearDown() override { set_qv_write_time_stamp(0); }

    std::string body_of(const gram_tokenizer *gt)
    {
        return qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_gram_tokenizer(f, gt), 1); });
    }
    gram_tokenizer *read_body(const std::string &bytes)
    {
        return qv_test::read_from_bytes(bytes, [](FILE *f) { return read_gram_tokenizer(f); });
    }
    // A full record: automaton, case table, language, glue dashes.
    gram_tokenizer *full()
    {
        // Each optional part is filled, so round trips and failure tests pass through the nested
        // automaton and case table as well as the flat fields.
        gram_tokenizer *gt = ascii_tokenizer(2);
        gt->abbreviations = word_automaton({"Mr."});
        gt->abbreviations->count++;
        gt->case_table = load_from_txt_file_case_semantic(dir_.write("case.txt", alphabet_text()).c_str());
        gt->case_table->count++;
        set_glue_dashes_gram_tokenizer(gt);
        return gt;
    }

    qv_test::ScratchDir dir_;
};

// Fixes the byte layout, so a change of order or width fails here even if reader and writer still
// agree. The version 2 body is 8 bytes of header, three tables of 256, and four 4-byte fields: 792
// bytes.
TEST_F(GramTokenizerBody, GoldenBytesOfARecordWithoutSubObjects)
{
    gram_tokenizer *gt = init_gram_tokenizer();
    gt->alphabetic['a'] = 1;
    gt->digit['7'] = 1;
    gt->language = 15;
    std::string alpha(256, '\0'), sep(256, '\0'), digit(256, '\0');
    alpha['a'] = 1;
    // The test never sets this entry in the tokenizer; it comes from init_gram_tokenizer and must
    // reach the file.
    sep['|'] = 1;
    digit['7'] = 1;
    using qv_test::le32;
    const std::string want = le32(243359) + le32(2) + alpha + sep + digit + le32(100000000) + le32(100000000) +
                             le32(15) + le32(0);
    EXPECT_EQ(body_of(gt), want);
    set_qv_write_time_stamp(20040101);
    // With the older time stamp the version number is 1 and the last field, glue_dashes, is not
    // written, which makes the body 4 bytes shorter.
    EXPECT_EQ(body_of(gt), le32(243359) + le32(1) + alpha + sep + digit + le32(100000000) + le32(100000000) + le32(15));
    rm_gram_tokenizer(gt, 0);
}

// Version 1 has no place for glue_dashes, so it reads back as 0. The token lists are compared only
// for version 2, because "well-known" would fall into three tokens after a version 1 trip.
TEST_F(GramTokenizerBody, RoundTripKeepsEveryFieldInBothVersions)
{
    gram_tokenizer *gt = full();
    const Tokens want = cut(gt, "Mr. Smith's well-known HELLO 3,5.");
    for (int32_t date : {0, 20040101}) {
        SCOPED_TRACE(date);
        set_qv_write_time_stamp(date);
        gram_tokenizer *back = read_body(body_of(gt));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(memcmp(back->alphabetic, gt->alphabetic, 256), 0);
        EXPECT_EQ(memcmp(back->digit, gt->digit, 256), 0);
        EXPECT_EQ(back->language, 2);
        EXPECT_EQ(back->glue_dashes, date == 0 ? 1 : 0);
        ASSERT_NE(back->case_table, nullptr);
        if (date == 0) {
            EXPECT_EQ(cut(back, "Mr. Smith's well-known HELLO 3,5."), want);
        }
        // A non-null table could still be empty. "HELLO" coming out as class 0 shows that its
        // contents were read back too.
        token *t = init_token();
        ASSERT_NE(first_token_gram_tokenizer(t, back, "HELLO"), nullptr);
        EXPECT_EQ(t->case_type, 0);
        rm_token(t, 0);
        rm_gram_tokenizer(back, 0);
    }
    rm_gram_tokenizer(gt, 0);
}

TEST_F(GramTokenizerBody, UnknownVersionAndCutBodiesGiveNullAndAnError)
{
    qv_test::ErrorRecorder errors;
    gram_tokenizer *gt = full();
    const std::string body = body_of(gt);
    rm_gram_tokenizer(gt, 0);
    std::string bad = body;
    // Bytes 4 to 7 hold the version, after the leading number. Versions 1 and 2 are known, so 3
    // must be refused.
    bad.replace(4, 4, qv_test::le32(3));
    EXPECT_EQ(read_body(bad), nullptr);
    EXPECT_NE(errors.last().find("read_gram_tokenizer] error 0.\nUnknown input version.\n"), std::string::npos)
        << errors.last();
    // Every proper prefix of the body is tried, from no bytes to all but one. Each must give null
    // and raise at least one new error, so the count is taken before the read.
    for (size_t n = 0; n < body.size(); n++) {
        SCOPED_TRACE(n);
        const size_t before = errors.count();
        EXPECT_EQ(read_body(body.substr(0, n)), nullptr);
        EXPECT_GT(errors.count(), before);
    }
    // Through a pipe, which cannot tell what is left.
    for (size_t n : {size_t{0}, size_t{6}, size_t{500}, size_t{780}, body.size() - 3}) {
        // The lengths stop in different places: before anything, inside the version, inside the
        // second table (bytes 264 to 519), 4 bytes past the tables, and inside the last field.
        FILE *pipe = qv_test::pipe_of(body.data(), n);
        ASSERT_NE(pipe, nullptr);
        EXPECT_EQ(read_gram_tokenizer(pipe), nullptr);
        p_fclose(pipe);
    }
}

// The writer must return something other than 1 when a write fails, including one made for the
// nested automaton or case table, so the full record is used.
TEST_F(GramTokenizerBody, WriterReportsEveryFailedWrite)
{
    gram_tokenizer *gt = full();
    qv_test::run_write_failure_loop([&](FILE *f) { return write_gram_tokenizer(f, gt) == 1; });
    rm_gram_tokenizer(gt, 0);
}

// ---------------------------------------------------------------- tokenizer object

TEST_F(GramTokenizerBody, TokenizerObjectCutsWritesAndReadsBack)
{
    // The object takes one use of the record, so count goes to 1, and releasing the object at the
    // end releases the record too. That is why gt has no release of its own here.
    gram_tokenizer *gt = full();
    tokenizer_o *tk = gram_tokenizer_to_tokenizer_o(gt);
    ASSERT_NE(tk, nullptr);
    EXPECT_EQ(tk->kind, TKZO_GRAMMAR);
    EXPECT_EQ(gt->count, 1u);
    const char text[] = "Mr. Smith's e.g. well-known!";
    auto cut_object = [&](tokenizer_o *o) {
        Tokens out;
        token *t = getToken_tokenizer_o(o);
        // With an automaton present the token carries search state in kind_data, so it must come
        // from getToken_tokenizer_o and go back through rmToken_tokenizer_o.
        EXPECT_NE(t->kind_data, nullptr);
        for (token *k = first_token_tokenizer_o(o, t, text); k != nullptr; k = next_token_tokenizer_o(o, t, text))
            out.push_back(f_token_word(k));
        rmToken_tokenizer_o(o, t, 0);
        return out;
    };
    const Tokens want{"Mr.", "Smith", "'s", "e.g.", "well-known", "!"};
    EXPECT_EQ(cut_object(tk), want);
    EXPECT_EQ(tk->slots.caseSemantic(tk), gt->case_table);
    EXPECT_EQ(tk->slots.casemapping(tk), nullptr);

    const std::string bytes = qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_tokenizer_o(tk, f), 1); });
    // The number appears twice because the object writes its own header first, and the record's
    // body then opens with the same number.
    EXPECT_EQ(bytes.substr(0, 8), qv_test::le32(243359) + qv_test::le32(243359));
    tokenizer_o *back = qv_test::read_from_bytes(bytes, [](FILE *f) { return read_tokenizer_o(f); });
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->kind, TKZO_GRAMMAR);
    EXPECT_EQ(cut_object(back), want);
    rm_tokenizer_o(back, 0);
    rm_tokenizer_o(tk, 0);
}

// Release calls name an owner and do nothing if it differs from the stored one. The wrong owner 3
// is tried first on the token and the object, and both must still work before owner 7 lets them
// go.
TEST_F(GramTokenizerBody, ObjectReleaseAndTokensFollowTheirOwners)
{
    gram_tokenizer *gt = ascii_tokenizer();
    tokenizer_o *tk = gram_tokenizer_to_tokenizer_o(gt);
    tk->slots.acquireThread(tk, 7, 0);
    EXPECT_EQ(tk->owner, 7);
    // Acquiring the object passes the owner on to the record beneath it, so both can later be
    // released under the same owner.
    EXPECT_EQ(gt->owner, 7);
    tk->slots.acquireThread(tk, 8, 0);   // owned: not forced, nothing changes
    EXPECT_EQ(tk->owner, 7);
    token *t = getToken_tokenizer_o(tk);   // no automaton: a holder without a cursor
    ASSERT_NE(t, nullptr);
    t->owner = 7;
    rmToken_tokenizer_o(tk, t, 3);   // another owner: kept
    EXPECT_NE(first_token_tokenizer_o(tk, t, "x"), nullptr);
    rmToken_tokenizer_o(tk, t, 7);
    rm_tokenizer_o(tk, 3);   // another owner: nothing happens
    EXPECT_EQ(tk->kind, TKZO_GRAMMAR);
    rm_tokenizer_o(tk, 7);

    // A table installed through the slot takes a use and lets the old one go.
    tokenizer_o *other = gram_tokenizer_to_tokenizer_o(ascii_tokenizer());
    case_semantic *table = init_case_semantic();
    other->slots.setCaseSemantic(other, table);
    EXPECT_EQ(table->count, 1u);
    // The second table pushes out the first, whose only use was the one taken above, so table must
    // not be touched after this call.
    other->slots.setCaseSemantic(other, init_case_semantic());
    rm_tokenizer_o(other, 0);
}

// ---------------------------------------------------------------- memory image

class GramTokenizerImage : public GramTokenizerBody {
protected:
    // The full record with its automaton in the direct-access form, which has an image.
    gram_tokenizer *imageable()
    {
        // The new form is built from the old automaton, so the old one is released only after the
        // conversion. The new one gets its use counted before it is stored in the field.
        gram_tokenizer *gt = full();
        fso *direct = at_l13_fso_to_at_dir_13_fso(gt->abbreviations);
        EXPECT_NE(direct, nullptr);
        direct->count++;
        rm_fsobject(gt->abbreviations);
        gt->abbreviations = direct;
        return gt;
    }
    const char *text_ = "Mr. Smith's well-known HELLO 3,5 e.g. www.x.org!";
};

// The mapping is read-only, so relocating the image or cutting with it must not write there.
// Pointers can only be adjusted in a header outside the image.
TEST_F(GramTokenizerImage, MapsElsewhereReadOnlyAndCutsTheSame)
{
    gram_tokenizer *gt = imageable();
    const Tokens want = cut(gt, text_);
    const uint64_t size = mem_gram_tokenizer(gt);
    std::vector<unsigned char> buffer(size);
    ASSERT_EQ(serialize_gram_tokenizer(buffer.data(), gt), size);
    qv_test::ReadOnlyMapping mapping(buffer.data(), size);
    ASSERT_NE(mapping.address, nullptr);
    // The image holds pointers valid for buffer, where it was serialized. The extent gives that
    // address along with the new one, so each pointer can be shifted by the difference and checked
    // against the size.
    const image_extent extent =
        image_extent_of(mapping.address, size, reinterpret_cast<uintptr_t>(buffer.data()), nullptr);
    // Overwriting the source exposes a pointer that was not relocated: it would lead to these
    // filler bytes and the cuts would differ.
    buffer.assign(size, 0xEE);   // the source is gone
    gram_tokenizer *mapped = offset_pointers_gram_tokenizer(mapping.address, &extent);
    ASSERT_NE(mapped, nullptr);
    EXPECT_EQ(mapped->owner, -1);
    // The table is used in place, 72 bytes into the image, and not copied.
    EXPECT_EQ(mapped->alphabetic, reinterpret_cast<unsigned char *>(mapping.address) + 72);
    EXPECT_EQ(mapped->language, 2);
    EXPECT_EQ(mapped->glue_dashes, 1);
    EXPECT_EQ(cut(mapped, text_), want);
    tokenizer_o *tk = gram_tokenizer_to_tokenizer_o(mapped);   // an owned record takes no use
    token *t = getToken_tokenizer_o(tk);
    ASSERT_NE(first_token_tokenizer_o(tk, t, "HELLO"), nullptr);
    EXPECT_EQ(t->case_type, 0);
    rmToken_tokenizer_o(tk, t, 0);
    // Setting the owner to -1 makes the release below match. It removes the object but must leave
    // the mapped record alone, which the next cut proves.
    tk->owner = -1;
    rm_tokenizer_o(tk, -1);   // the header over the image stays
    EXPECT_EQ(cut(mapped, text_), want);
    // Releases the relocated header only; the mapping belongs to the local variable and must
    // outlive this call.
    rm_client_shmem_gram_tokenizer(mapped);
    rm_gram_tokenizer(gt, 0);
}

TEST_F(GramTokenizerImage, FileImageAndRegionRelocation)
{
    gram_tokenizer *gt = imageable();
    const Tokens want = cut(gt, text_);
    FILE *file = tmpfile();
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(serialize_to_file_gram_tokenizer(file, gt), mem_gram_tokenizer(gt));
    // A mapping stays valid after its file is closed, so the stream can go right away.
    qv_test::ReadOnlyMapping mapping(file);
    p_fclose(file);
    // The build address is 0 here because a file image has no home in memory; its pointers count
    // from the start of the image.
    const image_extent extent = image_extent_of(mapping.address, mapping.length, 0, "image");
    gram_tokenizer *mapped = offset_pointers_gram_tokenizer(mapping.address, &extent);
    ASSERT_NE(mapped, nullptr);
    EXPECT_EQ(cut(mapped, text_), want);
    rm_client_shmem_gram_tokenizer(mapped);

    plmr *region = init_plmr(4096);
    // The header now comes from the region, so it must not be used after free_plmr.
    gram_tokenizer *pooled = offset_pointers_gram_tokenizer_with_plmr(mapping.address, &extent, region);
    ASSERT_NE(pooled, nullptr);
    EXPECT_EQ(cut(pooled, text_), want);
    rm_client_shmem_gram_tokenizer(pooled);   // nothing: it goes with the region
    free_plmr(region);
    rm_gram_tokenizer(gt, 0);

    gram_tokenizer *again = imageable();
    qv_test::run_write_failure_loop([&](FILE *f) { return serialize_to_file_gram_tokenizer(f, again) != 0; }, 64);
    rm_gram_tokenizer(again, 0);
}

TEST_F(GramTokenizerImage, DamagedImagesAndAutomataWithoutImagesAreRefused)
{
    qv_test::ErrorRecorder errors;
    gram_tokenizer *gt = imageable();
    const uint64_t size = mem_gram_tokenizer(gt);
    std::vector<unsigned char> good(size);
    ASSERT_EQ(serialize_gram_tokenizer(good.data(), gt), size);
    const auto built = reinterpret_cast<uintptr_t>(good.data());
    // Cuts the image at every multiple of 8 below its size, including 0. A shortened extent must
    // be refused before a pointer past its end is followed.
    for (uint64_t n = 0; n < size; n += 8) {
        const image_extent extent = image_extent_of(good.data(), n, built, "cut");
        EXPECT_EQ(offset_pointers_gram_tokenizer(good.data(), &extent), nullptr) << n;
    }
    // Each entry overwrites one 8-byte pointer of the header: a null, an address just past the end
    // of the image, and an address that is inside but not aligned.
    const struct {
        uint64_t at;
        int64_t value;
    } damage[] = {
        {8, 0},                                      // no alphabetic table
        {24, static_cast<int64_t>(built + size)},    // a digit table outside
        {32, static_cast<int64_t>(built + 1)},       // an automaton at an odd place
    };
    for (const auto &d : damage) {
        SCOPED_TRACE(d.at);
        std::vector<unsigned char> bad = good;
        memcpy(bad.data() + d.at, &d.value, 8);
        // built stays the address of good, since the undamaged pointers in the copy still refer to
        // it. Only the overwritten one may cause the refusal.
        const image_extent extent = image_extent_of(bad.data(), size, built, "damaged");
        // Clearing the list makes sure the message found below comes from this case and not from
        // an earlier one.
        errors.raised().clear();
        EXPECT_EQ(offset_pointers_gram_tokenizer(bad.data(), &extent), nullptr);
        EXPECT_TRUE(errors.any_contains("damaged: corrupt image")) << errors.last();
    }
    rm_gram_tokenizer(gt, 0);

    gram_tokenizer *listed = full();   // its automaton is an AT_L13
    // The size can still be asked for with an AT_L13 inside; it is the serializing that refuses,
    // by returning 0 and raising an error.
    std::vector<unsigned char> buffer(mem_gram_tokenizer(listed));
    EXPECT_EQ(serialize_gram_tokenizer(buffer.data(), listed), 0u);
    EXPECT_NE(errors.last().find("has no memory image"), std::string::npos) << errors.last();
    rm_gram_tokenizer(listed, 0);
}

}  // namespace
