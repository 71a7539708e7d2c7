/*
 * Checks that qv_strtok_r skips leading, doubled and final delimiters, as the Windows splitter
 * does.
 */
#include "qvstd/str_services.h"

#include <gtest/gtest.h>

namespace {

TEST(WinTokensWin32, QvstdTokenizerIsTheWindowsForm)
{
    char text[] = ",,a,,b,";
    char *saved = nullptr;
    EXPECT_STREQ(qv_strtok_r(text, ",", &saved), "a");
    EXPECT_STREQ(qv_strtok_r(nullptr, ",", &saved), "b");
    EXPECT_EQ(qv_strtok_r(nullptr, ",", &saved), nullptr);
}

} // namespace
