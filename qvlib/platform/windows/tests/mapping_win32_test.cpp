/*
 * Maps real temporary files through qv_mmap and mmap_stream_segment and compares the bytes seen
 * with the bytes on disk. The fixture writes a known pattern and closes the file, so each test
 * opens it in the mode it needs, maps, checks and unmaps. Expected values come from pattern_at,
 * which gives the byte for any offset without reading the file. The last test makes its own file,
 * because it needs an offset beyond 32 bits.
 */
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "qvstd/d_string.h"
#include "qvstd/mem_image.h"
#include "qvstd/qv_mmap.h"
#include "qvstd/temp_files.h"

namespace {

// Larger than 65536, so that a view starting at the second 64 KB boundary still has file data
// behind it.
constexpr size_t kFileSize = 80000;

// The term i / 251 keeps the pattern from repeating every 256 bytes. Without it offsets 0 and
// 65536 would hold the same byte; with it they hold 0 and 5, so a view from the wrong offset is
// noticed.
unsigned char pattern_at(size_t i)
{
    return static_cast<unsigned char>((i * 7 + i / 251) & 0xFF);
}

// A temporary file of kFileSize pattern bytes, removed at the end.
class WinMappingFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        d_string *name = init_d_string(64);
        FILE *stream = nullptr;
        ASSERT_EQ(qv_tempfile(name, &stream, nullptr), 0);
        path_ = get_buff_d_string(name);
        free_d_string(name);
        std::vector<unsigned char> bytes(kFileSize);
        for (size_t i = 0; i < kFileSize; i++)
            bytes[i] = pattern_at(i);
        ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), stream), bytes.size());
        ASSERT_EQ(fclose(stream), 0);
    }
    void TearDown() override { remove(path_.c_str()); }

    int open_file(int flags) { return _open(path_.c_str(), flags | _O_BINARY); }
    // Opens the file afresh on each call, so it sees what reached the file and not what a mapping
    // or an earlier stream shows.
    unsigned char byte_in_file(size_t at)
    {
        FILE *in = fopen(path_.c_str(), "rb");
        EXPECT_NE(in, nullptr);
        fseek(in, static_cast<long>(at), SEEK_SET);
        const int byte = fgetc(in);
        fclose(in);
        return static_cast<unsigned char>(byte);
    }

    std::string path_;
};

TEST_F(WinMappingFile, TakenAddressMapsElsewhereUnlessFixed)
{
    const int fd = open_file(_O_RDONLY);
    ASSERT_GE(fd, 0);
    void *first = qv_mmap(nullptr, 4096, QV_PROT_READ, QV_MAP_SHARED, fd, 0);
    ASSERT_NE(first, QV_MAP_FAILED);
    EXPECT_EQ(*static_cast<unsigned char *>(first), pattern_at(0));

    // The first view is still mapped, so its address is taken. Without QV_MAP_FIXED the address is
    // only a wish and another one is given; with it the call below fails with EINVAL, where POSIX
    // would replace the old mapping.
    void *second = qv_mmap(first, 4096, QV_PROT_READ, QV_MAP_SHARED, fd, 0);
    ASSERT_NE(second, QV_MAP_FAILED);
    EXPECT_NE(second, first);
    EXPECT_EQ(qv_munmap(second, 4096), 0);

    errno = 0;
    EXPECT_EQ(qv_mmap(first, 4096, QV_PROT_READ, QV_MAP_SHARED | QV_MAP_FIXED, fd, 0), QV_MAP_FAILED);
    EXPECT_EQ(errno, EINVAL);

    EXPECT_EQ(qv_munmap(first, 4096), 0);
    errno = 0;
    EXPECT_EQ(qv_munmap(first, 4096), -1);   // no longer a view
    EXPECT_EQ(errno, EINVAL);
    _close(fd);

    errno = 0;
    EXPECT_EQ(qv_mmap(nullptr, 4096, QV_PROT_READ, QV_MAP_SHARED, -1, 0), QV_MAP_FAILED);
    EXPECT_EQ(errno, EINVAL);
}

TEST_F(WinMappingFile, FreeAddressIsTakenAsAsked)
{
    const int fd = open_file(_O_RDONLY);
    ASSERT_GE(fd, 0);
    // An address the system just handed out and took back is free and suitably aligned.
    void *free_place = VirtualAlloc(nullptr, 65536, MEM_RESERVE, PAGE_NOACCESS);
    ASSERT_NE(free_place, nullptr);
    // MEM_RELEASE demands a size of 0 and gives back the whole reservation.
    ASSERT_NE(VirtualFree(free_place, 0, MEM_RELEASE), 0);
    // The offset is one full 64 KB step, and 65536 + 4096 = 69632 still lies inside the 80000
    // bytes.
    void *view = qv_mmap(free_place, 4096, QV_PROT_READ, QV_MAP_SHARED | QV_MAP_FIXED, fd, 65536);
    ASSERT_NE(view, QV_MAP_FAILED);
    EXPECT_EQ(view, free_place);
    EXPECT_EQ(*static_cast<unsigned char *>(view), pattern_at(65536));
    EXPECT_EQ(qv_munmap(view, 4096), 0);
    _close(fd);
}

