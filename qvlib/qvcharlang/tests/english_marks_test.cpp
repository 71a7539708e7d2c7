// Tests of the English marks on a word list, over a small dictionary.
#include <gtest/gtest.h>

#include <string>

#include "qvcharlang/english_marks.h"
#include "qvmrph/tests/mdic_test_support.h"
#include "qvtest/qv_test_support.h"

namespace {

using mdic_test::code_file;
using mdic_test::make_mdic;
using mdic_test::mdic_holder;

std::string marked(const std::string &list, const mdic *english)
{
    return qv_test::bytes_written_by([&](FILE *out) {
        EXPECT_EQ(add_english_info_to_wordlist(out, list.data(), list.size(), english), 1);
    });
}

TEST(EnglishMarks, KnownWordsAsTheyAreOrInLowerCaseGetTheMark)
{
    mdic_holder english(make_mdic({{"house", 1}, {"walk", 1}, {"Paris", 1}}, code_file({"0:N"})));
    ASSERT_NE(english.md, nullptr);
    struct Case {
        const char *list, *want;
    };
    const Case cases[] = {
        {"house\n", "@ house\n"},
        {"HOUSE#\n", "@ HOUSE\n"},          // the mark of ASCII words goes; lower case is found
        {"Paris\n", "@ Paris\n"},
        {"paris\n", "  paris\n"},           // only lower-casing is tried
        {"xyz#\n", "  xyz\n"},
        {"12 walk\n", "12 @ walk\n"},       // blanks, tabs and digits are copied as they come
        {"\t3\twalks\n", "\t3\t  walks\n"},
        {"\n", "  \n"},                     // the empty word
        {"walk\nlast", "@ walk\n"},         // a last line without its end is dropped
        {"house#extra\n", "  house#extra\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.list);
        EXPECT_EQ(marked(c.list, english.md), c.want);
    }
}

TEST(EnglishMarks, RefusedWritesAreReported)
{
    mdic_holder english(make_mdic({{"house", 1}}, code_file({"0:N"})));
    const std::string list = "house\n12 walk\nxyz#\n";
    const std::string whole = qv_test::run_write_failure_loop([&](FILE *out) {
        return add_english_info_to_wordlist(out, list.data(), list.size(), english.md) == 1;
    });
    EXPECT_EQ(whole, "@ house\n12   walk\n  xyz\n");
}

}  // namespace
