// Tests of slp: pair ids across growth and clearing, release order, the pool, and the
// memory image relocated in memory and over a read-only file mapping.
#include "zade/slp.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "qvstd/plmr.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"

namespace {

using pair_list = std::vector<std::pair<int32_t, int32_t>>;

// Distinct pairs over the whole range, many of them sharing a first or second member.
pair_list many_pairs(size_t n, uint32_t seed)
{
    // The seed is fixed by the caller, so a test gets the same pairs on each run and a failure can
    // be repeated.
    std::mt19937 random(seed);
    pair_list pairs;
    for (size_t i = 0; i < n; i++) {
        // The draw lies between -20 and 19, so negative members are covered as well.
        const int32_t a = static_cast<int32_t>(random() % 40) - 20;
        // The second member is the loop index, which keeps the pairs distinct whatever the first
        // one is. Each third pair takes its first member from just 40 values, so with 6000 pairs
        // about 2000 of them share those few.
        pairs.emplace_back(i % 3 == 0 ? a : static_cast<int32_t>(random()), static_cast<int32_t>(i));
    }
    return pairs;
}

// Starts with room for 2 pairs, so longer lists are stored through repeated growth. The results of
// the insertions are not looked at here; expect_every_pair does that job. The caller frees the
// set.
slp *filled_set(const pair_list &pairs)
{
    slp *set = init_slp(2);
    for (const auto &[a, b] : pairs)
        in_add_slp(set, a, b);
    return set;
}

// Holds only for a set that received distinct pairs in list order from empty, because the position
// in the list is taken as the expected id. It checks both directions: pair to id, then id back to
// pair.
void expect_every_pair(const slp *set, const pair_list &pairs)
{
    // A wrong count leaves this helper at once, before ids that may not exist are looked up. The
    // calling test itself goes on.
    ASSERT_EQ(nb_elts_slp(set), pairs.size());
    for (uint32_t id = 0; id < pairs.size(); id++) {
        EXPECT_EQ(if_exists_slp(set, pairs[id].first, pairs[id].second), id);
        int32_t a = 0;
        int32_t b = 0;
        // The second member comes back twice, as the result and through b, and both are compared.
        EXPECT_EQ(get_pair_slp(&a, &b, id, set), pairs[id].second);
        EXPECT_EQ(a, pairs[id].first);
        EXPECT_EQ(b, pairs[id].second);
    }
}

TEST(Slp, PairsAreNumberedInOrderOfFirstInsertion)
{
    struct step {
        int32_t a, b;
        uint32_t id;
    };
    // Order within a pair matters: (1, 2) is 0 and (2, 1) is 1. A repeated pair answers its old id
    // and uses up no number, so (0, 0) after the repeat gets 2. Seven steps thus leave five pairs.
    const step steps[] = {
        {1, 2, 0}, {2, 1, 1}, {1, 2, 0}, {0, 0, 2}, {-1, -1, 3}, {2, 1, 1}, {INT32_MAX, INT32_MIN, 4},
    };
    slp *set = init_slp(100);
    for (const step &s : steps)
        EXPECT_EQ(in_add_slp(set, s.a, s.b), s.id);
    EXPECT_EQ(nb_elts_slp(set), 5u);
    // Both members are in the set, but never together as this pair.
    EXPECT_EQ(if_exists_slp(set, 1, 1), QV_NONE);
    EXPECT_EQ(if_exists_slp(set, INT32_MIN, INT32_MAX), QV_NONE);
    EXPECT_EQ(assert_struct_slp(set), 1);
    free_slp(set);
    EXPECT_EQ(init_slp(0), nullptr);
}

TEST(Slp, IdsSurviveManyGrowths)
{
    const pair_list pairs = many_pairs(6000, 1);
    // Starting from a maximum of 1 makes the set grow many times before the last pair is in.
    slp *set = init_slp(1);
    for (uint32_t id = 0; id < pairs.size(); id++)
        ASSERT_EQ(in_add_slp(set, pairs[id].first, pairs[id].second), id);
    // At least two places are free after the last insertion, so growth comes before the set is
    // full.
    EXPECT_LT(set->nb_elts + 1, set->maximum);
    expect_every_pair(set, pairs);
    free_slp(set);
}

TEST(Slp, GrowthIsTracedWhenAsked)
{
    // The switch takes no set, so it acts on all of them; it is put back to 0 below to keep later
    // tests quiet.
    set_trace_hash_slp(1);
    testing::internal::CaptureStderr();
    slp *set = init_slp(3);
    in_add_slp(set, 1, 2);
    in_add_slp(set, 3, 4);
    const std::string trace = testing::internal::GetCapturedStderr();
    set_trace_hash_slp(0);
    // Two pairs are enough to take a maximum of 3 to 6. The text is compared whole, so a second
    // growth or any other message would fail here.
    EXPECT_EQ(trace, "Augments the maximum number of elements in lset from 3 to 6\n");
    EXPECT_EQ(set->maximum, 6u);
    free_slp(set);
}

TEST(Slp, ClearingEmptiesEverySlotAndMemberWrittenAcrossGrowth)
{
    const pair_list pairs = many_pairs(900, 2);
    slp *set = init_slp(4);
    // The second round refills the set the first one cleared, so anything left behind would meet
    // the same pairs again.
    for (int round = 0; round < 2; round++) {
        for (const auto &[a, b] : pairs)
            in_add_slp(set, a, b);
        const uint32_t maximum = set->maximum;
        clear_slp(set);
        // Clearing keeps the room gained by growth.
        EXPECT_EQ(set->maximum, maximum);
        EXPECT_EQ(nb_elts_slp(set), 0u);
        for (uint32_t i = 0; i < set->hash->size; i++)
            ASSERT_EQ(set->hash->slots[i], SLP_EMPTY_SLOT) << "slot " << i;
        // One filter word goes with 16 slots, plus one more word: 4 slots give 4 / 16 + 1 = 1
        // word.
        for (uint32_t w = 0; w < set->hash->size / 16 + 1; w++)
            ASSERT_EQ(set->hash->filter[w], 0u) << "filter word " << w;
        // The bitwise or is 0 only when both members are 0, so one check covers the two arrays.
        for (uint32_t i = 0; i < pairs.size(); i++)
            ASSERT_EQ(set->pairs->first[i] | set->pairs->second[i], 0) << "pair " << i;
        for (const auto &[a, b] : pairs)
            ASSERT_EQ(if_exists_slp(set, a, b), QV_NONE);
    }
    // Numbering starts again from 0 after a clear.
    EXPECT_EQ(in_add_slp(set, 9, 9), 0u);
    free_slp(set);
}

TEST(Slp, ReleaseFreesBelowTwoWhateverTheOwner)
{
    slp *set = init_slp(10);
    // The count is set by hand to stand for two holders. With 2 held, owner 1 changes nothing and
    // owner 4 brings it to 1; from there the call by owner 1 frees the set.
    set->count = 2;
    set->owner = 4;
    rm_slp(set, 1);
    EXPECT_EQ(set->count, 2u);
    rm_slp(set, 4);
    EXPECT_EQ(set->count, 1u);
    rm_slp(set, 1);   // freed (the leak check sees it)
}

TEST(Slp, PoolHandsOutSetsUncleared)
{
    slp_engine *engine = init_slp_engine();
    slp *a = get_slp_slp_engine(engine);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->maximum, SLP_POOL_MAXIMUM);
    // The pair is left in on purpose, to show below that release does not clear.
    in_add_slp(a, 5, 6);
    release_slp_slp_engine(engine, a);
    slp *again = get_slp_slp_engine(engine);
    EXPECT_EQ(again, a);
    EXPECT_EQ(if_exists_slp(again, 5, 6), 0u);   // the caller clears
    // The first set is still out, so the pool has to make another.
    slp *b = get_slp_slp_engine(engine);
    EXPECT_NE(b, a);
    engine->count = 2;
    rm_slp_engine(engine, 3);   // another owner: kept
    EXPECT_EQ(engine->count, 2u);
    rm_slp_engine(engine, 0);
    // The two sets are still handed out at this point and go with the engine, so the test must not
    // free them itself.
    rm_slp_engine(engine, 0);   // frees both sets
}

