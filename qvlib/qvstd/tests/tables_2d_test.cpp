// Tests of dl2_tab and df2_tab: neutral reads of missing rows, row shifts (rows freed,
// none lost), clearing, the records (golden bytes, round trip, truncation at every
// length), the df2_tab memory image in a buffer and in a file mapped read-only
// elsewhere, and the pools.
#include "qvstd/tables_2d.h"

#include <sys/mman.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvmemd/mem.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"

namespace {

// Emits each value as four bytes, lowest first, whatever the host's byte order, so the expected
// records below are fixed: -4 becomes FC FF FF FF. The cast to uint32_t keeps the shift of a
// negative value to plain bit moves.
std::string int32s(std::initializer_list<int32_t> values)
{
    std::string out;
    for (int32_t v : values)
        for (int shift = 0; shift < 32; shift += 8)
            out.push_back(static_cast<char>((static_cast<uint32_t>(v) >> shift) & 0xFF));
    return out;
}

// Copies the bits of each float unchanged and lets int32s order the bytes: 1.5f is 0x3FC00000,
// hence 00 00 C0 3F.
std::string floats(std::initializer_list<float> values)
{
    std::string out;
    for (float v : values) {
        uint32_t bits;
        memcpy(&bits, &v, 4);
        out += int32s({static_cast<int32_t>(bits)});
    }
    return out;
}

template <typename T> std::string written(int (*write)(FILE *, const T *), const T *table)
{
    // The writer leaves the stream at its end, so ftell gives the record's length; it has to be
    // taken before rewind puts the position back to 0.
    FILE *file = tmpfile();
    EXPECT_EQ(write(file, table), 1);
    std::string bytes(static_cast<size_t>(ftell(file)), '\0');
    rewind(file);
    EXPECT_EQ(fread(bytes.data(), 1, bytes.size(), file), bytes.size());
    fclose(file);
    return bytes;
}

// ---------------------------------------------------------------------------------------
// dl2_tab

TEST(Dl2Tab, MissingRowsReadAsZeroOrNone)
{
    dl2_tab *t = init_dl2_tab(2);
    // On a missing row the two readers differ: this one gives 0, the _old one QV_NONE. Once row 5
    // exists, both give 0 for a column never set, even one far past the row's end such as 1000.
    EXPECT_EQ(get_at_dl2_tab(t, 5, 3), 0);
    EXPECT_EQ(get_at_dl2_tab_old(t, 5, 3), static_cast<int32_t>(QV_NONE));
    EXPECT_EQ(get_line_dl2_tab(t, 5), nullptr);
    ASSERT_NE(set_at_dl2_tab(t, 5, 3, 7), nullptr);
    EXPECT_EQ(t->last_row, 5u);
    EXPECT_EQ(get_at_dl2_tab(t, 5, 3), 7);
    EXPECT_EQ(get_at_dl2_tab_old(t, 5, 4), 0);
    EXPECT_EQ(get_at_dl2_tab_old(t, 5, 1000), 0);
    // Writing row 5 did not create row 4. The last argument picks the answer for such a missing
    // row: 1 gives QV_NONE, 0 gives 0.
    EXPECT_EQ(get_at_dl2_tab_actual(t, 4, 0, 1), static_cast<int32_t>(QV_NONE));
    EXPECT_EQ(get_at_dl2_tab_actual(t, 4, 0, 0), 0);
    EXPECT_EQ(get_line_dl2_tab(t, 5)[3], 7);
    free_dl2_tab(t);
}

// Clearing the table zeroes the values but keeps the rows and last_row. Clearing one line removes
// the row itself, yet last_row stays 3, so last_row is an upper bound and the row it names may be
// missing.
TEST(Dl2Tab, ClearingKeepsRowsAndClearingALineDropsIt)
{
    dl2_tab *t = init_dl2_tab(2);
    set_at_dl2_tab(t, 0, 1, 4);
    set_at_dl2_tab(t, 3, 2, 9);
    clear_dl2_tab(t);
    EXPECT_NE(get_line_dl2_tab(t, 3), nullptr);
    EXPECT_EQ(get_at_dl2_tab(t, 3, 2), 0);
    EXPECT_EQ(t->last_row, 3u);
    clear_line_dl2_tab(t, 3);
    EXPECT_EQ(get_line_dl2_tab(t, 3), nullptr);
    EXPECT_EQ(t->last_row, 3u);
    clear_line_dl2_tab(t, 50);   // nothing there
    free_dl2_tab(t);
}

TEST(Dl2Tab, ShiftingWithinARow)
{
    dl2_tab *t = init_dl2_tab(1);
    set_at_dl2_tab(t, 0, 0, 1);
    set_at_dl2_tab(t, 0, 1, 2);
    // Columns from 1 on move right by 2 and the gap is zeroed: 1, 2 becomes 1, 0, 0, 2.
    EXPECT_EQ(shift_dl2_tab(t, 0, 1, 2), 1);
    EXPECT_EQ(get_at_dl2_tab(t, 0, 1), 0);
    EXPECT_EQ(get_at_dl2_tab(t, 0, 3), 2);
    EXPECT_EQ(shift_dl2_tab(t, 7, 0, 1), 1);   // no row: nothing to do
    free_dl2_tab(t);
}

// Rows 0..3 hold their own index at column 0.
dl2_tab *four_rows()
{
    dl2_tab *t = init_dl2_tab(4);
    // Rows 0 to 3 get 10, 11, 12 and 13. None is 0, so a moved row cannot be confused with a
    // missing one, which reads as 0.
    for (uint32_t row = 0; row < 4; ++row)
        set_at_dl2_tab(t, row, 0, static_cast<int32_t>(row) + 10);
    return t;
}

TEST(Dl2Tab, ShiftingRowsUpKeepsTheMovedRowsInTheTable)
{
    dl2_tab *t = four_rows();
    // Rows 1, 2 and 3 go to 3, 4 and 5, past the four rows asked for at the start, so last_row
    // must rise from 3 to 5. The writer goes by last_row; were it left at 3, rows 4 and 5 would be
    // lost from the record.
    EXPECT_EQ(shift_rows_dl2_tab(t, 1, 2), 1);
    EXPECT_EQ(get_at_dl2_tab(t, 0, 0), 10);
    EXPECT_EQ(get_line_dl2_tab(t, 1), nullptr);
    EXPECT_EQ(get_line_dl2_tab(t, 2), nullptr);
    EXPECT_EQ(get_at_dl2_tab(t, 3, 0), 11);
    EXPECT_EQ(get_at_dl2_tab(t, 5, 0), 13);
    EXPECT_EQ(t->last_row, 5u);
    // The last rows survive a write and a read.
    FILE *file = qv_test::stream_of(written(write_dl2_tab, static_cast<const dl2_tab *>(t)));
    dl2_tab *copy = read_dl2_tab(file);
    fclose(file);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(get_at_dl2_tab(copy, 5, 0), 13);
    // The _old reader is used because it tells a missing row from a row of zeros: the gap must
    // come back as a gap.
    EXPECT_EQ(get_at_dl2_tab_old(copy, 2, 0), static_cast<int32_t>(QV_NONE));
    free_dl2_tab(copy);
    free_dl2_tab(t);
}

TEST(Dl2Tab, ShiftingRowsDownFreesTheOverwrittenRows)
{
    dl2_tab *t = four_rows();
    // Row 3 lands on row 1. Rows 1 and 2 lie between the target and the index, so both are
    // dropped, and the slot row 3 came from is emptied. last_row is not lowered.
    EXPECT_EQ(shift_rows_dl2_tab(t, 3, -2), 1);   // rows 1 and 2 go (ASan sees a leak otherwise)
    EXPECT_EQ(get_at_dl2_tab(t, 0, 0), 10);
    EXPECT_EQ(get_at_dl2_tab(t, 1, 0), 13);
    EXPECT_EQ(get_line_dl2_tab(t, 2), nullptr);
    EXPECT_EQ(get_line_dl2_tab(t, 3), nullptr);
    EXPECT_EQ(t->last_row, 3u);
    EXPECT_EQ(shift_rows_dl2_tab(t, 0, 0), 1);
    {
        qv_test::ErrorRecorder recorder;
        // 1 - 2 is -1, so the call returns 0 and must leave the table as it was; row 1 still holds
        // 13.
        EXPECT_EQ(shift_rows_dl2_tab(t, 1, -2), 0);   // would start before row 0
        EXPECT_EQ(get_at_dl2_tab(t, 1, 0), 13);
    }
    // Past the end of the pointer table: the rows before the index go, nothing else.
    const uint32_t size = t->rows->size;
    set_at_dl2_tab(t, size - 1, 0, 99);
    // The index lies outside the pointer table, so no row is left to move. With a size of 4 the
    // call is (5, -3): the target is row 2, and rows 2 and 3 are dropped while row 1 stays.
    EXPECT_EQ(shift_rows_dl2_tab(t, size + 1, -3), 1);
    EXPECT_EQ(get_line_dl2_tab(t, size - 1), nullptr);
    EXPECT_EQ(get_at_dl2_tab(t, 1, 0), 13);
    free_dl2_tab(t);
}

TEST(Dl2Tab, RecordHasTheExpectedBytes)
{
    dl2_tab *empty = init_dl2_tab(1);
    // The record covers rows 0 to last_row inclusive, so even an empty table, whose last_row is 0,
    // writes one entry: QV_NONE for the missing row 0.
    EXPECT_EQ(written(write_dl2_tab, static_cast<const dl2_tab *>(empty)), int32s({0, static_cast<int32_t>(QV_NONE)}));
    free_dl2_tab(empty);
    dl2_tab *t = init_dl2_tab(1);
    set_at_dl2_tab(t, 1, 2, -4);
    // First last_row, 1, then QV_NONE for row 0. In row 1's entry the 10 is the number of values
    // that follow; column 2 holds the -4 and the other nine are zero.
    EXPECT_EQ(written(write_dl2_tab, static_cast<const dl2_tab *>(t)),
              int32s({1, static_cast<int32_t>(QV_NONE), 1, 10, 0, 0, -4, 0, 0, 0, 0, 0, 0, 0}));
    free_dl2_tab(t);
}

TEST(Dl2Tab, TruncatedOrCorruptRecordIsRefused)
{
    dl2_tab *t = init_dl2_tab(1);
    // Rows 0 and 2 are set and row 1 is not, so the cuts below fall inside the header, inside row
    // data and around a missing-row mark.
    set_at_dl2_tab(t, 2, 1, 5);
    set_at_dl2_tab(t, 0, 0, 6);
    const std::string bytes = written(write_dl2_tab, static_cast<const dl2_tab *>(t));
    free_dl2_tab(t);
    std::vector<std::string> bad;
    for (size_t length = 0; length < bytes.size(); ++length)
        bad.push_back(bytes.substr(0, length));
    // Two headers that cannot be right: a negative last row, and a last row of 2000000000 with a
    // single word behind it. The second must end in an error and not in a table of that size.
    bad.push_back(int32s({-1}));
    bad.push_back(int32s({2000000000, 1}));
    for (const std::string &record : bad) {
        SCOPED_TRACE(record.size());
        qv_test::ErrorRecorder recorder;
        FILE *file = qv_test::stream_of(record);
        EXPECT_EQ(read_dl2_tab(file), nullptr);
        fclose(file);
        // An ASSERT, because the next line reads element 0, which an empty list does not have.
        ASSERT_FALSE(qv_test::ErrorRecorder::raised().empty());
        EXPECT_EQ(qv_test::ErrorRecorder::raised()[0].code, QV_ERR_ERROR);
    }
}

TEST(Dl2Engine, TablesComeBackAsTheirLastUserLeftThem)
{
    dl2_engine *engine = init_dl2_engine();
    dl2_tab *t = get_dl2_dl2_engine(engine);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->rows->size, 100u);
    set_at_dl2_tab(t, 3, 3, 3);
    // While t is handed out the engine must give a different table; two users would otherwise
    // write into the same rows.
    EXPECT_NE(get_dl2_dl2_engine(engine), t);
    release_dl2_dl2_engine(engine, t);
    dl2_tab *again = get_dl2_dl2_engine(engine);
    EXPECT_EQ(again, t);
    // Release does not clear: the 3 written before it is still there. A user who needs an empty
    // table has to clear it after getting it.
    EXPECT_EQ(get_at_dl2_tab(again, 3, 3), 3);
    rm_dl2_engine(engine, 0);
}

