// Tests of the byte sources and sinks: every source kind reads the same little-endian
// values and stops at its end; need() and its error for sized and unsized inputs; block
// reads that never let a count from the data decide an allocation; every sink kind
// writes the same bytes and reports a short write as a failure.
#include "qvstd/byte_cursor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "qvmemd/mem.h"
#include "qvstd/viosink.h"
#include "qvtest/qv_test_support.h"

namespace {

// 1 + 2 + 4 + 8 + 4 + 8 bytes of values, then "xyz".
std::string value_bytes()
{
    std::string bytes = "\x01";
    bytes += std::string("\x02\x03", 2);
    bytes += qv_test::le32(0x07060504);
    bytes += qv_test::le64(0x0F0E0D0C0B0A0908);
    bytes += qv_test::le32(-2);
    bytes += qv_test::le64(-3);
    return bytes + "xyz";
}

// Reads value_bytes() back; a 32-bit value over the last three bytes must fail.
template <class Source>
void read_values(Source &in, bool sized)
{
    uint8_t b;
    uint16_t h;
    uint32_t w;
    uint64_t d;
    int32_t i;
    int64_t l;
    ASSERT_TRUE(in.u8(&b));
    ASSERT_TRUE(in.u16(&h));
    ASSERT_TRUE(in.u32(&w));
    ASSERT_TRUE(in.u64(&d));
    ASSERT_TRUE(in.i32(&i));
    ASSERT_TRUE(in.i64(&l));
    EXPECT_EQ(b, 0x01);
    EXPECT_EQ(h, 0x0302);
    EXPECT_EQ(w, 0x07060504u);
    EXPECT_EQ(d, 0x0F0E0D0C0B0A0908u);
    EXPECT_EQ(i, -2);
    EXPECT_EQ(l, -3);
    EXPECT_EQ(in.remaining(), sized ? 3 : -1);
    EXPECT_TRUE(in.need(3));
    EXPECT_EQ(in.need(4), !sized);
    if (sized) {
        // Refused before anything is taken: the three bytes are still there.
        w = 99;
        EXPECT_FALSE(in.u32(&w));
        EXPECT_EQ(w, 0u);
        char text[3];
        ASSERT_TRUE(in.bytes(text, 3));
        EXPECT_EQ(std::string(text, 3), "xyz");
        EXPECT_EQ(in.remaining(), 0);
    } else {
        w = 99;
        EXPECT_FALSE(in.u32(&w));
        EXPECT_EQ(w, 0u);
    }
    char none;
    EXPECT_FALSE(in.bytes(&none, 1));
    EXPECT_TRUE(in.bytes(&none, 0));
}

enum class Kind { file, pipe, vio_file, vio_memory, memory };

struct KindCase {
    const char *name;
    Kind kind;
    bool sized;
};

class ByteSourceKind : public ::testing::TestWithParam<KindCase> {};

TEST_P(ByteSourceKind, ReadsLittleEndianValuesAndStopsAtTheEnd)
{
    const std::string bytes = value_bytes();
    const KindCase &c = GetParam();
    switch (c.kind) {
    case Kind::file:
    case Kind::pipe: {
        FILE *file = c.kind == Kind::file ? qv_test::stream_of(bytes) : qv_test::pipe_of(bytes);
        ASSERT_NE(file, nullptr);
        qv_file_source in(file);
        read_values(in, c.sized);
        EXPECT_TRUE(in.at_end());
        fclose(file);
        break;
    }
    case Kind::vio_file:
    case Kind::vio_memory: {
        FILE *file = c.kind == Kind::vio_file ? qv_test::stream_of(bytes) : nullptr;
        vio_handle *handle = file != nullptr ? init_with_file_stdio_vio_handle(file)
                                             : init_mem_vio_handle(bytes.data(), bytes.size());
        ASSERT_NE(handle, nullptr);
        qv_vio_source in(handle);
        read_values(in, c.sized);
        close_vio_handle(handle);
        if (file != nullptr)
            fclose(file);
        break;
    }
    case Kind::memory: {
        const auto *start = reinterpret_cast<const unsigned char *>(bytes.data());
        qv_memory_source in(start, start + bytes.size());
        read_values(in, c.sized);
        EXPECT_TRUE(in.at_end());
        EXPECT_EQ(in.cursor, start + bytes.size());
        break;
    }
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, ByteSourceKind,
                         ::testing::Values(KindCase{"file", Kind::file, true}, KindCase{"pipe", Kind::pipe, false},
                                           KindCase{"vio_file", Kind::vio_file, true},
                                           KindCase{"vio_memory", Kind::vio_memory, true},
                                           KindCase{"memory", Kind::memory, true}),
                         [](const ::testing::TestParamInfo<KindCase> &info) { return info.param.name; });

TEST(ByteSource, NeedRaisesTheTruncationErrorOnlyWhenTheBytesCannotBeThere)
{
    const std::string bytes = "abc";
    const auto *start = reinterpret_cast<const unsigned char *>(bytes.data());
    qv_memory_source memory(start, start + 3);
    FILE *pipe = qv_test::pipe_of(bytes);
    ASSERT_NE(pipe, nullptr);
    qv_file_source unsized(pipe);

    qv_test::ErrorRecorder errors;
    EXPECT_TRUE(memory.need(3, "record"));
    EXPECT_TRUE(unsized.need(QV_UNSIZED_STREAM_LIMIT, "record"));
    EXPECT_EQ(errors.count(), 0u);
    EXPECT_FALSE(memory.need(8, "record"));
    EXPECT_EQ(errors.last(), "Truncated record: 8 bytes announced, 3 bytes left");
    EXPECT_FALSE(unsized.need(QV_UNSIZED_STREAM_LIMIT + 1, "record"));
    EXPECT_EQ(errors.last(), "Corrupt record: 1073741825 bytes announced");
    EXPECT_EQ(errors.count(), 2u);
    fclose(pipe);
}

TEST(ByteSource, PipeEndIsFoundByLookingAheadWithoutLosingAByte)
{
    FILE *pipe = qv_test::pipe_of(std::string("q"));
    ASSERT_NE(pipe, nullptr);
    qv_file_source in(pipe);
    EXPECT_FALSE(in.at_end());
    uint8_t byte = 0;
    EXPECT_TRUE(in.u8(&byte));
    EXPECT_EQ(byte, 'q');
    EXPECT_TRUE(in.at_end());
    fclose(pipe);
}

// A vio kind over the caller's bytes that cannot seek, so it cannot tell its size, and
// holds more than a pipe's buffer.
struct unsized_bytes {
    const unsigned char *at;
    const unsigned char *end;
};

uint64_t read_unsized(void *object, void *buffer, uint64_t n)
{
    auto *state = static_cast<unsized_bytes *>(object);
    const uint64_t got = std::min<uint64_t>(n, static_cast<uint64_t>(state->end - state->at));
    memcpy(buffer, state->at, got);
    state->at += got;
    return got;
}

const vio_handle_slots unsized_slots = {
    .read = read_unsized,
};

TEST(ByteSource, BlocksFromAnUnsizedSourceGrowWithTheBytesThatArrive)
{
    std::string bytes(200000, '\0');
    for (size_t i = 0; i < bytes.size(); i++)
        bytes[i] = static_cast<char>(i * 7);
    const auto *start = reinterpret_cast<const unsigned char *>(bytes.data());

    struct Case {
        uint64_t asked;
        bool read;
        uint64_t largest_allocation;   // at most
    };
    const Case cases[] = {
        {200000, true, 200000},              // every byte, through growing chunks
        {150000, true, 150000},              // a prefix
        {1ULL << 29, false, 1ULL << 18},     // a damaged count: memory follows the bytes present
        {QV_UNSIZED_STREAM_LIMIT + 1, false, 0},   // past the cap: nothing allocated
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.asked);
        unsized_bytes state{start, start + bytes.size()};
        vio_handle *handle = construct_vio_handle(&state, 0, &unsized_slots);
        ASSERT_NE(handle, nullptr);
        qv_vio_source in(handle);
        EXPECT_EQ(in.remaining(), -1);
        void *block = nullptr;
        uint64_t largest = 0;
        {
            qv_test::FailNthAllocation recording(0);
            block = qv_read_block(in, c.asked);
            for (uint64_t size : qv_test::requested_sizes())
                largest = std::max(largest, size);
        }
        EXPECT_LE(largest, c.largest_allocation);
        ASSERT_EQ(block != nullptr, c.read);
        if (c.read) {
            EXPECT_EQ(memcmp(block, start, c.asked), 0);
        }
        qv_free(block);
        close_vio_handle(handle);   // no close slot: the state is the test's
    }
}

TEST(ByteSource, BlocksFromASizedSourceAreCheckedBeforeAllocating)
{
    FILE *file = qv_test::stream_of(std::string("0123456789"));
    qv_file_source in(file);
    void *block = nullptr;
    {
        qv_test::FailNthAllocation recording(0);
        EXPECT_EQ(qv_read_block(in, 11), nullptr);
        EXPECT_TRUE(qv_test::requested_sizes().empty());
        block = qv_read_block(in, 10);
    }
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::string(static_cast<char *>(block), 10), "0123456789");
    EXPECT_EQ(in.remaining(), 0);
    EXPECT_EQ(qv_read_block(in, 0), nullptr);
    qv_free(block);
    fclose(file);
}

