// The text normaliser: code 4 lowers ASCII capitals and keeps every other byte; every other
// code copies; the output is replaced, never appended to.
#include <gtest/gtest.h>

#include <string>

#include "qvcjk/qv_norm.h"
#include "qvstd/d_string.h"

namespace {

std::string normalized(const char *text, int32_t language, const char *before = "")
{
    qv_norm *norm = init_qv_norm();
    set_language_qv_norm(norm, language);
    d_string *out = init_d_string(2);
    strcat_d_string(out, before);
    EXPECT_EQ(normalize_qv_norm(out, text, norm), 1);
    std::string result(get_buff_d_string(out), last_c_d_string(out));
    EXPECT_EQ(strlen(get_buff_d_string(out)), result.size());   // ends with its NUL
    free_d_string(out);
    free_qv_norm(norm);
    return result;
}

TEST(QvNorm, ANewNormaliserHasLanguageZero)
{
    qv_norm *norm = init_qv_norm();
    ASSERT_NE(norm, nullptr);
    EXPECT_EQ(norm->language, 0);
    set_language_qv_norm(norm, 4);
    EXPECT_EQ(norm->language, 4);
    free_qv_norm(norm);
    free_qv_norm(nullptr);
}

TEST(QvNorm, CodeFourLowersAsciiAndKeepsEveryOtherByte)
{
    const struct {
        const char *text;
        const char *expected;
    } cases[] = {
        {"Hello WORLD azAZ@[`{", "hello world azaz@[`{"},
        {"\xc3\x89T\xc3\x89 \xe4\xb8\xad ABC", "\xc3\x89t\xc3\x89 \xe4\xb8\xad abc"},   // UTF-8 passes unchanged
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(normalized(c.text, 4, "old contents"), c.expected) << c.text;
}

TEST(QvNorm, OtherCodesCopy)
{
    for (int32_t language : {0, 1, 3, 5, -4})
        for (const char *text : {"Hello WORLD", "\xc3\x89T\xc3\x89", ""})
            EXPECT_EQ(normalized(text, language, "xyz"), text) << language;
}

}  // namespace
