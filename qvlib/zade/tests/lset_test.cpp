// Tests of lset: interning and ids across growth and clearing, the stream form with its
// truncation and corruption cases, and the memory image relocated in memory and over a
// read-only file mapping.
#include "zade/lset.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "qvstd/dl_tab.h"
#include "qvstd/plmr.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"

namespace {

// The end value is cast to the signed type of the stored integers, so it can be compared with them
// and appended to a key without a sign mismatch.
constexpr int32_t END = static_cast<int32_t>(QV_END_OF_LIST);

using sequence = std::vector<int32_t>;

// The sequence with its end value, as the set takes it.
std::vector<int32_t> ended(const sequence &s)
{
    std::vector<int32_t> v(s);
    v.push_back(END);
    return v;
}

// The temporary vector lives until the call returns and is gone afterwards, so the set can't rely
// on the caller's array: later look-ups work on what it stored itself.
uint32_t add(lset *set, const sequence &s)
{
    return in_add_lset(set, ended(s).data());
}

// Looks the key up without adding it; an absent key gives QV_NONE.
uint32_t find(const lset *set, const sequence &s)
{
    return in_lset(set, ended(s).data());
}

// Reads up to the end value and leaves it out, so the result compares directly with the key that
// was added. The id must be one the set has given out, because the returned pointer is followed
// unchecked.
sequence stored(const lset *set, uint32_t id)
{
    sequence s;
    for (const int32_t *p = elt_lset(set, id); *p != END; ++p)
        s.push_back(*p);
    return s;
}

// Distinct keys of lengths 0 to 6, some sharing prefixes, values over the whole range.
std::vector<sequence> many_keys(size_t n, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<sequence> keys;
    // The empty key comes first, so it gets id 0, and every later key ends in its own index. Added
    // in this order to an empty set, keys[i] has to get id i.
    keys.push_back({});
    for (size_t i = 1; i < n; i++) {
        sequence s;
        // Lengths run from 1 to 6. The inner loop writes all values but the last, each from -10 to
        // 39, so a length of 1 leaves only the index i.
        const size_t length = 1 + random() % 6;
        for (size_t j = 0; j + 1 < length; j++)
            s.push_back(static_cast<int32_t>(random() % 50) - 10);
        s.push_back(static_cast<int32_t>(i));   // makes every key distinct
        keys.push_back(s);
    }
    return keys;
}

// Expects distinct keys added in vector order. It checks both directions, key to id through the
// index and id to key through the table, since either could break alone when the set grows or is
// moved.
void expect_every_key(const lset *set, const std::vector<sequence> &keys)
{
    ASSERT_EQ(nb_elts_lset(set), keys.size());
    for (uint32_t id = 0; id < keys.size(); id++) {
        EXPECT_EQ(find(set, keys[id]), id);
        EXPECT_EQ(stored(set, id), keys[id]);
    }
}

// Every slot empty and every filter bit clear: what clearing must leave.
void expect_pristine_hash(const lset *set)
{
    for (uint32_t i = 0; i < set->hash->size; i++)
        ASSERT_EQ(set->hash->slots[i], QV_NONE) << "slot " << i;
    // One filter word covers 8 slots and one more word is always there: an index of 4 slots has 4
    // / 8 + 1 = 1 word, one of 16 slots has 3.
    for (uint32_t w = 0; w < set->hash->size / 8 + 1; w++)
        ASSERT_EQ(set->hash->filter[w], 0u) << "filter word " << w;
}

std::string stream_bytes(const lset *set)
{
    FILE *file = tmpfile();
    EXPECT_EQ(write_hash_lset(file, set), 1);
    std::string bytes = qv_test::bytes_of_stream(file);
    fclose(file);
    return bytes;
}

// Gives null when the reader refuses the bytes; otherwise the caller owns the set and has to free
// it.
lset *read_bytes(const std::string &bytes)
{
    FILE *file = qv_test::stream_of(bytes);
    lset *set = read_hash_lset(file);
    fclose(file);
    return set;
}

// Builds a stream word by word in little-endian order, so the cases below can spell out malformed
// input that the writer would not produce.
std::string int32_bytes(std::initializer_list<int32_t> values)
{
    std::string bytes;
    for (int32_t v : values)
        bytes += qv_test::le32(v);
    return bytes;
}

TEST(Lset, KeysAreNumberedInOrderOfFirstInsertion)
{
    struct step {
        sequence key;
        uint32_t id;
    };
    // The empty key, prefixes of each other, a repeat, order mattering.
    const step steps[] = {
        {{}, 0}, {{1, 2}, 1}, {{1, 2, 3}, 2}, {{1}, 3}, {{1, 2}, 1}, {{2, 1}, 4}, {{}, 0}, {{0}, 5},
    };
    lset *set = init_lset(100, 100);
    for (const step &s : steps) {
        EXPECT_EQ(add(set, s.key), s.id);
        EXPECT_EQ(stored(set, s.id), s.key);
    }
    // Eight steps but six distinct keys: the repeats of {1, 2} and {} give back 1 and 0 and use up
    // no number, so {2, 1} gets 4 right after the 3 of {1}.
    EXPECT_EQ(nb_elts_lset(set), 6u);
    EXPECT_EQ(elt_lset(set, 0)[0], END);   // the empty key is its end value alone
    // Neither key was added: the first extends the stored {1, 2, 3} by one value, the second
    // occurs only as a part of it.
    EXPECT_EQ(find(set, {1, 2, 3, 4}), QV_NONE);
    EXPECT_EQ(find(set, {3}), QV_NONE);
    free_lset(set);
}

TEST(Lset, ZeroMaximumOrCapacityGivesNull)
{
    EXPECT_EQ(init_lset(0, 10), nullptr);
    EXPECT_EQ(init_lset(10, 0), nullptr);
}

TEST(Lset, GrowsAtTheSecondInsertionOfAMaximumOfThree)
{
    // The count plus one has to stay below the maximum. After the first key 1 + 1 = 2 is below 3;
    // after the second 2 + 1 = 3 is not, so the maximum doubles to 6.
    lset *set = init_lset(3, 100);
    add(set, {7});
    EXPECT_EQ(set->maximum, 3u);
    add(set, {8});
    EXPECT_EQ(set->maximum, 6u);
    EXPECT_EQ(find(set, {7}), 0u);
    EXPECT_EQ(find(set, {8}), 1u);
    free_lset(set);
}

TEST(Lset, IdsSurviveManyGrowthsOfTableAndValues)
{
    // Maximum 1 and one integer of values: every part of the set has to grow.
    const std::vector<sequence> keys = many_keys(5000, 1);
    lset *set = init_lset(1, 1);
    for (uint32_t id = 0; id < keys.size(); id++)
        ASSERT_EQ(add(set, keys[id]), id);
    // The set keeps at least this much room after every growth, so an insertion does not start on
    // a full table.
    EXPECT_LT(set->nb_elts + 1, set->maximum);
    expect_every_key(set, keys);
    for (uint32_t id = 0; id < keys.size(); id += 7)
        EXPECT_EQ(add(set, keys[id]), id);   // repeats add nothing
    EXPECT_EQ(nb_elts_lset(set), keys.size());
    free_lset(set);
}

TEST(Lset, ClearingEmptiesEverySlotWrittenAcrossGrowth)
{
    const std::vector<sequence> keys = many_keys(700, 2);
    lset *set = init_lset(4, 4);
    // The first round fills a set that grows as it goes, the second one a set that already has its
    // final size, so clearing is checked after both ways of filling.
    for (int round = 0; round < 2; round++) {
        for (const sequence &k : keys)
            add(set, k);
        // Clearing keeps the grown maximum: the set is emptied, not shrunk back to the 4 it began
        // with.
        const uint32_t maximum = set->maximum;
        clear_lset(set);
        EXPECT_EQ(set->maximum, maximum);
        EXPECT_EQ(nb_elts_lset(set), 0u);
        expect_pristine_hash(set);
        for (const sequence &k : keys)
            ASSERT_EQ(find(set, k), QV_NONE);
    }
    // Numbering restarts at 0 after clearing, whatever id the key had before.
    EXPECT_EQ(add(set, keys[5]), 0u);
    EXPECT_EQ(stored(set, 0), keys[5]);
    free_lset(set);
}

TEST(Lset, CopyIntoATableGivesTheSequenceWithItsEnd)
{
    lset *set = init_lset(10, 10);
    add(set, {4, 5, 6});
    // The table starts with room for one integer, while the copy needs four: 4, 5, 6 and the end
    // value. So the copy also has to make the table grow.
    dl_tab *table = init_dl_tab(1);
    int32_t *values = elt_dl_lset(table, set, 0);
    ASSERT_NE(values, nullptr);
    EXPECT_EQ(values[0], 4);
    EXPECT_EQ(values[2], 6);
    EXPECT_EQ(values[3], END);
    // The 99 is a marker: id 1 does not exist, and the refused copy must leave the table's first
    // value as it was.
    set_at_dl_tab(table, 0, 99);
    EXPECT_EQ(elt_dl_lset(table, set, 1), nullptr);
    EXPECT_EQ(get_at_dl_tab(table, 0), 99);   // untouched
    free_dl_tab(table);
    free_lset(set);
}

TEST(Lset, ReleaseFreesBelowTwoWhateverTheOwner)
{
    lset *set = init_lset(10, 10);
    // Three holders are set by hand. Owner 5 brings the count from 3 to 2 and then to 1, while
    // owner 7 changes nothing as long as the count is 2 or more.
    set->count = 3;
    set->owner = 5;
    rm_lset(set, 7);
    EXPECT_EQ(set->count, 3u);   // another owner: nothing
    rm_lset(set, 5);
    EXPECT_EQ(set->count, 2u);
    rm_lset(set, 5);
    EXPECT_EQ(set->count, 1u);
    rm_lset(set, 7);   // count below 2: freed although the owner differs (the leak check sees it)
}

TEST(Lset, GrowthIsTracedWhenAsked)
{
    // The switch takes no set and so holds for all of them; it is turned off again below to keep
    // later tests silent.
    set_trace_hash_lset(1);
    testing::internal::CaptureStderr();
    // Room for 2 integers is too small for {1, 2} with its end value, which takes 3, so the values
    // grow to 4. The second key then doubles the maximum from 3 to 6.
    lset *set = init_lset(3, 2);
    add(set, {1, 2});
    add(set, {3});
    const std::string trace = testing::internal::GetCapturedStderr();
    set_trace_hash_lset(0);
    EXPECT_NE(trace.find("Augments the size of f[0] from 2 to 4.\n"), std::string::npos) << trace;
    EXPECT_NE(trace.find("Doubles the maximum number of elements in lset from 3 to 6\n"), std::string::npos) << trace;
    free_lset(set);
}

TEST(Lset, AllocationFailuresLeaveEveryAddedKeyInPlace)
{
    const std::vector<sequence> keys = many_keys(300, 3);
    for (uint64_t nth = 1;; nth++) {
        SCOPED_TRACE(nth);
        // The set and the ids are declared outside the block, so that the checks after it run with
        // allocation working normally again.
        lset *set = nullptr;
        std::vector<uint32_t> ids;
        bool failed = false;
        {
            qv_test::FailNthAllocation fail(nth);
            set = init_lset(2, 2);
            if (set != nullptr) {
                for (const sequence &k : keys)
                    ids.push_back(add(set, k));
            }
            failed = fail.failed();
        }
        // A set may be missing only because an allocation was refused. The loop goes on, since
        // later rounds let the creation through and fail inside an insertion instead.
        if (set == nullptr) {
            ASSERT_TRUE(failed);
            continue;
        }
        // Each key got either its id in order of successful insertion or QV_NONE.
        uint32_t next = 0;
        // A refused key must not use up an id: if the third key is refused, the fourth gets 2 and
        // not 3. The ids therefore stay dense, and next ends as the number of stored keys.
        for (size_t i = 0; i < keys.size(); i++) {
            if (ids[i] == QV_NONE) {
                EXPECT_EQ(find(set, keys[i]), QV_NONE);
                continue;
            }
            EXPECT_EQ(ids[i], next++);
            EXPECT_EQ(find(set, keys[i]), ids[i]);
        }
        EXPECT_EQ(nb_elts_lset(set), next);
        free_lset(set);
        // A round without any refusal has tried the whole series of allocations, so the loop stops
        // there.
        if (!failed)
            break;
    }
}

// A refusal met inside an insertion (the value buffer or the index growing) makes that
// insertion give QV_NONE and leave the key out, so the caller never takes an id from a
// set that just ran out of memory.
TEST(Lset, AnInsertionThatMeetsARefusalSaysSoAndAddsNothing)
{
    const std::vector<sequence> keys = many_keys(300, 3);
    // Without this flag the test would pass even if no refusal ever fell inside an insertion.
    bool reached = false;
    for (uint64_t nth = 1; nth < 400; nth++) {
        SCOPED_TRACE(nth);
        // The set is made before refusals are armed, so nth counts only allocations made while
        // adding keys.
        lset *set = init_lset(2, 2);
        ASSERT_NE(set, nullptr);
        {
            qv_test::FailNthAllocation fail(nth);
            for (const sequence &k : keys) {
                // Comparing the counter before and after one insertion ties a refusal to that very
                // key; the other keys of the same round must still get an id.
                const uint64_t refused_before = qv_test::failed_calls();
                const uint32_t before = nb_elts_lset(set);
                const uint32_t id = add(set, k);
                if (qv_test::failed_calls() != refused_before) {
                    reached = true;
                    EXPECT_EQ(id, QV_NONE);
                    EXPECT_EQ(nb_elts_lset(set), before);
                    EXPECT_EQ(find(set, k), QV_NONE);
                } else {
                    EXPECT_NE(id, QV_NONE);
                }
            }
        }
        free_lset(set);
    }
    EXPECT_TRUE(reached);
}

TEST(Lset, PoolHandsOutClearedSets)
{
    lset_engine *engine = init_lset_engine();
    lset *a = get_lset_lset_engine(engine);
    lset *b = get_lset_lset_engine(engine);
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(a->maximum, LSET_POOL_MAXIMUM);
    add(a, {1, 2, 3});
    release_lset_lset_engine(engine, a);
    release_lset_lset_engine(engine, a);   // twice: ignored
    // The set released first is handed out again, now empty. Had the second release been counted,
    // the same set could later reach two users at once.
    lset *again = get_lset_lset_engine(engine);
    EXPECT_EQ(again, a);
    EXPECT_EQ(nb_elts_lset(again), 0u);
    EXPECT_EQ(find(again, {1, 2, 3}), QV_NONE);
    rm_lset_engine(engine, 0);   // frees both sets (the leak check sees it)
}

// ---------------------------------------------------------------------------------------
// Stream form

TEST(Lset, StreamHasTheDocumentedBytes)
{
    lset *set = init_lset(10, 20);
    add(set, {7, -1});
    add(set, {});
    // After the two leading words come the maximum 10, the value capacity 20 and the number of
    // keys 2. Each key follows as its length and its values, without the end value: 2, 7, -1, and
    // then 0 for the empty key.
    const std::string want = int32_bytes({106, 9002, 10, 20, 2, 2, 7, -1, 0});
    EXPECT_EQ(stream_bytes(set), want);
    free_lset(set);
}

TEST(Lset, StreamRoundTripKeepsIdsAndSizes)
{
    const std::vector<sequence> keys = many_keys(1000, 4);
    // The small starting sizes make the set grow, so the sizes compared below are the grown ones
    // and not the 5 and 3 given here.
    lset *set = init_lset(5, 3);
    for (const sequence &k : keys)
        add(set, k);
    lset *back = read_bytes(stream_bytes(set));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->maximum, set->maximum);
    EXPECT_EQ(back->value_capacity, set->value_capacity);
    expect_every_key(back, keys);
    // Writing the copy must give the same bytes again, which covers the order of the keys as well
    // as the sizes.
    EXPECT_EQ(stream_bytes(back), stream_bytes(set));
    free_lset(back);
    free_lset(set);
}

