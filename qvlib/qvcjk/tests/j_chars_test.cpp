// Japanese character classes: the sets at their edges, and the half-width katakana forms.
#include <gtest/gtest.h>

#include <cstdint>

#include "qvcjk/j_mdic/j_chars.h"

namespace {

// Zero is accepted in both its forms, 0x3007 and 0x96F6, and the full-width digits are sampled at
// their two ends. The closing sweep counts in uint32_t because a uint16_t would wrap from 0xFFFF
// to 0 and never leave the loop.
TEST(JChars, NumeralStartsAreTheKanjiNumeralsAndFullWidthDigits)
{
    const uint16_t starts[] = {0x3007, 0x4E00, 0x4E8C, 0x4E09, 0x56DB, 0x4E94, 0x516D, 0x4E03, 0x516B, 0x4E5D,
                               0x5341, 0x767E, 0x5343, 0x4E07, 0x5104, 0x5146, 0x96F6, 0xFF10, 0xFF19};
    for (uint16_t c : starts) {
        SCOPED_TRACE(c);
        EXPECT_EQ(is_j_numeral_start(c), 1);
        EXPECT_EQ(is_j_numeral_end(c), 0);
    }
    // Most of these sit right beside a member: 0x3006 before 0x3007, 0x4E01 after 0x4E00, 0xFF0F
    // and 0xFF1A around the digits. The separators may go on with a numeral but not open one.
    const uint16_t others[] = {'0', '9', 0x4E01, 0x3006, 0xFF0F, 0xFF1A, 0x2015, 0x30FB, 0xFF0E, 0xFF65};
    for (uint16_t c : others) {
        SCOPED_TRACE(c);
        EXPECT_EQ(is_j_numeral_start(c), 0);
    }
    // The two names serve the same set, whatever the character.
    for (uint32_t c = 0; c <= 0xFFFF; c++)
        ASSERT_EQ(is_jp_full_width_numeral(static_cast<uint16_t>(c)), is_j_numeral_start(static_cast<uint16_t>(c)));
}

TEST(JChars, NumeralRunsGoOnThroughTheirSeparators)
{
    // ASCII '.' and '1' end a run although their full-width forms carry it on, and so does 0, so a
    // terminator stops a scan.
    const struct {
        uint16_t c;
        int end;
    } cases[] = {
        {0x2015, 0}, {0x30FB, 0}, {0xFF0E, 0}, {0xFF65, 0}, {0x4E00, 0}, {0xFF15, 0},
        {'.', 1},    {'1', 1},    {0x3001, 1}, {0x2014, 1}, {0xFF0D, 1}, {0, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.c);
        EXPECT_EQ(is_j_numeral_end(c.c), c.end);
        // The two predicates are complements here and return exactly 0 or 1, so one column serves
        // both.
        EXPECT_EQ(is_j_numeral_continuation(c.c), 1 - c.end);
    }
}

TEST(JChars, KanaAndFullWidthLatinAtTheirEdges)
{
    // The marks after the letters split the columns: 0x30FC continues a word and has a cost,
    // 0x30FE continues it without one, and neither starts it.
    const struct {
        uint16_t c;
        int start, continuation, cost, hiragana, latin;
    } cases[] = {
        {0x30A0, 0, 0, 0, 0, 0}, {0x30A1, 1, 1, 1, 0, 0}, {0x30FA, 1, 1, 1, 0, 0}, {0x30FB, 0, 0, 0, 0, 0},
        {0x30FC, 0, 1, 1, 0, 0}, {0x30FE, 0, 1, 0, 0, 0}, {0x30FF, 0, 0, 0, 0, 0}, {0xFF65, 0, 0, 0, 0, 0},
        {0xFF66, 1, 1, 1, 0, 0}, {0xFF9F, 1, 1, 1, 0, 0}, {0xFFA0, 0, 0, 0, 0, 0}, {0x3040, 0, 0, 0, 0, 0},
        {0x3041, 0, 0, 0, 1, 0}, {0x3093, 0, 0, 0, 1, 0}, {0x3094, 0, 0, 0, 0, 0}, {0xFF20, 0, 0, 0, 0, 0},
        {0xFF21, 0, 0, 0, 0, 1}, {0xFF3A, 0, 0, 0, 0, 1}, {0xFF3B, 0, 0, 0, 0, 0}, {0xFF40, 0, 0, 0, 0, 0},
        {0xFF41, 0, 0, 0, 0, 1}, {0xFF5A, 0, 0, 0, 0, 1}, {0xFF5B, 0, 0, 0, 0, 0}, {'A', 0, 0, 0, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.c);
        EXPECT_EQ(is_j_katakana_start(c.c), c.start);
        EXPECT_EQ(is_j_katakana_continuation(c.c), c.continuation);
        EXPECT_EQ(is_j_katakana_cost(c.c), c.cost);
        EXPECT_EQ(is_j_hiragana(c.c), c.hiragana);
        EXPECT_EQ(is_j_full_width_latin(c.c), c.latin);
        EXPECT_EQ(is_j_half_width_katakana(c.c), c.c >= 0xFF66 && c.c <= 0xFF9F ? 1 : 0);
    }
}

TEST(JChars, HalfWidthKatakanaNormaliseToTheirFullWidthForms)
{
    // The sound marks 0xFF9E and 0xFF9F map to themselves, as does any character outside the
    // half-width letters.
    const struct {
        uint16_t from, to;
    } cases[] = {
        {0xFF76, 0x30AB}, {0xFF66, 0x30F2}, {0xFF67, 0x30A1}, {0xFF6F, 0x30C3}, {0xFF70, 0x30FC},
        {0xFF71, 0x30A2}, {0xFF9C, 0x30EF}, {0xFF9D, 0x30F3}, {0xFF9E, 0xFF9E}, {0xFF9F, 0xFF9F},
        {0xFF65, 0xFF65}, {0x30AB, 0x30AB}, {'a', 'a'},       {0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.from);
        EXPECT_EQ(jp_char_normalize(c.from), c.to);
    }
    // Every half-width letter lands on a full-width katakana or the prolonged sound mark.
    for (uint16_t c = 0xFF66; c <= 0xFF9D; c++) {
        // The upper bound must include 0x30FC, which is where 0xFF70 lands.
        const uint16_t to = jp_char_normalize(c);
        EXPECT_TRUE(to >= 0x30A1 && to <= 0x30FC) << c;
    }
}

}  // namespace
