// The byte statistics of the identification (classified and unclassified bytes, spaces, the
// high count, the spaces taken off the letters of prose) and the Thai byte test.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "qvcharlang/chlangid/chlangid.h"
#include "qvcharlang/chlangid/chlangid_text_stats.h"
#include "qvmemd/mem.h"

namespace {

struct StatsCase {
    const char *text;
    unsigned flags;
    chlangid_byte_stats want;   // letters, non_letters, spaces, non_spaces, bytes, high
};

constexpr unsigned kTab = CHLANGID_STATS_TAB_IS_SPACE;
constexpr unsigned kUnderscore = CHLANGID_STATS_SKIP_UNDERSCORE;

const StatsCase kStats[] = {
    {"", kTab, {0, 0, 0, 0, 0, 0}},
    {"ab cd", kTab, {4, 0, 1, 4, 5, 0}},                  // prose: the space is taken off the letters
    {"abcdefghij k", kTab, {12, 0, 1, 11, 12, 0}},        // 11 non-spaces per space: not prose
    {"abcdefg h", kTab, {9, 0, 1, 8, 9, 0}},              // 8 per space is not prose either
    {"abcdef g", kTab, {7, 0, 1, 7, 8, 0}},               // 7 per space is
    {"a,b.c\n\r", kTab, {3, 0, 0, 3, 7, 0}},              // punctuation of numbers and line ends unclassified
    {"&()-/:@", kTab, {0, 0, 0, 0, 7, 0}},
    {"\xC1\xEA\xC0\xEB", kTab, {0, 4, 0, 4, 4, 2}},       // high counts 0xC1..0xEA only
    {"a\tb", kTab, {2, 0, 1, 2, 3, 0}},
    {"a\tb", 0, {3, 0, 0, 3, 3, 0}},                      // a tab is then a letter that is no space
    {"a_b", kTab, {2, 1, 0, 3, 3, 0}},
    {"a_b", kTab | kUnderscore, {2, 0, 0, 2, 3, 0}},
    {"x ! y", kTab, {2, 1, 2, 3, 5, 0}},                  // prose: both spaces off the letters
};

TEST(ChlangidTextStats, CountsEachKindOfByte)
{
    unsigned char *eu_char = create_eu_char();
    ASSERT_NE(eu_char, nullptr);
    for (const StatsCase &c : kStats) {
        SCOPED_TRACE(std::string(c.text) + " flags " + std::to_string(c.flags));
        const chlangid_byte_stats got = byte_stats_chlangid(c.text, eu_char, c.flags);
        EXPECT_EQ(got.letters, c.want.letters);
        EXPECT_EQ(got.non_letters, c.want.non_letters);
        EXPECT_EQ(got.spaces, c.want.spaces);
        EXPECT_EQ(got.non_spaces, c.want.non_spaces);
        EXPECT_EQ(got.bytes, c.want.bytes);
        EXPECT_EQ(got.high, c.want.high);
    }
    qv_free(eu_char);
}

struct DecisionCase {
    chlangid_byte_stats stats;   // letters, non_letters, spaces, non_spaces, bytes, high
    int many_non_letters;
    int arabic;
};

const DecisionCase kDecisions[] = {
    {{0, 0, 0, 0, 0, 0}, 1, 0},          // no letter: may be CJK; no non-letter: not Arabic
    {{100, 35, 0, 0, 0, 35}, 0, 1},      // exactly 0.35 per letter is still European
    {{100, 36, 0, 0, 0, 32}, 1, 0},      // 32 / 36 is below 0.89
    {{100, 100, 0, 0, 0, 89}, 1, 1},     // 0.89 exactly
    {{100, 100, 0, 0, 0, 88}, 1, 0},
    {{-3, 5, 0, 0, 0, 5}, 1, 1},         // fewer letters than none (a table without spaces)
};

TEST(ChlangidTextStats, NonLetterRatioAndArabicShareDecideAtTheirBounds)
{
    for (const DecisionCase &c : kDecisions) {
        SCOPED_TRACE(std::to_string(c.stats.letters) + " " + std::to_string(c.stats.non_letters) + " " +
                     std::to_string(c.stats.high));
        EXPECT_EQ(many_non_letters_chlangid(c.stats), c.many_non_letters);
        EXPECT_EQ(arabic_share_chlangid(c.stats), c.arabic);
    }
}

struct ThaiCase {
    const char *text;
    int thai;
};

const ThaiCase kThai[] = {
    {"", 0},
    {"plain ASCII", 0},                 // no high byte at all
    {"\xA1\xB2 abc", 1},
    {"\x85", 1},
    {"\xA1\xC0", 1},                    // one byte at or above 0xC0 among others is allowed
    {"\xC7\xD0\xE0", 0},                // every high byte at or above 0xC0
    {"\xA1\xAC", 0},                    // 0xAC lies outside the Thai set
    {"\xA1\xFA", 0},
    {"\xF0\xF9\xA1", 1},
    {"\xDB\xA1", 0},
};

TEST(ChlangidTextStats, ThaiTestWantsEveryHighByteThaiAndNotAllUpper)
{
    for (const ThaiCase &c : kThai) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(is_thai_text_chlangid(c.text), c.thai);
    }
}

}  // namespace