// ---------------------------------------------------------------- sinks

template <class Sink>
void write_values(Sink &out)
{
    out.u8(0x01);
    out.u16(0x0302);
    out.u32(0x07060504);
    out.u64(0x0F0E0D0C0B0A0908);
    out.i32(-2);
    out.i64(-3);
    out.bytes("xyz", 3);
}

std::string expected_sink_bytes()
{
    const uint32_t words[] = {1, 0x80000000u, 0xFFFFFFFFu};
    std::string bytes = value_bytes();
    for (uint32_t w : words)
        bytes += qv_test::le32(static_cast<int32_t>(w));
    return bytes;
}

TEST(ByteSink, EveryKindWritesTheSameLittleEndianBytes)
{
    const uint32_t words[] = {1, 0x80000000u, 0xFFFFFFFFu};
    const std::string want = expected_sink_bytes();

    std::string from_file = qv_test::bytes_written_by([&](FILE *file) {
        qv_file_sink out(file);
        write_values(out);
        out.words(words, 3);
        EXPECT_TRUE(out.ok);
    });
    EXPECT_EQ(from_file, want);

    vio_handle *handle = init_empty_mem_vio_handle();
    qv_vio_sink vio(handle);
    write_values(vio);
    vio.words(words, 3);
    EXPECT_TRUE(vio.ok);
    uint64_t size = 0;
    const unsigned char *held = get_bytes_mem_vio_handle(handle, &size);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(held), size), want);
    close_vio_handle(handle);

    std::string buffer(want.size(), '\0');
    auto *start = reinterpret_cast<unsigned char *>(buffer.data());
    qv_memory_sink memory(start, start + buffer.size());
    write_values(memory);
    memory.words(words, 3);
    EXPECT_TRUE(memory.ok);
    EXPECT_EQ(memory.cursor, start + buffer.size());
    EXPECT_EQ(buffer, want);
}