TEST_F(WinMappingFile, SharedWritesReachTheFileAndPrivateOnesDoNot)
{
    const int fd = open_file(_O_RDWR);
    ASSERT_GE(fd, 0);
    const unsigned char before = pattern_at(10);

    auto *shared = static_cast<unsigned char *>(qv_mmap(nullptr, 4096, QV_PROT_READ | QV_PROT_WRITE, QV_MAP_SHARED, fd, 0));
    ASSERT_NE(static_cast<void *>(shared), QV_MAP_FAILED);
    // Byte 10 of the pattern is 70, so the file should hold 185 once the shared view is gone.
    shared[10] = static_cast<unsigned char>(before ^ 0xFF);
    EXPECT_EQ(qv_munmap(shared, 4096), 0);
    EXPECT_EQ(byte_in_file(10), static_cast<unsigned char>(before ^ 0xFF));

    auto *copy = static_cast<unsigned char *>(qv_mmap(nullptr, 4096, QV_PROT_READ | QV_PROT_WRITE, QV_MAP_PRIVATE, fd, 0));
    ASSERT_NE(static_cast<void *>(copy), QV_MAP_FAILED);
    copy[10] = before;
    EXPECT_EQ(copy[10], before);
    EXPECT_EQ(qv_munmap(copy, 4096), 0);
    // The private view put 70 back in its own copy only; the file keeps the 185 from the shared
    // write.
    EXPECT_EQ(byte_in_file(10), static_cast<unsigned char>(before ^ 0xFF));
    _close(fd);
}

TEST_F(WinMappingFile, StreamSegmentAtOffset70000StartsTheViewAt65536)
{
    // The figures below hold only for this alignment: 70000 - 65536 = 4464 bytes lie between the
    // start of the view and the byte asked for.
    ASSERT_EQ(qv_map_alignment(), 65536U);
    FILE *stream = fopen(path_.c_str(), "r+b");
    ASSERT_NE(stream, nullptr);
    void *base = nullptr;
    uint64_t length = 0;
    char *at = mmap_stream_segment(stream, 70000, 16, &base, &length);
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(at - static_cast<char *>(base), 4464);
    EXPECT_EQ(length, 16U + 4464U);
    EXPECT_EQ(static_cast<unsigned char>(at[0]), pattern_at(70000));
    EXPECT_EQ(static_cast<unsigned char>(*static_cast<char *>(base)), pattern_at(65536));
    at[1] = 0x5A;   // read-write and shared
    // Unmapping takes base and length, the real start and size of the view, not the pointer at
    // into the middle of it.
    EXPECT_EQ(qv_munmap(base, length), 0);
    fclose(stream);
    EXPECT_EQ(byte_in_file(70001), 0x5A);
}

TEST(WinMappingLarge, StreamSegmentPastFourGigabytesSeesTheWholeFile)
{
    // A sparse file a little over 4 GB: its size must not be read through 32 bits, which
    // would take it for an 80000-byte file and refuse (or misplace) the segment.
    d_string *name = init_d_string(64);
    FILE *stream = nullptr;
    ASSERT_EQ(qv_tempfile(name, &stream, nullptr), 0);
    const std::string path = get_buff_d_string(name);
    free_d_string(name);
    // The destructor deletes the file even when a failed ASSERT leaves the test early. It holds a
    // reference, so path must be declared before it and thus outlive it.
    struct Removed {
        const std::string &path;
        ~Removed() { remove(path.c_str()); }
    } removed{path};
    const int64_t beyond = (int64_t{1} << 32) + 70000;
    // A long has 32 bits on Windows, so fseek could not reach this offset. Writing three bytes
    // there extends the file to just past them.
    ASSERT_EQ(_fseeki64(stream, beyond, SEEK_SET), 0);
    ASSERT_EQ(fwrite("far", 1, 3, stream), 3U);
    fclose(stream);

    stream = fopen(path.c_str(), "r+b");
    ASSERT_NE(stream, nullptr);
    void *base = nullptr;
    uint64_t length = 0;
    char *at = mmap_stream_segment(stream, static_cast<uint64_t>(beyond), 3, &base, &length);
    ASSERT_NE(at, nullptr);
    // 2^32 is a multiple of 65536, so the distance is the same as for offset 70000.
    EXPECT_EQ(at - static_cast<char *>(base), 4464);
    EXPECT_EQ(std::string(at, 3), "far");
    EXPECT_EQ(qv_munmap(base, length), 0);
    fclose(stream);
}

} // namespace
