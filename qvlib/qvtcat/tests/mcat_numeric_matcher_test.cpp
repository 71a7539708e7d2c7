// The numeric term matcher: entries read from grouped lines, the strict comparisons around
// single-precision thresholds, and its stored record.
#include "qvtcat/mcatrules/mcat_numeric_matcher.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "mcat_test_matchers.h"
#include "qvtest/qv_test_support.h"

namespace {

// Checks the numeric matcher from hand-made entries, from a built file and from its stored bytes.
// Entry and Hits are plain values with equality, so a whole matcher or a whole result is compared
// in one step. matcher_of fills a matcher's three parallel tables and entries_of reads them back,
// while match runs one text and unpacks the reported words, offsets and sets. The tests release
// their matchers through rm_mcat_numeric_matcher, whose counting of uses is checked last.
struct Entry {
    int32_t kind;
    float threshold;
    int32_t set;
    bool operator==(const Entry &) const = default;
};

// Entry i is spread over slot i of the three tables. The 4 spare bytes keep each allocation above
// zero bytes when there are no entries.
mcat_numeric_matcher *matcher_of(const std::vector<Entry> &entries)
{
    mcat_numeric_matcher *m = init_mcat_numeric_matcher();
    m->nb_entries = static_cast<uint32_t>(entries.size());
    m->kinds = static_cast<int32_t *>(qv_alloc(4 * entries.size() + 4));
    m->thresholds = static_cast<float *>(qv_alloc(4 * entries.size() + 4));
    m->entry_sets = static_cast<int32_t *>(qv_alloc(4 * entries.size() + 4));
    for (size_t i = 0; i < entries.size(); i++) {
        m->kinds[i] = entries[i].kind;
        m->thresholds[i] = entries[i].threshold;
        m->entry_sets[i] = entries[i].set;
    }
    return m;
}

std::vector<Entry> entries_of(const mcat_numeric_matcher *m)
{
    std::vector<Entry> out;
    for (uint32_t i = 0; i < m->nb_entries; i++)
        out.push_back({m->kinds[i], m->thresholds[i], m->entry_sets[i]});
    return out;
}

// One set per hit, but two words and two offsets, first and last, both inclusive: "42" after two
// spaces has offsets 2 and 3.
struct Hits {
    std::vector<int32_t> words, offsets;
    std::vector<std::string> sets;
    bool operator==(const Hits &) const = default;
};

Hits match(const mcat_numeric_matcher *m, const char *text)
{
    dl_tab *words = init_dl_tab(2), *offsets = init_dl_tab(2);
    d_string *info = init_d_string(8);
    // Old text that the call has to drop: with no hits, the length check below expects an empty
    // string.
    fast_strcat_d_string(info, "stale");
    const int32_t n = match_string_mcat_numeric_matcher(words, offsets, info, text, m, nullptr);
    Hits h;
    const char *at = get_buff_d_string(info);
    for (int32_t i = 0; i < n; i++) {
        h.words.push_back(get_at_dl_tab(words, 2 * i));
        h.words.push_back(get_at_dl_tab(words, 2 * i + 1));
        h.offsets.push_back(get_at_dl_tab(offsets, 2 * i));
        h.offsets.push_back(get_at_dl_tab(offsets, 2 * i + 1));
        h.sets.emplace_back(at);
        // The sets lie one after another, each closed by a zero byte: "3" and "4" take 4 bytes, so
        // the walk must end at length 4.
        at += strlen(at) + 1;
    }
    EXPECT_EQ(static_cast<uint64_t>(at - get_buff_d_string(info)), last_c_d_string(info));
    free_dl_tab(words);
    free_dl_tab(offsets);
    free_d_string(info);
    return h;
}

constexpr int32_t GT = MCAT_NUMERIC_GREATER, LT = MCAT_NUMERIC_LESS;

TEST(McatNumericMatcher, LeadingNumberAgainstEveryEntry)
{
    struct Case {
        const char *text;
        std::vector<Entry> entries;
        Hits want;
    };
    // Each row gives the text, the entries and the expected words, offsets and sets. In "-5 below"
    // both entries hold, as -5 is below 0 and above -6, so the same word is reported twice, in
    // entry order. A number may end inside a word: "1e3x" is read as 1000 and its last offset is
    // 2.
    const Case cases[] = {
        {"  42 apples", {{GT, 40, 1}, {LT, 42, 2}}, {{0, 0}, {2, 3}, {"1"}}},
        {"42", {{LT, 42, 1}, {GT, 42, 2}}, {}},                       // both strict
        {"0.1", {{LT, 0.1f, 1}, {GT, 0.1f, 2}}, {}},                  // equal once stored alike
        {"0.09", {{LT, 0.1f, 1}}, {{0, 0}, {0, 3}, {"1"}}},
        {"0.11", {{GT, 0.1f, 7}}, {{0, 0}, {0, 3}, {"7"}}},
        {"1e-3", {{GT, 0.001f, 1}, {LT, 0.001f, 2}}, {}},
        {"abc 42", {{GT, 0, 1}}, {}},
        {"", {{LT, 1, 1}}, {}},
        {"   ", {{LT, 1, 1}}, {}},
        {"nan", {{GT, 0, 1}, {LT, 0, 2}}, {}},                        // a NaN never compares
        {"-5 below", {{LT, 0, 3}, {GT, -6, 4}}, {{0, 0, 0, 0}, {0, 1, 0, 1}, {"3", "4"}}},
        {"\t\n7", {{GT, 6, 12}}, {{0, 0}, {2, 2}, {"12"}}},
        {"1e3x", {{GT, 999, 5}}, {{0, 0}, {0, 2}, {"5"}}},
        {"1e300", {{GT, 3e38f, 1}}, {{0, 0}, {0, 4}, {"1"}}},
        {"5", {{3, 1, 1}, {0, 9, 2}}, {}},                            // unknown kinds
        // Too small for single precision, yet not 0.
        {"1e-50", {{GT, 0, 1}, {LT, 0, 2}, {LT, 1e-40f, 3}}, {{0, 0, 0, 0}, {0, 4, 0, 4}, {"1", "3"}}},
        {"-1e-50", {{GT, 0, 1}, {LT, 0, 2}, {GT, -1e-40f, 3}}, {{0, 0, 0, 0}, {0, 5, 0, 5}, {"2", "3"}}},
        {"0", {{GT, 0, 1}, {LT, 0, 2}}, {}},
        {"-0", {{GT, 0, 1}, {LT, 0, 2}}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        mcat_numeric_matcher *m = matcher_of(c.entries);
        EXPECT_EQ(match(m, c.text), c.want);
        rm_mcat_numeric_matcher(m, 0);
    }
}

TEST(McatNumericMatcher, BuildReadsPrefixesNumbersAndSets)
{
    qv_test::ScratchDir dir;
    // QVNUMGT40 comes twice, to show that its actions 3 and 8 end up in one set.
    const std::string file = dir.write("num", "QVNUMGT40,3\nqvnumlt0.5,4\nQvNumGT1,5\nQVNUMGT,9\nQVNUMLT7\n"
                                              "QVNUMGT40,8\nQVNUMEQ3,6\n");
    mcat_test::Counters counters(10, 20);
    mcat_numeric_matcher *m = build_mcat_numeric_matcher(file.c_str(), nullptr, nullptr, &counters.view, 99);
    ASSERT_NE(m, nullptr);
    // Sorted keys: QVNUMEQ3 QVNUMGT QVNUMGT40 QvNumGT1 qvnumlt0.5 (QVNUMLT7 has no comma).
    EXPECT_EQ(entries_of(m), (std::vector<Entry>{{GT, 0, 11}, {GT, 40, 12}, {LT, 0.5f, 14}}));
    EXPECT_EQ(counters.next_set, 15u);
    // Each set takes one position more than it has actions: 3 for QVNUMGT40 with its two, 2 for
    // each of the others.
    EXPECT_EQ(counters.next_position, 20u + 2 + 2 + 3 + 2 + 2);
    EXPECT_EQ(counters.set(12), (std::vector<int32_t>{3, 8}));
    EXPECT_TRUE(qv_test::exists(file + ".m1.tmp"));
    EXPECT_EQ(qv_test::bytes_of_file(file + ".m2.tmp"),
              "QVNUMEQ3,10\nQVNUMGT,11\nQVNUMGT40,12\nQvNumGT1,13\nqvnumlt0.5,14\n");
    rm_mcat_numeric_matcher(m, 0);
}

TEST(McatNumericMatcher, UnreadableEntriesGiveAnEmptyMatcher)
{
    qv_test::ErrorRecorder errors;
    qv_test::ScratchDir dir;
    // A grouped file of an earlier build must not be taken for this one's.
    dir.write("gone.m2.tmp", "QVNUMGT1,0\n");
    mcat_test::Counters counters(3, 4);
    mcat_numeric_matcher *m =
        build_mcat_numeric_matcher(dir.at("gone").c_str(), nullptr, nullptr, &counters.view, 0);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->nb_entries, 0u);
    EXPECT_EQ(counters.next_set, 3u);
    EXPECT_EQ(counters.next_position, 4u);
    // The leftover file holds a greater-than-1 entry, so 5 would hit if it had been read.
    EXPECT_EQ(match(m, "5"), Hits{});
    rm_mcat_numeric_matcher(m, 0);
}

mcat_numeric_matcher *read_bytes(const std::string &bytes)
{
    return qv_test::read_from_bytes(bytes, read_mcat_numeric_matcher);
}

TEST(McatNumericMatcher, RecordRoundTripsAndEveryCutIsRefused)
{
    // 0.1f has no exact binary form, so it comes back equal only if its bits are kept.
    const std::vector<Entry> entries = {{GT, 0.1f, 4}, {LT, -2.5f, 0}, {GT, 1e30f, 100000000}};
    mcat_numeric_matcher *m = matcher_of(entries);
    const std::string bytes = mcat_test::written([&](FILE *f) { return write_mcat_numeric_matcher(f, m); });
    // Three 4-byte header values, then 4 bytes per entry in each of three tables: 48 bytes here.
    ASSERT_EQ(bytes.size(), 12u + 12 * entries.size());
    mcat_numeric_matcher *back = read_bytes(bytes);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(entries_of(back), entries);
    EXPECT_EQ(back->use_count, 0u);
    // Writing the copy again also compares the header and the order of the tables, which
    // entries_of does not show.
    EXPECT_EQ(mcat_test::written([&](FILE *f) { return write_mcat_numeric_matcher(f, back); }), bytes);
    rm_mcat_numeric_matcher(back, 0);

    mcat_numeric_matcher *empty = init_mcat_numeric_matcher();
    back = read_bytes(mcat_test::written([&](FILE *f) { return write_mcat_numeric_matcher(f, empty); }));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->nb_entries, 0u);
    rm_mcat_numeric_matcher(back, 0);
    rm_mcat_numeric_matcher(empty, 0);

