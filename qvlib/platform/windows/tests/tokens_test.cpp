/*
 * Checks the two splitters on plain strings: qv_win_strtok_r, which skips runs of delimiters, and
 * qv_win_strsep, which returns an empty field between neighbours. Both write NULs into the text
 * and keep their place in a pointer of the caller's, which ends as null.
 */
#include "platform/windows/tokens.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Takes the text by value because splitting changes it. The first call passes the text; later ones
// pass null and go on from saved.
std::vector<std::string> all_tokens(std::string text, const char *delimiters)
{
    std::vector<std::string> out;
    char *saved = nullptr;
    for (char *t = qv_win_strtok_r(text.data(), delimiters, &saved); t != nullptr;
         t = qv_win_strtok_r(nullptr, delimiters, &saved))
        out.emplace_back(t);
    return out;
}

TEST(WinTokens, SplitsLikePosix)
{
    struct Case {
        const char *text, *delimiters;
        std::vector<std::string> tokens;
    } cases[] = {
        {",,a,,b,", ",", {"a", "b"}},
        {"", ",", {}},
        {",,,", ",", {}},
        {"one", ",", {"one"}},
        {" a\tb  c ", " \t", {"a", "b", "c"}},
        {"abc", "", {"abc"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(all_tokens(c.text, c.delimiters), c.tokens) << c.text;
}

TEST(WinTokens, SavedPositionEndsAsNullAndStaysDone)
{
    char text[] = "a,b";
    char *saved = nullptr;
    EXPECT_STREQ(qv_win_strtok_r(text, ",", &saved), "a");
    // The comma at index 1 has become a NUL, so scanning resumes at index 2.
    EXPECT_EQ(saved, text + 2);
    EXPECT_STREQ(qv_win_strtok_r(nullptr, ",", &saved), "b");
    EXPECT_EQ(saved, nullptr);
    EXPECT_EQ(qv_win_strtok_r(nullptr, ",", &saved), nullptr);
    EXPECT_EQ(qv_win_strtok_r(nullptr, ",", &saved), nullptr);
}

TEST(WinTokens, SeparatesLikeBsdStrsepWithEmptyFields)
{
    char text[] = "a,,b";
    char *rest = text;
    EXPECT_STREQ(qv_win_strsep(&rest, ","), "a");
    EXPECT_STREQ(qv_win_strsep(&rest, ","), "");
    EXPECT_STREQ(qv_win_strsep(&rest, ","), "b");
    EXPECT_EQ(rest, nullptr);
    // A null position means finished, so a further call answers null again.
    EXPECT_EQ(qv_win_strsep(&rest, ","), nullptr);
}

} // namespace
