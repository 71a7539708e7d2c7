// Pooled regions and the two block allocators: block chaining and reuse after a clear,
// tracked mode, regions inside regions, allocation failures, fbmr and fsmr recycling.
#include "qvstd/plmr.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qvmemd/mem.h"
#include "qvstd/pup_exception.h"
#include "qvtest/qv_test_support.h"

using qv_test::ErrorRecorder;
using qv_test::FailNthAllocation;

namespace {

// Short names for the lists that the test support fills. Tests that read the errors keep an
// ErrorRecorder alive while they do, and the sizes are read under a FailNthAllocation.
std::vector<qv_test::RaisedError> &raised = ErrorRecorder::raised();
std::vector<uint64_t> &requested = qv_test::requested_sizes();   // sizes asked while failing

// C++ has no arithmetic on void pointers, and the tests compare addresses by distance.
char *as_bytes(void *p) { return static_cast<char *>(p); }

}  // namespace

TEST(Plmr, AllocationsAreRoundedUpToEight)
{
    plmr *region = init_plmr(100);
    // The sizes 3, 8, 0 and 1 take 8, 8, 0 and 8 bytes, so 24 of the 100 are used and 76 remain. A
    // request for nothing returns the same address as the next real one, so it must not be written
    // to or used as a unique key.
    char *a = as_bytes(plmr_alloc(region, 3));
    char *b = as_bytes(plmr_alloc(region, 8));
    char *c = as_bytes(plmr_alloc(region, 0));   // takes nothing: the current position
    char *d = as_bytes(plmr_alloc(region, 1));
    EXPECT_EQ(b, a + 8);
    EXPECT_EQ(c, a + 16);
    EXPECT_EQ(d, a + 16);
    EXPECT_EQ(region->used_in_block, 24u);
    EXPECT_EQ(region->free_in_block, 76u);
    free_plmr(region);
}

TEST(Plmr, BlocksDoubleAndLargeRequestsGetTheirOwnSize)
{
    plmr *region = init_plmr(100);
    // The total counts the block sizes and the region's record but not the descriptors of the
    // blocks.
    EXPECT_EQ(mem_plmr(region), 100 + sizeof(plmr));
    char *first = as_bytes(plmr_alloc(region, 8));
    // Twelve allocations take 96 of the 100 bytes. The 4 left over cannot hold another 8, so the
    // thirteenth opens the next block.
    for (int i = 1; i < 12; i++)
        EXPECT_EQ(plmr_alloc(region, 8), first + 8 * i);
    EXPECT_EQ(region->current, region->first);

    char *thirteenth = as_bytes(plmr_alloc(region, 8));
    ASSERT_NE(region->current, region->first);
    EXPECT_EQ(region->current->size, 200u);
    EXPECT_EQ(thirteenth, region->current->memory);
    EXPECT_EQ(mem_plmr(region), 300 + sizeof(plmr));

    // The next block would have 400 bytes, too few for this request, so it gets a block of exactly
    // 1,000 and fills it. Later doubling starts from that size.
    plmr_alloc(region, 1000);                       // larger than the next 400
    EXPECT_EQ(region->current->size, 1000u);
    EXPECT_EQ(region->free_in_block, 0u);
    plmr_alloc(region, 8);                          // after 1,000 comes 2,000
    EXPECT_EQ(region->current->size, 2000u);
    plmr_alloc(region, 1001);                       // raised to 1,008 within the 2,000 block
    EXPECT_EQ(region->used_in_block, 8u + 1008u);
    plmr_alloc(region, 5001);                       // larger than 4,000: its size raised to 8
    EXPECT_EQ(region->current->size, 5008u);
    EXPECT_EQ(mem_plmr(region), 100 + 200 + 1000 + 2000 + 5008 + sizeof(plmr));
    free_plmr(region);
}

