// Paged lookup tables: lookups over fresh and filled tables, page growth, the body files
// (round trip, golden bytes, bad headers, truncation, corrupt pages) and allocation failure.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvstd/dl_tab.h"
#include "qvtest/qv_test_support.h"
#include "qvuni/lltab.h"

using qv_test::ErrorRecorder;
using qv_test::le32;

namespace {

// Test data is found from the source tree, so the tests don't depend on the directory they are
// started in.
std::string testdata(const char *name)
{
    return qv_test::source_path(std::string("qvlib/qvuni/tests/testdata/") + name);
}

// The bytes a writer puts on a stream.
template <typename T, typename Write> std::string written_bytes(const T *table, Write write)
{
    // The stream is read back before it is closed, because a tmpfile vanishes on close.
    FILE *stream = tmpfile();
    // The writers return 1 on success.
    EXPECT_EQ(write(stream, table), 1);
    std::string bytes = qv_test::bytes_of_stream(stream);
    fclose(stream);
    return bytes;
}

// A read-only memory stream over bytes (a temporary file when there are none).
FILE *memory_stream(const std::string &bytes)
{
    // fmemopen may refuse a size of zero, so the empty input takes another way.
    if (bytes.empty())
        return qv_test::stream_of(bytes);
    // The stream reads straight from the string's memory, so the string must outlive the stream.
    // Callers therefore pass a named string and not a temporary. The cast is harmless, as "rb"
    // allows no writing.
    return fmemopen(const_cast<char *>(bytes.data()), bytes.size(), "rb");
}

// The table of lltab_small.bin, made through set_at_lltab.
lltab *small_lltab()
{
    // Keys 0x00C5 and 0x00C6 share page 0x00 and 0x2126 needs page 0x21, so the table holds two
    // pages, 512 values. The stored 0 is there to be told apart from a slot never set.
    lltab *table = init_lltab();
    set_at_lltab(table, 0x00C5, 7);
    set_at_lltab(table, 0x00C6, 0);
    set_at_lltab(table, 0x2126, 0x03A9);
    return table;
}

// The table of ddim_lltab_small.bin, made through set_at_ddim_lltab.
ddim_lltab *small_ddim_lltab()
{
    // The high byte of the first key picks the level-1 entry and its low byte the level-2 entry;
    // the second key is split the same way over the level-3 page and the value page. The pairs
    // with 0x0041 thus share a value page, as 0x0A and 0x00 are slots of the same block 0x03.
    ddim_lltab *table = init_ddim_lltab();
    set_at_ddim_lltab(table, 0x0041, 0x030A, 0x00C5);
    set_at_ddim_lltab(table, 0x00C5, 0x0301, 0x01FA);
    set_at_ddim_lltab(table, 0x0041, 0x0300, 0x00C0);
    return table;
}

}  // namespace

TEST(Lltab, FreshTableAnswersZeroForEveryKey)
{
    lltab *table = init_lltab();
    for (uint32_t key = 0; key < 65536; key++)
        ASSERT_EQ(get_at_lltab(key, table), 0u) << key;
    // Any value but 0 will do here: on a miss, find must leave the caller's variable as it was.
    uint32_t value = 1234;
    EXPECT_EQ(find_at_lltab(0x41, table, &value), 0);
    EXPECT_EQ(value, 1234u);
    EXPECT_EQ(table->nb_values, 0u);
    rm_lltab(table, 0);
}

TEST(Lltab, UnsetSlotOfPresentPageIsNoneAndOtherPagesKeepTheDefault)
{
    lltab *table = init_lltab();
    // Creates page 0x00 as a whole. Its other 255 slots then answer QV_NONE, while keys of pages
    // that don't exist still answer 0.
    ASSERT_EQ(set_at_lltab(table, 0x00C5, 42), 1);
    EXPECT_EQ(get_at_lltab(0x00C5, table), 42u);
    EXPECT_EQ(get_at_lltab(0x00C6, table), QV_NONE);
    EXPECT_EQ(get_at_lltab(0x01C5, table), 0u);
    EXPECT_EQ(get_at_lltab(0x100C5, table), 42u) << "only the low 16 bits of a key count";
    rm_lltab(table, 0);
}

