// Variable-byte numbers: every length boundary of both widths, the exact bytes of the
// documented examples, agreement of the two widths below 2^32, the array forms, and the
// bounded decoders against every truncation of a list (buffers sized exactly, so the
// sanitizer sees any read past the end).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvtest/qv_test_support.h"
#include "qvzp/vbyte.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes encode64(uint64_t v)
{
    unsigned char out[ALPHA_BYTE_MAX_64] = {};
    const uint32_t n = compress_one_long_alpha_byte_64(out, v);
    return Bytes(out, out + n);
}

Bytes encode32(uint32_t v)
{
    unsigned char out[ALPHA_BYTE_MAX_32] = {};
    const uint32_t n = compress_one_long_alpha_byte_32(out, v);
    return Bytes(out, out + n);
}

// Every boundary: the largest number of each length and the smallest of the next.
struct LengthCase {
    uint64_t value;
    uint32_t length64;
};
const LengthCase kBoundaries[] = {
    {0, 1},
    {127, 1},
    {128, 2},
    {16383, 2},
    {16384, 3},
    {2097151, 3},
    {2097152, 4},
    {268435455, 4},
    {268435456, 5},
    {4294967295ull, 5},
    {4294967296ull, 5},
    {34359738367ull, 5},
    {34359738368ull, 6},
    {4398046511103ull, 6},
    {4398046511104ull, 7},
    {562949953421311ull, 7},
    {562949953421312ull, 8},
    {72057594037927935ull, 8},
    {72057594037927936ull, 9},
    {UINT64_MAX, 9},
};

TEST(AlphaByte64, EveryBoundaryTakesItsLengthAndComesBack)
{
    for (const LengthCase &c : kBoundaries) {
        SCOPED_TRACE(c.value);
        const Bytes code = encode64(c.value);
        ASSERT_EQ(code.size(), c.length64);
        EXPECT_EQ(code_length_alpha_byte_64(code[0]), c.length64);
        uint64_t back = 0;
        EXPECT_EQ(decompress_one_long_alpha_byte_64(&back, code.data()), c.length64);
        EXPECT_EQ(back, c.value);
        // The plain names are the 64-bit coding.
        unsigned char plain[ALPHA_BYTE_MAX_64];
        EXPECT_EQ(compress_one_long_alpha_byte(plain, c.value), c.length64);
        EXPECT_EQ(Bytes(plain, plain + c.length64), code);
        EXPECT_EQ(decompress_one_long_alpha_byte(&back, plain), c.length64);
        EXPECT_EQ(back, c.value);
    }
}

