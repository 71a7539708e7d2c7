// Tests of d_strings: editing (in place, appended, compacted), splitting and joining, the
// binary record over stdio and vio (golden bytes, truncation, corruption), the memory
// image mapped read-only elsewhere, and growth failures.
#include "qvstd/d_strings.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvmemd/mem.h"
#include "qvstd/d_string_io.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/viosink.h"
#include "qvtest/qv_test_support.h"

using qv_test::ErrorRecorder;
using qv_test::RaisedError;
using qv_test::FailNthAllocation;
using qv_test::ReadOnlyMapping;
using qv_test::bytes_of_stream;
using qv_test::fail_allocations_after;
using qv_test::le32;
using qv_test::stop_failing_allocations;
using qv_test::stream_of;

namespace {

// One list shared by the tests. Those that check how many errors came in clear it before each
// case, or errors of the case before would be counted.
std::vector<RaisedError> &raised = ErrorRecorder::raised();

// The vector's strings, index by index.
std::vector<std::string> strings_of(const d_strings *v)
{
    // The texts are copied out, so the result stays valid after the vector grows or is released.
    // Null as the first argument asks for the text without filling a d_string.
    std::vector<std::string> out;
    for (uint32_t i = 0; i < get_nb_strings_d_strings(v); ++i)
        out.emplace_back(get_at_d_strings(nullptr, v, i));
    return out;
}

d_strings *vector_of(const std::vector<std::string> &texts)
{
    // The 4 is a starting size and no limit: some tests pass six texts. A failed add is reported
    // without stopping, as a fatal assertion cannot be used in a function that returns a value.
    d_strings *v = init_d_strings(4);
    for (const std::string &text : texts)
        EXPECT_EQ(d_strings_add_str(v, text.c_str()), 1);
    return v;
}

// 0 is the owner these vectors are created with. Called with another owner, rm_d_strings leaves
// the vector alone, as a test below shows.
void release(d_strings *v)
{
    rm_d_strings(v, 0);
}

using Strings = std::vector<std::string>;

// ---------------------------------------------------------------------------- basics

TEST(DStrings, NewVectorReadsEveryIndexAsEmpty)
{
    d_strings *v = init_d_strings(3);
    // One byte is in use before a string is added: the NUL at byte zero, which empty strings
    // share.
    EXPECT_EQ(v->used, 1u);
    EXPECT_EQ(get_nb_strings_d_strings(v), 0u);
    d_string *dest = strdup_d_string("stale");
    // Index 0 is past the end too while the vector is empty. UINT32_MAX would wrap to 0 in a check
    // that adds one to the index.
    for (uint32_t index : {0u, 1u, 2u, 100u, UINT32_MAX}) {
        // The destination starts as "stale" and must come back empty, so an absent index still has
        // to write to it.
        EXPECT_STREQ(get_at_d_strings(dest, v, index), "");
        EXPECT_STREQ(dest->buff, "");
    }
    // An empty vector gives null and not an empty array, so there is nothing to free.
    EXPECT_EQ(get_buffs_d_strings(v), nullptr);
    free_d_string(dest);
    release(v);
}

TEST(DStrings, AddingKeepsEmptyStringsAtByteZero)
{
    d_strings *v = vector_of({"a", "", "bc"});
    EXPECT_EQ(strings_of(v), (Strings{"a", "", "bc"}));
    // Byte zero is taken, so "a" starts at 1 and uses two bytes. "" points back to 0 and uses
    // none, "bc" starts at 3 and ends at 5, which makes six bytes used.
    EXPECT_EQ(get_at_dl_tab(v->offsets, 0), 1);
    EXPECT_EQ(get_at_dl_tab(v->offsets, 1), 0);
    EXPECT_EQ(get_at_dl_tab(v->offsets, 2), 3);
    EXPECT_EQ(v->used, 6u);
    EXPECT_EQ(v->last_index, 2u);
    // Takes two characters of "xyz" and adds its own NUL, so the source need not end where the
    // string does.
    EXPECT_EQ(d_strings_add_str_with_length(v, "xyz", 2), 1);
    EXPECT_STREQ(get_at_d_strings(nullptr, v, 3), "xy");

    d_string *dest = init_d_string(0);
    EXPECT_STREQ(get_at_d_strings(dest, v, 2), "bc");
    EXPECT_STREQ(dest->buff, "bc");
    // The array and each text in it are separate allocations that belong to the caller, hence a
    // free per string and one for the array.
    char **copies = get_buffs_d_strings(v);
    ASSERT_NE(copies, nullptr);
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_STREQ(copies[i], get_at_d_strings(nullptr, v, i));
        qv_free(copies[i]);
    }
    qv_free(copies);
    free_d_string(dest);
    release(v);
}