TEST(Lltab, FindTellsAStoredZeroFromAMissingKey)
{
    lltab *table = init_lltab();
    // get would answer 0 both for this key and for one on an absent page; only the return value of
    // find tells the two apart.
    set_at_lltab(table, 0x00C0, 0);
    uint32_t value = 99;
    EXPECT_EQ(find_at_lltab(0x00C0, table, &value), 1);
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(find_at_lltab(0x00C1, table, &value), 0);   // present page, slot never set
    EXPECT_EQ(find_at_lltab(0x01C0, table, &value), 0);   // absent page
    rm_lltab(table, 0);
}

TEST(Lltab, PagesAreAddedPerBlockOfKeys)
{
    lltab *table = init_lltab();
    // A page covers the 256 keys with the same high byte, so 0x0041 and 0x00FF fall in one page
    // and 0xFF00 in another.
    set_at_lltab(table, 0x0041, 1);
    set_at_lltab(table, 0x00FF, 2);
    EXPECT_EQ(table->nb_values, 256u) << "two keys of one block share a page";
    set_at_lltab(table, 0xFF00, 3);
    EXPECT_EQ(table->nb_values, 512u);
    set_at_lltab(table, 0x0041, 4);
    EXPECT_EQ(table->nb_values, 512u) << "overwriting adds nothing";
    EXPECT_EQ(get_at_lltab(0x0041, table), 4u);
    EXPECT_EQ(get_at_lltab(0x00FF, table), 2u);
    EXPECT_EQ(get_at_lltab(0xFF00, table), 3u);
    rm_lltab(table, 0);
}

TEST(Lltab, ReleaseFollowsOwnerThenUseCount)
{
    lltab *table = init_lltab();
    // The owner is compared first and the use count matters only if it matches. From a count of 2,
    // the first matching release leaves 1 and the second frees the table.
    table->owner = 7;
    table->count = 2;
    rm_lltab(table, 3);
    EXPECT_EQ(table->count, 2) << "another owner changes nothing";
    rm_lltab(table, 7);
    EXPECT_EQ(table->count, 1);
    rm_lltab(table, 7);   // freed; the leak checker sees the rest
}

TEST(Lltab, WriteGivesTheGoldenBytesAndTheGoldenFileReadsBack)
{
    // The file fixes the format: the writer must give these exact bytes, and the reader is then
    // tested on the file rather than on the writer's own output.
    const std::string golden = qv_test::bytes_of_file(testdata("lltab_small.bin"));
    ASSERT_FALSE(golden.empty());
    lltab *made = small_lltab();
    EXPECT_EQ(written_bytes(made, write_lltab), golden);
    rm_lltab(made, 0);

    FILE *stream = memory_stream(golden);
    lltab *read = read_lltab(stream);
    fclose(stream);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(get_at_lltab(0x00C5, read), 7u);
    EXPECT_EQ(get_at_lltab(0x00C6, read), 0u);
    // The mark of an unset slot is stored in the file, so it reads back as QV_NONE and not as 0,
    // unlike 0x3000 on an absent page.
    EXPECT_EQ(get_at_lltab(0x00C7, read), QV_NONE);
    EXPECT_EQ(get_at_lltab(0x2126, read), 0x03A9u);
    EXPECT_EQ(get_at_lltab(0x3000, read), 0u);
    EXPECT_EQ(read->nb_values, 512u);
    rm_lltab(read, 0);
}

TEST(Lltab, RoundTripKeepsEveryKeyAndTheReservedWords)
{
    // A step of 97 puts at least two keys in each block of 256, so all 256 pages exist. The values
    // key * 3 + 1 are never 0 and stay apart from the unset slots between them.
    lltab *table = init_lltab();
    for (uint32_t key = 0; key < 65536; key += 97)
        set_at_lltab(table, key, key * 3 + 1);
    table->reserved1 = 11;
    // No lookup below meets an absent page, so get doesn't show whether this word survived; the
    // comparison of the rewritten bytes is there for the whole file.
    table->default_value = 5;
    table->reserved2 = 13;
    const std::string bytes = written_bytes(table, write_lltab);
    FILE *stream = memory_stream(bytes);
    lltab *read = read_lltab(stream);
    fclose(stream);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->reserved1, 11);
    EXPECT_EQ(read->reserved2, 13);
    EXPECT_EQ(read->nb_values, table->nb_values);
    for (uint32_t key = 0; key < 65536; key++)
        ASSERT_EQ(get_at_lltab(key, read), get_at_lltab(key, table)) << key;
    EXPECT_EQ(written_bytes(read, write_lltab), bytes);
    rm_lltab(table, 0);
    rm_lltab(read, 0);
}