TEST(Plmr, NextBlockSizeDoublesUpToTheLimit)
{
    // A size and the one that follows it. 10,000,000 is the last to be doubled in full; above it
    // the limit of 20,000,000 holds, even for UINT32_MAX. Zero stays zero.
    struct Case { uint32_t size, next; };
    static const Case cases[] = {
        {0, 0}, {100, 200}, {8000000, 16000000}, {10000000, 20000000},
        {16000000, 20000000}, {20000000, 20000000}, {UINT32_MAX, 20000000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        EXPECT_EQ(plmr_new_bloc_size(c.size), c.next);
    }
}

TEST(Plmr, BlockAfterSixteenMillionIsTwentyMillion)
{
    plmr *region = init_plmr(16000000);
    // Fills the first block to the last byte, so the small request after it must open another.
    // Doubling would give 32,000,000, which the limit cuts down.
    plmr_alloc(region, 16000000);
    plmr_alloc(region, 8);
    EXPECT_EQ(region->current->size, 20000000u);
    free_plmr(region);
}

TEST(Plmr, ClearGivesTheSameAddressesAgainInOrder)
{
    // Rounded up, these sizes spread over blocks of 64, 128, 256 and 512 bytes, so the second pass
    // has to follow the chain and not just rewind one block.
    static const uint64_t sizes[] = {8, 24, 3, 64, 50, 8, 120, 8, 400, 16, 16, 1};
    plmr *region = init_plmr(64);
    std::vector<void *> before;
    for (uint64_t size : sizes)
        before.push_back(plmr_alloc(region, size));
    uint32_t total = mem_plmr(region);

    clear_plmr(region);
    EXPECT_EQ(region->current, region->first);
    // Clearing rewinds but gives no block back, so the total stays as it was. A region that was
    // once large keeps its memory until it is freed.
    EXPECT_EQ(mem_plmr(region), total);
    for (size_t i = 0; i < std::size(sizes); i++)
        EXPECT_EQ(plmr_alloc(region, sizes[i]), before[i]) << "allocation " << i;
    EXPECT_EQ(mem_plmr(region), total);
    free_plmr(region);
}

TEST(Plmr, AfterClearALargeRequestSkipsSmallBlocks)
{
    plmr *region = init_plmr(100);
    for (int i = 0; i < 13; i++)
        plmr_alloc(region, 8);                      // blocks of 100 and 200
    plmr_alloc(region, 300);                        // block of 400
    plmr_block *second = region->first->next;
    plmr_block *third = second->next;
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->size, 400u);
    uint32_t total = mem_plmr(region);

    clear_plmr(region);
    EXPECT_EQ(plmr_alloc(region, 150), second->memory);      // the 100 block is passed over
    // The first block is still empty, but the region moves only forward along its chain: after 150
    // bytes, rounded to 152, this request follows in the second block.
    EXPECT_EQ(plmr_alloc(region, 8), second->memory + 152);
    EXPECT_EQ(plmr_alloc(region, 300), third->memory);       // 40 left in the 200 block
    EXPECT_EQ(mem_plmr(region), total);
    // The 300 bytes went into the existing third block, and no fourth was added behind it.
    EXPECT_EQ(third->next, nullptr);
    free_plmr(region);
}

TEST(Plmr, TrackedModeAllocatesExactSizesAndCountsOnlyTheRecord)
{
    // Size 0 selects tracked mode: there is no block, and each allocation is made separately and
    // noted in a table so that it can be freed later.
    plmr *region = init_plmr(0);
    EXPECT_EQ(region->tracked, 1u);
    EXPECT_EQ(region->first, nullptr);
    EXPECT_EQ(mem_plmr(region), sizeof(plmr));
    {
        // With 0 no allocation is made to fail; the hook serves only to record the sizes asked
        // for.
        FailNthAllocation hook(0);
        void *three = plmr_alloc(region, 3);
        ASSERT_NE(three, nullptr);
        ASSERT_EQ(requested.size(), 1u);
        // No rounding to 8 in this mode, so a write even one byte past the end already lies
        // outside the allocation.
        EXPECT_EQ(requested[0], 3u);
        memset(three, 'x', 3);
    }
    for (int i = 0; i < 300; i++)                   // past the table's first 256 slots
        plmr_alloc(region, 1000);
    EXPECT_EQ(region->tracked_count, 301u);
    // Some 300,000 bytes are held at this point, yet the figure covers the record alone. It says
    // nothing about memory use in tracked mode.
    EXPECT_EQ(mem_plmr(region), sizeof(plmr));
    clear_plmr(region);                             // frees them: the leak checker would see otherwise
    EXPECT_EQ(region->tracked_count, 0u);
    // The region can be used again after a clear, and this last allocation is left for the final
    // free.
    plmr_alloc(region, 10);
    free_plmr(region);
}

