// Tests of the letter flags of code points and the hexadecimal forms of the training tools.
#include <gtest/gtest.h>

#include "qvcharlang/uni_alph.h"

namespace {

TEST(UniAlph, LettersEndWhereTheBlocksSay)
{
    struct Case {
        unsigned high, low;
        int letter;
    };
    // Most cases come in pairs on either side of a range edge, such as 0x5A (a letter) and 0x5B
    // (none). The last case passes a low part above one byte: 0x141 must give 0 and not be cut to
    // 0x41, which is a letter.
    const Case cases[] = {
        {0x00, 0x40, 0}, {0x00, 0x41, 1}, {0x00, 0x5A, 1}, {0x00, 0x5B, 0}, {0x00, 0x60, 0}, {0x00, 0x61, 1},
        {0x00, 0x7A, 1}, {0x00, 0x7B, 0}, {0x00, 0xBF, 0}, {0x00, 0xC0, 1}, {0x00, 0xC4, 1}, {0x00, 0xD7, 0},
        {0x00, 0xD8, 1}, {0x00, 0xF7, 0}, {0x00, 0xFF, 1}, {0x01, 0x00, 1}, {0x01, 0xBA, 1}, {0x01, 0xBB, 0},
        {0x01, 0xBE, 0}, {0x01, 0xBF, 1}, {0x01, 0xC0, 0}, {0x01, 0xC3, 0}, {0x01, 0xC4, 1}, {0x01, 0xFF, 1},
        {0x02, 0x17, 1}, {0x02, 0x18, 0}, {0x02, 0x4F, 0}, {0x02, 0x50, 1}, {0x02, 0x93, 1}, {0x02, 0x94, 0},
        {0x02, 0x96, 0}, {0x02, 0x97, 1}, {0x02, 0xA8, 1}, {0x02, 0xA9, 0}, {0x03, 0x85, 0}, {0x03, 0x86, 1},
        {0x03, 0x87, 0}, {0x03, 0x8B, 0}, {0x03, 0x8C, 1}, {0x03, 0x8D, 0}, {0x03, 0xCE, 1}, {0x03, 0xCF, 0},
        {0x04, 0x00, 0}, {0x04, 0x01, 1}, {0x04, 0x0C, 1}, {0x04, 0x0D, 0}, {0x04, 0x4F, 1}, {0x04, 0x50, 0},
        {0x04, 0x5D, 0}, {0x04, 0x81, 1}, {0x04, 0x82, 0}, {0x04, 0x8F, 0}, {0x04, 0x90, 1}, {0x04, 0xC4, 1},
        {0x04, 0xC5, 0}, {0x04, 0xC6, 0}, {0x04, 0xC7, 1}, {0x04, 0xC9, 0}, {0x04, 0xCC, 1}, {0x04, 0xCD, 0},
        {0x04, 0xD0, 1}, {0x04, 0xEC, 0}, {0x04, 0xEE, 1}, {0x04, 0xF5, 1}, {0x04, 0xF6, 0}, {0x04, 0xF8, 1},
        {0x04, 0xF9, 1}, {0x04, 0xFA, 0}, {0x05, 0xCF, 0}, {0x05, 0xD0, 1}, {0x05, 0xF2, 1}, {0x05, 0xF3, 0},
        {0x05, 0xF4, 1}, {0x05, 0xF5, 0}, {0x06, 0x41, 0}, {0xFF, 0x41, 0}, {0x00, 0x141, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.high << " " << c.low);
        EXPECT_EQ(isunialph(c.high, c.low), c.letter);
    }
}

// Letters per block counted from the block ranges by hand: the table holds isunialph's answers.
TEST(UniAlph, TableCountsTheLettersOfEachBlock)
{
    uni_alph_tab *tab = create_uni_alph_tab();
    ASSERT_NE(tab, nullptr);
    // The entries not listed are zero, so blocks 6 to 255 must hold no letter at all. Block 0
    // counts 26 + 26 ASCII letters and the 64 codes from 0xC0 to 0xFF less 0xD7 and 0xF7, which
    // makes 114.
    const int want[256] = {114, 248, 110, 70, 221, 36};
    for (unsigned high = 0; high < 256; high++) {
        int letters = 0;
        for (unsigned low = 0; low < 256; low++) {
            ASSERT_EQ(tab->flags[high][low], isunialph(high, low));
            // The flags can be summed as a count because a letter is flagged with exactly 1 and
            // anything else with 0.
            letters += tab->flags[high][low];
        }
        EXPECT_EQ(letters, want[high]) << high;
    }
    rm_uni_alph_tab(tab);
    // Releasing a null table must be harmless.
    rm_uni_alph_tab(nullptr);
}

TEST(UniAlph, HexFormsAreUpperCaseMostSignificantFirst)
{
    // Filled with a visible character, so that a write past the digits and their NUL shows up at
    // index 5.
    char buffer[8] = "xxxxxxx";
    EXPECT_STREQ(short_to_hexstring(buffer, 0x04D0), "04D0");
    EXPECT_STREQ(short_to_hexstring(buffer, 0), "0000");
    EXPECT_STREQ(short_to_hexstring(buffer, 0xFFFF), "FFFF");
    EXPECT_STREQ(short_to_hexstring(buffer, 0xABC9), "ABC9");
    EXPECT_EQ(buffer[5], 'x');   // four digits and the NUL, nothing more
    struct Case {
        int value;
        const char *want;
    };
    // One digit covers 0 to 15. Values outside that range, negative ones included, answer "0"
    // rather than reading past the digits: 16 and 255 both give "0".
    const Case cases[] = {{0, "0"}, {9, "9"}, {10, "A"}, {11, "B"}, {15, "F"}, {16, "0"}, {-1, "0"}, {255, "0"}};
    for (const Case &c : cases)
        EXPECT_STREQ(short_to_hexchar(c.value), c.want) << c.value;
}

}  // namespace
