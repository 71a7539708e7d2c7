// The column list's flush: the postings held before a chunk come out as one record per term
// in increasing term order, each record's postings in push order, whatever digits the term
// ids span.
#include "qvix/build/rux_build_chunks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "qvix/tests/rux_builder_fixture.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"

namespace {

uint32_t le32(const std::string &bytes, size_t at)
{
    uint32_t v = 0;
    for (size_t i = 0; i < 4; i++)
        v |= uint32_t{static_cast<unsigned char>(bytes[at + i])} << (8 * i);
    return v;
}

// The terms of one flush, in push order.
std::vector<uint32_t> small_set()
{
    return {5000000, 3000, 5, 3000, 2049, 0, 5000000, 5, 4194309, 2047, 2048, 3000, 4194309, 2049, 0, 4194304};
}
// More cells than the radix sort takes (those are sorted in place): 100,003 ids up to six
// million, each met about three times, scattered.
std::vector<uint32_t> large_set()
{
    std::vector<uint32_t> terms;
    for (uint64_t i = 0; i < 300000; i++)
        terms.push_back(static_cast<uint32_t>(i * 2654435761u % 100003u * 59u));
    return terms;
}

// Term ids from one to four radix digits, each met several times out of order: every record
// of the chunk holds its term's postings in the order they were pushed, and the records go
// by term; the same over more cells than a budgeted chunk holds.
TEST(RuxBuildChunks, AFlushOrdersRecordsByTermAndKeepsPushOrderWithinATerm)
{
    for (const std::vector<uint32_t> &terms : {small_set(), large_set()}) {
        SCOPED_TRACE(terms.size());
        builder_test::Builder b = builder_test::make_builder("", 1u << 22, 0, 0);
        ASSERT_NE(b, nullptr);
        rux_col_list *list = b->columns;
        std::map<uint32_t, std::string> expected;   // a map walks its terms in increasing order
        for (size_t i = 0; i < terms.size(); i++) {
            // Five bytes each (the smallest posting), the last four telling the push apart.
            const unsigned char posting[5] = {1, static_cast<unsigned char>(i), static_cast<unsigned char>(i >> 8),
                                              static_cast<unsigned char>(i >> 16), static_cast<unsigned char>(i >> 24)};
            ASSERT_EQ(push_rux_coll_list(list, posting, sizeof posting, terms[i], b.get()), 1);
            expected[terms[i]].append(reinterpret_cast<const char *>(posting), sizeof posting);
        }
        ASSERT_EQ(list->nb_chunks, 0u);   // all of them held under the budget
        d_string *chunk = init_d_string(16);
        ASSERT_EQ(flush_rux_col_list_chunk(chunk, list, b.get()), 1);
        const std::string bytes(get_buff_d_string(chunk), last_c_d_string(chunk));
        free_d_string(chunk);

        size_t at = 0;
        for (const auto &[term, postings] : expected) {
            ASSERT_LE(at + RUX_CHUNK_HEADER, bytes.size());
            ASSERT_EQ(le32(bytes, at), term);
            ASSERT_EQ(le32(bytes, at + 4), postings.size() / 5) << "term " << term;
            ASSERT_EQ(le32(bytes, at + 8), postings.size()) << "term " << term;
            ASSERT_EQ(bytes.compare(at + RUX_CHUNK_HEADER, postings.size(), postings), 0) << "term " << term;
            at += RUX_CHUNK_HEADER + postings.size();
        }
        EXPECT_EQ(at, bytes.size());

        // The flush empties the held postings: the next one makes a record of its own.
        const unsigned char posting[5] = {1, 2, 3, 4, 99};
        ASSERT_EQ(push_rux_coll_list(list, posting, sizeof posting, 7, b.get()), 1);
        chunk = init_d_string(16);
        ASSERT_EQ(flush_rux_col_list_chunk(chunk, list, b.get()), 1);
        EXPECT_EQ(last_c_d_string(chunk), RUX_CHUNK_HEADER + 5u);
        EXPECT_EQ(le32(std::string(get_buff_d_string(chunk), last_c_d_string(chunk)), 0), 7u);
        free_d_string(chunk);
    }
}

}  // namespace

namespace {

// The index takes the skip pairs' array as it is: room reserved for a count is that count's,
// and pairs beyond it (counts that understate) grow the array without losing a value.
TEST(RuxBuildChunks, SkipPairsKeepTheirValuesAsTheirArrayGrows)
{
    rux_skip_pairs skips;
    ASSERT_TRUE(reserve_rux_skip_pairs(&skips, 3));
    ASSERT_NE(skips.values, nullptr);
    EXPECT_EQ(skips.capacity, 6u);
    for (uint64_t v = 0; v < 6; v++)
        skips.values[skips.size++] = v;
    for (uint64_t v = 6; v < 1000; v += 2) {
        ASSERT_TRUE(reserve_rux_skip_pairs(&skips, 1));
        skips.values[skips.size++] = v;
        skips.values[skips.size++] = v + 1;
    }
    for (uint64_t v = 0; v < 1000; v++)
        ASSERT_EQ(skips.values[v], v);
    EXPECT_LT(skips.capacity, 2100u);   // doubled, not grown pair by pair
    rux_skip_pairs none;
    EXPECT_TRUE(reserve_rux_skip_pairs(&none, 0));
    EXPECT_NE(none.values, nullptr);   // an index with no pairs still holds an array
    qv_free(none.values);
    qv_free(skips.values);
}

}  // namespace
