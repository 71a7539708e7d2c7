// vio_handle: the memory kind's growth and seeking, the stdio kind, one body of round trips
// for both kinds, and writers and readers through a kind that fails after N bytes.
#include "qvstd/viosink.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/pup_exception.h"
#include "qvtest/qv_test_support.h"

using qv_test::ErrorRecorder;
using qv_test::FailNthAllocation;
using qv_test::RaisedError;

namespace {

using Bytes = std::vector<unsigned char>;

// raised() is called without an object, so this name stays bound to one list for the whole
// program. The tests below index it from 0 and compare its exact size, so they depend on finding
// it empty when they start.
std::vector<RaisedError> &raised = ErrorRecorder::raised();

// gtest builds a new fixture object for each TEST_F, so every test runs inside the lifetime of its
// own recorder and can inspect the warnings that its own calls raised.
class Vio : public ::testing::Test {
protected:
    ErrorRecorder errors;
};

// Returns a copy, so the result can still be compared after the handle is closed. A null pointer
// becomes an empty vector, which means a refused handle and a memory handle without data look the
// same here; tests that care about the difference call get_bytes_mem_vio_handle themselves.
Bytes bytes_of(vio_handle *handle)
{
    uint64_t size = 0;
    const unsigned char *bytes = get_bytes_mem_vio_handle(handle, &size);
    return bytes != nullptr ? Bytes(bytes, bytes + size) : Bytes{};
}

// The cast is unchecked, so this may be given only a handle of the memory kind. For a failing
// sink, pass its inner handle, because the sink's own object is a failing_sink.
const mem_vio_state *mem_state(vio_handle *handle)
{
    return static_cast<const mem_vio_state *>(handle->object);
}

// ---------------------------------------------------------------- a kind that fails

// Forwards to a memory handle and accepts only `budget` bytes in all: the disk that fills.
struct failing_sink {
    // Owned by the sink: close_failing_sink closes it. Tests look through it to see which bytes
    // got past the budget.
    vio_handle *inner;
    // What is still left to accept, not the starting amount: each write lowers it.
    uint64_t budget;
};

// The inner handle is closed first because its pointer is stored in the sink, which is freed right
// after.
int close_failing_sink(void *object)
{
    auto *sink = static_cast<failing_sink *>(object);
    close_vio_handle(sink->inner);
    qv_free(sink);
    return 0;
}

// Accepts the part that fits and reports a short count. With a budget of 5 and n of 8 it passes on
// 5 bytes, leaves a budget of 0 and returns 5; the next call returns 0 without reaching the inner
// handle.
uint64_t write_failing_sink(void *object, const void *data, uint64_t n)
{
    auto *sink = static_cast<failing_sink *>(object);
    const uint64_t accepted = std::min(n, sink->budget);
    sink->budget -= accepted;
    return accepted == 0 ? 0 : write_vio_handle(sink->inner, data, accepted);
}

// The slots not named here are null, so this kind can only be written and closed. Its contents
// have to be read through the inner handle.
const vio_handle_slots failing_sink_slots = {
    .close = close_failing_sink,
    .write = write_failing_sink,
};

constexpr uint32_t T_FAILING_SINK = 77;

// The returned handle owns the sink, and the sink owns the inner handle, so a single
// close_vio_handle on the result releases all of it.
vio_handle *init_failing_sink(uint64_t budget)
{
    auto *sink = static_cast<failing_sink *>(qv_alloc0(sizeof(failing_sink)));
    sink->inner = init_empty_mem_vio_handle();
    sink->budget = budget;
    return construct_vio_handle(sink, T_FAILING_SINK, &failing_sink_slots);
}


// ---------------------------------------------------------------- memory kind

TEST_F(Vio, FirstWriteToEmptyMemoryHandleAllocatesOneKilobyte)
{
    // Capacity and length are separate: the empty handle holds no buffer space, and a first write
    // of 4 bytes gives a capacity of 1024 but a length of only 4. The visible bytes follow the
    // length.
    vio_handle *handle = init_empty_mem_vio_handle();
    EXPECT_EQ(mem_state(handle)->capacity, 0u);
    EXPECT_EQ(bytes_of(handle), Bytes{});
    EXPECT_EQ(write_le_int32_vio_handle(handle, 1), 1);
    EXPECT_EQ(mem_state(handle)->length, 4u);
    EXPECT_EQ(mem_state(handle)->capacity, 1024u);
    EXPECT_EQ(bytes_of(handle), (Bytes{0x01, 0x00, 0x00, 0x00}));
    close_vio_handle(handle);
}

// Capacity starts at 1024 and doubles up to 131072, then rises in steps of 65536. So 1025 bytes
// need 2048, 131073 need 131072 + 65536 = 196608, and 200000 need one step more, 262144. The cases
// sit on both sides of these borders, where a wrong comparison would show.
TEST_F(Vio, MemoryCapacityDoublesThenGrowsBy64K)
{
    struct GrowthCase { uint64_t written; uint64_t capacity; };
    const GrowthCase cases[] = {
        {1, 1024},           {1024, 1024},        {1025, 2048},        {3000, 4096},
        {65537, 131072},     {131072, 131072},    {131073, 196608},    {200000, 262144},
    };
    for (const GrowthCase &c : cases) {
        SCOPED_TRACE(c.written);
        const Bytes data(c.written, 0xA5);
        // In one write and in 1,000-byte slices: the same capacity either way.
        vio_handle *whole = init_empty_mem_vio_handle();
        EXPECT_EQ(write_vio_handle(whole, data.data(), data.size()), c.written);
        EXPECT_EQ(mem_state(whole)->capacity, c.capacity);
        vio_handle *slices = init_empty_mem_vio_handle();
        // The last slice is cut to what remains: 1025 bytes go out as 1000 and 25. For 3000 bytes
        // the capacity passes through 1024 and 2048 before reaching 4096, while the single write
        // has to get there in one call.
        for (uint64_t done = 0; done < c.written; done += 1000)
            write_vio_handle(slices, data.data(), std::min<uint64_t>(1000, c.written - done));
        EXPECT_EQ(mem_state(slices)->capacity, c.capacity);
        EXPECT_EQ(bytes_of(slices), data);
        close_vio_handle(whole);
        close_vio_handle(slices);
    }
}

// Each round moves the injected failure one allocation further on, through creating the handle,
// growing it and cloning. The loop ends with the first round in which nothing failed, so the
// number of allocations need not be known here.
TEST_F(Vio, FailedGrowthRefusesTheWriteAndKeepsTheData)
{
    const Bytes block(1000, 0x3C);
    for (int fail_at = 1;; fail_at++) {
        SCOPED_TRACE(fail_at);
        // Declared outside the inner block, since the failing object is gone after it and its
        // verdict is needed to end the loop.
        bool allocation_failed;
        uint64_t accepted = 0;
        vio_handle *handle;
        vio_handle *clone;
        {
            FailNthAllocation failing(fail_at);
            handle = init_empty_mem_vio_handle();
            if (handle != nullptr) {
                // 200 blocks of 1000 bytes make 200000 bytes, enough to force repeated growth, in
                // both the doubling range and the fixed steps.
                for (int i = 0; i < 200; i++) {
                    const uint64_t written = write_vio_handle(handle, block.data(), block.size());
                    // A memory write is all or nothing: when growth fails, no part of the block
                    // may be stored. That is why the expected contents can be computed below as
                    // accepted copies of one byte.
                    EXPECT_TRUE(written == 0 || written == block.size());
                    accepted += written;
                }
            }
            clone = init_clone_mem_vio_handle(block.data(), block.size());
            allocation_failed = failing.failed();
        }
        // Null is a valid outcome when creating the handle was what failed; then there is nothing
        // to compare or close. The same holds for the clone.
        if (handle != nullptr) {
            EXPECT_EQ(bytes_of(handle), Bytes(accepted, 0x3C));
            close_vio_handle(handle);
        }
        if (clone != nullptr) {
            EXPECT_EQ(bytes_of(clone), block);
            close_vio_handle(clone);
        }
        if (!allocation_failed)
            break;
    }
}

TEST_F(Vio, MemorySeekStaysWithinTheData)
{
    // The valid positions for ten bytes are 0 to 10, with the end itself included. A refused seek
    // must leave the position where start put it, so failing rows repeat start as their position.
    struct SeekCase { int64_t start; int64_t offset; int origin; int result; uint64_t position; };
    // Offsets are relative to the origin: -2 from the end is 10 - 2 = 8, and 7 from position 4
    // would be 11, one too far. INT64_MAX from the end would overflow a signed sum, so it must be
    // refused without wrapping round to a valid position. The last row uses an origin that is not
    // accepted.
    const SeekCase cases[] = {
        {0, 11, VIO_SEEK_SET, -1, 0}, {0, 10, VIO_SEEK_SET, 0, 10}, {5, -1, VIO_SEEK_SET, -1, 5},
        {0, -2, VIO_SEEK_END, 0, 8},  {0, 0, VIO_SEEK_END, 0, 10},  {0, 1, VIO_SEEK_END, -1, 0},
        {0, -11, VIO_SEEK_END, -1, 0}, {4, 3, VIO_SEEK_CUR, 0, 7},  {4, -5, VIO_SEEK_CUR, -1, 4},
        {4, 7, VIO_SEEK_CUR, -1, 4},  {4, INT64_MIN, VIO_SEEK_CUR, -1, 4}, {4, INT64_MAX, VIO_SEEK_END, -1, 4},
        {4, 0, 3, -1, 4},
    };
    const Bytes ten(10, 0);
    for (const SeekCase &c : cases) {
        SCOPED_TRACE(std::to_string(c.offset) + " from origin " + std::to_string(c.origin));
        vio_handle *handle = init_clone_mem_vio_handle(ten.data(), ten.size());
        // A failure here ends the test, because the position expected after the tested seek is
        // only meaningful if the start was reached.
        ASSERT_EQ(seek_vio_handle(handle, c.start, VIO_SEEK_SET), 0);
        EXPECT_EQ(seek_vio_handle(handle, c.offset, c.origin), c.result);
        EXPECT_EQ(tell_vio_handle(handle), static_cast<int64_t>(c.position));
        close_vio_handle(handle);
    }
}

// Writing two bytes at position 2 moves the position to 4 but leaves the length at 6. The old tail
// "ef" must survive, and the handle is not at its end yet.
TEST_F(Vio, OverwriteInsideTheDataKeepsTheLength)
{
    vio_handle *handle = init_empty_mem_vio_handle();
    write_vio_handle(handle, "abcdef", 6);
    seek_vio_handle(handle, 2, VIO_SEEK_SET);
    write_vio_handle(handle, "XY", 2);
    EXPECT_EQ(tell_vio_handle(handle), 4);
    EXPECT_EQ(eof_vio_handle(handle), 0);
    EXPECT_EQ(bytes_of(handle), (Bytes{'a', 'b', 'X', 'Y', 'e', 'f'}));
    close_vio_handle(handle);
}

TEST_F(Vio, WrappedCallerBufferIsReadOnly)
{
    const unsigned char caller[] = {1, 2, 3};
    vio_handle *handle = init_mem_vio_handle(caller, sizeof caller);
    // Raw, single-byte and typed writes are all tried, since each must report in its own return
    // value that nothing was stored in the borrowed buffer.
    EXPECT_EQ(write_vio_handle(handle, "zz", 2), 0u);
    EXPECT_EQ(putc_vio_handle(handle, 'z'), 0);
    EXPECT_EQ(write_le_int32_vio_handle(handle, 5), 0);
    unsigned char back[8] = {};
    EXPECT_EQ(read_vio_handle(handle, back, sizeof back), 3u);   // cut to what remains
    EXPECT_EQ(Bytes(back, back + 3), (Bytes{1, 2, 3}));
    EXPECT_EQ(eof_vio_handle(handle), 1);
    EXPECT_EQ(read_vio_handle(handle, back, 1), 0u);
    EXPECT_EQ(getc_vio_handle(handle), -1);
    // The address is compared, not the contents: wrapping makes no copy, so the caller's buffer
    // has to live as long as the handle. A null size pointer is accepted too.
    EXPECT_EQ(get_bytes_mem_vio_handle(handle, nullptr), caller);
    close_vio_handle(handle);   // must not free the caller's bytes
    EXPECT_EQ(caller[0], 1);
}

TEST_F(Vio, WrappingNothingGivesAWritableHandle)
{
    const unsigned char byte = 9;
    // A null pointer with a size, and a valid pointer with size 0, both count as nothing to wrap.
    // The result is an ordinary empty memory handle that grows, instead of a read-only one, and no
    // warning is raised.
    for (vio_handle *handle : {init_mem_vio_handle(nullptr, 4), init_mem_vio_handle(&byte, 0)}) {
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(putc_vio_handle(handle, 'q'), 1);
        EXPECT_EQ(bytes_of(handle), Bytes{'q'});
        close_vio_handle(handle);
    }
    EXPECT_TRUE(raised.empty());
}

TEST_F(Vio, CloneCopiesTheBytesAndRefusesNothing)
{
    unsigned char source[] = {7, 8};
    vio_handle *handle = init_clone_mem_vio_handle(source, 2);
    // Changing the source after cloning shows that the handle has its own copy: it must still give
    // 7, not 0.
    source[0] = 0;
    EXPECT_EQ(bytes_of(handle), (Bytes{7, 8}));
    EXPECT_EQ(write_vio_handle(handle, "x", 1), 1u);   // owned: writable, at position 0
    EXPECT_EQ(bytes_of(handle), (Bytes{'x', 8}));
    close_vio_handle(handle);

    // Cloning differs from wrapping here: a null source or a zero size is refused with a null
    // handle and one warning for each call.
    EXPECT_EQ(init_clone_mem_vio_handle(nullptr, 2), nullptr);
    EXPECT_EQ(init_clone_mem_vio_handle(source, 0), nullptr);
    ASSERT_EQ(raised.size(), 2u);
    EXPECT_EQ(raised[0].code, QV_ERR_WARNING);
    EXPECT_EQ(raised[0].text, "Condition failed: bytes != NULL");
    EXPECT_EQ(raised[1].text, "Condition failed: nbytes != 0");
}

// ---------------------------------------------------------------- text and bytes

TEST_F(Vio, TextWriters)
{
    vio_handle *handle = init_empty_mem_vio_handle();
    // puts_vio_handle adds a newline, so two characters give a length of 3. Its result is 1 for
    // success, not a byte count, whereas write_vio_handle and printf_vio_handle return the number
    // of bytes.
    EXPECT_EQ(puts_vio_handle(handle, "ab"), 1);
    EXPECT_EQ(mem_state(handle)->length, 3u);
    EXPECT_EQ(write_vio_handle(handle, "cd\0ef", UINT64_MAX), 2u);   // up to the NUL
    EXPECT_EQ(printf_vio_handle(handle, "[%d:%s]", 42, "x"), 6u);
    // Null data and a zero size both write nothing and return 0. The full comparison at the end
    // would show any stray byte from these calls.
    EXPECT_EQ(write_vio_handle(handle, nullptr, 3), 0u);
    EXPECT_EQ(write_vio_handle(handle, "zz", 0), 0u);
    EXPECT_EQ(puts_vio_handle(handle, ""), 1);
    const std::string want = "ab\ncd[42:x]\n";
    EXPECT_EQ(bytes_of(handle), Bytes(want.begin(), want.end()));
    close_vio_handle(handle);
}

TEST_F(Vio, Int8ReaderIsSigned)
{
    // 0x80 must come back as -128, not 128. The byte 0xFF reads as -1, the same value that is
    // given at the end of the data, so the result alone can't tell the two apart.
    const unsigned char bytes[] = {0x80, 0x7F, 0xFF};
    vio_handle *handle = init_mem_vio_handle(bytes, 3);
    EXPECT_EQ(read_le_int8_vio_handle(handle), -128);
    EXPECT_EQ(read_le_int8_vio_handle(handle), 127);
    EXPECT_EQ(read_le_int8_vio_handle(handle), -1);
    EXPECT_EQ(read_le_int8_vio_handle(handle), -1);   // at the end
    close_vio_handle(handle);
}

// ---------------------------------------------------------------- one body for both kinds

// Writes one of each value and array, then reads them back.
void write_sample(vio_handle *handle)
{
    const int16_t shorts[] = {-1, 0x1234};
    std::vector<int32_t> ints(3000);   // crosses several 4 KiB chunks
    // The product is cut to 32 bits, which spreads the values over the whole range, negatives
    // included: i = 1 gives 2654435761 - 4294967296 = -1640531535. Swapped bytes or misplaced
    // chunks then show up as wrong values.
    for (size_t i = 0; i < ints.size(); i++)
        ints[i] = static_cast<int32_t>(i * 2654435761u);
    const double doubles[] = {1.0, -0.5, 1e-300};
    // The stream holds no type marks, so check_sample must read in exactly this order and with
    // these counts. The sample takes 1 + 2 + 4 + 8 + 8 + 4 + 12000 + 24 = 12051 bytes.
    EXPECT_EQ(write_le_int8_vio_handle(handle, -2), 1);
    EXPECT_EQ(write_le_int16_vio_handle(handle, -300), 1);
    EXPECT_EQ(write_le_int32_vio_handle(handle, INT32_MIN), 1);
    EXPECT_EQ(write_le_int64_vio_handle(handle, INT64_MAX), 1);
    EXPECT_EQ(write_le_double_vio_handle(handle, 1.0), 1);
    EXPECT_EQ(write_le_int16_array_vio_handle(handle, shorts, 2), 1);
    EXPECT_EQ(write_le_int32_array_vio_handle(handle, ints.data(), ints.size()), 1);
    EXPECT_EQ(write_le_double_array_vio_handle(handle, doubles, 3), 1);
    // An empty array is a success even with a null pointer, and it adds no bytes. The end check in
    // check_sample depends on that.
    EXPECT_EQ(write_le_int32_array_vio_handle(handle, nullptr, 0), 1);
}

// Expects the handle to stand at the start of a sample. The closing getc must find the end, which
// shows that the writers put out nothing beyond the values read here.
void check_sample(vio_handle *handle)
{
    EXPECT_EQ(read_le_int8_vio_handle(handle), -2);
    EXPECT_EQ(read_le_int16_vio_handle(handle), -300);
    EXPECT_EQ(read_le_int32_vio_handle(handle), INT32_MIN);
    EXPECT_EQ(read_le_int64_vio_handle(handle), INT64_MAX);
    EXPECT_EQ(read_le_double_vio_handle(handle), 1.0);
    int16_t shorts[2] = {};
    EXPECT_EQ(read_le_int16_array_vio_handle(handle, shorts, 2), 1);
    EXPECT_EQ(shorts[0], -1);
    EXPECT_EQ(shorts[1], 0x1234);
    std::vector<int32_t> ints(3000);
    EXPECT_EQ(read_le_int32_array_vio_handle(handle, ints.data(), ints.size()), 1);
    for (size_t i = 0; i < ints.size(); i++)
        ASSERT_EQ(ints[i], static_cast<int32_t>(i * 2654435761u)) << i;
    double doubles[3] = {};
    EXPECT_EQ(read_le_double_array_vio_handle(handle, doubles, 3), 1);
    EXPECT_EQ(doubles[1], -0.5);
    EXPECT_EQ(doubles[2], 1e-300);
    EXPECT_EQ(getc_vio_handle(handle), -1);
}

TEST_F(Vio, BothKindsRoundTripTheSameBytes)
{
    vio_handle *memory = init_empty_mem_vio_handle();
    write_sample(memory);
    EXPECT_EQ(flush_vio_handle(memory), 0);   // no flush slot: nothing to do
    // Copied before the handle is closed, because these bytes are the reference for the file
    // written below.
    const Bytes memory_bytes = bytes_of(memory);
    // Writing left the position at the end, so the handle must go back to 0 before anything can be
    // read.
    ASSERT_EQ(seek_vio_handle(memory, 0, VIO_SEEK_SET), 0);
    check_sample(memory);
    EXPECT_EQ(eof_vio_handle(memory), 1);
    close_vio_handle(memory);

    qv_test::ScratchDir dir;
    const std::string path = dir.at("round_trip");
    // The "+" is needed because the same handle is read back after writing. C stdio also requires
    // a flush or a seek when an update stream turns from writing to reading; both happen below.
    vio_handle *file = init_stdio_vio_handle(path.c_str(), "w+b");
    ASSERT_NE(file, nullptr);
    write_sample(file);
    EXPECT_EQ(flush_vio_handle(file), 0);
    EXPECT_EQ(tell_vio_handle(file), static_cast<int64_t>(memory_bytes.size()));
    ASSERT_EQ(seek_vio_handle(file, 0, VIO_SEEK_SET), 0);
    check_sample(file);
    EXPECT_EQ(eof_vio_handle(file), 1);
    close_vio_handle(file);

    FILE *written = fopen(path.c_str(), "rb");
    // One byte more than expected is requested, so extra data at the end of the file would make
    // the sizes differ instead of going unnoticed.
    Bytes file_bytes(memory_bytes.size() + 1);
    file_bytes.resize(fread(file_bytes.data(), 1, file_bytes.size(), written));
    fclose(written);
    EXPECT_EQ(file_bytes, memory_bytes);
}

// Data written by the FILE functions and by the handle functions must be interchangeable. The same
// four values go through both in the same order, 4 + 8 + 8 + 2 = 22 bytes each.
TEST_F(Vio, ValuesMatchTheStdioWriters)
{
    FILE *file = tmpfile();
    qv_write_int32_t(file, -7);
    qv_write_int64_t(file, 0x0102030405060708);
    qv_write_double(file, 1.0);
    qv_write_int16_t(file, 0x1234);
    const long size = ftell(file);
    rewind(file);
    Bytes want(size);
    ASSERT_EQ(fread(want.data(), 1, size, file), static_cast<size_t>(size));
    fclose(file);

    vio_handle *handle = init_empty_mem_vio_handle();
    write_le_int32_vio_handle(handle, -7);
    write_le_int64_vio_handle(handle, 0x0102030405060708);
    write_le_double_vio_handle(handle, 1.0);
    write_le_int16_vio_handle(handle, 0x1234);
    EXPECT_EQ(bytes_of(handle), want);
    close_vio_handle(handle);
}

TEST_F(Vio, StdioHandleWrapsWithoutOwning)
{
    FILE *fp = tmpfile();
    vio_handle *handle = init_with_file_stdio_vio_handle(fp);
    EXPECT_EQ(handle->object_type, T_STDIO_VIO_HANDLE);
    EXPECT_EQ(puts_vio_handle(handle, "kept"), 1);
    close_vio_handle(handle);
    rewind(fp);   // still open: the handle did not own it
    char line[16] = {};
    EXPECT_STREQ(fgets(line, sizeof line, fp), "kept\n");
    fclose(fp);

    // A null stream and a path that cannot be opened end at the same check, so both give a null
    // handle and the same warning text.
    EXPECT_EQ(init_with_file_stdio_vio_handle(nullptr), nullptr);
    EXPECT_EQ(init_stdio_vio_handle("/nonexistent-dir/file", "rb"), nullptr);
    ASSERT_EQ(raised.size(), 2u);
    EXPECT_EQ(raised[0].text, "Condition failed: fp != NULL");
    EXPECT_EQ(raised[1].text, "Condition failed: fp != NULL");
}

TEST_F(Vio, StdioWriteReportsAFullDevice)
{
    // Full from the first byte; unbuffered, so each call meets the failure itself.
    qv_test::FailingStream full({.byte_budget = 0});
    vio_handle *handle = init_with_file_stdio_vio_handle(full.file());
    ASSERT_NE(handle, nullptr);
    // Each writer reports the refusal in its own way: the raw write by a count of 0, the typed and
    // text writers by 0 for failure.
    EXPECT_EQ(write_vio_handle(handle, "abcd", 4), 0u);
    EXPECT_EQ(write_le_int64_vio_handle(handle, 1), 0);
    EXPECT_EQ(puts_vio_handle(handle, "x"), 0);
    close_vio_handle(handle);
    EXPECT_TRUE(full.bytes().empty());
}

TEST_F(Vio, BytesOfAStdioHandleAreRefused)
{
    vio_handle *handle = init_with_file_stdio_vio_handle(stdout);
    // Starts at 99 so that the check below can see the refusal store a 0. A caller that ignores
    // the null result then at least gets no stale size.
    uint64_t size = 99;
    EXPECT_EQ(get_bytes_mem_vio_handle(handle, &size), nullptr);
    EXPECT_EQ(size, 0u);
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_EQ(raised[0].code, QV_ERR_WARNING);
    EXPECT_EQ(raised[0].text, "Condition failed: wrapper_handle->object_type == T_MEM_VIO_HANDLE");
    close_vio_handle(handle);
}

TEST_F(Vio, NullHandleGivesEachOperationsFailureValue)
{
    char buffer[4];
    EXPECT_EQ(eof_vio_handle(nullptr), -1);
    EXPECT_EQ(tell_vio_handle(nullptr), -1);
    EXPECT_EQ(seek_vio_handle(nullptr, 0, VIO_SEEK_SET), -1);
    EXPECT_EQ(read_vio_handle(nullptr, buffer, 4), 0u);
    EXPECT_EQ(write_vio_handle(nullptr, "ab", 2), 0u);
    EXPECT_EQ(puts_vio_handle(nullptr, "ab"), 0);
    EXPECT_EQ(printf_vio_handle(nullptr, "%d", 1), 0u);
    EXPECT_EQ(flush_vio_handle(nullptr), -1);
    close_vio_handle(nullptr);
    // Eight operations and the close make nine warnings. Closing a null handle thus returns
    // normally but is still reported, unlike rm_tvf-style silent releases.
    ASSERT_EQ(raised.size(), 9u);
    for (const RaisedError &e : raised) {
        EXPECT_EQ(e.code, QV_ERR_WARNING);
        EXPECT_EQ(e.text, "Condition failed: handle != NULL");
    }

    // Cleared so that the counts and indexes below refer only to the null-buffer calls on a valid
    // handle.
    raised.clear();
    vio_handle *handle = init_empty_mem_vio_handle();
    EXPECT_EQ(read_vio_handle(handle, nullptr, 4), 0u);
    EXPECT_EQ(puts_vio_handle(handle, nullptr), 0);
    ASSERT_EQ(raised.size(), 2u);
    EXPECT_EQ(raised[0].text, "Condition failed: buffer != NULL");
    close_vio_handle(handle);
}

TEST_F(Vio, GuardsReadWholeValuesAndCheckCountsAgainstTheHandle)
{
    const Bytes data = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09};
    vio_handle *handle = init_mem_vio_handle(data.data(), data.size());
    EXPECT_EQ(qv_vio_check_remaining_bytes(handle, 9, "test record"), 1);
    EXPECT_TRUE(raised.empty());
    // The check compares a byte count announced by the data with what is left, before anything is
    // read. Exactly 9 of 9 passes; 10 is refused and the message gives both numbers.
    EXPECT_EQ(qv_vio_check_remaining_bytes(handle, 10, "test record"), 0);
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_EQ(raised[0].text, "Truncated test record: 10 bytes announced, 9 bytes left");
    int32_t small = 9;
    EXPECT_EQ(qv_vio_try_read_int32_t(handle, &small), 1);
    EXPECT_EQ(small, 0x04030201);
    EXPECT_EQ(qv_vio_remaining_bytes(handle), 5);   // measuring leaves the position alone
    EXPECT_EQ(qv_vio_remaining_bytes(handle), 5);
    // Five bytes are left after the int32, too few for eight. The value must be set to 0 on
    // failure, so the earlier 9 cannot be mistaken for data.
    int64_t big = 9;
    EXPECT_EQ(qv_vio_try_read_int64_t(handle, &big), 0);   // 5 bytes for 8
    EXPECT_EQ(big, 0);
    close_vio_handle(handle);