// ---------------------------------------------------------------------------------------
// df2_tab

TEST(Df2Tab, RowsAreMadeOnFirstWrite)
{
    df2_tab *t = init_df2_tab(1);
    ASSERT_NE(set_at_df2_tab(t, 2, 0, 1.5f), nullptr);
    // row_count is one past the highest row written, where last_row in dl2_tab is the index
    // itself: writing row 2 gives 3. The later write to row 0 lies below that and leaves it at 3.
    EXPECT_EQ(t->row_count, 3u);
    EXPECT_EQ(get_line_df2_tab(t, 0), nullptr);
    EXPECT_EQ(get_line_df2_tab(t, 1), nullptr);
    EXPECT_FLOAT_EQ(get_at_df2_tab(t, 2, 0), 1.5f);
    EXPECT_FLOAT_EQ(get_at_df2_tab(t, 2, 500), 0.0f);
    EXPECT_FLOAT_EQ(get_at_df2_tab(t, 9, 0), 0.0f);
    set_at_df2_tab(t, 0, 1, 2.0f);
    EXPECT_EQ(t->row_count, 3u);
    free_df2_tab(t);
}

TEST(Df2Tab, ClearedTableReusesAndStillFreesItsRows)
{
    df2_tab *t = init_df2_tab(1);
    set_at_df2_tab(t, 4, 2, 3.0f);
    // The address is taken before the clear so that the check below can show the same allocation
    // is still in its slot, not a new row that happens to read as zero.
    float *row = get_line_df2_tab(t, 4);
    clear_df2_tab(t);
    EXPECT_EQ(t->row_count, 0u);
    EXPECT_FLOAT_EQ(get_at_df2_tab(t, 4, 2), 0.0f);
    EXPECT_EQ(get_line_df2_tab(t, 4), row);
    free_df2_tab(t);   // the row past the row count is freed too (ASan sees a leak otherwise)
}

