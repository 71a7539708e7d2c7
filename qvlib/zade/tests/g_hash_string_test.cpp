// The freezable string table: lookups before and after freezing, adds refused once frozen,
// the stream (written frozen, read in either state), unions of every pair of states,
// release, and memory images of frozen and empty records.
#include "zade/g_hash_string.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvstd/plmr.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "zade/hash_string_io.h"
#include "zade/static_hash_string_io.h"
#include "zade/tests/frozen_test_support.h"

using frozen_test::bytes;
using frozen_test::read_only_mapping;
using frozen_test::relocation_for;
using frozen_test::words;
using frozen_test::written_by;
using frozen_test::zeroed_block;
using qv_test::ErrorRecorder;
using qv_test::FailNthAllocation;

namespace {

// Every stream of a record begins with this word, and the reader refuses a stream that opens with
// another one.
constexpr uint32_t G_TYPE = 823432141;
constexpr uint32_t NONE = QV_NONE;

// "k0" .. "k<n-1>" with infos first .. first + n - 1.
g_hash_string *numbered(uint32_t n, uint32_t first = 0, uint32_t from = 0)
{
    // Starts out editable, which is why the adds below are accepted. The caller owns the table and
    // releases it with rm_g_hash_string.
    g_hash_string *table = init_g_hash_string(0, 0);
    // Names count from `from`, infos from `first`: numbered(20, 105, 5) gives k5 with 105 up to
    // k24 with 124.
    for (uint32_t i = 0; i < n; i++)
        add_elt_g_hash_string(table, ("k" + std::to_string(from + i)).c_str(), first + i);
    return table;
}

// Checks k0 to k<n-1> and then k<n>, the first name past the end, which must answer NONE. The
// lookups go through the record, so the same check serves an editable and a frozen table. It
// expects names that start at k0, so a table filled with another `from` can't be checked with it.
void expect_numbered(const g_hash_string *table, uint32_t n, uint32_t first = 0)
{
    for (uint32_t i = 0; i < n; i++)
        EXPECT_EQ(get_info_g_hash_string(("k" + std::to_string(i)).c_str(), table), first + i) << i;
    EXPECT_EQ(get_info_g_hash_string(("k" + std::to_string(n)).c_str(), table), NONE);
}

// Feeds the bytes to the reader through a stream that is closed again here. The result is null
// when the reader refuses the bytes; otherwise the caller owns the record.
g_hash_string *read_from(const bytes &stream)
{
    FILE *file = qv_test::stream_of(stream);
    g_hash_string *table = read_g_hash_string(file);
    fclose(file);
    return table;
}

}  // namespace

// Freezing moves the content from one pointer of the record to the other: editable becomes null
// and frozen is set. Callers that go through the record get the same infos before and after.
TEST(GHashString, LookupsAnswerTheSameBeforeAndAfterFreezing)
{
    g_hash_string *table = numbered(100);
    ASSERT_NE(table->editable, nullptr);
    EXPECT_EQ(table->frozen, nullptr);
    expect_numbered(table, 100);
    EXPECT_EQ(freeze_g_hash_string(table), 1);
    EXPECT_EQ(table->editable, nullptr);
    ASSERT_NE(table->frozen, nullptr);
    expect_numbered(table, 100);
    EXPECT_EQ(freeze_g_hash_string(table), 1);   // frozen already: nothing to do
    // A null key and a null table both count as not found; no error is expected for either.
    EXPECT_EQ(get_info_g_hash_string(nullptr, table), NONE);
    EXPECT_EQ(get_info_g_hash_string("k1", nullptr), NONE);
    rm_g_hash_string(table, 0);
}

TEST(GHashString, ValueTextsSurviveFreezing)
{
    g_hash_string *table = init_g_hash_string(10, 1);
    // Each add answers the running number of its key, 1 for the first and 2 for the second.
    EXPECT_EQ(add_string_elt_g_hash_string(table, "one", "1st"), 1u);
    EXPECT_EQ(add_string_elt_g_hash_string(table, "two", "2nd"), 2u);
    freeze_g_hash_string(table);
    d_string *value = init_d_string(4);
    // This asks the frozen part directly, so it must come after the freeze; before it the pointer
    // is null. The 4 fits the three characters of 2nd plus a closing NUL.
    EXPECT_EQ(get_string_static_hash_string(value, "two", table->frozen), 4u);
    EXPECT_STREQ(get_buff_d_string(value), "2nd");
    free_d_string(value);
    rm_g_hash_string(table, 0);
}