    // A kind that cannot tell its remainder: the unsized limit decides.
    const vio_handle_slots none = {};
    vio_handle *blind = construct_vio_handle(nullptr, 1, &none);
    EXPECT_EQ(qv_vio_remaining_bytes(blind), -1);
    // The limit itself is still allowed and only one more is refused. With no remainder to compare
    // against, the message says "Corrupt" and gives just the announced count, not the "Truncated"
    // text used above.
    EXPECT_EQ(qv_vio_check_remaining_bytes(blind, QV_UNSIZED_STREAM_LIMIT, "test record"), 1);
    EXPECT_EQ(qv_vio_check_remaining_bytes(blind, QV_UNSIZED_STREAM_LIMIT + 1, "test record"), 0);
    EXPECT_EQ(raised.back().text, "Corrupt test record: 1073741825 bytes announced");
    close_vio_handle(blind);
}

// A missing slot is not an error and raises no warning, in contrast to a null handle. Flush alone
// counts as done and gives 0; the other operations return their failure values.
TEST_F(Vio, KindWithoutSlotsGivesTheEmptySlotValues)
{
    const vio_handle_slots none = {};
    vio_handle *handle = construct_vio_handle(nullptr, 1, &none);
    char buffer[2];
    EXPECT_EQ(eof_vio_handle(handle), -1);
    EXPECT_EQ(tell_vio_handle(handle), -1);
    EXPECT_EQ(seek_vio_handle(handle, 0, VIO_SEEK_SET), -1);
    EXPECT_EQ(read_vio_handle(handle, buffer, 2), 0u);
    EXPECT_EQ(write_vio_handle(handle, "ab", 2), 0u);
    EXPECT_EQ(flush_vio_handle(handle), 0);
    close_vio_handle(handle);
    EXPECT_TRUE(raised.empty());
}