TEST(Lltab, ReaderRefusesBadHeaders)
{
    // The file starts with its type and then its version, four little-endian bytes each. An empty
    // file fails at the type; one that ends after a correct type fails at the version.
    struct Case {
        std::string bytes;
        const char *error;
    };
    const Case cases[] = {
        {le32(99345) + le32(1), "Incorrect file type"},
        {le32(LLTAB_FILE_TYPE) + le32(2), "Unknown version"},
        {"", "Incorrect file type"},
        {le32(LLTAB_FILE_TYPE), "Unknown version"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.error);
        // A new recorder for each case, so last() can't return the error of the case before.
        ErrorRecorder errors;
        FILE *stream = memory_stream(c.bytes);
        EXPECT_EQ(read_lltab(stream), nullptr);
        fclose(stream);
        EXPECT_EQ(errors.last(), c.error);
    }
}

TEST(Lltab, ReadersFailCleanlyAtEveryTruncation)
{
    const std::string files[] = {qv_test::bytes_of_file(testdata("lltab_small.bin")),
                                 qv_test::bytes_of_file(testdata("ddim_lltab_small.bin"))};
    for (int kind = 0; kind < 2; kind++) {
        const std::string &bytes = files[kind];
        ASSERT_FALSE(bytes.empty());
        // Stops one byte short of the full file, which would be read successfully.
        for (size_t length = 0; length < bytes.size(); length++) {
            SCOPED_TRACE(length);
            ErrorRecorder errors;
            // Named because the memory stream reads from this string until it is closed.
            const std::string cut = bytes.substr(0, length);
            FILE *stream = memory_stream(cut);
            // The two readers return different pointer types; the cast gives the conditional
            // expression a common one.
            void *read = kind == 0 ? static_cast<void *>(read_lltab(stream)) : read_ddim_lltab(stream);
            fclose(stream);
            EXPECT_EQ(read, nullptr);
            EXPECT_GE(errors.count(), 1u);
        }
    }
}

TEST(Lltab, ReaderRefusesAPageThatLiesPastTheValues)
{
    // The page starts follow a header of 20 bytes, four bytes for each page, so the entry of page
    // 0x21 lies at 20 + 4 * 33 = 152. A page needs 256 values: starting at 300 it would end at
    // 556, beyond the 512 present.
    std::string bytes = qv_test::bytes_of_file(testdata("lltab_small.bin"));
    ASSERT_FALSE(bytes.empty());
    // Page 0x21 starts at 256 of 512 values: moving it to 300 would read past the end.
    bytes.replace(20 + 4 * 0x21, 4, le32(300));
    ErrorRecorder errors;
    FILE *stream = memory_stream(bytes);
    EXPECT_EQ(read_lltab(stream), nullptr);
    fclose(stream);
    EXPECT_TRUE(errors.any_starts_with("Corrupt lookup table")) << errors.last();
}

TEST(DdimLltab, FreshTableAnswersZeroAndStoredZeroReadsZero)
{
    ddim_lltab *table = init_ddim_lltab();
    // Strides of 251 and 509 sample the pairs, since all 65536 * 65536 would take far too long.
    // Both are odd, so the low bytes of the keys vary as well as the high ones.
    for (uint32_t first = 0; first < 65536; first += 251)
        for (uint32_t second = 0; second < 65536; second += 509)
            ASSERT_EQ(get_at_ddim_lltab(first, second, table), 0u);
    // In this table a stored 0 and a missing pair give the same answer, so get can't tell them
    // apart.
    ASSERT_EQ(set_at_ddim_lltab(table, 0x0041, 0x0300, 0), 1);
    EXPECT_EQ(get_at_ddim_lltab(0x0041, 0x0300, table), 0u);
    rm_ddim_lltab(table, 0);
}

