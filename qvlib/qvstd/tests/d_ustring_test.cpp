// Tests of d_ustring: growth and text copies (own-buffer sources included), decimal
// parsing, line reading and writing in both byte orders with marks, the binary record
// (golden bytes, round trip, truncation, corruption) and the pool.
#include "qvstd/d_ustring.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvtest/qv_test_support.h"

namespace {

using Units = std::u16string;

// Takes exactly length units, so it shows 0 units inside the text and does not depend on the
// terminator, which the tests check apart. The cast is needed because char16_t and uint16_t are
// distinct types.
Units text_of(const d_ustring *s)
{
    return Units(reinterpret_cast<const char16_t *>(s->buff), s->length);
}

// The pointer is good only as long as text is. In a call such as strcpy_d_ustring(s,
// units(u"hello")) the temporary lasts until the end of the full expression; keeping the pointer
// for a later statement would leave it dangling.
const uint16_t *units(const Units &text)
{
    return reinterpret_cast<const uint16_t *>(text.c_str());
}

// Takes the current position as the file's size, so call it right after writing, with the position
// at the end. It leaves the position at the end again, and a caller that wants to read must
// rewind.
std::string contents(FILE *file)
{
    std::string bytes(static_cast<size_t>(ftell(file)), '\0');
    rewind(file);
    EXPECT_EQ(fread(bytes.data(), 1, bytes.size(), file), bytes.size());
    return bytes;
}

TEST(DUstring, NewStringHasTheCapacityAskedFor)
{
    d_ustring *s = init_d_ustring(4);
    EXPECT_EQ(s->capacity, 4u);
    EXPECT_EQ(s->length, 0u);
    EXPECT_EQ(s->count, 1u);
    free_d_ustring(s);
    d_ustring *tiny = init_d_ustring(0);   // still room for the 0 unit
    ASSERT_NE(tiny, nullptr);
    clear_d_ustring(tiny);
    EXPECT_TRUE(d_ustring_add_char(tiny, u'z'));
    EXPECT_EQ(text_of(tiny), u"z");
    free_d_ustring(tiny);
}

TEST(DUstring, SetAtGrowsAndKeepsTheLengthRule)
{
    d_ustring *s = init_d_ustring(4);
    ASSERT_NE(set_at_d_ustring(s, 10, u'x'), nullptr);
    EXPECT_EQ(s->capacity, 11u);
    // The length is 10, not 11: the unit written at index 10 can be read back but lies outside the
    // text. A later write at a lower index does not shorten it.
    EXPECT_EQ(s->length, 10u);
    EXPECT_EQ(get_at_d_ustring(s, 10), u'x');
    EXPECT_EQ(get_at_d_ustring(s, 11), 0);
    set_at_d_ustring(s, 2, u'y');
    EXPECT_EQ(s->length, 10u);
    // With count at 0 the string counts as unusable: writes give null and reads give 0, although
    // the buffer still holds its units.
    s->count = 0;
    EXPECT_EQ(set_at_d_ustring(s, 0, u'q'), nullptr);
    EXPECT_EQ(get_at_d_ustring(s, 0), 0);
    free_d_ustring(s);
}

// Adjust never shrinks and grows exactly, adapt adds 1000 to what was asked when it has to grow
// (13 gives 1013), and inc adds to the current capacity.
TEST(DUstring, GrowthOperationsFollowTheirRules)
{
    d_ustring *s = init_d_ustring(10);
    EXPECT_TRUE(d_ustring_adjust_size(s, 5));
    EXPECT_EQ(s->capacity, 10u);
    EXPECT_TRUE(d_ustring_adjust_size(s, 12));
    EXPECT_EQ(s->capacity, 12u);
    EXPECT_TRUE(d_ustring_adapt_size(s, 13));
    EXPECT_EQ(s->capacity, 1013u);
    EXPECT_TRUE(d_ustring_inc_size(s, 7));
    EXPECT_EQ(s->capacity, 1020u);
    s->length = 1000;
    // Here the room is counted from the length: 1000 + 21 = 1021 is one more than the capacity of
    // 1020, so it grows to 1021 + 1000.
    EXPECT_TRUE(d_ustring_additional_space(s, 21));
    EXPECT_EQ(s->capacity, 2021u);
    free_d_ustring(s);
}

TEST(DUstring, CopiesAndAppendsTerminateAndCount)
{
    d_ustring *s = init_d_ustring(2);
    EXPECT_TRUE(strcpy_d_ustring(s, units(u"hello")));
    EXPECT_EQ(text_of(s), u"hello");
    EXPECT_EQ(s->buff[5], 0);
    EXPECT_TRUE(strcat_d_ustring(s, units(u" world")));
    EXPECT_EQ(text_of(s), u"hello world");
    EXPECT_EQ(s->buff[11], 0);
    // When the source is shorter than n the rest is filled with 0 units, and the length becomes n,
    // not the length of the source: 4 here, with the terminator after it at index 4.
    EXPECT_TRUE(strncpy_d_ustring(s, units(u"ab"), 4));
    EXPECT_EQ(s->length, 4u);
    EXPECT_EQ(Units(reinterpret_cast<const char16_t *>(s->buff), 5), Units(u"ab\0\0\0", 5));
    EXPECT_TRUE(strncpy_d_ustring(s, units(u"abcdef"), 3));
    EXPECT_EQ(text_of(s), u"abc");
    EXPECT_EQ(s->buff[3], 0);
    // Each byte becomes one unit of the same value. Byte 0xE9 must give U+00E9; widening it as a
    // signed char would give 0xFFE9.
    EXPECT_TRUE(strcat_ascii_d_ustring(s, "\xE9!"));
    EXPECT_EQ(text_of(s), u"abc\u00E9!");
    EXPECT_EQ(uni_strlen_qvstd(s->buff), 5u);
    free_d_ustring(s);
}

// A copy of n units looks at no unit past them: a token copied out of a long text costs its
// own length, and a source of exactly n units without a 0 unit after them is read safely.
TEST(DUstring, ACopyOfNUnitsReadsNoFurther)
{
    d_ustring *s = init_d_ustring(2);
    const std::vector<uint16_t> source(3, u'x');   // no 0 unit: a read past them is caught
    EXPECT_TRUE(strncpy_d_ustring(s, source.data(), 3));
    EXPECT_EQ(text_of(s), u"xxx");
    free_d_ustring(s);
}

TEST(DUstring, AsciiCopyOverALongerTextLeavesItTerminated)
{
    d_ustring *s = init_d_ustring(8);
    strcpy_d_ustring(s, units(u"abcde"));
    EXPECT_TRUE(strcpy_ascii_d_ustring(s, "OK"));
    EXPECT_EQ(s->length, 2u);
    EXPECT_EQ(s->buff[0], u'O');
    EXPECT_EQ(s->buff[1], u'K');
    // Without this unit the buffer would still read on into the old text, as OKcde.
    EXPECT_EQ(s->buff[2], 0);
    free_d_ustring(s);
}

TEST(DUstring, SourcesInsideTheOwnBufferSurviveGrowth)
{
    d_ustring *s = init_d_ustring(6);
    strcpy_d_ustring(s, units(u"abcde"));   // capacity exactly 6: strcat must grow
    // The source lies in the buffer that has to grow, so it must be found again if the storage
    // moves. Its end is also the spot where the first appended unit lands, so its length has to be
    // settled before copying.
    EXPECT_TRUE(strcat_d_ustring(s, s->buff + 1));
    EXPECT_EQ(text_of(s), u"abcdebcde");
    EXPECT_TRUE(strcpy_d_ustring(s, s->buff + 4));
    EXPECT_EQ(text_of(s), u"ebcde");
    // Source and target are the same string, so the units must be exchanged in place; a plain copy
    // from back to front would overwrite units it still needs.
    EXPECT_TRUE(reverse_d_ustring(s, s));
    EXPECT_EQ(text_of(s), u"edcbe");
    d_ustring *other = init_d_ustring(1);
    EXPECT_TRUE(reverse_d_ustring(other, s));
    EXPECT_EQ(text_of(other), u"ebcde");
    free_d_ustring(other);
    free_d_ustring(s);
}

// A unit is added only if the 0 unit after it fits too. In a capacity of 2 there is room for one
// letter; the second needs 3, so the capacity doubles to 4.
TEST(DUstring, AddCharDoublesWhenFull)
{
    d_ustring *s = init_d_ustring(2);
    EXPECT_TRUE(d_ustring_add_char(s, u'a'));
    EXPECT_EQ(s->capacity, 2u);
    EXPECT_TRUE(d_ustring_add_char(s, u'b'));
    EXPECT_EQ(s->capacity, 4u);
    EXPECT_EQ(text_of(s), u"ab");
    EXPECT_EQ(s->buff[2], 0);
    free_d_ustring(s);
}

// Digits are recognised by the whole 16-bit unit. U+0E31 and U+0131 both end in byte 0x31, so a
// test of the low byte alone would read the first as 11 and the second as 1. Text without leading
// digits gives 0.
TEST(DUstring, UnicodeAtolReadsLeadingDecimalDigitsOnly)
{
    struct Case {
        Units text;
        uint32_t want;
    };
    const Case cases[] = {
        {u"123x", 123},      {u"x12", 0},   {u"", 0},           {u"007", 7},
        {u"1A", 1},          {u"A1", 0},    {u"9F", 9},         {u"12 34", 12},
        {u"4294967295", 4294967295u},       {u"4294967296", 0},  // wraps as an unsigned 32-bit value
        {u"1\u0E31", 1},     // a Thai vowel whose low byte is the digit 1's
        {u"\u0131", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        EXPECT_EQ(unicode_atol(units(c.text)), c.want);
    }
}

// A flag of 1 puts the low byte first and 0 puts the high byte first, so 0x0E01 is written as 01
// 0E and then as 0E 01.
TEST(DUstring, PutunicWritesTheFlagsByteOrder)
{
    FILE *file = tmpfile();
    EXPECT_EQ(putunic_local(0x0E01, file, 1), 0x0E01);
    EXPECT_EQ(putunic_local(0x0E01, file, 0), 0x0E01);
    EXPECT_EQ(contents(file), std::string("\x01\x0E\x0E\x01", 4));
    fclose(file);
}

TEST(DUstring, SwappedMarkFlipsTheOrderForTheWholeFile)
{
    // The literal is split after the mark because a hex escape takes in every hex digit that
    // follows, and the letter a would become part of it. The length is given because the text
    // contains zero bytes.
    FILE *file = qv_test::stream_of(std::string("\xFF\xFE" "a\0" "\n\0" "b\0", 8));
    d_ustring *s = init_d_ustring(4);
    int32_t order = 0;
    EXPECT_EQ(d_ustring_fgets(s, file, &order), 1);
    // Read high byte first, FF FE is 0xFFFE, the mark with its bytes swapped, so the order flips
    // to 1. The caller's variable carries this to later calls and must be passed on unchanged.
    EXPECT_EQ(order, 1);
    EXPECT_EQ(text_of(s), u"a");
    EXPECT_EQ(d_ustring_fgets(s, file, &order), 1);
    EXPECT_EQ(text_of(s), u"b");
    // The text b ended at the end of the stream, not at a line end, so that call already met the
    // end and this one returns 0 at once.
    EXPECT_EQ(d_ustring_fgets(s, file, &order), 0);
    EXPECT_EQ(s->length, 0u);
    fclose(file);
    free_d_ustring(s);
}

TEST(DUstring, WithoutStripTheLineEndIsKept)
{
    FILE *file = qv_test::stream_of(std::string("\xFF\xFE" "a\0" "\n\0" "b\0", 8));
    d_ustring *s = init_d_ustring(4);
    int32_t order = 0;
    EXPECT_EQ(d_ustring_fgets_strip(s, file, &order, 0), 1);
    EXPECT_EQ(text_of(s), u"a\n");
    EXPECT_EQ(s->buff[2], 0);
    fclose(file);
    free_d_ustring(s);
}

// With strip, the leading line ends are passed over and the first call gives x. Without it each \r
// and \n ends a line of its own, so the pair \r\n comes back as two lines.
TEST(DUstring, LineEndsBeforeTheTextAreSkippedOnlyWithStrip)
{
    const std::string bytes("\0\r\0\n\0\r\0\n\0x", 10);   // big-endian, no mark
    d_ustring *s = init_d_ustring(4);
    int32_t order = 0;
    FILE *file = qv_test::stream_of(bytes);
    EXPECT_EQ(d_ustring_fgets(s, file, &order), 1);
    EXPECT_EQ(text_of(s), u"x");
    fclose(file);
    file = qv_test::stream_of(bytes);
    EXPECT_EQ(d_ustring_fgets_strip(s, file, &order, 0), 1);
    EXPECT_EQ(text_of(s), u"\r");
    EXPECT_EQ(d_ustring_fgets_strip(s, file, &order, 0), 1);
    EXPECT_EQ(text_of(s), u"\n");
    fclose(file);
    free_d_ustring(s);
}

TEST(DUstring, MarksInTheCurrentOrderAreSkippedAndALoneByteEndsTheStream)
{
    // Nine bytes: a mark, a, a second mark, b and half a unit. Marks in the current order are
    // dropped wherever they stand and leave the order alone, and the single last byte is not
    // returned as a character.
    FILE *file = qv_test::stream_of(std::string("\xFE\xFF\0a\xFE\xFF\0b\0", 9));
    int32_t order = 0;
    EXPECT_EQ(getunic_local(file, &order), u'a');
    EXPECT_EQ(getunic_local(file, &order), u'b');
    EXPECT_EQ(getunic_local(file, &order), D_USTRING_END_OF_STREAM);
    EXPECT_EQ(order, 0);
    fclose(file);
}

TEST(DUstring, LinesWrittenInEitherOrderReadBack)
{
    for (int32_t order : {0, 1}) {
        SCOPED_TRACE(order);
        FILE *file = tmpfile();
        d_ustring *s = init_d_ustring(4);
        ASSERT_EQ(putunic_local(D_USTRING_BOM, file, order), D_USTRING_BOM);
        for (const Units &line : {Units(u"\u4E2D\u6587"), Units(u"second line")}) {
            strcpy_d_ustring(s, units(line));
            EXPECT_EQ(d_ustring_fputs(s, file, order), 1);
            putunic_local(u'\n', file, order);
        }
        rewind(file);
        int32_t reading = order != 0 ? 0 : 1;   // the wrong order: the mark corrects it
        EXPECT_EQ(d_ustring_fgets(s, file, &reading), 1);
        EXPECT_EQ(reading, order);
        EXPECT_EQ(text_of(s), u"\u4E2D\u6587");
        EXPECT_EQ(d_ustring_fgets(s, file, &reading), 1);
        EXPECT_EQ(text_of(s), u"second line");
        // The last line end was consumed without touching the end of the stream. This call is the
        // first to run into it, so it still returns 1 with an empty string, and only the next
        // returns 0.
        EXPECT_EQ(d_ustring_fgets(s, file, &reading), 1);   // meets the end: empty, still 1
        EXPECT_EQ(s->length, 0u);
        EXPECT_EQ(d_ustring_fgets(s, file, &reading), 0);
        fclose(file);
        free_d_ustring(s);
    }
}

// A line the string cannot grow for is refused, never handed back cut: 0, an empty string,
// and the stream left inside the line (neither at its end nor in error), which tells the
// failure from the end of the stream.
TEST(DUstring, ALineTheStringCannotGrowForIsRefused)
{
    struct Case {
        std::string bytes;   // big-endian units
        int strip;
    };
    const Case cases[] = {
        {std::string("\0a\0b\0c\0d\0e\0f\0\n\0z", 16), 1},   // growth inside the line
        {std::string("\0a\0b\0c\0d\0e\0f\0\n\0z", 16), 0},
        {std::string("\0a\0b\0c\0\n\0z", 10), 0},               // only the kept line end does not fit
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bytes.size() + c.strip);
        FILE *file = qv_test::stream_of(c.bytes);
        d_ustring *s = init_d_ustring(4);
        int32_t order = 0;
        {
            // Armed only around the read, after the stream and the string have been made, so the
            // first allocation to fail is the one the string needs to grow. Leaving the block ends
            // the failure before the checks.
            qv_test::FailNthAllocation fail(1);
            EXPECT_EQ(d_ustring_fgets_strip(s, file, &order, c.strip), 0);
            EXPECT_TRUE(fail.failed());
            EXPECT_FALSE(qv_test::memory_reports().empty());
        }
        EXPECT_EQ(s->length, 0u);
        EXPECT_EQ(s->buff[0], 0);
        EXPECT_EQ(feof(file), 0);
        EXPECT_EQ(ferror(file), 0);
        fclose(file);
        free_d_ustring(s);
    }
}

TEST(DUstring, StreamInErrorEndsTheReadingLoop)
{
    qv_test::ScratchDir dir;
    FILE *file = fopen(dir.at("out").c_str(), "w");   // reading it sets the error flag
    ASSERT_NE(file, nullptr);
    d_ustring *s = init_d_ustring(4);
    int32_t order = 1;
    // Caps the loop, so a reader that never returned 0 on a stream in error would fail the check
    // below instead of hanging the test.
    int calls = 0;
    while (calls < 5 && d_ustring_fgets(s, file, &order))
        ++calls;
    EXPECT_LE(calls, 1);
    fclose(file);
    free_d_ustring(s);
}

TEST(DUstring, RecordHasTheExpectedBytesAndReadsBack)
{
    d_ustring *s = init_d_ustring(3);
    strcpy_d_ustring(s, units(u"\u4E2Db"));
    FILE *file = tmpfile();
    ASSERT_EQ(write_d_ustring(file, s), 1);
    const std::string bytes = contents(file);
    // Capacity 3 and length 2 in 4 bytes each, then all 3 units of the capacity, the 0 unit
    // included, with the low byte first: U+4E2D is written as 2D 4E. That makes 8 + 6 = 14 bytes.
    EXPECT_EQ(bytes, std::string("\x03\0\0\0\x02\0\0\0\x2D\x4E\x62\0\0\0", 14));
    rewind(file);
    d_ustring *copy = read_d_ustring(file);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->capacity, 3u);
    EXPECT_EQ(text_of(copy), u"\u4E2Db");
    fclose(file);
    free_d_ustring(copy);
    free_d_ustring(s);
}