TEST(Lset, WrongTypeCodeIsRefusedButNotTheFirstWord)
{
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(read_bytes(int32_bytes({106, 9003, 10, 10, 0})), nullptr);
    ASSERT_EQ(errors.count(), 1u);
    EXPECT_EQ(errors.last(), "The file is of incorrect type.");
    // The first word is 0 instead of 106 and the stream is still accepted; only the second word
    // decides about the type.
    lset *set = read_bytes(int32_bytes({0, 9002, 10, 10, 1, 1, 42}));
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(find(set, {42}), 0u);
    free_lset(set);
}

TEST(Lset, EveryTruncationOfAStreamIsReported)
{
    lset *set = init_lset(10, 10);
    add(set, {1, 2, 3});
    add(set, {});
    add(set, {4});
    const std::string bytes = stream_bytes(set);
    free_lset(set);
    // The three keys take 4, 1 and 2 words after a header of 5, so 48 bytes in all and cuts from 0
    // to 47. Each cut has to give null and exactly one error, whether it falls in the header, in a
    // length or in a value.
    for (size_t length = 0; length < bytes.size(); length++) {
        SCOPED_TRACE(length);
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(read_bytes(bytes.substr(0, length)), nullptr);
        EXPECT_EQ(errors.count(), 1u);
    }
}