TEST(GHashStringDeathTest, AddingToAFrozenTableEndsTheProcess)
{
    g_hash_string *table = numbered(3);
    freeze_g_hash_string(table);
    // EXPECT_EXIT runs the statement in a child process, so the exit with code 1 doesn't end the
    // test run. The table in this process is untouched and still has to be released below.
    EXPECT_EXIT(add_elt_g_hash_string(table, "x", 1), ::testing::ExitedWithCode(1),
                "try to use hash string after freeze!!!\n");
    EXPECT_EXIT(add_string_elt_g_hash_string(table, "x", "v"), ::testing::ExitedWithCode(1),
                "try to use hash string after freeze!!!\n");
    rm_g_hash_string(table, 0);
}

TEST(GHashString, WritingFreezesAndOpensWithTheTwoMarkers)
{
    g_hash_string *table = init_g_hash_string(0, 0);
    add_elt_g_hash_string(table, "a", 1);
    // The writer takes an editable table and freezes it on the way, so a table that has been
    // written accepts no more adds.
    const bytes stream = written_by([&](FILE *file) { EXPECT_EQ(write_g_hash_string(file, table), 1); });
    ASSERT_EQ(table->editable, nullptr);   // frozen by the write
    ASSERT_NE(table->frozen, nullptr);
    // Has to follow the write, because only the freeze done there sets table->frozen.
    const bytes frozen = written_by([&](FILE *file) { write_static_hash_string(file, table->frozen); });
    // After the type word comes one place for each part: NONE says that the editable part is
    // absent, and 2987832 announces the frozen part, whose own stream follows.
    EXPECT_EQ(stream, words({G_TYPE, NONE, 2987832}) + frozen);
    EXPECT_EQ(frozen.substr(0, 4), words({2987832}));   // the frozen stream opens with its own code again
    rm_g_hash_string(table, 0);
}

TEST(GHashStringDeathTest, TableReadBackIsFrozen)
{
    g_hash_string *table = numbered(50);
    const bytes stream = written_by([&](FILE *file) { write_g_hash_string(file, table); });
    g_hash_string *copy = read_from(stream);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->editable, nullptr);
    ASSERT_NE(copy->frozen, nullptr);
    expect_numbered(copy, 50);
    // The copy came from a stream with just the frozen part, so it refuses adds as the written
    // table does.
    EXPECT_EXIT(add_elt_g_hash_string(copy, "new", 1), ::testing::ExitedWithCode(1),
                "try to use hash string after freeze!!!\n");
    rm_g_hash_string(copy, 0);
    rm_g_hash_string(table, 0);
}

TEST(GHashString, ReaderTakesEitherPartAndNeither)
{
    // Writing a record freezes it first, so a stream with an editable part is put together by hand
    // here, from the stream of a plain hash string.
    hash_string *editable = init_hash_string(0, 0);
    add_elt_hash_string(editable, "k0", 0);
    add_elt_hash_string(editable, "k1", 1);
    const bytes hash_stream = written_by([&](FILE *file) { write_hash_string(file, editable); });
    free_hash_string(editable);

    // In order: the type word, the code that announces the editable part, that part's stream, and
    // NONE in the place of the frozen part.
    g_hash_string *table = read_from(words({G_TYPE, 8389273}) + hash_stream + words({NONE}));
    ASSERT_NE(table, nullptr);
    ASSERT_NE(table->editable, nullptr);
    EXPECT_EQ(table->frozen, nullptr);
    expect_numbered(table, 2);
    EXPECT_EQ(add_elt_g_hash_string(table, "k2", 2), 3u);   // still editable
    expect_numbered(table, 3);
    rm_g_hash_string(table, 0);

    // Any other word than a part's code means the part is absent.
    table = read_from(words({G_TYPE, 7, 8}));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->editable, nullptr);
    EXPECT_EQ(table->frozen, nullptr);
    EXPECT_EQ(get_info_g_hash_string("k0", table), NONE);
    // With no editable table there is nothing to freeze, and both parts are written as absent. The
    // words 7 and 8 from the input are not kept; they come out as NONE.
    EXPECT_EQ(written_by([&](FILE *file) { write_g_hash_string(file, table); }), words({G_TYPE, NONE, NONE}));
    rm_g_hash_string(table, 0);
}