TEST(DdimLltab, PairsAreKeptApartAndShareTheirPages)
{
    // Both first keys have high byte 0, so one level-2 page of 256 entries serves them. Each has
    // its own level-3 page, 512 entries in all, and each of those leads to one value page, again
    // 512.
    ddim_lltab *table = small_ddim_lltab();
    EXPECT_EQ(get_at_ddim_lltab(0x0041, 0x030A, table), 0x00C5u);
    EXPECT_EQ(get_at_ddim_lltab(0x0041, 0x0300, table), 0x00C0u);
    EXPECT_EQ(get_at_ddim_lltab(0x00C5, 0x0301, table), 0x01FAu);
    EXPECT_EQ(get_at_ddim_lltab(0x030A, 0x0041, table), 0u) << "the order of the keys counts";
    EXPECT_EQ(get_at_ddim_lltab(0x0041, 0x040A, table), 0u) << "absent value page";
    EXPECT_EQ(get_at_ddim_lltab(0x0042, 0x030A, table), 0u) << "absent level-2 entry";
    EXPECT_EQ(get_at_ddim_lltab(0x0141, 0x030A, table), 0u) << "absent level-1 entry";
    EXPECT_EQ(table->level2_size, 256u);
    EXPECT_EQ(table->level3_size, 512u);
    EXPECT_EQ(table->nb_values, 512u);
    // The pair exists already, so only its value changes and no page is added.
    set_at_ddim_lltab(table, 0x0041, 0x030A, 0x212B);
    EXPECT_EQ(get_at_ddim_lltab(0x0041, 0x030A, table), 0x212Bu);
    EXPECT_EQ(table->nb_values, 512u);
    rm_ddim_lltab(table, 0);
}

TEST(DdimLltab, WriteGivesTheGoldenBytesAndTheGoldenFileReadsBack)
{
    const std::string golden = qv_test::bytes_of_file(testdata("ddim_lltab_small.bin"));
    ASSERT_FALSE(golden.empty());
    ddim_lltab *made = small_ddim_lltab();
    EXPECT_EQ(written_bytes(made, write_ddim_lltab), golden);
    rm_ddim_lltab(made, 0);

    FILE *stream = memory_stream(golden);
    ddim_lltab *read = read_ddim_lltab(stream);
    fclose(stream);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(get_at_ddim_lltab(0x0041, 0x030A, read), 0x00C5u);
    EXPECT_EQ(get_at_ddim_lltab(0x0041, 0x0300, read), 0x00C0u);
    EXPECT_EQ(get_at_ddim_lltab(0x00C5, 0x0301, read), 0x01FAu);
    // The value page exists but this slot was never set. It reads as 0, where a single-key table
    // would answer QV_NONE.
    EXPECT_EQ(get_at_ddim_lltab(0x00C5, 0x0300, read), 0u);
    // A table read back grows like a new one.
    ASSERT_EQ(set_at_ddim_lltab(read, 0x1E00, 0x0304, 0x1E01), 1);
    // The high byte 0x1E is new to the table, so the set above needed a new page on each level
    // below the first. The old pair is read again next to show that growing didn't disturb the
    // links of the pages already there.
    EXPECT_EQ(get_at_ddim_lltab(0x1E00, 0x0304, read), 0x1E01u);
    EXPECT_EQ(get_at_ddim_lltab(0x0041, 0x030A, read), 0x00C5u);
    rm_ddim_lltab(read, 0);
}

TEST(DdimLltab, RoundTripKeepsEveryPair)
{
    ddim_lltab *table = init_ddim_lltab();
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    // Multiplying by an odd number modulo 65536 gives no repeats in this range, so the 599 first
    // keys are all different and no pair overwrites another. The keys are scattered over many
    // pages.
    for (uint32_t i = 1; i < 600; i++)
        pairs.emplace_back((i * 7919) & 0xFFFF, (i * 104729) & 0xFFFF);
    for (size_t i = 0; i < pairs.size(); i++)
        ASSERT_EQ(set_at_ddim_lltab(table, pairs[i].first, pairs[i].second, static_cast<uint32_t>(i + 1)), 1);
    const std::string bytes = written_bytes(table, write_ddim_lltab);
    FILE *stream = memory_stream(bytes);
    ddim_lltab *read = read_ddim_lltab(stream);
    fclose(stream);
    ASSERT_NE(read, nullptr);
    for (const auto &[first, second] : pairs)
        ASSERT_EQ(get_at_ddim_lltab(first, second, read), get_at_ddim_lltab(first, second, table));
    EXPECT_EQ(get_at_ddim_lltab(0xFFFF, 0xFFFE, read), 0u);
    // Writing the copy again also covers the parts that lookups don't reach, such as the order of
    // the pages and the unset slots.
    EXPECT_EQ(written_bytes(read, write_ddim_lltab), bytes);
    rm_ddim_lltab(table, 0);
    rm_ddim_lltab(read, 0);
}

