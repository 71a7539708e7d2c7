// Result-file entries: the tagged line read into typed parts and rendered back, escapes,
// rejected lines and the wrong-type values of the accessors.
#include <gtest/gtest.h>

#include <string>

#include "qvstd/qv_defs.h"
#include "qvtcat/lrt/lrt.h"

namespace {

// Ties an entry to a scope, so it is freed even when a failing ASSERT leaves the test early.
struct EntryPtr {
    lrt_file_entry *e = init_lrt_file_entry();
    ~EntryPtr() { free_lrt_file_entry(e); }
};

// Lines that must render back byte for byte after a read.
const char *const kRoundTrip[] = {
    "doc1:CONCEPT:City:New York:[0-7]",
    "doc1:CATEGORY:Sports",
    "doc1:CATEGORY:Sports:ball:[3-6]:goal:[10-13]",
    "doc1:FACT:born:Person:Ann:[0-2]:City:Paris:[12-16]",
    "doc1:FACT:empty",
    "doc1:SENTIMENT_ANALYSIS:0.750000:great:[0-4]",
    "doc1:SENTIMENT_ANALYSIS:-1.500000",
    "doc1:FILE",
    "a\\:b\\\\c:CONCEPT:x\\:y:m\\\\n:[1-2]",
    "doc1:CATEGORY:C::[3-4]",   // an empty match text keeps its positions
};

// Byte equality holds only for lines already in the form the writer uses. A score is written with
// six decimals, for example, so the table has 0.750000; a line with 0.75 would come back longer.
// The backslashes in the table are doubled once more for C++.
TEST(LrtEntry, ReadLinesRenderBackIdentically)
{
    for (const char *line : kRoundTrip) {
        SCOPED_TRACE(line);
        // Each line gets a new entry, so a part the parser failed to set cannot be hidden by a
        // value from the line before.
        EntryPtr e;
        ASSERT_EQ(parse_lrt_file_entry(e.e, line), 1);
        const char *raw = get_raw_lrt_file_entry(e.e);
        ASSERT_NE(raw, nullptr);
        EXPECT_STREQ(raw, line);
    }
}

TEST(LrtEntry, CategoryWithAndWithoutMatches)
{
    EntryPtr e;
    ASSERT_EQ(parse_lrt_file_entry(e.e, "doc1:CATEGORY:Sports"), 1);
    EXPECT_EQ(get_type_lrt_file_entry(e.e), LRT_CATEGORY);
    EXPECT_STREQ(get_category_lrt_file_entry(e.e), "Sports");
    EXPECT_EQ(get_category_number_of_matches_lrt_file_entry(e.e), 0u);

    // The same entry is parsed again: the new line replaces the old content, and its trailing
    // "\r\n" does not end up in the last position.
    ASSERT_EQ(parse_lrt_file_entry(e.e, "doc1:CATEGORY:Sports:ball:[3-6]:goal:[10-13]\r\n"), 1);
    EXPECT_STREQ(get_filename_lrt_file_entry(e.e), "doc1");
    ASSERT_EQ(get_category_number_of_matches_lrt_file_entry(e.e), 2u);
    EXPECT_STREQ(get_category_match_text_lrt_file_entry(e.e, 0), "ball");
    EXPECT_EQ(get_category_start_position_lrt_file_entry(e.e, 0), 3u);
    EXPECT_EQ(get_category_end_position_lrt_file_entry(e.e, 0), 6u);
    EXPECT_STREQ(get_category_match_text_lrt_file_entry(e.e, 1), "goal");
    EXPECT_EQ(get_category_start_position_lrt_file_entry(e.e, 1), 10u);
    EXPECT_EQ(get_category_end_position_lrt_file_entry(e.e, 1), 13u);
    // Past the count: the wrong-type values, never a read outside the matches.
    EXPECT_EQ(get_category_match_text_lrt_file_entry(e.e, 2), nullptr);
    EXPECT_EQ(get_category_start_position_lrt_file_entry(e.e, 2), QV_NONE);
}

TEST(LrtEntry, BareTextsAndBadPositionsGiveMatchesWithoutPositions)
{
    EntryPtr e;
    // A field counts as positions only if it is a complete bracket with two readable numbers.
    // Anything else starts a new match, so the five fields after the category name give five
    // matches.
    ASSERT_EQ(parse_lrt_file_entry(e.e, "d:CATEGORY:C:a:b:[x-2]:c:[4-5"), 1);
    // a, b, "[x-2]" and c are bare texts; "[4-5" is one too (its bracket never closes).
    const char *const texts[] = {"a", "b", "[x-2]", "c", "[4-5"};
    ASSERT_EQ(get_category_number_of_matches_lrt_file_entry(e.e), 5u);
    for (uint32_t i = 0; i < 5; i++) {
        EXPECT_STREQ(get_category_match_text_lrt_file_entry(e.e, i), texts[i]);
        EXPECT_EQ(get_category_start_position_lrt_file_entry(e.e, i), QV_NONE);
        EXPECT_EQ(get_category_end_position_lrt_file_entry(e.e, i), QV_NONE);
    }
    ASSERT_EQ(parse_lrt_file_entry(e.e, "d:CONCEPT:C:text:[99999999999-3]"), 1);
    EXPECT_EQ(get_concept_start_position_lrt_file_entry(e.e), QV_NONE);   // overflow does not parse
    // The end is lost too, although its "3" would read by itself: positions are taken as a pair or
    // not at all.
    EXPECT_EQ(get_concept_end_position_lrt_file_entry(e.e), QV_NONE);
}

TEST(LrtEntry, SentimentScoreAndFactSlots)
{
    EntryPtr e;
    ASSERT_EQ(parse_lrt_file_entry(e.e, "doc1:SENTIMENT_ANALYSIS:0.750000:great:[0-4]"), 1);
    EXPECT_EQ(get_type_lrt_file_entry(e.e), LRT_SENTIMENT_ANALYSIS);
    // The score 0.75 has an exact binary form, so no rounding enters the comparison.
    EXPECT_DOUBLE_EQ(get_sentiment_analysis_score_lrt_file_entry(e.e), 0.75);
    ASSERT_EQ(get_sentiment_analysis_number_of_matches_lrt_file_entry(e.e), 1u);
    EXPECT_STREQ(get_sentiment_analysis_match_text_lrt_file_entry(e.e, 0), "great");
    EXPECT_EQ(get_sentiment_analysis_start_position_lrt_file_entry(e.e, 0), 0u);
    EXPECT_EQ(get_sentiment_analysis_end_position_lrt_file_entry(e.e, 0), 4u);

    // A slot is a concept, a text and a position field, so the six fields after the predicate make
    // two slots. The escaped colon in the second text belongs to the text; taken as a separator it
    // would shift the fields behind it.
    ASSERT_EQ(parse_lrt_file_entry(e.e, "d:FACT:born:Person:Ann:[0-2]:City:Par\\:is:[12-16]"), 1);
    EXPECT_STREQ(get_fact_predicate_lrt_file_entry(e.e), "born");
    ASSERT_EQ(get_fact_number_of_slots_lrt_file_entry(e.e), 2u);
    EXPECT_STREQ(get_fact_concept_lrt_file_entry(e.e, 1), "City");
    EXPECT_STREQ(get_fact_match_text_lrt_file_entry(e.e, 1), "Par:is");
    EXPECT_EQ(get_fact_start_position_lrt_file_entry(e.e, 1), 12u);
    EXPECT_EQ(get_fact_end_position_lrt_file_entry(e.e, 1), 16u);
}

TEST(LrtEntry, EscapesSurviveAWriteAndARead)
{
    // Two entries are used so that the values checked after the read can come only from the
    // written line, not from the setters.
    EntryPtr e, back;
    set_filename_lrt_file_entry(e.e, "a:b\\c");
    // The type has to be set before the concept fields: setters that belong to another type do
    // nothing, and setting a type empties the fields.
    set_type_lrt_file_entry(e.e, LRT_CONCEPT);
    set_concept_lrt_file_entry(e.e, "k:\\");
    set_concept_match_text_lrt_file_entry(e.e, "\\:");
    set_concept_start_position_lrt_file_entry(e.e, 5);
    set_concept_end_position_lrt_file_entry(e.e, 9);
    const std::string line = get_raw_lrt_file_entry(e.e);
    // Each backslash and each colon inside a field gains a backslash, while separators stay bare.
    // The two-character text \: is written as \\\: and the next colon is the separator before the
    // positions.
    EXPECT_EQ(line, "a\\:b\\\\c:CONCEPT:k\\:\\\\:\\\\\\::[5-9]");
    ASSERT_EQ(parse_lrt_file_entry(back.e, line.c_str()), 1);
    EXPECT_STREQ(get_filename_lrt_file_entry(back.e), "a:b\\c");
    EXPECT_STREQ(get_concept_lrt_file_entry(back.e), "k:\\");
    EXPECT_STREQ(get_concept_match_text_lrt_file_entry(back.e), "\\:");
    EXPECT_EQ(get_concept_start_position_lrt_file_entry(back.e), 5u);
    // A "\" before any other character stands for itself.
    ASSERT_EQ(parse_lrt_file_entry(back.e, "d\\x:CONCEPT:c\\:t:[1-2]"), 1);
    EXPECT_STREQ(get_filename_lrt_file_entry(back.e), "d\\x");
    EXPECT_STREQ(get_concept_lrt_file_entry(back.e), "c:t");
}

TEST(LrtEntry, KeywordsAreExactAndCaseSensitive)
{
    // The type is what the entry must report after the call; a rejected line has to leave
    // LRT_NONE.
    struct Case {
        const char *line;
        int result;
        int32_t type;
    };
    // FILE takes nothing after it, so even "FILE:x" is refused. The other keywords need the colon
    // that follows them but accept an empty name, which separates "CONCEPT" from "CONCEPT:".
    const Case cases[] = {
        {"doc1:FILE", 1, LRT_FILE},          {"doc1:FILE\r\n", 1, LRT_FILE},
        {"doc1:FILES", 0, LRT_NONE},         {"doc1:concept:x", 0, LRT_NONE},
        {"doc1:FILE:x", 0, LRT_NONE},        {"doc1:CONCEPT", 0, LRT_NONE},
        {"doc1", 0, LRT_NONE},               {"", 0, LRT_NONE},
        {"doc1:CONCEPT:", 1, LRT_CONCEPT},   {"doc1:SENTIMENT_ANALYSIS:", 1, LRT_SENTIMENT_ANALYSIS},
    };
    // One entry serves all rows, so a rejected line that comes after an accepted one also shows
    // that the earlier type is not kept.
    EntryPtr e;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(parse_lrt_file_entry(e.e, c.line), c.result);
        EXPECT_EQ(get_type_lrt_file_entry(e.e), c.type);
    }
    ASSERT_EQ(parse_lrt_file_entry(e.e, "doc1:concept:x"), 0);
    EXPECT_STREQ(get_filename_lrt_file_entry(e.e), "doc1");   // a rejected line keeps its name
    EXPECT_EQ(get_raw_lrt_file_entry(e.e), nullptr);
    // A type number outside the known kinds can be stored, but it has no written form, so
    // rendering gives nullptr.
    set_type_lrt_file_entry(e.e, 6);
    EXPECT_EQ(get_raw_lrt_file_entry(e.e), nullptr);
}

