// mht: values and replacement, level and pool choice at their boundaries, deletion, the
// stream format's exact bytes, bad and truncated streams, and failing writes.
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "qvtest/qv_test_support.h"
#include "zade/mht.h"

namespace {

struct MhtDeleter {
    void operator()(mht *t) const { free_mht(t); }
};
using MhtPtr = std::unique_ptr<mht, MhtDeleter>;

std::string written(const mht *table)
{
    return qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_mht(table, f), 1); });
}

std::string entry(uint64_t value, const std::string &key)
{
    return qv_test::le64(static_cast<int64_t>(value)) + qv_test::le64(static_cast<int64_t>(key.size() + 1)) + key +
           std::string(1, '\0');
}

std::string header(int32_t type, int32_t version, uint64_t count)
{
    return qv_test::le32(type) + qv_test::le32(version) + qv_test::le64(static_cast<int64_t>(count));
}

int levels_of(const mht *t)
{
    int n = 0;
    for (int i = 0; i < MHT_SLOTS; i++)
        n += t->tables[i] != nullptr;
    return n;
}

}  // namespace

TEST(Mht, AddsGetsAndReplacesOnlyWhenAsked)
{
    MhtPtr t(init_mht());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(get_mht(t.get(), "a"), 0u);
    EXPECT_EQ(get_mht(t.get(), ""), 0u);
    EXPECT_EQ(add_mht(t.get(), "a", 5, 0), 5u);
    EXPECT_EQ(get_mht(t.get(), "a"), 5u);
    EXPECT_EQ(add_mht(t.get(), "a", 9, 0), 5u);
    EXPECT_EQ(get_mht(t.get(), "a"), 5u);
    EXPECT_EQ(add_mht(t.get(), "a", 9, 1), 9u);
    EXPECT_EQ(get_mht(t.get(), "a"), 9u);
    // Full 64-bit values and the empty key.
    EXPECT_EQ(add_mht(t.get(), "", UINT64_MAX, 0), UINT64_MAX);
    EXPECT_EQ(get_mht(t.get(), ""), UINT64_MAX);
    EXPECT_EQ(nb_elt_mht(t.get()), 2u);
}

TEST(Mht, OpensTheNextLevelPastEightyPercent)
{
    MhtPtr t(init_mht());
    // 0.8 × 2047 = 1637.6: the 1638th key still goes into level 10.
    for (int i = 0; i < 1638; i++)
        add_mht(t.get(), ("k" + std::to_string(i)).c_str(), i + 1, 0);
    EXPECT_EQ(levels_of(t.get()), 1);
    EXPECT_EQ(t->counts[10], 1638u);
    add_mht(t.get(), "k1638", 1639, 0);
    EXPECT_EQ(levels_of(t.get()), 2);
    EXPECT_EQ(t->counts[11], 1u);
    for (int i = 0; i < 1639; i++)
        ASSERT_EQ(get_mht(t.get(), ("k" + std::to_string(i)).c_str()), uint64_t(i + 1)) << i;
}

TEST(Mht, LongKeysGoToALargerPool)
{
    struct Case {
        size_t length;
        int pool;
    };
    // Pool 10 holds 2048 bytes, a node takes its key length + 17.
    static const Case cases[] = {{2031, 10}, {2032, 11}, {4079, 11}, {4080, 12}, {100000, 16}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.length);
        MhtPtr t(init_mht());
        const std::string key(c.length, 'x');
        EXPECT_EQ(add_mht(t.get(), key.c_str(), 7, 0), 7u);
        for (int k = 0; k < MHT_SLOTS; k++)
            EXPECT_EQ(t->pools[k] != nullptr, k == c.pool) << k;
        EXPECT_EQ(t->pool_used[c.pool], c.length + 17);
        EXPECT_EQ(get_mht(t.get(), key.c_str()), 7u);
    }
    // Small keys still fill pool 10 after a large key took pool 11.
    MhtPtr t(init_mht());
    add_mht(t.get(), std::string(3000, 'y').c_str(), 1, 0);
    add_mht(t.get(), "small", 2, 0);
    EXPECT_EQ(t->pool_used[10], 5u + 17);
}