TEST(Lset, CorruptStreamsAreReported)
{
    // Only the start of the message is compared, which is enough to tell a contradiction in the
    // data from a stream that is too short.
    struct corrupt_case {
        const char *name;
        std::string bytes;
        const char *message_start;
    };
    // A million keys need at least 4 bytes each, so that count can be refused with 4 bytes left.
    // An end value inside a key would cut it short when read back, and a repeated key would get
    // the id of the first and leave fewer keys than announced.
    const corrupt_case cases[] = {
        {"zero maximum", int32_bytes({106, 9002, 0, 10, 0}), "Corrupt lset"},
        {"zero capacity", int32_bytes({106, 9002, 10, 0, 0}), "Corrupt lset"},
        {"negative count", int32_bytes({106, 9002, 10, 10, -1}), "Corrupt lset"},
        {"count beyond the bytes", int32_bytes({106, 9002, 10, 10, 1000000, 0}), "Truncated lset"},
        {"negative length", int32_bytes({106, 9002, 10, 10, 1, -4, 1}), "Corrupt lset"},
        {"length beyond the bytes", int32_bytes({106, 9002, 10, 10, 1, 2000000000, 1}), "Truncated lset"},
        {"end value inside a key", int32_bytes({106, 9002, 10, 10, 1, 2, 1, END}), "Corrupt lset"},
        {"repeated key", int32_bytes({106, 9002, 10, 10, 2, 1, 5, 1, 5}), "Corrupt lset"},
    };
    for (const corrupt_case &c : cases) {
        SCOPED_TRACE(c.name);
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(read_bytes(c.bytes), nullptr);
        // This has to be an assertion, because the next check reads the last error and needs one
        // to be there.
        ASSERT_EQ(errors.count(), 1u);
        EXPECT_TRUE(errors.any_starts_with(c.message_start)) << errors.last();
    }
}