TEST(GHashString, AnotherTypeCodeIsAnErrorNotAnExit)
{
    ErrorRecorder errors;
    // The first word here is the code of the editable part and not G_TYPE. The reader gives null
    // and raises one error, and the process goes on, unlike an add to a frozen table.
    EXPECT_EQ(read_from(words({8389273, 3, 0, 11, NONE, 0})), nullptr);
    ASSERT_EQ(ErrorRecorder::raised().size(), 1u);
    EXPECT_EQ(ErrorRecorder::raised()[0].code, QV_ERR_ERROR);
    EXPECT_EQ(ErrorRecorder::raised()[0].text, "it is not the generic hash string\n");
}

TEST(GHashString, EveryTruncationEndsInACleanError)
{
    g_hash_string *table = numbered(5);
    const bytes stream = written_by([&](FILE *file) { write_g_hash_string(file, table); });
    // The cuts run from 0, an empty stream, to one byte less than the whole, so each one lacks at
    // least the last byte. A reader that took a short stream for an absent part would return a
    // record here and fail the check.
    for (size_t cut = 0; cut < stream.size(); cut++) {
        SCOPED_TRACE(cut);
        // A new recorder for each cut starts with an empty list; with a single one for the whole
        // loop the number of errors would grow past 1.
        ErrorRecorder errors;
        EXPECT_EQ(read_from(stream.substr(0, cut)), nullptr);
        EXPECT_EQ(ErrorRecorder::raised().size(), 1u);
    }
    rm_g_hash_string(table, 0);
}

TEST(GHashString, UnionsEveryPairOfStates)
{
    // a holds k0..k9 (infos 0..9), b holds k5..k24 (infos 105..124).
    enum State { EDITABLE, FROZEN };
    struct UnionCase {
        State a, b;
        bool shifted;   // b's infos raised by a's key count (editable union)
    };
    // Infos are shifted only when both sides are editable: b's k5 then changes from 105 to 115. As
    // soon as one side is frozen, b's infos are taken as they are.
    static const UnionCase kUnions[] = {
        {EDITABLE, EDITABLE, true}, {FROZEN, FROZEN, false}, {EDITABLE, FROZEN, false}, {FROZEN, EDITABLE, false},
    };
    for (const UnionCase &c : kUnions) {
        SCOPED_TRACE(std::to_string(c.a) + std::to_string(c.b));
        g_hash_string *a = numbered(10);
        g_hash_string *b = numbered(20, 105, 5);
        // Freezing has to wait until the table is filled, since a frozen one refuses adds.
        if (c.a == FROZEN)
            freeze_g_hash_string(a);
        if (c.b == FROZEN)
            freeze_g_hash_string(b);
        g_hash_string *both = union_g_hash_string(a, b);
        ASSERT_NE(both, nullptr);
        // The union is a new editable table for each pair, even when both sides are frozen.
        ASSERT_NE(both->editable, nullptr);
        EXPECT_EQ(both->frozen, nullptr);
        // k5 to k9 are in both tables, so 10 + 20 keys give 25 and not 30.
        EXPECT_EQ(nb_elt_hash_string(both->editable), 25u);
        for (uint32_t i = 0; i < 25; i++) {
            // k0 to k4 are only in a and keep 0 to 4. From k5 on b's info wins, also for the
            // shared keys: k7 gives 107, not a's 7, and 117 when b is shifted by a's ten keys.
            const uint32_t expected = i < 5 ? i : 100 + i + (c.shifted ? 10 : 0);
            EXPECT_EQ(get_info_g_hash_string(("k" + std::to_string(i)).c_str(), both), expected) << i;
        }
        // The arguments keep their state.
        EXPECT_EQ(a->editable != nullptr, c.a == EDITABLE);
        EXPECT_EQ(b->editable != nullptr, c.b == EDITABLE);
        rm_g_hash_string(both, 0);
        rm_g_hash_string(a, 0);
        rm_g_hash_string(b, 0);
    }
}

