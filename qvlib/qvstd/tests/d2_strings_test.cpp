// Tests of d2_strings and dd_string: rows and entries made on first write, the record with
// missing rows through streams and vio handles (golden bytes, round trip, truncation at every
// length, writers that must report a refused write), and dd_string's pools and appending.
#include "qvstd/d2_strings.h"

#include <string>

#include <gtest/gtest.h>

#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/plmr.h"
#include "qvstd/qv_defs.h"
#include "qvstd/viosink.h"
#include "qvtest/qv_test_support.h"

namespace {

using qv_test::le32;

// Row 3 holds "" at 0, "x" at 1 and "yz" at 2; row 1 holds "a" at 0; rows 0 and 2 are missing.
d2_strings *sample()
{
    d2_strings *t = init_d2_strings(2);
    set_at_d2_strings(t, 3, 2, "yz");
    set_at_d2_strings(t, 3, 1, "x");
    set_at_d2_strings(t, 1, 0, "a");
    return t;
}

void expect_sample(const d2_strings *t)
{
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->nb_rows, 4u);
    EXPECT_EQ(get_at_d2_strings(t, 0, 0), nullptr);
    EXPECT_EQ(get_at_d2_strings(t, 2, 0), nullptr);
    EXPECT_STREQ(get_at_d2_strings(t, 1, 0), "a");
    EXPECT_STREQ(get_at_d2_strings(t, 3, 0), "");
    EXPECT_STREQ(get_at_d2_strings(t, 3, 1), "x");
    EXPECT_STREQ(get_at_d2_strings(t, 3, 2), "yz");
    EXPECT_EQ(get_at_d2_strings(t, 4, 0), nullptr);
}

std::string vio_bytes(const d2_strings *t)
{
    vio_handle *h = init_empty_mem_vio_handle();
    EXPECT_EQ(vio_write_d2_strings(h, t), 1);
    uint64_t size = 0;
    unsigned char *bytes = get_bytes_mem_vio_handle(h, &size);
    std::string out(reinterpret_cast<char *>(bytes), size);
    close_vio_handle(h);
    return out;
}

d2_strings *vio_read(const std::string &bytes)
{
    vio_handle *h = init_mem_vio_handle(bytes.data(), bytes.size());
    d2_strings *t = vio_read_d2_strings(h);
    close_vio_handle(h);
    return t;
}

TEST(D2Strings, SettingARowMakesOnlyThatRow)
{
    d2_strings *t = init_d2_strings(1);
    ASSERT_EQ(set_at_d2_strings(t, 3, 2, "c"), 1);
    EXPECT_EQ(t->nb_rows, 4u);
    for (uint32_t r = 0; r < 3; ++r)
        EXPECT_EQ(get_at_d2_strings(t, r, 0), nullptr);
    EXPECT_STREQ(get_at_d2_strings(t, 3, 0), "");
    EXPECT_STREQ(get_at_d2_strings(t, 3, 2), "c");
    // A lower row does not lower the count.
    ASSERT_EQ(compact_set_at_d2_strings(t, 1, 0, "b"), 1);
    EXPECT_EQ(t->nb_rows, 4u);
    ASSERT_EQ(set_at_d2_strings_fixed(t, 5, 1, "pq", 2), 1);
    EXPECT_EQ(t->nb_rows, 6u);
    clear_d2_strings(t);
    EXPECT_STREQ(get_at_d2_strings(t, 3, 2), "");
    EXPECT_EQ(t->nb_rows, 6u);
    free_d2_strings(t);
}

TEST(D2Strings, GetLineFillsMissingColumnsAndRowsWithEmptyStrings)
{
    d2_strings *t = init_d2_strings(1);
    set_at_d2_strings(t, 0, 0, "a");
    set_at_d2_strings(t, 0, 1, "b");
    d_strings *line = init_d_strings(4);
    set_at_d_strings(line, 2, "old");
    ASSERT_EQ(get_line_d2_strings(line, t, 0, 3), 1);
    EXPECT_STREQ(get_at_d_strings(nullptr, line, 0), "a");
    EXPECT_STREQ(get_at_d_strings(nullptr, line, 1), "b");
    EXPECT_STREQ(get_at_d_strings(nullptr, line, 2), "");
    ASSERT_EQ(get_line_d2_strings(line, t, 7, 2), 1);
    EXPECT_STREQ(get_at_d_strings(nullptr, line, 0), "");
    rm_d_strings(line, 0);
    free_d2_strings(t);
}