TEST(AlphaByte64, ExamplesHaveTheirExactBytes)
{
    const struct {
        uint64_t value;
        Bytes bytes;
    } cases[] = {
        {0, {0x00}},
        {127, {0x7F}},
        {128, {0x80, 0x80}},
        {300, {0x81, 0x2C}},
        {16384, {0xC0, 0x40, 0x00}},
        {1ull << 28, {0xF0, 0x10, 0x00, 0x00, 0x00}},
        {(1ull << 32) - 1, {0xF0, 0xFF, 0xFF, 0xFF, 0xFF}},
        {1ull << 32, {0xF1, 0x00, 0x00, 0x00, 0x00}},
        {1ull << 35, {0xF8, 0x08, 0x00, 0x00, 0x00, 0x00}},
        {UINT64_MAX, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(encode64(c.value), c.bytes);
    }
}

TEST(AlphaByte32, BoundariesTakeOneToFiveBytesAndMatchTheSizeFunction)
{
    const struct {
        uint32_t value;
        uint32_t length;
    } cases[] = {{0, 1},         {127, 1},        {128, 2},        {16383, 2},     {16384, 3},
                 {2097151, 3},   {2097152, 4},    {268435455, 4},  {268435456, 5}, {UINT32_MAX, 5}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        const Bytes code = encode32(c.value);
        EXPECT_EQ(code.size(), c.length);
        EXPECT_EQ(size_long_alpha_byte(c.value), c.length);
        EXPECT_EQ(code_length_alpha_byte_32(code[0]), c.length);
        uint32_t back = 0;
        EXPECT_EQ(decompress_one_long_alpha_byte_32(&back, code.data()), c.length);
        EXPECT_EQ(back, c.value);
        unsigned char same[ALPHA_BYTE_MAX_32];
        EXPECT_EQ(compress_one_long_alpha_byte_8_3_00(same, c.value), c.length);
        EXPECT_EQ(Bytes(same, same + c.length), code);
    }
}

// Below 2^32 both widths write the same bytes and read each other's output; the size
// function agrees with the encoder. Boundaries and their neighbours, then a random sample
// spread over every length.
TEST(AlphaByteWidths, AgreeOnEveryNumberBelowTwoToThe32)
{
    std::vector<uint32_t> values;
    for (uint32_t shift : {7u, 14u, 21u, 28u})
        for (int64_t d = -2; d <= 2; d++)
            values.push_back(static_cast<uint32_t>((int64_t{1} << shift) + d));
    values.push_back(0);
    values.push_back(UINT32_MAX);
    std::mt19937 random(12345);
    for (int i = 0; i < 20000; i++)
        values.push_back(static_cast<uint32_t>(random()) >> (random() % 32));
    for (uint32_t v : values) {
        SCOPED_TRACE(v);
        const Bytes a = encode64(v), b = encode32(v);
        ASSERT_EQ(a, b);
        ASSERT_EQ(size_long_alpha_byte(v), b.size());
        uint64_t wide = 0;
        uint32_t narrow = 0;
        ASSERT_EQ(decompress_one_long_alpha_byte_64(&wide, b.data()), b.size());
        ASSERT_EQ(decompress_one_long_alpha_byte_32(&narrow, a.data()), a.size());
        ASSERT_EQ(wide, v);
        ASSERT_EQ(narrow, v);
    }
}

TEST(AlphaByteWidths, ThirtyTwoBitDecoderIgnoresTheLowBitsOfAFiveByteHead)
{
    const unsigned char code[] = {0xF7, 0xFF, 0xFF, 0xFF, 0xFF};
    uint32_t narrow = 0;
    uint64_t wide = 0;
    EXPECT_EQ(decompress_one_long_alpha_byte_32(&narrow, code), 5u);
    EXPECT_EQ(narrow, UINT32_MAX);
    EXPECT_EQ(decompress_one_long_alpha_byte_64(&wide, code), 5u);
    EXPECT_EQ(wide, 34359738367ull);
    // Every head from 0xF0 up is the 5-byte form to the 32-bit decoder.
    for (unsigned head = 0xF0; head <= 0xFF; head++)
        EXPECT_EQ(code_length_alpha_byte_32(static_cast<unsigned char>(head)), 5u) << head;
}

TEST(AlphaByte20050105, ChoosesTheLengthFromTheWholeNumber)
{
    const struct {
        uint64_t value;
        Bytes bytes;
    } cases[] = {
        {300, {0x81, 0x2C}},
        {268435455, {0xEF, 0xFF, 0xFF, 0xFF}},
        {268435456, {0xF0, 0x10, 0x00, 0x00, 0x00}},
        // 2^32 + 5: five bytes although its low 32 bits alone would take one.
        {(1ull << 32) + 5, {0xF0, 0x00, 0x00, 0x00, 0x05}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        unsigned char out[ALPHA_BYTE_MAX_32] = {};
        const uint32_t n = compress_one_long_alpha_byte_20050105(out, c.value);
        EXPECT_EQ(Bytes(out, out + n), c.bytes);
    }
}

// ---------------------------------------------------------------- arrays

TEST(AlphaByteArrays, WriteFromTheFirstByteLeavingTheLengthToTheCaller)
{
    d_string *s = strdup_d_string("previous content that is long enough");
    const uint64_t length_before = s->length;
    const uint64_t values64[] = {0, 300, 1ull << 35, UINT64_MAX};
    const uint64_t n64 = compress_long_alpha_byte(s, values64, 4);
    EXPECT_EQ(n64, 1u + 2 + 6 + 9);
    EXPECT_EQ(s->length, length_before);
    EXPECT_GE(s->capacity, 9u * 4);
    Bytes expected;
    for (uint64_t v : values64) {
        const Bytes code = encode64(v);
        expected.insert(expected.end(), code.begin(), code.end());
    }
    EXPECT_EQ(Bytes(s->buff, s->buff + n64), expected);

    const uint32_t values32[] = {5, 128, 268435456};
    for (auto encode : {compress_long_alpha_byte_32, compress_long_alpha_byte_8_3_00, compress_long_alpha_byte_20040105}) {
        const uint64_t n32 = encode(s, values32, 3);
        EXPECT_EQ(n32, 1u + 2 + 5);
        EXPECT_EQ(Bytes(s->buff, s->buff + 3), (Bytes{0x05, 0x80, 0x80}));
    }
    free_d_string(s);
}

TEST(AlphaByteArrays, NoNumbersWriteAndReadNothing)
{
    d_string *s = init_d_string(4);
    EXPECT_EQ(compress_long_alpha_byte_64(s, nullptr, 0), 0u);
    EXPECT_EQ(compress_long_alpha_byte_32(s, nullptr, 0), 0u);
    EXPECT_EQ(s->length, 0u);
    free_d_string(s);

    dl_tab *t = init_dl_tab(1);
    const unsigned char nothing[1] = {0x85};
    EXPECT_EQ(decompress_alpha_byte(t, 0, nothing), 0u);
    EXPECT_EQ(decompress_alpha_byte_bounded(t, 0, nothing, nothing), 0u);
    EXPECT_EQ(t->size, 1u);
    free_dl_tab(t);
}

// A realistic list: mostly one-byte gaps,
// with every longer length scattered among them.
std::vector<uint32_t> sample_list(size_t n, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<uint32_t> values;
    for (size_t i = 0; i < n; i++) {
        const uint32_t r = random() % 100;
        if (r < 80)
            values.push_back(random() % 128);
        else if (r < 92)
            values.push_back(128 + random() % 16000);
        else if (r < 97)
            values.push_back(16384 + random() % 2000000);
        else if (r < 99)
            values.push_back(2097152 + random() % 200000000);
        else
            values.push_back(268435456u + random());
    }
    return values;
}

TEST(AlphaByteArrays, DecoderReadsBackWhatTheEncoderWroteGrowingTheTable)
{
    for (size_t n : {1u, 7u, 8u, 9u, 17u, 1000u}) {
        SCOPED_TRACE(n);
        const std::vector<uint32_t> values = sample_list(n, static_cast<uint32_t>(n));
        d_string *s = init_d_string(1);
        const uint64_t bytes = compress_long_alpha_byte_32(s, values.data(), static_cast<uint32_t>(n));
        const Bytes exact(s->buff, s->buff + bytes);   // nothing after the last code
        free_d_string(s);

        dl_tab *t = init_dl_tab(1);
        EXPECT_EQ(decompress_alpha_byte(t, static_cast<uint32_t>(n), exact.data()), bytes);
        ASSERT_GE(t->size, n);
        for (size_t i = 0; i < n; i++)
            ASSERT_EQ(static_cast<uint32_t>(t->values[i]), values[i]) << i;
        clear_dl_tab(t);
        EXPECT_EQ(decompress_alpha_byte_bounded(t, static_cast<uint32_t>(n), exact.data(), exact.data() + exact.size()),
                  bytes);
        for (size_t i = 0; i < n; i++)
            ASSERT_EQ(static_cast<uint32_t>(t->values[i]), values[i]) << i;
        free_dl_tab(t);
    }
}

// Five-byte codes with any head from 0xF0 to 0xFF, among enough numbers for the list
// decoders' fast path, read as the four bytes that follow the head.
TEST(AlphaByteArrays, ListDecodersIgnoreTheLowBitsOfEveryFiveByteHead)
{
    Bytes list;
    std::vector<uint32_t> expected;
    for (unsigned head = 0xF0; head <= 0xFF; head++) {
        const uint32_t v = 0x9ABCDE00u + head;
        list.insert(list.end(), {static_cast<unsigned char>(head), 0x9A, 0xBC, 0xDE, static_cast<unsigned char>(head)});
        list.push_back(0x05);   // a one-byte code between them
        expected.push_back(v);
        expected.push_back(5);
    }
    const auto n = static_cast<uint32_t>(expected.size());
    dl_tab *t = init_dl_tab(1);
    EXPECT_EQ(decompress_alpha_byte(t, n, list.data()), list.size());
    for (uint32_t i = 0; i < n; i++)
        ASSERT_EQ(static_cast<uint32_t>(t->values[i]), expected[i]) << i;
    clear_dl_tab(t);
    EXPECT_EQ(decompress_alpha_byte_bounded(t, n, list.data(), list.data() + list.size()), list.size());
    for (uint32_t i = 0; i < n; i++)
        ASSERT_EQ(static_cast<uint32_t>(t->values[i]), expected[i]) << i;
    free_dl_tab(t);
}

// The list decoders read sixteen bytes at a time while enough of the list is left; whatever
// the bytes, they must agree with decoding one number at a time and read the same length.
// Lists are cut to the exact bytes of their count codes in a buffer without slack, so the
// sanitizer sees any read past the list. Shapes: runs of one-byte codes of every length
// broken by one code of each longer length (long codes at every place of a sixteen-byte
// window, and windows of short codes only), posting-like gaps, and raw random bytes (any head, 0xF1-0xFF included).
enum ListShape { kRuns, kPostings, kRandomBytes, kOneAndTwoBytes };

Bytes shaped_bytes(ListShape shape, uint32_t count, std::mt19937 &random)
{
    Bytes bytes;
    if (shape == kRandomBytes) {
        bytes.resize(5ull * count);
        for (unsigned char &b : bytes)
            b = static_cast<unsigned char>(random());
        return bytes;
    }
    std::vector<uint32_t> values;
    if (shape == kPostings) {
        values = sample_list(count, static_cast<uint32_t>(random()));
    } else if (shape == kOneAndTwoBytes) {
        for (uint32_t i = 0; i < count; i++)   // every split of a window into short codes
            values.push_back(random() % 2 == 0 ? random() % 128 : 128 + random() % 16256);
    } else {
        static const uint32_t kLong[] = {200, 16383, 16384, 2097151, 2097152, 268435455, 268435456u, UINT32_MAX};
        for (uint32_t run = 0; values.size() < count; run = (run + 1) % 35) {
            for (uint32_t j = 0; j < run && values.size() < count; j++)
                values.push_back(random() % 128);
            values.push_back(kLong[random() % std::size(kLong)]);
        }
        values.resize(count);
    }
    d_string *s = init_d_string(1);
    const uint64_t n = compress_long_alpha_byte_32(s, values.data(), count);
    bytes.assign(s->buff, s->buff + n);
    free_d_string(s);
    return bytes;
}

struct EquivalenceCase {
    ListShape shape;
    uint32_t count;
};

class AlphaByteListEquivalence : public ::testing::TestWithParam<EquivalenceCase> {};

TEST_P(AlphaByteListEquivalence, ListDecodersAgreeWithTheSingleDecoder)
{
    const EquivalenceCase c = GetParam();
    std::mt19937 random(c.count * 3 + c.shape);
    for (int round = 0; round < 20; round++) {
        SCOPED_TRACE(round);
        const Bytes source = shaped_bytes(c.shape, c.count, random);
        std::vector<uint32_t> expected(c.count);
        uint64_t length = 0;
        for (uint32_t i = 0; i < c.count; i++)
            length += decompress_one_long_alpha_byte_32(&expected[i], source.data() + length);
        ASSERT_LE(length, source.size());
        auto *exact = static_cast<unsigned char *>(malloc(length));
        std::copy(source.begin(), source.begin() + static_cast<long>(length), exact);

        dl_tab *t = init_dl_tab(c.count);   // no spare entries to write past either
        EXPECT_EQ(decompress_alpha_byte(t, c.count, exact), length);
        for (uint32_t i = 0; i < c.count; i++)
            ASSERT_EQ(static_cast<uint32_t>(t->values[i]), expected[i]) << i;
        clear_dl_tab(t);
        EXPECT_EQ(decompress_alpha_byte_bounded(t, c.count, exact, exact + length), length);
        for (uint32_t i = 0; i < c.count; i++)
            ASSERT_EQ(static_cast<uint32_t>(t->values[i]), expected[i]) << i;
        free_dl_tab(t);
        free(exact);
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, AlphaByteListEquivalence,
                         ::testing::Values(EquivalenceCase{kRuns, 15}, EquivalenceCase{kRuns, 16},
                                           EquivalenceCase{kRuns, 17}, EquivalenceCase{kRuns, 23},
                                           EquivalenceCase{kRuns, 24}, EquivalenceCase{kRuns, 25},
                                           EquivalenceCase{kRuns, 33}, EquivalenceCase{kRuns, 41},
                                           EquivalenceCase{kRuns, 1000}, EquivalenceCase{kPostings, 16},
                                           EquivalenceCase{kPostings, 25}, EquivalenceCase{kPostings, 4096},
                                           EquivalenceCase{kRandomBytes, 16}, EquivalenceCase{kRandomBytes, 24},
                                           EquivalenceCase{kRandomBytes, 31},
                                           EquivalenceCase{kRandomBytes, 1000}, EquivalenceCase{kOneAndTwoBytes, 8},
                                           EquivalenceCase{kOneAndTwoBytes, 9}, EquivalenceCase{kOneAndTwoBytes, 17},
                                           EquivalenceCase{kOneAndTwoBytes, 1000}));

// The one-load decoder gives what the plain one gives, for every first byte (five-byte heads
// with their low bits set included), whatever bytes follow.
TEST(AlphaByteWide, SingleDecoderAgreesOnEveryFirstByte)
{
    std::mt19937 random(5);
    for (uint32_t first = 0; first < 256; first++)
        for (int round = 0; round < 20; round++) {
            unsigned char bytes[8] = {static_cast<unsigned char>(first)};
            for (int i = 1; i < 8; i++)
                bytes[i] = static_cast<unsigned char>(random());
            uint32_t plain = 0, wide = 0;
            const uint32_t n = decompress_one_long_alpha_byte_32(&plain, bytes);
            ASSERT_EQ(decompress_one_long_alpha_byte_32_wide(&wide, bytes), n) << first;
            ASSERT_EQ(wide, plain) << first;
        }
}

// Running sums of differences: the SSSE3 run decoder (where the CPU has it) followed by the
// one-load loop, and the one-load loop alone (the path without SSSE3), both against one
// plain decode at a time; each stops eight or sixteen bytes before the end it is given, so
// that on a buffer of the list's exact size the sanitizer sees any read past it.
TEST_P(AlphaByteListEquivalence, DifferenceDecodersAgreeWithTheSingleDecoder)
{
    const EquivalenceCase c = GetParam();
    std::mt19937 random(c.count * 7 + c.shape);
    for (int round = 0; round < 20; round++) {
        SCOPED_TRACE(round);
        const Bytes source = shaped_bytes(c.shape, c.count, random);
        std::vector<uint32_t> expected(c.count);
        uint64_t length = 0;
        uint32_t sum = 0;
        for (uint32_t i = 0; i < c.count; i++) {
            uint32_t step;
            length += decompress_one_long_alpha_byte_32(&step, source.data() + length);
            expected[i] = sum += step;
        }
        auto *exact = static_cast<unsigned char *>(malloc(length));
        std::copy(source.begin(), source.begin() + static_cast<long>(length), exact);
        for (bool with_runs : {true, false}) {
            SCOPED_TRACE(with_runs ? "run decoder" : "one-load loop only");
            std::vector<uint32_t> got(c.count);
            const unsigned char *p = exact;
            uint32_t running = 0;
            uint32_t i = with_runs ? decode_differences_run_alpha_byte_32(got.data(), c.count, &p, exact + length,
                                                                          &running)
                                   : 0;
            i = decode_differences_wide_alpha_byte_32(got.data(), i, c.count, &p, exact + length, &running);
            for (; i < c.count; i++) {
                uint32_t step;
                p += decompress_one_long_alpha_byte_32(&step, p);
                got[i] = running += step;
            }
            EXPECT_EQ(static_cast<uint64_t>(p - exact), length);
            ASSERT_EQ(got, expected);
        }
        free(exact);
    }
}

// Runs of differences of every length 0 to 40, each code 1 to 5 bytes wide (all widths
// mixed, or only one- and two-byte codes, where the SIMD windows do the work): the SIMD
// decoders (where the CPU has them: the padded one for any length, the run one for eight
// or more) and the plain path (the one-load loop, then the checked single decoder) give the
// same numbers and stop at the same byte, on every truncation of the list and on the whole
// list followed by other bytes; so do the posting form from 0, dispatched and plain.
// Buffers and tables are sized exactly (the padded table with its seven of scratch), so the
// sanitizer sees any read past the bytes given or any write past the room promised.
TEST(AlphaByteRuns, SimdAndPlainPathsAgreeOnEveryLengthWidthAndTruncation)
{
    enum Path { kPlain, kRuns, kPadded, kReadPadded, kReadPaddedPlain };
    std::mt19937 random(41);
    for (uint32_t count = 0; count <= 40; count++)
        for (int round = 0; round < 12; round++) {
            SCOPED_TRACE(count * 100 + round);
            const uint32_t widest = round % 3 == 0 ? 2 : 5;
            std::vector<uint32_t> sums(count);
            Bytes whole;
            std::vector<uint64_t> ends;   // the byte after each code
            uint32_t sum = 0;
            for (uint32_t i = 0; i < count; i++) {
                const uint32_t width = 1 + random() % widest;
                const uint32_t low = width == 1 ? 0 : 1u << (7 * (width - 1));
                const uint32_t span = width == 5 ? 0xFFFFFFFFu - low : (1u << (7 * width)) - low;
                const uint32_t step = low + static_cast<uint32_t>(random() % span);
                const Bytes code = encode32(step);
                ASSERT_EQ(code.size(), width);
                whole.insert(whole.end(), code.begin(), code.end());
                ends.push_back(whole.size());
                sums[i] = sum += step;
            }
            // Every cut of the list, then the whole list followed by other bytes (as positions
            // are in a posting), which no decoder may take for numbers.
            for (uint64_t cut = 0; cut <= whole.size() + 3; cut++) {
                const uint64_t tail = cut <= whole.size() ? 0 : 8 * (cut - whole.size()) + random() % 8;
                const uint64_t size = std::min<uint64_t>(cut, whole.size()) + tail;
                const auto whole_codes = static_cast<uint32_t>(std::upper_bound(ends.begin(), ends.end(), cut) - ends.begin());
                auto *bytes = static_cast<unsigned char *>(malloc(size == 0 ? 1 : size));
                std::copy(whole.begin(), whole.begin() + static_cast<long>(size - tail), bytes);
                for (uint64_t k = size - tail; k < size; k++)
                    bytes[k] = static_cast<unsigned char>(random());
                const unsigned char *end = bytes + size;
                for (Path path : {kPlain, kRuns, kPadded, kReadPadded, kReadPaddedPlain}) {
                    SCOPED_TRACE(path);
                    std::vector<uint32_t> got(path == kPlain || path == kRuns ? count : count + 7);
                    const unsigned char *p = bytes;
                    if (path == kReadPadded || path == kReadPaddedPlain) {
                        // From 0, the form of a posting's positions: the numbers cut by end stay unset.
                        p = path == kReadPadded ? read_differences_padded_alpha_byte_32(bytes, count, got.data(), end)
                                                : read_differences_padded_plain_alpha_byte_32(bytes, count,
                                                                                              got.data(), end);
                        ASSERT_EQ(static_cast<uint64_t>(p - bytes), whole_codes == 0 ? 0 : ends[whole_codes - 1]);
                        ASSERT_TRUE(std::equal(sums.begin(), sums.begin() + whole_codes, got.begin()));
                        continue;
                    }
                    uint32_t running = 0;
                    uint32_t i = path == kRuns     ? decode_differences_run_alpha_byte_32(got.data(), count, &p, end, &running)
                                 : path == kPadded ? decode_differences_padded_alpha_byte_32(got.data(), count, &p, end, &running)
                                                   : 0;
                    ASSERT_LE(i, whole_codes);
                    if (path == kRuns && count < 8) {
                        ASSERT_EQ(i, 0u);
                    }
                    i = decode_differences_wide_alpha_byte_32(got.data(), i, count, &p, end, &running);
                    for (uint32_t n; i < count; i++, p += n) {
                        uint32_t step;
                        n = decompress_one_long_alpha_byte_32_bounded(&step, p, end);
                        if (n == 0)
                            break;
                        got[i] = running += step;
                    }
                    ASSERT_EQ(i, whole_codes);
                    ASSERT_EQ(static_cast<uint64_t>(p - bytes), i == 0 ? 0 : ends[i - 1]);
                    ASSERT_EQ(running, i == 0 ? 0 : sums[i - 1]);
                    ASSERT_TRUE(std::equal(sums.begin(), sums.begin() + i, got.begin()));
                }
                free(bytes);
            }
        }
}

// Cutting a list at every length: the bounded list decoder reports the truncation and the
// bounded single decoders give 0 at the cut, never touching the byte past it.
TEST(AlphaByteBounded, EveryTruncationIsReportedWithoutReadingPastTheEnd)
{
    const std::vector<uint32_t> values = sample_list(40, 7);
    d_string *s = init_d_string(1);
    const uint64_t bytes = compress_long_alpha_byte_32(s, values.data(), 40);
    const Bytes whole(s->buff, s->buff + bytes);
    free_d_string(s);

    for (uint64_t cut = 0; cut < bytes; cut++) {
        SCOPED_TRACE(cut);
        Bytes prefix(whole.begin(), whole.begin() + static_cast<long>(cut));
        auto *exact = static_cast<unsigned char *>(malloc(cut == 0 ? 1 : cut));   // no slack after the cut
        std::copy(prefix.begin(), prefix.end(), exact);
        qv_test::ErrorRecorder errors;
        dl_tab *t = init_dl_tab(1);
        EXPECT_EQ(decompress_alpha_byte_bounded(t, 40, exact, exact + cut), 0u);
        ASSERT_EQ(qv_test::ErrorRecorder::raised().size(), 1u);
        EXPECT_EQ(qv_test::ErrorRecorder::raised()[0].text.rfind("Truncated number list: 40 numbers announced", 0), 0u);
        free_dl_tab(t);

        // Walking number by number stops at the cut.
        const unsigned char *p = exact, *end = exact + cut;
        uint32_t decoded = 0, v;
        while (uint32_t n = decompress_one_long_alpha_byte_32_bounded(&v, p, end)) {
            p += n;
            decoded++;
        }
        EXPECT_LT(decoded, 40u);
        free(exact);
    }
}

TEST(AlphaByteBounded, SingleDecodersRefuseACodeThatRunsPastTheEnd)
{
    for (const LengthCase &c : kBoundaries) {
        SCOPED_TRACE(c.value);
        const Bytes code = encode64(c.value);
        for (size_t have = 0; have <= code.size(); have++) {
            auto *exact = static_cast<unsigned char *>(malloc(have == 0 ? 1 : have));
            std::copy(code.begin(), code.begin() + static_cast<long>(have), exact);
            uint64_t v = 12345;
            const uint32_t n = decompress_one_long_alpha_byte_64_bounded(&v, exact, exact + have);
            if (have < code.size()) {
                EXPECT_EQ(n, 0u);
                EXPECT_EQ(v, 12345u);   // nothing stored
            } else {
                EXPECT_EQ(n, code.size());
                EXPECT_EQ(v, c.value);
            }
            free(exact);
        }
    }
}

// Heads 0xF8 to 0xFF begin codes of 6 to 9 bytes in the 64-bit coding but are the 5-byte
// form to every 32-bit decoder, bounded ones included: a buffer holding just those five
// bytes reads whole in 32 bits and is refused in 64.
TEST(AlphaByteBounded, HeadsFromF8AreFiveByteCodesInThirtyTwoBits)
{
    for (unsigned head = 0xF8; head <= 0xFF; head++) {
        SCOPED_TRACE(head);
        const unsigned char code[] = {static_cast<unsigned char>(head), 0x12, 0x34, 0x56, 0x78};
        auto *exact = static_cast<unsigned char *>(malloc(sizeof code));   // no slack after the code
        std::copy(std::begin(code), std::end(code), exact);
        uint32_t narrow = 0;
        EXPECT_EQ(decompress_one_long_alpha_byte_32(&narrow, exact), 5u);
        EXPECT_EQ(narrow, 0x12345678u);
        narrow = 0;
        EXPECT_EQ(decompress_one_long_alpha_byte_32_bounded(&narrow, exact, exact + 5), 5u);
        EXPECT_EQ(narrow, 0x12345678u);
        EXPECT_EQ(decompress_one_long_alpha_byte_32_bounded(&narrow, exact, exact + 4), 0u);
        uint64_t wide = 7;
        EXPECT_EQ(code_length_alpha_byte_64(static_cast<unsigned char>(head)), head < 0xFC ? 6u : head < 0xFE ? 7u : head < 0xFF ? 8u : 9u);
        EXPECT_EQ(decompress_one_long_alpha_byte_64_bounded(&wide, exact, exact + 5), 0u);
        EXPECT_EQ(wide, 7u);
        dl_tab *t = init_dl_tab(1);
        EXPECT_EQ(decompress_alpha_byte_bounded(t, 1, exact, exact + 5), 5u);
        EXPECT_EQ(static_cast<uint32_t>(t->values[0]), 0x12345678u);
        free_dl_tab(t);
        free(exact);
    }
}

// Codes of the longest length fill the room the encoders make but for one byte, the place
// of the terminator a caller writes after setting the length.
TEST(AlphaByteArrays, EncodersLeaveOneByteAfterTheLongestCodes)
{
    for (uint32_t n : {1u, 2u, 7u, 64u}) {
        SCOPED_TRACE(n);
        const std::vector<uint32_t> narrow(n, UINT32_MAX);
        const std::vector<uint64_t> wide(n, UINT64_MAX);
        d_string *s = init_d_string(1);
        const uint64_t bytes32 = compress_long_alpha_byte_32(s, narrow.data(), n);
        EXPECT_EQ(bytes32, 5u * n);
        EXPECT_GE(s->capacity, bytes32 + 1);
        s->buff[bytes32] = '\0';
        free_d_string(s);
        s = init_d_string(1);
        const uint64_t bytes64 = compress_long_alpha_byte_64(s, wide.data(), n);
        EXPECT_EQ(bytes64, 9u * n);
        EXPECT_GE(s->capacity, bytes64 + 1);
        s->buff[bytes64] = '\0';
        s->length = bytes64;   // a caller taking the codes as the string's content
        EXPECT_EQ(s->buff[s->length], '\0');
        free_d_string(s);
    }
}

TEST(AlphaByteArrays, GrowthFailureWritesAndDecodesNothing)
{
    const uint32_t values[] = {1, 2, 3};
    const unsigned char codes[] = {1, 2, 3};
    for (uint64_t nth = 1;; nth++) {
        d_string *s = init_d_string(1);
        dl_tab *t = init_dl_tab(1);
        uint64_t written, read;
        bool failed;
        {
            qv_test::FailNthAllocation fail(nth);
            written = compress_long_alpha_byte_32(s, values, 3);
            read = decompress_alpha_byte(t, 3, codes);
            failed = fail.failed();
        }
        if (!failed) {
            EXPECT_EQ(written, 3u);
            EXPECT_EQ(read, 3u);
        } else {
            EXPECT_TRUE(written == 0 || written == 3);
            EXPECT_TRUE(read == 0 || read == 3);
        }
        free_d_string(s);
        free_dl_tab(t);
        if (!failed)
            break;
    }
}

}  // namespace
