/*
 * Checks a counter that adds up documents and their bytes and tells when a limit is reached. A
 * count advances while its own limit is enabled, and setting a limit also enables it. Bytes are
 * held as whole megabytes plus a remainder, so small documents add up without being rounded away.
 * Reaching a limit means count equal to or above it, and a reset clears the document count but
 * leaves limit and switch as they were. The last test fixes the byte layout of the dump and its
 * answer when a write fails.
 */
#include "qvcrawler/quota_counter.h"

#include <gtest/gtest.h>

#include "qvtest/qv_test_support.h"

namespace {

// Frees the counter when the test function is left, also when an ASSERT returns early.
struct QuotaDeleter {
    void operator()(quota_counter *q) const { free_quota_counter(q); }
};
using quota_ptr = std::unique_ptr<quota_counter, QuotaDeleter>;

TEST(QuotaCounter, StartsEmptyAndNeverReachedWithoutLimits)
{
    quota_ptr q(init_quota_counter());
    ASSERT_NE(q, nullptr);
    for (int i = 0; i < 5; i++)
        count_quota_counter(q.get(), 5000000);
    // Nothing enabled: nothing counted, nothing reached.
    EXPECT_EQ(get_files_count_quota_counter(q.get()), 0);
    EXPECT_EQ(get_mb_count_quota_counter(q.get()), 0);
    EXPECT_EQ(is_reached_quota_counter(q.get()), 0);
}

TEST(QuotaCounter, CountsMegabytesWithTheRemainderCarried)
{
    quota_ptr q(init_quota_counter());
    set_mb_limit_quota_counter(q.get(), 2);
    EXPECT_EQ(is_mb_enabled_quota_counter(q.get()), 1);
    EXPECT_EQ(get_mb_limit_quota_counter(q.get()), 2);
    // One byte short of a megabyte leaves the count at 0 and the whole amount in the remainder.
    // The 2 bytes that follow make one megabyte and leave 1 byte over.
    count_quota_counter(q.get(), QUOTA_COUNTER_MEGABYTE - 1);
    EXPECT_EQ(get_mb_count_quota_counter(q.get()), 0);
    EXPECT_EQ(get_remainder_quota_counter(q.get()), QUOTA_COUNTER_MEGABYTE - 1);
    EXPECT_EQ(is_reached_quota_counter(q.get()), 0);
    count_quota_counter(q.get(), 2);
    EXPECT_EQ(get_mb_count_quota_counter(q.get()), 1);
    EXPECT_EQ(get_remainder_quota_counter(q.get()), 1);
    // The remainder of 1 stays while a full megabyte is added, so the count goes from 1 to 2 and
    // meets the limit of 2.
    count_quota_counter(q.get(), QUOTA_COUNTER_MEGABYTE);
    EXPECT_EQ(get_mb_count_quota_counter(q.get()), 2);
    EXPECT_EQ(is_reached_quota_counter(q.get()), 1);
    // The document count stays off while its limit is off.
    EXPECT_EQ(get_files_count_quota_counter(q.get()), 0);
    // A near-2 GB document does not wrap the sum.
    count_quota_counter(q.get(), INT32_MAX);
    // The carried byte and INT32_MAX make 2^31 bytes, which is exactly 2048 megabytes on top of
    // the 2 already counted. Added in a signed 32-bit integer, the two would overflow.
    EXPECT_EQ(get_mb_count_quota_counter(q.get()), 2 + 2048);
}

TEST(QuotaCounter, DocumentLimitIsReachedAtTheLimit)
{
    quota_ptr q(init_quota_counter());
    set_files_limit_quota_counter(q.get(), 3);
    for (int i = 0; i < 3; i++) {
        // Checked before each document, so counts 0, 1 and 2 are below the limit of 3 and the
        // third document is the one that reaches it.
        EXPECT_EQ(is_reached_quota_counter(q.get()), 0);
        count_quota_counter(q.get(), 10);
    }
    EXPECT_EQ(get_files_count_quota_counter(q.get()), 3);
    EXPECT_EQ(is_reached_quota_counter(q.get()), 1);
    // Switching the limit off hides the full count from the check. It is switched on again before
    // the reset, so the 0 afterwards comes from the cleared count and not from the switch.
    set_files_enabled_quota_counter(q.get(), 0);
    EXPECT_EQ(is_reached_quota_counter(q.get()), 0);
    set_files_enabled_quota_counter(q.get(), 1);
    reset_quota_counter(q.get());
    EXPECT_EQ(get_files_count_quota_counter(q.get()), 0);
    EXPECT_EQ(get_files_limit_quota_counter(q.get()), 3);
    EXPECT_EQ(is_files_enabled_quota_counter(q.get()), 1);
    EXPECT_EQ(is_reached_quota_counter(q.get()), 0);
    // A limit of 0 is reached at once.
    set_files_limit_quota_counter(q.get(), 0);
    EXPECT_EQ(is_reached_quota_counter(q.get()), 1);
    set_mb_enabled_quota_counter(q.get(), 1);
    EXPECT_EQ(is_mb_enabled_quota_counter(q.get()), 1);
}

TEST(QuotaCounter, DumpIsVersionThenTheSevenFieldsLittleEndian)
{
    quota_ptr q(init_quota_counter());
    set_mb_limit_quota_counter(q.get(), 7);
    set_files_limit_quota_counter(q.get(), 9);
    // One document of a megabyte and 5 bytes fills both counts with 1 and the remainder with 5, so
    // the dump shows counted values next to the limits.
    count_quota_counter(q.get(), QUOTA_COUNTER_MEGABYTE + 5);
    using qv_test::le32;
    // The first word is the version. The 5 is the remainder, 7 and 9 are the two limits, and the
    // other fields are all 1 here, so their order among themselves is not told apart by this test.
    const std::string want = le32(1) + le32(1) + le32(1) + le32(5) + le32(7) + le32(1) + le32(1) + le32(9);
    EXPECT_EQ(qv_test::bytes_written_by([&](FILE *s) { EXPECT_EQ(write_quota_counter(q.get(), s), 1); }), want);
    // The loop runs the dump against failing writes and returns the bytes of the run that
    // succeeds, which must equal the plain dump.
    EXPECT_EQ(qv_test::run_write_failure_loop([&](FILE *s) { return write_quota_counter(q.get(), s) == 1; }), want);
}

}  // namespace