TEST(D2Strings, RecordMarksMissingRowsAndRoundTrips)
{
    d2_strings *t = sample();
    const std::string bytes = qv_test::bytes_written_by([t](FILE *f) { return write_d2_strings(f, t); });
    ASSERT_GE(bytes.size(), 12u);
    EXPECT_EQ(bytes.substr(0, 12), le32(4) + le32(static_cast<int32_t>(QV_NONE)) + le32(1));
    // The stream and the vio forms are the same bytes, so either reader takes either.
    EXPECT_EQ(vio_bytes(t), bytes);
    d2_strings *back = qv_test::read_from_bytes(bytes, read_d2_strings);
    expect_sample(back);
    free_d2_strings(back);
    back = vio_read(bytes);
    expect_sample(back);
    free_d2_strings(back);
    free_d2_strings(t);
}

TEST(D2Strings, EmptyTableAndUnknownPresenceWords)
{
    d2_strings *t = init_d2_strings(0);
    d2_strings *back = vio_read(vio_bytes(t));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->nb_rows, 0u);
    free_d2_strings(back);
    free_d2_strings(t);
    // Any presence word but 1 leaves its row missing.
    back = qv_test::read_from_bytes(le32(2) + le32(0) + le32(7), read_d2_strings);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->nb_rows, 2u);
    EXPECT_EQ(get_at_d2_strings(back, 0, 0), nullptr);
    EXPECT_EQ(get_at_d2_strings(back, 1, 0), nullptr);
    free_d2_strings(back);
}

TEST(D2Strings, EveryCutRecordIsRefusedWithAnError)
{
    d2_strings *t = sample();
    const std::string bytes = vio_bytes(t);
    free_d2_strings(t);
    qv_test::ErrorRecorder errors;
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        SCOPED_TRACE(cut);
        size_t before = errors.count();
        EXPECT_EQ(qv_test::read_from_bytes(bytes.substr(0, cut), read_d2_strings), nullptr);
        EXPECT_EQ(vio_read(bytes.substr(0, cut)), nullptr);
        EXPECT_GE(errors.count(), before + 2);
    }
    // A huge row count is refused before anything is allocated for it.
    errors.raised().clear();
    EXPECT_EQ(qv_test::read_from_bytes(le32(-1), read_d2_strings), nullptr);
    EXPECT_TRUE(errors.any_starts_with("Truncated 2-D string table")) << errors.last();
}

TEST(D2Strings, WritersReportARefusedWrite)
{
    d2_strings *t = sample();
    qv_test::run_write_failure_loop([t](FILE *f) { return write_d2_strings(f, t) == 1; });
    qv_test::run_write_failure_loop([t](FILE *f) {
        vio_handle *h = init_with_file_stdio_vio_handle(f);
        bool ok = vio_write_d2_strings(h, t) == 1;
        close_vio_handle(h);
        return ok;
    });
    free_d2_strings(t);
}

TEST(D2Strings, RunningOutOfMemoryLeavesNothingBehind)
{
    d2_strings *t = sample();
    const std::string bytes = vio_bytes(t);
    free_d2_strings(t);
    qv_test::run_fault_loop([&bytes] { return qv_test::read_from_bytes(bytes, read_d2_strings); }, free_d2_strings);
    // The handle is made outside the loop: only the reader's own allocations fail.
    vio_handle *h = init_mem_vio_handle(bytes.data(), bytes.size());
    qv_test::run_fault_loop(
        [h] {
            seek_vio_handle(h, 0, SEEK_SET);
            return vio_read_d2_strings(h);
        },
        free_d2_strings);
    close_vio_handle(h);
}

// ---------------------------------------------------------------------------------------

