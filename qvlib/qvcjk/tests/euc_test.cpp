// The EUC table: built from glibc's EUC-JP charmap it converts every JIS X 0208 code both
// ways as iconv does; strings, single characters and files convert in either byte order; its
// file has the stated bytes, reads back the same and refuses damaged input.
#include <iconv.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvcjk/euc/euc.h"
#include "qvcjk/tests/euc_charmap_support.h"
#include "qvtest/qv_test_support.h"

namespace {

// Runs the EUC table through strings, single characters, whole files and its own saved form, with
// glibc's iconv as an independent judge of the mappings. The EucTest cases share one table built
// from the full charmap and only read it, while the EucTable cases build small tables of their own
// and release them. Text goes in through in-memory streams and written bytes come back as strings,
// so each check compares plain byte sequences. Since a code the table lacks passes through
// unchanged, several checks must also tell a real hit from a miss.
euc_table *build_from_text(const std::string &text)
{
    return qv_test::read_from_bytes(text, build_euc_table);
}

// The whole file form of a table.
std::string file_bytes(const euc_table *table)
{
    // The check sits inside the callback, so a failed write is reported here and the caller still
    // gets whatever bytes were written.
    return qv_test::bytes_written_by([&](FILE *file) { EXPECT_EQ(write_euc_table(file, table), 1); });
}

euc_table *read_from_bytes(const std::string &bytes)
{
    return qv_test::read_from_bytes(bytes, read_euc_table);
}

// What a file converter writes for the input bytes; it must succeed.
template <class Convert>
std::string converted(const std::string &input, Convert convert)
{
    // The input stream must stay open until bytes_written_by has returned, since the callback
    // reads from it.
    FILE *in = qv_test::stream_of(input);
    const std::string out = qv_test::bytes_written_by([&](FILE *file) { EXPECT_EQ(convert(file, in), 1); });
    fclose(in);
    return out;
}

// iconv of bytes between two encodings; empty when iconv refuses.
std::string iconv_bytes(iconv_t cd, const std::string &in)
{
    // Sixteen bytes are ample because callers pass one character at a time. Longer input that
    // overran the buffer would also make iconv return -1 and so give an empty string.
    char out[16];
    char *source = const_cast<char *>(in.data());
    size_t left = in.size();
    char *target = out;
    size_t room = sizeof out;
    // A call with null buffers puts the descriptor back in its initial state, so a refused
    // character cannot influence the next one converted with the same descriptor.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &source, &left, &target, &room) == static_cast<size_t>(-1))
        return {};
    // iconv lowers room by each byte it writes, so the difference is the output length. The
    // explicit length also keeps zero bytes, as in 00 D7 for U+00D7.
    return std::string(out, sizeof out - room);
}

// Both members are static because the suite-level setup is static and the charmap is read only
// once. It also lets the lambdas in the tests name table_ without capturing anything. No test may
// change either member, or the later ones would see the change.
class EucTest : public testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        pairs_ = new std::vector<euc_test::euc_pair>(euc_test::jis0208_pairs());
        // Needs pairs_ to be filled first, as the text table is generated from it.
        table_ = build_from_text(euc_test::jis0208_table_text(*pairs_));
    }
    static void TearDownTestSuite()
    {
        rm_euc_table(table_);
        delete pairs_;
    }
    static std::vector<euc_test::euc_pair> *pairs_;
    static euc_table *table_;
};

std::vector<euc_test::euc_pair> *EucTest::pairs_ = nullptr;
euc_table *EucTest::table_ = nullptr;

