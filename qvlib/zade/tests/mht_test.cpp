// The multi-level string table: values, levels opened at 80 % load, pools by size,
// removal, and its stream form against truncated, corrupt and unknown input.
#include "zade/mht.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "qvmemd/mem.h"
#include "qvtest/qv_test_support.h"

using qv_test::ErrorRecorder;
using qv_test::le32;
using qv_test::le64;

namespace {

// Frees the table when its TablePtr goes out of scope, so a failed ASSERT that leaves the test
// early still releases it. unique_ptr skips the deleter when it holds null, which covers a reader
// that refused its input.
struct TableDeleter {
    void operator()(mht *table) const { free_mht(table); }
};
using TablePtr = std::unique_ptr<mht, TableDeleter>;

// add_mht answers the value the key holds after the call. With a last argument of 0 an existing
// key keeps its value (adding 9 over 5 answers 5); with 1 the new value replaces it. get_mht
// answers 0 for an absent key, so a stored 0 could not be told from absence through it.
TEST(Mht, ValuesAreAddedKeptOrReplaced)
{
    TablePtr table(init_mht());
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(get_mht(table.get(), "a"), 0u);
    EXPECT_EQ(get_mht(table.get(), ""), 0u);
    EXPECT_EQ(add_mht(table.get(), "a", 5, 0), 5u);
    EXPECT_EQ(get_mht(table.get(), "a"), 5u);
    EXPECT_EQ(add_mht(table.get(), "a", 9, 0), 5u);
    EXPECT_EQ(get_mht(table.get(), "a"), 5u);
    EXPECT_EQ(add_mht(table.get(), "a", 9, 1), 9u);
    EXPECT_EQ(get_mht(table.get(), "a"), 9u);
    // Keys differ by every byte, a prefix included.
    EXPECT_EQ(get_mht(table.get(), "ab"), 0u);
    // The empty string is an ordinary key: absent at first, then found like any other.
    EXPECT_EQ(add_mht(table.get(), "", 3, 0), 3u);
    EXPECT_EQ(get_mht(table.get(), ""), 3u);
    // The largest 64-bit value must come back unchanged; only 0 has the meaning of absent.
    EXPECT_EQ(add_mht(table.get(), "\xC3\xA9", UINT64_MAX, 0), UINT64_MAX);
    EXPECT_EQ(get_mht(table.get(), "\xC3\xA9"), UINT64_MAX);
}

TEST(Mht, NextLevelOpensPastEightyPercent)
{
    TablePtr table(init_mht());
    // 0.8 x 2047 = 1637.6: the 1638th key still goes into level 10.
    for (int i = 0; i < 1638; i++)
        ASSERT_EQ(add_mht(table.get(), std::to_string(i).c_str(), i + 1, 0), uint64_t(i + 1));
    // Before the 1638th insertion the count is 1637, still below 1637.6. Only with 1638 keys
    // counted is the limit passed, so the next new key is the first to open level 11.
    EXPECT_EQ(table->counts[10], 1638u);
    EXPECT_EQ(table->tables[11], nullptr);
    ASSERT_EQ(add_mht(table.get(), "one more", 7, 0), 7u);
    EXPECT_EQ(table->counts[10], 1638u);
    EXPECT_EQ(table->counts[11], 1u);
    EXPECT_NE(table->tables[11], nullptr);
    // Keys of both levels are found, and are not added twice.
    for (int i = 0; i < 1638; i += 97)
        EXPECT_EQ(get_mht(table.get(), std::to_string(i).c_str()), uint64_t(i + 1));
    // "5" was stored with value 6 in level 10. Adding it now must search the older level before
    // inserting into the newer one, otherwise a second copy would raise counts[11] to 2.
    EXPECT_EQ(add_mht(table.get(), "5", 99, 0), 6u);
    EXPECT_EQ(add_mht(table.get(), "one more", 99, 0), 7u);
    EXPECT_EQ(table->counts[11], 1u);
}

TEST(Mht, LongKeysGoToALargerPool)
{
    TablePtr table(init_mht());
    // Each key costs its length, a NUL and 16 more bytes. 2031 characters make 2048, the whole of
    // pool 10, while 2032 make 2049 and must go to pool 11.
    const std::string fits(2031, 'k'), too_long(2032, 'l');
    ASSERT_EQ(add_mht(table.get(), fits.c_str(), 1, 0), 1u);
    EXPECT_EQ(table->pool_used[10], 2048u);   // 2031 + NUL + 16: exactly full
    ASSERT_EQ(add_mht(table.get(), too_long.c_str(), 2, 0), 2u);
    EXPECT_EQ(table->pool_used[11], 2049u);
    // In a table with no pools yet, the long key goes straight to pool 11 and pool 10 stays
    // unallocated. Code that walks the pools must therefore accept a null one below a used one.
    TablePtr fresh(init_mht());
    ASSERT_EQ(add_mht(fresh.get(), too_long.c_str(), 2, 0), 2u);
    EXPECT_EQ(fresh->pools[10], nullptr);
    EXPECT_EQ(fresh->pool_used[11], 2049u);
    EXPECT_EQ(get_mht(table.get(), fits.c_str()), 1u);
    EXPECT_EQ(get_mht(table.get(), too_long.c_str()), 2u);
}

TEST(Mht, RemovalUnlinksTheKeyButKeepsTheCount)
{
    TablePtr table(init_mht());
    // Enough keys that chains hold several nodes: heads, middles and tails are removed.
    for (int i = 0; i < 1600; i++)
        add_mht(table.get(), std::to_string(i).c_str(), i + 1, 0);
    // Removal answers the value the key had, and 0 when there is nothing to remove, as the
    // repeated "0" and "absent" show below.
    for (int i = 0; i < 1600; i += 3)
        EXPECT_EQ(del_mht(table.get(), std::to_string(i).c_str()), uint64_t(i + 1));
    EXPECT_EQ(del_mht(table.get(), "0"), 0u);
    EXPECT_EQ(del_mht(table.get(), "absent"), 0u);
    // All 1600 keys fit in level 10, and its count stays at 1600 after 534 removals. It tells how
    // many keys were added there, not how many can still be found.
    EXPECT_EQ(table->counts[10], 1600u);
    for (int i = 0; i < 1600; i++)
        EXPECT_EQ(get_mht(table.get(), std::to_string(i).c_str()), i % 3 == 0 ? 0u : uint64_t(i + 1)) << i;
}

// One entry as the stream holds it: the 64-bit value, the 64-bit key length with its NUL counted,
// then the key and the NUL. For "a" that is 8 + 8 + 2 = 18 bytes.
std::string entry(uint64_t value, const std::string &key)
{
    return le64(static_cast<int64_t>(value)) + le64(static_cast<int64_t>(key.size() + 1)) + key + std::string(1, '\0');
}

// Serializes the table into a string and checks in passing that the writer answers 1, its success
// value.
std::string file_of(const mht *table)
{
    return qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_mht(table, f), 1); });
}