TEST(DStrings, ManyStringsGrowTheBufferAndKeepEveryOne)
{
    d_strings *v = init_d_strings(1);
    Strings want;
    for (int i = 0; i < 2000; ++i) {
        // Lengths run from 0 to 36 and start over, so empty strings are mixed in, and the letter
        // changes with the index to show a string that ended up in another's place.
        want.push_back(std::string(static_cast<size_t>(i % 37), static_cast<char>('a' + i % 26)));
        ASSERT_EQ(d_strings_add_str(v, want.back().c_str()), 1);
    }
    EXPECT_EQ(strings_of(v), want);
    // A text taken from the vector itself survives the growth it causes.
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(d_strings_add_str(v, get_at_d_strings(nullptr, v, 36)), 1);
    EXPECT_STREQ(get_at_d_strings(nullptr, v, 2049), want[36].c_str());
    release(v);
}

TEST(DStrings, FindstrGivesTheFirstEqualIndex)
{
    d_strings *v = vector_of({"x", "dup", "", "dup"});
    // "dup" stands at 1 and 3 and the lower index is returned. "du" is just a prefix of it and
    // must not match.
    EXPECT_EQ(findstr_d_strings(v, "dup"), 1u);
    EXPECT_EQ(findstr_d_strings(v, ""), 2u);
    EXPECT_EQ(findstr_d_strings(v, "absent"), QV_NONE);
    EXPECT_EQ(findstr_d_strings(v, "du"), QV_NONE);
    release(v);
}

TEST(DStrings, DisplayPrintsOneLinePerString)
{
    d_strings *v = vector_of({"one", "", "two"});
    testing::internal::CaptureStdout();
    display_d_strings(v);
    // An empty string still gives its line break, so the number of lines equals the number of
    // strings.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "one\n\ntwo\n");
    release(v);
}

TEST(DStrings, ReleaseFollowsOwnerAndCount)
{
    d_strings *v = vector_of({"kept"});
    // Stands for a second holder. The first release with the right owner then lowers the count to
    // 1, and the next one frees the vector.
    v->count = 2;
    rm_d_strings(v, 7);   // another owner: nothing
    EXPECT_EQ(v->count, 2u);
    rm_d_strings(v, 0);   // lowers the count
    EXPECT_EQ(v->count, 1u);
    EXPECT_EQ(strings_of(v), (Strings{"kept"}));
    d_strings *copy = clone_d_strings(v);
    release(v);           // freed (ASan would report a leak otherwise)
    EXPECT_EQ(strings_of(copy), (Strings{"kept"}));
    // A clone starts with count 0 and not 1, and a single release still frees it.
    EXPECT_EQ(copy->count, 0u);
    EXPECT_EQ(copy->owner, 0);
    // The clone's buffer has two bytes to spare, so adding anything longer than one character
    // makes it grow.
    EXPECT_EQ(copy->chars->capacity, copy->used + 2);
    clear_d_strings(copy);
    // Clearing goes back to the state of a new vector: the NUL at byte zero stays, so absent
    // indexes still read as empty.
    EXPECT_EQ(copy->used, 1u);
    EXPECT_EQ(strings_of(copy), Strings{});
    EXPECT_STREQ(get_at_d_strings(nullptr, copy, 0), "");
    release(copy);
}

TEST(DStrings, RegionVectorsGrowInTheirRegionAndGoWithIt)
{
    plmr *region = init_plmr(4096);
    // A starting size of 0 is accepted; the 300 adds below then make both the offsets and the
    // characters grow inside the region.
    d_strings *v = plmr_init_d_strings(0, region);
    ASSERT_NE(v, nullptr);
    Strings want;
    for (int i = 0; i < 300; ++i) {
        want.push_back("word" + std::to_string(i));
        ASSERT_EQ(d_strings_add_str(v, want.back().c_str()), 1);
    }
    // Compaction must also keep to the region, which the check of the character buffer's pool
    // confirms.
    compact_remove_string_d_strings(v, 0);
    want.erase(want.begin());
    EXPECT_EQ(strings_of(v), want);
    EXPECT_EQ(v->chars->pool, region);
    rm_d_strings(v, 0);   // goes with the region, not here
    free_plmr(region);
}

// ------------------------------------------------------------------------- replacing

TEST(DStrings, SetWritesInPlaceWhenTheOldStringIsLongEnough)
{
    d_strings *v = vector_of({"abc", "a"});
    // 1 + 4 + 2 = 7 bytes: the NUL at zero, "abc" and "a". The later checks are relative to this.
    uint32_t used = v->used;
    set_at_d_strings(v, 0, "xyz");
    EXPECT_EQ(v->used, used);   // in place
    // The slot now holds just "q", although it had room for three characters. Shorter texts reuse
    // the place and leave used as it was.
    set_at_d_strings(v, 0, "q");
    EXPECT_EQ(v->used, used);
    // "xyz" does not fit over "a", so its four bytes go to the end and the offset of index 1 is
    // moved there.
    set_at_d_strings(v, 1, "xyz");   // longer than a: appended, a's bytes dead
    EXPECT_EQ(v->used, used + 4);
    EXPECT_EQ(strings_of(v), (Strings{"q", "xyz"}));
    set_at_d_strings(v, 4, "far");   // past the end: strings up to it appear, empty
    EXPECT_EQ(strings_of(v), (Strings{"q", "xyz", "", "", "far"}));
    EXPECT_EQ(v->last_index, 4u);
    set_at_d_strings(v, 6, "");
    EXPECT_EQ(get_nb_strings_d_strings(v), 7u);
    set_at_d_strings(v, 1, "");
    // The plain setter stores an empty text as offset 0, the shared NUL, and does not write into
    // the old string.
    EXPECT_EQ(get_at_dl_tab(v->offsets, 1), 0);
    set_at_d_strings(v, 2, get_at_d_strings(nullptr, v, 4));   // a text from the vector itself
    EXPECT_EQ(strings_of(v), (Strings{"q", "", "far", "", "far", "", ""}));
    release(v);
}