TEST_F(EucTest, EveryCodeOfTheCharmapConvertsBothWaysAsIconvDoes)
{
    // Without the charmap the pair list is empty and the loop below would pass without comparing
    // anything. This bound stops the test instead.
    ASSERT_GT(pairs_->size(), 6800u) << "glibc's EUC-JP charmap is missing";
    ASSERT_LE(pairs_->size(), EUC_TABLE_PAIRS);
    ASSERT_NE(table_, nullptr);
    // The BE form fixes the high byte first and writes no byte order mark, so each result can be
    // compared directly with the two-byte strings built in the loop.
    iconv_t to_ucs2 = iconv_open("UCS-2BE", "EUC-JP");
    iconv_t to_euc = iconv_open("EUC-JP", "UCS-2BE");
    ASSERT_NE(to_ucs2, reinterpret_cast<iconv_t>(-1));
    ASSERT_NE(to_euc, reinterpret_cast<iconv_t>(-1));
    for (const euc_test::euc_pair &p : *pairs_) {
        SCOPED_TRACE(p.euc);
        // The brace form makes a string of exactly two chars, high byte first, whatever their
        // values. 0xA4A2 gives A4 A2.
        const std::string euc{static_cast<char>(p.euc >> 8), static_cast<char>(p.euc & 0xFF)};
        const std::string ucs2{static_cast<char>(p.unicode >> 8), static_cast<char>(p.unicode & 0xFF)};
        // The table is checked against the charmap here and iconv against the same pair below, so
        // a failure shows which of the two disagrees.
        EXPECT_EQ(euc2uni(p.euc, table_), p.unicode);
        EXPECT_EQ(uni2euc(p.unicode, table_), p.euc);
        EXPECT_EQ(iconv_bytes(to_ucs2, euc), ucs2);
        EXPECT_EQ(iconv_bytes(to_euc, ucs2), euc);
    }
    iconv_close(to_ucs2);
    iconv_close(to_euc);
}

// Every code in one file, with ASCII between, converts as iconv converts the whole text.
TEST_F(EucTest, WholeFilesConvertAsIconvDoes)
{
    std::string euc;
    for (const euc_test::euc_pair &p : *pairs_) {
        euc += static_cast<char>(p.euc >> 8);
        euc += static_cast<char>(p.euc & 0xFF);
        // Second bytes run from A1 to FE, and only C0 has its low six bits clear. ASCII therefore
        // follows each code ending in C0, which makes the converter switch between one-byte and
        // two-byte characters many times.
        if ((p.euc & 0x3F) == 0)
            euc += "a\n";
    }
    iconv_t cd = iconv_open("UCS-2BE", "EUC-JP");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    // No input byte yields more than two output bytes: an ASCII byte becomes one two-byte unit and
    // an EUC pair becomes one unit as well. Twice the input length is thus enough, and the unused
    // tail is cut off after the conversion.
    std::string want(2 * euc.size(), '\0');
    char *source = euc.data();
    size_t left = euc.size();
    char *target = want.data();
    size_t room = want.size();
    ASSERT_NE(iconv(cd, &source, &left, &target, &room), static_cast<size_t>(-1));
    want.resize(want.size() - room);
    iconv_close(cd);

    const std::string ucs2 = converted(euc, [](FILE *out, FILE *in) { return euc2uni_file(out, in, table_); });
    // Compared as a bool, so a mismatch does not print the whole of both texts.
    EXPECT_TRUE(ucs2 == want);
    // The converter's own output is fed back. It carries no byte order mark, so this also relies
    // on big-endian being the default for input.
    EXPECT_TRUE(converted(ucs2, [](FILE *out, FILE *in) { return uni2euc_file(out, in, table_); }) == euc);
}

