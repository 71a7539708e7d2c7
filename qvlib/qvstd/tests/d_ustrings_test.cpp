// Tests of d_ustrings: appending (empty strings take their own unit), replacing in place
// or appended, fixed-width slots, appending a vector (itself included), and the binary
// record (golden bytes, round trip, truncation, corrupt offsets, growth failure).
#include "qvstd/d_ustrings.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvstd/d_ustring.h"
#include "qvstd/dl_tab.h"
#include "qvtest/qv_test_support.h"

namespace {

using Units = std::u16string;
using Texts = std::vector<Units>;

// The pointer goes into the text itself, so it is good only while the text lives. A temporary such
// as units(u"a") lasts until the end of the full call it is passed to. c_str() guarantees the 0
// unit that ends the text.
const uint16_t *units(const Units &text)
{
    return reinterpret_cast<const uint16_t *>(text.c_str());
}

// Each text is read without a destination (null first argument) and ends at its first 0 unit, so
// an empty string and an index that was never set both come out as u"".
Texts texts_of(const d_ustrings *v)
{
    Texts out;
    for (uint32_t i = 0; i < get_nb_strings_d_ustrings(v); ++i)
        out.emplace_back(reinterpret_cast<const char16_t *>(get_at_d_ustrings(nullptr, v, i)));
    return out;
}

// Starts with room for two strings, so longer lists also go through growth. The caller frees the
// result with rm_d_ustrings.
d_ustrings *vector_of(const Texts &texts)
{
    d_ustrings *v = init_d_ustrings(2);
    for (const Units &text : texts)
        EXPECT_NE(d_ustrings_add_str(v, units(text)), 0u);
    return v;
}

std::string written(const d_ustrings *v)
{
    FILE *file = tmpfile();
    EXPECT_EQ(write_d_ustrings(file, v), 1);
    // The temporary file starts empty, so the position after the write is the length of the
    // record.
    std::string bytes(static_cast<size_t>(ftell(file)), '\0');
    rewind(file);
    EXPECT_EQ(fread(bytes.data(), 1, bytes.size(), file), bytes.size());
    fclose(file);
    return bytes;
}

TEST(DUstrings, EveryTextTakesItsOwnUnits)
{
    d_ustrings *v = init_d_ustrings(2);
    // The result is the number of units in use after the append, and unit 0 is taken from the
    // start. So "a" and its 0 give 1 + 2 = 3, the empty text adds just its 0 for 4, and "bc" adds
    // three for 7. The offsets below are the used counts before each append: 1, 3 and 4.
    EXPECT_EQ(d_ustrings_add_str(v, units(u"a")), 3u);
    EXPECT_EQ(d_ustrings_add_str(v, units(u"")), 4u);
    EXPECT_EQ(d_ustrings_add_str(v, units(u"bc")), 7u);
    EXPECT_EQ(get_at_dl_tab(v->offsets, 0), 1);
    EXPECT_EQ(get_at_dl_tab(v->offsets, 1), 3);
    EXPECT_EQ(get_at_dl_tab(v->offsets, 2), 4);
    EXPECT_EQ(v->last_index, 2u);
    EXPECT_EQ(texts_of(v), (Texts{u"a", u"", u"bc"}));
    rm_d_ustrings(v, 0);
}

TEST(DUstrings, ReplacingWritesInPlaceOnlyBelowTheLastIndex)
{
    d_ustrings *v = vector_of({u"abc", u"de", u"fgh"});
    // Here used is 1 + 4 + 3 + 4 = 12: the leading unit, then each text with its 0.
    const uint32_t used = v->used;
    EXPECT_EQ(set_at_d_ustrings(v, 0, units(u"xy")), 1);    // in place
    EXPECT_EQ(v->used, used);
    // "long" needs 5 units with its 0, while "de" left 3, so the text goes to the end and used
    // becomes 17.
    EXPECT_EQ(set_at_d_ustrings(v, 1, units(u"long")), 1);  // longer: appended
    EXPECT_EQ(v->used, used + 5);
    // "f" would fit over "fgh", yet the last index takes the append path and adds 2 units, for 19.
    EXPECT_EQ(set_at_d_ustrings(v, 2, units(u"f")), 1);     // the last index: appended
    EXPECT_EQ(v->used, used + 7);
    // Writing past the last index leaves indices 3 and 4 without a text; they must read as empty,
    // not as some older string.
    EXPECT_EQ(set_at_d_ustrings(v, 5, units(u"far")), 1);
    EXPECT_EQ(texts_of(v), (Texts{u"xy", u"long", u"f", u"", u"", u"far"}));
    d_ustring *dest = init_d_ustring(4);
    get_at_d_ustrings(dest, v, 5);
    EXPECT_EQ(Units(reinterpret_cast<const char16_t *>(dest->buff), dest->length), u"far");
    // Index 6 is past the last string. The destination still holds "far" from the read before, so
    // its length must drop to 0.
    get_at_d_ustrings(dest, v, 6);
    EXPECT_EQ(dest->length, 0u);
    free_d_ustring(dest);
    rm_d_ustrings(v, 0);
}

TEST(DUstrings, FixedSlotsCountInUnits)
{
    d_ustrings *v = init_d_ustrings(2);
    // Slot i starts at unit i * 3 with no leading unit, so slot 2 starts at 6 and ends at 9, which
    // is the used count. Slot 1 is skipped and must be zero.
    EXPECT_EQ(set_at_d_ustrings_fixed(v, 0, units(u"abc"), 3), 1);
    EXPECT_EQ(set_at_d_ustrings_fixed(v, 2, units(u"g"), 3), 1);   // a short text: 0 units after it
    EXPECT_EQ(v->used, 9u);
    EXPECT_GE(v->chars->capacity, 9u);
    EXPECT_EQ(get_at_dl_tab(v->offsets, 2), 6);
    EXPECT_EQ(v->nb_strings, 3u);
    // A full slot such as "abc" has no 0 unit of its own, so the raw units are compared. The
    // explicit length 9 is needed because the expected text contains 0 units.
    EXPECT_EQ(Units(reinterpret_cast<const char16_t *>(v->chars->buff), 9), Units(u"abc\0\0\0g\0\0", 9));
    rm_d_ustrings(v, 0);
}

TEST(DUstrings, AppendingAVectorKeepsEveryString)
{
    d_ustrings *v = vector_of({u"a", u"bc"});
    d_ustrings *other = vector_of({u"", u"def"});
    EXPECT_EQ(strcat_d_ustrings(v, other), 1);
    EXPECT_EQ(texts_of(v), (Texts{u"a", u"bc", u"", u"def"}));
    EXPECT_EQ(v->last_index, 3u);
    // Source and destination are the same vector here, so the append must stop at the four strings
    // that were there before it: four become eight, not more.
    EXPECT_EQ(strcat_d_ustrings(v, v), 1);
    EXPECT_EQ(texts_of(v), (Texts{u"a", u"bc", u"", u"def", u"a", u"bc", u"", u"def"}));
    rm_d_ustrings(other, 0);
    rm_d_ustrings(v, 0);
}

TEST(DUstrings, RecordHasTheExpectedBytesAndReadsBack)
{
    d_ustrings *v = vector_of({u"a", u"", u"\u4E2D"});
    // The header holds the count 3, the last index 2 and 6 used units. The offsets 1, 3, 4 and a 0
    // word follow, then the six units, low byte first, so U+4E2D is written as 2D 4E. Lengths are
    // passed explicitly because the literals contain zero bytes.
    const std::string expected = std::string("\x03\0\0\0\x02\0\0\0\x06\0\0\0", 12) +
                                 std::string("\x01\0\0\0\x03\0\0\0\x04\0\0\0\0\0\0\0", 16) +
                                 std::string("\0\0a\0\0\0\0\0\x2D\x4E\0\0", 12);
    const std::string bytes = written(v);
    EXPECT_EQ(bytes, expected);
    // Five strings against the three in the record: reading into a vector in use must also drop
    // the surplus ones.
    d_ustrings *stale = vector_of({u"one", u"two", u"three", u"four", u"five"});
    FILE *file = qv_test::stream_of(bytes);
    EXPECT_EQ(read_d_ustrings(stale, file), stale);
    fclose(file);
    EXPECT_EQ(texts_of(stale), (Texts{u"a", u"", u"\u4E2D"}));
    EXPECT_EQ(get_at_d_ustrings(nullptr, stale, 4)[0], 0);   // no old string left past the record
    file = qv_test::stream_of(bytes);
    d_ustrings *fresh = read_d_ustrings(nullptr, file);
    fclose(file);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(texts_of(fresh), (Texts{u"a", u"", u"\u4E2D"}));
    rm_d_ustrings(fresh, 0);
    rm_d_ustrings(stale, 0);
    rm_d_ustrings(v, 0);
}

TEST(DUstrings, TruncatedOrCorruptRecordIsRefused)
{
    d_ustrings *v = vector_of({u"a", u"", u"bc"});
    const std::string bytes = written(v);
    rm_d_ustrings(v, 0);
    std::vector<std::string> bad;
    // Every proper prefix of the record, from zero bytes to one byte short, must be refused.
    for (size_t length = 0; length < bytes.size(); ++length)
        bad.push_back(bytes.substr(0, length));
    ASSERT_GT(bytes.size(), 20u);
    std::string offset_past_used = bytes;
    // The offsets start after the 12-byte header, and string 2 is 8 bytes further. Its true offset
    // is 4; a valid one must be below the used count.
    offset_past_used.replace(12 + 8, 1, 1, '\7');   // string 2 at unit 7 of 7 used
    bad.push_back(offset_past_used);
    std::string last_index_past_count = bytes;
    // Byte 4 is the low byte of the last index, which cannot be 9 when the record holds three
    // strings.
    last_index_past_count[4] = 9;
    bad.push_back(last_index_past_count);
    // A vector has its leading unit in use even without strings, so a used count of 0 is never
    // valid.
    bad.push_back(std::string("\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 16));   // no used unit
    for (const std::string &record : bad) {
        SCOPED_TRACE(record.size());
        qv_test::ErrorRecorder recorder;
        d_ustrings *target = vector_of({u"old"});
        FILE *file = qv_test::stream_of(record);
        EXPECT_EQ(read_d_ustrings(target, file), nullptr);
        fclose(file);
        ASSERT_FALSE(qv_test::ErrorRecorder::raised().empty());
        EXPECT_EQ(qv_test::ErrorRecorder::raised()[0].code, QV_ERR_ERROR);
        // A refused read leaves the caller's vector allocated but empty: "old" is gone, and the
        // caller must still free it.
        EXPECT_EQ(get_nb_strings_d_ustrings(target), 0u);
        rm_d_ustrings(target, 0);
        file = qv_test::stream_of(record);
        EXPECT_EQ(read_d_ustrings(nullptr, file), nullptr);   // the new vector is freed
        fclose(file);
    }
}

TEST(DUstrings, GrowthFailureIsReportedAndChangesNothing)
{
    const Units big(200, u'w');
    // Each pass makes a later allocation fail, until the append finishes without reaching the nth
    // one.
    for (uint64_t nth = 1;; ++nth) {
        SCOPED_TRACE(nth);
        d_ustrings *v = vector_of({u"keep"});
        uint32_t used = 0;
        bool failed = false;
        {
            qv_test::ErrorRecorder recorder;
            qv_test::FailNthAllocation failing(nth);
            used = d_ustrings_add_str(v, units(big));
            // Copied out because the injector ends with this block, before the vector is checked
            // and the loop decides whether to stop.
            failed = failing.failed();
            if (used == 0) {
                ASSERT_FALSE(qv_test::ErrorRecorder::raised().empty());
                EXPECT_EQ(qv_test::ErrorRecorder::raised()[0].text, "Can't allocate more memory.");
            }
        }
        // The outcome is chosen by the returned count: 0 means that the append failed and "keep"
        // must be the only string left.
        EXPECT_EQ(texts_of(v), used == 0 ? Texts{u"keep"} : (Texts{u"keep", big}));
        rm_d_ustrings(v, 0);
        if (!failed)
            break;
    }
}

}  // namespace