TEST(Plmr, RegionInsideARegionTakesEverythingFromItsParent)
{
    plmr *parent = init_plmr(4096);
    uint32_t used_before = parent->used_in_block;
    plmr *child = plmr_init_plmr(100, parent);
    EXPECT_EQ(child->parent, parent);
    EXPECT_EQ(child->tracked_blocks, nullptr);
    // Record, descriptor and block, each rounded up to 8.
    uint32_t taken = parent->used_in_block - used_before;
    // The block's 100 bytes cost the parent 104. The three parts are rounded one by one, because
    // each is a separate allocation from the parent.
    EXPECT_EQ(taken, ((sizeof(plmr) + 7) & ~7u) + ((sizeof(plmr_block) + 7) & ~7u) + 104u);
    for (int i = 0; i < 13; i++)
        plmr_alloc(child, 8);                       // the thirteenth needs a 200-byte block from the parent
    EXPECT_EQ(child->current->size, 200u);
    char *start = parent->block_memory;
    char *end = start + parent->used_in_block;
    // The comparison works because 4,096 bytes are enough for both of the child's blocks, so the
    // parent is still in its first block.
    EXPECT_GE(child->block_memory, start);
    EXPECT_LT(child->block_memory, end);

    // Freeing the child does nothing, which is why it can still be cleared on the next line. Its
    // memory lasts exactly as long as the parent's.
    free_plmr(child);                               // never on its own: goes with the parent
    clear_plmr(child);
    EXPECT_EQ(child->current, child->first);
    free_plmr(parent);
}

TEST(Plmr, TrackedRegionInsideAParentAllocatesFromTheParent)
{
    plmr *parent = init_plmr(256);
    plmr *child = plmr_init_plmr(0, parent);
    EXPECT_EQ(child->tracked, 1u);
    uint32_t used = parent->used_in_block;
    char *expected = parent->block_memory + used;
    EXPECT_EQ(plmr_alloc(child, 3), expected);
    EXPECT_EQ(parent->used_in_block, used + 8);     // the parent's rounding applies
    // Unlike a tracked region on the heap, this one gets nothing back by clearing; repeated use
    // keeps consuming the parent.
    clear_plmr(child);                              // nothing: the memory is the parent's
    EXPECT_EQ(parent->used_in_block, used + 8);
    free_plmr(parent);

    plmr *tracked_parent = init_plmr(0);            // a child with blocks under a tracked heap region
    plmr *blocks = plmr_init_plmr(64, tracked_parent);
    // Altogether 960 bytes, far beyond the first block of 64, so the child keeps asking the parent
    // for further blocks and each is entered in the parent's table.
    for (int i = 0; i < 40; i++)
        plmr_alloc(blocks, 24);
    EXPECT_GT(tracked_parent->tracked_count, 2u);
    free_plmr(tracked_parent);                      // takes the child with it
}

TEST(Plmr, RequestsBeyondThirtyTwoBitsFailCleanly)
{
    ErrorRecorder errors;
    plmr *region = init_plmr(100);
    EXPECT_EQ(plmr_alloc(region, uint64_t{1} << 33), nullptr);
    // Adding 7 to round this size up would wrap past zero and leave a request for 0 bytes, which
    // would succeed. The size must therefore be refused before it is rounded.
    EXPECT_EQ(plmr_alloc(region, UINT64_MAX), nullptr);
    ASSERT_EQ(raised.size(), 2u);
    EXPECT_EQ(raised[0].text, "Unable to allocate plmr memory.");
    // The first real request gets the start of the block, so the two failures used up no space.
    EXPECT_EQ(plmr_alloc(region, 8), region->first->memory);   // the region is unchanged
    free_plmr(region);
}