TEST_F(EucTest, TheSmallestAndLargestCodesAreFoundAndOthersPassThrough)
{
    ASSERT_FALSE(pairs_->empty());
    // The minima start at the top of the range and the maxima at zero, so the first pair replaces
    // all four.
    uint16_t low_euc = 0xFFFF, high_euc = 0, low_uni = 0xFFFF, high_uni = 0;
    for (const euc_test::euc_pair &p : *pairs_) {
        low_euc = std::min(low_euc, p.euc);
        high_euc = std::max(high_euc, p.euc);
        low_uni = std::min(low_uni, p.unicode);
        high_uni = std::max(high_uni, p.unicode);
    }
    EXPECT_EQ(low_euc, 0xA1A1);                // the ideographic space
    // Traced for 0xA4A2: less 0x8080 it is JIS 0x2422, row 0x24 and cell 0x22. The first byte is
    // (0x25 >> 1) + 0x70 = 0x82, and for an even row the second is 0x22 + 0x7E = 0xA0, giving
    // 0x82A0.
    EXPECT_EQ(euc_test::jis0208_table_text({{0xA1A1, 0x3000}, {0xA4A2, 0x3042}, {0xB0A1, 0x4E9C}}),
              "0x8140\t0x2121\t0x3000\n0x82A0\t0x2422\t0x3042\n0x889F\t0x3021\t0x4E9C\n");
    EXPECT_EQ(euc2uni(0xA1A1, table_), 0x3000);
    // The extreme keys sit at the ends of the sorted slots, where a search with a wrong bound
    // would miss them.
    EXPECT_EQ(uni2euc(euc2uni(high_euc, table_), table_), high_euc);
    EXPECT_EQ(euc2uni(uni2euc(low_uni, table_), table_), low_uni);
    EXPECT_EQ(euc2uni(uni2euc(high_uni, table_), table_), high_uni);
    // A code that is not found comes back as itself, so the round trip above would also hold if
    // both lookups missed. This check rules that out.
    EXPECT_NE(uni2euc(high_uni, table_), high_uni);
    // None of these is a key in either direction, so each must come back unchanged.
    for (uint16_t code : {0x0000, 0x0041, 0x007F, 0x00FF, 0xE000, 0xFFFF}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(uni2euc(code, table_), code);
        EXPECT_EQ(euc2uni(code, table_), code);
    }
}

TEST_F(EucTest, StringsConvertInEitherByteOrder)
{
    const uint16_t text[] = {'H', 'i', 0x3042, 0x4E9C, 0};   // Hi, hiragana A, the first kanji
    char out[16];
    // The return value is the last code converted, not a length: 0xB0A1 here, '~' for the ASCII
    // text below and 1 for an empty string.
    EXPECT_EQ(uni2euc_str(out, sizeof out, text, table_, 0), 0xB0A1);
    EXPECT_STREQ(out, "Hi\xA4\xA2\xB0\xA1");
    // The last argument swaps the bytes of two-byte codes only; the ASCII letters stay single
    // bytes and the returned code is still 0xB0A1.
    EXPECT_EQ(uni2euc_str(out, sizeof out, text, table_, 1), 0xB0A1);
    EXPECT_STREQ(out, "Hi\xA2\xA4\xA1\xB0");

    uint16_t units[16];
    // This direction returns the number of units written with the terminator counted: two letters,
    // two characters and the zero make 5. An empty string therefore gives 1.
    EXPECT_EQ(euc2uni_str(units, 16, "Hi\xA4\xA2\xB0\xA1", table_, 0), 5);
    EXPECT_EQ(std::vector<uint16_t>(units, units + 5), std::vector<uint16_t>(text, text + 5));
    EXPECT_EQ(euc2uni_str(units, 16, "Hi\xA2\xA4\xA1\xB0", table_, 1), 5);
    EXPECT_EQ(std::vector<uint16_t>(units, units + 5), std::vector<uint16_t>(text, text + 5));

    const uint16_t ascii[] = {'a', 'B', '7', ' ', '~', 0};
    EXPECT_EQ(uni2euc_str(out, sizeof out, ascii, table_, 0), '~');
    EXPECT_STREQ(out, "aB7 ~");
    const uint16_t empty[] = {0};
    EXPECT_EQ(uni2euc_str(out, sizeof out, empty, table_, 0), 1);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(euc2uni_str(units, 16, "", table_, 0), 1);
    EXPECT_EQ(units[0], 0);
}

