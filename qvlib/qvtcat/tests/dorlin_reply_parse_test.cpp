// In-line parsing of the categories and concepts server's replies: the one-line category
// read from the right, relevancy values, match positions and the concept metadata line.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "qvstd/dl_tab.h"
#include "qvtcat/dorlin_client/dorlin_client_result.h"
#include "qvtcat/dorlin_client/dorlin_reply_parse.h"

namespace {

std::string text_at(const std::string &line, dorlin_text_span span)
{
    return line.substr(span.start, span.length);
}

struct CategoryCase {
    int32_t minor;
    const char *line;
    int want;                        // 0 or -1
    const char *name;
    std::vector<std::string> groups; // left to right
    const char *positions;
};

const CategoryCase kCategoryLines[] = {
    {2, "Sports [0.5][m][u][c][l][a][cd][md] 3-7,10-12", 0, "Sports", {"0.5", "m", "u", "c", "l", "a", "cd", "md"},
     " 3-7,10-12"},
    // Brackets left of the relevancy group belong to the name.
    {0, "A [b] c [0.9]", 0, "A [b] c", {"0.9"}, ""},
    {1, "News [0.25][meta data] 0-1", 0, "News", {"0.25", "meta data"}, " 0-1"},
    {4, "X [1,2][m][u][c][l][a][cd][md][rs]", 0, "X", {"1,2", "m", "u", "c", "l", "a", "cd", "md", "rs"}, ""},
    {13, "Y Z [0.1,1][][][][][][][][]", 0, "Y Z", {"0.1,1", "", "", "", "", "", "", "", ""}, ""},
    // Extra groups on the left are part of the name.
    {1, "N [x] [0.3][m]", 0, "N [x]", {"0.3", "m"}, ""},
    // A "]" inside a group's text closes nothing: the group runs to its nearest "[".
    {0, "B [0.4]x] 1-2", 0, "B", {"0.4]x"}, " 1-2"},
    // Too few groups, no groups, a line that opens with its relevancy group, an unopened "]".
    {2, "Short [0.5][m]", -1, nullptr, {}, nullptr},
    {0, "no groups at all 1-2", -1, nullptr, {}, nullptr},
    {0, "[0.5] 1-2", -1, nullptr, {}, nullptr},
    {0, "unopened 0.5] 1-2", -1, nullptr, {}, nullptr},
    {1, "", -1, nullptr, {}, nullptr},
};

TEST(DorlinReplyParse, CategoryLineIsReadFromTheRight)
{
    for (const CategoryCase &c : kCategoryLines) {
        SCOPED_TRACE(c.line);
        const std::string line = c.line;
        const uint32_t groups = category_groups_dorlin_reply(c.minor);
        dorlin_category_line parts;
        ASSERT_EQ(split_category_line_dorlin_reply(line.c_str(), line.size(), groups, &parts), c.want);
        if (c.want != 0)
            continue;
        EXPECT_EQ(text_at(line, parts.name), c.name);
        ASSERT_EQ(parts.nb_groups, c.groups.size());
        for (uint32_t k = 0; k < parts.nb_groups; k++)
            EXPECT_EQ(text_at(line, parts.groups[k]), c.groups[k]) << "group " << k;
        EXPECT_EQ(text_at(line, parts.positions), c.positions);
    }
}

TEST(DorlinReplyParse, GroupCountFollowsTheMinorVersion)
{
    const uint32_t want[] = {1, 2, 8, 8, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 0};
    for (int32_t minor = 0; minor <= 14; minor++)
        EXPECT_EQ(category_groups_dorlin_reply(minor), want[minor]) << minor;
    EXPECT_EQ(category_groups_dorlin_reply(-1), 0u);
    dorlin_category_line parts;
    EXPECT_EQ(split_category_line_dorlin_reply("A [1]", 5, 0, &parts), -1);
    EXPECT_EQ(split_category_line_dorlin_reply("A [1]", 5, DORLIN_MAX_CATEGORY_GROUPS + 1, &parts), -1);
}

struct RelevancyCase {
    const char *text;
    bool with_count;
    int want;
    float relevancy;
    uint32_t count;
};

const RelevancyCase kRelevancy[] = {
    {"0.5]", false, 0, 0.5f, 0},
    {"0.5,3]", false, 0, 0.5f, 0},   // without a count the rest is not read
    {"0.5,3]", true, 0, 0.5f, 3},
    {" 1e-2, 7", true, 0, 0.01f, 7},
    {"2", false, 0, 2.0f, 0},
    {"0.5]", true, -1, 0, 0},        // the count is missing
    {"0.5 ,3", true, -1, 0, 0},      // the comma must follow the number at once
    {"0.5,x", true, -1, 0, 0},
    {"x", false, -1, 0, 0},
    {"", false, -1, 0, 0},
};

TEST(DorlinReplyParse, RelevancyNeedsEveryValue)
{
    for (const RelevancyCase &c : kRelevancy) {
        SCOPED_TRACE(c.text);
        float relevancy = -1;
        uint32_t count = 0;
        ASSERT_EQ(scan_relevancy_dorlin_reply(c.text, c.with_count, &relevancy, &count), c.want);
        if (c.want == 0) {
            EXPECT_FLOAT_EQ(relevancy, c.relevancy);
            EXPECT_EQ(count, c.count);
        }
    }
}

struct PositionsCase {
    const char *text;
    uint64_t document_length;
    int want;
    std::vector<std::pair<int32_t, int32_t>> pairs;   // what was added, also on failure
};

const PositionsCase kPositions[] = {
    {" 3-7,10-12", 13, 0, {{3, 7}, {10, 12}}},
    {"", 13, 0, {}},
    {"0-0", 1, 0, {{0, 0}}},
    {"1-2 4-5", 10, 0, {{1, 2}, {4, 5}}},          // the comma is optional
    {"1-2, 4- 5,", 10, 0, {{1, 2}, {4, 5}}},       // blanks before each number
    {"1-2x4-5", 10, 0, {{1, 2}}},                  // the scan stops at text that is no pair
    {"1 -2", 10, 0, {}},                           // the minus follows the start at once
    {"3-", 10, 0, {}},
    {"abc", 10, 0, {}},
    {"8-5", 10, -1, {}},                           // out of order
    {"3-7,10-13", 13, -1, {{3, 7}}},               // ends at the document length
    {"0-0", 0, -1, {}},                            // no document
    {"-1-3", 10, -1, {}},                          // negative
    {"99999999999-99999999999", 10, -1, {}},       // huge values do not wrap into range
    {"4294967296-4294967297", UINT64_MAX, -1, {}}, // beyond 32 bits
};

TEST(DorlinReplyParse, MatchPositionsStayInsideTheDocument)
{
    dorlin_client_result *result = init_dorlin_client_result();
    ASSERT_NE(result, nullptr);
    for (const PositionsCase &c : kPositions) {
        SCOPED_TRACE(c.text);
        dorlin_matching_category *record = acquire_matching_category_dorlin_client_result(result);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(parse_match_positions_dorlin_reply(c.text, strlen(c.text), c.document_length, record), c.want);
        ASSERT_EQ(record->nb_matches, c.pairs.size());
        for (uint32_t j = 0; j < record->nb_matches; j++) {
            EXPECT_EQ(get_at_dl_tab(record->starts, j), c.pairs[j].first);
            EXPECT_EQ(get_at_dl_tab(record->ends, j), c.pairs[j].second);
        }
        EXPECT_EQ(parse_match_positions_dorlin_reply(c.text, strlen(c.text), c.document_length, nullptr), c.want);
        release_matching_category_dorlin_client_result(result, record);
    }
    free_dorlin_client_result(result);
}

struct MetadataCase {
    const char *line;
    uint32_t found;
    std::vector<std::string> values;   // the eight values
};

const MetadataCase kMetadataLines[] = {
    {"[m][u][c][l][a][cd][md][rs]", 8, {"m", "u", "c", "l", "a", "cd", "md", "rs"}},
    // Groups beyond the eighth, and text left of them, are ignored.
    {"lead [x][m][u][c][l][a][cd][md][rs]", 8, {"m", "u", "c", "l", "a", "cd", "md", "rs"}},
    // Fewer groups fill from the rule status leftwards.
    {"[md][rs]", 2, {"", "", "", "", "", "", "md", "rs"}},
    {"[][][][][][][][]", 8, {"", "", "", "", "", "", "", ""}},
    {"[a b] junk [c]tail", 2, {"", "", "", "", "", "", "a b", "c"}},
    // A "[" without a "]" to its right opens nothing; a "]" without a "[" closes nothing.
    {"[a][b", 1, {"", "", "", "", "", "", "", "a"}},
    {"a]b]", 0, {"", "", "", "", "", "", "", ""}},
    {"", 0, {"", "", "", "", "", "", "", ""}},
};

TEST(DorlinReplyParse, ConceptMetadataLineIsReadFromTheRight)
{
    for (const MetadataCase &c : kMetadataLines) {
        SCOPED_TRACE(c.line);
        const std::string line = c.line;
        dorlin_text_span values[DORLIN_CONCEPT_METADATA_GROUPS];
        EXPECT_EQ(split_concept_metadata_line_dorlin_reply(line.c_str(), line.size(), values), c.found);
        for (uint32_t k = 0; k < DORLIN_CONCEPT_METADATA_GROUPS; k++)
            EXPECT_EQ(text_at(line, values[k]), c.values[k]) << "value " << k;
    }
}

TEST(DorlinReplyParse, ConceptPositionsReadLikeAtolAndAreBounded)
{
    const std::pair<const char *, int64_t> numbers[] = {
        {"12abc", 12}, {"  -3", -3}, {"+7", 7}, {"abc", 0}, {"", 0}, {"99999999999999999999999", INT64_MAX},
    };
    for (const auto &[text, want] : numbers)
        EXPECT_EQ(scan_position_dorlin_reply(text), want) << text;
    EXPECT_TRUE(positions_inside_dorlin_reply(0, 0, 1));
    EXPECT_TRUE(positions_inside_dorlin_reply(2, 9, 10));
    EXPECT_FALSE(positions_inside_dorlin_reply(9, 2, 10));
    EXPECT_FALSE(positions_inside_dorlin_reply(2, 10, 10));
    EXPECT_FALSE(positions_inside_dorlin_reply(-1, 3, 10));
    EXPECT_FALSE(positions_inside_dorlin_reply(0, 0, 0));
}

}  // namespace