// Fails the 1st, 2nd, ... allocation of a build until one run completes; each run either
// succeeds or reports the region's error, and the leak checker sees nothing left over.
static void run_with_failures(uint32_t block_size, int allocations)
{
    for (uint64_t nth = 1;; nth++) {
        SCOPED_TRACE(nth);
        ErrorRecorder errors;
        bool failed = false;
        {
            // The hook lives in an inner scope that also covers the release, and it ends before
            // the recorder does.
            FailNthAllocation hook(nth);
            plmr *region = init_plmr(block_size);
            if (region != nullptr) {
                plmr *child = plmr_init_plmr(32, region);
                for (int i = 0; i < allocations && !failed; i++) {
                    // Sizes run from 24 to 808 and start over after 50 steps, which mixes requests
                    // that fit the current block with ones that need a new one.
                    uint64_t size = 24 + 16 * (i % 50);
                    // Odd steps go to the child when there is one, the others to the region, so
                    // the failure can strike on either path.
                    void *memory = plmr_alloc(child != nullptr && i % 2 ? child : region, size);
                    if (memory == nullptr) {
                        failed = true;
                        ASSERT_FALSE(raised.empty());
                        EXPECT_EQ(raised.back().text, "Unable to allocate plmr memory.");
                    } else {
                        // Writing the full size lets a memory checker notice an allocation that is
                        // too short.
                        memset(memory, 0, size);
                    }
                }
                // A missing child also counts as a failure, although the loop can complete with
                // the region alone. Otherwise the search would stop before later allocations had
                // been failed.
                failed = failed || child == nullptr;
                // Runs after a failure too: a region must still be releasable when one of its
                // allocations did not succeed, and the child goes with it.
                free_plmr(region);
            } else {
                failed = true;
            }
        }
        // A run without failure means nth has passed the last allocation, so each one before it
        // has had its turn.
        if (!failed)
            break;
        ASSERT_LT(nth, 2000u);
    }
}

TEST(Plmr, AllocationFailuresGiveNullWithoutLeaking)
{
    run_with_failures(64, 40);
}

TEST(Plmr, TrackedAllocationFailuresGiveNullWithoutLeaking)
{
    run_with_failures(0, 600);   // the tracked table grows past 256 on the way
}

TEST(Fbmr, WrongSizeIsRefused)
{
    ErrorRecorder errors;
    // A chunk holds 10,000 elements whatever the first argument says: 16 * 10,000 = 160,000 bytes.
    fbmr *region = init_fbmr(1000000, 16);
    EXPECT_EQ(region->chunk_size, 160000u);
    // The size must equal the one given at creation; a smaller one would fit but is refused as
    // well.
    EXPECT_EQ(fbmr_alloc(region, 8), nullptr);
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_EQ(raised[0].text, "Incorrect block size: 8 compared to predefined 16");
    EXPECT_EQ(region->used_in_chunk, 0u);
    rm_fbmr(region, 0);
}

TEST(Fbmr, FreedElementsComeBackLastInFirstOut)
{
    fbmr *region = init_fbmr(1000000, 16);
    void *a = fbmr_alloc(region, 16);
    void *b = fbmr_alloc(region, 16);
    EXPECT_EQ(static_cast<char *>(b), static_cast<char *>(a) + 16);
    // Freed elements form a stack: a goes in first, then b, so b comes out first.
    fbmr_free(region, a);
    fbmr_free(region, b);
    EXPECT_EQ(fbmr_alloc(region, 16), b);
    EXPECT_EQ(fbmr_alloc(region, 16), a);
    EXPECT_EQ(fbmr_alloc(region, 16), static_cast<char *>(b) + 16);   // then fresh memory again
    rm_fbmr(region, 0);
}

