// Tests of sentence_tkzo, the sentence tokenizer, in word and break modes.
#include "qvltk/sentence_tkzo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvltk/gram_tokenizer.h"
#include "qvltk/ltk_engine.h"
#include "qvltk/qvltk_kinds.h"
#include "qvltk/tests/sentence_test_support.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"

namespace {

using Sentences = std::vector<std::string>;

// One occurrence of a break in the text: first and last are byte offsets and both belong to the
// break, so a single period at byte 3 is {3, 3}. info is the code the matcher reports with it.
struct Break {
    int32_t first;
    int32_t last;
    int32_t info;
};

// ---------------------------------------------------------------- the break walk

struct WalkCase {
    const char *name;
    const char *text;
    std::vector<Break> breaks;   // as the matcher leaves them
    uint32_t maximum;
    // 0 drops the break from both sentences and reports it as the skipped text of the next one. 1
    // leaves it at the end of the sentence it closes, so "A. B." gives "A." and " B." and nothing
    // is skipped.
    int32_t keep_breaks;
    Sentences want;              // "start-end:text|skipped"
};

class BreakWalk : public ::testing::TestWithParam<WalkCase> {};

// Fills the break tables of a fresh sentence token by hand and then runs the first/next break
// functions on it, so the walk is tested without a matcher. The breaks must be given in text
// order, as in the tables below.
Sentences walk(const char *text, const std::vector<Break> &breaks, uint32_t maximum, int32_t keep_breaks)
{
    sentence_tkzo *st = init_sentence_tkzo();
    sentence_token *t = get_token_sentence_tkzo(st);
    for (size_t i = 0; i < breaks.size(); i++) {
        // A break takes two neighbouring cells in break_positions but one in break_infos: break 1
        // has its offsets in cells 2 and 3 and its information in cell 1.
        set_at_dl_tab(t->break_positions, static_cast<uint32_t>(2 * i), breaks[i].first);
        set_at_dl_tab(t->break_positions, static_cast<uint32_t>(2 * i + 1), breaks[i].last);
        set_at_dl_tab(t->break_infos, static_cast<uint32_t>(i), breaks[i].info);
    }
    t->break_count = static_cast<uint32_t>(breaks.size());
    Sentences out;
    for (sentence_token *s = first_break_sentence_token(t, text, QV_NONE, maximum, keep_breaks); s != nullptr;
         s = next_break_sentence_token(t, text, maximum, keep_breaks)) {
        out.push_back(sentence_test::shown(s, true));
        // A walk that stops advancing would otherwise loop forever; with the cap it ends as a
        // failed comparison.
        if (out.size() >= 100)
            break;
    }
    // The token goes first because its release still takes the tokenizer as an argument.
    rm_token_sentence_tkzo(t, st, 0);
    rm_sentence_tkzo(st, 0);
    return out;
}

TEST_P(BreakWalk, HandsOutTheStretchesBetweenBreaks)
{
    const WalkCase &c = GetParam();
    EXPECT_EQ(walk(c.text, c.breaks, c.maximum, c.keep_breaks), c.want);
}

// In "cut before break" the maximum is 3 and the period is at byte 8. The walk cuts at 3 and 6,
// then the break ends the third sentence early at 8, and the next one starts at 9, past the
// period. A break on the last byte leaves an empty sentence at the end of the text: "A. B." closes
// with "5-5". With maximum 0 the walk still takes one byte at a time.
INSTANTIATE_TEST_SUITE_P(
    Tables, BreakWalk,
    ::testing::Values(
        WalkCase{"empty", "", {}, QV_NONE, 0, {}},
        WalkCase{"no break", "one sentence", {}, QV_NONE, 0, {"0-12:one sentence|"}},
        // Every byte stays in a sentence: the one at the cut starts the next.
        WalkCase{"cut", "0123456789", {}, 5, 0, {"0-5:01234|", "5-10:56789|"}},
        WalkCase{"cut uneven", "0123456", {}, 3, 0, {"0-3:012|", "3-6:345|", "6-7:6|"}},
        WalkCase{"cut before break", "abcdefgh. xy", {{8, 8, 5}}, 3, 0,
                 {"0-3:abc|", "3-6:def|", "6-8:gh|", "9-12: xy|."}},
        WalkCase{"cut after break", "ab. cdefgh", {{2, 2, 5}}, 3, 0, {"0-2:ab|", "3-6: cd|.", "6-9:efg|", "9-10:h|"}},
        WalkCase{"two", "A. B.", {{1, 1, 5}, {4, 4, 5}}, QV_NONE, 0, {"0-1:A|", "2-4: B|.", "5-5:|."}},
        WalkCase{"kept", "A. B.", {{1, 1, 5}, {4, 4, 5}}, QV_NONE, 1, {"0-2:A.|", "2-5: B.|", "5-5:|"}},
        WalkCase{"starts with break", ". Ab", {{0, 0, 5}}, QV_NONE, 0, {"0-0:|", "1-4: Ab|."}},
        // An entry with information 3 never ends a sentence.
        WalkCase{"abbreviation", "Mr. Smith.", {{0, 2, 3}, {9, 9, 5}}, QV_NONE, 0, {"0-9:Mr. Smith|", "10-10:|."}},
        // Of two overlapping occurrences only the first is a break.
        WalkCase{"overlap", "ab!?!cd", {{2, 3, 5}, {3, 4, 5}}, QV_NONE, 0, {"0-2:ab|", "4-7:!cd|!?"}},
        WalkCase{"adjacent", "a..b", {{1, 1, 5}, {2, 2, 5}}, QV_NONE, 0, {"0-1:a|", "2-2:|.", "3-4:b|."}},
        WalkCase{"maximum 0 moves on", "abc", {}, 0, 0, {"0-1:a|", "1-2:b|", "2-3:c|"}}),
    [](const ::testing::TestParamInfo<WalkCase> &info) {
        std::string name = info.param.name;
        // gtest does not accept blanks in a parameter name, so "cut before break" becomes
        // "cut_before_break". Two cases must still differ after this replacement, since gtest also
        // wants the names unique.
        for (char &c : name)
            if (!isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

// ---------------------------------------------------------------- configuration strings

struct ConfigCase {
    const char *name;
    const char *config;
    // Null selects the comma. The separator may be longer than one byte, as "<>" is in the last
    // case.
    const char *separator;
    std::vector<std::string> want;
};

class ConfigStrings : public ::testing::TestWithParam<ConfigCase> {};

// Splits one configuration string and compares the entries in order. Escapes such as \n are
// already turned into their control bytes in the result.
TEST_P(ConfigStrings, CutIntoEntries)
{
    const ConfigCase &c = GetParam();
    d_strings *entries = init_d_strings(10);
    ASSERT_EQ(split_config_str_sentence_tkzo(entries, c.config, c.separator), 1);
    std::vector<std::string> got;
    for (uint32_t i = 0; i < get_nb_strings_d_strings(entries); i++)
        got.push_back(get_at_d_strings(nullptr, entries, i));
    EXPECT_EQ(got, c.want);
    rm_d_strings(entries, 0);
}

// A separator at the very start of an entry counts as text, so no entry comes out empty: ",a"
// stays whole, and in "a,,b" the first comma splits while the second opens the entry ",b". A lone
// backslash at the end of the string stays as it is.
INSTANTIATE_TEST_SUITE_P(
    Entries, ConfigStrings,
    ::testing::Values(ConfigCase{"escapes", "\\n\\n,.", nullptr, {"\n\n", "."}},
                      ConfigCase{"controls", "\\a\\b\\f\\r\\t", nullptr, {"\a\b\f\r\t"}},
                      // A backslash before the separator keeps both bytes and does not split.
                      ConfigCase{"escaped separator", "a\\,b,c", nullptr, {"a\\,b", "c"}},
                      ConfigCase{"trailing backslash", "a,\\", nullptr, {"a", "\\"}},
                      ConfigCase{"leading separator", ",a", nullptr, {",a"}},
                      ConfigCase{"two separators", "a,,b", nullptr, {"a", ",b"}},
                      ConfigCase{"own separator", ".|?!|\\n", "|", {".", "?!", "\n"}},
                      ConfigCase{"long separator", "a<>b<>c", "<>", {"a", "b", "c"}}),
    [](const ::testing::TestParamInfo<ConfigCase> &info) {
        std::string name = info.param.name;
        for (char &c : name)
            if (!isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

// ---------------------------------------------------------------- break mode over matchers

Sentences cut_breaks(const sentence_tkzo *st, const char *text, uint32_t length = QV_NONE,
                     uint32_t maximum = QV_NONE)
{
    // QV_NONE as length or maximum means no limit. The loop passes the same text, length and
    // maximum to the next call as to the first, because the calls continue one walk whose state is
    // in t.
    Sentences out;
    sentence_token *t = get_token_sentence_tkzo(st);
    EXPECT_NE(t, nullptr);
    for (sentence_token *s = first_token_maxlen_length_sentence_tkzo(t, text, length, maximum, st, nullptr);
         s != nullptr && out.size() < 100; s = next_token_maxlen_length_sentence_tkzo(t, text, length, maximum, st, nullptr))
        out.push_back(sentence_test::shown(s, true));
    rm_token_sentence_tkzo(t, st, 0);
    return out;
}

class BreakMode : public ::testing::Test {
  protected:
    // The kinds have to be registered before a test body builds a tokenizer; a failed assertion
    // here keeps the body from running.
    void SetUp() override { ASSERT_EQ(register_qvltk_kinds(), 1); }
};

TEST_F(BreakMode, ConfigurationStringsListTheBreaks)
{
    qv_test::ErrorRecorder errors;
    sentence_tkzo *st = build_from_config_str_sentence_tkzo(".,!,?", nullptr);
    ASSERT_NE(st, nullptr);
    EXPECT_EQ(errors.count(), 0u) << errors.last();
    // A null word_tokenizer is what sets break mode apart from word mode.
    EXPECT_EQ(st->word_tokenizer, nullptr);
    // The period is at byte 3, so the first sentence is bytes 0 to 2 with end 3, and the second
    // starts at 4 with its leading blank. Each break shows up as the skipped text of the sentence
    // after it.
    EXPECT_EQ(cut_breaks(st, "A b. C d! E"), (Sentences{"0-3:A b|", "4-8: C d|.", "9-11: E|!"}));
    EXPECT_EQ(cut_breaks(st, ""), Sentences{});
    // The text ends with a break: an empty last sentence at the end.
    EXPECT_EQ(cut_breaks(st, "Ab. Cd."), (Sentences{"0-2:Ab|", "3-6: Cd|.", "7-7:|."}));
    // Nothing at or past the length is looked at.
    EXPECT_EQ(cut_breaks(st, "A. B. C.", 4), (Sentences{"0-1:A|", "2-4: B|."}));
    // A cut at the maximum keeps every byte.
    EXPECT_EQ(cut_breaks(st, "abcdefgh. xy", QV_NONE, 3), (Sentences{"0-3:abc|", "3-6:def|", "6-8:gh|", "9-12: xy|."}));
    // The flag is read while cutting, so changing it on a built tokenizer affects the next walk
    // without a rebuild.
    st->keep_breaks = 1;
    EXPECT_EQ(cut_breaks(st, "A b. C d! E"), (Sentences{"0-4:A b.|", "4-9: C d!|", "9-11: E|"}));
    rm_sentence_tkzo(st, 0);
}

TEST_F(BreakMode, OnlyTheFirstOfOverlappingBreaksCounts)
{
    sentence_tkzo *st = build_from_config_str_sentence_tkzo("!?,?!", nullptr);
    ASSERT_NE(st, nullptr);
    // "!?" lies at bytes 1-2 and "?!" at 2-3. The first one wins, so the text resumes at 3 and the
    // last "!" is ordinary text.
    EXPECT_EQ(cut_breaks(st, "a!?!b"), (Sentences{"0-1:a|", "3-5:!b|!?"}));
    rm_sentence_tkzo(st, 0);
}

TEST_F(BreakMode, NumberedDictionaryMarksEntriesThatNeverBreak)
{
    qv_test::ScratchDir dir;
    // The standard form stores the written number plus one as the entry's state type, and
    // that type is the information number matching reports: "Mr." gets 3.
    const std::string path = dir.write("breaks.dic", ".,4\nMr.,2\n");
    sentence_tkzo *st = build_from_config_sentence_tkzo(path.c_str());
    ASSERT_NE(st, nullptr);
    // The period inside "Mr." at byte 2 does not cut either, although "." is an entry of its own
    // with information 5. The first cut is the period at byte 9.
    EXPECT_EQ(cut_breaks(st, "Mr. Smith."), (Sentences{"0-9:Mr. Smith|", "10-10:|."}));
    rm_sentence_tkzo(st, 0);
    // The recorder is created only now, so the count it gives belongs to the missing file alone.
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(build_from_config_fpat_sentence_tkzo(dir.at("none.dic").c_str()), nullptr);
    EXPECT_NE(errors.count(), 0u);
}

// Sentence i has its start in cell 2i and its end in cell 2i + 1. The period at byte 2 gives 0 and
// 2 for "Ab", then 3 and 6 for " Cd", so end minus start is the length.
TEST_F(BreakMode, WholeTextHelpersReportEndsOnePastTheLastByte)
{
    sentence_tkzo *st = build_from_config_str_sentence_tkzo(".", nullptr);
    dl_tab *positions = init_dl_tab(1);
    EXPECT_EQ(get_char_pos_sentence_tkzo(positions, st, "Ab. Cd"), 2u);
    EXPECT_EQ(get_at_dl_tab(positions, 0), 0);
    EXPECT_EQ(get_at_dl_tab(positions, 1), 2);
    EXPECT_EQ(get_at_dl_tab(positions, 2), 3);
    EXPECT_EQ(get_at_dl_tab(positions, 3), 6);
    free_dl_tab(positions);
    d_strings *sentences = init_d_strings(4);
    EXPECT_EQ(split_sentence_tkzo(sentences, st, "Ab. Cd"), 2u);
    EXPECT_STREQ(get_at_d_strings(nullptr, sentences, 1), " Cd");
    rm_d_strings(sentences, 0);
    rm_sentence_tkzo(st, 0);
}

TEST_F(BreakMode, ConfigurationsWithoutBreaksBuildNothing)
{
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(build_from_config_str_sentence_tkzo("", nullptr), nullptr);
    // The comparison is exact and includes the bracketed prefix with its number, so a change to
    // that prefix in the library has to be repeated here.
    EXPECT_EQ(errors.last(), "[qvltk/sentence_token/sentence_token,206,build_from_config_str_sentence_tkzo] error 0.\n"
                             "Unable to build sentence tokenizer\n");
}

// ---------------------------------------------------------------- word mode

Sentences cut_words(const sentence_tkzo *st, const char *text)
{
    // Uses the plain first/next calls, which take neither length nor maximum, because word mode
    // refuses the forms that do.
    Sentences out;
    sentence_token *t = get_token_sentence_tkzo(st);
    for (sentence_token *s = first_token_sentence_tkzo(t, text, st, nullptr); s != nullptr;
         s = next_token_sentence_tkzo(t, text, st, nullptr))
        out.push_back(sentence_test::shown(s, true));
    rm_token_sentence_tkzo(t, st, 0);
    return out;
}

// gtest creates a new fixture for each test, so every test gets its own tokenizer and may change
// its flags, counts or owner. Building it is part of constructing the fixture and therefore
// happens before SetUp.
class WordMode : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(register_qvltk_kinds(), 1); }
    // Releases with owner 0, so a test that changes the owner has to set it back.
    void TearDown() override { rm_sentence_tkzo(st, 0); }

    sentence_tkzo *st = build_sentence_tkzo(sentence_test::ascii_word_tokenizer());
};

// Here the end is the last byte of the sentence, not one past it: "One two." is 0-7. The blank at
// byte 8 is in neither sentence and is not reported as skipped.
TEST_F(WordMode, SentencesComeFromTheWordTokenizer)
{
    ltk_engine *engine = init_ltk_engine();
    sentence_token *t = get_token_sentence_tkzo(st);
    ASSERT_NE(t, nullptr);
    Sentences got;
    const char *text = "One two. Three!";
    for (sentence_token *s = first_token_sentence_tkzo(t, text, st, engine); s != nullptr;
         s = next_token_sentence_tkzo(t, text, st, engine))
        got.push_back(sentence_test::shown(s, true));
    EXPECT_EQ(got, (Sentences{"0-7:One two.|", "9-14:Three!|"}));
    EXPECT_EQ(first_token_sentence_tkzo(t, "", st, engine), nullptr);
    rm_token_sentence_tkzo(t, st, 0);
    rm_ltk_engine(engine, 0);
}

TEST_F(WordMode, LengthFormsRefuseIt)
{
    qv_test::ErrorRecorder errors;
    sentence_token *t = get_token_sentence_tkzo(st);
    EXPECT_EQ(first_token_length_sentence_tkzo(t, "A. B.", QV_NONE, st, nullptr), nullptr);
    EXPECT_EQ(errors.last(), "[qvltk/sentence_token/sentence_token,639,first_token_length_sentence_tkzo] error 0.\n"
                             "Cannot handle a sentence tokenizer with an embedded word tokenizer\n");
    // The next call refuses by itself, with an error under its own function name, and does not
    // depend on the first call having failed.
    EXPECT_EQ(next_token_maxlen_length_sentence_tkzo(t, "A. B.", QV_NONE, 4, st, nullptr), nullptr);
    EXPECT_EQ(errors.last(),
              "[qvltk/sentence_token/sentence_token,791,next_token_maxlen_length_sentence_tkzo] error 0.\n"
              "Cannot handle a sentence tokenizer with an embedded word tokenizer\n");
    rm_token_sentence_tkzo(t, st, 0);
}

// Same cell layout as in break mode, but the ends are inclusive: "Cd." is stored as 4 and 6, so
// its length is end minus start plus one. The strings lose the blank between sentences, where
// break mode keeps it.
TEST_F(WordMode, WholeTextHelpersReportLastBytes)
{
    dl_tab *positions = init_dl_tab(1);
    EXPECT_EQ(get_char_pos_sentence_tkzo(positions, st, "Ab. Cd."), 2u);
    EXPECT_EQ(get_at_dl_tab(positions, 0), 0);
    EXPECT_EQ(get_at_dl_tab(positions, 1), 2);
    EXPECT_EQ(get_at_dl_tab(positions, 2), 4);
    EXPECT_EQ(get_at_dl_tab(positions, 3), 6);
    EXPECT_EQ(get_char_pos_sentence_tkzo(positions, nullptr, "Ab. Cd."), 0u);
    free_dl_tab(positions);
    d_strings *sentences = init_d_strings(4);
    EXPECT_EQ(split_sentence_tkzo(sentences, st, "Ab. Cd."), 2u);
    EXPECT_STREQ(get_at_d_strings(nullptr, sentences, 0), "Ab.");
    EXPECT_STREQ(get_at_d_strings(nullptr, sentences, 1), "Cd.");
    rm_d_strings(sentences, 0);
}

TEST_F(WordMode, GlueDashesReachesAGrammarWordTokenizerOnly)
{
    // The object pointer carries no type, so this cast holds only while the support function
    // supplies a grammar tokenizer. Reading through it shows the flag change in the word tokenizer
    // itself.
    const auto *gt = static_cast<const gram_tokenizer *>(st->word_tokenizer->object);
    EXPECT_EQ(gt->glue_dashes, 0);
    set_glue_dashes_sentence_tkzo(st);
    EXPECT_EQ(gt->glue_dashes, 1);
    EXPECT_EQ(cut_words(st, "A well-known fact. Yes."), (Sentences{"0-17:A well-known fact.|", "19-22:Yes.|"}));
    sentence_tkzo *breaks = build_from_config_str_sentence_tkzo(".", nullptr);
    set_glue_dashes_sentence_tkzo(breaks);   // no word tokenizer: nothing to do
    set_glue_dashes_sentence_tkzo(nullptr);
    rm_sentence_tkzo(breaks, 0);
}

// The count starts at 0, so two added uses and one release leave 1. A release under an owner other
// than the stored one is ignored and leaves the count alone.
TEST_F(WordMode, UseCountsAndOwners)
{
    add_count_sentence_tkzo(st);
    add_count_sentence_tkzo(st);   // two holders
    rm_sentence_tkzo(st, 0);       // one use less; still alive
    EXPECT_EQ(st->count, 1);
    EXPECT_EQ(st->word_tokenizer->count, 1);
    st->owner = 7;
    rm_sentence_tkzo(st, 0);   // another owner: nothing
    EXPECT_EQ(st->count, 1);
    // Back to the owner TearDown passes; otherwise its release would be ignored and the tokenizer
    // would leak.
    st->owner = 0;
}

}  // namespace