TEST(Mht, StreamBytesOfASmallTable)
{
    TablePtr table(init_mht());
    // An empty table is just the 16-byte header: type number, version 1 and a 64-bit entry count
    // of 0.
    EXPECT_EQ(file_of(table.get()), le32(232495845) + le32(1) + le64(0));
    // "a" hashes to 97 and "b" to 98: bucket order, whatever the order of adding.
    add_mht(table.get(), "b", 2, 0);
    add_mht(table.get(), "a", 1, 0);
    EXPECT_EQ(file_of(table.get()), le32(232495845) + le32(1) + le64(2) + entry(1, "a") + entry(2, "b"));
    // Removed keys are not written.
    del_mht(table.get(), "a");
    // The entry count in the header drops to 1 after the removal. The writer cannot take it from
    // counts[], which removal leaves alone.
    EXPECT_EQ(file_of(table.get()), le32(232495845) + le32(1) + le64(1) + entry(2, "b"));
}

TEST(Mht, RoundTripKeepsEveryKeyAndValue)
{
    TablePtr table(init_mht());
    // 3000 keys pass the 1638 that level 10 accepts, so the writer has to walk more than one
    // level. Shifting by 33 puts each nonzero value above 32 bits, where a narrowed field would
    // lose it.
    for (int i = 0; i < 3000; i++)
        add_mht(table.get(), ("key" + std::to_string(i)).c_str(), uint64_t(i) << 33, 0);
    const std::string bytes = file_of(table.get());
    TablePtr back(qv_test::read_from_bytes(bytes, read_mht));
    ASSERT_NE(back, nullptr);
    for (int i = 0; i < 3000; i++)
        EXPECT_EQ(get_mht(back.get(), ("key" + std::to_string(i)).c_str()), uint64_t(i) << 33);
    // The same keys and values give the same length in whatever order they are written, so sizes
    // are compared here and not bytes.
    EXPECT_EQ(file_of(back.get()).size(), bytes.size());
    TablePtr small(init_mht());
    add_mht(small.get(), "x", 4, 0);
    // A pipe cannot seek or tell its length, so the reader must also work without knowing how much
    // input is left.
    FILE *pipe = qv_test::pipe_of(file_of(small.get()));
    TablePtr piped(read_mht(pipe));
    fclose(pipe);
    ASSERT_NE(piped, nullptr);
    EXPECT_EQ(get_mht(piped.get(), "x"), 4u);
}