TEST(Df2Tab, RecordHasTheExpectedBytesAndReadsBack)
{
    df2_tab *t = init_df2_tab(1);
    set_at_df2_tab(t, 2, 0, 1.5f);
    const std::string bytes = written(write_df2_tab, static_cast<const df2_tab *>(t));
    // A row is its length, 100, then that many floats. The 99 unset ones are zero, and 0.0f is
    // four zero bytes, so they make 396 NULs.
    std::string row = int32s({100}) + floats({1.5f});
    row += std::string(99 * 4, '\0');
    // row_count comes first, then 0 for each missing row and 1 for the present one; dl2_tab marks
    // a missing row with QV_NONE instead. The whole record is 16 + 4 + 400 = 420 bytes.
    EXPECT_EQ(bytes, int32s({3, 0, 0, 1}) + row);
    FILE *file = qv_test::stream_of(bytes);
    df2_tab *copy = read_df2_tab(file);
    fclose(file);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->row_count, 3u);
    EXPECT_EQ(get_line_df2_tab(copy, 1), nullptr);
    EXPECT_FLOAT_EQ(get_at_df2_tab(copy, 2, 0), 1.5f);
    free_df2_tab(copy);
    free_df2_tab(t);
}

TEST(Df2Tab, TruncatedOrCorruptRecordIsRefused)
{
    df2_tab *t = init_df2_tab(1);
    set_at_df2_tab(t, 1, 1, -2.0f);
    const std::string bytes = written(write_df2_tab, static_cast<const df2_tab *>(t));
    free_df2_tab(t);
    std::vector<std::string> bad;
    for (size_t length = 0; length < bytes.size(); ++length)
        bad.push_back(bytes.substr(0, length));
    // A negative row count, then a count of a million rows with only one word after it, so the
    // reader runs out of input long before the rows it was promised.
    bad.push_back(int32s({-3}));
    bad.push_back(int32s({1000000, 0}));
    for (const std::string &record : bad) {
        SCOPED_TRACE(record.size());
        qv_test::ErrorRecorder recorder;
        FILE *file = qv_test::stream_of(record);
        EXPECT_EQ(read_df2_tab(file), nullptr);
        fclose(file);
        EXPECT_FALSE(qv_test::ErrorRecorder::raised().empty());
    }
}

