/*
 * Tests the ts_ handle functions against a small speller that is saved to a scratch file and read
 * back through the handle. Checks and suggestion calls leave their results in the handle, and the
 * nth functions then read them by index, so each new check or computation replaces what the
 * earlier one left. Word positions are byte offsets from 0 with the end included. The tests also
 * cover refused files, positions outside the text, and handles that hold no speller.
 */
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvstd/binio.h"
#include "qvstd/file_cookies.h"
#include "qvtest/qv_test_support.h"
#include "zedaziz/rspeller/rspeller.h"
#include "zedaziz/speller/speller.h"
#include "zedaziz/speller/speller_file.h"
#include "zedaziz/speller/ts_speller.h"
#include "zedaziz/tests/speller_test_support.h"

namespace {

// Words with a stop, so that a word before a '.' gets suggestions with and without it.
const std::vector<const char *> &stop_words()
{
    static const std::vector<const char *> words = {"a", "cat", "dog", "the", "the.", "then"};
    return words;
}

// The speller written as a file of the given header type (the stored form after it).
bool save_with_header(const std::string &path, int32_t type, const speller *sp)
{
    FILE *out = fopen(path.c_str(), "wb");
    // Each step runs only if the one before it succeeded. The close below stands left of the &&,
    // so an opened file is closed even after a failed write, and a failed close makes the result
    // false.
    bool ok = out != nullptr && write_file_type(out, 1, type) == 1 && write_speller(out, sp) == 1;
    if (out != nullptr)
        ok = p_fclose(out) == 0 && ok;
    return ok;
}

// Copies the strings out of the handle, so they outlast its next computation. n may not exceed the
// count just returned, because the lookup gives null past it and a std::string can't be built from
// null.
std::vector<std::string> suggestions(const ts_speller *h, uint32_t n)
{
    std::vector<std::string> out;
    for (uint32_t k = 0; k < n; k++)
        out.emplace_back(ts_nth_suggestion(h, k));
    return out;
}

class TsSpellerTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        speller_test::register_speller_test_kinds();
        speller *sp = speller_test::make_speller_with_cheap_phase(stop_words());
        ASSERT_NE(sp, nullptr);
        path_ = dir_.path() + "/stop.s";
        ASSERT_EQ(save_speller_file(sp, path_.c_str()), 1);
        // The built speller is gone before the read, so what the handle answers with comes from
        // the file alone.
        rm_speller(sp, 0);
        h_ = ts_new();
        ASSERT_NE(h_, nullptr);
        ASSERT_EQ(ts_read(h_, path_.c_str()), 1);
    }
    // Runs even when an assertion in SetUp stops it early; h_ may then still be null, which
    // ts_free accepts.
    void TearDown() override { ts_free(h_); }

    qv_test::ScratchDir dir_;
    std::string path_;
    ts_speller *h_ = nullptr;
};

