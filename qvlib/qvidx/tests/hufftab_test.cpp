/*
 * Builds Huffman tables from short lists of 32-bit integers, codes values with them and compares
 * what comes back, in memory and through files. The usual path is built, then coded, then decoded:
 * decoding needs the table that did the coding, or one read back from its stream. Tables small
 * enough to work out by hand are checked against exact bytes, while kSkewed serves where codes of
 * several lengths are wanted. Other tests pass in damaged tables, refused writes and a pipe as
 * input, and expect a failure result.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <unistd.h>

#include "qvidx/qv_index/hufftab.h"
#include "qvstd/d_string.h"
#include "qvstd/file_cookies.h"
#include "qvtest/qv_test_support.h"

using qv_test::le32;

namespace {

struct TableDeleter {
    void operator()(hufftab *t) const { rm_hufftab(t); }
};
using Table = std::unique_ptr<hufftab, TableDeleter>;

// A failed build is reported with EXPECT because the ASSERT macros return without a value, which a
// function returning a Table does not allow.
Table built(const std::vector<int32_t> &values)
{
    Table t(init_hufftab(8));
    EXPECT_EQ(build_values_hufftab(t.get(), values.data(), values.size()), 1);
    return t;
}

// The bytes are taken by out->length rather than up to a terminator, since a coding may contain
// zero bytes. The caller gets a copy, so the d_string can be freed here.
std::string coded(const hufftab *t, const std::vector<int32_t> &values, uint32_t *length = nullptr)
{
    d_string *out = init_d_string(4);
    const uint32_t n = compress_long_buff_hufftab(out, values.data(), values.size(), t);
    if (length != nullptr)
        *length = n;
    std::string bytes(out->buff, out->length);
    free_d_string(out);
    return bytes;
}

std::vector<int32_t> decoded(const hufftab *t, const std::string &bytes, uint32_t max_out)
{
    std::vector<int32_t> out(max_out);
    const uint32_t n = decompress_long_buff_hufftab(out.data(), max_out,
                                                    reinterpret_cast<const unsigned char *>(bytes.data()),
                                                    static_cast<uint32_t>(bytes.size()), t);
    out.resize(n);
    return out;
}

std::string ints(const std::vector<int32_t> &values)
{
    std::string s;
    for (int32_t v : values)
        s += le32(v);
    return s;
}

// Twenty values of six symbols: 7 nine times, 3 five times, -9 and 0 twice, 42 and 100000 once.
// Summing the merged weights, 2 + 4 + 6 + 11 + 20, gives a coding of 43 bits, which is more than
// one 32-bit word and ends inside a byte.
const std::vector<int32_t> kSkewed = {7, 7, 7, 7, 7, 7, 7, 7, 3, 3, 3, 3, -9, -9, 42, 100000, 7, 3, 0, 0};

}  // namespace

TEST(HufftabTest, FourValuesOfTwoSymbolsCodeIntoOneByte)
{
    Table t = built({5, 5, 5, 7});
    ASSERT_EQ(t->nb_symbols, 2u);
    EXPECT_EQ(t->symbols[0], 5);
    EXPECT_EQ(t->symbols[1], 7);
    EXPECT_EQ(t->lengths[0], 1u);
    EXPECT_EQ(t->lengths[1], 1u);
    EXPECT_EQ(t->codes[0], 0u);
    EXPECT_EQ(t->codes[1], 1u);
    EXPECT_EQ(t->firstcode[1], 0u);
    EXPECT_EQ(t->numl[1], 2u);
    uint32_t length = 0;
    EXPECT_EQ(coded(t.get(), {5, 5, 5, 7}, &length), std::string(1, '\x10'));
    EXPECT_EQ(length, 1u);
    // There is room for ten values, yet four come back: the fill bits after 0001 are not returned
    // as further 5s.
    EXPECT_EQ(decoded(t.get(), "\x10", 10), (std::vector<int32_t>{5, 5, 5, 7}));
}

TEST(HufftabTest, TheMostFrequentValueGetsTheShortestCode)
{
    // The weights are 1, 1 and 2. Joining 1 and 2 makes a node of weight 2, which meets 3 at the
    // root, so 3 lies one step down and the others two.
    Table t = built({1, 2, 3, 3});
    EXPECT_EQ(t->lengths[0], 2u);
    EXPECT_EQ(t->lengths[1], 2u);
    EXPECT_EQ(t->lengths[2], 1u);
    EXPECT_EQ(t->max_length, 2u);
}

TEST(HufftabTest, CodesEndingOnAByteBoundaryGetAWholeZeroByte)
{
    // Four 2-bit symbols: eight values fill exactly 16 bits.
    const std::vector<int32_t> values = {1, 2, 3, 4, 4, 3, 2, 1};
    Table t = built(values);
    uint32_t length = 0;
    const std::string bytes = coded(t.get(), values, &length);
    // Sixteen bits fill two bytes, and the third is a zero byte added because no fill bits are
    // left over. The older coder below stops at two.
    ASSERT_EQ(length, 3u);
    EXPECT_EQ(bytes[2], '\0');
    EXPECT_EQ(decoded(t.get(), bytes, values.size()), values);
    d_string *out = init_d_string(4);
    EXPECT_EQ(compress_long_buff_hufftab_old(out, values.data(), values.size(), t.get()), 2u);
    free_d_string(out);
}

TEST(HufftabTest, SkewedValuesRoundTripAndALoneValueStillDecodes)
{
    Table t = built(kSkewed);
    EXPECT_EQ(decoded(t.get(), coded(t.get(), kSkewed), kSkewed.size()), kSkewed);
    Table lone = built({9, 9, 9});
    EXPECT_EQ(lone->max_length, 1u);
    EXPECT_EQ(decoded(lone.get(), coded(lone.get(), {9, 9, 9}), 3), (std::vector<int32_t>{9, 9, 9}));
}

TEST(HufftabTest, AValueOutsideTheTableIsRefused)
{
    Table t = built({1, 2});
    qv_test::ErrorRecorder errors;
    // The value 1 has a code, so the refusal comes after coding has begun; the empty result shows
    // that no partial output is left.
    EXPECT_EQ(coded(t.get(), {1, 5}), "");
    EXPECT_EQ(errors.last(), "Value 5 has no Huffman code.");
}

TEST(HufftabTest, BuildingFromAFileClearsItsEndAndCountsEveryValue)
{
    FILE *f = qv_test::stream_of(ints(kSkewed));
    Table t(init_hufftab(1));   // grows past its first capacity
    ASSERT_EQ(build_hufftab(f, t.get()), 1);
    EXPECT_EQ(t->nb_values, kSkewed.size());
    EXPECT_EQ(t->nb_symbols, 6u);
    // Reading past the end sets the flag that feof reports, so 0 here means that build_hufftab
    // cleared it after counting.
    EXPECT_EQ(feof(f), 0);
    p_fclose(f);
}

TEST(HufftabTest, TheTableStreamIsExactAndReadsBackForDecoding)
{
    Table t = built({5, 5, 5, 7});
    // Eleven words: 4 values, 2 symbols, the symbols 5 and 7, max_length 1, four words for the
    // lengths 0 and 1 (the 2 is numl[1]), and last the symbol indexes 0 and 1.
    const std::string golden = le32(4) + le32(2) + le32(5) + le32(7) + le32(1) + le32(0) + le32(0) + le32(0) +
                               le32(2) + le32(0) + le32(1);
    const std::string bytes = qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_hufftab(f, t.get()), 1); });
    EXPECT_EQ(bytes, golden);

    Table skew = built(kSkewed);
    const std::string stream = qv_test::bytes_written_by([&](FILE *f) { write_hufftab(f, skew.get()); });
    Table back(qv_test::read_from_bytes(stream, read_hufftab));
    ASSERT_NE(back, nullptr);
    // A table read from a stream has no codes and serves for decoding only, so the coding below is
    // done with skew.
    EXPECT_EQ(back->codes, nullptr);
    EXPECT_EQ(decoded(back.get(), coded(skew.get(), kSkewed), kSkewed.size()), kSkewed);
}

TEST(HufftabTest, CutAndForgedTablesAreRefused)
{
    Table skew = built(kSkewed);
    const std::string stream = qv_test::bytes_written_by([&](FILE *f) { write_hufftab(f, skew.get()); });
    qv_test::ErrorRecorder errors;
    // Tries every prefix, from the empty stream to one byte short of the whole. Taking the count
    // before the read keeps an error from an earlier cut from passing for this one.
    for (size_t cut = 0; cut < stream.size(); cut++) {
        const size_t before = errors.count();
        EXPECT_EQ(qv_test::read_from_bytes(stream.substr(0, cut), read_hufftab), nullptr) << cut;
        EXPECT_GT(errors.count(), before) << cut;
    }
    // The tables follow the layout of write_hufftab and break it in one place: 0x7fffffff symbols
    // announced with none following, a max_length of 60, two codes of length 1 in a table of one
    // symbol, and symbol index 9 where there are two symbols.
    const struct {
        const char *name;
        std::string bytes;
        const char *error;
    } cases[] = {
        {"huge symbol count", le32(4) + le32(0x7fffffff), "Truncated Huffman table"},
        {"too long codes", le32(1) + le32(1) + le32(3) + le32(60), "Corrupt Huffman table."},
        {"counts off",
         le32(1) + le32(1) + le32(3) + le32(1) + le32(0) + le32(0) + le32(0) + le32(2) + le32(0) + le32(0),
         "Corrupt Huffman table."},
        {"symbol out of range",
         le32(1) + le32(2) + le32(3) + le32(4) + le32(1) + le32(0) + le32(0) + le32(0) + le32(2) + le32(0) + le32(9),
         "Corrupt Huffman table."},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(qv_test::read_from_bytes(c.bytes, read_hufftab), nullptr) << c.name;
        EXPECT_NE(errors.last().find(c.error), std::string::npos) << c.name << ": " << errors.last();
    }
}

TEST(HufftabTest, WritersReportAFullDevice)
{
    if (!qv_test::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full here";
    Table t = built(kSkewed);
    FILE *full = fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    // The device accepts the open and refuses the data. A table this small fits into a usual stdio
    // buffer, so the error appears at the flush, and the writer must flush before it can return 0.
    EXPECT_EQ(write_hufftab(full, t.get()), 0);
    fclose(full);
    FILE *in = qv_test::stream_of(ints(kSkewed));
    full = fopen("/dev/full", "wb");
    EXPECT_EQ(compress_long_file_hufftab(full, in), 0);
    fclose(full);
    p_fclose(in);
}

TEST(HufftabTest, TheFileCoderRoundTripsChunksWithoutFillValues)
{
    // Past one chunk, with a final chunk whose fill bits would decode as the zero-code value.
    std::vector<int32_t> values;
    for (uint32_t i = 0; i < HUFFTAB_FILE_CHUNK + 5; i++)
        values.push_back(i % 3 == 0 ? 11 : static_cast<int32_t>(i % 7));
    FILE *in = qv_test::stream_of(ints(values));
    FILE *packed = tmpfile();
    ASSERT_EQ(compress_long_file_hufftab(packed, in), 1);
    rewind(packed);
    FILE *out = tmpfile();
    ASSERT_EQ(decompress_long_file_hufftab(out, packed), 1);
    EXPECT_EQ(qv_test::bytes_of_stream(out), ints(values));

    // A cut coded file is an error, not short output reported as success.
    const std::string whole = qv_test::bytes_of_stream(packed);
    FILE *cut = qv_test::stream_of(whole.substr(0, whole.size() - 10));
    FILE *sink = tmpfile();
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(decompress_long_file_hufftab(sink, cut), 0);
    EXPECT_EQ(errors.last(), "Truncated Huffman-coded file.");
    for (FILE *f : {in, packed, out, cut, sink})
        p_fclose(f);
}

TEST(HufftabTest, CheckHeapReportsTheFirstHeavierParent)
{
    // n = 2: positions 3 and 4 hold the weights.
    const uint64_t ordered[] = {0, 3, 4, 1, 2};
    const uint64_t wrong[] = {0, 4, 3, 1, 2};
    const std::string good = qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(check_heap(f, ordered, 2), 1); });
    EXPECT_EQ(good, "check heap\n");
    qv_test::ErrorRecorder errors;
    const std::string bad = qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(check_heap(f, wrong, 2), 0); });
    EXPECT_EQ(bad, "check heap\ncheck heap: n=2 i=1 root=2 left=1\n");
    EXPECT_EQ(errors.last(), "Huffman heap out of order.");
    EXPECT_EQ(qv_test::bytes_written_by([&](FILE *f) { print_heap(f, ordered, 2); }), "1:3=1\n2:4=2\n");
}

TEST(HufftabTest, TheWordStreamFillsWordsFromTheTopAndRoundTrips)
{
    Table t = built({5, 5, 5, 7});
    FILE *in = qv_test::stream_of(ints({5, 5, 5, 7}));
    const std::string words =
        qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(compress_hufftab(f, in, t.get()), 1); });
    // The first code bit goes to the highest bit of the word: 0001 and 28 fill bits make
    // 0x10000000, stored low byte first.
    EXPECT_EQ(words, le32(0x10000000));
    p_fclose(in);

    // The fill bits would decode as 5s: the value count of the table ends the stream.
    FILE *coded = qv_test::stream_of(words);
    const std::string values =
        qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(huffman_ulong_file_decompress(f, coded, t.get()), 1); });
    EXPECT_EQ(values, ints({5, 5, 5, 7}));
    p_fclose(coded);

    FILE *bits = qv_test::stream_of(le32(static_cast<int32_t>(0xA0000000u)));
    hufftab_bit_reader reader;
    init_hufftab_bit_reader(&reader, bits);
    EXPECT_EQ(nextinputbit(&reader), 1);
    EXPECT_EQ(nextinputbit(&reader), 0);
    EXPECT_EQ(nextinputbit(&reader), 1);
    // 0xA0000000 is 1010 and 28 more zeros. Three bits are already read, so 29 zeros remain, and
    // the 33rd call returns -1 for the end.
    for (int i = 3; i < 32; i++)
        EXPECT_EQ(nextinputbit(&reader), 0);
    EXPECT_EQ(nextinputbit(&reader), -1);
    p_fclose(bits);

    // The older whole-file form, over more than one word and codes of several lengths.
    FILE *plain = qv_test::stream_of(ints(kSkewed));
    FILE *packed = tmpfile();
    // The older coder takes the input first and the output second, the reverse of
    // compress_long_file_hufftab.
    ASSERT_EQ(compress_long_file_hufftab_old(plain, packed), 1);
    rewind(packed);
    EXPECT_EQ(qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(decompress_long_file_hufftab_old(f, packed), 1); }),
              ints(kSkewed));
    p_fclose(plain);
    p_fclose(packed);
}

TEST(HufftabTest, WritersFailAtEveryRefusedWrite)
{
    Table t = built(kSkewed);
    const std::string table = qv_test::run_write_failure_loop([&](FILE *f) { return write_hufftab(f, t.get()) == 1; });
    EXPECT_FALSE(table.empty());
    const std::string values = ints(kSkewed);
    // Opens a new input stream for each attempt, because the coder before it has already moved
    // through the old one.
    const auto file_coder = [&](auto coder) {
        return qv_test::run_write_failure_loop([&](FILE *f) {
            FILE *in = qv_test::stream_of(values);
            const bool ok = coder(f, in);
            p_fclose(in);
            return ok;
        });
    };
    EXPECT_FALSE(file_coder([](FILE *f, FILE *in) { return compress_long_file_hufftab(f, in) == 1; }).empty());
    EXPECT_FALSE(file_coder([](FILE *f, FILE *in) { return compress_long_file_hufftab_old(in, f) == 1; }).empty());
    EXPECT_FALSE(
        file_coder([&](FILE *f, FILE *in) { return compress_hufftab(f, in, t.get()) == 1; }).empty());
}

TEST(HufftabTest, FileCodersRefuseAnInputThatCannotGoBack)
{
    // The file coders read their input twice: a pipe cannot be, and says so.
    for (int old = 0; old < 2; old++) {
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        // With the write end closed, a read meets the end of the pipe at once instead of waiting
        // for data.
        close(ends[1]);
        FILE *in = fdopen(ends[0], "rb");
        ASSERT_NE(in, nullptr);
        FILE *out = tmpfile();
        ASSERT_NE(out, nullptr);
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(old != 0 ? compress_long_file_hufftab_old(in, out) : compress_long_file_hufftab(out, in), 0);
        EXPECT_EQ(errors.last(), "Huffman-coded input cannot be read again from its start.") << old;
        fclose(out);
        fclose(in);
    }
}
