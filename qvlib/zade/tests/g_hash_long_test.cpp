// The freezable integer table: lookups and bucket counts before and after freezing, adds
// refused once frozen, the stream and file (written frozen, read in either state), the
// readers' errors, release, and memory images.
#include "zade/g_hash_long.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvstd/plmr.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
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

// Tests an integer table that starts editable and becomes frozen, at which point its editable
// pointer is null and its frozen pointer is set. Most cases build a table with sample, take it
// through freezing, a stream, a file or a memory image, and check the result with expect_sample,
// which recomputes the same infos. Writing a table or asking for its image size also freezes it,
// so the order of calls decides which state a case sees. Error cases put an ErrorRecorder in place
// and check what was raised.
constexpr uint32_t G_TYPE = 37998;
constexpr uint32_t NONE = QV_NONE;

// Keys -n/2 .. with info key × 3 mod 1000 (negative keys too).
g_hash_long *sample(int32_t n, uint32_t size = 100)
{
    // The size is a request: the default 100 gives 109 buckets, as the tests of the bucket count
    // expect.
    g_hash_long *table = init_g_hash_long(size);
    // Gives exactly n keys around zero: n = 5 runs from -2 to 2, since -5 / 2 truncates to -2. For
    // n = 300, key -150 gets 450 and key 149 gets 1347 % 1000 = 347. The sum k + n stays positive,
    // so the cast never sees a negative value.
    for (int32_t k = -n / 2; k < n - n / 2; k++)
        add_elt_g_hash_long(table, k, static_cast<uint32_t>((k + n) * 3 % 1000));
    return table;
}

void expect_sample(const g_hash_long *table, int32_t n)
{
    for (int32_t k = -n / 2; k < n - n / 2; k++)
        ASSERT_EQ(get_info_g_hash_long(k, table), static_cast<uint32_t>((k + n) * 3 % 1000)) << k;
    // Key n lies past the last stored key, n - n / 2 - 1, so it must be absent.
    EXPECT_EQ(get_info_g_hash_long(n, table), NONE);
}

g_hash_long *read_from(const bytes &stream)
{
    FILE *file = qv_test::stream_of(stream);
    g_hash_long *table = read_g_hash_long(file);
    fclose(file);
    return table;
}

}  // namespace

TEST(GHashLong, LookupsAndBucketCountSurviveFreezing)
{
    g_hash_long *table = sample(300);
    EXPECT_EQ(get_size_tab_g_hash_long(table), 109u);
    expect_sample(table, 300);
    EXPECT_EQ(freeze_g_hash_long(table), 1);
    EXPECT_EQ(table->editable, nullptr);
    ASSERT_NE(table->frozen, nullptr);
    EXPECT_EQ(get_size_tab_g_hash_long(table), 109u);
    expect_sample(table, 300);
    EXPECT_EQ(get_size_tab_g_hash_long(nullptr), 0u);
    EXPECT_EQ(get_info_g_hash_long(1, nullptr), NONE);
    rm_g_hash_long(table, 0);
}

TEST(GHashLongDeathTest, AddingToAFrozenTableEndsTheProcess)
{
    g_hash_long *table = sample(3);
    freeze_g_hash_long(table);
    // The add runs in the death test's child process, so the table here is untouched and still has
    // to be released.
    EXPECT_EXIT(add_elt_g_hash_long(table, 7, 1), ::testing::ExitedWithCode(1),
                "try to use hash int32_t after freeze!!!\n");
    rm_g_hash_long(table, 0);
}

TEST(GHashLong, WritingFreezesAndOpensWithTheMarkers)
{
    g_hash_long *table = init_g_hash_long(0);
    add_elt_g_hash_long(table, 3, 30);
    const bytes stream = written_by([&](FILE *file) { EXPECT_EQ(write_g_hash_long(file, table), 1); });
    ASSERT_EQ(table->editable, nullptr);
    ASSERT_NE(table->frozen, nullptr);
    const bytes frozen = written_by([&](FILE *file) { write_static_hash_long(file, table->frozen); });
    // The stream holds the type code, version 1, NONE for the absent editable part, then 37937
    // announcing the frozen part. The frozen table's own stream opens with 37937 as well, so the
    // number appears twice in a row.
    EXPECT_EQ(stream, words({G_TYPE, 1, NONE, 37937}) + frozen);
    EXPECT_EQ(frozen.substr(0, 4), words({37937}));
    rm_g_hash_long(table, 0);
}