TEST_F(TsSpellerTest, ReadsOnlySpellerFiles)
{
    EXPECT_EQ(h_->file_type, SPELLER_TYPE);
    EXPECT_EQ(h_->header_word, 1);
    ASSERT_NE(ts_get_speller(h_), nullptr);

    // A dictionary speller's header leaves a new handle without speller; an empty file and a
    // missing one give 0 too, and a handle that has a speller keeps it.
    speller *sp = speller_test::make_speller_with_cheap_phase(stop_words());
    ASSERT_NE(sp, nullptr);
    const std::string other = dir_.path() + "/other.srs";
    // The body is a complete speller and only the type in the header differs, so a refusal here
    // comes from the type.
    ASSERT_TRUE(save_with_header(other, RSPELLER_TYPE, sp));
    rm_speller(sp, 0);
    const std::string empty = dir_.write("empty.s", "");
    ts_speller *fresh = ts_new();
    for (const std::string &path : {other, empty, dir_.path() + "/missing.s"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(ts_read(fresh, path.c_str()), 0);
        EXPECT_EQ(ts_get_speller(fresh), nullptr);
        char word[] = "the";
        EXPECT_EQ(ts_check_word(fresh, word), 0);
        // Comparing pointers shows that a failed read leaves the very same speller in place, not a
        // reloaded one.
        speller *before = ts_get_speller(h_);
        EXPECT_EQ(ts_read(h_, path.c_str()), 0);
        EXPECT_EQ(ts_get_speller(h_), before);
    }
    // The refused type was not recorded: the field is still 0 after all three reads.
    EXPECT_EQ(fresh->file_type, 0);
    ts_free(fresh);

    // A speller file cut short is refused after the reader's error; the speller stays.
    const std::string whole = qv_test::bytes_of_file(path_);
    // The front half keeps the start of the file, unlike the empty file above, so reading gets
    // under way before the data runs out.
    const std::string cut = dir_.write("cut.s", whole.substr(0, whole.size() / 2));
    {
        // The block limits the recorder to this one read, whose errors are expected.
        qv_test::ErrorRecorder errors;
        speller *before = ts_get_speller(h_);
        EXPECT_EQ(ts_read(h_, cut.c_str()), 0);
        EXPECT_EQ(ts_get_speller(h_), before);
        EXPECT_GT(errors.count(), 0u);
    }

    // A second read replaces the speller (the first one is released, as ASan would tell).
    EXPECT_EQ(ts_read(h_, path_.c_str()), 1);
    char word[] = "cat";
    EXPECT_NE(ts_check_word(h_, word), 0);
}

TEST_F(TsSpellerTest, ChecksWordsAndBuffers)
{
    struct {
        const char *word;
        bool correct;
    } const words[] = {{"the", true}, {"cat", true}, {"teh", false}, {"dgo", false}, {"", false}};
    for (const auto &c : words) {
        // A fresh writable copy for each word; comparing it afterwards shows that the check leaves
        // the caller's bytes as they were.
        std::string word = c.word;
        EXPECT_EQ(ts_check_word(h_, word.data()) != 0, c.correct) << c.word;
        EXPECT_EQ(word, c.word);
    }

    char text[] = "teh cat\na dgo";
    ASSERT_EQ(ts_check_buf(h_, text), 2u);
    EXPECT_STREQ(text, "teh cat\na dgo");
    struct {
        // In "teh cat\na dgo" the line break counts as one byte, at 7, so dgo covers 10 to 12.
        const char *word;
        int32_t start, end;
    } const expected[] = {{"teh", 0, 2}, {"dgo", 10, 12}};
    for (uint32_t k = 0; k < 2; k++) {
        // Starting from -1 makes a position that was never written differ from a real 0.
        int32_t start = -1, end = -1, change = -1;
        EXPECT_STREQ(ts_nth_misspelled_word_or_change(h_, k, &start, &end, &change), expected[k].word);
        EXPECT_EQ(start, expected[k].start);
        EXPECT_EQ(end, expected[k].end);
        EXPECT_EQ(change, 0);   // no change dictionary yet
    }
    // n equal to the count: null and both positions 0.
    int32_t start = -1, end = -1, change = -1;
    EXPECT_EQ(ts_nth_misspelled_word(h_, 2, &start, &end), nullptr);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 0);
    EXPECT_EQ(ts_nth_misspelled_word_or_change(h_, 2, &start, &end, &change), nullptr);
    EXPECT_EQ(change, 0);

    // A later check replaces the results.
    char clean[] = "the cat";
    EXPECT_EQ(ts_check_buf(h_, clean), 0u);
    // Index 0 held "teh" after the previous check; with nothing misspelled now it gives null.
    EXPECT_EQ(ts_nth_misspelled_word(h_, 0, &start, &end), nullptr);
}

TEST_F(TsSpellerTest, SuggestsForAWordAlone)
{
    const uint32_t n = ts_compute_suggestions(h_, "teh");
    ASSERT_GT(n, 0u);
    // The list is ordered: "the" comes first, although "the." and "then" are also in the
    // dictionary.
    EXPECT_EQ(suggestions(h_, n)[0], "the");
    EXPECT_EQ(ts_nth_suggestion(h_, n), nullptr);
    EXPECT_EQ(ts_compute_suggestions(h_, "zzzzzzzz"), 0u);
    // The computation that found nothing also dropped the earlier list, so even index 0 is empty.
    EXPECT_EQ(ts_nth_suggestion(h_, 0), nullptr);
}