// ---------------------------------------------------------------- failing writes, short reads

struct WriterCase {
    const char *name;
    // Must be the exact size of the output: the test demands success with this much room and
    // failure with any smaller budget it tries. For puts it includes the added newline.
    uint64_t bytes;
    std::function<int(vio_handle *)> write;   // 1 when every byte went out
};

// These arrays are at namespace scope so that the lambdas in the table can use them without
// capturing anything.
const int16_t kShorts[] = {1, 2, 3};
const int32_t kInts[] = {1, 2, 3};
const double kDoubles[] = {1.0, 2.0};
const std::vector<int32_t> kManyInts(1500, 7);   // 6,000 bytes: two chunks

const WriterCase kWriters[] = {
    {"int8", 1, [](vio_handle *h) { return write_le_int8_vio_handle(h, 1); }},
    {"int16", 2, [](vio_handle *h) { return write_le_int16_vio_handle(h, 1); }},
    {"int32", 4, [](vio_handle *h) { return write_le_int32_vio_handle(h, 1); }},
    {"int64", 8, [](vio_handle *h) { return write_le_int64_vio_handle(h, 1); }},
    {"double", 8, [](vio_handle *h) { return write_le_double_vio_handle(h, 1.0); }},
    {"int16 array", 6, [](vio_handle *h) { return write_le_int16_array_vio_handle(h, kShorts, 3); }},
    {"int32 array", 12, [](vio_handle *h) { return write_le_int32_array_vio_handle(h, kInts, 3); }},
    {"double array", 16, [](vio_handle *h) { return write_le_double_array_vio_handle(h, kDoubles, 2); }},
    {"int32 array of two chunks", 6000,
     [](vio_handle *h) { return write_le_int32_array_vio_handle(h, kManyInts.data(), kManyInts.size()); }},
    {"puts", 3, [](vio_handle *h) { return puts_vio_handle(h, "ab"); }},
    {"putc", 1, [](vio_handle *h) { return putc_vio_handle(h, 'a'); }},
};

