// tcache: least recently used eviction by slots and by region room, refused puts that leave
// nothing behind, owner-first release, the trace lines, and a model run against plain LRU.
#include <algorithm>
#include <map>
#include <cstring>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "qvstd/d_string.h"
#include "qvstd/plmr.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "zade/hash_string.h"
#include "zade/tcache.h"

namespace {

// Block size classes in rising order, closed by the end marker that takes the place of a length.
const uint32_t kBlockSizes[] = {32, 64, 256, 1024, QV_END_OF_LIST};

tcache *make(uint32_t slots, uint32_t region = 64 * 1024)
{
    tcache *cache = init_tcache(slots, region, kBlockSizes, 64);
    EXPECT_NE(cache, nullptr);
    return cache;
}

// Returns the slot that received the block, or -1 if the put was refused. Lengths are passed
// explicitly, so an empty string is a valid block.
int32_t put(tcache *cache, const std::string &key, const std::string &data)
{
    return put_block_tcache(cache, key.data(), uint32_t(key.size()), data.data(), uint32_t(data.size()));
}

// Returns the stored data, or "<absent>" on a miss. A hit also counts as a use, so calling this in
// a test changes which slot is evicted next.
std::string get(tcache *cache, const std::string &key)
{
    d_string *out = init_d_string(1);
    // An arbitrary mark: a miss must leave the caller's length untouched, which the else branch
    // checks.
    uint32_t length = 12345;
    std::string data = "<absent>";
    if (get_block_tcache(out, &length, key.data(), uint32_t(key.size()), cache) == 1) {
        EXPECT_EQ(length, last_c_d_string(out));
        // The terminator lies just past the data and is not counted in length.
        EXPECT_EQ(get_buff_d_string(out)[length], '\0');
        EXPECT_GE(out->capacity, uint64_t{length} + 10);
        data.assign(get_buff_d_string(out), length);
    } else {
        EXPECT_EQ(length, 12345u);
    }
    free_d_string(out);
    return data;
}

int used_slots(const tcache *cache)
{
    return int(std::count(cache->used, cache->used + cache->slot_count, 1));
}

}  // namespace

TEST(Tcache, EvictsTheLeastRecentlyUsedSlot)
{
    tcache *cache = make(2);
    EXPECT_EQ(put(cache, "a", "alpha"), 0);
    EXPECT_EQ(put(cache, "b", "beta"), 1);
    EXPECT_EQ(cache->next_free, QV_NONE);
    // This read makes a newer than b, so the next put evicts b although a was stored first.
    EXPECT_EQ(get(cache, "a"), "alpha");
    EXPECT_EQ(put(cache, "c", "gamma"), 1);   // b's slot
    EXPECT_EQ(get(cache, "b"), "<absent>");
    EXPECT_EQ(get(cache, "c"), "gamma");
    // A put on a key already present is refused and the old data stays, as the next read shows.
    EXPECT_EQ(put(cache, "a", "again"), -1);
    EXPECT_EQ(get(cache, "a"), "alpha");
    rm_tcache(cache, 0);
}

TEST(Tcache, EvictsForRegionRoomBeforeSlotsRunOut)
{
    // Blocks take the 1024-byte class: one leaves too little room for a second one.
    static const uint32_t sizes[] = {16, 1024, QV_END_OF_LIST};
    tcache *cache = init_tcache(4, 1100, sizes, 64);
    ASSERT_NE(cache, nullptr);
    // 500 bytes do not fit the 16-byte class and take a 1024-byte block. The second put needs
    // another 1024 of the 1100 available, so x is evicted while three slots are still free, and y
    // reuses slot 0.
    EXPECT_EQ(put(cache, "x", std::string(500, 'x')), 0);
    EXPECT_EQ(put(cache, "y", std::string(500, 'y')), 0);
    EXPECT_EQ(get(cache, "x"), "<absent>");
    EXPECT_EQ(get(cache, "y"), std::string(500, 'y'));
    EXPECT_EQ(used_slots(cache), 1);
    rm_tcache(cache, 0);
}

TEST(Tcache, ABlockTooLargeForTheRegionLeavesTheCacheEmpty)
{
    tcache *cache = make(3, 4096);
    put(cache, "a", "1");
    put(cache, "b", "2");
    // 5000 bytes exceed the whole 4096-byte region. Both older blocks are evicted in the search
    // for room and are not restored when the put is refused.
    EXPECT_EQ(put(cache, "huge", std::string(5000, 'h')), -1);
    EXPECT_EQ(get(cache, "huge"), "<absent>");
    EXPECT_EQ(used_slots(cache), 0);
    // The key table must shrink together with the slots, or a later lookup would find a key whose
    // block is gone.
    EXPECT_EQ(nb_elt_hash_string(cache->keys), 0u);
    // The cache goes on working.
    EXPECT_GE(put(cache, "c", "3"), 0);
    EXPECT_EQ(get(cache, "c"), "3");
    rm_tcache(cache, 0);
}

