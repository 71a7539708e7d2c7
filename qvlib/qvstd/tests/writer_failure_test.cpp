// Every writer of a stored file, run against a device that refuses a write at each point in
// turn: it must report the failure, never success on a short write, and leak nothing.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>

#include "qvstd/binio.h"
#include "qvstd/bit_table.h"
#include "qvstd/checksum.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_strings_vector.h"
#include "qvstd/d_tabs.h"
#include "qvstd/d_ustring.h"
#include "qvstd/d_ustrings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvstd/gene.h"
#include "qvstd/list_set.h"
#include "qvstd/mem_image.h"
#include "qvstd/pcre_matcher.h"
#include "qvstd/sys_calls.h"
#include "qvstd/tables_2d.h"
#include "qvstd/viosink.h"
#include "qvtest/qv_test_support.h"

namespace {

using qv_test::run_save_failure_loop;
using qv_test::run_write_failure_loop;

// A writer: builds a small object, writes it to the stream, frees it; true for a success.
struct WriterCase {
    // Becomes the last part of the gtest test name, so it must be unique within its table and
    // contain only letters, digits and underscores.
    const char *name;
    // A plain function pointer, so the lambdas in the tables can't capture anything. The loops
    // call it again and again with a new failure point, so each call has to build its own object
    // and free it on failure too.
    bool (*write)(FILE *file);
};
// gtest finds this by argument lookup and uses it to print the parameter. Without it, gtest would
// show the raw bytes of the struct.
void PrintTo(const WriterCase &c, std::ostream *out) { *out << c.name; }
std::string name_of(const testing::TestParamInfo<WriterCase> &info) { return info.param.name; }

// The handle form of the same stream (not owned: closing the handle leaves the stream open).
template <class Write>
bool on_handle(FILE *file, Write write)
{
    vio_handle *handle = init_with_file_stdio_vio_handle(file);
    // The result is kept until the handle has been closed, so a refused write takes the same way
    // out as a good one and leaks nothing. The other helpers here follow the same order: build,
    // write, free, return.
    const bool ok = write(handle);
    close_vio_handle(handle);
    return ok;
}

// The text is five bytes long, and the fwrite_d_string case compares its result with that 5.
// Changing the text means changing that case.
template <class Write>
bool with_text(Write write)
{
    d_string *s = strdup_d_string("hello");
    const bool ok = write(s);
    free_d_string(s);
    return ok;
}

bool write_bits(FILE *file)
{
    // 70 bits do not fill a whole number of bytes, and bit 69 is the last one, so the incomplete
    // final part of the table carries data too.
    d_bits *bits = init_d_bits(70);
    set_at_d_bits(bits, 3, 1);
    set_at_d_bits(bits, 69, 1);
    const bool ok = write_d_bits(file, bits) == 1;
    free_d_bits(bits);
    return ok;
}

// The empty string in the middle gives the writers an element without characters. The caller owns
// the result and releases it with rm_d_strings.
d_strings *three_strings()
{
    d_strings *v = init_d_strings(8);
    d_strings_add_str(v, "one");
    d_strings_add_str(v, "");
    d_strings_add_str(v, "three");
    return v;
}

template <class Write>
bool with_strings(Write write)
{
    d_strings *v = three_strings();
    const bool ok = write(v);
    rm_d_strings(v, 0);
    return ok;
}

template <class Write>
bool with_ints(Write write)
{
    dl_tab *table = init_dl_tab(3);
    set_at_dl_tab(table, 1, -5);
    const bool ok = write(table);
    free_dl_tab(table);
    return ok;
}

bool write_strings_vector(FILE *file)
{
    d_strings_vector *vector = init_d_strings_vector(2);
    d_strings *v = three_strings();
    set_at_d_strings_vector(vector, 1, v);
    const bool ok = write_d_strings_vector(file, vector) == 1;
    // The strings and the vector are released separately, and both only after the write, which
    // still needs them.
    rm_d_strings(v, 0);
    rm_d_strings_vector(vector, 0);
    return ok;
}

bool write_pointers(FILE *file)
{
    dp_tab *table = init_dp_tab(3);
    const bool ok = write_dp_tab(file, table) == 1;
    free_dp_tab(table);
    return ok;
}

// Shared by write_floats and serialize_floats, so both forms are tested with the same contents.
// The caller frees the table.
df_tab *three_floats()
{
    df_tab *table = init_df_tab(3);
    set_at_df_tab(table, 0, 1.5f);
    set_at_df_tab(table, 2, -2.0f);
    return table;
}

bool write_floats(FILE *file)
{
    df_tab *table = three_floats();
    const bool ok = write_df_tab(file, table) == 1;
    free_df_tab(table);
    return ok;
}

bool serialize_floats(FILE *file)
{
    df_tab *table = three_floats();
    // The serializing functions signal success by a result other than 0, not by exactly 1 as the
    // write functions do, so the comparison differs from write_floats.
    const bool ok = serialize_to_file_df_tab(file, table) != 0;
    free_df_tab(table);
    return ok;
}

bool write_wide_ints(FILE *file)
{
    dlx_tab *table = init_dlx_tab(3);
    set_at_dlx_tab(table, 1, -7);
    const bool ok = write_dlx_tab(file, table) == 1;
    free_dlx_tab(table);
    return ok;
}

bool write_items(FILE *file)
{
    d_tab *table = init_d_tab(3, 2);
    call_set_at_d_tab(table, 1, "xyz");
    const bool ok = write_d_tab(file, table) == 1;
    free_d_tab(table);
    return ok;
}

bool serialize_records(FILE *file)
{
    do_tab *table = init_do_tab(2, 5);
    // The length is passed with the bytes, so the five characters fill the record without a
    // terminator.
    set_at_do_tab(table, 1, "abcde", 5);
    const bool ok = serialize_to_file_do_tab(file, table) != 0;
    free_do_tab(table);
    return ok;
}

d_ustring *wide_text()
{
    d_ustring *s = init_d_ustring(8);
    strcat_ascii_d_ustring(s, "wide");
    return s;
}

bool write_wide_string(FILE *file)
{
    d_ustring *s = wide_text();
    const bool ok = write_d_ustring(file, s) == 1;
    free_d_ustring(s);
    return ok;
}

bool put_wide_string(FILE *file)
{
    d_ustring *s = wide_text();
    const bool ok = d_ustring_fputs(s, file, 1) == 1;
    free_d_ustring(s);
    return ok;
}

bool write_wide_strings(FILE *file)
{
    // The strings are 16-bit units ended by a 0. 0x263A does not fit in one byte, so both halves
    // of a unit carry data, and the second string is empty.
    static const uint16_t first[] = {'a', 0x263A, 0};
    static const uint16_t second[] = {0};
    d_ustrings *v = init_d_ustrings(4);
    d_ustrings_add_str(v, first);
    d_ustrings_add_str(v, second);
    const bool ok = write_d_ustrings(file, v) == 1;
    rm_d_ustrings(v, 0);
    return ok;
}

bool write_long_lists(FILE *file)
{
    long_list_set *set = init_long_list_set(8, 1);
    // List 0 gets two cells, list 1 none and list 2 one, so the writer meets a longer list, a gap
    // and a negative value in one small set.
    push_cell_long_list_set(set, 0, 5);
    push_cell_long_list_set(set, 0, 6);
    push_cell_long_list_set(set, 2, -1);
    const bool ok = write_long_list_set(file, set) == 1;
    rm_long_list_set(set);
    return ok;
}

bool write_matcher(FILE *file)
{
    pcre_matcher *m = init_pcre_matcher("a(b+)c");
    const bool ok = write_pcre_matcher(m, file) == 1;
    free_pcre_matcher(m);
    return ok;
}

bool write_int_rows(FILE *file)
{
    // Row 0 is set at column 1, row 2 at column 0, and row 1 not at all, so the rows do not all
    // have the same contents.
    dl2_tab *table = init_dl2_tab(3);
    set_at_dl2_tab(table, 0, 1, 7);
    set_at_dl2_tab(table, 2, 0, -3);
    const bool ok = write_dl2_tab(file, table) == 1;
    free_dl2_tab(table);
    return ok;
}

df2_tab *float_rows()
{
    df2_tab *table = init_df2_tab(3);
    set_at_df2_tab(table, 0, 1, 0.5f);
    set_at_df2_tab(table, 2, 2, -1.0f);
    return table;
}

bool write_float_rows(FILE *file)
{
    df2_tab *table = float_rows();
    const bool ok = write_df2_tab(file, table) == 1;
    free_df2_tab(table);
    return ok;
}

bool serialize_float_rows(FILE *file)
{
    df2_tab *table = float_rows();
    const bool ok = serialize_to_file_df2_tab(file, table) != 0;
    free_df2_tab(table);
    return ok;
}

// Each entry turns its function's own success value into a bool. Most return 1, but
// qv_write_int32_array returns the count 4, fwrite_d_string the 5 bytes and putunic_local the
// character. Comparing with the full value matters: a short count is not 0 and would otherwise
// pass for success.
const WriterCase kWriters[] = {
    {"int8", [](FILE *f) { return qv_write_int8_t(f, 0x7E) == 1; }},
    {"int16", [](FILE *f) { return qv_write_int16_t(f, -2) == 1; }},
    {"int32", [](FILE *f) { return qv_write_int32_t(f, INT32_MIN) == 1; }},
    {"int64", [](FILE *f) { return qv_write_int64_t(f, INT64_MIN + 5) == 1; }},
    {"size", [](FILE *f) { return qv_write_size_t(f, UINT64_MAX) == 1; }},
    {"double", [](FILE *f) { return qv_write_double(f, -0.5) == 1; }},
    {"float", [](FILE *f) { return qv_write_float(f, 3.5f) == 1; }},
    {"int32_array",
     [](FILE *f) {
         static const int32_t values[] = {1, -1, 7, 0};
         return qv_write_int32_array(f, values, 4) == 4;
     }},
    {"file_type", [](FILE *f) { return write_file_type(f, 1, 9002) == 1; }},
    {"long_IENDIAN", [](FILE *f) { return write_long_IENDIAN(f, 0x01020304) == 1; }},
    {"file_type_IENDIAN", [](FILE *f) { return write_file_type_IENDIAN(f, 1, 9002) == 1; }},
    {"d_string", [](FILE *f) { return with_text([&](d_string *s) { return write_d_string(f, s) == 1; }); }},
    {"d_string_2", [](FILE *f) { return with_text([&](d_string *s) { return write_d_string_2(f, s, 0) == 1; }); }},
    {"fwrite_d_string", [](FILE *f) { return with_text([&](d_string *s) { return fwrite_d_string(f, s) == 5; }); }},
    {"d_string_handle",
     [](FILE *f) {
         return with_text([&](d_string *s) {
             return on_handle(f, [&](vio_handle *h) { return vio_write_d_string(s, h) == 1; });
         });
     }},
    {"handle_values",
     [](FILE *f) {
         return on_handle(f, [](vio_handle *h) {
             static const int16_t shorts[] = {1, -2};
             static const int32_t ints[] = {3, -4, 5};
             static const double doubles[] = {0.5, -1e300};
             // The chain stops at the first writer that fails, so a later success cannot hide an
             // earlier refusal. Results that are byte counts are compared in full: "42-end" is 6
             // bytes.
             return write_vio_handle(h, "head", 4) == 4 && write_le_int8_vio_handle(h, -1) == 1 &&
                    write_le_int16_vio_handle(h, 0x1234) == 1 && write_le_int32_vio_handle(h, -7) == 1 &&
                    write_le_int64_vio_handle(h, INT64_MIN) == 1 && write_le_double_vio_handle(h, 2.5) == 1 &&
                    write_le_int16_array_vio_handle(h, shorts, 2) == 1 &&
                    write_le_int32_array_vio_handle(h, ints, 3) == 1 &&
                    write_le_double_array_vio_handle(h, doubles, 2) == 1 && putc_vio_handle(h, 'x') == 1 &&
                    puts_vio_handle(h, "a line") == 1 && printf_vio_handle(h, "%d-%s", 42, "end") == 6;
         });
     }},
    {"image_bytes",
     [](FILE *f) {
         // The text has exactly 11 characters, so the length passed below leaves out the
         // terminating NUL.
         static const char data[] = "eleven byte";
         return write_image_bytes(f, data, 11) == 1;
     }},
    {"d_strings", [](FILE *f) { return with_strings([&](d_strings *v) { return write_d_strings(f, v) == 1; }); }},
    {"fwrite_d_strings", [](FILE *f) { return with_strings([&](d_strings *v) { return fwrite_d_strings(v, f) == 1; }); }},
    {"d_strings_handle",
     [](FILE *f) {
         return with_strings([&](d_strings *v) {
             return on_handle(f, [&](vio_handle *h) { return vio_write_d_strings(v, h) == 1; });
         });
     }},
    {"dl_tab", [](FILE *f) { return with_ints([&](dl_tab *t) { return write_dl_tab(f, t) == 1; }); }},
    {"dl_tab_handle",
     [](FILE *f) {
         return with_ints([&](dl_tab *t) {
             return on_handle(f, [&](vio_handle *h) { return vio_write_dl_tab(h, t) == 1; });
         });
     }},
    {"d_bits", write_bits},
    {"d_strings_vector", write_strings_vector},
    {"dp_tab", write_pointers},
    {"df_tab", write_floats},
    {"dlx_tab", write_wide_ints},
    {"d_tab", write_items},
    {"d_ustring", write_wide_string},
    {"d_ustring_fputs", put_wide_string},
    {"putunic_local", [](FILE *f) { return putunic_local(0x263A, f, 1) == 0x263A; }},
    {"d_ustrings", write_wide_strings},
    {"cookie", [](FILE *f) { return write_cookie_file_cookies(f, 3) == 1; }},
    {"cookie_first_time", [](FILE *f) { return write_cookie_first_time_file_cookies(f, 4) == 1; }},
    {"align_8", [](FILE *f) { return qv_write_int8_t(f, 1) == 1 && am_align_filep(f) == 1; }},
    {"align_page", [](FILE *f) { return qv_write_int8_t(f, 1) == 1 && align_to_page_filep(f) == 1; }},
    {"long_list_set", write_long_lists},
    {"pcre_matcher", write_matcher},
    {"time_stamp", [](FILE *f) { return time_stamp_gene(f) > 0; }},
    {"dl2_tab", write_int_rows},
    {"df2_tab", write_float_rows},
};

// The seam itself: a writer that ignores what the device said is caught.
bool careless_write(FILE *file)
{
    // Two calls and nine bytes in all, 8 and then 1. The expected number of reports in the test
    // below is built from these two figures.
    fwrite("abcdefgh", 1, 8, file);
    fputc('!', file);
    return true;
}

TEST(FailingStream, CatchesAWriterThatIgnoresItsResults)
{
    // The loop is supposed to fail here. Its failures are collected in this array instead of
    // counting against the test.
    testing::TestPartResultArray failures;
    {
        // Interception lasts only for this block. The checks after it must lie outside, or their
        // own failures would be swallowed as well.
        testing::ScopedFakeTestPartResultReporter catcher(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        // The writer claims success for both refused calls and for each room of 0 to 8 bytes,
        // which makes 2 + 9 = 11 reports.
        run_write_failure_loop(careless_write);
    }
    // Every refused call and every byte count before the 9th are caught.
    ASSERT_EQ(failures.size(), 2 + 9);
    // The number alone is not enough: each report must be about a false success, not about some
    // other problem in the loop.
    for (int i = 0; i < failures.size(); i++)
        EXPECT_NE(std::string(failures.GetTestPartResult(i).message()).find("success reported"), std::string::npos);
}

bool careless_save(const std::string &path)
{
    // The file is opened by path inside the function, so the failure must come from the file
    // itself and not from a prepared stream.
    FILE *file = fopen(path.c_str(), "wb");
    fputs("0123456789", file);   // buffered: the refusal only shows in fclose, ignored here
    fclose(file);
    return true;
}

TEST(FailingStream, CatchesASaveThatIgnoresItsClose)
{
    testing::TestPartResultArray failures;
    {
        testing::ScopedFakeTestPartResultReporter catcher(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        run_save_failure_loop(careless_save);
    }
    // One per limit of 0 to 9 bytes.
    ASSERT_EQ(failures.size(), 10);
    EXPECT_NE(std::string(failures.GetTestPartResult(0).message()).find("success reported"), std::string::npos);
}

TEST(FailingStream, CutsTheCrossingWriteShortAndRefusesTheRest)
{
    // A write that crosses the budget is cut, not refused whole: 5 of 8 bytes go through and the
    // count says so. After that nothing is accepted, and the bytes that did arrive are kept.
    qv_test::FailingStream stream({.byte_budget = 5});
    EXPECT_EQ(fwrite("abcdefgh", 1, 8, stream.file()), 5u);
    EXPECT_EQ(fwrite("ij", 1, 2, stream.file()), 0u);
    EXPECT_TRUE(stream.faulted());
    EXPECT_EQ(stream.bytes(), "abcde");

    // The other way to fail counts calls, starting at 1. The refused "cd" leaves no trace and the
    // third call works again, which can expose a writer that checks only its last result.
    qv_test::FailingStream second({.fail_call = 2});
    EXPECT_EQ(fwrite("ab", 1, 2, second.file()), 2u);
    EXPECT_EQ(fwrite("cd", 1, 2, second.file()), 0u);
    EXPECT_EQ(fwrite("ef", 1, 2, second.file()), 2u);   // only the second call fails
    EXPECT_EQ(second.bytes(), "abef");

    // Buffered, the refusal shows at the flush; a failing close shows in fclose.
    qv_test::FailingStream buffered({.byte_budget = 1, .fail_close = true, .buffered = true});
    // All three bytes are reported as written because they have only reached the buffer. The
    // budget of 1 takes effect at the flush, so just "x" arrives.
    EXPECT_EQ(fwrite("xyz", 1, 3, buffered.file()), 3u);
    EXPECT_EQ(fflush(buffered.file()), EOF);
    EXPECT_EQ(buffered.close(), EOF);
    EXPECT_EQ(buffered.bytes(), "x");
}

class WriterFailure : public testing::TestWithParam<WriterCase> {};

TEST_P(WriterFailure, ReportsEveryRefusedWrite)
{
    // A writer that put out nothing would have no write to refuse, and the loop would prove
    // little. The check for non-empty bytes rules that out.
    const std::string bytes = run_write_failure_loop(GetParam().write);
    EXPECT_FALSE(bytes.empty());
}

// Gives one test per table entry, named like Qvstd/WriterFailure.ReportsEveryRefusedWrite/int8, so
// a failing writer can be seen and run alone.
INSTANTIATE_TEST_SUITE_P(Qvstd, WriterFailure, testing::ValuesIn(kWriters), name_of);

// Memory images map the file they are written to: a real file that stops growing.
const WriterCase kImageWriters[] = {
    {"d_string", [](FILE *f) { return with_text([&](d_string *s) { return serialize_to_file_d_string(f, s) != 0; }); }},
    {"d_strings",
     [](FILE *f) { return with_strings([&](d_strings *v) { return serialize_to_file_d_strings(f, v) != 0; }); }},
    {"dl_tab", [](FILE *f) { return with_ints([&](dl_tab *t) { return serialize_to_file_dl_tab(f, t) != 0; }); }},
    {"df_tab", serialize_floats},
    {"do_tab", serialize_records},
    {"df2_tab", serialize_float_rows},
};

// A separate fixture, because a TEST_P suite runs with every table instantiated for it, and these
// writers need the loop that works on a real file.
class ImageWriterFailure : public testing::TestWithParam<WriterCase> {};

TEST_P(ImageWriterFailure, ReportsAFileCutShort)
{
    const std::string bytes = qv_test::run_file_write_failure_loop(GetParam().write);
    EXPECT_FALSE(bytes.empty());
}

INSTANTIATE_TEST_SUITE_P(Qvstd, ImageWriterFailure, testing::ValuesIn(kImageWriters), name_of);

TEST(WriterFailure, SavedMatcherReportsACutFile)
{
    // save_pcre_matcher takes a path and handles the file itself, so its result has to cover
    // opening, writing and closing. The matcher is built anew for each round.
    const std::string bytes = run_save_failure_loop([](const std::string &path) {
        pcre_matcher *m = init_pcre_matcher("a(b+)c");
        const bool ok = save_pcre_matcher(m, path.c_str()) == 1;
        free_pcre_matcher(m);
        return ok;
    });
    EXPECT_FALSE(bytes.empty());
}

// The copies open their destination by path; a cut copy must be reported.
TEST(WriterFailure, CopiesReportACutDestination)
{
    qv_test::ScratchDir sources;
    std::string content;
    for (int i = 0; i < 300; i++)
        content += "line " + std::to_string(i) + "\n";
    const std::string source = sources.write("source", content);
    // The comparison with content also shows that the copy is complete when nothing is cut, not
    // only that cuts are reported.
    EXPECT_EQ(run_save_failure_loop([&](const std::string &path) { return f_copy(source.c_str(), path.c_str()) == 1; }),
              content);
    // copy_file_gene signals success with 0, whereas f_copy above uses 1, so the two lambdas test
    // opposite values.
    EXPECT_EQ(run_save_failure_loop(
                  [&](const std::string &path) { return copy_file_gene(source.c_str(), path.c_str()) == 0; }),
              content);
}

// Stamping writes a new file beside the old one: when it cannot be written whole, the error
// is raised, the old file stays as it was and no part-written file is left beside it.
TEST(WriterFailure, ChecksumStampLeavesTheFileWhenCut)
{
    qv_test::ErrorRecorder errors;
    qv_test::ScratchDir dir;
    const std::string content(100, 'c');
    const std::string path = dir.write("stamped", content);
    // A first run without a limit, used to learn how large the stamped file gets. It must raise no
    // error, or the size would be useless as the loop's bound.
    qv_make_checksum(path.c_str());
    ASSERT_EQ(errors.count(), 0u);
    const uint64_t stamped = qv_test::bytes_of_file(path).size();
    // Stamping has to add bytes to the 100 of the content. The limits tried below therefore
    // include some where the content fits but the stamp does not.
    ASSERT_GT(stamped, content.size());
    for (uint64_t limit = 0; limit < stamped; limit++) {
        SCOPED_TRACE(limit);
        // Puts the unstamped content back for each round, the first included, since the measuring
        // run has stamped the file. It has to come before the size limit, which would cut this
        // write too.
        dir.write("stamped", content);
        const size_t before = errors.count();
        {
            // The limit covers the stamping alone and is lifted at the end of the block, before
            // the results are checked.
            qv_test::FileSizeLimit cap(limit);
            qv_make_checksum(path.c_str());
        }
        // Exactly one error per failed stamping: none would hide the failure, and a second would
        // mean it was reported twice.
        EXPECT_EQ(errors.count(), before + 1);
        EXPECT_EQ(errors.last(), "Unable to write " + path + ".");
        EXPECT_EQ(qv_test::bytes_of_file(path), content);
        // Counts the directory entries, with {} as the end iterator. The one allowed entry is the
        // file itself; a second would be a leftover of the new file.
        const auto entries = std::distance(std::filesystem::directory_iterator(dir.path()), {});
        EXPECT_EQ(entries, 1);
    }
}

}  // namespace
