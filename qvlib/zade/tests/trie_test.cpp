// Trie: byte paths, prefix lookups, integer paths and the segmenting matchers, including
// matches that begin inside a walk that failed.
#include "zade/trie.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"

namespace {

// Lets unique_ptr release the trie, so it is freed even when an ASSERT leaves a test early.
struct TrieDeleter {
    void operator()(trie *t) const { rm_trie(t, 0); }
};
using trie_ptr = std::unique_ptr<trie, TrieDeleter>;

TEST(Trie, ByteLookupsTellPathsPrefixesAndMisses)
{
    trie_ptr t(init_trie(4));
    // Paths are numbered from 1 in the order they are added, which leaves 0 free to mean a node
    // without a number.
    EXPECT_EQ(add_path_trie(t.get(), "ab"), 1u);
    EXPECT_EQ(add_path_trie(t.get(), "abc"), 2u);
    EXPECT_EQ(lookup_trie(t.get(), "ab"), 1u);
    EXPECT_EQ(lookup_trie(t.get(), "abc"), 2u);
    // Two kinds of failure: a exists as a node on the way to ab but has no number, giving 0, while
    // abd has no such step, giving QV_NONE.
    EXPECT_EQ(lookup_trie(t.get(), "a"), 0u);
    EXPECT_EQ(lookup_trie(t.get(), "abd"), QV_NONE);
    // This byte has its top bit set; read as a signed char it would give a negative index.
    EXPECT_EQ(lookup_trie(t.get(), "\xff"), QV_NONE);
    // The prefix lookup stops at the first numbered node, so abcd gives 1 for ab and not 2 for the
    // longer abc. A miss gives 0 here, not QV_NONE.
    EXPECT_EQ(prefix_lookup_trie(t.get(), "abcd"), 1u);
    EXPECT_EQ(prefix_lookup_trie(t.get(), "b"), 0u);
    EXPECT_EQ(prefix_lookup_trie(t.get(), "ab"), 1u);
    // Adding a path again numbers it again; the empty path numbers the root, which then
    // wins every prefix lookup.
    EXPECT_EQ(add_path_trie(t.get(), "ab"), 3u);
    EXPECT_EQ(lookup_trie(t.get(), "ab"), 3u);
    EXPECT_EQ(add_path_trie(t.get(), ""), 4u);
    EXPECT_EQ(prefix_lookup_trie(t.get(), "xyz"), 4u);
    clear_trie(t.get());
    EXPECT_EQ(lookup_trie(t.get(), "ab"), QV_NONE);
    // Clearing restarts the numbering as well as removing the paths.
    EXPECT_EQ(add_path_trie(t.get(), "zz"), 1u);
}

TEST(Trie, GrowsPastItsInitialRoom)
{
    trie_ptr t(init_trie(0));
    std::vector<std::string> words;
    // Multiples of 7919 are all distinct, so no word is added twice and word i keeps number i + 1.
    for (int i = 0; i < 300; i++)
        words.push_back("w" + std::to_string(i * 7919));
    for (size_t i = 0; i < words.size(); i++)
        ASSERT_EQ(add_path_trie(t.get(), words[i].c_str()), i + 1);
    for (size_t i = 0; i < words.size(); i++)
        EXPECT_EQ(lookup_trie(t.get(), words[i].c_str()), i + 1);
}

TEST(Trie, IntegerStepIsFourBytesLowestFirst)
{
    trie_ptr t(init_trie(2));
    const int32_t path[] = {0x01020304};
    add_long_path_trie(t.get(), path, 1);
    uint32_t node = 0;
    for (int byte : {4, 3, 2, 1}) {
        // Each node owns a row of TRIE_ROW cells, and the cell for a byte holds the next node.
        // Node 0 is the root, which no step leads to, so 0 can mean that there is no step.
        node = static_cast<uint32_t>(get_at_dl_tab(t->cells, node * TRIE_ROW + byte));
        ASSERT_NE(node, 0u) << byte;
    }
    EXPECT_EQ(get_at_dl_tab(t->values, node), 1);
    EXPECT_EQ(lookup_long_trie(t.get(), path, 1), 1u);
    // -1 is four 0xff bytes, which checks the top of a row. With the first integer alone, the walk
    // ends on a node without a number and gives 0.
    const int32_t negative[] = {-1, 5};
    EXPECT_EQ(add_long_path_trie(t.get(), negative, 2), 2u);
    EXPECT_EQ(lookup_long_trie(t.get(), negative, 2), 2u);
    EXPECT_EQ(lookup_long_trie(t.get(), negative, 1), 0u);
}

// One matcher case. Segment ends are inclusive, so 7 8 at the head of the input is {0, 1}, and a
// type is the 1-based position of the matched path in stored.
struct SegmentCase {
    const char *name;
    std::vector<std::vector<int32_t>> stored;
    std::vector<int32_t> input;
    std::vector<std::pair<uint32_t, uint32_t>> segments;   // start, end
    std::vector<uint32_t> types;
};

// In the case with integers read past a match, the walk from 0 takes 1 2, then meets 4 where 3 is
// needed. It falls back to the match 1 at position 0, and 2 must be read again to begin 2 4.
const SegmentCase kSegments[] = {
    {"longest wins", {{7}, {7, 8}}, {7, 8, 9}, {{0, 1}}, {2}},
    {"skips an unmatched head", {{7}}, {5, 7}, {{1, 1}}, {1}},
    {"restarts after a failed partial walk", {{7, 8}}, {7, 7, 8}, {{1, 2}}, {1}},
    {"restarts when the input ends mid-walk", {{7, 8, 9}, {8}}, {7, 8}, {{1, 1}}, {2}},
    {"integers read past a match start the next one", {{1}, {1, 2, 3}, {2, 4}}, {1, 2, 4}, {{0, 0}, {1, 2}}, {1, 3}},
    {"back-to-back matches", {{3}, {4, 5}}, {3, 4, 5, 3}, {{0, 0}, {1, 2}, {3, 3}}, {1, 2, 1}},
    {"nothing stored matches", {{1, 2}}, {2, 1, 3}, {}, {}},
    {"empty input", {{1}}, {}, {}, {}},
};

class TrieSegments : public ::testing::TestWithParam<SegmentCase> {};

TEST_P(TrieSegments, CutsSequenceIntoLongestMatches)
{
    const SegmentCase &c = GetParam();
    trie_ptr t(init_trie(1));
    for (const auto &path : c.stored)
        add_long_path_trie(t.get(), path.data(), static_cast<uint32_t>(path.size()));
    const auto n = static_cast<uint32_t>(c.input.size());
    // One entry more than the input gives the vectors a guard slot and keeps them non-empty for
    // empty input.
    std::vector<uint32_t> starts(n + 1, 999), ends(n + 1, 999), types(n + 1, 999);
    uint32_t got = longest_match_with_type_long_trie(starts.data(), ends.data(), types.data(), t.get(),
                                                     c.input.data(), n);
    // Stops here on a wrong count, because the loop indexes the expected lists by got.
    ASSERT_EQ(got, c.segments.size());
    for (uint32_t k = 0; k < got; k++) {
        EXPECT_EQ(starts[k], c.segments[k].first) << k;
        EXPECT_EQ(ends[k], c.segments[k].second) << k;
        EXPECT_EQ(types[k], c.types[k]) << k;
    }
    EXPECT_EQ(starts[n], 999u);   // never written past count entries
    EXPECT_EQ(longest_match_long_trie(starts.data(), ends.data(), t.get(), c.input.data(), n), got);

    uint32_t start = 999, end = 999;
    // The single-match call must agree with the first segment of the full cut, returning its type,
    // or QV_NONE if nothing matches.
    uint32_t first = next_longest_match_long_trie(&start, &end, t.get(), c.input.data(), n);
    if (c.segments.empty()) {
        EXPECT_EQ(first, QV_NONE);
    } else {
        EXPECT_EQ(first, c.types[0]);
        EXPECT_EQ(start, c.segments[0].first);
        EXPECT_EQ(end, c.segments[0].second);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, TrieSegments, ::testing::ValuesIn(kSegments),
                         [](const auto &info) {
                             // Test names may hold only letters, digits and underscores:
                             // "back-to-back matches" becomes back_to_back_matches. The cast is
                             // needed because isalnum is undefined for negative values.
                             std::string s = info.param.name;
                             for (char &ch : s)
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return s;
                         });


TEST(Trie, CreationFailsCleanlyAtEveryAllocation)
{
    qv_test::run_fault_loop([] { return init_trie(3); }, [](trie *t) { rm_trie(t, 0); });
}

}  // namespace