TEST(Tcache, ReleaseIsOwnerFirst)
{
    tcache *cache = make(2);
    cache->owner = 5;
    cache->use_count = 2;
    rm_tcache(cache, 4);   // wrong owner: nothing
    EXPECT_EQ(cache->use_count, 2u);
    // With the matching tag the count drops from 2 to 1, and the cache must still store and return
    // data.
    rm_tcache(cache, 5);
    EXPECT_EQ(cache->use_count, 1u);
    put(cache, "k", "v");
    EXPECT_EQ(get(cache, "k"), "v");
    cache->owner = -1;
    rm_tcache(cache, 77);   // any holder releases a cache whose tag is -1; freed (no leak)
}

TEST(Tcache, TracesEveryUsedSlot)
{
    tcache *cache = make(3);
    // Stored before tracing is switched on, so this put prints nothing.
    put(cache, "k1", "d1");
    set_trace_tcache(1);
    testing::internal::CaptureStdout();
    put(cache, "k2", "data2");
    get(cache, "k1");
    const std::string text = testing::internal::GetCapturedStdout();
    set_trace_tcache(0);
    // Priorities come from the process-wide counter: take them from the blocks.
    auto priority = [&](uint32_t slot) {
        int32_t p;
        // The priority is a 4-byte integer at offset 8 of the block; copying it out avoids relying
        // on the block's alignment.
        memcpy(&p, cache->slots[slot] + 8, 4);
        return std::to_string(p);
    };
    // Three uses draw from the counter: put k1 takes p, put k2 takes p + 1 and get k1 takes p + 2.
    // The block now holds p + 2, so the first trace line showed that value minus 2.
    const std::string k1_before = std::to_string(std::stoi(priority(0)) - 2);
    // The first two lines come from put k2 and the last two from get k1; each call lists all used
    // slots in slot order, after its own update.
    EXPECT_EQ(text, "key_len: 2\tdata_len: 2\tpriority: " + k1_before + "\tkey:k1\tdata: d1\n" +
                        "key_len: 2\tdata_len: 5\tpriority: " + priority(1) + "\tkey:k2\tdata: data2\n" +
                        "key_len: 2\tdata_len: 2\tpriority: " + priority(0) + "\tkey:k1\tdata: d1\n" +
                        "key_len: 2\tdata_len: 5\tpriority: " + priority(1) + "\tkey:k2\tdata: data2\n");
    testing::internal::CaptureStdout();
    put(cache, "k3", "");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    rm_tcache(cache, 0);
}

TEST(Tcache, RefusesNoSlotsAndFailsCleanlyAtEveryAllocation)
{
    {
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(init_tcache(0, 1024, kBlockSizes, 16), nullptr);
        EXPECT_EQ(errors.last(), "Cache without slots");
    }
    qv_test::run_fault_loop([] { return init_tcache(8, 4096, kBlockSizes, 16); },
                            [](tcache *cache) { rm_tcache(cache, 0); });
}

TEST(Tcache, RandomRunsMatchPlainLeastRecentlyUsed)
{
    // A region large enough that only the slots bind: the victim is the oldest use.
    const uint32_t slots = 6;
    tcache *cache = make(slots, 1 << 20);
    std::map<std::string, std::pair<std::string, uint64_t>> model;   // key -> data, last use
    std::mt19937 random(11);
    uint64_t tick = 0;
    for (int step = 0; step < 4000; step++) {
        // Ten keys compete for six slots, so evictions and misses occur throughout the run.
        const std::string key = "key" + std::to_string(random() % 10);
        // Raised on each step, so no two uses share a tick and the oldest entry is unique.
        tick++;
        auto it = model.find(key);
        if (random() % 2 == 0) {
            ASSERT_EQ(get(cache, key), it == model.end() ? "<absent>" : it->second.first) << step;
            if (it != model.end())
                it->second.second = tick;
            continue;
        }
        const std::string data(random() % 40, char('a' + step % 26));
        if (it != model.end()) {
            // The model keeps the old tick here: a refused put does not count as a use.
            ASSERT_EQ(put(cache, key, data), -1) << step;
            continue;
        }
        // The model evicts before it inserts, so it stays within six entries and its size can be
        // compared with the used slots.
        if (model.size() == slots) {
            auto victim = std::min_element(model.begin(), model.end(), [](const auto &x, const auto &y) {
                return x.second.second < y.second.second;
            });
            model.erase(victim);
        }
        model[key] = {data, tick};
        const int32_t slot = put(cache, key, data);
        ASSERT_GE(slot, 0) << step;
        ASSERT_LT(slot, int32_t(slots)) << step;
        ASSERT_EQ(used_slots(cache), int(model.size())) << step;
    }
    rm_tcache(cache, 0);
}