TEST(Slp, AllocationFailuresLeaveEveryAddedPairInPlace)
{
    const pair_list pairs = many_pairs(300, 3);
    // Each turn refuses a later allocation; the loop ends with the first run in which none was
    // refused.
    for (uint64_t nth = 1;; nth++) {
        SCOPED_TRACE(nth);
        slp *set = nullptr;
        std::vector<uint32_t> ids;
        bool failed = false;
        {
            qv_test::FailNthAllocation fail(nth);
            set = init_slp(2);
            if (set != nullptr)
                for (const auto &[a, b] : pairs)
                    ids.push_back(in_add_slp(set, a, b));
            failed = fail.failed();
        }
        if (set == nullptr) {
            ASSERT_TRUE(failed);
            continue;
        }
        // A refused insertion uses up no id: results such as 0, 1, QV_NONE, 2 are right, while 0,
        // 1, QV_NONE, 3 are not.
        uint32_t next = 0;
        for (size_t i = 0; i < pairs.size(); i++) {
            const uint32_t found = if_exists_slp(set, pairs[i].first, pairs[i].second);
            if (ids[i] == QV_NONE) {
                EXPECT_EQ(found, QV_NONE);
                continue;
            }
            EXPECT_EQ(ids[i], next++);
            EXPECT_EQ(found, ids[i]);
        }
        free_slp(set);
        if (!failed)
            break;
    }
}