TEST(LrtEntry, AccessorsOfAnotherTypeGiveWrongTypeValuesAndChangeNothing)
{
    EntryPtr e;
    set_filename_lrt_file_entry(e.e, "d");
    // With the type fixed to category, the setters and adders below belong to other types and must
    // be ignored.
    set_type_lrt_file_entry(e.e, LRT_CATEGORY);
    set_concept_lrt_file_entry(e.e, "x");
    set_fact_predicate_lrt_file_entry(e.e, "x");
    set_sentiment_analysis_score_lrt_file_entry(e.e, 2.0);
    add_fact_slot_lrt_file_entry(e.e, "c", "t", 1, 2);
    add_sentiment_analysis_match_lrt_file_entry(e.e, "t", 1, 2);
    EXPECT_EQ(get_concept_lrt_file_entry(e.e), nullptr);
    EXPECT_EQ(get_concept_start_position_lrt_file_entry(e.e), QV_NONE);
    EXPECT_EQ(get_fact_predicate_lrt_file_entry(e.e), nullptr);
    EXPECT_EQ(get_fact_number_of_slots_lrt_file_entry(e.e), 0u);
    EXPECT_EQ(get_sentiment_analysis_score_lrt_file_entry(e.e), 0.0);
    EXPECT_EQ(get_sentiment_analysis_number_of_matches_lrt_file_entry(e.e), 0u);
    EXPECT_EQ(get_category_number_of_matches_lrt_file_entry(e.e), 0u);
    // The rendered line proves that nothing got in: the name, the keyword and an empty category
    // name, with no matches behind it.
    EXPECT_STREQ(get_raw_lrt_file_entry(e.e), "d:CATEGORY:");

    // A new type starts empty; clearing drops the name too.
    add_category_match_lrt_file_entry(e.e, "m", 1, 2);
    set_type_lrt_file_entry(e.e, LRT_CONCEPT);
    EXPECT_STREQ(get_concept_lrt_file_entry(e.e), "");
    EXPECT_EQ(get_concept_end_position_lrt_file_entry(e.e), QV_NONE);
    // Switching back does not bring the old match back, since each change of type discards what
    // the entry held.
    set_type_lrt_file_entry(e.e, LRT_CATEGORY);
    EXPECT_EQ(get_category_number_of_matches_lrt_file_entry(e.e), 0u);
    clear_lrt_file_entry(e.e);
    EXPECT_EQ(get_type_lrt_file_entry(e.e), LRT_NONE);
    EXPECT_STREQ(get_filename_lrt_file_entry(e.e), "");
}

} // namespace