TEST(GHashLong, ReadBackIsFrozenWithOneReference)
{
    g_hash_long *table = sample(200);
    const bytes stream = written_by([&](FILE *file) { write_g_hash_long(file, table); });
    g_hash_long *copy = read_from(stream);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->editable, nullptr);
    ASSERT_NE(copy->frozen, nullptr);
    EXPECT_EQ(copy->frozen->count, 1u);
    expect_sample(copy, 200);
    rm_g_hash_long(copy, 0);
    rm_g_hash_long(table, 0);
}

TEST(GHashLong, ReaderTakesAnEditablePart)
{
    hash_long *editable = init_hash_long(10);
    add_elt_hash_long(editable, -4, 40);
    const bytes hash_stream = written_by([&](FILE *file) { write_hash_long(file, editable); });
    free_hash_long(editable);
    // Builds by hand a stream the writer does not produce, since writing freezes first: an
    // editable part behind its marker, and NONE for the frozen part. The table read from it must
    // still accept adds.
    g_hash_long *table = read_from(words({G_TYPE, 1, 982738}) + hash_stream + words({NONE}));
    ASSERT_NE(table, nullptr);
    ASSERT_NE(table->editable, nullptr);
    EXPECT_EQ(get_info_g_hash_long(-4, table), 40u);
    EXPECT_EQ(add_elt_g_hash_long(table, 5, 50), 2u);
    EXPECT_EQ(get_info_g_hash_long(5, table), 50u);
    rm_g_hash_long(table, 0);
}

TEST(GHashLong, MalformedStreamsAreRefused)
{
    g_hash_long *table = sample(20);
    const bytes stream = written_by([&](FILE *file) { write_g_hash_long(file, table); });
    rm_g_hash_long(table, 0);
    struct MalformedCase {
        bytes stream;
        const char *message;
    };
    // substr(8) drops the two opening words, so the first two cases change only the type or the
    // version of an otherwise complete stream. The last three stop just before the part their
    // message names.
    const MalformedCase kMalformed[] = {
        {words({982738, 1}) + stream.substr(8), "Unknown file type."},
        {words({G_TYPE, 2}) + stream.substr(8), "Unknown version."},
        {"", "Truncated generic hash int32_t: no type code"},
        {words({G_TYPE, 1}), "Truncated generic hash int32_t: no editable part"},
        {words({G_TYPE, 1, NONE}), "Truncated generic hash int32_t: no frozen part"},
    };
    for (const MalformedCase &c : kMalformed) {
        SCOPED_TRACE(c.message);
        ErrorRecorder errors;
        EXPECT_EQ(read_from(c.stream), nullptr);
        ASSERT_EQ(ErrorRecorder::raised().size(), 1u);
        EXPECT_EQ(ErrorRecorder::raised()[0].code, QV_ERR_ERROR);
        EXPECT_EQ(ErrorRecorder::raised()[0].text, c.message);
    }
    // Every proper prefix, from no bytes to all but the last, must be refused with exactly one
    // error. The recorder is made anew for each cut so that errors are counted per read.
    for (size_t cut = 0; cut < stream.size(); cut++) {
        SCOPED_TRACE(cut);
        ErrorRecorder errors;
        EXPECT_EQ(read_from(stream.substr(0, cut)), nullptr);
        EXPECT_EQ(ErrorRecorder::raised().size(), 1u);
    }
}

TEST(GHashLong, LoadReadsTheFileHeaderFirst)
{
    g_hash_long *table = sample(30);
    const bytes stream = written_by([&](FILE *file) { write_g_hash_long(file, table); });
    rm_g_hash_long(table, 0);
    qv_test::ScratchDir dir;
    // The file header holds 1 and then the type code, the reverse of the order that opens the
    // stream behind it.
    const std::string good = dir.write("good", words({1, G_TYPE}) + stream);
    table = load_g_hash_long(good.c_str());
    ASSERT_NE(table, nullptr);
    expect_sample(table, 30);
    rm_g_hash_long(table, 0);

    ErrorRecorder errors;
    const std::string missing = dir.at("missing");
    EXPECT_EQ(load_g_hash_long(missing.c_str()), nullptr);
    // Only the second header word differs from the good file, so the refusal comes from the header
    // and not from the stream.
    const std::string other = dir.write("other", words({1, 37937}) + stream);
    EXPECT_EQ(load_g_hash_long(other.c_str()), nullptr);
    ASSERT_EQ(ErrorRecorder::raised().size(), 2u);
    EXPECT_EQ(ErrorRecorder::raised()[0].text, "Unable to open " + missing + ".");
    EXPECT_EQ(ErrorRecorder::raised()[1].text, "Unknown version in " + other + ".");
}