TEST(Mht, DeleteUnlinksWithoutGivingBackCounts)
{
    MhtPtr t(init_mht());
    // Enough keys for long chains, so that heads, middles and tails of chains are unlinked.
    for (int i = 0; i < 5000; i++)
        add_mht(t.get(), ("w" + std::to_string(i)).c_str(), i + 1, 0);
    const uint64_t count10 = t->counts[10];
    for (int i = 0; i < 5000; i += 3)
        ASSERT_EQ(del_mht(t.get(), ("w" + std::to_string(i)).c_str()), uint64_t(i + 1));
    EXPECT_EQ(t->counts[10], count10);
    for (int i = 0; i < 5000; i++)
        ASSERT_EQ(get_mht(t.get(), ("w" + std::to_string(i)).c_str()), i % 3 == 0 ? 0u : uint64_t(i + 1)) << i;
    EXPECT_EQ(del_mht(t.get(), "w0"), 0u);
    EXPECT_EQ(del_mht(t.get(), "absent"), 0u);
    // A deleted key can come back.
    EXPECT_EQ(add_mht(t.get(), "w0", 42, 0), 42u);
    EXPECT_EQ(get_mht(t.get(), "w0"), 42u);
}

TEST(Mht, BucketCountsAreSixtyFourBit)
{
    EXPECT_EQ(nb_buckets_mht(10), 2047u);
    EXPECT_EQ(nb_buckets_mht(29), 1073741823u);
    EXPECT_EQ(nb_buckets_mht(30), 2147483647u);
    EXPECT_EQ(nb_buckets_mht(31), 4294967295u);
    EXPECT_EQ(nb_buckets_mht(62), (uint64_t{1} << 63) - 1);
    // Every usable level loaded: the key is refused instead of opening level 30.
    MhtPtr t(init_mht());
    for (int level = MHT_FIRST_LEVEL; level <= MHT_LAST_LEVEL; level++)
        t->counts[level] = nb_buckets_mht(level);
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(add_mht(t.get(), "one more", 3, 0), 0u);
    EXPECT_EQ(errors.last(), "Multi-level hash table full: no level past 29");
    EXPECT_EQ(levels_of(t.get()), 0);
    EXPECT_EQ(t->pools[MHT_FIRST_LEVEL], nullptr);
}

TEST(Mht, WritesTheExactBytesInBucketOrder)
{
    MhtPtr t(init_mht());
    // hash("a") = 97, hash("b") = 98: buckets 97 and 98 of level 10.
    add_mht(t.get(), "b", 2, 0);
    add_mht(t.get(), "a", 1, 0);
    EXPECT_EQ(hash_mht("ab"), 97u * 31 + 98);
    EXPECT_EQ(written(t.get()), header(MHT_FILE_TYPE, 1, 2) + entry(1, "a") + entry(2, "b"));
    MhtPtr empty(init_mht());
    EXPECT_EQ(written(empty.get()), header(MHT_FILE_TYPE, 1, 0));
}

TEST(Mht, RoundTripsAcrossLevelsAndDeletes)
{
    MhtPtr t(init_mht());
    std::map<std::string, uint64_t> want;
    for (int i = 0; i < 4000; i++) {
        const std::string key = "key" + std::to_string(i * 7919);
        add_mht(t.get(), key.c_str(), uint64_t(i) << 33, 0);
        want[key] = uint64_t(i) << 33;
    }
    for (int i = 0; i < 4000; i += 5) {
        const std::string key = "key" + std::to_string(i * 7919);
        del_mht(t.get(), key.c_str());
        want.erase(key);
    }
    const std::string bytes = written(t.get());
    MhtPtr back(qv_test::read_from_bytes(bytes, read_mht));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(nb_elt_mht(back.get()), want.size());
    for (const auto &[key, value] : want)
        ASSERT_EQ(get_mht(back.get(), key.c_str()), value) << key;
    // A duplicate entry keeps its first value: entries are added without replace.
    MhtPtr dup(qv_test::read_from_bytes(header(MHT_FILE_TYPE, 1, 2) + entry(3, "k") + entry(4, "k"), read_mht));
    ASSERT_NE(dup, nullptr);
    EXPECT_EQ(get_mht(dup.get(), "k"), 3u);
}

