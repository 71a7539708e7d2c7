// Tests of itab and vtab: where indexes and positions land, that given addresses stay
// valid while the tables grow, and the limits.
#include "qvstd/bucket_tables.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvtest/qv_test_support.h"

namespace {

TEST(Itab, IndexesLandInDoublingBuckets)
{
    itab *t = init_itab();
    int a = 0, b = 0, c = 0;
    EXPECT_EQ(get_itab(t, 2), nullptr);
    ASSERT_EQ(set_itab(t, 2, &a), 1);
    EXPECT_EQ(get_itab(t, 2), &a);
    EXPECT_EQ(t->buckets[1][1], &a);
    EXPECT_EQ(get_itab(t, 1), nullptr);
    ASSERT_EQ(set_itab(t, 0, &b), 1);
    EXPECT_EQ(t->buckets[0][0], &b);
    ASSERT_EQ(set_itab(t, 1000000, &c), 1);
    EXPECT_EQ(get_itab(t, 1000000), &c);
    EXPECT_EQ(get_itab(t, 999999), nullptr);
    EXPECT_EQ(get_itab(t, 3000000), nullptr);
    free_itab(t);
}

TEST(Itab, IndexAtTheLimitIsRefused)
{
    qv_test::ErrorRecorder recorder;
    itab *t = init_itab();
    int a = 0;
    EXPECT_EQ(set_itab(t, ITAB_INDEX_LIMIT, &a), 0);
    EXPECT_EQ(set_itab(t, UINT32_MAX, &a), 0);
    EXPECT_EQ(get_itab(t, UINT32_MAX), nullptr);
    EXPECT_EQ(qv_test::ErrorRecorder::raised().size(), 2u);
    free_itab(t);
}

TEST(Vtab, FirstByteGoesToChunkOne)
{
    vtab *t = init_vtab();
    EXPECT_EQ(append_vtab(t, "x", 1), 1u);
    EXPECT_EQ(t->current, 1u);
    EXPECT_EQ(t->chunks[0], nullptr);
    EXPECT_EQ(get_vtab(t, 1), t->chunks[1]);
    EXPECT_EQ(*get_vtab(t, 1), 'x');
    EXPECT_EQ(append_vtab(t, "yz", 2), 3u);   // chunk 1 holds at most 1 byte: chunk 2
    EXPECT_EQ(get_vtab(t, 3), t->chunks[2]);
    EXPECT_EQ(get_vtab(t, 100), nullptr);
    EXPECT_EQ(get_vtab(t, UINT64_MAX), nullptr);
    free_vtab(t);
}

TEST(Vtab, AppendedBytesStayWhereTheyWereGiven)
{
    vtab *t = init_vtab();
    std::vector<std::pair<uint64_t, std::string>> given;
    std::vector<const char *> addresses;
    for (int i = 0; i < 500; ++i) {
        const std::string text = "item-" + std::to_string(i) + std::string(i % 37, '.');
        const uint64_t position = append_vtab(t, text.c_str(), text.size() + 1);
        ASSERT_NE(position, VTAB_FAILED);
        given.emplace_back(position, text);
        addresses.push_back(get_vtab(t, position));
    }
    for (size_t i = 0; i < given.size(); ++i) {
        EXPECT_EQ(get_vtab(t, given[i].first), addresses[i]);
        EXPECT_STREQ(addresses[i], given[i].second.c_str());
    }
    EXPECT_GT(append_vtab(t, nullptr, 0), given.back().first);   // nothing copied, a position all the same
    EXPECT_EQ(append_vtab(t, "x", UINT64_MAX / 2), VTAB_FAILED);
    free_vtab(t);
}

}  // namespace