TEST(GHashString, EmptySideGivesARecordWithoutTable)
{
    g_hash_string *a = numbered(3);
    // Reading two absent parts is how these tests get a record with neither table;
    // init_g_hash_string gives one with an editable table.
    g_hash_string *nothing = read_from(words({G_TYPE, NONE, NONE}));
    ASSERT_NE(nothing, nullptr);
    // The union with an empty side isn't a copy of the other side: a's three keys are not carried
    // over, and the result has neither table.
    g_hash_string *both = union_g_hash_string(a, nothing);
    ASSERT_NE(both, nullptr);
    EXPECT_EQ(both->editable, nullptr);
    EXPECT_EQ(both->frozen, nullptr);
    EXPECT_EQ(get_info_g_hash_string("k0", both), NONE);
    {
        ErrorRecorder errors;
        // A record with neither table refuses an add with an error and a return value, whereas a
        // frozen one ends the process.
        EXPECT_EQ(add_elt_g_hash_string(both, "k0", 1), HASH_STRING_ADD_FAILED);
        EXPECT_EQ(ErrorRecorder::raised().size(), 1u);
    }
    rm_g_hash_string(both, 0);
    rm_g_hash_string(nothing, 0);
    rm_g_hash_string(a, 0);
}

TEST(GHashString, ReleaseChecksTheOwnerThenTheCount)
{
    g_hash_string *table = numbered(3);
    freeze_g_hash_string(table);
    table->owner = 4;   // the frozen table keeps owner 0: released all the same
    table->count = 2;
    // The owner is 4, so a release by 5 changes nothing and the count stays at 2.
    rm_g_hash_string(table, 5);
    EXPECT_EQ(table->count, 2u);
    // The owner matches, so the count falls from 2 to 1. The record lives on and still answers
    // lookups; the next matching release ends it.
    rm_g_hash_string(table, 4);
    EXPECT_EQ(table->count, 1u);
    expect_numbered(table, 3);
    rm_g_hash_string(table, 4);   // the sanitizer reports a leak if anything stays
    rm_g_hash_string(nullptr, 0);
}

TEST(GHashString, WriteAndReadSurviveEveryAllocationFailure)
{
    ErrorRecorder errors;
    bytes expected;
    {
        g_hash_string *table = numbered(30);
        expected = written_by([&](FILE *file) { write_g_hash_string(file, table); });
        rm_g_hash_string(table, 0);
    }
    // Each round lets a later allocation fail: the first, then the second, and so on. The loop
    // ends with the first round in which none failed, since nth is then beyond the last allocation
    // made.
    for (uint64_t nth = 1;; nth++) {
        SCOPED_TRACE(nth);
        // Built before the failure is armed, so that filling the table can't be what fails.
        g_hash_string *table = numbered(30);
        bytes stream;
        g_hash_string *copy;
        bool failed;
        {
            FailNthAllocation failure(nth);
            int ok = 1;
            stream = written_by([&](FILE *file) { ok = write_g_hash_string(file, table); });
            // After a failed write the stream may stop anywhere, so it isn't given to the reader.
            copy = ok != 0 ? read_from(stream) : nullptr;
            if (ok == 0) {
                EXPECT_NE(table->editable, nullptr);   // not frozen: still editable, nothing lost
            }
            // Must be read while the guard still exists. The guard ends with this block, and the
            // checks below then run with allocation back to normal.
            failed = failure.failed();
        }
        if (!failed) {
            EXPECT_EQ(stream, expected);
            ASSERT_NE(copy, nullptr);
            expect_numbered(copy, 30);
            rm_g_hash_string(copy, 0);
            rm_g_hash_string(table, 0);
            break;
        }
        // Whether the write or the read failed, the source table must still hold all its keys, in
        // either state.
        expect_numbered(table, 30);
        rm_g_hash_string(copy, 0);
        rm_g_hash_string(table, 0);
        // Stops the test should every round report a failure; otherwise the loop would never end.
        ASSERT_LT(nth, 100u);
    }
}

// ---------------------------------------------------------------------------------------
// Memory images.