// The outputs never pass their size, and a lead byte before the end is not paired with the
// terminator.
TEST_F(EucTest, StringOutputsStayInsideTheirSizeAndDropACutLeadByte)
{
    // The 0x7777 filler shows which units a call has left alone.
    uint16_t units[8] = {0x7777, 0x7777, 0x7777, 0x7777, 0x7777, 0x7777, 0x7777, 0x7777};
    // The lone A4 has no second byte, so only 'a' and the terminator are stored.
    EXPECT_EQ(euc2uni_str(units, 8, "a\xA4", table_, 0), 2);
    EXPECT_EQ(units[0], 'a');
    EXPECT_EQ(units[1], 0);
    EXPECT_EQ(units[2], 0x7777);
    // Size 3 leaves room for two characters and the terminator; units[3] must still hold the
    // filler.
    EXPECT_EQ(euc2uni_str(units, 3, "abcdef", table_, 0), 3);
    EXPECT_EQ(units[1], 'b');
    EXPECT_EQ(units[2], 0);
    EXPECT_EQ(units[3], 0x7777);
    // With size 0 not even a terminator fits, so nothing is written and units[0] keeps the 'a' of
    // the call before.
    EXPECT_EQ(euc2uni_str(units, 0, "abc", table_, 0), 0);
    EXPECT_EQ(units[0], 'a');

    const uint16_t text[] = {'a', 0x3042, 'b', 0};
    char out[8];
    memset(out, 'x', sizeof out);
    // The two-byte code would need four bytes in all with 'a' and the terminator. It is left out
    // whole, never split, and out[2] stays untouched.
    uni2euc_str(out, 3, text, table_, 0);   // room for 'a' and the terminator only
    EXPECT_STREQ(out, "a");
    EXPECT_EQ(out[2], 'x');
    // One more byte lets the pair in, and 'b' is what no longer fits.
    uni2euc_str(out, 4, text, table_, 0);
    EXPECT_STREQ(out, "a\xA4\xA2");
}

TEST_F(EucTest, SingleCharactersReadAndWriteOnStreams)
{
    const std::string bytes = "a\xA4\xA2\xA4";   // ends after a lead byte
    FILE *in = qv_test::stream_of(bytes);
    EXPECT_EQ(geteucc(in, 0), 'a');
    EXPECT_EQ(geteucc(in, 0), 0xA4A2);
    // A lead byte at the end of the stream is returned alone, and the end value comes only with
    // the next read.
    EXPECT_EQ(geteucc(in, 0), 0xA4);
    EXPECT_EQ(geteucc(in, 0), EUC_END_OF_FILE);
    rewind(in);
    // Skips the 'a' again, so the next read starts at the pair. With the swapped order its first
    // byte A4 becomes the low half, giving 0xA2A4.
    geteucc(in, 1);
    EXPECT_EQ(geteucc(in, 1), 0xA2A4);
    fclose(in);

    const std::string written = qv_test::bytes_written_by([](FILE *out) {
        EXPECT_EQ(puteucc('z', out, 0), 'z');
        EXPECT_EQ(puteucc(0xA4A2, out, 0), 0xA4A2);
        // The order changes the bytes on the stream, A2 A4, but not the returned code.
        EXPECT_EQ(puteucc(0xA4A2, out, 1), 0xA4A2);
    });
    EXPECT_EQ(written, "z\xA4\xA2\xA2\xA4");
}

TEST_F(EucTest, FilesConvertBetweenEucAndUtf16)
{
    EXPECT_EQ(converted("A\xA4\xA2\n", [](FILE *out, FILE *in) { return euc2uni_file(out, in, table_); }),
              std::string("\0A\x30\x42\0\n", 6));

    // The UTF-16 texts hold zero bytes, so each is built with an explicit length. The
    // little-endian literal is split after FE because the following A would otherwise be read as
    // part of the hex escape.
    struct Case {
        std::string utf16;
        std::string want;
    };
    const Case cases[] = {
        {std::string("\0A\x30\x42", 4), "A\xA4\xA2"},                  // big-endian by default
        {std::string("\xFE\xFF\0A\x30\x42", 6), "A\xA4\xA2"},          // big-endian mark
        {std::string("\xFF\xFE" "A\0\x42\x30", 6), "A\xA2\xA4"},       // little-endian: low byte first
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.want);
        EXPECT_EQ(converted(c.utf16, [](FILE *out, FILE *in) { return uni2euc_file(out, in, table_); }), c.want);
    }
}