TEST_F(TsSpellerTest, AStopAfterTheWordGoesWithASuggestionThatEndsInOne)
{
    char text[] = "teh.";
    // 0 and 2 are the first and last byte of "teh"; the stop at 3 lies outside the range passed
    // in.
    const uint32_t n = ts_compute_suggestions_in_context(h_, text, 0, 2);
    EXPECT_STREQ(text, "teh.");
    ASSERT_GE(n, 2u);
    bool with_stop = false, without = false;
    for (uint32_t k = 0; k < n; k++) {
        int32_t start = -1, end = -1;
        const std::string s = ts_nth_suggestion_in_context(h_, k, &start, &end);
        EXPECT_EQ(start, 0);
        // The end tells how much text to replace. "the." covers 0 to 3 and takes the old stop with
        // it, so the result isn't "the.."; "the" covers 0 to 2 and leaves the stop standing.
        EXPECT_EQ(end, s.back() == '.' ? 3 : 2) << s;
        with_stop |= s == "the.";
        without |= s == "the";
    }
    EXPECT_TRUE(with_stop);
    EXPECT_TRUE(without);
    int32_t start = -1, end = -1;
    // Past the last suggestion the string is null, but the positions are still those of the word
    // asked about, 0 and 2, where the misspelled-word lookup gives 0 and 0.
    EXPECT_EQ(ts_nth_suggestion_in_context(h_, n, &start, &end), nullptr);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 2);

    // Without a stop after it no suggestion takes one more byte.
    char bare[] = "a teh cat";
    const uint32_t m = ts_compute_suggestions_in_context(h_, bare, 2, 4);
    ASSERT_GT(m, 0u);
    for (uint32_t k = 0; k < m; k++) {
        EXPECT_NE(ts_nth_suggestion_in_context(h_, k, &start, &end), nullptr);
        EXPECT_EQ(start, 2);
        EXPECT_EQ(end, 4);
    }
}

TEST_F(TsSpellerTest, PositionsOutsideTheTextGiveNoSuggestion)
{
    struct {
        // The text has bytes 0 to 3. The cases are a negative start, a start after the end, an end
        // on the terminating zero, an end far beyond it, and the two extremes of int32_t, where
        // adding or subtracting one would overflow.
        int32_t start, end;
    } const cases[] = {{-1, 2}, {3, 2}, {0, 4}, {2, 100}, {0, INT32_MAX}, {INT32_MIN, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + ".." + std::to_string(c.end));
        char text[] = "teh.";
        ASSERT_GT(ts_compute_suggestions(h_, "teh"), 0u);   // earlier results are dropped
        EXPECT_EQ(ts_compute_suggestions_in_context(h_, text, c.start, c.end), 0u);
        EXPECT_STREQ(text, "teh.");
        int32_t start = 0, end = 0;
        EXPECT_EQ(ts_nth_suggestion_in_context(h_, 0, &start, &end), nullptr);
        // The plain lookup is empty as well, so a refused range doesn't leave the suggestions for
        // "teh" readable.
        EXPECT_EQ(ts_nth_suggestion(h_, 0), nullptr);
    }
    EXPECT_EQ(ts_compute_suggestions_in_context(h_, nullptr, 0, 0), 0u);
}

TEST_F(TsSpellerTest, UserWordsAndIgnoredWordsAreAccepted)
{
    char added[] = "qvlib", ignored[] = "zorp";
    // Each word is first shown to be unknown, so the later acceptance can only come from the call
    // in between.
    EXPECT_EQ(ts_check_word(h_, added), 0);
    ts_add_word_to_current_user_dict(h_, added);
    EXPECT_NE(ts_check_word(h_, added), 0);
    EXPECT_EQ(ts_check_word(h_, ignored), 0);
    ts_ignore_word(h_, ignored);
    EXPECT_NE(ts_check_word(h_, ignored), 0);
}

