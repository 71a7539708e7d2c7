// Tests of the frozen 2-D table: freezing a dl2_tab (end values kept, not counted), building
// row by row (read during construction and after freezing), the record (golden bytes,
// round trip, silent refusal of another type or version, every cut, rows past the values),
// the loader, and images of frozen and building tables mapped read-only elsewhere and damaged.
#include "qvstd/static_dl2_tab.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/qv_defs.h"
#include "qvstd/tables_2d.h"
#include "qvtest/qv_test_support.h"

namespace {

using qv_test::le32;
// Both marks are cast to the signed type of the table's values, so the comparisons below do not
// mix signed and unsigned.
constexpr int32_t kEnd = static_cast<int32_t>(QV_END_OF_LIST);
constexpr int32_t kNone = static_cast<int32_t>(QV_NONE);

// Rows (5, 6, end) and (end).
static_dl2_tab *from_dl2()
{
    dl2_tab *source = init_dl2_tab(2);
    set_at_dl2_tab(source, 0, 0, 5);
    set_at_dl2_tab(source, 0, 1, 6);
    set_at_dl2_tab(source, 0, 2, kEnd);
    set_at_dl2_tab(source, 1, 0, kEnd);
    static_dl2_tab *t = dl2_tab_to_static_dl2_tab(source, 2);
    // The source is freed before the frozen table is looked at, so the values must have been
    // copied.
    free_dl2_tab(source);
    return t;
}

// Rows (1, 2), (), (3) built one by one; frozen unless asked not to be.
static_dl2_tab *built(bool freeze)
{
    static_dl2_tab *t = init_semi_static_dl2_tab(1);
    const int32_t first[] = {1, 2};
    const int32_t third[] = {3};
    EXPECT_EQ(add_row_static_dl2_tab(t, first, 2), 1);
    // A null row pointer is accepted together with length 0 and still adds a row, which counts in
    // nb_rows.
    EXPECT_EQ(add_row_static_dl2_tab(t, nullptr, 0), 1);
    EXPECT_EQ(add_row_static_dl2_tab(t, third, 1), 1);
    if (freeze) {
        EXPECT_EQ(freeze_static_dl2_tab(t), 1);
    }
    return t;
}

// The same checks serve a table under construction, a frozen one, one read back and a relocated
// one, so the readers must answer alike in each state.
void expect_built(const static_dl2_tab *t)
{
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->nb_rows, 3u);
    EXPECT_EQ(get_row_size_static_dl2_tab(t, 0), 2u);
    EXPECT_EQ(get_row_size_static_dl2_tab(t, 1), 0u);
    EXPECT_EQ(get_row_size_static_dl2_tab(t, 2), 1u);
    EXPECT_EQ(get_row_size_static_dl2_tab(t, 3), 0u);
    EXPECT_EQ(get_at_static_dl2_tab(t, 0, 1), 2);
    EXPECT_EQ(get_at_static_dl2_tab(t, 2, 0), 3);
    // An empty row and a row past the end both answer kNone here and 0 for their size. The line
    // pointer is what tells a missing row: it is null for row 3.
    EXPECT_EQ(get_at_static_dl2_tab(t, 1, 0), kNone);
    EXPECT_EQ(get_at_static_dl2_tab(t, 3, 0), kNone);
    ASSERT_NE(get_line_static_dl2_tab(t, 2), nullptr);
    EXPECT_EQ(get_line_static_dl2_tab(t, 2)[0], 3);
    EXPECT_EQ(get_line_static_dl2_tab(t, 3), nullptr);
}

// Twelve words: type code, version, 2 rows, 4 values in total, four words for the rows' sizes (2
// and 0) and starts (0 and 3), then the values. The end values are part of the record although the
// sizes leave them out.
const std::string kRecord = le32(9238746) + le32(1) + le32(2) + le32(4) + le32(2) + le32(0) + le32(0) + le32(3) +
                            le32(5) + le32(6) + le32(kEnd) + le32(kEnd);

std::string record_of(const static_dl2_tab *t)
{
    return qv_test::bytes_written_by([t](FILE *f) { return write_static_dl2_tab(f, t); });
}

