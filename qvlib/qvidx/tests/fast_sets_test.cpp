/*
 * Checks the set list of an index, a list of document and set pairs, through its lookups, filter,
 * file form, merging and conversion of document ids. Pairs is the form in which the tests state
 * input and result: fas_bytes turns it into file bytes, read_fast_sets makes a list of those, and
 * pairs_of reads the list back. Where the lookup by document could go stale, after a merge or a
 * conversion, the tests query it as well as the plain pairs. A list made by sets_of belongs to the
 * test, which frees it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "qvidx/qv_index/fast_sets.h"
#include "qvidx/qv_index/qv_doc_table.h"
#include "qvidx/qv_index/qv_index.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "zade/g_hash_long.h"

using qv_test::le32;

namespace {

using Pairs = std::vector<std::pair<uint32_t, uint32_t>>;

// The .fas bytes of some pairs, written out by hand.
std::string fas_bytes(const Pairs &pairs)
{
    // The file holds the count, then the documents of the pairs, then their sets, as 32-bit
    // little-endian numbers. {{5, 1}, {9, 1}} becomes 2, 5, 9, 1, 1, which is 20 bytes. The pairs
    // are not sorted here, so callers write them in order.
    std::string docs;
    std::string sets;
    for (const auto &[d, s] : pairs) {
        docs += le32(static_cast<int32_t>(d));
        sets += le32(static_cast<int32_t>(s));
    }
    return le32(static_cast<int32_t>(pairs.size())) + docs + sets;
}

fast_sets *sets_of(const Pairs &pairs)
{
    return qv_test::read_from_bytes(fas_bytes(pairs), read_fast_sets);
}

// Reads the two parallel tables, where the same index gives the two halves of a pair. The order is
// kept, so comparisons with the result also check the sorting.
Pairs pairs_of(const fast_sets *s)
{
    Pairs out;
    for (uint32_t i = 0; i < s->count; i++)
        out.emplace_back(get_at_dl_tab(s->set_docs, i), get_at_dl_tab(s->set_ids, i));
    return out;
}

std::vector<uint32_t> sets_of_doc(const fast_sets *s, uint32_t doc)
{
    dl_tab *out = init_dl_tab(2);
    const uint32_t n = get_sets_fast_sets(out, doc, s);
    // The count returned says how many values are valid; they are copied before the table is
    // freed.
    std::vector<uint32_t> v(out->values, out->values + n);
    free_dl_tab(out);
    return v;
}

// Flag 1 adds the pair, flag 0 removes it.
struct Change {
    uint32_t doc;
    uint32_t set;
    int32_t flag;
};

// Merges the changes into a fresh list and returns its pairs. The old list stays intact and with
// the caller, so a test can merge against it again.
Pairs merged(const fast_sets *old, const std::vector<Change> &changes)
{
    // The merge takes parallel arrays and reorders them in place, so it gets copies and not the
    // caller's changes.
    std::vector<uint32_t> docs;
    std::vector<uint32_t> sets;
    std::vector<int32_t> flags;
    for (const Change &c : changes) {
        docs.push_back(c.doc);
        sets.push_back(c.set);
        flags.push_back(c.flag);
    }
    fast_sets *target = init_fast_sets();
    EXPECT_EQ(merge_fast_sets(target, old, docs.data(), sets.data(), flags.data(), changes.size()), 1);
    Pairs out = pairs_of(target);
    // The map follows the merged pairs.
    for (const auto &[d, s] : out)
        EXPECT_EQ(is_doc_in_fast_sets(d, 1, &s, target), 1);
    free_fast_sets(target);
    return out;
}

}  // namespace

TEST(FastSetsTest, SetsOfADocumentAndTheFilter)
{
    fast_sets *s = sets_of({{5, 1}, {5, 3}, {9, 1}});
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(sets_of_doc(s, 5), (std::vector<uint32_t>{1, 3}));
    EXPECT_EQ(sets_of_doc(s, 9), (std::vector<uint32_t>{1}));
    EXPECT_TRUE(sets_of_doc(s, 7).empty());
    const uint32_t three = 3;
    // Document 5 is in sets 1 and 3, so a filter of 2 and 4 has nothing in common with it and must
    // give 0.
    const uint32_t two_four[] = {2, 4};
    EXPECT_EQ(is_doc_in_fast_sets(5, 1, &three, s), 1);
    EXPECT_EQ(is_doc_in_fast_sets(9, 1, &three, s), 0);
    EXPECT_EQ(is_doc_in_fast_sets(5, 2, two_four, s), 0);
    EXPECT_EQ(is_doc_in_fast_sets(7, 1, &three, s), 0);
    // No filter passes everything, even without a set list; a filter without one keeps nothing.
    EXPECT_EQ(is_doc_in_fast_sets(7, 0, nullptr, nullptr), 1);
    EXPECT_EQ(is_doc_in_fast_sets(5, 1, &three, nullptr), 0);
    free_fast_sets(s);
}

TEST(FastSetsTest, TheFileRoundTripsExactly)
{
    const std::string bytes = fas_bytes({{5, 1}, {5, 3}, {9, 1}});
    fast_sets *s = qv_test::read_from_bytes(bytes, read_fast_sets);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_fast_sets(f, s), 1); }), bytes);
    // The 28 bytes of this list fit in a stream buffer, so the full device refuses them only on a
    // flush. A result of 0 therefore needs the writer to push its bytes out before it answers.
    if (qv_test::exists("/dev/full")) {
        FILE *full = fopen("/dev/full", "wb");
        EXPECT_EQ(write_fast_sets(full, s), 0);
        fclose(full);
    }
    free_fast_sets(s);

    qv_test::ScratchDir dir;
    EXPECT_EQ(load_fast_sets((dir.path() + "/none.fas").c_str()), nullptr);
}

TEST(FastSetsTest, CutAndForgedFilesAreRefused)
{
    const std::string bytes = fas_bytes({{5, 1}, {5, 3}, {9, 1}});
    qv_test::ErrorRecorder errors;
    // Tries every length from 0 to 27 of the 28 bytes, so the cut falls inside the count, the
    // documents and the sets as well as between them.
    for (size_t cut = 0; cut < bytes.size(); cut++) {
        EXPECT_EQ(qv_test::read_from_bytes(bytes.substr(0, cut), read_fast_sets), nullptr) << cut;
        EXPECT_NE(errors.last().find("set list"), std::string::npos) << errors.last();
    }
    // A count no list can hold is refused with its own error, not silently.
    for (const int32_t count : {-1, 100000000}) {
        // Both rounds expect the same message, so the text alone could be left over from the round
        // before; the count must grow too.
        const size_t before = errors.count();
        // The forged count stands in front of a few ordinary bytes. 100000000 pairs would need
        // 800000000 bytes, and -1 is the largest value when read as unsigned.
        EXPECT_EQ(qv_test::read_from_bytes(le32(count) + fas_bytes({{5, 1}}), read_fast_sets), nullptr) << count;
        EXPECT_GT(errors.count(), before) << count;
        EXPECT_EQ(errors.last(), "Too many pairs in a set list.") << count;
    }
}

TEST(FastSetsTest, MergingAddsRemovesAndOrders)
{
    fast_sets *four = sets_of({{4, 2}, {4, 7}});
    // One merge does both: {4, 5} comes in and {4, 7} goes out.
    EXPECT_EQ(merged(four, {{4, 5, 1}, {4, 7, 0}}), (Pairs{{4, 2}, {4, 5}}));
    fast_sets *six = sets_of({{6, 1}});
    // The added document 3 must land before the old document 6, not at the end.
    EXPECT_EQ(merged(six, {{3, 2, 1}}), (Pairs{{3, 2}, {6, 1}}));
    // A change of QV_NONE is passed over, and the one after it still counts.
    EXPECT_EQ(merged(six, {{QV_NONE, QV_NONE, 1}, {9, 9, 1}}), (Pairs{{6, 1}, {9, 9}}));
    // Without an old list only additions count; removals of absent pairs change nothing.
    EXPECT_EQ(merged(nullptr, {{8, 1, 1}, {2, 5, 0}, {2, 4, 1}}), (Pairs{{2, 4}, {8, 1}}));
    EXPECT_EQ(merged(four, {{1, 1, 0}}), (Pairs{{4, 2}, {4, 7}}));
    free_fast_sets(four);
    free_fast_sets(six);
}

TEST(FastSetsTest, MergingIntoTheOldListItselfAndTheSortedRecords)
{
    fast_sets *s = sets_of({{4, 2}, {4, 7}});
    // The middle change is void. After the merge the arrays hold the two real ones in sorted
    // order, {1, 3} and {4, 9}, which is why docs[0] is 1 and sets[1] is 9.
    uint32_t docs[] = {4, QV_NONE, 1};
    uint32_t sets[] = {9, QV_NONE, 3};
    int32_t flags[] = {1, 1, 1};
    uint32_t kept = 0;
    // Target and old list are the same object here, so the old pairs must not be lost before they
    // are merged.
    ASSERT_EQ(merge_fast_sets(s, s, docs, sets, flags, 3, &kept), 1);
    EXPECT_EQ(kept, 2u);
    EXPECT_EQ(docs[0], 1u);
    EXPECT_EQ(sets[1], 9u);
    EXPECT_EQ(pairs_of(s), (Pairs{{1, 3}, {4, 2}, {4, 7}, {4, 9}}));
    EXPECT_EQ(sets_of_doc(s, 4), (std::vector<uint32_t>{2, 7, 9}));
    free_fast_sets(s);

    // The first two values of a and b agree, and the last two differ in opposite directions. The
    // result -1 thus shows that the third value decides before the fourth.
    const fast_sets_change a{1, 2, 0, 1};
    const fast_sets_change b{1, 2, 1, 0};
    const fast_sets_change c{0x80000000u, 0, 0, 1};
    EXPECT_EQ(cmp_fast_sets(&a, &b), -1);
    EXPECT_EQ(cmp_fast_sets(&b, &a), 1);
    EXPECT_EQ(cmp_fast_sets(&a, &a), 0);
    // As a signed number 0x80000000 would be negative and sort before 1.
    EXPECT_EQ(cmp_fast_sets(&a, &c), -1);   // unsigned order
}

TEST(FastSetsTest, ConvertingMapsDocumentsAndRebuildsTheMap)
{
    fast_sets *s = sets_of({{105, 1}, {105, 3}, {109, 1}});
    // Maps 105 to 5 and 109 to 9, which keeps the order of the pairs.
    auto minus_100 = [](uint32_t universal, const void *) { return universal - 100; };
    ASSERT_EQ(convert_ids_fast_sets(s, minus_100, nullptr), 1);
    EXPECT_EQ(sets_of_doc(s, 5), (std::vector<uint32_t>{1, 3}));
    EXPECT_EQ(sets_of_doc(s, 9), (std::vector<uint32_t>{1}));
    // The old number must find nothing, or the lookup would still be the one from before the
    // conversion.
    EXPECT_TRUE(sets_of_doc(s, 105).empty());
    // A missing list has nothing to convert and counts as success.
    EXPECT_EQ(convert_ids_fast_sets(nullptr, minus_100, nullptr), 1);
    free_fast_sets(s);
}

TEST(FastSetsTest, AnIndexTurnsItsUniversalIdsIntoInternalOnes)
{
    // The index is a zeroed local with just two members filled in, so the test frees those by
    // itself.
    qv_index index{};
    EXPECT_EQ(convert_to_internal_ids_fast_sets(&index), 1);   // no set list
    index.docs = init_qv_index_docs(2);
    index.docs->extern_to_intern = init_g_hash_long(8);
    // External id 105 is document 0 and 109 is document 1, so the pair {109, 1} must come out as
    // {1, 1}.
    add_elt_g_hash_long(index.docs->extern_to_intern, 105, 0);
    add_elt_g_hash_long(index.docs->extern_to_intern, 109, 1);
    index.fast_sets = sets_of({{105, 1}, {105, 3}, {109, 1}});
    ASSERT_EQ(convert_to_internal_ids_fast_sets(&index), 1);
    EXPECT_EQ(pairs_of(index.fast_sets), (Pairs{{0, 1}, {0, 3}, {1, 1}}));
    EXPECT_EQ(sets_of_doc(index.fast_sets, 0), (std::vector<uint32_t>{1, 3}));
    free_fast_sets(index.fast_sets);
    rm_qv_index_docs(index.docs, 0);
}

TEST(FastSetsTest, TheWriterFailsAtEveryRefusedWrite)
{
    const std::string bytes = fas_bytes({{5, 1}, {5, 3}, {9, 1}});
    fast_sets *s = qv_test::read_from_bytes(bytes, read_fast_sets);
    ASSERT_NE(s, nullptr);
    // The lambda turns the writer's 1 into true. The bytes handed back must equal the ones the
    // list was read from.
    EXPECT_EQ(qv_test::run_write_failure_loop([&](FILE *f) { return write_fast_sets(f, s) == 1; }), bytes);
    free_fast_sets(s);
}