TEST(Lset, HugeStoredSizesDoNotAllocateBeyondTheStream)
{
    // A header asking for two billion slots over a few bytes of keys: the set starts
    // small, holds every key and still grows.
    lset *set = read_bytes(int32_bytes({106, 9002, 2000000000, 2000000000, 2, 1, 5, 0}));
    ASSERT_NE(set, nullptr);
    // The announced two billion is not taken over as the maximum; the limit keeps the first
    // allocation small, and the set reaches larger sizes by growing as keys arrive.
    EXPECT_LE(set->maximum, LSET_READ_TRUSTED_SLOTS);
    EXPECT_EQ(find(set, {5}), 0u);
    EXPECT_EQ(find(set, {}), 1u);
    EXPECT_EQ(add(set, {6}), 2u);
    free_lset(set);
}

// ---------------------------------------------------------------------------------------
// Memory image

// Reads a relocated set back through the getters and checks it stays read-only.
void expect_read_only_copy(lset *copy, const lset *original, const std::vector<sequence> &keys)
{
    // A relocated set has no owner that could release it, and its list of used slots is empty, so
    // there is nothing from which clearing could work.
    EXPECT_EQ(copy->owner, -1);
    EXPECT_EQ(copy->used_slots_end, copy->used_slots);
    expect_every_key(copy, keys);
    EXPECT_EQ(find(copy, {-999, 12345}), QV_NONE);
    EXPECT_EQ(stream_bytes(copy), stream_bytes(original));
    // Adding and clearing each have to raise one error, two in all, and the keys must still be
    // there afterwards.
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(add(copy, {-999, 12345}), QV_NONE);
    clear_lset(copy);
    EXPECT_EQ(errors.count(), 2u);
    EXPECT_EQ(nb_elts_lset(copy), keys.size());
}