TEST(Mht, UnknownTypeIsRefusedAndUnknownVersionReadsEmpty)
{
    ErrorRecorder errors;
    EXPECT_EQ(qv_test::read_from_bytes(le32(232495846) + le32(1) + le64(0), read_mht), nullptr);
    EXPECT_EQ(errors.last(), "Incorrect file type (232495846)");
    // An unknown version is no error: the result is a valid table without entries, and the "a"
    // that follows the header is not loaded.
    TablePtr empty(qv_test::read_from_bytes(le32(232495845) + le32(2) + le64(1) + entry(1, "a"), read_mht));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(get_mht(empty.get(), "a"), 0u);
}

TEST(Mht, MalformedStreamsAreRefused)
{
    struct bad {
        const char *name;
        std::string bytes;
        const char *message;
    };
    // Type, version and header length are right in each case, so a refusal can only come from the
    // entry count or the entries.
    const std::string head = le32(232495845) + le32(1);
    // The two messages separate kinds of damage: a count of 1000 or a key length of INT64_MAX runs
    // past the input and is truncated, while -1, which is 2^64 - 1 as an unsigned count, is
    // corrupt.
    const bad cases[] = {
        {"no key bytes", head + le64(1) + le64(1) + le64(0) + "x", "Corrupt string table: an entry has no key."},
        {"key without its NUL", head + le64(1) + le64(1) + le64(2) + "ab", "Corrupt string table: a key is not one NUL-terminated string."},
        {"NUL inside a key", head + le64(1) + le64(1) + le64(3) + std::string("a\0b", 3), "Corrupt string table: a key is not one NUL-terminated string."},
        {"count past the stream", head + le64(1000) + entry(1, "a"), "Truncated string table"},
        {"huge count", head + le64(-1) + entry(1, "a"), "Corrupt string table"},
        {"huge key length", head + le64(1) + le64(1) + le64(INT64_MAX) + std::string(8, 'x'), "Truncated string table"},
    };
    for (const bad &c : cases) {
        SCOPED_TRACE(c.name);
        ErrorRecorder errors;
        EXPECT_EQ(qv_test::read_from_bytes(c.bytes, read_mht), nullptr);
        // rfind at position 0 tests for a prefix, so a message may go on with details after the
        // expected words.
        EXPECT_EQ(errors.last().rfind(c.message, 0), 0u) << errors.last();
    }
}

TEST(Mht, EveryTruncationEndsInACleanError)
{
    TablePtr table(init_mht());
    for (const char *key : {"a", "bcd", "\xE2\x82\xAC"})
        add_mht(table.get(), key, 3, 0);
    const std::string bytes = file_of(table.get());
    ErrorRecorder errors;
    // The stream has 16 header bytes and entries of 18, 20 and 20, so the cuts run from 0 to 73
    // and never reach the whole 74.
    for (size_t cut = 0; cut < bytes.size(); cut++) {
        SCOPED_TRACE(cut);
        errors.raised().clear();
        EXPECT_EQ(qv_test::read_from_bytes(bytes.substr(0, cut), read_mht), nullptr);
        // One damaged stream raises exactly one error. This is checked before the pipe is read,
        // since that read may add errors of its own; they are cleared in the next round.
        EXPECT_EQ(errors.count(), 1u);
        FILE *pipe = qv_test::pipe_of(bytes.substr(0, cut));
        EXPECT_EQ(read_mht(pipe), nullptr);
        fclose(pipe);
    }
}

TEST(Mht, AllocationFailuresLeakNothing)
{
    TablePtr table(init_mht());
    // Key lengths run from 0 to 2340 in steps of 60, so all keys are distinct, and those from 2040
    // up are too long for pool 10. Building and reading thus need allocations for more than one
    // pool.
    for (int i = 0; i < 40; i++)
        add_mht(table.get(), std::string(i * 60, 'a' + i % 26).c_str(), i + 1, 0);
    const std::string bytes = file_of(table.get());
    qv_test::run_fault_loop([&] { return qv_test::read_from_bytes(bytes, read_mht); }, free_mht);
    qv_test::run_fault_loop(
        [] {
            mht *built = init_mht();
            if (built == nullptr)
                return built;
            // Each value stored is 1, so an answer of 0 can only mean that the insertion failed.
            // The half-built table is then freed here, because the null returned leaves the caller
            // nothing to release.
            for (int i = 0; i < 40; i++)
                if (add_mht(built, std::string(i * 60, 'b').c_str(), 1, 0) == 0) {
                    free_mht(built);
                    return static_cast<mht *>(nullptr);
                }
            return built;
        },
        free_mht);
}

TEST(Mht, WriterReportsARefusedDevice)
{
    TablePtr table(init_mht());
    add_mht(table.get(), "word", 2, 0);
    add_mht(table.get(), "other", 3, 0);
    qv_test::run_write_failure_loop([&](FILE *f) { return write_mht(table.get(), f) == 1; });
}

}  // namespace