TEST_F(Vio, WritersSucceedOnlyWhenEveryByteWentOut)
{
    for (const WriterCase &c : kWriters) {
        // Every budget short of the size (sampled for the big array), its last byte, the size.
        std::vector<uint64_t> budgets;
        // Small cases try every budget, while the 6000-byte array goes in steps of 997: 0, 997 and
        // so on up to 5982. The last byte short, 5999, is added after the loop; for small cases
        // that only repeats a budget.
        for (uint64_t budget = 0; budget < c.bytes; budget += c.bytes > 64 ? 997 : 1)
            budgets.push_back(budget);
        budgets.push_back(c.bytes - 1);
        budgets.push_back(c.bytes);
        for (const uint64_t budget : budgets) {
            SCOPED_TRACE(std::string(c.name) + " with room for " + std::to_string(budget));
            vio_handle *sink = init_failing_sink(budget);
            EXPECT_EQ(c.write(sink), budget == c.bytes ? 1 : 0);
            // Looked up before the close below, which frees the sink and its inner handle.
            const auto *state = static_cast<failing_sink *>(sink->object);
            EXPECT_EQ(mem_state(state->inner)->length, budget);   // what did go out is kept
            close_vio_handle(sink);
        }
    }
}

struct ReaderCase {
    const char *name;
    // The size of a complete value or array. Every shorter cut must make the reader fail, and this
    // cut must make it succeed.
    uint64_t bytes;
    std::function<bool(vio_handle *)> reads_zero;   // true when the reader failed as documented
};