TEST(DdString, EntriesAreMadeOnFirstWrite)
{
    dd_string *t = init_dd_string(2);
    ASSERT_EQ(set_at_dd_string(t, 7, "seven"), 1);
    EXPECT_EQ(t->highest, 7u);
    for (uint32_t i = 0; i < 7; ++i)
        EXPECT_EQ(get_at_dd_string(t, i), nullptr);
    EXPECT_STREQ(get_at_dd_string(t, 7), "seven");
    EXPECT_EQ(get_at_dd_string(t, 100), nullptr);
    // Longer text grows the entry; shorter sets the length to its own.
    std::string long_text(300, 'L');
    ASSERT_EQ(set_at_dd_string(t, 7, long_text.c_str()), 1);
    EXPECT_EQ(get_at_dd_string(t, 7), long_text);
    ASSERT_EQ(set_at_dd_string(t, 7, "ab"), 1);
    EXPECT_STREQ(get_at_dd_string(t, 7), "ab");
    ASSERT_EQ(set_at_dd_string_with_len(t, 2, "abcdef", 3), 1);
    EXPECT_STREQ(get_at_dd_string(t, 2), "abc");
    EXPECT_EQ(t->highest, 7u);
    clear_dd_string(t);
    EXPECT_STREQ(get_at_dd_string(t, 7), "");
    EXPECT_EQ(get_at_dd_string(t, 3), nullptr);
    rm_dd_string(t, 0);
}

TEST(DdString, OwnerAndCountGuardTheRelease)
{
    dd_string *t = init_dd_string(1);
    set_at_dd_string(t, 0, "x");
    t->count = 2;
    rm_dd_string(t, 5);        // wrong owner: nothing
    rm_dd_string(t, 0);        // lowers the count
    EXPECT_EQ(t->count, 1u);
    EXPECT_STREQ(get_at_dd_string(t, 0), "x");
    rm_dd_string(t, 0);        // frees (the sanitizer checks nothing leaks)
}

TEST(DdString, PoolsOwnOrBorrowed)
{
    // Without a region the table makes its own and releases it with itself.
    dd_string *own = plmr_init_dd_string(4, nullptr);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->own_pool, 1);
    ASSERT_NE(own->pool, nullptr);
    for (uint32_t i = 0; i < 50; ++i)
        ASSERT_EQ(set_at_dd_string(own, i * 3, std::string(i + 1, 'q').c_str()), 1);
    EXPECT_EQ(get_at_dd_string(own, 147), std::string(50, 'q'));
    rm_dd_string(own, 0);

    plmr *region = init_plmr(1024);
    dd_string *lent = plmr_init_dd_string(4, region);
    ASSERT_NE(lent, nullptr);
    EXPECT_EQ(lent->own_pool, 0);
    for (uint32_t i = 0; i < 20; ++i)
        ASSERT_EQ(set_at_dd_string(lent, i, "entry"), 1);
    EXPECT_STREQ(get_at_dd_string(lent, 19), "entry");
    rm_dd_string(lent, 0);
    free_plmr(region);
}

TEST(DdString, AppendingNeverOverwritesAnEntry)
{
    dd_string *other = init_dd_string(4);
    set_at_dd_string(other, 1, "b");
    set_at_dd_string(other, 3, "");
    set_at_dd_string(other, 4, "c");

    // Empty table: from index 0.
    dd_string *empty = init_dd_string(1);
    ASSERT_EQ(strcat_dd_string(empty, other), 1);
    EXPECT_STREQ(get_at_dd_string(empty, 0), "b");
    EXPECT_STREQ(get_at_dd_string(empty, 1), "c");
    EXPECT_EQ(get_at_dd_string(empty, 2), nullptr);

    // One entry at index 0 (highest 0 as well): after it.
    dd_string *one = init_dd_string(1);
    set_at_dd_string(one, 0, "a");
    ASSERT_EQ(strcat_dd_string(one, other), 1);
    EXPECT_STREQ(get_at_dd_string(one, 0), "a");
    EXPECT_STREQ(get_at_dd_string(one, 1), "b");
    EXPECT_STREQ(get_at_dd_string(one, 2), "c");

    // Onto itself: its own entries once more.
    ASSERT_EQ(strcat_dd_string(one, one), 1);
    EXPECT_EQ(one->highest, 5u);
    EXPECT_STREQ(get_at_dd_string(one, 3), "a");
    EXPECT_STREQ(get_at_dd_string(one, 5), "c");
    rm_dd_string(one, 0);
    rm_dd_string(empty, 0);
    rm_dd_string(other, 0);
}

}  // namespace