TEST(ByteSink, AShortWriteFailsAndSoDoesEveryLaterOne)
{
    // Memory: the second word does not fit; nothing of it is written, nor the byte after.
    unsigned char buffer[7] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    qv_memory_sink memory(buffer, buffer + 6);
    memory.u32(0x04030201);
    memory.u32(0x08070605);
    memory.u8(0x09);
    EXPECT_FALSE(memory.ok);
    EXPECT_EQ(memory.cursor, buffer + 4);
    EXPECT_EQ(buffer[4], 0xEE);
    EXPECT_EQ(buffer[6], 0xEE);

    // Streams: a six-byte unbuffered memory stream, directly and through a vio handle.
    for (bool through_vio : {false, true}) {
        SCOPED_TRACE(through_vio);
        char space[6];
        FILE *file = fmemopen(space, sizeof space, "w");
        ASSERT_NE(file, nullptr);
        setvbuf(file, nullptr, _IONBF, 0);
        bool ok = true;
        if (through_vio) {
            vio_handle *handle = init_with_file_stdio_vio_handle(file);
            qv_vio_sink out(handle);
            out.u32(1);
            out.u32(2);
            out.u8(3);
            ok = out.ok;
            close_vio_handle(handle);
        } else {
            qv_file_sink out(file);
            out.u32(1);
            const uint32_t words[] = {2, 3};
            out.words(words, 2);
            out.u8(3);
            ok = out.ok;
        }
        EXPECT_FALSE(ok);
        fclose(file);
    }
}

}  // namespace