TEST(DStrings, CompactSetReclaimsDeadBytesBeforeGrowing)
{
    // Built twice so that both setters start from the same layout: 1 + 11 + 2 bytes, then 13 more
    // for the appended text, 27 in use out of 41.
    auto build = [] {
        d_strings *v = init2_d_strings(10, 40);   // 41 bytes
        d_strings_add_str(v, "aaaaaaaaaa");
        d_strings_add_str(v, "b");
        set_at_d_strings(v, 0, "cccccccccccc");   // appended: ten bytes dead
        return v;
    };
    d_strings *plain = build();
    d_strings *compacted = build();
    EXPECT_EQ(plain->used, 27u);
    set_at_d_strings(plain, 1, "dddddddd");
    compact_set_at_d_strings(compacted, 1, "dddddddd");
    EXPECT_EQ(strings_of(plain), (Strings{"cccccccccccc", "dddddddd"}));
    EXPECT_EQ(strings_of(compacted), strings_of(plain));
    // The plain setter counts the dead bytes as used and grows, to 2 × (27 + 8) + 20 = 90.
    EXPECT_EQ(plain->chars->capacity, 2u * (27 + 8) + 20);
    EXPECT_EQ(compacted->chars->capacity, 41u);
    // The compacting setter keeps its 41 bytes: the NUL at zero, 13 for the first string and 9 for
    // the new one, 23 in all. The replaced "b" is gone as well.
    EXPECT_EQ(compacted->used, 1u + 13 + 9);
    // The compacting form stores an empty text as a NUL of its own past the last index.
    compact_set_at_d_strings(compacted, 2, "");
    // 23 is where the used bytes ended, so the empty text gets a byte of its own there, unlike the
    // offset 0 of the plain setter.
    EXPECT_EQ(get_at_dl_tab(compacted->offsets, 2), 23);
    EXPECT_EQ(compacted->used, 24u);
    compact_set_at_d_strings(compacted, 0, "");   // over a string: written in place
    EXPECT_EQ(strings_of(compacted), (Strings{"", "dddddddd", ""}));
    release(plain);
    release(compacted);
}

TEST(DStrings, FixedWidthSlotsSitAtIndexTimesWidth)
{
    d_strings *v = init2_d_strings(4, 4);   // 5 bytes
    // Slot 2 starts at 2 × 4 = 8 and ends at 12, which becomes the used size. Slots 0 and 1 come
    // into being with it, so three strings are counted.
    ASSERT_EQ(set_at_d_strings_fixed(v, 2, "abcd", 4), 1);
    EXPECT_EQ(v->chars->capacity, 24u);     // (2 × 2 + 2) × 4
    EXPECT_EQ(get_at_dl_tab(v->offsets, 2), 8);
    EXPECT_EQ(v->used, 12u);
    EXPECT_EQ(get_nb_strings_d_strings(v), 3u);
    // Compared with memcmp because a full slot has no NUL. Reading it as a C string would run on
    // into the bytes behind it.
    EXPECT_EQ(memcmp(v->chars->buff + 8, "abcd", 4), 0);
    // Slot 0 covers byte zero, where the other setters keep the shared empty string. After this
    // call offset 0 no longer reads as "", so fixed slots and the other setters do not mix in one
    // vector.
    ASSERT_EQ(set_at_d_strings_fixed(v, 0, "wxyz", 4), 1);
    EXPECT_EQ(v->used, 12u);
    EXPECT_EQ(v->last_index, 2u);
    EXPECT_EQ(memcmp(v->chars->buff, "wxyz", 4), 0);
    release(v);
}

TEST(DStrings, ExchangeSwapsOnlyExistingIndexes)
{
    d_strings *v = vector_of({"a", "b", "c"});
    exchange_d_strings(v, 0, 2);
    EXPECT_EQ(strings_of(v), (Strings{"c", "b", "a"}));
    // Index 3 is past the end of three strings, so nothing moves; the exchange does not create
    // strings as the setter does.
    exchange_d_strings(v, 1, 3);
    EXPECT_EQ(strings_of(v), (Strings{"c", "b", "a"}));
    release(v);
}

