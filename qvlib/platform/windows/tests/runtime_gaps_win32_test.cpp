/*
 * Checks two functions that the Windows C run-time lacks, the time parser and the field separator,
 * through their qvstd names.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>

#include "qvstd/str_services.h"

namespace {

TEST(WinRuntimeGaps, TimeParsingAnswersThePlaceAfterTheConversion)
{
    char text[] = "2024-02-29 13:45 rest";
    struct tm time {};
    char *end = qv_strptime(text, "%Y-%m-%d %H:%M", &time);
    ASSERT_NE(end, nullptr);
    EXPECT_STREQ(end, " rest");
    // tm_year counts from 1900 and tm_mon from 0, so 2024 gives 124 and February gives 1.
    EXPECT_EQ(time.tm_year, 124);
    EXPECT_EQ(time.tm_mon, 1);
    EXPECT_EQ(time.tm_mday, 29);
    EXPECT_EQ(time.tm_hour, 13);
    EXPECT_EQ(time.tm_min, 45);

    char whole[] = "07:05";
    end = qv_strptime(whole, "%H:%M", &time);
    ASSERT_NE(end, nullptr);
    // When the format uses up the whole text, the answer points at its closing NUL, not null; null
    // means no match.
    EXPECT_EQ(end, whole + strlen(whole));
    char bad[] = "no date";
    EXPECT_EQ(qv_strptime(bad, "%Y-%m-%d", &time), nullptr);
}

TEST(WinRuntimeGaps, QvstdSeparatorIsTheWindowsForm)
{
    char text[] = "k=v";
    char *rest = text;
    EXPECT_STREQ(qv_strsep(&rest, "="), "k");
    EXPECT_STREQ(qv_strsep(&rest, "="), "v");
    EXPECT_EQ(rest, nullptr);
}

} // namespace