TEST(DdimLltab, ReaderRefusesBadHeadersAndCorruptLevels)
{
    const std::string golden = qv_test::bytes_of_file(testdata("ddim_lltab_small.bin"));
    ASSERT_FALSE(golden.empty());
    struct Case {
        std::string bytes;
        const char *error;
    };
    // Byte 8 follows the type and the version and holds a size that is expected to be 256.
    std::string wrong_level1 = golden;
    wrong_level1.replace(8, 4, le32(255));
    std::string past_level3 = golden;   // level-2 entry 0xC5 points at the level-3 page 256 of 512
    // The offset is made of 12 header bytes, 256 level-1 entries, the 4 bytes of the next size and
    // 0xC5 level-2 entries: 12 + 1024 + 4 + 788 = 1828. A level-3 page starting at 400 would end
    // at 656, past the 512 entries.
    past_level3.replace(12 + 4 * 256 + 4 + 4 * 0xC5, 4, le32(400));
    const Case cases[] = {
        {le32(LLTAB_FILE_TYPE) + le32(1), "Incorrect file type"},
        {le32(DDIM_LLTAB_FILE_TYPE) + le32(0), "Unknown version"},
        {wrong_level1, "Corrupt pair lookup table"},
        {past_level3, "Corrupt pair lookup table"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.error);
        ErrorRecorder errors;
        FILE *stream = memory_stream(c.bytes);
        EXPECT_EQ(read_ddim_lltab(stream), nullptr);
        fclose(stream);
        // Only the start is compared, since a corruption message may go on with details.
        EXPECT_TRUE(errors.any_starts_with(c.error)) << errors.last();
    }
}

TEST(Lltab, BuildersAndReadersSurviveEveryAllocationFailure)
{
    qv_test::run_fault_loop(
        [] {
            lltab *table = init_lltab();
            if (table == nullptr)
                return static_cast<lltab *>(nullptr);
            // Each step of 1021 skips at least two blocks, so all 65 keys need a page of their own
            // and the table grows on each set.
            for (uint32_t key = 0; key < 65536; key += 1021)
                if (!set_at_lltab(table, key, key)) {
                    // A failed set returns 0 and leaves a table that must still be released whole;
                    // a page lost on the way would show up as a leak.
                    rm_lltab(table, 0);
                    return static_cast<lltab *>(nullptr);
                }
            return table;
        },
        [](lltab *table) {
            // Checked on a table that was built completely: key 3063 must hold 3063.
            EXPECT_EQ(get_at_lltab(1021 * 3, table), 1021u * 3);
            rm_lltab(table, 0);
        });
    qv_test::run_fault_loop(
        [] {
            ddim_lltab *table = init_ddim_lltab();
            if (table == nullptr)
                return static_cast<ddim_lltab *>(nullptr);
            // The largest keys are 39 * 1543 = 60177 and 39 * 877 = 34203, so none is cut to 16
            // bits. The first keys differ in their high bytes, which makes each pair add pages on
            // all lower levels.
            for (uint32_t i = 1; i < 40; i++)
                if (!set_at_ddim_lltab(table, i * 1543, i * 877, i)) {
                    rm_ddim_lltab(table, 0);
                    return static_cast<ddim_lltab *>(nullptr);
                }
            return table;
        },
        [](ddim_lltab *table) {
            EXPECT_EQ(get_at_ddim_lltab(5 * 1543, 5 * 877, table), 5u);
            rm_ddim_lltab(table, 0);
        });
    // Loaded outside the loop, so that reading the file isn't among the allocations made to fail,
    // and the bytes outlive each stream opened on them.
    const std::string lltab_bytes = qv_test::bytes_of_file(testdata("lltab_small.bin"));
    qv_test::run_fault_loop(
        [&] {
            FILE *stream = memory_stream(lltab_bytes);
            lltab *table = read_lltab(stream);
            // Closed whether or not the reader succeeded, because the reader leaves the stream to
            // its caller.
            fclose(stream);
            return table;
        },
        [](lltab *table) { rm_lltab(table, 0); });
    const std::string ddim_bytes = qv_test::bytes_of_file(testdata("ddim_lltab_small.bin"));
    qv_test::run_fault_loop(
        [&] {
            FILE *stream = memory_stream(ddim_bytes);
            ddim_lltab *table = read_ddim_lltab(stream);
            fclose(stream);
            return table;
        },
        [](ddim_lltab *table) { rm_ddim_lltab(table, 0); });
}