TEST(DUstring, TruncatedOrCorruptRecordIsRefused)
{
    d_ustring *s = init_d_ustring(5);
    strcpy_d_ustring(s, units(u"abcd"));
    FILE *file = tmpfile();
    write_d_ustring(file, s);
    const std::string bytes = contents(file);
    fclose(file);
    free_d_ustring(s);
    std::vector<std::string> bad;
    // Capacity 5 gives a record of 8 + 10 = 18 bytes, so this adds 18 prefixes, from empty to one
    // byte short.
    for (size_t length = 0; length < bytes.size(); ++length)
        bad.push_back(bytes.substr(0, length));
    // The 4 bytes of text are just what a capacity of 2 needs, so the record is complete and only
    // the length of 3 is wrong.
    bad.push_back(std::string("\x02\0\0\0\x03\0\0\0abcd", 12));       // length above capacity
    bad.push_back(std::string("\xFF\xFF\xFF\xFF\0\0\0\0", 8));         // negative capacity
    bad.push_back(std::string("\xFF\xFF\xFF\x7F\0\0\0\0", 8));         // far more units than follow
    for (const std::string &record : bad) {
        SCOPED_TRACE(record.size());
        qv_test::ErrorRecorder recorder;
        FILE *in = qv_test::stream_of(record);
        EXPECT_EQ(read_d_ustring(in), nullptr);
        fclose(in);
        ASSERT_FALSE(qv_test::ErrorRecorder::raised().empty());
        EXPECT_EQ(qv_test::ErrorRecorder::raised()[0].code, QV_ERR_ERROR);
    }
}

// The pool does not clear a string on its way back or out: the next user finds the old text and
// must clear or overwrite it. The string released last is the one handed out again, while strings
// still in use stay distinct.
TEST(UsEngine, StringsComeBackAsTheirLastUserLeftThem)
{
    us_engine *engine = init_us_engine();
    d_ustring *s = get_us_us_engine(engine);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->capacity, 100u);
    d_ustring *other = get_us_us_engine(engine);
    EXPECT_NE(other, s);
    strcpy_d_ustring(s, units(u"kept"));
    release_us_us_engine(engine, s);
    d_ustring *again = get_us_us_engine(engine);
    EXPECT_EQ(again, s);
    EXPECT_EQ(text_of(again), u"kept");
    rm_us_engine(engine, 0);
}

}  // namespace
