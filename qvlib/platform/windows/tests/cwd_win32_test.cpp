/*
 * Checks that qv_getcwd gives the whole current directory as UTF-8 when the path is long and holds
 * letters outside ASCII. The test enters a two-level directory made under the temp directory,
 * compares the answer with the wide path from the C run-time converted by utf8_of, then goes back
 * and removes both levels.
 */
#include <windows.h>

#include <direct.h>

#include <gtest/gtest.h>

#include <string>

#include "qvstd/d_string.h"
#include "qvstd/gene.h"

namespace {

std::wstring wide_temp_directory()
{
    wchar_t directory[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, directory);
    return std::wstring(directory, length);
}

std::string utf8_of(const std::wstring &text)
{
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out.data(), n, nullptr, nullptr);
    // A source length of -1 makes n count the closing NUL too, so the last char is dropped again.
    out.resize(static_cast<size_t>(n - 1));
    return out;
}

TEST(WinCwd, LongDirectoryWithNonAsciiLettersComesBackWholeAsUtf8)
{
    wchar_t before[MAX_PATH + 1];
    ASSERT_NE(_wgetcwd(before, MAX_PATH + 1), nullptr);

    // Two levels, so that the whole path is well past 100 characters.
    const std::wstring name = L"Stra\u00dfe-\u00e9t\u00e9-\u041c\u043e\u0441\u043a\u0432\u0430-\u6771\u4eac-" + std::wstring(40, L'x');
    const std::wstring outer = wide_temp_directory() + name;
    const std::wstring inner = outer + L"\\" + name;
    ASSERT_NE(CreateDirectoryW(outer.c_str(), nullptr), 0);
    ASSERT_NE(CreateDirectoryW(inner.c_str(), nullptr), 0);
    ASSERT_EQ(_wchdir(inner.c_str()), 0);

    wchar_t now[1024];
    ASSERT_NE(_wgetcwd(now, 1024), nullptr);
    const std::string expected = utf8_of(now);
    // A capacity of 8 is far below the path's length, so the string has to grow during the call.
    d_string *cwd = init_d_string(8);
    const char *got = qv_getcwd(cwd);
    ASSERT_NE(got, nullptr);
    EXPECT_GT(std::wstring(now).size(), 100U);
    EXPECT_EQ(std::string(got), expected);
    // The literal is split after \x9f because the escape would otherwise take the letter e as a
    // further hex digit.
    EXPECT_NE(std::string(got).find("Stra\xc3\x9f" "e-\xc3\xa9t\xc3\xa9-"), std::string::npos);
    EXPECT_EQ(last_c_d_string(cwd), expected.size());
    free_d_string(cwd);

    EXPECT_EQ(qv_getcwd(nullptr), nullptr);
    // Windows does not remove a directory that is still current, and inner has to go before outer
    // can be empty.
    ASSERT_EQ(_wchdir(before), 0);
    EXPECT_NE(RemoveDirectoryW(inner.c_str()), 0);
    EXPECT_NE(RemoveDirectoryW(outer.c_str()), 0);
}

} // namespace