TEST(Mht, RefusesBadStreamsWithTheirMessage)
{
    struct Case {
        const char *name;
        std::string bytes;
        const char *message;
    };
    const Case cases[] = {
        {"wrong type", header(12345, 1, 0), "Incorrect file type (12345)"},
        {"empty", "", "Incorrect file type (0)"},
        {"version 2", header(MHT_FILE_TYPE, 2, 0), "Unknown version (2)"},
        {"no count", qv_test::le32(MHT_FILE_TYPE) + qv_test::le32(1), "Corrupt multi-level hash table: no entry count"},
        {"count past the stream", header(MHT_FILE_TYPE, 1, 3) + entry(1, "a"), "Truncated multi-level hash table"},
        {"huge count", header(MHT_FILE_TYPE, 1, UINT64_MAX / 2),
         "Corrupt multi-level hash table: an entry count no stream can hold"},
        {"large count", header(MHT_FILE_TYPE, 1, UINT64_MAX / 20), "Truncated multi-level hash table"},
        {"zero length", header(MHT_FILE_TYPE, 1, 1) + qv_test::le64(1) + qv_test::le64(0) + std::string(20, 'z'),
         "Corrupt multi-level hash table: a key without its NUL"},
        {"no NUL", header(MHT_FILE_TYPE, 1, 1) + qv_test::le64(1) + qv_test::le64(3) + "abc",
         "Corrupt multi-level hash table: a key not ended by its only NUL"},
        {"inner NUL", header(MHT_FILE_TYPE, 1, 1) + qv_test::le64(1) + qv_test::le64(4) + std::string("a\0b\0", 4),
         "Corrupt multi-level hash table: a key not ended by its only NUL"},
        {"key length past the stream", header(MHT_FILE_TYPE, 1, 1) + qv_test::le64(1) + qv_test::le64(1000) + "abc" +
                                           std::string(14, 'q'),
         "Truncated multi-level hash table key"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(qv_test::read_from_bytes(c.bytes, read_mht), nullptr);
        EXPECT_TRUE(errors.any_starts_with(c.message)) << errors.last();
    }
}

TEST(Mht, EveryTruncationFailsCleanlyFromFilesAndPipes)
{
    MhtPtr t(init_mht());
    for (const char *key : {"alpha", "beta", "gamma", ""})
        add_mht(t.get(), key, strlen(key) + 100, 0);
    const std::string bytes = written(t.get());
    for (size_t cut = 0; cut < bytes.size(); cut++) {
        SCOPED_TRACE(cut);
        qv_test::ErrorRecorder errors;
        const std::string part = bytes.substr(0, cut);
        EXPECT_EQ(qv_test::read_from_bytes(part, read_mht), nullptr);
        FILE *pipe = qv_test::pipe_of(part);
        ASSERT_NE(pipe, nullptr);
        EXPECT_EQ(read_mht(pipe), nullptr);
        fclose(pipe);
        EXPECT_GE(errors.count(), 2u);
    }
}

TEST(Mht, ReportsFailingWrites)
{
    MhtPtr t(init_mht());
    for (int i = 0; i < 50; i++)
        add_mht(t.get(), ("entry" + std::to_string(i)).c_str(), i, 0);
    const std::string whole =
        qv_test::run_write_failure_loop([&](FILE *f) { return write_mht(t.get(), f) == 1 && fflush(f) == 0; });
    EXPECT_EQ(whole, written(t.get()));
}

TEST(Mht, ReadingSurvivesEveryFailedAllocation)
{
    MhtPtr t(init_mht());
    for (int i = 0; i < 20; i++)
        add_mht(t.get(), std::string(size_t(i) * 150, 'a' + i % 26).c_str(), i, 0);
    const std::string bytes = written(t.get());
    qv_test::run_fault_loop([&] { return qv_test::read_from_bytes(bytes, read_mht); }, free_mht);
}

TEST(Mht, DisplaysValueCommaKeyPerEntry)
{
    MhtPtr t(init_mht());
    add_mht(t.get(), "b", 2, 0);
    add_mht(t.get(), "a", 18446744073709551615u, 0);
    testing::internal::CaptureStdout();
    display_mht(t.get());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "18446744073709551615,a\n2,b\n");
}
