// Tests of regset: byte class texts read into membership tables.
#include "qvtkzo/regset.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Lists the marked bytes in rising order, whatever their order in the text: "[-a]" and "[a-]"
// would read the same.
std::string members(const char *text, int *count = nullptr)
{
    // Left uninitialised on purpose of the check: set_tab_regset has to write all 256 entries,
    // zeros included, or stray members would turn up.
    unsigned char tab[256];
    const int n = set_tab_regset(tab, text);
    if (count)
        *count = n;
    std::string out;
    for (unsigned b = 0; b < 256; b++)
        if (tab[b])
            out.push_back(static_cast<char>(b));
    return out;
}

struct class_case {
    const char *text;
    std::string expected;
};

class RegsetCases : public ::testing::TestWithParam<class_case> {};

TEST_P(RegsetCases, MarksExactlyTheMembers)
{
    int count = 0;
    const std::string got = members(GetParam().text, &count);
    EXPECT_EQ(got, GetParam().expected) << GetParam().text;
    // The returned count has to be the number of bytes marked, so duplicates may not be counted
    // twice.
    EXPECT_EQ(count, static_cast<int>(got.size()));
}

// Some rows fix less obvious rules: without brackets only the first byte counts, a reversed range
// is empty, "\d" after a dash is the letter d, so "[a-\d]" is a to d, and a missing closing
// bracket ends the class at the end of the text.
INSTANTIATE_TEST_SUITE_P(
    Texts, RegsetCases,
    ::testing::Values(class_case{"abc", "a"}, class_case{"", ""},
                      class_case{"[a-c]", "abc"}, class_case{"[c-a]", ""},
                      class_case{"[]", ""}, class_case{"[^]", ""},
                      class_case{"[\\d]", "0123456789"},
                      class_case{"[\\s]", std::string("\t\n\f\r ")},
                      class_case{"[\\x41\\101\\t]", "\tA"},
                      class_case{"[\\0]", std::string(1, '\0')},
                      class_case{"[a-\\d]", "abcd"},
                      class_case{"[-a]", "-a"}, class_case{"[\\-x]", "-x"},
                      class_case{"[ab", "ab"}, class_case{"[\\]]", "]"}));

TEST(Regset, NegationNeverAddsNulOrReservedBytes)
{
    unsigned char tab[256];
    // Of the 255 bytes other than NUL, the space and the five reserved bytes 16 to 20 drop out,
    // which leaves 249.
    EXPECT_EQ(set_tab_regset(tab, "[^ ]"), 255 - 1 - 5);
    EXPECT_EQ(tab[' '], 0);
    EXPECT_EQ(tab[0], 0);
    for (unsigned b = 16; b <= 20; b++)
        EXPECT_EQ(tab[b], 0);
    EXPECT_EQ(tab['a'], 1);
    EXPECT_EQ(tab[255], 1);
}

TEST(Regset, ComplementEscapesLeaveOutReservedBytes)
{
    unsigned char tab[256];
    // Byte 255 is neither digit, word byte nor space, so it belongs to all three complements,
    // while NUL and 16 to 20 stay out of each.
    for (const char *text : {"[\\D]", "[\\W]", "[\\S]"}) {
        set_tab_regset(tab, text);
        EXPECT_EQ(tab[0], 0) << text;
        for (unsigned b = 16; b <= 20; b++)
            EXPECT_EQ(tab[b], 0) << text;
        EXPECT_EQ(tab[255], 1) << text;
    }
    set_tab_regset(tab, "[\\S]");
    EXPECT_EQ(tab[' '], 0);
    EXPECT_EQ(tab['x'], 1);
}

} // namespace
