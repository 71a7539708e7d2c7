/*
 * Runs the directory, file status and listing functions against real entries on disk. The fixture
 * gives each test its own current directory, so a test builds what it needs with qv_mkdir2 and
 * write_file, calls the function and checks both the answer and what is left on disk. Failing
 * input, such as null, a missing name or broken UTF-8, is tried beside the good cases, and the
 * expected answer is a return value, errno or a trapped error, depending on the function.
 */
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <windows.h>

#include "platform/windows/win_dir_stream.h"
#include "qvstd/file_stat.h"
#include "qvstd/gene.h"
#include "qvstd/pup_exception.h"

namespace {

// A fresh, empty directory of the test's own, entered as the current directory so that
// the paths below are the relative ones the cases name; left and removed at the end.
class WinDirs : public ::testing::Test {
protected:
    void SetUp() override
    {
        char temporary[MAX_PATH];
        ASSERT_NE(GetTempPathA(MAX_PATH, temporary), 0u);
        // The process id and the test name keep parallel runs apart. CreateDirectoryA fails on a
        // name that exists, so a directory left by an earlier run stops the test instead of mixing
        // old entries in.
        root_ = std::string(temporary) + "qv_dirs_" + std::to_string(GetCurrentProcessId()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name();
        ASSERT_NE(CreateDirectoryA(root_.c_str(), nullptr), 0);
        ASSERT_NE(GetCurrentDirectoryA(MAX_PATH, previous_), 0u);
        ASSERT_NE(SetCurrentDirectoryA(root_.c_str()), 0);
    }
    void TearDown() override
    {
        // The order matters: a current directory cannot be removed, and a read-only file makes the
        // recursive qv_rmdir stop, as RecursiveRmdirStopsAtAReadOnlyFile shows. Clearing the
        // attributes first lets the removal succeed even when that test ends early with ro.txt
        // still read-only.
        SetCurrentDirectoryA(previous_);
        make_writable_tree(root_);
        qv_rmdir(root_.c_str(), 1);
    }
    // Walks the tree depth first and resets the attributes of each entry before going into it. A
    // directory that cannot be searched is passed over without an error.
    static void make_writable_tree(const std::string &directory)
    {
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA((directory + "\\*").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE)
            return;
        do {
            const std::string name = found.cFileName;
            // These two entries name the directory itself and its parent; following them would
            // recurse without end or climb out of the tree.
            if (name == "." || name == "..")
                continue;
            const std::string path = directory + "\\" + name;
            SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                make_writable_tree(path);
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    // Binary mode keeps the byte count equal to the text length, which the size checks depend on.
    // A failed ASSERT here only leaves this helper; the calling test goes on.
    static void write_file(const char *path, const char *text)
    {
        FILE *f = fopen(path, "wb");
        ASSERT_NE(f, nullptr) << path;
        fputs(text, f);
        fclose(f);
    }
    std::string root_;
    char previous_[MAX_PATH] = {};
};

TEST_F(WinDirs, RecursiveMkdirWithEitherSeparator)
{
    EXPECT_EQ(qv_mkdir2("a\\b\\c", 0755, 1), 0);
    EXPECT_EQ(qv_dir_exists("a"), 1);
    EXPECT_EQ(qv_dir_exists("a\\b"), 1);
    EXPECT_EQ(qv_dir_exists("a\\b\\c"), 1);
    EXPECT_EQ(qv_mkdir2("a\\b\\c", 0755, 1), -1);   // the last creation found it there

    EXPECT_EQ(qv_mkdir2("s/t/u", 0755, 1), 0);      // slashes split too
    EXPECT_EQ(qv_dir_exists("s\\t\\u"), 1);
    EXPECT_EQ(qv_mkdir2("v/w/", 0755, 1), 0);       // a final separator is no second creation
    EXPECT_EQ(qv_dir_exists("v\\w"), 1);

    // The last argument decides whether missing parents are made: with 0, p is not created and p\q
    // fails.
    EXPECT_EQ(qv_mkdir2("p\\q", 0755, 0), -1);      // not recursive: the parent is missing
    EXPECT_EQ(qv_mkdir("p\\q", 0755, 0), 0);        // qv_mkdir answers 0 whatever happened
    EXPECT_EQ(qv_mkdir2(nullptr, 0755, 1), -1);
}

TEST_F(WinDirs, MkdirForFile)
{
    qv_mkdir_for_file("out/x/y.txt");
    EXPECT_EQ(qv_dir_exists("out"), 1);
    EXPECT_EQ(qv_dir_exists("out\\x"), 1);
    EXPECT_EQ(qv_file_exists("out\\x\\y.txt"), 0);   // the file itself is not made
    qv_mkdir_for_file("bare.txt");                    // nothing to make
    qv_mkdir_for_file(nullptr);
    qv_mkdir_for_file_unicode("\xC3\xA9t\xC3\xA9/f.txt");   // "été"
    EXPECT_NE(GetFileAttributesW(L"\u00e9t\u00e9"), INVALID_FILE_ATTRIBUTES);
    // The byte C3 opens a two-byte UTF-8 sequence, but a slash follows it, so the path cannot
    // become UTF-16.
    qv_mkdir_for_file_unicode("bad\xC3/f.txt");              // does not convert: skipped
    EXPECT_EQ(qv_mkdir3_unicode("\xC3\xA9t\xC3\xA9\\sub", 1), 0);
    EXPECT_NE(GetFileAttributesW(L"\u00e9t\u00e9\\sub"), INVALID_FILE_ATTRIBUTES);
}

TEST_F(WinDirs, RecursiveRmdirStopsAtAReadOnlyFile)
{
    // The mode 0 does not lock the directory on Windows: the files below are written into it all
    // the same.
    ASSERT_EQ(qv_mkdir2("t\\d1\\d2", 0, 1), 0);
    write_file("t\\f1.txt", "1");
    write_file("t\\d1\\d2\\f2.txt", "2");
    write_file("t\\d1\\ro.txt", "r");
    ASSERT_NE(SetFileAttributesA("t\\d1\\ro.txt", FILE_ATTRIBUTE_READONLY), 0);
    // Only ro.txt and its parent are checked after the failure, because f1.txt and d2 may already
    // be gone by the time the removal reaches the read-only file.
    EXPECT_EQ(qv_rmdir("t", 1), -1);
    EXPECT_EQ(qv_file_exists("t\\d1\\ro.txt"), 1);
    EXPECT_EQ(qv_dir_exists("t\\d1"), 1);

    ASSERT_NE(SetFileAttributesA("t\\d1\\ro.txt", FILE_ATTRIBUTE_NORMAL), 0);
    EXPECT_EQ(qv_rmdir("t", 0), -1);   // not empty
    EXPECT_EQ(qv_rmdir("t", 1), 0);
    EXPECT_EQ(qv_dir_exists("t"), 0);
    EXPECT_EQ(qv_rmdir("t", 1), -1);
    EXPECT_EQ(qv_rmdir(nullptr, 1), -1);
}

TEST_F(WinDirs, StatusRecords)
{
    ASSERT_EQ(qv_mkdir2("d", 0, 0), 0);
    qv_file_stat *record = init_with_filename_qv_file_stat("d");
    ASSERT_NE(record, nullptr);
    // Octal 040777 is the directory type 040000 with all nine permission bits set.
    EXPECT_EQ(get_raw_mode_qv_file_stat(record), 040777);
    EXPECT_EQ(is_a_file_qv_file_stat(record), 0);
    EXPECT_EQ(is_a_directory_qv_file_stat(record), 1);
    free_qv_file_stat(record);

    write_file("f.txt", "twelve bytes");
    const int64_t now = static_cast<int64_t>(time(nullptr));
    record = init_with_filename_qv_file_stat("f.txt");
    ASSERT_NE(record, nullptr);
    // 0x81FF is octal 0100777: the regular file type 0100000 with all nine permission bits set.
    EXPECT_EQ(get_raw_mode_qv_file_stat(record), 0x81FF);
    EXPECT_EQ(is_a_file_qv_file_stat(record), 1);
    EXPECT_EQ(get_size_qv_file_stat(record), 12);
    // The modification time may differ from the clock by up to two minutes either way, so slow
    // runs and coarse file times still pass.
    EXPECT_LE(std::llabs(get_mtime_qv_file_stat(record) - now), 120);
    EXPECT_STREQ(get_user_qv_file_stat(record), "");
    free_qv_file_stat(record);

    record = init_with_unicode_filename_qv_file_stat("f.txt");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(get_size_qv_file_stat(record), 12);
    free_qv_file_stat(record);

    FILE *f = fopen("f.txt", "rb");
    ASSERT_NE(f, nullptr);
    // The record made from the descriptor is independent of the name, and the stream has to stay
    // open until qv_get_file_size_fp has used it too.
    record = init_with_fd_qv_file_stat(_fileno(f));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(get_size_qv_file_stat(record), 12);
    EXPECT_EQ(is_a_file_qv_file_stat(record), 1);
    free_qv_file_stat(record);
    EXPECT_EQ(qv_get_file_size_fp(f), 12);
    fclose(f);

    EXPECT_EQ(init_with_filename_qv_file_stat("missing"), nullptr);
    EXPECT_EQ(init_with_unicode_filename_qv_file_stat("bad\xC3"), nullptr);
    EXPECT_EQ(init_with_fd_qv_file_stat(-1), nullptr);
    EXPECT_EQ(init_with_fd_qv_file_stat(4000), nullptr);   // a descriptor never opened
    EXPECT_EQ(qv_file_exists("f.txt"), 1);
    EXPECT_EQ(qv_file_exists("d"), 0);
    EXPECT_EQ(qv_dir_exists("f.txt"), 0);
    EXPECT_EQ(qv_dir_exists("missing"), 0);
    EXPECT_EQ(qv_get_file_size("f.txt"), 12);
}

TEST_F(WinDirs, SizeOfAMissingFileRaises)
{
    // While the trap is set, a raised error is recorded in it and the call still comes back, here
    // with 0. Both failing calls count, giving 2, while first keeps the message of the earlier
    // one.
    qv_error_trap trap {};
    set_qv_error_trap(&trap);
    EXPECT_EQ(qv_get_file_size("missing"), 0);
    EXPECT_EQ(qv_get_file_size_fp(nullptr), 0);
    unset_qv_error_trap(&trap);
    EXPECT_EQ(trap.nb_errors, 2u);
    EXPECT_STREQ(trap.first, "stat error\n");
}

TEST_F(WinDirs, OpendirErrorsAndEntries)
{
    write_file("f.txt", "x");
    const struct {
        const char *path;
        int error;
    } failures[] = {{nullptr, EFAULT}, {"", ENOTDIR}, {"f.txt", ENOTDIR}, {"missing", ENOENT}};
    for (const auto &c : failures) {
        // Cleared for each case, so that a code left by the case before cannot satisfy the check.
        errno = 0;
        EXPECT_EQ(qv_opendir(c.path), nullptr);
        EXPECT_EQ(errno, c.error) << (c.path != nullptr ? c.path : "(null)");
    }
    ASSERT_EQ(qv_mkdir2("sub", 0, 0), 0);
    qv_dir_stream *stream = qv_opendir(".");
    ASSERT_NE(stream, nullptr);
    // The test does not clear errno after the failures above; a successful open is expected to
    // leave it at 0.
    EXPECT_EQ(errno, 0);
    // Opening alone leaves search at -1, while the pattern already ends in the wildcard that
    // matches every entry.
    EXPECT_EQ(stream->search, -1);
    EXPECT_EQ(stream->pattern[strlen(stream->pattern) - 1], '*');
    std::vector<std::string> names;
    while (qv_dirent *entry = qv_readdir(stream))
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
            names.push_back(std::string(entry->d_name) + ((entry->attributes & FILE_ATTRIBUTE_DIRECTORY) ? "/" : ""));
    // At least f.txt and sub were read; the dot entries, filtered out of names, may raise the
    // position further.
    EXPECT_GE(stream->position, 2);
    EXPECT_EQ(qv_closedir(stream), 0);
    // The order of entries depends on the file system, so they are sorted before comparing.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"f.txt", "sub/"}));
    EXPECT_EQ(qv_closedir(nullptr), -1);
}

TEST_F(WinDirs, Listdir)
{
    write_file("f.txt", "x");
    ASSERT_EQ(qv_mkdir2("sub", 0, 0), 0);
    d_strings *dirs = init_d_strings(4);
    d_strings *files = init_d_strings(4);
    EXPECT_EQ(qv_listdir(".", dirs, files), 0);
    // One string in each vector also proves that the dot entries are left out, since they would
    // count as directories.
    ASSERT_EQ(get_nb_strings_d_strings(dirs), 1u);
    ASSERT_EQ(get_nb_strings_d_strings(files), 1u);
    EXPECT_STREQ(get_at_d_strings(nullptr, dirs, 0), "sub");
    EXPECT_STREQ(get_at_d_strings(nullptr, files, 0), "f.txt");
    EXPECT_EQ(qv_listdir(".", nullptr, files), 0);   // an absent vector skips its entries
    // Listing appends without clearing: f.txt from the first call is still there and the second
    // call adds it again.
    EXPECT_EQ(get_nb_strings_d_strings(files), 2u);
    EXPECT_EQ(qv_listdir("missing", dirs, files), -1);
    rm_d_strings(dirs, 0);
    rm_d_strings(files, 0);
}

}  // namespace