TEST(StaticDl2Tab, FreezesADl2TabWithItsEndValues)
{
    static_dl2_tab *t = from_dl2();
    ASSERT_NE(t, nullptr);
    // Row 0 counts 5 and 6 but not its end value. That value still fills slot 2, so row 1 starts
    // at 3, and its lone end value brings the total to 4.
    EXPECT_EQ(t->sizes[0], 2u);
    EXPECT_EQ(t->sizes[1], 0u);
    EXPECT_EQ(t->starts[0], 0u);
    EXPECT_EQ(t->starts[1], 3u);
    EXPECT_EQ(t->total, 4u);
    const int32_t want[] = {5, 6, kEnd, kEnd};
    EXPECT_EQ(memcmp(t->values, want, sizeof want), 0);
    // The end value is stored there but lies past the row's size.
    EXPECT_EQ(get_at_static_dl2_tab(t, 0, 2), kNone);
    // The raw line does not check the size, so code that walks a row up to its end value still
    // finds it there.
    EXPECT_EQ(get_line_static_dl2_tab(t, 0)[2], kEnd);
    EXPECT_EQ(record_of(t), kRecord);
    rm_static_dl2_tab(t, 0);
}

TEST(StaticDl2Tab, RefusesADl2TabWithAMissingRowOrEnd)
{
    qv_test::ErrorRecorder errors;
    dl2_tab *source = init_dl2_tab(2);
    // Only row 1 gets a value, so row 0 does not exist yet when the table is frozen.
    set_at_dl2_tab(source, 1, 0, kEnd);
    EXPECT_EQ(dl2_tab_to_static_dl2_tab(source, 2), nullptr);
    EXPECT_EQ(errors.last(), "Corrupt 2-D table: row 0 is missing");
    // This first value creates row 0, so the next freeze gets past the missing-row check and meets
    // the missing end value instead.
    set_at_dl2_tab(source, 0, 0, 4);
    // Row 0 is now a dl_tab of 10 values, none the end value.
    for (uint32_t c = 0; c < 10; ++c)
        set_at_dl2_tab(source, 0, c, 4);
    // The search for the end has to stop at the row's 10 stored values; with no end value among
    // them the freeze is refused.
    EXPECT_EQ(dl2_tab_to_static_dl2_tab(source, 2), nullptr);
    EXPECT_EQ(errors.last(), "Corrupt 2-D table: row 0 has no end");
    free_dl2_tab(source);
}

TEST(StaticDl2Tab, BuildsRowByRowAndReadsBeforeAndAfterFreezing)
{
    static_dl2_tab *t = built(false);
    expect_built(t);
    // While rows are being added the sizes live in the construction tables, and the frozen arrays
    // are still null. Code that reads the fields directly has to know the state; the getters work
    // in both.
    EXPECT_EQ(t->sizes, nullptr);
    EXPECT_EQ(freeze_static_dl2_tab(t), 1);
    // Freezing hands everything over to the frozen arrays and drops the construction tables.
    EXPECT_EQ(t->sizes_build, nullptr);
    EXPECT_EQ(t->values_build, nullptr);
    EXPECT_EQ(t->sizes[0], 2u);
    EXPECT_EQ(t->sizes[2], 1u);
    // Rows of 2, 0 and 1 values start at 0, 2 and 2: an empty row takes no room and shares its
    // start with the next. Rows added this way get no end value, so the total is 3.
    EXPECT_EQ(t->starts[2], 2u);
    EXPECT_EQ(t->total, 3u);
    expect_built(t);
    qv_test::ErrorRecorder errors;
    // Adding to a frozen table is refused with 0 and a message, whereas freezing it a second time
    // succeeds and leaves it usable.
    EXPECT_EQ(add_row_static_dl2_tab(t, nullptr, 0), 0);
    EXPECT_EQ(errors.last(), "Frozen 2-D table: no row can be added");
    EXPECT_EQ(freeze_static_dl2_tab(t), 1);
    rm_static_dl2_tab(t, 0);
    // A table released while being built frees its construction tables.
    rm_static_dl2_tab(built(false), 0);
}

TEST(StaticDl2Tab, RecordRoundTripsFromEitherState)
{
    for (bool freeze : {true, false}) {
        static_dl2_tab *t = built(freeze);
        static_dl2_tab *back = qv_test::read_from_bytes(record_of(t), read_static_dl2_tab);
        expect_built(back);
        // Writing the table that was read back must repeat the bytes, so a record made during
        // construction loses nothing on the way.
        EXPECT_EQ(record_of(back), record_of(t));
        rm_static_dl2_tab(back, 0);
        rm_static_dl2_tab(t, 0);
    }
    // Zero rows must survive the round trip too, and then even row 0 has no line.
    static_dl2_tab *empty = init_static_dl2_tab();
    static_dl2_tab *back = qv_test::read_from_bytes(record_of(empty), read_static_dl2_tab);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(get_line_static_dl2_tab(back, 0), nullptr);
    rm_static_dl2_tab(back, 0);
    rm_static_dl2_tab(empty, 0);
}