// The arrays start out as 9, so a 0 in the last element can only come from the reader clearing
// what it did not get.
const ReaderCase kReaders[] = {
    {"int16", 2, [](vio_handle *h) { return read_le_int16_vio_handle(h) == 0; }},
    {"int32", 4, [](vio_handle *h) { return read_le_int32_vio_handle(h) == 0; }},
    {"int64", 8, [](vio_handle *h) { return read_le_int64_vio_handle(h) == 0; }},
    {"double", 8, [](vio_handle *h) { return read_le_double_vio_handle(h) == 0.0; }},
    {"int16 array", 6,
     [](vio_handle *h) {
         int16_t a[3] = {9, 9, 9};
         return read_le_int16_array_vio_handle(h, a, 3) == 0 && a[2] == 0;
     }},
    {"int32 array", 12,
     [](vio_handle *h) {
         int32_t a[3] = {9, 9, 9};
         return read_le_int32_array_vio_handle(h, a, 3) == 0 && a[2] == 0;
     }},
    {"double array", 16,
     [](vio_handle *h) {
         double a[2] = {9, 9};
         return read_le_double_array_vio_handle(h, a, 2) == 0 && a[1] == 0.0;
     }},
};

TEST_F(Vio, ReadersOfTruncatedDataGiveZero)
{
    // No byte is 0, so a complete value can't be mistaken for the 0 that means failure. Sixteen
    // bytes cover the largest case, the two doubles.
    const Bytes data(16, 0x5A);
    for (const ReaderCase &c : kReaders) {
        // The last cut equals the full size. It is the counter-check that reads_zero turns false
        // once all the bytes are there.
        for (uint64_t cut = 0; cut <= c.bytes; cut++) {
            SCOPED_TRACE(std::string(c.name) + " cut at " + std::to_string(cut));
            // A wrapped buffer of exactly cut bytes: ASan sees any read past it.
            auto *exact = static_cast<unsigned char *>(qv_alloc(cut + 1));
            memcpy(exact, data.data(), cut);
            vio_handle *handle = init_mem_vio_handle(cut > 0 ? exact : nullptr, cut);
            EXPECT_EQ(c.reads_zero(handle), cut < c.bytes);
            // The handle only borrows the buffer, so it is closed before the buffer is freed, and
            // the buffer needs its own release.
            close_vio_handle(handle);
            qv_free(exact);
        }
    }
}

TEST_F(Vio, ArrayReaderZeroesWhatItCouldNotRead)
{
    // Ten bytes hold two whole values and half of a third. The half value is dropped, not kept as
    // 3, and the untouched fourth is zeroed as well, while the two complete values stay.
    const unsigned char bytes[] = {1, 0, 0, 0, 2, 0, 0, 0, 3, 0};
    vio_handle *handle = init_mem_vio_handle(bytes, sizeof bytes);
    int32_t values[4] = {9, 9, 9, 9};
    EXPECT_EQ(read_le_int32_array_vio_handle(handle, values, 4), 0);
    EXPECT_EQ(values[0], 1);
    EXPECT_EQ(values[1], 2);
    EXPECT_EQ(values[2], 0);
    EXPECT_EQ(values[3], 0);
    close_vio_handle(handle);
}

}  // namespace