    qv_test::ErrorRecorder errors;
    for (size_t cut = 0; cut < bytes.size(); cut++) {
        SCOPED_TRACE(cut);
        EXPECT_EQ(read_bytes(bytes.substr(0, cut)), nullptr);
    }
    EXPECT_TRUE(errors.any_starts_with("Truncated numeric matcher record"));
    // A pipe cannot tell its size: a cut there is found by the value that is not all there.
    for (size_t cut = 12; cut < bytes.size(); cut++) {
        SCOPED_TRACE(cut);
        EXPECT_EQ(mcat_test::read_from_pipe(bytes.substr(0, cut), read_mcat_numeric_matcher), nullptr);
    }

    FILE *full = mcat_test::full_stream();
    ASSERT_NE(full, nullptr);
    // A write that cannot be completed is reported as 0.
    EXPECT_EQ(write_mcat_numeric_matcher(full, m), 0);
    fclose(full);
    rm_mcat_numeric_matcher(m, 0);
}

TEST(McatNumericMatcher, WrongHeadersAndCountsAreRefused)
{
    qv_test::ErrorRecorder errors;
    // Builds a bare 12-byte header in the machine's own byte order, with no tables after it.
    auto record = [](int32_t type, int32_t version, int32_t count) {
        std::string bytes(12, '\0');
        memcpy(&bytes[0], &type, 4);
        memcpy(&bytes[4], &version, 4);
        memcpy(&bytes[8], &count, 4);
        return bytes;
    };
    EXPECT_EQ(read_bytes(record(456508, 1, 0)), nullptr);
    EXPECT_EQ(errors.last(), "Incorrect file type (456508)\n");
    // The type is now accepted, so the version is what gets refused.
    EXPECT_EQ(read_bytes(record(456507, 2, 0)), nullptr);
    EXPECT_EQ(errors.last(), "Unknown MCAT_NUMERIC_MATCHER version (2)\n");
    // Stays in force to the end of the test. A count of 0x7fffffff would need about 25 GB of
    // tables, so it has to be held against the bytes present before anything is allocated.
    qv_test::RefuseLargeAllocations refuse;
    EXPECT_EQ(read_bytes(record(456507, 1, 0x7fffffff)), nullptr);   // before any table is made
    EXPECT_TRUE(errors.any_starts_with("Truncated numeric matcher record"));
    EXPECT_EQ(read_bytes(record(456507, 1, -1)), nullptr);
}

TEST(McatNumericMatcher, ReleaseFollowsOwnerAndUses)
{
    mcat_numeric_matcher *m = matcher_of({{GT, 1, 1}});
    m->use_count = 2;
    m->owner = 5;
    // A release under another owner's number leaves the count as it was, so m may still be read
    // afterwards.
    rm_mcat_numeric_matcher(m, 4);   // not the owner's
    EXPECT_EQ(m->use_count, 2u);
    rm_mcat_numeric_matcher(m, 5);
    EXPECT_EQ(m->use_count, 1u);
    rm_mcat_numeric_matcher(m, 5);   // the last use: freed (ASan checks)
    rm_mcat_numeric_matcher(nullptr, 0);
}

}  // namespace