TEST(Fbmr, ChunksHoldTenThousandElements)
{
    fbmr *region = init_fbmr(1000000, 16);
    char *first = static_cast<char *>(fbmr_alloc(region, 16));
    for (uint32_t i = 1; i < 10000; i++)
        ASSERT_EQ(fbmr_alloc(region, 16), first + 16 * i);
    EXPECT_EQ(region->chunk_count, 1u);
    // Element 10,001 no longer fits, so a second chunk begins and the used count starts again at
    // 16. Addresses do not run on from one chunk to the next.
    char *next = static_cast<char *>(fbmr_alloc(region, 16));
    EXPECT_EQ(region->chunk_count, 2u);
    EXPECT_EQ(next, region->current_chunk);
    EXPECT_EQ(region->used_in_chunk, 16u);
    rm_fbmr(region, 0);                             // both chunks go: the leak checker says so
}

TEST(Fbmr, RemovalChecksTheOwnerFirst)
{
    fbmr *region = init_fbmr(1, 8);
    // Owner and count are set by hand to stand for a region with two users. Each removal by owner
    // 7 takes one away, and the last one frees the region; removals by 3 change nothing.
    region->owner = 7;
    region->count = 2;
    rm_fbmr(region, 3);
    EXPECT_EQ(region->count, 2u);
    rm_fbmr(region, 7);
    EXPECT_EQ(region->count, 1u);
    rm_fbmr(region, 3);                             // still the wrong owner: kept
    EXPECT_EQ(region->count, 1u);
    rm_fbmr(region, 7);
}

TEST(Fbmr, CreationFailuresLeakNothing)
{
    ErrorRecorder errors;
    // Each of the first four allocations fails in turn. Creation must then return null and release
    // what it had already obtained.
    for (uint64_t nth = 1; nth <= 4; nth++) {
        SCOPED_TRACE(nth);
        FailNthAllocation hook(nth);
        EXPECT_EQ(init_fbmr(1, 16), nullptr);
    }
    EXPECT_EQ(init_fbmr(1, 0), nullptr);
    // 500,000 * 10,000 is 5,000,000,000, above the 32-bit maximum of 4,294,967,295. A wrapped
    // product would give a chunk far smaller than its elements need.
    EXPECT_EQ(init_fbmr(1, 500000), nullptr);       // a chunk would not fit in 32 bits
}

namespace {
// The list ends with a marker, not a count. A class is known by its position: 0 for blocks of 16
// bytes, 1 for blocks of 32.
const uint32_t kClasses[] = {16, 32, QV_END_OF_LIST};
}

TEST(Fsmr, RequestTakesTheFirstClassThatHoldsIt)
{
    fsmr *region = init_fsmr(1000, kClasses);
    EXPECT_EQ(region->class_count, 2u);
    char *block = static_cast<char *>(fsmr_alloc(region, 20));
    // Each block has 8 bytes in front of it, so the 20 bytes cost 8 + 32 = 40 of the arena, and
    // the next block's memory starts at 40 + 8 = 48.
    ASSERT_EQ(block, region->arena + 8);
    EXPECT_EQ(region->arena_used, 40u);
    EXPECT_EQ(region->bytes_free, 960u);
    int32_t tag;
    // The class number stands at the start of those 8 bytes. A write before the beginning of a
    // block would damage it.
    memcpy(&tag, block - 8, sizeof tag);
    EXPECT_EQ(tag, 1);
    // One byte more than the largest class holds: refused, although the arena has plenty of room.
    EXPECT_EQ(fsmr_alloc(region, 33), nullptr);
    char *small = static_cast<char *>(fsmr_alloc(region, 16));
    EXPECT_EQ(small, region->arena + 48);
    memcpy(&tag, small - 8, sizeof tag);
    EXPECT_EQ(tag, 0);
    rm_fsmr(region, 0);
}