// The bytes FF FF and the unit U+FFFF are no end of the input; a read error is a failure.
TEST_F(EucTest, FileConversionsGoOnPastTheEndValueAndReportReadErrors)
{
    // FF FF is read as one code without an entry and passes through as the unit U+FFFF. The b
    // after it in the output proves that the loop did not stop there.
    EXPECT_EQ(converted("a\xFF\xFF" "b", [](FILE *out, FILE *in) { return euc2uni_file(out, in, table_); }),
              std::string("\0a\xFF\xFF\0b", 6));
    EXPECT_EQ(converted(std::string("\0a\xFF\xFF\0b", 6),
                        [](FILE *out, FILE *in) { return uni2euc_file(out, in, table_); }),
              "a\xFF\xFF" "b");
    for (bool euc : {true, false}) {
        SCOPED_TRACE(euc);
        // One whole character arrives before the stream fails: a single byte for EUC, two for
        // UTF-16. A converter that took the error for the end of input would return 1.
        FILE *in = qv_test::stream_failing_after(euc ? "a" : std::string("\0a", 2));
        ASSERT_NE(in, nullptr);
        FILE *out = tmpfile();
        EXPECT_EQ(euc ? euc2uni_file(out, in, table_) : uni2euc_file(out, in, table_), 0);
        fclose(out);
        fclose(in);
    }
}

TEST_F(EucTest, TheFileReadsBackTheSameTable)
{
    const std::string bytes = file_bytes(table_);
    // An 8-byte header, then one record of four 32-bit numbers for each slot, empty ones included,
    // so the size does not depend on how many pairs are filled.
    ASSERT_EQ(bytes.size(), 8u + 16u * EUC_TABLE_PAIRS);
    euc_table *back = read_from_bytes(bytes);
    ASSERT_NE(back, nullptr);
    // Comparing the whole arrays covers the empty slots and their order too, not just codes that a
    // lookup would reach.
    EXPECT_EQ(memcmp(back->euc, table_->euc, sizeof back->euc), 0);
    EXPECT_EQ(memcmp(back->uni, table_->uni, sizeof back->uni), 0);
    EXPECT_EQ(euc2uni(0xA4A2, back), 0x3042);
    rm_euc_table(back);
}

// Two lines: the 6898 empty slots sort first, and each record holds a key and its value of
// both directions.
TEST(EucTable, TheFileOfASmallTableHasItsGoldenBytes)
{
    euc_table *table = build_from_text("0x82A0\t0x2422\t0x3042\n0x889F\t0x3021\t0x4E9C\nEOF");
    ASSERT_NE(table, nullptr);
    const std::string bytes = file_bytes(table);
    ASSERT_EQ(bytes.size(), 8u + 16u * EUC_TABLE_PAIRS);
    EXPECT_EQ(bytes.substr(0, 8), std::string("\x58\x36\xf4\x19\x01\0\0\0", 8));   // 435435096, 1
    EXPECT_EQ(bytes.substr(8, 16), std::string(16, '\0'));
    // Each number takes four bytes, low byte first. A record reads EUC key, Unicode value, Unicode
    // key, EUC value. Both keys rise together here (A4A2 < B0A1 and 3042 < 4E9C), so the two
    // halves of a record belong to the same pair.
    const std::string tail("\xa2\xa4\0\0\x42\x30\0\0\x42\x30\0\0\xa2\xa4\0\0"
                           "\xa1\xb0\0\0\x9c\x4e\0\0\x9c\x4e\0\0\xa1\xb0\0\0", 32);
    EXPECT_EQ(bytes.substr(bytes.size() - 32), tail);
    // The first nonzero byte after the header starts the last two records, so all slots before
    // them are zero.
    EXPECT_EQ(bytes.find_first_not_of('\0', 8), bytes.size() - 32);
    EXPECT_EQ(euc2uni(0xB0A1, table), 0x4E9C);
    EXPECT_EQ(uni2euc(0x3042, table), 0xA4A2);
    rm_euc_table(table);
}