namespace {

TEST(DorlinReplyParse, CountLinesNeedTheirWordAndAPlainCount)
{
    const struct {
        const char *line;
        int want;
        uint32_t count;
    } cases[] = {
        {"NB_CATEGORIES: 3", 0, 3}, {"NB_CATEGORIES:7 more", 0, 7}, {"NB_CATEGORIES:  0", 0, 0},
        {"NB_CATEGORIES: 4294967295", 0, UINT32_MAX}, {"NB_CATEGORIES: 4294967296", -1, 0},
        {"NB_CATEGORIES: -1", -1, 0}, {"NB_CATEGORIES: x", -1, 0}, {"NB_CATEGORIES:", -1, 0},
        {"NB_RESULTS: 3", -1, 0}, {" NB_CATEGORIES: 3", -1, 0},
    };
    for (const auto &c : cases) {
        uint32_t count = 12345;
        EXPECT_EQ(scan_count_dorlin_reply(c.line, "NB_CATEGORIES:", &count), c.want) << c.line;
        if (c.want == 0) {
            EXPECT_EQ(count, c.count) << c.line;
        }
    }
}

}  // namespace

namespace {

// The fact form's "start-end" is strict; a listing's numbering reads as "%*d. %n".
TEST(DorlinReplyParse, FactPositionPairsAndListingNumbering)
{
    const struct {
        const char *text;
        int want;
        uint32_t start, end;
    } pairs[] = {
        {"3-17", 1, 3, 17}, {"0-0 rest", 1, 0, 0}, {"4294967295-1", 1, UINT32_MAX, 1},
        {"4294967296-1", 0, 0, 0}, {" 3-4", 0, 0, 0}, {"3 -4", 0, 0, 0}, {"3-", 0, 0, 0},
        {"-3-4", 0, 0, 0}, {"3-+4", 0, 0, 0}, {"", 0, 0, 0},
    };
    for (const auto &c : pairs) {
        uint32_t start = 99, end = 99;
        EXPECT_EQ(scan_position_pair_dorlin_reply(c.text, &start, &end), c.want) << c.text;
        if (c.want == 1) {
            EXPECT_EQ(start, c.start) << c.text;
            EXPECT_EQ(end, c.end) << c.text;
        }
    }
    const std::pair<const char *, const char *> numbered[] = {
        {"1. news", "news"}, {"  12.\tsport x", "sport x"}, {"-2.neg", "neg"}, {"3.", ""},
        {"3 . x", nullptr}, {"x. y", nullptr}, {". y", nullptr}, {"", nullptr},
    };
    for (const auto &[text, want] : numbered) {
        const char *rest = skip_numbering_dorlin_reply(text);
        if (want == nullptr)
            EXPECT_EQ(rest, nullptr) << text;
        else
            EXPECT_STREQ(rest, want) << text;
    }
}

}  // namespace