// Rows 1 and 3 set, rows 0 and 2 missing, a pointer table of 5.
df2_tab *sparse_floats()
{
    // row_count ends at 4 although the pointer table has 5 slots. The image keeps the spare slot,
    // which is why its size below counts 5 pointers and not 4.
    df2_tab *t = init_df2_tab(5);
    set_at_df2_tab(t, 1, 0, 0.25f);
    set_at_df2_tab(t, 1, 7, -1.0f);
    set_at_df2_tab(t, 3, 2, 8.5f);
    return t;
}

// Used on relocated copies, so it covers the ways a read can go: values that were set, missing
// rows, an unset column of a present row (3, 3), and row 4, which lies past row_count.
void check_sparse_floats(const df2_tab *t)
{
    EXPECT_EQ(t->row_count, 4u);
    EXPECT_EQ(get_line_df2_tab(t, 0), nullptr);
    EXPECT_EQ(get_line_df2_tab(t, 2), nullptr);
    EXPECT_FLOAT_EQ(get_at_df2_tab(t, 1, 0), 0.25f);
    EXPECT_FLOAT_EQ(get_at_df2_tab(t, 1, 7), -1.0f);
    EXPECT_FLOAT_EQ(get_at_df2_tab(t, 3, 2), 8.5f);
    EXPECT_FLOAT_EQ(get_at_df2_tab(t, 3, 3), 0.0f);
    EXPECT_FLOAT_EQ(get_at_df2_tab(t, 4, 0), 0.0f);
}