TEST(GHashLong, TableThatCannotFreezeStaysEditable)
{
    g_hash_long *table = init_g_hash_long(10);
    add_elt_g_hash_long(table, static_cast<int32_t>(QV_END_OF_LIST), 1);   // would end its bucket when frozen
    ErrorRecorder errors;
    // A failed freeze must show as result 0 and as an empty stream: nothing may be written before
    // the freeze has succeeded.
    EXPECT_EQ(written_by([&](FILE *file) { EXPECT_EQ(write_g_hash_long(file, table), 0); }), "");
    EXPECT_EQ(mem_g_hash_long(table), 0u);
    EXPECT_FALSE(ErrorRecorder::raised().empty());
    ASSERT_NE(table->editable, nullptr);
    EXPECT_EQ(get_info_g_hash_long(static_cast<int32_t>(QV_END_OF_LIST), table), 1u);
    rm_g_hash_long(table, 0);
}

TEST(GHashLong, ReleaseChecksOwnerAndCount)
{
    g_hash_long *table = sample(5);
    freeze_g_hash_long(table);
    // The owner and count are set by hand to follow the releases: owner 4 does not match and
    // leaves 3, owner 3 lowers it to 2, the first free to 1, and the second free releases the
    // table. The lookups before that last step show that the table lives while a reference
    // remains.
    table->owner = 3;
    table->count = 3;
    rm_g_hash_long(table, 4);
    EXPECT_EQ(table->count, 3u);
    rm_g_hash_long(table, 3);
    EXPECT_EQ(table->count, 2u);
    free_g_hash_long(table);   // whatever the owner
    EXPECT_EQ(table->count, 1u);
    expect_sample(table, 5);
    free_g_hash_long(table);   // frees record and frozen table (owner 0): no leak
    free_g_hash_long(nullptr);
    rm_g_hash_long(nullptr, 0);
}

TEST(GHashLong, ReadSurvivesEveryAllocationFailure)
{
    g_hash_long *table = sample(40);
    const bytes stream = written_by([&](FILE *file) { write_g_hash_long(file, table); });
    rm_g_hash_long(table, 0);
    ErrorRecorder errors;
    // Fails the first allocation, then the second, and so on, until a read finishes without
    // reaching the chosen one. That read must give a complete table and ends the loop; each
    // earlier one must return null. The limit of 50 stops the test if the failures never run out.
    for (uint64_t nth = 1;; nth++) {
        SCOPED_TRACE(nth);
        g_hash_long *copy;
        bool failed;
        {
            FailNthAllocation failure(nth);
            copy = read_from(stream);
            // Must be asked before the block ends, as the failure object goes with it; the checks
            // that follow then allocate normally.
            failed = failure.failed();
        }
        if (!failed) {
            ASSERT_NE(copy, nullptr);
            expect_sample(copy, 40);
            rm_g_hash_long(copy, 0);
            break;
        }
        EXPECT_EQ(copy, nullptr);
        ASSERT_LT(nth, 50u);
    }
}

// ---------------------------------------------------------------------------------------
// Memory images.

