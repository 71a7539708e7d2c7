// Tests of d_strings_vector: entries round-trip whatever their source vector looked like
// (empty strings, rewritten strings), blocks rewritten in place or appended, clearing,
// and the binary record (golden bytes, round trip, truncation at every length,
// corruption, growth failures).
#include "qvstd/d_strings_vector.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvtest/qv_test_support.h"

namespace {

using Strings = std::vector<std::string>;

Strings strings_of(const d_strings *v)
{
    Strings out;
    for (uint32_t i = 0; i < get_nb_strings_d_strings(v); ++i)
        out.emplace_back(get_at_d_strings(nullptr, v, i));
    return out;
}

d_strings *vector_of(const Strings &texts)
{
    d_strings *v = init_d_strings(4);
    for (const std::string &text : texts)
        EXPECT_EQ(d_strings_add_str(v, text.c_str()), 1);
    return v;
}

// Sets the entry from a vector of texts.
void set_entry(d_strings_vector *vector, uint32_t index, const Strings &texts)
{
    d_strings *v = vector_of(texts);
    EXPECT_EQ(set_at_d_strings_vector(vector, index, v), 1);
    rm_d_strings(v, 0);
}

Strings entry(const d_strings_vector *vector, uint32_t index)
{
    d_strings *dest = init_d_strings(4);
    d_strings_add_str(dest, "left over");
    get_at_d_strings_vector(dest, vector, index);
    Strings out = strings_of(dest);
    rm_d_strings(dest, 0);
    return out;
}

std::string written(const d_strings_vector *vector)
{
    FILE *file = tmpfile();
    EXPECT_EQ(write_d_strings_vector(file, vector), 1);
    std::string bytes(static_cast<size_t>(ftell(file)), '\0');
    rewind(file);
    EXPECT_EQ(fread(bytes.data(), 1, bytes.size(), file), bytes.size());
    fclose(file);
    return bytes;
}

TEST(DStringsVector, EntriesRoundTripWhateverTheirStrings)
{
    const Strings cases[] = {
        {},
        {"a"},
        {"a", "bc"},
        {""},
        {"", ""},
        {"", "x", "", "yz", ""},
        {"first", "", "third"},
    };
    d_strings_vector *vector = init_d_strings_vector(2);
    uint32_t index = 0;
    for (const Strings &texts : cases)
        set_entry(vector, index++, texts);
    index = 0;
    for (const Strings &texts : cases)
        EXPECT_EQ(entry(vector, index++), texts) << "entry " << index - 1;
    rm_d_strings_vector(vector, 0);
}

TEST(DStringsVector, RewrittenSourceStringsRoundTripInIndexOrder)
{
    // The source's buffer holds its strings out of index order and with dead bytes.
    d_strings *source = vector_of({"one", "two", "three"});
    set_at_d_strings(source, 0, "a much longer first");   // appended after "three"
    set_at_d_strings(source, 2, "3");                      // in place, dead bytes after it
    set_at_d_strings(source, 1, "");                       // moves to the shared byte 0
    d_strings_vector *vector = init_d_strings_vector(2);
    ASSERT_EQ(set_at_d_strings_vector(vector, 0, source), 1);
    EXPECT_EQ(entry(vector, 0), (Strings{"a much longer first", "", "3"}));
    rm_d_strings(source, 0);
    rm_d_strings_vector(vector, 0);
}

TEST(DStringsVector, NoLongerBlockIsWrittenInPlace)
{
    d_strings_vector *vector = init_d_strings_vector(2);
    set_entry(vector, 0, {"a", "bc"});
    const uint32_t offset = static_cast<uint32_t>(get_at_dl_tab(vector->offsets, 0));
    const uint32_t used = vector->used;
    set_entry(vector, 0, {"d"});
    EXPECT_EQ(entry(vector, 0), Strings{"d"});
    EXPECT_EQ(vector->used, used);
    EXPECT_EQ(static_cast<uint32_t>(get_at_dl_tab(vector->offsets, 0)), offset);
    set_entry(vector, 0, {"longer", "than", "before"});   // appended
    EXPECT_EQ(entry(vector, 0), (Strings{"longer", "than", "before"}));
    EXPECT_GT(vector->used, used);
    rm_d_strings_vector(vector, 0);
}

TEST(DStringsVector, SettingAnEntryPastTheEndLeavesEmptyEntriesBefore)
{
    d_strings_vector *vector = init_d_strings_vector(2);
    set_entry(vector, 5, {"x"});
    EXPECT_EQ(vector->nb_entries, 6u);
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_TRUE(entry(vector, i).empty()) << i;
    EXPECT_TRUE(entry(vector, 6).empty());
    EXPECT_TRUE(entry(vector, 1000).empty());
    rm_d_strings_vector(vector, 0);
}

TEST(DStringsVector, ClearedVectorDoesNotWriteOverOldBlocks)
{
    d_strings_vector *vector = init_d_strings_vector(2);
    set_entry(vector, 0, {"aaaa"});
    set_entry(vector, 1, {"b"});
    clear_d_strings_vector(vector);
    EXPECT_EQ(vector->nb_entries, 0u);
    EXPECT_TRUE(entry(vector, 1).empty());
    set_entry(vector, 1, {"c"});
    set_entry(vector, 0, {"xxxxxxxxxxxx"});
    EXPECT_EQ(entry(vector, 0), Strings{"xxxxxxxxxxxx"});
    EXPECT_EQ(entry(vector, 1), Strings{"c"});
    rm_d_strings_vector(vector, 0);
}

TEST(DStringsVector, ReleaseChecksTheOwnerThenTheCount)
{
    d_strings_vector *vector = init_d_strings_vector(2);
    vector->count = 2;
    vector->owner = 3;
    rm_d_strings_vector(vector, 4);
    EXPECT_EQ(vector->count, 2u);
    rm_d_strings_vector(vector, 3);
    EXPECT_EQ(vector->count, 1u);
    rm_d_strings_vector(vector, 3);   // freed
}

// Entry 0 = {a, bc}, entry 2 = {""}.
d_strings_vector *small_vector()
{
    d_strings_vector *vector = init_d_strings_vector(4);
    set_entry(vector, 0, {"a", "bc"});
    set_entry(vector, 2, {""});
    return vector;
}

std::string int32s(std::initializer_list<int32_t> values)
{
    std::string out;
    for (int32_t v : values)
        for (int shift = 0; shift < 32; shift += 8)
            out.push_back(static_cast<char>((static_cast<uint32_t>(v) >> shift) & 0xFF));
    return out;
}

TEST(DStringsVector, RecordHasTheExpectedBytes)
{
    d_strings_vector *vector = small_vector();
    vector->count = 1;
    vector->owner = -2;
    const std::string expected = int32s({1, -2, 3}) + int32s({2, 0, 1, 0}) + int32s({1, 0, 7, 0}) + int32s({9}) +
                                 std::string("\0\0a\0bc\0\0\0", 9);
    EXPECT_EQ(written(vector), expected);
    rm_d_strings_vector(vector, -2);
}

TEST(DStringsVector, RecordReadsBackIntoAnotherVector)
{
    d_strings_vector *vector = small_vector();
    vector->count = 1;
    vector->owner = 6;
    FILE *file = qv_test::stream_of(written(vector));
    d_strings_vector *copy = init_d_strings_vector(1);
    set_entry(copy, 7, {"stale", "entry"});
    EXPECT_EQ(read_d_strings_vector(copy, file), 9u);
    fclose(file);
    EXPECT_EQ(copy->count, 1u);
    EXPECT_EQ(copy->owner, 6);
    EXPECT_EQ(copy->nb_entries, 3u);
    EXPECT_EQ(entry(copy, 0), (Strings{"a", "bc"}));
    EXPECT_TRUE(entry(copy, 1).empty());
    EXPECT_EQ(entry(copy, 2), Strings{""});
    EXPECT_TRUE(entry(copy, 7).empty());
    // The copy stays editable: a new entry does not land on a read block.
    set_entry(copy, 3, {"new"});
    EXPECT_EQ(entry(copy, 0), (Strings{"a", "bc"}));
    EXPECT_EQ(entry(copy, 3), Strings{"new"});
    rm_d_strings_vector(vector, 6);
    rm_d_strings_vector(copy, 6);
}

TEST(DStringsVector, TruncatedRecordGivesACleanErrorAtEveryLength)
{
    d_strings_vector *vector = small_vector();
    const std::string bytes = written(vector);
    d_strings_vector *target = init_d_strings_vector(1);
    for (size_t length = 0; length < bytes.size(); ++length) {
        SCOPED_TRACE(length);
        qv_test::ErrorRecorder recorder;
        set_entry(target, 0, {"before"});
        FILE *file = qv_test::stream_of(bytes.substr(0, length));
        EXPECT_EQ(read_d_strings_vector(target, file), 0u);
        fclose(file);
        ASSERT_FALSE(qv_test::ErrorRecorder::raised().empty());
        EXPECT_EQ(qv_test::ErrorRecorder::raised()[0].code, QV_ERR_ERROR);
        EXPECT_EQ(target->nb_entries, 0u);
        EXPECT_TRUE(entry(target, 0).empty());
    }
    rm_d_strings_vector(vector, 0);
    rm_d_strings_vector(target, 0);
}

TEST(DStringsVector, CorruptRecordsAreRefused)
{
    const std::string chars("\0\0a\0bc\0\0\0", 9);
    struct Case {
        const char *what;
        std::string bytes;
    };
    const Case cases[] = {
        {"negative entries", int32s({0, 0, -1})},
        {"offset past used", int32s({0, 0, 1, 1, 0, 9, 0, 9}) + chars},
        {"more strings than the block holds", int32s({0, 0, 1, 5, 0, 1, 0, 9}) + chars},
        {"negative string count", int32s({0, 0, 1, -1, 0, 1, 0, 9}) + chars},
        {"terminator entry out of range", int32s({0, 0, 1, 1, 3, 1, 100, 9}) + chars},
        {"no used bytes", int32s({0, 0, 0, 0, 0, 0})},
        {"more entries than bytes", int32s({0, 0, 1000000})},
        {"more used bytes than follow", int32s({0, 0, 0, 0, 0, 1000})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        qv_test::ErrorRecorder recorder;
        d_strings_vector *target = init_d_strings_vector(1);
        FILE *file = qv_test::stream_of(c.bytes);
        EXPECT_EQ(read_d_strings_vector(target, file), 0u);
        fclose(file);
        EXPECT_FALSE(qv_test::ErrorRecorder::raised().empty());
        EXPECT_EQ(target->nb_entries, 0u);
        rm_d_strings_vector(target, 0);
    }
}

TEST(DStringsVector, GrowthFailureLeavesTheEntryAsItWas)
{
    d_strings *big = vector_of({std::string(300, 'y'), "z"});
    for (uint64_t nth = 1;; ++nth) {
        SCOPED_TRACE(nth);
        d_strings_vector *vector = small_vector();
        int stored = 0;
        bool failed = false;
        {
            qv_test::ErrorRecorder recorder;
            qv_test::FailNthAllocation failing(nth);
            stored = set_at_d_strings_vector(vector, 0, big);
            failed = failing.failed();
            if (stored == 0) {
                ASSERT_FALSE(qv_test::ErrorRecorder::raised().empty());
                EXPECT_EQ(qv_test::ErrorRecorder::raised()[0].code, QV_ERR_MEMORY);
                EXPECT_EQ(qv_test::ErrorRecorder::raised()[0].text, "Can't allocate more memory.");
            }
        }
        if (stored == 0)
            EXPECT_EQ(entry(vector, 0), (Strings{"a", "bc"}));
        else
            EXPECT_EQ(entry(vector, 0), (Strings{std::string(300, 'y'), "z"}));
        EXPECT_EQ(entry(vector, 2), Strings{""});
        rm_d_strings_vector(vector, 0);
        if (!failed)
            break;
    }
    rm_d_strings(big, 0);
}

}  // namespace