// A refusal met inside an insertion (the index growing) makes that insertion give QV_NONE
// and leave the pair out, so the caller never takes an id from a set that just ran out of
// memory.
TEST(Slp, AnInsertionThatMeetsARefusalSaysSoAndAddsNothing)
{
    const pair_list pairs = many_pairs(300, 3);
    bool reached = false;
    for (uint64_t nth = 1; nth < 100; nth++) {
        SCOPED_TRACE(nth);
        // The set is made before failures are armed, so a refusal can only fall inside the
        // insertions.
        slp *set = init_slp(2);
        ASSERT_NE(set, nullptr);
        {
            qv_test::FailNthAllocation fail(nth);
            for (const auto &[a, b] : pairs) {
                // Comparing the refusal counter around one call tells whether that very insertion
                // met the refusal.
                const uint64_t refused_before = qv_test::failed_calls();
                const uint32_t before = nb_elts_slp(set);
                const uint32_t id = in_add_slp(set, a, b);
                if (qv_test::failed_calls() != refused_before) {
                    reached = true;
                    EXPECT_EQ(id, QV_NONE);
                    EXPECT_EQ(nb_elts_slp(set), before);
                    EXPECT_EQ(if_exists_slp(set, a, b), QV_NONE);
                } else {
                    EXPECT_NE(id, QV_NONE);
                }
            }
        }
        free_slp(set);
    }
    // Without this the test would also pass if no insertion had ever been refused.
    EXPECT_TRUE(reached);
}

// ---------------------------------------------------------------------------------------
// Memory image

void expect_read_only_copy(slp *copy, const pair_list &pairs)
{
    EXPECT_EQ(copy->owner, -1);
    // With end equal to start, the list of used words has no extent in a relocated copy.
    EXPECT_EQ(copy->used_words_end, copy->used_words);
    expect_every_pair(copy, pairs);
    EXPECT_EQ(if_exists_slp(copy, 123456, -7), QV_NONE);
    // Recording starts after the lookups, so the count of 2 stands for the refused insertion and
    // the refused clear.
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(in_add_slp(copy, 123456, -7), QV_NONE);
    clear_slp(copy);
    EXPECT_EQ(errors.count(), 2u);
    EXPECT_EQ(nb_elts_slp(copy), pairs.size());
}

