#include "platform/windows/win_search_pattern.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using list = std::vector<std::string>;

list listed(int (*make)(d_strings *, const char *), const char *path)
{
    d_strings *out = init_d_strings(4);
    EXPECT_EQ(make(out, path), 1);
    list result;
    for (uint32_t i = 0; i < get_nb_strings_d_strings(out); i++)
        result.emplace_back(get_at_d_strings(nullptr, out, i));
    rm_d_strings(out, 0);
    return result;
}

std::string text_of(int (*make)(d_string *, const char *), const char *path)
{
    d_string *out = init_d_string(8);
    EXPECT_EQ(make(out, path), 1);
    std::string text = get_buff_d_string(out);
    free_d_string(out);
    return text;
}

TEST(WinSearchPattern, Patterns)
{
    EXPECT_EQ(text_of(listdir_pattern_win_search_pattern, "C:\\d"), "C:\\d\\*");
    EXPECT_EQ(text_of(listdir_pattern_win_search_pattern, "rel"), "rel\\*");
    const struct {
        const char *absolute;
        const char *pattern;
    } cases[] = {{"C:\\d", "C:\\d\\*"}, {"C:\\d\\", "C:\\d\\*"}, {"C:/d/", "C:/d/*"}, {"C:\\", "C:\\*"}};
    for (const auto &c : cases)
        EXPECT_EQ(text_of(opendir_pattern_win_search_pattern, c.absolute), c.pattern) << c.absolute;
    d_string *out = init_d_string(8);
    ASSERT_EQ(entry_path_win_search_pattern(out, "C:\\d", "f.txt"), 1);
    EXPECT_STREQ(get_buff_d_string(out), "C:\\d\\f.txt");
    EXPECT_EQ(listdir_pattern_win_search_pattern(out, nullptr), 0);
    free_d_string(out);
}

TEST(WinSearchPattern, RecursiveMkdirSplitsAtBothSeparators)
{
    const struct {
        const char *path;
        list creations;
    } cases[] = {
        {"a\\b\\c", {"a", "a\\b", "a\\b\\c"}},
        {"a/b/c", {"a", "a/b", "a/b/c"}},
        {"a/b\\c/", {"a", "a/b", "a/b\\c/"}},            // a final separator makes no extra step
        {"\\\\srv\\sh\\d", {"\\\\srv", "\\\\srv\\sh", "\\\\srv\\sh\\d"}},
        {"C:\\x", {"C:", "C:\\x"}},
        {"x", {"x"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(listed(mkdir_prefixes_win_search_pattern, c.path), c.creations) << c.path;
}

TEST(WinSearchPattern, MkdirForFileWritesBackslashes)
{
    const struct {
        const char *path;
        list creations;
    } cases[] = {
        {"out/x/y.txt", {"out", "out\\x"}},
        {"out\\x\\y.txt", {"out", "out\\x"}},
        {"y.txt", {}},
        {"/y.txt", {}},
        {"/abs/x.txt", {"\\abs"}},
        {"C:\\a\\b/f", {"C:", "C:\\a", "C:\\a\\b"}},
        {"a//b/f", {"a", "a\\\\b"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(listed(mkdir_for_file_prefixes_win_search_pattern, c.path), c.creations) << c.path;
}

}  // namespace