TEST(Fsmr, ClassesAreTriedInListOrder)
{
    const uint32_t unsorted[] = {64, 16, QV_END_OF_LIST};
    fsmr *region = init_fsmr(1000, unsorted);
    fsmr_alloc(region, 8);                          // 64 comes first and holds it
    // The 8 bytes cost 8 + 64 = 72, where the class of 16 would have cost 24. To get the tightest
    // fit a caller must list the classes from small to large.
    EXPECT_EQ(region->arena_used, 72u);
    rm_fsmr(region, 0);
}

TEST(Fsmr, FreedBlocksAreReusedBeforeTheArena)
{
    fsmr *region = init_fsmr(1000, kClasses);
    void *a = fsmr_alloc(region, 32);
    void *b = fsmr_alloc(region, 30);
    fsmr_free(region, a);
    fsmr_free(region, b);
    // Freed blocks count as free again with their 8 extra bytes, while arena_used stays at 80. The
    // two figures therefore do not add up to the arena's size.
    EXPECT_EQ(region->bytes_free, 1000u);
    EXPECT_EQ(region->free_counts[1], 2u);
    // Any size from 17 to 32 falls into this class, so blocks are reused for requests of another
    // size, the last one freed first.
    EXPECT_EQ(fsmr_alloc(region, 25), b);
    EXPECT_EQ(fsmr_alloc(region, 17), a);
    EXPECT_EQ(region->arena_used, 80u);
    EXPECT_EQ(region->bytes_free, 920u);
    rm_fsmr(region, 0);
}

TEST(Fsmr, SpentArenaGivesNull)
{
    fsmr *region = init_fsmr(48, kClasses);
    EXPECT_NE(fsmr_alloc(region, 16), nullptr);
    EXPECT_EQ(fsmr_alloc(region, 32), nullptr);     // 24 left, 40 needed
    EXPECT_NE(fsmr_alloc(region, 10), nullptr);     // 24 still fit a 16 block
    // Both blocks took 24 of the 48 bytes and neither has been freed, so even one byte cannot be
    // served.
    EXPECT_EQ(fsmr_alloc(region, 1), nullptr);
    EXPECT_EQ(region->bytes_free, 0u);
    rm_fsmr(region, 0);
}

TEST(Fsmr, DisplayListsEachClass)
{
    fsmr *region = init_fsmr(1000, kClasses);
    fsmr_free(region, fsmr_alloc(region, 32));
    char *text = nullptr;
    size_t length = 0;
    FILE *out = open_memstream(&text, &length);
    display_fsmr(out, region);
    // The stream must be closed before text is read, since open_memstream settles the pointer and
    // length only on a flush or close. The buffer then belongs to the caller, hence the free
    // below.
    fclose(out);
    EXPECT_STREQ(text,
                 "2 SEGMENTS.\n"
                 "SEGMENT 0: BLOCK_SIZE=16 FIRST_FREE_POS0\n"
                 "SEGMENT 1: BLOCK_SIZE=32 FIRST_FREE_POS1\n");
    free(text);
    rm_fsmr(region, 0);
}

TEST(Fsmr, RemovalWithAnotherOwnerDoesNothing)
{
    fsmr *region = init_fsmr(100, kClasses);
    region->owner = 5;
    rm_fsmr(region, 6);                             // count 0, but not the owner
    EXPECT_EQ(region->owner, 5);
    region->count = 3;
    // The right owner with a count of 3 only lowers it, so the region may still be read on the
    // next line. After the removal at a count of 1 it may not.
    rm_fsmr(region, 5);
    EXPECT_EQ(region->count, 2u);
    region->count = 1;
    rm_fsmr(region, 5);                             // freed: the leak checker agrees
}

TEST(Fsmr, CreationFailuresLeakNothing)
{
    ErrorRecorder errors;
    for (uint64_t nth = 1;; nth++) {
        SCOPED_TRACE(nth);
        FailNthAllocation hook(nth);
        fsmr *region = init_fsmr(100, kClasses);
        // The first success shows that all earlier allocations have been failed once. The bound of
        // 20 ends the loop if creation does not succeed at all.
        if (region != nullptr) {
            rm_fsmr(region, 0);
            break;
        }
        ASSERT_LT(nth, 20u);
    }
}