TEST(StaticDl2Tab, BadRecordsAreRefused)
{
    qv_test::ErrorRecorder errors;
    // Another type or version: null and no message.
    EXPECT_EQ(qv_test::read_from_bytes(kRecord.substr(0, 4) + le32(2) + kRecord.substr(8), read_static_dl2_tab),
              nullptr);
    EXPECT_EQ(qv_test::read_from_bytes(le32(5) + kRecord.substr(4), read_static_dl2_tab), nullptr);
    // A foreign type or version gives null without a message, unlike the frozen string table,
    // which reports both. Callers have to check the result itself.
    EXPECT_EQ(errors.count(), 0u);
    // A row reaching past the values.
    std::string past = kRecord;
    // Byte 24 begins the seventh word, one of the four that describe the rows. Changing it from 0
    // to 3 makes a row end beyond the four values.
    past.replace(24, 4, le32(3));
    EXPECT_EQ(qv_test::read_from_bytes(past, read_static_dl2_tab), nullptr);
    EXPECT_EQ(errors.last(), "Corrupt frozen 2-D table: a row ends past the values");
    // The cuts start at 8, once type and version are complete and match; from there on each
    // shortened record must raise exactly one message.
    for (size_t cut = 8; cut < kRecord.size(); ++cut) {
        SCOPED_TRACE(cut);
        errors.raised().clear();
        EXPECT_EQ(qv_test::read_from_bytes(kRecord.substr(0, cut), read_static_dl2_tab), nullptr);
        EXPECT_EQ(errors.count(), 1u);
        errors.raised().clear();
        FILE *pipe = qv_test::pipe_of(kRecord.substr(0, cut));
        ASSERT_NE(pipe, nullptr);
        EXPECT_EQ(read_static_dl2_tab(pipe), nullptr);
        EXPECT_EQ(errors.count(), 1u) << errors.last();
        fclose(pipe);
    }
    EXPECT_EQ(qv_test::read_from_bytes(le32(1) + le32(9238746) + le32(-1) + le32(-1), read_static_dl2_tab), nullptr);
}

TEST(StaticDl2Tab, LoadsAFileWithItsHeader)
{
    qv_test::ScratchDir dir;
    // The path is a temporary string that lives until the end of this statement, long enough for
    // the load. The file has version and type in front of the record.
    static_dl2_tab *t = load_static_dl2_tab(dir.write("good", le32(1) + le32(9238746) + kRecord).c_str());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(get_at_static_dl2_tab(t, 0, 1), 6);
    rm_static_dl2_tab(t, 0);
    // Without those two leading words the record's own type code stands where the version belongs,
    // and the load is refused.
    EXPECT_EQ(load_static_dl2_tab(dir.write("bare", kRecord).c_str()), nullptr);
    EXPECT_EQ(load_static_dl2_tab(dir.at("missing").c_str()), nullptr);
}

TEST(StaticDl2Tab, WritersReportARefusedWrite)
{
    // Both states are written, since a table under construction keeps its rows in other arrays
    // than a frozen one.
    for (bool freeze : {true, false}) {
        static_dl2_tab *t = built(freeze);
        qv_test::run_write_failure_loop([t](FILE *f) { return write_static_dl2_tab(f, t) == 1; });
        qv_test::run_file_write_failure_loop([t](FILE *f) { return serialize_to_file_static_dl2_tab(f, t) != 0; });
        rm_static_dl2_tab(t, 0);
    }
}

