/*
 * Checks temporary files and directories by creating them on disk and looking at them through
 * separate calls. It covers a file in the system directory, a file with a caller's prefix, and a
 * private directory that is filled and then removed with its contents. The tests delete what they
 * make, so each stream is closed before the file or directory under it goes.
 */
#include <windows.h>

#include <io.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "qvstd/d_string.h"
#include "qvstd/temp_files.h"

namespace {

// The returned length leaves out the NUL, and the path ends in a backslash, so names can be
// appended directly.
std::string system_temp_directory()
{
    char directory[MAX_PATH + 1];
    const DWORD length = GetTempPathA(sizeof directory, directory);
    return std::string(directory, length);
}

// Cuts after the last separator of either kind; a path without one is returned whole.
std::string base_name(const std::string &path)
{
    const size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

TEST(WinTempFiles, FileIsCreatedInTheTempDirectoryWithThePrefix)
{
    d_string *name = init_d_string(16);
    FILE *stream = nullptr;
    int descriptor = -1;
    ASSERT_EQ(qv_tempfile(name, &stream, &descriptor), 0);
    const std::string path = get_buff_d_string(name);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(path.rfind(system_temp_directory(), 0), 0U) << path;
    // The system keeps the first three characters of the prefix.
    EXPECT_EQ(base_name(path).rfind("qvl", 0), 0U) << path;
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(descriptor, _fileno(stream));
    ASSERT_GE(fputs("a\nb", stream), 0);   // binary: no carriage return added
    ASSERT_EQ(fclose(stream), 0);
    FILE *in = fopen(path.c_str(), "rb");
    ASSERT_NE(in, nullptr);
    char text[8] = {};
    EXPECT_EQ(fread(text, 1, sizeof text, in), 3U);
    fclose(in);
    EXPECT_STREQ(text, "a\nb");
    EXPECT_EQ(remove(path.c_str()), 0);

    // With no stream and no descriptor asked the empty file stays, closed.
    ASSERT_EQ(qv_tempfile(name, nullptr, nullptr), 0);
    // The same d_string is used again: its old text has to be replaced by the new name.
    EXPECT_NE(strcmp(get_buff_d_string(name), path.c_str()), 0);
    EXPECT_EQ(remove(get_buff_d_string(name)), 0);
    free_d_string(name);

    ASSERT_EQ(qv_tempfile(nullptr, &stream, nullptr), 0);   // every output may be absent
    char made[MAX_PATH + 8] = {};
    const DWORD made_length = GetFinalPathNameByHandleA(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))),
                                                        made, sizeof made, 0);
    fclose(stream);
    ASSERT_GT(made_length, 0U);
    EXPECT_NE(DeleteFileA(made), 0) << made;
}

TEST(WinTempFiles, PrefixedFileIsMadeAfresh)
{
    const std::string prefix = system_temp_directory() + "pfx";
    d_string *first = init_d_string(8);
    d_string *second = init_d_string(8);
    const std::string one = qv_tempfile_prefix(prefix.c_str(), first);
    const std::string two = qv_tempfile_prefix(prefix.c_str(), second);
    // Six characters follow the prefix and nothing else is added.
    EXPECT_EQ(one.size(), prefix.size() + 6) << one;
    EXPECT_EQ(one.rfind(prefix, 0), 0U) << one;
    // The first file still exists while the second is made, so the two names have to differ.
    EXPECT_NE(one, two);
    EXPECT_NE(GetFileAttributesA(one.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(remove(one.c_str()), 0);
    EXPECT_EQ(remove(two.c_str()), 0);
    // A directory that does not exist gives an empty name, not a file elsewhere.
    EXPECT_STREQ(qv_tempfile_prefix((system_temp_directory() + "no-such-dir\\pfx").c_str(), first), "");
    free_d_string(second);
    free_d_string(first);
}

TEST(WinTempFiles, PrivateDirectoryHoldsNewFilesAndIsRemovedWhole)
{
    d_string *dir = init_d_string(16);
    d_string *path = init_d_string(16);
    ASSERT_NE(qv_tempdir(dir), nullptr);
    const std::string directory = get_buff_d_string(dir);
    ASSERT_FALSE(directory.empty());
    d_string *other = init_d_string(16);
    // The first directory is still there at this point, so its name is taken.
    EXPECT_STRNE(qv_tempdir(other), directory.c_str());   // never the same directory twice
    EXPECT_EQ(qv_remove_tempdir(get_buff_d_string(other)), 0);
    free_d_string(other);

    FILE *made = qv_fopen_new_in(directory.c_str(), "one", path, 0);
    ASSERT_NE(made, nullptr);
    fputs("x", made);
    fclose(made);
    EXPECT_EQ(qv_fopen_new_in(directory.c_str(), "one", nullptr, 0), nullptr);   // exclusive
    FILE *again = qv_fopen_in(directory.c_str(), "one", nullptr, "rb");
    ASSERT_NE(again, nullptr);
    // The refused second creation must not have emptied the file: the x written before is still
    // there.
    EXPECT_EQ(fgetc(again), 'x');
    fclose(again);
    FILE *second = qv_fopen_in(directory.c_str(), "two", nullptr, "w+b");
    ASSERT_NE(second, nullptr);
    fclose(second);

    // Both files are still inside, so the removal has to delete them first. It can do so because
    // every stream on them is closed.
    EXPECT_EQ(qv_remove_tempdir(directory.c_str()), 0);
    EXPECT_EQ(GetFileAttributesA(directory.c_str()), INVALID_FILE_ATTRIBUTES);
    free_d_string(path);
    free_d_string(dir);
}

} // namespace