TEST(GHashLongImage, EditableTableIsFrozenAndMapsElsewhere)
{
    g_hash_long *table = sample(500);
    // Asking for the size freezes the table, so the frozen pointer can be used in the next lines.
    // The image is a 24-byte record plus the frozen table.
    const uint64_t size = mem_g_hash_long(table);
    ASSERT_NE(table->frozen, nullptr);
    EXPECT_EQ(size, 24 + mem_static_hash_long(table->frozen));
    std::vector<uint64_t> block = zeroed_block(size);
    ASSERT_EQ(serialize_g_hash_long(block.data(), table), size);
    // The mapping is read-only, so relocation that wrote into the image would crash here.
    read_only_mapping mapped(block.data(), size);
    ASSERT_NE(mapped.address, MAP_FAILED);
    uint64_t offset;
    int direction;
    relocation_for(block.data(), mapped.address, &offset, &direction);
    // Overwrites the first copy once the mapping holds the bytes. A pointer left aiming at the old
    // block would now reach the filler and fail the lookups. The vector keeps its size, so no
    // memory moves.
    block.assign(block.size(), 0xDEADBEEFDEADBEEF);
    plmr *region = init_plmr(1024);
    // A null region puts the relocated record on the heap; otherwise it comes from the region,
    // which is freed after the loop. Both share the one mapped image.
    for (plmr *where : {static_cast<plmr *>(nullptr), region}) {
        const image_extent extent = qv_test::moved_extent(mapped.address, size, offset, direction);
        g_hash_long *relocated = offset_pointers_g_hash_long_with_plmr(
            static_cast<const g_hash_long *>(mapped.address), &extent, where);
        ASSERT_NE(relocated, nullptr);
        EXPECT_EQ(relocated->owner, -1);
        EXPECT_EQ(relocated->editable, nullptr);
        EXPECT_EQ(get_size_tab_g_hash_long(relocated), 109u);
        expect_sample(relocated, 500);
        free_g_hash_long(relocated);   // a heap record is freed; a region's stays with it
    }
    free_plmr(region);
    rm_g_hash_long(table, 0);
}

TEST(GHashLongImage, FileImageHoldsFileOffsets)
{
    g_hash_long *table = sample(60);
    FILE *file = tmpfile();
    // Puts the image at offset 8, so offsets counted from the image's start instead of the file's
    // would be off by 8.
    fwrite("8 bytes!", 1, 8, file);
    const uint64_t written = serialize_to_file_g_hash_long(file, table);
    EXPECT_EQ(written, mem_g_hash_long(table));
    read_only_mapping mapped(file, 8 + written);
    ASSERT_NE(mapped.address, MAP_FAILED);
    // The image counts as built at address 0, so a stored offset of 32 comes to mean 32 bytes into
    // the mapping. The extent therefore includes the 8 leading bytes, while the record itself is
    // found at mapped address + 8.
    const image_extent extent = qv_test::extent_between(nullptr, mapped.address, 8 + written);
    g_hash_long *relocated = offset_pointers_g_hash_long(
        reinterpret_cast<const g_hash_long *>(static_cast<char *>(mapped.address) + 8), &extent);
    ASSERT_NE(relocated, nullptr);
    expect_sample(relocated, 60);
    rm_g_hash_long(relocated, -1);
    fclose(file);
    rm_g_hash_long(table, 0);
}

TEST(GHashLongImage, RecordWithoutTableRelocatesToAnEmptyFrozenOne)
{
    // Both parts are marked NONE, which the reader accepts: the record then has neither an
    // editable nor a frozen table, and its image is the bare 24 bytes.
    g_hash_long *nothing = read_from(words({G_TYPE, 1, NONE, NONE}));
    ASSERT_NE(nothing, nullptr);
    ASSERT_EQ(mem_g_hash_long(nothing), 24u);
    std::vector<uint64_t> block = zeroed_block(24);
    EXPECT_EQ(serialize_g_hash_long(block.data(), nothing), 24u);
    // Both addresses are the same, so nothing moves and only the handling of the absent table is
    // tested.
    const image_extent extent = qv_test::extent_between(block.data(), block.data(), 24);
    plmr *region = init_plmr(256);
    for (plmr *where : {static_cast<plmr *>(nullptr), region}) {
        g_hash_long *relocated =
            offset_pointers_g_hash_long_with_plmr(reinterpret_cast<const g_hash_long *>(block.data()), &extent, where);
        ASSERT_NE(relocated, nullptr);
        EXPECT_EQ(get_info_g_hash_long(0, relocated), NONE);
        EXPECT_EQ(get_size_tab_g_hash_long(relocated), 0u);
        rm_g_hash_long(relocated, -1);
    }
    free_plmr(region);
    {
        ErrorRecorder errors;
        // With no part to add to, the add must return 0 and raise one error.
        EXPECT_EQ(add_elt_g_hash_long(nothing, 1, 1), 0u);
        EXPECT_EQ(ErrorRecorder::raised().size(), 1u);
    }
    rm_g_hash_long(nothing, 0);
}