TEST(Slp, ImageSizeAddsEveryAlignedPart)
{
    slp *set = init_slp(3);
    // 64 record; pairs 16 + 12 -> 16 twice; hash of 4 slots: 24 + 16 + one word -> 8;
    // used slots 16; used words 32.
    EXPECT_EQ(mem_hash2_l(set->hash), 48u);
    // The sum is 208 bytes. A maximum of 3 gives member arrays of 12 bytes, so the padding to 16
    // shows in the result.
    EXPECT_EQ(mem_set_long_pairs(set), 64u + 48 + 48 + 16 + 32);
    free_slp(set);
}

TEST(Slp, MemoryImageRelocatesToLowerAndHigherAddresses)
{
    const pair_list pairs = many_pairs(500, 4);
    slp *set = filled_set(pairs);
    const uint64_t size = mem_set_long_pairs(set);
    // Three areas of one image each: the image is written in the middle one and copied below and
    // above it.
    unsigned char *block = static_cast<unsigned char *>(calloc(3, size));
    unsigned char *middle = block + size;
    ASSERT_EQ(serialize_set_long_pairs(middle, set), size);
    memcpy(block, middle, size);
    memcpy(block + 2 * size, middle, size);
    // Overwriting the original makes a pointer that was not relocated read 0xCD bytes instead of
    // good data.
    memset(middle, 0xCD, size);

    const image_extent below = qv_test::moved_extent(block, size, size, -1);
    const image_extent above = qv_test::moved_extent(block + 2 * size, size, size, 1);
    slp *lower = offset_pointers_set_long_pairs(reinterpret_cast<slp *>(block), &below);
    slp *higher = offset_pointers_set_long_pairs(reinterpret_cast<slp *>(block + 2 * size), &above);
    ASSERT_NE(lower, nullptr);
    ASSERT_NE(higher, nullptr);
    expect_read_only_copy(lower, pairs);
    expect_read_only_copy(higher, pairs);
    // The copies are freed before the block, which holds the data they read.
    free_slp(lower);
    free_slp(higher);
    free(block);
    free_slp(set);
}

TEST(Slp, FileImageIsFoundThroughAReadOnlyMapping)
{
    const pair_list pairs = many_pairs(500, 5);
    slp *set = filled_set(pairs);
    FILE *file = tmpfile();
    // These 16 bytes put the image away from the start of the file, so its position there is not
    // 0.
    fwrite("before-the-image", 1, 16, file);
    const uint64_t written = serialize_to_file_set_long_pairs(file, set);
    ASSERT_EQ(written, mem_set_long_pairs(set));
    const qv_test::ReadOnlyMapping map(file, static_cast<size_t>(16 + written));
    ASSERT_NE(map.address, nullptr);
    const slp *image = reinterpret_cast<const slp *>(map.address + 16);
    const uint64_t address = reinterpret_cast<uint64_t>(map.address);

    // The shift is the address of the mapping, not of the image 16 bytes further, so the stored
    // pointers count from the start of the file.
    const image_extent extent = qv_test::moved_extent(map.address, map.length, address, 1);
    slp *copy = offset_pointers_set_long_pairs(image, &extent);
    ASSERT_NE(copy, nullptr);
    expect_read_only_copy(copy, pairs);
    free_slp(copy);

    plmr *region = init_plmr(4096);
    slp *pooled = offset_pointers_set_long_pairs_with_plmr(image, &extent, region);
    ASSERT_NE(pooled, nullptr);
    expect_every_pair(pooled, pairs);
    free_slp(pooled);   // left to the region
    free_plmr(region);

    fclose(file);
    free_slp(set);
}

}  // namespace