// Starts from small sizes so that the images are taken from a set that has grown. The caller frees
// the result.
lset *filled_set(const std::vector<sequence> &keys)
{
    lset *set = init_lset(3, 5);
    for (const sequence &k : keys)
        add(set, k);
    return set;
}

TEST(Lset, ImageSizeAddsEveryAlignedPart)
{
    lset *set = init_lset(3, 5);
    // 72 record, 24 table, 20 values -> 24; hash of 4 slots: 24 + 16 + one filter word -> 8;
    // used slots 12 -> 16; used words 28 -> 32.
    EXPECT_EQ(mem_hash2(set->hash), 48u);
    EXPECT_EQ(mem_f_helper_hash_lset(set), 48u);
    // The helper's 48 bytes are the last two terms, 16 + 32; the whole image is 216 bytes.
    EXPECT_EQ(mem_hash_lset(set), 72u + 24 + 24 + 48 + 16 + 32);
    free_lset(set);
}

TEST(Lset, MemoryImageRelocatesToLowerAndHigherAddresses)
{
    const std::vector<sequence> keys = many_keys(400, 5);
    lset *set = filled_set(keys);
    const uint64_t size = mem_hash_lset(set);
    // Three slots of the same size: the image is built in the middle one and moved to
    // the first (a lower address) and the last (a higher one).
    unsigned char *block = static_cast<unsigned char *>(calloc(3, size));
    // Every part is rounded up to 8 bytes, so size is a multiple of 8 and all three places are
    // aligned as well as the block itself.
    unsigned char *middle = block + size;
    ASSERT_EQ(serialize_hash_lset(middle, set), size);
    memcpy(block, middle, size);
    memcpy(block + 2 * size, middle, size);
    // A pointer still leading to the middle would now read 0xAB bytes and fail the key checks,
    // instead of finding a valid old image by luck.
    memset(middle, 0xAB, size);   // the original place is gone

    // Both copies lie size bytes away from where the image was built; the last argument gives the
    // direction, -1 for the lower copy and 1 for the higher one.
    const image_extent below = qv_test::moved_extent(block, size, size, -1);
    const image_extent above = qv_test::moved_extent(block + 2 * size, size, size, 1);
    lset *lower = offset_pointers_hash_lset(reinterpret_cast<lset *>(block), &below);
    lset *higher = offset_pointers_hash_lset(reinterpret_cast<lset *>(block + 2 * size), &above);
    ASSERT_NE(lower, nullptr);
    ASSERT_NE(higher, nullptr);
    expect_read_only_copy(lower, set, keys);
    expect_read_only_copy(higher, set, keys);
    // The values have to be read in place: the address of the first key lies inside the first slot
    // of the block, so they were not copied elsewhere.
    EXPECT_GE(reinterpret_cast<const unsigned char *>(elt_lset(lower, 0)), block);
    EXPECT_LT(reinterpret_cast<const unsigned char *>(elt_lset(lower, 0)), block + size);
    free_lset(lower);   // only the relocated records go; the block stays valid
    free_lset(higher);
    free(block);
    free_lset(set);
}