// Comment lines, short, overlong or malformed lines carry no pair; a NUL byte inside a line
// does not join the next line to it.
TEST(EucTable, TheTextTableSkipsLinesWithoutAPairAndStopsAtEof)
{
    // The malformed line and the good one after the overlong line share the value 0x3044, so
    // finding it under 0xA4A4 shows that the good line supplied it. The zeros in the first column
    // do no harm, as that field is not part of the pair. The explicit length 41 carries the text
    // past its NUL byte.
    const std::string text = "# comment line long enough to reach both fields\n"
                             "0x82A0\t0x2422\t0x3042\n"
                             "short\n"
                             "0x0000\t0xZZ22\t0x3044\n" +
                             std::string(300, 'x') + "\n" +
                             "0x0000\t0x2424\t0x3044\n" +
                             std::string("0x0000\t0x2426\t0x3046 \0 a NUL byte inside\n", 41) +
                             "0x0000\t0x2428\t0x3048\n"
                             "EOF";
    euc_table *table = build_from_text(text);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(euc2uni(0xA4A2, table), 0x3042);
    EXPECT_EQ(euc2uni(0xA4A4, table), 0x3044);
    EXPECT_EQ(euc2uni(0xA4A6, table), 0x3046);   // the line with a NUL byte keeps its pair
    EXPECT_EQ(euc2uni(0xA4A8, table), 0x3048);   // and the line after it is its own
    // Filled slots lie at the end in rising order: A4A2, A4A4, A4A6, A4A8. The slot just before
    // them must still be empty, or a skipped line has left a pair.
    EXPECT_EQ(table->euc[EUC_TABLE_FIRST + EUC_TABLE_PAIRS - 5], 0);   // four pairs only
    EXPECT_EQ(table->euc[EUC_TABLE_FIRST + EUC_TABLE_PAIRS - 4], 0xA4A2);
    rm_euc_table(table);
}

TEST(EucTable, DamagedFilesAreRefused)
{
    qv_test::ErrorRecorder errors;
    euc_table *table = build_from_text("0x82A0\t0x2422\t0x3042\n");
    const std::string good = file_bytes(table);
    rm_euc_table(table);

    std::string wrong = good;
    // Breaks the first byte of the type number, which is checked before anything else in the file
    // is used.
    wrong[0] = 0;
    EXPECT_EQ(read_from_bytes(wrong), nullptr);
    EXPECT_EQ(errors.last(), "Incorrect type (not an EUC_TABLE)\n");
    EXPECT_EQ(read_from_bytes(""), nullptr);

    std::string version = good;
    // Byte 4 is the low byte of the version, so this turns version 1 into 2.
    version[4] = 2;
    EXPECT_EQ(read_from_bytes(version), nullptr);

    std::string corrupt = good;
    // The last byte is the high byte of the last 32-bit value, so 0xA4A2 becomes 0x0100A4A2.
    corrupt[good.size() - 1] = 1;   // a value past 16 bits
    EXPECT_EQ(read_from_bytes(corrupt), nullptr);
    EXPECT_EQ(errors.last(), "Corrupt EUC table\n");

    // Cuts begin at 4 so that the type number is whole and the refusal is for truncation, not for
    // a wrong type.
    for (size_t cut = 4; cut < good.size(); cut += cut < 64 || cut > good.size() - 64 ? 1 : 997) {
        SCOPED_TRACE(cut);
        // Without clearing, the message of the previous cut could satisfy the check for this one.
        errors.raised().clear();
        EXPECT_EQ(read_from_bytes(good.substr(0, cut)), nullptr);
        EXPECT_EQ(errors.last(), "Truncated EUC table\n");
    }
}

TEST(EucTable, TheWriterSurvivesEveryFailingWrite)
{
    euc_table *table = build_from_text("0x82A0\t0x2422\t0x3042\n");
    qv_test::run_write_failure_loop([&](FILE *s) { return write_euc_table(s, table) == 1; }, 96);
    rm_euc_table(table);
}

TEST(EucTable, ReleasesCountUsesDown)
{
    euc_table *table = init_euc_table();
    ASSERT_NE(table, nullptr);
    // The count holds the uses beyond the first. A release lowers it while it is above zero, and
    // the release that finds zero frees the table, so reading count after the second release is
    // still valid.
    table->count = 2;
    rm_euc_table(table);
    EXPECT_EQ(table->count, 1);
    rm_euc_table(table);
    EXPECT_EQ(table->count, 0);
    rm_euc_table(table);   // frees it: the sanitizer reports a leak otherwise
    rm_euc_table(nullptr);
}

}  // namespace