TEST(Df2TabImage, BufferImageHasTheLayoutAndRelocatesElsewhere)
{
    df2_tab *t = sparse_floats();
    const uint64_t size = mem_df2_tab(t);
    // The df2_tab header takes 16 bytes, the dp_tab record 32, the 5 pointers 40, and each of the
    // two present rows a 24-byte head plus 100 floats. That is 936 bytes; missing rows take no
    // space beyond their null pointer.
    EXPECT_EQ(size, 16u + 32 + 40 + 2 * (24 + 400));
    // uint64_t elements keep the buffer aligned for the pointers in the image; 936 / 8 is 117
    // words with nothing left over.
    std::vector<uint64_t> built(size / 8, 0);
    EXPECT_EQ(serialize_df2_tab(built.data(), t), size);
    const char *base = reinterpret_cast<const char *>(built.data());
    uint64_t word = 0;
    // Pointers in the image are real addresses inside this buffer, not offsets from its start, so
    // the image is only right where it was built until it is relocated.
    memcpy(&word, base + 8, 8);
    EXPECT_EQ(word, reinterpret_cast<uint64_t>(base + 16));   // the dp_tab record
    memcpy(&word, base + 16 + 8, 8);
    EXPECT_EQ(word, reinterpret_cast<uint64_t>(base + 48));   // its items
    // Word 6 is byte 48, the first slot of the pointer table, so words 7 and 9 are rows 1 and 3.
    // Row 3's image follows row 1's directly, at 88 + 424 = 512, as row 2 has none.
    EXPECT_EQ(built[6], 0u);                                    // row 0 missing
    EXPECT_EQ(built[7], reinterpret_cast<uint64_t>(base + 88)); // row 1's image
    EXPECT_EQ(built[9], reinterpret_cast<uint64_t>(base + 88 + 424));

    // Moved to another address and relocated there, with and without a region.
    std::vector<uint64_t> moved(built);
    const char *now = reinterpret_cast<const char *>(moved.data());
    const bool up = now > base;
    // The distance is unsigned, so its direction travels separately. From 0x1000 to 0x1800 it is
    // 0x800 with 1; the other way round it is 0x800 with -1.
    const uint64_t offset = up ? static_cast<uint64_t>(now - base) : static_cast<uint64_t>(base - now);
    const image_extent extent = qv_test::moved_extent(now, size, offset, up ? 1 : -1);
    df2_tab *copy = offset_pointers_df2_tab(reinterpret_cast<const df2_tab *>(now), &extent);
    ASSERT_NE(copy, nullptr);
    check_sparse_floats(copy);
    // The value checks alone would also pass through pointers still leading into built, which
    // holds the same floats. Only the address proves that the row was relocated: the floats start
    // after the row's 24-byte head. It also shows the rows are used in place, so moved must
    // outlive the copy.
    EXPECT_EQ(reinterpret_cast<const char *>(get_line_df2_tab(copy, 1)), now + 88 + 24);
    free_offset_pointers_df2_tab(copy);
    plmr *region = init_plmr(256);
    copy = offset_pointers_df2_tab_with_plmr(reinterpret_cast<const df2_tab *>(now), &extent, region);
    ASSERT_NE(copy, nullptr);
    check_sparse_floats(copy);
    // The region version has no free call of its own; the copy goes with the region and must not
    // be read after this.
    free_plmr(region);
    free_df2_tab(t);
}