TEST(GHashStringImage, EditableTableIsFrozenAndMapsElsewhere)
{
    g_hash_string *table = numbered(300);
    // Asking for the size already freezes the table, so this call changes its state and ends the
    // time for adds.
    const uint64_t size = mem_g_hash_string(table);
    ASSERT_NE(table->frozen, nullptr);   // the image is made of the frozen table
    EXPECT_EQ(table->editable, nullptr);
    // The image is the record of 24 bytes with the image of the frozen table right behind it.
    EXPECT_EQ(size, 24 + mem_static_hash_string(table->frozen));
    std::vector<uint64_t> block = zeroed_block(size);
    ASSERT_EQ(serialize_g_hash_string(block.data(), table), size);
    const auto *record = reinterpret_cast<const g_hash_string *>(block.data());
    EXPECT_EQ(record->editable, nullptr);
    // In the image the pointer is an address inside this very block, 24 bytes from its start. It
    // is good only as long as the image stays there, which is why a moved image has to be
    // relocated.
    EXPECT_EQ(reinterpret_cast<const char *>(record->frozen), reinterpret_cast<const char *>(block.data()) + 24);

    // The image is mapped read only, so a relocation that wrote into it, and not into memory of
    // its own, would crash.
    read_only_mapping mapped(block.data(), size);
    ASSERT_NE(mapped.address, MAP_FAILED);
    uint64_t offset;
    int direction;
    relocation_for(block.data(), mapped.address, &offset, &direction);
    // The first copy is overwritten once the mapping holds the content. A pointer that was not
    // moved would now lead to these filler words, and the lookups below would fail.
    block.assign(block.size(), 0xDEADBEEFDEADBEEF);
    plmr *region = init_plmr(1024);
    // The first round puts the relocated record on the heap, the second one in the region.
    for (plmr *where : {static_cast<plmr *>(nullptr), region}) {
        const image_extent extent = qv_test::moved_extent(mapped.address, size, offset, direction);
        g_hash_string *relocated = offset_pointers_g_hash_string_with_plmr(
            static_cast<const g_hash_string *>(mapped.address), &extent, where);
        ASSERT_NE(relocated, nullptr);
        EXPECT_EQ(relocated->owner, -1);
        EXPECT_EQ(relocated->editable, nullptr);
        expect_numbered(relocated, 300);
        rm_g_hash_string(relocated, 7);   // not the owner: nothing
        rm_g_hash_string(relocated, -1);  // a heap record is freed; a region's stays with it
    }
    free_plmr(region);
    rm_g_hash_string(table, 0);
}

TEST(GHashStringImage, FileImageHoldsFileOffsets)
{
    g_hash_string *table = numbered(40);
    FILE *file = tmpfile();
    // Eight bytes ahead of the image make its place in the file differ from 0, so offsets counted
    // from the image's start would show up as wrong.
    fwrite("8 bytes!", 1, 8, file);
    const uint64_t written = serialize_to_file_g_hash_string(file, table);
    EXPECT_EQ(written, mem_g_hash_string(table));
    read_only_mapping mapped(file, 8 + written);
    ASSERT_NE(mapped.address, MAP_FAILED);
    // The old base is null because the stored pointers are offsets from the start of the file. The
    // frozen table lies at 8 + 24 = 32, which becomes the mapping's address plus 32.
    const image_extent extent = qv_test::extent_between(nullptr, mapped.address, 8 + written);
    g_hash_string *relocated = offset_pointers_g_hash_string(
        reinterpret_cast<const g_hash_string *>(static_cast<char *>(mapped.address) + 8), &extent);
    ASSERT_NE(relocated, nullptr);
    expect_numbered(relocated, 40);
    rm_g_hash_string(relocated, -1);
    fclose(file);
    rm_g_hash_string(table, 0);
}

TEST(GHashStringImage, RecordWithoutTableRelocatesToAnEmptyFrozenOne)
{
    g_hash_string *nothing = read_from(words({G_TYPE, NONE, NONE}));
    // With neither table the image is nothing but the record.
    ASSERT_EQ(mem_g_hash_string(nothing), 24u);
    std::vector<uint64_t> block = zeroed_block(24);
    EXPECT_EQ(serialize_g_hash_string(block.data(), nothing), 24u);
    plmr *region = init_plmr(256);
    for (plmr *where : {static_cast<plmr *>(nullptr), region}) {
        // Old and new address are the same, so nothing is shifted; the relocation still has to
        // cope with a record that has no table. The extent is in bytes, hence the words times 8.
        const image_extent extent = qv_test::extent_between(block.data(), block.data(), block.size() * 8);
        g_hash_string *relocated = offset_pointers_g_hash_string_with_plmr(
            reinterpret_cast<const g_hash_string *>(block.data()), &extent, where);
        ASSERT_NE(relocated, nullptr);
        EXPECT_EQ(get_info_g_hash_string("k0", relocated), NONE);
        rm_g_hash_string(relocated, -1);
    }
    free_plmr(region);
    rm_g_hash_string(nothing, 0);
}
