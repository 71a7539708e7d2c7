#include "platform/windows/win_file_time.h"

#include <gtest/gtest.h>

namespace {

constexpr uint64_t kUnixEpochTicks = 116444736000000000;   // 1970-01-01 in 100 ns units since 1601

TEST(WinFileTime, SecondsSince1970)
{
    EXPECT_EQ(seconds_from_win_file_time(kUnixEpochTicks), 0);
    EXPECT_EQ(seconds_from_win_file_time(kUnixEpochTicks + 9999999), 0);   // whole seconds only
    EXPECT_EQ(seconds_from_win_file_time(kUnixEpochTicks + 10000000), 1);
    EXPECT_EQ(seconds_from_win_file_time(133000000000000000), 1655526400);
    EXPECT_EQ(seconds_from_win_file_time(0), -11644473600);
    EXPECT_EQ(join_win_halves(0x01DB5A2B, 0x80000000), 0x01DB5A2B80000000u);
}

TEST(WinFileTime, RecordOfAFileAndOfADirectory)
{
    qv_file_stat *record = init_qv_file_stat();
    ASSERT_NE(record, nullptr);
    record->is_link = 1;   // left over from an earlier use: must be cleared
    const win_file_attributes file {0x20, 1, 5, kUnixEpochTicks + 30000000, kUnixEpochTicks + 10000000,
                                    kUnixEpochTicks + 20000000};
    fill_from_attributes_qv_file_stat(record, &file);
    EXPECT_EQ(is_a_file_qv_file_stat(record), 1);
    EXPECT_EQ(is_a_directory_qv_file_stat(record), 0);
    EXPECT_EQ(is_a_link_qv_file_stat(record), 0);
    EXPECT_EQ(get_permissions_qv_file_stat(record), 0);
    EXPECT_EQ(get_raw_mode_qv_file_stat(record), 0x81FF);
    EXPECT_EQ(get_size_qv_file_stat(record), 4294967301);
    EXPECT_EQ(get_atime_qv_file_stat(record), 1);
    EXPECT_EQ(get_mtime_qv_file_stat(record), 2);
    EXPECT_EQ(get_ctime_qv_file_stat(record), 3);   // the creation time

    const win_file_attributes directory {0x10 | 0x20, 0, 0, kUnixEpochTicks, kUnixEpochTicks, kUnixEpochTicks};
    fill_from_attributes_qv_file_stat(record, &directory);
    EXPECT_EQ(is_a_file_qv_file_stat(record), 0);
    EXPECT_EQ(is_a_directory_qv_file_stat(record), 1);
    EXPECT_EQ(get_raw_mode_qv_file_stat(record), 040777);
    EXPECT_EQ(get_raw_mode_qv_file_stat(record) & 0xF000, 0x4000);
    free_qv_file_stat(record);
}

TEST(WinFileTime, RemovalNeverEntersALink)
{
    EXPECT_EQ(removal_of_win_entry(0x10), QV_WIN_REMOVE_TREE);
    EXPECT_EQ(removal_of_win_entry(0x10 | 0x20), QV_WIN_REMOVE_TREE);
    EXPECT_EQ(removal_of_win_entry(0x10 | 0x400), QV_WIN_REMOVE_LINK);   // a junction or directory link
    EXPECT_EQ(removal_of_win_entry(0x400), QV_WIN_REMOVE_FILE);          // a file link
    EXPECT_EQ(removal_of_win_entry(0x20 | 0x01), QV_WIN_REMOVE_FILE);
}

}  // namespace