TEST_F(TsSpellerTest, TheChangeDictionaryKeepsTheFirstReplacement)
{
    // Before one exists nothing is added or found.
    EXPECT_EQ(ts_add_word_to_change_dict(h_, "teh", "the"), 0);
    EXPECT_EQ(ts_change_word(h_, "teh"), nullptr);

    ASSERT_EQ(ts_create_change_dict(h_, 7), 1);
    // The value passed at creation is kept in the handle as given.
    EXPECT_EQ(h_->change_dict_value, 7);
    EXPECT_EQ(ts_add_word_to_change_dict(h_, "teh", "the"), 1);
    EXPECT_EQ(ts_add_word_to_change_dict(h_, "teh", "tea"), 0);
    EXPECT_EQ(ts_add_word_to_change_dict(h_, "", "x"), 0);
    // Still "the": the second add returned 0 and did not overwrite the entry with "tea".
    EXPECT_STREQ(ts_change_word(h_, "teh"), "the");
    // Lookup goes from the word to its replacement only, so a replacement isn't itself a key.
    EXPECT_EQ(ts_change_word(h_, "the"), nullptr);

    char text[] = "teh cat dgo";
    ASSERT_EQ(ts_check_buf(h_, text), 2u);
    int32_t start = 0, end = 0, change = -1;
    EXPECT_STREQ(ts_nth_misspelled_word_or_change(h_, 0, &start, &end, &change), "teh");
    // A word with an entry still counts as misspelled; change is 1 for "teh" and 0 for "dgo",
    // which has none.
    EXPECT_EQ(change, 1);
    EXPECT_STREQ(ts_nth_misspelled_word_or_change(h_, 1, &start, &end, &change), "dgo");
    EXPECT_EQ(change, 0);
}

TEST_F(TsSpellerTest, AfterRemoveTheHandleAnswersAsOneWithoutSpeller)
{
    // Drops the speller but not the handle, which stays usable for the calls below and for a new
    // read.
    ts_remove(h_);
    EXPECT_EQ(ts_get_speller(h_), nullptr);
    char word[] = "the", text[] = "teh cat.";
    EXPECT_EQ(ts_check_word(h_, word), 0);
    EXPECT_EQ(ts_check_buf(h_, text), 0u);
    EXPECT_EQ(ts_compute_suggestions(h_, "teh"), 0u);
    EXPECT_EQ(ts_compute_suggestions_in_context(h_, text, 0, 2), 0u);
    // These two return nothing to compare; the test is that they can be called without a speller.
    ts_add_word_to_current_user_dict(h_, word);
    ts_ignore_word(h_, word);
    ts_remove(h_);   // twice is harmless; ts_free in TearDown frees the rest
    EXPECT_EQ(ts_read(h_, path_.c_str()), 1);
    EXPECT_NE(ts_check_word(h_, word), 0);
}

TEST(TsSpeller, ANewHandleHasNothingAndFreesCleanly)
{
    ts_speller *h = ts_new();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(ts_get_speller(h), nullptr);
    EXPECT_EQ(h->nb_misspelled, 0u);
    EXPECT_EQ(h->nb_suggestions, 0u);
    EXPECT_EQ(h->change_dict, nullptr);
    int32_t start = -1, end = -1;
    EXPECT_EQ(ts_nth_misspelled_word(h, 0, &start, &end), nullptr);
    EXPECT_EQ(ts_nth_suggestion(h, 0), nullptr);
    ts_free(h);
    ts_free(nullptr);
}

TEST(TsSpeller, ARefusedAllocationGivesNoHandleAndLeaksNothing)
{
    // The loop gets a way to make a handle and the matching way to release one, so a handle that
    // does get made is freed too.
    qv_test::run_fault_loop([] { return ts_new(); }, [](ts_speller *h) { ts_free(h); });
}

}  // namespace
