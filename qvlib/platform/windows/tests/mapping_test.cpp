/*
 * Checks the arithmetic and the table of choices that turn a POSIX-style mapping request into
 * arguments for the Windows mapping calls. No file is mapped here, so wrong flags or offsets show
 * up without any system call.
 */
#include "platform/windows/mapping.h"

#include <gtest/gtest.h>

#include "qvstd/qv_mmap.h"

namespace {

// Sharing matters only when writing is asked: it decides between read-write and copy-on-write.
// Write without read still gives a read-write page, as Windows has no write-only one.
TEST(WinMapping, ProtectionChoosesMappingAndView)
{
    struct Case {
        int protection, flags;
        uint32_t mapping, view;
    } cases[] = {
        {QV_PROT_READ | QV_PROT_WRITE, QV_MAP_SHARED, QV_WIN_PAGE_READWRITE, QV_WIN_FILE_MAP_WRITE},
        {QV_PROT_WRITE, QV_MAP_SHARED, QV_WIN_PAGE_READWRITE, QV_WIN_FILE_MAP_WRITE},
        // A private writable map must never write through to the file.
        {QV_PROT_READ | QV_PROT_WRITE, QV_MAP_PRIVATE, QV_WIN_PAGE_WRITECOPY, QV_WIN_FILE_MAP_COPY},
        {QV_PROT_READ, QV_MAP_SHARED, QV_WIN_PAGE_READONLY, QV_WIN_FILE_MAP_READ},
        {QV_PROT_READ, QV_MAP_PRIVATE, QV_WIN_PAGE_READONLY, QV_WIN_FILE_MAP_READ},
        {QV_PROT_NONE, QV_MAP_SHARED, QV_WIN_PAGE_WRITECOPY, QV_WIN_FILE_MAP_COPY},
    };
    for (const Case &c : cases) {
        const qv_win_map_access access = qv_win_map_access_of(c.protection, c.flags);
        EXPECT_EQ(access.protection, c.mapping) << c.protection << " " << c.flags;
        EXPECT_EQ(access.access, c.view) << c.protection << " " << c.flags;
    }
}

TEST(WinMapping, OffsetSplitsIntoWordsAndAlignsToTheGranularity)
{
    const qv_win_offset_words words = qv_win_split_offset(0x123456789ULL);
    EXPECT_EQ(words.high, 0x1U);
    EXPECT_EQ(words.low, 0x23456789U);
    EXPECT_EQ(qv_win_split_offset(70000).high, 0U);

    // 70000 on a system of 65536-byte granularity maps from 65536.
    EXPECT_EQ(qv_map_delta(70000, 65536), 4464U);
    EXPECT_EQ(qv_map_delta(65536, 65536), 0U);
    // 17 pages of 4096 bytes make 69632, which leaves 368.
    EXPECT_EQ(qv_map_delta(70000, 4096), 368U);
    // A granularity of 0 has to answer 0 instead of dividing by it.
    EXPECT_EQ(qv_map_delta(70000, 0), 0U);
}

} // namespace