TEST(Df2TabImage, FileImageReadsBackFromAReadOnlyMapping)
{
    df2_tab *t = sparse_floats();
    qv_test::ScratchDir dir;
    const std::string path = dir.at("image");
    FILE *file = fopen(path.c_str(), "w+b");
    ASSERT_NE(file, nullptr);
    // Eight bytes, so that the image stays aligned to 8 within the page-aligned mapping.
    fwrite("padding!", 1, 8, file);   // the image need not start the file
    EXPECT_EQ(serialize_to_file_df2_tab(file, t), mem_df2_tab(t));
    fclose(file);
    std::vector<uint64_t> built(mem_df2_tab(t) / 8, 0);
    serialize_df2_tab(built.data(), t);

    uint64_t length = 0;
    void *mapping = get_mmap_file(path.c_str(), &length);
    ASSERT_NE(mapping, nullptr);
    EXPECT_EQ(length, 8 + mem_df2_tab(t));
    const auto *image = reinterpret_cast<const df2_tab *>(static_cast<const char *>(mapping) + 8);
    // Places in the file are file positions: the mapping's address relocates them.
    const image_extent extent = qv_test::extent_between(nullptr, mapping, length);
    // The old base is null because the stored places count from the start of the file. Row 1's
    // image is at 8 + 88 = 96 there, so its pointer becomes the mapping's address plus 96.
    df2_tab *copy = offset_pointers_df2_tab(image, &extent);
    ASSERT_NE(copy, nullptr);
    check_sparse_floats(copy);
    // The bytes are those of the buffer image but for the places.
    EXPECT_EQ(memcmp(static_cast<const char *>(mapping) + 8 + 112, reinterpret_cast<const char *>(built.data()) + 112,
                     16),
              0);
    // Before munmap, since the copy's rows lie in the mapping.
    free_offset_pointers_df2_tab(copy);
    munmap(mapping, length);
    free_df2_tab(t);
}

TEST(Df2Engine, TablesComeBackAsTheirLastUserLeftThem)
{
    df2_engine *engine = init_df2_engine();
    df2_tab *t = get_df2_df2_engine(engine);
    ASSERT_NE(t, nullptr);
    set_at_df2_tab(t, 0, 0, 4.0f);
    release_df2_df2_engine(engine, t);
    df2_tab *again = get_df2_df2_engine(engine);
    // As with the dl2 engine, a released table is handed out again uncleared, so the 4.0 is still
    // in it.
    EXPECT_EQ(again, t);
    EXPECT_FLOAT_EQ(get_at_df2_tab(again, 0, 0), 4.0f);
    rm_df2_engine(engine, 0);
}

}  // namespace