// Both states, built in a buffer and in a file, mapped read-only elsewhere, with and
// without a region.
TEST(StaticDl2TabImage, MappedReadOnlyElsewhereInEitherState)
{
    for (bool freeze : {true, false}) {
        SCOPED_TRACE(freeze ? "frozen" : "building");
        static_dl2_tab *t = built(freeze);
        // A nonzero count in the source shows that relocated copies start again at 0.
        t->count = 2;
        const uint64_t size = mem_static_dl2_tab(t);
        // The buffer holds size / 8 words, which is enough because an image's size is a multiple
        // of 8.
        std::vector<uint64_t> buffer(size / 8, 0);
        ASSERT_EQ(serialize_static_dl2_tab(buffer.data(), t), size);
        FILE *file = tmpfile();
        // The file writer must report the same size as the buffer writer, since that size also
        // describes the file's mapping below.
        ASSERT_EQ(serialize_to_file_static_dl2_tab(file, t), size);
        qv_test::ReadOnlyMapping from_buffer(buffer.data(), size);
        qv_test::ReadOnlyMapping from_file(file);
        // The first extent relates the buffer's address to its mapping; the second starts from
        // null, the base used for images written to files.
        const image_extent extents[] = {qv_test::extent_between(buffer.data(), from_buffer.address, size),
                                        qv_test::extent_between(nullptr, from_file.address, size)};
        const char *addresses[] = {from_buffer.address, from_file.address};
        for (int i = 0; i < 2; ++i) {
            const auto *image = reinterpret_cast<const static_dl2_tab *>(addresses[i]);
            static_dl2_tab *copy = offset_pointers_static_dl2_tab(image, &extents[i]);
            expect_built(copy);
            EXPECT_EQ(copy->owner, -1);
            EXPECT_EQ(copy->count, 0u);
            // The values are read where they are mapped.
            const char *line = reinterpret_cast<const char *>(get_line_static_dl2_tab(copy, 0));
            EXPECT_TRUE(line >= addresses[i] && line < addresses[i] + size);
            rm_static_dl2_tab(copy, -1);
            plmr *region = init_plmr(64);
            copy = offset_pointers_static_dl2_tab_with_plmr(image, &extents[i], region);
            expect_built(copy);
            rm_static_dl2_tab(copy, -1);
            // The region is freed after the copy's release, which still has to read the record
            // stored there.
            free_plmr(region);
        }
        fclose(file);
        // Back to no extra users, so that the single release below gives the table up.
        t->count = 0;
        rm_static_dl2_tab(t, 0);
    }
}

// The state is a template parameter so that each instance is a plain function without arguments,
// the same shape as sample_image in the string table's test.
template <bool Freeze> std::string image_of()
{
    static_dl2_tab *t = built(Freeze);
    std::string bytes = qv_test::bytes_written_by([t](FILE *f) { return serialize_to_file_static_dl2_tab(f, t); });
    rm_static_dl2_tab(t, 0);
    return bytes;
}

void *relocate(const void *image, const image_extent *extent)
{
    return offset_pointers_static_dl2_tab(static_cast<const static_dl2_tab *>(image), extent);
}

// Reads whatever a damaged image still offers after relocation. Rows and columns each run one past
// their count to test the getters' bounds, and both stop at 100 because a damaged count may be
// huge.
void exercise(const void *object)
{
    const auto *t = static_cast<const static_dl2_tab *>(object);
    for (uint32_t r = 0; r <= t->nb_rows && r < 100; ++r) {
        uint32_t size = get_row_size_static_dl2_tab(t, r);
        for (uint32_t c = 0; c <= size && c < 100; ++c)
            (void)get_at_static_dl2_tab(t, r, c);
        // The last value is read directly, without the cap, so a size reaching beyond the image
        // would show up. The test for size > 0 matters because size is unsigned and 0 - 1 would
        // wrap.
        if (const int32_t *line = get_line_static_dl2_tab(t, r); line != nullptr && size > 0)
            (void)line[size - 1];
    }
}

// Relocated copies belong to owner -1; a release under 0 would be ignored and leak the record.
void release(void *object)
{
    rm_static_dl2_tab(static_cast<static_dl2_tab *>(object), -1);
}

TEST(StaticDl2TabImage, DamagedImagesAreRefusedOrSafe)
{
    qv_test::check_damaged_images({"frozen", image_of<true>, relocate, exercise, release});
    qv_test::check_damaged_images({"building", image_of<false>, relocate, exercise, release});
}

TEST(StaticDl2Tab, RunningOutOfMemoryLeavesNothingBehind)
{
    qv_test::run_fault_loop([] { return qv_test::read_from_bytes(kRecord, read_static_dl2_tab); },
                            [](static_dl2_tab *t) { rm_static_dl2_tab(t, 0); });
    // Building row by row and freezing: a refused step gives the table up.
    qv_test::run_fault_loop(
        [] {
            static_dl2_tab *t = init_semi_static_dl2_tab(1);
            // Four rows of five values make 20 in all, which gives the loop several steps at which
            // memory may run out.
            const int32_t row[] = {1, 2, 3, 4, 5};
            for (int i = 0; t != nullptr && i < 4; ++i)
                if (add_row_static_dl2_tab(t, row, 5) == 0) {
                    // A failed add leaves the table with its caller, who must still release it.
                    // Setting t to null then ends the loop, skips the freeze and reports the
                    // failure to run_fault_loop.
                    rm_static_dl2_tab(t, 0);
                    t = nullptr;
                }
            // A failed freeze likewise leaves a table that must be released here.
            if (t != nullptr && freeze_static_dl2_tab(t) == 0) {
                rm_static_dl2_tab(t, 0);
                t = nullptr;
            }
            return t;
        },
        [](static_dl2_tab *t) { rm_static_dl2_tab(t, 0); });
}

}  // namespace