TEST(DStrings, StrcatAppendsEveryStringOfTheOther)
{
    // The rows cover an empty side, both sides empty, and empty strings at the seam, where a count
    // taken from last_index alone could be off by one.
    const struct {
        Strings first;
        Strings second;
    } cases[] = {
        {{"x"}, {"a", "", "bc"}},
        {{}, {"a", "bc"}},        // onto an empty vector
        {{"x", "y"}, {}},
        {{}, {}},
        {{"", "long string"}, {"", ""}},
    };
    for (const auto &c : cases) {
        d_strings *v = vector_of(c.first);
        d_strings *other = vector_of(c.second);
        ASSERT_EQ(strcat_d_strings(v, other), 1);
        Strings want = c.first;
        want.insert(want.end(), c.second.begin(), c.second.end());
        EXPECT_EQ(strings_of(v), want);
        // last_index is 0 for an empty vector and also for one with a single string, so it cannot
        // tell the two apart. The number of strings has to be asked for separately.
        EXPECT_EQ(v->last_index, want.empty() ? 0u : static_cast<uint32_t>(want.size() - 1));
        // The last index of a vector filled from an empty one names its last string.
        remove_string_d_strings(v, v->last_index);
        if (!want.empty())
            want.pop_back();
        EXPECT_EQ(strings_of(v), want);
        ASSERT_EQ(d_strings_add_str(v, "zz"), 1);   // lands after every kept byte
        want.push_back("zz");
        EXPECT_EQ(strings_of(v), want);
        release(v);
        release(other);
    }
    d_strings *self = vector_of({"p", "", "qr"});
    // Source and destination are the same vector. The number of strings to copy must be taken
    // before the first append, or the loop would chase its own additions. Three strings become
    // six.
    ASSERT_EQ(strcat_d_strings(self, self), 1);
    EXPECT_EQ(strings_of(self), (Strings{"p", "", "qr", "p", "", "qr"}));
    release(self);
}

// -------------------------------------------------------------------------- removing

TEST(DStrings, RemovingGivesBackOnlyTheLastStoredBytes)
{
    d_strings *v = vector_of({"ab", "cd", "ef"});
    remove_string_d_strings(v, 2);
    // Three strings use 1 + 3 × 3 = 10 bytes. "ef" is the last one stored, so its three bytes can
    // be handed back.
    EXPECT_EQ(v->used, 7u);           // the last stored string's bytes came back
    // The later string moves down one index while its bytes stay where they are, so "cd" is now
    // index 0 with its old offset.
    remove_string_d_strings(v, 0);
    EXPECT_EQ(v->used, 7u);           // an earlier one leaves its bytes dead
    EXPECT_EQ(strings_of(v), (Strings{"cd"}));
    EXPECT_EQ(v->last_index, 0u);
    remove_string_d_strings(v, 5);    // past the last index: nothing
    EXPECT_EQ(strings_of(v), (Strings{"cd"}));
    remove_string_d_strings(v, 0);
    EXPECT_EQ(get_nb_strings_d_strings(v), 0u);
    remove_string_d_strings(v, 0);    // nothing left to remove: the count stays 0
    compact_remove_string_d_strings(v, 0);
    EXPECT_EQ(get_nb_strings_d_strings(v), 0u);
    release(v);

    v = vector_of({"ab", "", "cd", "ef"});
    // The strings left are stored again from byte 1: "cd" at 1 and "ef" at 4, ending at 7, while
    // the empty string keeps sharing byte zero.
    compact_remove_string_d_strings(v, 0);
    EXPECT_EQ(strings_of(v), (Strings{"", "cd", "ef"}));
    EXPECT_EQ(v->used, 7u);           // dead bytes gone, strings in index order
    EXPECT_EQ(get_at_dl_tab(v->offsets, 1), 1);
    release(v);
}

// --------------------------------------------------------------- splitting and joining