TEST(Lset, FileImageIsFoundThroughAReadOnlyMapping)
{
    const std::vector<sequence> keys = many_keys(400, 6);
    lset *set = filled_set(keys);
    FILE *file = tmpfile();
    // Something before the image, so its places are not offsets from the image start.
    fwrite("qvlib-image-8-16", 1, 16, file);
    // The image begins at byte 16, a multiple of 8, which keeps its parts aligned in the file.
    const uint64_t written = serialize_to_file_hash_lset(file, set);
    ASSERT_EQ(written, mem_hash_lset(set));
    // The mapping covers the 16 leading bytes as well, so the image itself begins 16 bytes after
    // the mapped address.
    const qv_test::ReadOnlyMapping map(file, static_cast<size_t>(16 + written));
    ASSERT_NE(map.address, nullptr);
    const lset *image = reinterpret_cast<const lset *>(map.address + 16);
    const uint64_t address = reinterpret_cast<uint64_t>(map.address);

    // The places stored in the image count from the start of the file, so the distance to add is
    // the mapped address itself, not the address of the image.
    const image_extent extent = qv_test::moved_extent(map.address, map.length, address, 1);
    // The mapping can't be written, so the relocated records have to be made outside it while the
    // keys are read from the file's pages.
    lset *copy = offset_pointers_hash_lset(image, &extent);
    ASSERT_NE(copy, nullptr);
    expect_read_only_copy(copy, set, keys);
    free_lset(copy);

    plmr *region = init_plmr(4096);
    lset *pooled = offset_pointers_hash_lset_with_plmr(image, &extent, region);
    ASSERT_NE(pooled, nullptr);
    expect_every_key(pooled, keys);
    // Neither release call may free a set whose records came from a region; both leave it alone,
    // and free_plmr below takes the memory back once.
    free_lset(pooled);   // left to the region
    rm_lset(pooled, 0);
    free_plmr(region);

    // Closing the file does not end the mapping, which lasts until map goes out of scope.
    fclose(file);
    free_lset(set);
}

TEST(Lset, MisalignedStreamIsRefused)
{
    lset *set = init_lset(3, 3);
    FILE *file = tmpfile();
    // Three bytes put the stream at an offset where the image could not be aligned, so nothing is
    // written: the result is 0, with one error.
    fwrite("abc", 1, 3, file);
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(serialize_to_file_hash_lset(file, set), 0u);
    EXPECT_EQ(errors.count(), 1u);
    fclose(file);
    free_lset(set);
}

}  // namespace
