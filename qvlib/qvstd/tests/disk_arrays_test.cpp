// Tests of the disk-backed arrays: window placement, reads past the count, the file an
// editor leaves, random edits through one to three windows checked against a model (also
// where windows overlap), refused writes reported, viewers alone and embedded, and string
// arrays (reopened, embedded, and with offsets that leave the data).
#include "qvstd/disk_arrays.h"

#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvtest/qv_test_support.h"

namespace {

using qv_test::le32;

// The table holds untyped pointers, so the cast is needed; i is the number that add_cache gave the
// window.
const disk_array_window *window(const disk_array_editor *editor, uint32_t i)
{
    return static_cast<const disk_array_window *>(get_at_dp_tab(editor->windows, i));
}

// Frees the string when the scope ends, also when a failed ASSERT leaves the test early.
struct DString {
    d_string *s = init_d_string(4);
    ~DString() { free_d_string(s); }
};

TEST(DiskArrays, AMissLoadsTheWindowHalfAWindowBeforeTheElement)
{
    qv_test::ScratchDir dir;
    long_array_editor *editor = open_long_array_editor(dir.at("a").c_str(), 1);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(add_cache_long_array_editor(editor), 0u);
    // A new window holds no part of the file until the first access loads one.
    EXPECT_EQ(window(editor, 0)->file_offset, DISK_ARRAY_NO_OFFSET);
    ASSERT_EQ(set_at_long_array_editor(editor, 10000, 7), 1);
    // Element 10000 is at byte 40000, and half of the 8192-byte window is 4096, so the window
    // starts at 40000 - 4096 = 35904.
    EXPECT_EQ(window(editor, 0)->file_offset, 35904u);
    EXPECT_EQ(editor->count, 10001u);
    ASSERT_EQ(set_at_long_array_editor(editor, 0, 1), 1);
    // Half a window before byte 0 would be negative, so the start is held at 0.
    EXPECT_EQ(window(editor, 0)->file_offset, 0u);
    EXPECT_EQ(get_at_long_array_editor(editor, 10000), 7);   // written back, read again
    // The accesses to 10000, 0 and 10000 again each fall outside the single window, which makes
    // three misses.
    EXPECT_EQ(editor->misses, 3u);
    EXPECT_EQ(close_long_array_editor(editor), 1);
}

TEST(DiskArrays, ReadingPastTheCountTouchesNothing)
{
    qv_test::ScratchDir dir;
    float_array_editor *editor = open_float_array_editor(dir.at("f").c_str(), 1);
    add_cache_float_array_editor(editor);
    for (uint32_t i = 0; i < 10; ++i)
        set_at_float_array_editor(editor, i, 0.5f * static_cast<float>(i));
    // The counters are noted after the writes, so an access to a window by the next read would
    // show in one of them.
    uint32_t hits = editor->hits, misses = editor->misses;
    EXPECT_EQ(get_at_float_array_editor(editor, 20), 0.0f);
    EXPECT_EQ(editor->hits, hits);
    EXPECT_EQ(editor->misses, misses);
    EXPECT_EQ(get_at_float_array_editor(editor, 9), 4.5f);
    EXPECT_EQ(get_number_of_elements_float_array_editor(editor), 10u);
    // Ten elements of 4 bytes each; the size follows the count, not the window.
    EXPECT_EQ(get_size_float_array_editor(editor), 40u);
    EXPECT_EQ(close_float_array_editor(editor), 1);
}

TEST(DiskArrays, TheFileEndsWithTheLastElementWrittenBack)
{
    qv_test::ScratchDir dir;
    // Both passes must leave the same file, whether writes go straight to it or through a window.
    for (bool windows : {false, true}) {
        const std::string path = dir.at(windows ? "w" : "direct");
        long_array_editor *editor = open_long_array_editor(path.c_str(), 1);
        if (windows)
            add_cache_long_array_editor(editor);
        // Elements 0 to 4 are never written and must read as zero, so the file holds 20 zero bytes
        // and then the value: 24 bytes, not a whole window.
        ASSERT_EQ(set_at_long_array_editor(editor, 5, -2), 1);
        EXPECT_EQ(close_long_array_editor(editor), 1);
        EXPECT_EQ(qv_test::bytes_of_file(path), std::string(20, '\0') + le32(-2));
        // Reopened without create: size / 4 elements.
        editor = open_long_array_editor(path.c_str(), 0);
        EXPECT_EQ(editor->count, 6u);
        EXPECT_EQ(get_at_long_array_editor(editor, 5), -2);
        EXPECT_EQ(close_long_array_editor(editor), 1);
    }
}

// Window 1 is loaded over bytes window 0 still holds dirty; window 0 then goes back to the
// file first and window 1 last: the element must survive.
TEST(DiskArrays, OverlappingWindowsNeverWriteBackOlderBytes)
{
    qv_test::ScratchDir dir;
    const std::string path = dir.at("overlap");
    long_array_editor *editor = open_long_array_editor(path.c_str(), 1);
    add_cache_long_array_editor(editor);
    add_cache_long_array_editor(editor);
    set_at_long_array_editor(editor, 0, 1);          // window 0 over [0, 8192)
    set_at_long_array_editor(editor, 1500, 42);      // byte 6000, window 0, dirty
    use_cache_long_array_editor(editor, 1);
    // Element 2500 is at byte 10000, so the window starts at 10000 - 4096 = 5904 and ends at
    // 14096. It includes byte 6000, whose new value is not yet in the file unless window 0 is
    // written back first.
    set_at_long_array_editor(editor, 2500, 3);       // window 1 over [5904, 14096)
    use_cache_long_array_editor(editor, 0);
    // Element 10000 moves window 0 to byte 35904, which forces its old content out. Window 1 is
    // dirty too and goes out later, so an old copy of byte 6000 in it would undo the 42.
    set_at_long_array_editor(editor, 10000, 4);      // window 0 reused, far away
    EXPECT_EQ(get_at_long_array_editor(editor, 1500), 42);
    EXPECT_EQ(close_long_array_editor(editor), 1);
    // A viewer without a window reads the closed file, so this checks what was really stored and
    // not what an editor had in memory.
    long_array_viewer *viewer = open_long_array_viewer(path.c_str());
    EXPECT_EQ(get_at_long_array_viewer(viewer, 1500), 42);
    EXPECT_EQ(get_at_long_array_viewer(viewer, 2500), 3);
    EXPECT_EQ(get_at_long_array_viewer(viewer, 10000), 4);
    close_long_array_viewer(viewer);
}

// The parameter is the number of windows; 0 means that each access goes straight to the file.
class DiskArraysWindows : public testing::TestWithParam<int> {};

TEST_P(DiskArraysWindows, RandomEditsMatchAModel)
{
    qv_test::ScratchDir dir;
    const std::string path = dir.at("random");
    // Seeding with the parameter makes each run repeat the same edits, so a failure can be
    // reproduced.
    std::mt19937 random(static_cast<unsigned>(GetParam()));
    // Holds written elements only; an index that is missing here must read as 0, be it a hole or
    // past the count.
    std::map<uint32_t, int32_t> model;
    long_array_editor *editor = open_long_array_editor(path.c_str(), 1);
    for (int w = 0; w < GetParam(); ++w)
        add_cache_long_array_editor(editor);
    uint32_t count = 0;
    for (int step = 0; step < 4000; ++step) {
        // Indices up to 29999 spread over 120000 bytes, many times the size of a window, so
        // windows keep moving and being written back.
        uint32_t index = random() % 30000;
        // Changing the current window now and then lets several hold dirty data at once, including
        // overlapping ranges.
        if (GetParam() > 1 && step % 50 == 0)
            use_cache_long_array_editor(editor, random() % static_cast<uint32_t>(GetParam()));
        // About two steps in three write; the others read and compare with the model at once.
        if (random() % 3 != 0) {
            int32_t value = static_cast<int32_t>(random());
            ASSERT_EQ(set_at_long_array_editor(editor, index, value), 1);
            model[index] = value;
            // The count is the highest index written plus one, so rewriting a lower element must
            // not change it.
            count = std::max(count, index + 1);
        } else {
            auto it = model.find(index);
            ASSERT_EQ(get_at_long_array_editor(editor, index), it == model.end() ? 0 : it->second) << index;
        }
    }
    EXPECT_EQ(editor->count, count);
    EXPECT_EQ(close_long_array_editor(editor), 1);
    long_array_viewer *viewer = open_long_array_viewer(path.c_str());
    ASSERT_EQ(get_number_of_elements_long_array_viewer(viewer), count);
    // The viewer gets one window however many the editor had, since the file must not depend on
    // how it was written.
    if (GetParam() > 0)
        add_cache_long_array_viewer(viewer);
    for (uint32_t i = 0; i < count; ++i) {
        auto it = model.find(i);
        ASSERT_EQ(get_at_long_array_viewer(viewer, i), it == model.end() ? 0 : it->second) << i;
    }
    close_long_array_viewer(viewer);
}

INSTANTIATE_TEST_SUITE_P(Windows, DiskArraysWindows, testing::Values(0, 1, 2, 3));

TEST(DiskArrays, RefusedWritesAreReported)
{
    qv_test::ScratchDir dir;
    qv_test::ErrorRecorder errors;
    for (bool windows : {false, true}) {
        SCOPED_TRACE(windows ? "windows" : "direct");
        long_array_editor *editor = open_long_array_editor(dir.at(windows ? "w" : "d").c_str(), 1);
        if (windows)
            add_cache_long_array_editor(editor);
        // Collects the results with &=, so a single refused write leaves it at 0.
        int all = 1;
        {
            // Elements are 400 bytes apart: index 200 at byte 800 still fits under 1000 bytes,
            // index 300 at byte 1200 does not. The limit ends with the block, after the close has
            // tried to write what was left.
            qv_test::FileSizeLimit cap(1000);
            for (uint32_t i = 0; i < 5000; i += 100)
                all &= set_at_long_array_editor(editor, i, 9);
            // With a window, what it holds reaches the file only now.
            EXPECT_EQ(close_long_array_editor(editor), 0);
        }
        // Only direct writes must fail at the call itself. With a window a set may succeed in
        // memory, so there the failed close is what counts.
        if (!windows) {
            EXPECT_EQ(all, 0);
        }
        EXPECT_TRUE(errors.any_starts_with("Disk array:")) << errors.last();
        // The recorder serves both passes; without clearing it, messages of the first would
        // satisfy the check in the second.
        errors.raised().clear();
    }
}

TEST(DiskArrays, OpeningAMissingFileFails)
{
    qv_test::ScratchDir dir;
    qv_test::ErrorRecorder errors;
    const std::string missing = dir.at("missing");
    // The last argument is the create flag; with 0 a missing file is an error and is not made.
    EXPECT_EQ(open_long_array_editor(missing.c_str(), 0), nullptr);
    EXPECT_EQ(errors.last(), missing + ": cannot open file\n");
    EXPECT_EQ(open_float_array_viewer(missing.c_str()), nullptr);
    EXPECT_EQ(open_string_array_viewer(missing.c_str(), missing.c_str()), nullptr);
    // The index could be created here, but the directory for the data file is missing. One failed
    // half must fail the whole open.
    EXPECT_EQ(open_string_array_editor(dir.at("index").c_str(), dir.at("no/data").c_str(), 1), nullptr);
}

TEST(DiskArrays, ViewersReadAnArrayEmbeddedAtAnOffset)
{
    std::string bytes = "pre";
    for (int32_t v : {10, 20, 30})
        bytes += le32(v);
    bytes += "post";
    FILE *stream = qv_test::stream_of(bytes);
    for (int windows : {0, 1}) {
        // The array starts at byte 3 and has three elements. Both numbers come from the caller, as
        // the stream itself has other bytes before and after.
        long_array_viewer *viewer = open_existing_long_array_viewer(stream, 3, 3);
        if (windows != 0)
            add_cache_long_array_viewer(viewer);
        EXPECT_EQ(get_at_long_array_viewer(viewer, 0), 10);
        EXPECT_EQ(get_at_long_array_viewer(viewer, 2), 30);
        // Element 3 would fall on "post"; the count, not the end of the file, is what bounds the
        // reads.
        EXPECT_EQ(get_at_long_array_viewer(viewer, 3), 0);
        EXPECT_EQ(get_size_long_array_viewer(viewer), 12u);
        if (windows != 0) {
            // Half a window before the first element is held at the start of the array, byte 3,
            // and not at the start of the file.
            EXPECT_EQ(static_cast<const disk_array_window *>(get_at_dp_tab(viewer->windows, 0))->file_offset, 3u);
        }
        close_long_array_viewer(viewer);
    }
    fclose(stream);   // still the caller's to close
}

TEST(DiskArrays, StringArraysAppendReopenAndView)
{
    qv_test::ScratchDir dir;
    const std::string index = dir.at("index"), data = dir.at("data");
    DString out;
    string_array_editor *editor = open_string_array_editor(index.c_str(), data.c_str(), 1);
    ASSERT_NE(editor, nullptr);
    add_cache_string_array_editor(editor);
    for (const char *text : {"alpha", "", "beta"})
        ASSERT_EQ(append_string_array_editor(editor, text), 1);
    EXPECT_STREQ(get_at_string_array_editor(editor, 0, out.s), "alpha");
    EXPECT_STREQ(get_at_string_array_editor(editor, 1, out.s), "");   // equal offsets
    EXPECT_STREQ(get_at_string_array_editor(editor, 2, out.s), "beta");
    // A null result marks an index past the end, while an empty string is a valid one. The output
    // is emptied too, so "beta" does not linger in it.
    EXPECT_EQ(get_at_string_array_editor(editor, 3, out.s), nullptr);
    EXPECT_EQ(out.s->length, 0u);
    // Three strings need four offsets, 16 bytes, because each string ends where the next offset
    // starts; the texts add 5 + 0 + 4 = 9.
    EXPECT_EQ(get_size_string_array_editor(editor), 16u + 9);
    EXPECT_EQ(close_string_array_editor(editor), 1);
    EXPECT_EQ(qv_test::bytes_of_file(index), le32(0) + le32(5) + le32(5) + le32(9));
    EXPECT_EQ(qv_test::bytes_of_file(data), "alphabeta");

    editor = open_string_array_editor(index.c_str(), data.c_str(), 0);
    ASSERT_NE(editor, nullptr);
    // The count comes from the size of the index: four offsets mean three strings.
    EXPECT_EQ(get_number_of_elements_string_array_editor(editor), 3u);
    // Appending after a reopen must go on from the last offset, 9, so "gamma" takes bytes 9 to 14
    // and the older strings stay readable.
    ASSERT_EQ(append_string_array_editor(editor, "gamma"), 1);
    EXPECT_EQ(close_string_array_editor(editor), 1);

    string_array_viewer *viewer = open_string_array_viewer(index.c_str(), data.c_str());
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(get_number_of_elements_string_array_viewer(viewer), 4u);
    EXPECT_STREQ(get_at_string_array_viewer(viewer, 3, out.s), "gamma");
    EXPECT_STREQ(get_at_string_array_viewer(viewer, 0, out.s), "alpha");
    EXPECT_EQ(get_at_string_array_viewer(viewer, 4, out.s), nullptr);
    close_string_array_viewer(viewer);
}

TEST(DiskArrays, EmbeddedStringArrayAndOffsetsThatLeaveTheData)
{
    // Two strings at byte 100: three offsets at 100..111, the data from 112.
    const std::string bytes = std::string(100, '-') + le32(0) + le32(2) + le32(5) + "hithere" + "tail";
    FILE *stream = qv_test::stream_of(bytes);
    string_array_viewer *viewer = open_existing_string_array_viewer(stream, 100, 2);
    ASSERT_NE(viewer, nullptr);
    // The index takes (2 + 1) * 4 = 12 bytes from 100, and offsets in it count from the byte after
    // it, 112. String 1 is therefore bytes 2 to 5 of "hithere", which is "the".
    EXPECT_EQ(viewer->data_base, 112u);
    DString out;
    EXPECT_STREQ(get_at_string_array_viewer(viewer, 0, out.s), "hi");
    EXPECT_STREQ(get_at_string_array_viewer(viewer, 1, out.s), "the");
    // Closing the viewer leaves the caller's stream open; it is closed at the end of the test.
    close_string_array_viewer(viewer);

    qv_test::ErrorRecorder errors;
    // The second offset has all its bits set, far past the two data bytes. The string must be
    // refused with a message before anything is read by that length.
    FILE *bad = qv_test::stream_of(le32(0) + le32(-1) + "ab");
    viewer = open_existing_string_array_viewer(bad, 0, 1);
    EXPECT_EQ(get_at_string_array_viewer(viewer, 0, out.s), nullptr);
    EXPECT_TRUE(errors.any_starts_with("Disk array: string offsets")) << errors.last();
    close_string_array_viewer(viewer);
    fclose(bad);
    fclose(stream);
}

}  // namespace