TEST(DStrings, SplitsFollowTheirFieldRules)
{
    // The text ",a,,b," has four separators and so five fields when empty ones are kept, but two
    // in the plain form. The escaped form drops empty fields as well, removes the escape before
    // whichever byte follows it, and keeps an escape at the end of the text as an ordinary
    // character.
    const struct {
        const char *name;
        const char *text;
        int kind;   // 0 plain, 1 allow empty, 2 escaped with a backslash
        Strings fields;
    } cases[] = {
        {"plain drops empty fields", ",a,,b,", 0, {"a", "b"}},
        {"plain empty text", "", 0, {}},
        {"plain no separator", "abc", 0, {"abc"}},
        {"allow empty keeps them", ",a,,b,", 1, {"", "a", "", "b", ""}},
        {"allow empty of empty text", "", 1, {""}},
        {"escaped separator", "a\\,b,c", 2, {"a,b", "c"}},
        {"escaped escape", "a\\\\,b", 2, {"a\\", "b"}},
        {"escaped other byte", "\\x,,y", 2, {"x", "y"}},
        {"final escape kept", "a,b\\", 2, {"a", "b\\"}},
        {"lone escape", "\\", 2, {"\\"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        d_strings *v = init_d_strings(4);
        // Picks the split function from kind; 2 is the fallback branch and the only one that takes
        // an escape character.
        uint32_t count = c.kind == 0   ? split_string_d_strings(v, c.text, ',')
                         : c.kind == 1 ? split_string_allow_empty_d_strings(v, c.text, ',')
                                       : split_escaped_string_d_strings(v, c.text, ',', '\\');
        EXPECT_EQ(count, c.fields.size());
        EXPECT_EQ(strings_of(v), c.fields);
        release(v);
    }
    // Fields land at 0, 1, ... over what the vector held.
    d_strings *v = vector_of({"x", "y", "z"});
    // The return value is the number of fields, 2, not the size of the vector. "z" stays at index
    // 2 because splitting does not clear first, so a caller who reuses a vector must clear it or
    // go by the count.
    EXPECT_EQ(split_string_d_strings(v, "p q", ' '), 2u);
    EXPECT_EQ(strings_of(v), (Strings{"p", "q", "z"}));
    release(v);
}

TEST(DStringsDeathTest, EscapeEqualToSeparatorEndsTheProcess)
{
    d_strings *v = init_d_strings(4);
    // The call runs in a child process, so the exit does not end the test program, and the vector
    // here is untouched and still has to be released.
    EXPECT_DEATH(split_escaped_string_d_strings(v, "a,b", ',', ','), "sep can't be the same as escape char");
    release(v);
}

TEST(DStrings, JoinPutsTheSeparatorBetweenStrings)
{
    d_strings *v = vector_of({"a", "b"});
    d_string *dest = strdup_d_string("old");
    // The old content of the destination is replaced, not extended.
    EXPECT_EQ(join_d_strings(v, dest, ',', 0), 1);
    EXPECT_STREQ(dest->buff, "a,b");
    EXPECT_EQ(dest->length, 3u);
    // The last argument asks for a separator after the final string too, which makes the length 4.
    EXPECT_EQ(join_d_strings(v, dest, ',', 1), 1);
    EXPECT_STREQ(dest->buff, "a,b,");
    EXPECT_EQ(dest->length, 4u);
    // A NUL would end the joined text at the first separator, so it is refused. This and the two
    // null arguments return 0 and leave the destination as it was.
    EXPECT_EQ(join_d_strings(v, dest, '\0', 0), 0);
    EXPECT_EQ(join_d_strings(nullptr, dest, ',', 0), 0);
    EXPECT_EQ(join_d_strings(v, nullptr, ',', 0), 0);
    EXPECT_STREQ(dest->buff, "a,b,");
    free_d_string(dest);
    release(v);
}

// ----------------------------------------------------------------------- binary record

const std::string kGoldenRecord =
    le32(3) + le32(2) + le32(6) + le32(1) + le32(0) + le32(3) + le32(0) + std::string("\0a\0bc\0", 6);

// The record is a run of 32-bit little-endian numbers: string count 3, last index 2, 6 bytes used,
// then the offsets 1, 0, 3 and one more entry of 0, followed by the six characters bytes. That is
// 7 × 4 + 6 = 34 bytes. The three writers must agree byte for byte, since a record from one may be
// read by another's reader.
TEST(DStrings, EveryWriterProducesTheGoldenBytes)
{
    d_strings *v = vector_of({"a", "", "bc"});
    FILE *file = tmpfile();
    ASSERT_EQ(write_d_strings(file, v), 1);
    EXPECT_EQ(bytes_of_stream(file), kGoldenRecord);
    fclose(file);
    file = tmpfile();
    ASSERT_EQ(fwrite_d_strings(v, file), 1);
    EXPECT_EQ(bytes_of_stream(file), kGoldenRecord);
    fclose(file);
    vio_handle *handle = init_empty_mem_vio_handle();
    ASSERT_EQ(vio_write_d_strings(v, handle), 1);
    uint64_t size = 0;
    unsigned char *bytes = get_bytes_mem_vio_handle(handle, &size);
    // Copied into a string by its size and not as C text, because the record is full of zero
    // bytes, and before the handle is closed.
    EXPECT_EQ(std::string(reinterpret_cast<char *>(bytes), size), kGoldenRecord);
    close_vio_handle(handle);
    release(v);
}

TEST(DStrings, RecordsReadBackOverStdioAndVio)
{
    const Strings contents[] = {{}, {"a", "", "bc"}, {"", ""}, {"one", "two", "three", "four"}};
    for (const Strings &content : contents) {
        d_strings *v = vector_of(content);
        // In the longer rows "replaced" does not fit over the old text and leaves dead bytes
        // behind. The expected strings are read from the vector afterwards, since this call
        // changes its content.
        set_at_d_strings(v, 0, content.empty() ? "" : "replaced");   // dead bytes travel too
        Strings want = strings_of(v);
        FILE *file = tmpfile();
        ASSERT_EQ(write_d_strings(file, v), 1);
        // Two records in a row: the second read below works only if the first one stopped exactly
        // at the end of its own record.
        ASSERT_EQ(write_d_strings(file, v), 1);
        rewind(file);
        d_strings *fresh = read_d_strings(nullptr, file);
        ASSERT_NE(fresh, nullptr);
        EXPECT_EQ(strings_of(fresh), want);
        // The reader leaves at least ten spare bytes behind the characters, so a short add need
        // not grow the buffer at once.
        EXPECT_GE(fresh->chars->capacity, fresh->used + 10u);
        // Six strings, more than a row holds, so leftovers of the old content would still answer
        // at index 5.
        d_strings *given = vector_of({"many", "old", "strings", "here", "to", "replace"});
        EXPECT_EQ(read_d_strings(given, file), given);
        EXPECT_EQ(strings_of(given), want);
        EXPECT_STREQ(get_at_d_strings(nullptr, given, 5), "");   // no stale string past the end
        rewind(file);
        d_strings *by_entries = fread_d_strings(file);
        ASSERT_NE(by_entries, nullptr);
        EXPECT_EQ(strings_of(by_entries), want);
        fclose(file);

        vio_handle *handle = init_empty_mem_vio_handle();
        ASSERT_EQ(vio_write_d_strings(v, handle), 1);
        // Writing left the position at the end of the handle, where a read would find nothing.
        seek_vio_handle(handle, 0, VIO_SEEK_SET);
        d_strings *through_vio = vio_read_d_strings(handle, nullptr);
        ASSERT_NE(through_vio, nullptr);
        EXPECT_EQ(strings_of(through_vio), want);
        EXPECT_EQ(through_vio->last_index, v->last_index);
        close_vio_handle(handle);
        for (d_strings *each : {v, fresh, given, by_entries, through_vio})
            release(each);
    }
}

TEST(DStrings, TruncatedRecordsFailCleanlyAtEveryLength)
{
    ErrorRecorder errors;
    // Cuts the 34-byte record at each length from 0 to 33, so the end falls inside the counts, the
    // offsets and the characters in turn.
    for (size_t cut = 0; cut < kGoldenRecord.size(); ++cut) {
        SCOPED_TRACE(cut);
        raised.clear();
        FILE *file = stream_of(kGoldenRecord.substr(0, cut));
        EXPECT_EQ(read_d_strings(nullptr, file), nullptr);
        rewind(file);
        d_strings *given = vector_of({"keep", "me"});
        EXPECT_EQ(read_d_strings(given, file), nullptr);
        EXPECT_EQ(strings_of(given), Strings{});   // left empty, never half-read
        release(given);
        fclose(file);
        vio_handle *handle = init_mem_vio_handle(kGoldenRecord.data(), cut);
        EXPECT_EQ(vio_read_d_strings(handle, nullptr), nullptr);
        close_vio_handle(handle);
        // Three reads per length, into a new vector, into a given one and through vio, must raise
        // one error each: a second report for the same failure would break the count.
        ASSERT_EQ(raised.size(), 3u);
        for (const RaisedError &error : raised) {
            EXPECT_EQ(error.code, QV_ERR_ERROR);
            EXPECT_EQ(error.text.rfind("Truncated string vector", 0), 0u) << error.text;
        }
    }
}

TEST(DStrings, CorruptRecordsAreRefused)
{
    ErrorRecorder errors;
    // Three valid character bytes, so the rows that use them fail because of their numbers and not
    // because the data runs out.
    const std::string bytes = std::string("\0a\0", 3);
    // A record with one string carries two offsets, and the closing one is checked like the
    // others, hence "offset 9 of string 1". The huge count announces (2147483647 + 1) × 4 + 3 =
    // 8589934595 bytes; the sum needs 64 bits, and it is compared with the 4 bytes left so that
    // the record is refused.
    const struct {
        const char *name;
        std::string record;
        const char *message;
    } cases[] = {
        {"offset past used", le32(1) + le32(0) + le32(3) + le32(3) + le32(0) + bytes,
         "Corrupt string vector: offset 3 of string 0 is not below 3 bytes used"},
        {"terminator past used", le32(1) + le32(0) + le32(3) + le32(1) + le32(9) + bytes,
         "Corrupt string vector: offset 9 of string 1 is not below 3 bytes used"},
        {"no byte zero", le32(0) + le32(0) + le32(0) + le32(0),
         "Corrupt string vector: 0 strings, last index 0, 0 bytes used"},
        {"last index far out", le32(1) + le32(70000) + le32(3) + le32(1) + le32(0) + bytes,
         "Corrupt string vector: 1 strings, last index 70000, 3 bytes used"},
        {"negative count", le32(-2) + le32(0) + le32(3), "Corrupt string vector: -2 strings, last index 0, 3 bytes used"},
        {"huge count", le32(0x7FFFFFFF) + le32(0) + le32(3) + le32(0),
         "Truncated string vector: 8589934595 bytes announced, 4 bytes left"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        raised.clear();
        FILE *file = stream_of(c.record);
        EXPECT_EQ(read_d_strings(nullptr, file), nullptr);
        fclose(file);
        // The first problem found ends the read, so there is one message and not a series.
        ASSERT_EQ(raised.size(), 1u);
        EXPECT_EQ(raised[0].text, c.message);
    }
}

// ------------------------------------------------------------------------ memory image

void expect_readable_copy(const d_strings *copy, const Strings &want)
{
    ASSERT_NE(copy, nullptr);
    // Owner -1 marks a copy whose data lives in an image. rm_d_strings leaves such a copy alone,
    // whichever owner it is called with below.
    EXPECT_EQ(copy->owner, -1);
    EXPECT_EQ(copy->scratch, nullptr);
    EXPECT_EQ(strings_of(copy), want);
    // findstr_d_strings returns the first equal index, so the expected value is searched for in
    // the same way and not taken from i, which would be wrong for duplicates.
    for (uint32_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(findstr_d_strings(copy, want[i].c_str()), std::find(want.begin(), want.end(), want[i]) - want.begin());
    EXPECT_STREQ(get_at_d_strings(nullptr, copy, 1000), "");
}

TEST(DStrings, ImageSizeAddsTheTwoSubImages)
{
    d_strings *v = init2_d_strings(3, 10);   // offsets of 3, 11 bytes
    // 48 bytes of head, then two parts with heads of 32 and 40 bytes. The 3 offsets and the 11
    // characters bytes are each rounded up to 16, which gives 152 in total.
    EXPECT_EQ(mem_d_strings(v), 48u + (32 + 16) + (40 + 16));
    release(v);
}

TEST(DStrings, FileImageMappedReadOnlyIsReadThroughTheGetters)
{
    const Strings want = {"alpha", "", "beta", "gamma"};
    d_strings *v = vector_of(want);
    FILE *file = tmpfile();
    fwrite("\0\0\0\0\0\0\0\0", 1, 8, file);   // not at the file's start
    // Must write as many bytes as mem_d_strings announces, since callers reserve or skip that
    // much.
    uint64_t written = serialize_to_file_d_strings(file, v);
    EXPECT_EQ(written, mem_d_strings(v));
    ReadOnlyMapping map(file);
    ASSERT_EQ(map.length, 8 + written);
    const d_strings *image = reinterpret_cast<const d_strings *>(map.address + 8);
    // Pointers in a file image are stored as positions in the file: the offsets follow the 48-byte
    // head, which itself starts at 8. They cannot be followed before they are relocated.
    EXPECT_EQ(reinterpret_cast<uint64_t>(image->offsets), 8u + 48);
    // The stored positions count from the file's start, so the old base is null and the new one is
    // the address where the file is mapped.
    const image_extent extent = qv_test::extent_between(nullptr, map.address, map.length);
    // The mapping is read-only, so the pointers cannot be corrected in place. The function returns
    // a separate head whose pointers lead into the mapping.
    d_strings *copy = offset_pointers_d_strings(image, &extent);
    expect_readable_copy(copy, want);
    rm_d_strings(copy, -1);   // an image copy is never freed by rm
    rm_d_strings(copy, 0);
    EXPECT_EQ(strings_of(copy), want);
    // Releases just what the relocation allocated; the strings belong to the mapping, which lasts
    // until the end of the test.
    free_offset_pointers_d_strings(copy);
    fclose(file);
    release(v);
}

TEST(DStrings, MemoryImageRelocatesEitherWayAndFromAFile)
{
    const Strings want = {"one", "two", "", "three"};
    d_strings *v = vector_of(want);
    const uint64_t size = mem_d_strings(v);
    // Room for three images with the original in the middle, so it can be moved to a lower and to
    // a higher address. A relocation that treated the distance as unsigned or one-way would fail
    // on one side.
    std::vector<char> arena(3 * size, 0);
    char *built = arena.data() + size;
    ASSERT_EQ(serialize_d_strings(built, v), size);
    for (char *moved : {arena.data(), arena.data() + 2 * size}) {
        memcpy(moved, built, size);
        // Pointers in a memory image hold real addresses from the place where it was built, so the
        // old base is that address and not null.
        const image_extent extent = qv_test::extent_between(built, moved, size);
        plmr *region = init_plmr(256);
        d_strings *copy = offset_pointers_d_strings_with_plmr(reinterpret_cast<d_strings *>(moved), &extent, region);
        expect_readable_copy(copy, want);
        // The characters are read from the moved image itself and not from the original or a
        // private copy, so the image must live as long as the copy is used.
        EXPECT_GE(copy->chars->buff, moved);
        EXPECT_LT(copy->chars->buff, moved + size);
        free_plmr(region);
    }
    // The buffer image written out unchanged and mapped read-only elsewhere.
    FILE *file = tmpfile();
    fwrite(built, 1, size, file);
    ReadOnlyMapping map(file);
    char *mapped = map.address;
    // The file holds an image made in memory, so the old base stays the address it was built at,
    // although it is now read from a mapping.
    const image_extent extent = qv_test::extent_between(built, mapped, map.length);
    d_strings *copy = offset_pointers_d_strings(reinterpret_cast<d_strings *>(mapped), &extent);
    expect_readable_copy(copy, want);
    free_offset_pointers_d_strings(copy);
    fclose(file);
    release(v);
}

// ------------------------------------------------------------------- growth failures

class DStringsFailure : public testing::Test {
protected:
    ErrorRecorder errors;
    FailNthAllocation failing{0};   // each test says when allocations fail
};

TEST_F(DStringsFailure, GrowthFailureRaisesAndChangesNothing)
{
    const std::string big(500, 'g');
    struct GrowCase {
        const char *name;
        // A plain function pointer, so the lambdas capture nothing and get the big text as a
        // parameter.
        int (*grow)(d_strings *, const std::string &);
    };
    const GrowCase cases[] = {
        {"add_str", [](d_strings *v, const std::string &text) { return d_strings_add_str(v, text.c_str()); }},
        {"add_str_with_length",
         [](d_strings *v, const std::string &text) {
             return d_strings_add_str_with_length(v, text.c_str(), static_cast<uint32_t>(text.size()));
         }},
        {"set_at_fixed", [](d_strings *v, const std::string &text) { return set_at_d_strings_fixed(v, 9, text.c_str(), 50); }},
        {"set_at", [](d_strings *v, const std::string &text) { return set_at_d_strings(v, 0, text.c_str()); }},
        {"compact_set_at",
         // A new index: replacing drops the old string before the buffer is compacted.
         [](d_strings *v, const std::string &text) { return compact_set_at_d_strings(v, 1, text.c_str()); }},
        {"split",
         [](d_strings *v, const std::string &text) {
             // The copy of the text is the one allocation that succeeds; storing fails.
             fail_allocations_after(1);
             // The first field is the 500-character text, too big for the buffer, so it is the
             // store and not the split that fails. The return value of 0 then means that no field
             // was stored.
             return static_cast<int>(split_string_d_strings(v, (text + ",x").c_str(), ','));
         }},
        {"strcat",
         [](d_strings *v, const std::string &text) {
             // The loop has already switched failures on, but the second vector needs memory to be
             // built. They are switched on again just for the append.
             stop_failing_allocations();
             d_strings *other = vector_of({text, text});
             fail_allocations_after(0);
             int result = strcat_d_strings(v, other);
             stop_failing_allocations();
             release(other);
             return result;
         }},
    };
    for (const GrowCase &c : cases) {
        SCOPED_TRACE(c.name);
        raised.clear();
        d_strings *v = vector_of({"kept"});
        // Switched on after the vector exists, so the failure hits the growth and not the set-up.
        fail_allocations_after(0);
        EXPECT_EQ(c.grow(v, big), 0);
        stop_failing_allocations();
        // One failed call must give one error, also for the forms that work through several
        // strings.
        ASSERT_EQ(raised.size(), 1u);
        EXPECT_EQ(raised[0].code, QV_ERR_MEMORY);
        EXPECT_EQ(raised[0].text, "Can't allocate more memory.");
        EXPECT_EQ(strings_of(v), (Strings{"kept"}));
        // The NUL at zero and "kept" with its own, 1 + 5 = 6: a failed call may not leave reserved
        // bytes behind.
        EXPECT_EQ(v->used, 6u);
        release(v);
    }
}

TEST_F(DStringsFailure, ReadersAndBuildersSurviveEveryFailedAllocation)
{
    FILE *file = stream_of(kGoldenRecord);
    // No condition in the loop: each round allows one more allocation, and the loop ends in the
    // first round where reading, cloning and adding succeed together.
    for (int fail_at = 0;; ++fail_at) {
        SCOPED_TRACE(fail_at);
        fail_allocations_after(fail_at);
        // The failed round before may have stopped anywhere in the record, so the reader has to
        // start from the beginning again.
        rewind(file);
        d_strings *read = read_d_strings(nullptr, file);
        // The calls depend on each other, so one that failed keeps the next from running on a null
        // vector.
        d_strings *copy = read != nullptr ? clone_d_strings(read) : nullptr;
        // 100 characters do not fit in a clone's buffer, which has two spare bytes, so this step
        // has to allocate as well.
        int added = copy != nullptr ? d_strings_add_str(copy, std::string(100, 'p').c_str()) : 0;
        stop_failing_allocations();
        bool done = read != nullptr && copy != nullptr && added == 1;
        if (done) {
            EXPECT_EQ(strings_of(copy), (Strings{"a", "", "bc", std::string(100, 'p')}));
        }
        // Either pointer may be null after a failed round, so rm_d_strings is also expected to
        // accept null here.
        rm_d_strings(read, 0);
        rm_d_strings(copy, 0);
        if (done)
            break;
        // Keeps the test from running for ever if the three calls fail however much memory they
        // may take.
        ASSERT_LT(fail_at, 40);
    }
    fclose(file);
}

}  // namespace
