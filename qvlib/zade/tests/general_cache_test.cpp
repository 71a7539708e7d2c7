// general_cache: each policy's victim, replacement answers, the byte and entry limits, dead
// nodes skipped at eviction, and a model run of random puts and gets for the policies whose
// victim is fully determined (FIFO, and LRU under a clock that ticks every operation).
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"
#include "qvstd/qv_defs.h"
#include "zade/general_cache.h"
#include "zade/hash_string.h"
#include "zade/priority_queue.h"

namespace {

// Lets unique_ptr release the cache with its own function, so that a test left early by a failed
// ASSERT frees it too.
struct CacheDeleter {
    void operator()(general_cache *c) const { free_general_cache(c); }
};
using CachePtr = std::unique_ptr<general_cache, CacheDeleter>;

// A clock the test moves: one tick per operation makes every time distinct.
uint32_t fake_seconds = 0;
// Only reads the counter. put() and get() move it, so all times taken within one operation are
// equal.
uint32_t fake_clock() { return fake_seconds; }

CachePtr make_cache(int32_t entries, int32_t bytes, int32_t policy)
{
    CachePtr cache(init_general_cache(entries, bytes, policy));
    EXPECT_NE(cache, nullptr);
    // EXPECT_NE doesn't leave the function, so the pointer is tested again before use. The clock
    // is replaced before the first put, so real times and test times never meet in one queue.
    if (cache != nullptr)
        cache->clock = fake_clock;
    // Each cache starts from the same time, whatever tests ran before.
    fake_seconds = 1000;
    return cache;
}

int put(general_cache *cache, const std::string &key, const std::string &data)
{
    // Ticks before the call, so the block gets a later time than everything the helpers stored or
    // read earlier.
    fake_seconds++;
    return put_block_general_cache(cache, key.data(), uint32_t(key.size()), data.data(), uint32_t(data.size()));
}

// The key's data, or "<absent>".
std::string get(general_cache *cache, const std::string &key)
{
    fake_seconds++;
    // The output starts with a marker. A lookup that finds nothing leaves it alone, so the marker
    // itself comes back as the answer.
    d_string *out = strdup_d_string("<absent>");
    const uint32_t size = get_block_general_cache(out, key.data(), uint32_t(key.size()), cache);
    std::string data(get_buff_d_string(out), last_c_d_string(out));
    // A size of 0 has two meanings: the key is absent and the marker is still there, or the stored
    // block is empty and so is the text. For other sizes the answer must equal the length of the
    // text.
    EXPECT_EQ(size == 0 ? data == "<absent>" || data.empty() : size == data.size(), true) << key;
    free_d_string(out);
    return data;
}

}  // namespace

TEST(GeneralCache, FifoEvictsTheOldestAndReplacesInPlace)
{
    // With 1000 bytes allowed only the limit of two entries can be reached here.
    CachePtr cache = make_cache(2, 1000, GENERAL_CACHE_FIFO);
    EXPECT_EQ(put(cache.get(), "a", "1"), GENERAL_CACHE_STORED);
    EXPECT_EQ(put(cache.get(), "b", "2"), GENERAL_CACHE_STORED);
    EXPECT_EQ(put(cache.get(), "c", "3"), GENERAL_CACHE_EVICTED);
    EXPECT_EQ(get(cache.get(), "a"), "<absent>");
    // b is replaced where it stands: it stays the oldest and leaves next.
    EXPECT_EQ(put(cache.get(), "b", "two"), GENERAL_CACHE_REPLACED);
    // Keys count as well as data: b with two takes 1 + 3 bytes, c with 3 takes 1 + 1, six in all.
    EXPECT_EQ(cache->used_bytes, 1 + 3 + 1 + 1);
    EXPECT_EQ(get(cache.get(), "b"), "two");
    EXPECT_EQ(put(cache.get(), "d", "4"), GENERAL_CACHE_EVICTED);
    EXPECT_EQ(get(cache.get(), "b"), "<absent>");
    EXPECT_EQ(get(cache.get(), "c"), "3");
    EXPECT_EQ(get(cache.get(), "d"), "4");
    // FIFO answers -1 to a reset and keeps its blocks; the queue policies answer 0 and are
    // emptied.
    EXPECT_EQ(reset_block_flags_general_cache(cache.get()), -1);
    EXPECT_EQ(cache->entries, 2);
}

TEST(GeneralCache, LeastRecentlyUsedLeavesFirst)
{
    for (int32_t policy : {GENERAL_CACHE_LRU, GENERAL_CACHE_LRU_2}) {
        SCOPED_TRACE(policy);
        CachePtr cache = make_cache(2, 1000, policy);
        put(cache.get(), "a", "1");
        put(cache.get(), "b", "2");
        // Reading a gives it a later time than b, so b is the next victim although it was stored
        // after a.
        EXPECT_EQ(get(cache.get(), "a"), "1");
        EXPECT_EQ(put(cache.get(), "c", "3"), GENERAL_CACHE_EVICTED);
        EXPECT_EQ(get(cache.get(), "b"), "<absent>");
        EXPECT_EQ(get(cache.get(), "a"), "1");
        EXPECT_EQ(get(cache.get(), "c"), "3");
    }
}

TEST(GeneralCache, LeastFrequentlyUsedLeavesFirst)
{
    CachePtr cache = make_cache(2, 1000, GENERAL_CACHE_LFU);
    put(cache.get(), "a", "1");
    put(cache.get(), "b", "2");
    get(cache.get(), "a");
    get(cache.get(), "a");
    // a has been read twice and b not at all, so b leaves. Under FIFO it would have been a.
    EXPECT_EQ(put(cache.get(), "c", "3"), GENERAL_CACHE_EVICTED);
    EXPECT_EQ(get(cache.get(), "b"), "<absent>");
    // A replaced block keeps its count: a was used twice, so it comes back at 2 + 2.
    EXPECT_EQ(put(cache.get(), "a", "one"), GENERAL_CACHE_REPLACED);
    // The index leads from the key bytes to a slot number, and the slot's node holds the use
    // count. QV_NONE must be ruled out before it is used as a subscript.
    const uint32_t slot = get_info_ws_hash_string("a", 1, cache->index);
    ASSERT_NE(slot, QV_NONE);
    EXPECT_EQ(cache->slots[slot]->node->info->value, 4u);
    // c has not been read since it was stored while a stands at 4, so c is the victim.
    EXPECT_EQ(put(cache.get(), "d", "4"), GENERAL_CACHE_EVICTED);
    EXPECT_EQ(get(cache.get(), "c"), "<absent>");
    EXPECT_EQ(get(cache.get(), "a"), "one");
}

TEST(GeneralCache, ReplacingUnderAQueuePolicyKeepsCountsRight)
{
    CachePtr cache = make_cache(3, 1000, GENERAL_CACHE_LRU);
    put(cache.get(), "a", "1");
    EXPECT_EQ(put(cache.get(), "a", "12345"), GENERAL_CACHE_REPLACED);
    EXPECT_EQ(cache->entries, 1);
    // The old block's two bytes are taken off before the new 1 + 5 are added; without that the sum
    // would be 8.
    EXPECT_EQ(cache->used_bytes, 6);
    put(cache.get(), "b", "2");
    put(cache.get(), "c", "3");
    // a's first node is dead in the queue; the victim is still a, the oldest live one.
    EXPECT_EQ(put(cache.get(), "d", "4"), GENERAL_CACHE_EVICTED);
    EXPECT_EQ(get(cache.get(), "a"), "<absent>");
    // The dead node must not count as a victim. The live blocks are b, c and d, with one byte of
    // key and one of data each, so 3 x 2 = 6 bytes.
    EXPECT_EQ(cache->entries, 3);
    EXPECT_EQ(cache->used_bytes, 6);
}

TEST(GeneralCache, OversizedBlockNeedsOneVictim)
{
    for (int32_t policy : {GENERAL_CACHE_FIFO, GENERAL_CACHE_LRU, GENERAL_CACHE_LFU}) {
        SCOPED_TRACE(policy);
        CachePtr cache = make_cache(4, 10, policy);
        const std::string big(20, 'x');
        // The block needs 3 + 20 = 23 bytes, more than the limit of 10, and the empty cache has no
        // victim to give. The answer is STORED all the same, but nothing is kept, so that answer
        // is no proof that a key can be read back.
        EXPECT_EQ(put(cache.get(), "big", big), GENERAL_CACHE_STORED);
        EXPECT_EQ(get(cache.get(), "big"), "<absent>");
        EXPECT_EQ(cache->entries, 0);
        put(cache.get(), "k", "v");
        put(cache.get(), "l", "w");
        // Only one block leaves per put, even though the new one needs more room.
        EXPECT_EQ(put(cache.get(), "big", big), GENERAL_CACHE_EVICTED);
        // The same block is kept this time, because a victim was found. What decides is whether
        // some block could leave, not whether the new one fits.
        EXPECT_EQ(get(cache.get(), "big"), big);
        EXPECT_EQ(cache->entries, 2);
        // One of the two small blocks stays with 2 bytes and the big one adds 23: the sum is 25
        // under a limit of 10. The limit triggers an eviction but is no upper bound for
        // used_bytes.
        EXPECT_EQ(cache->used_bytes, 2 + 23);
        EXPECT_GT(cache->used_bytes, cache->max_bytes);
    }
}

TEST(GeneralCache, AbsentKeysLeaveTheOutputAlone)
{
    CachePtr cache = make_cache(2, 100, GENERAL_CACHE_LRU);
    put(cache.get(), "a", "1");
    d_string *out = strdup_d_string("kept");
    EXPECT_EQ(get_block_general_cache(out, "b", 1, cache.get()), 0u);
    EXPECT_STREQ(get_buff_d_string(out), "kept");
    // Byte keys: a NUL inside the key is part of it.
    const char key[] = {'a', '\0', 'b'};
    // Called directly and not through put(), because the key is given as a pointer and a length.
    // The clock doesn't tick here.
    EXPECT_EQ(put_block_general_cache(cache.get(), key, 3, "z", 1), GENERAL_CACHE_STORED);
    EXPECT_EQ(get_block_general_cache(out, key, 3, cache.get()), 1u);
    EXPECT_STREQ(get_buff_d_string(out), "z");
    // The same bytes with length 1 name the key a, so its own block comes back and not the one
    // stored under three bytes.
    EXPECT_EQ(get_block_general_cache(out, key, 1, cache.get()), 1u);
    EXPECT_STREQ(get_buff_d_string(out), "1");
    free_d_string(out);
}

TEST(GeneralCache, NoEntriesStoresNothing)
{
    for (int32_t policy : {GENERAL_CACHE_FIFO, GENERAL_CACHE_LRU}) {
        // With room for no entry each put needs a victim and there is none, so the block is
        // dropped and the answer is STORED, as for an oversized block in an empty cache.
        CachePtr cache = make_cache(0, 100, policy);
        EXPECT_EQ(put(cache.get(), "a", "1"), GENERAL_CACHE_STORED);
        EXPECT_EQ(cache->entries, 0);
        EXPECT_EQ(get(cache.get(), "a"), "<absent>");
    }
}

TEST(GeneralCache, ResetEmptiesQueuePolicies)
{
    CachePtr cache = make_cache(3, 100, GENERAL_CACHE_LFU);
    put(cache.get(), "a", "1");
    put(cache.get(), "b", "2");
    get(cache.get(), "a");
    EXPECT_EQ(reset_block_flags_general_cache(cache.get()), 0);
    EXPECT_EQ(cache->entries, 0);
    EXPECT_EQ(cache->used_bytes, 0);
    // The heap has to be emptied together with the blocks: a node left in it would name a slot
    // that x, y or z takes over below.
    EXPECT_EQ(size_priority_queue(cache->policy_queue.heap), 0u);
    EXPECT_EQ(get(cache.get(), "a"), "<absent>");
    // Every slot is free again.
    for (const char *key : {"x", "y", "z"})
        EXPECT_EQ(put(cache.get(), key, "v"), GENERAL_CACHE_STORED);
}

TEST(GeneralCache, InfoRecordsAndNodes)
{
    // The kind 7 is not one with a number to give: its value stays 0 and asking for it gives
    // GENERAL_CACHE_NO_INFO.
    general_cache_block_info *info = init_general_cache_block_info(7, 5);
    EXPECT_EQ(info->value, 0u);
    EXPECT_EQ(get_intkey_general_cache_block_info(info, 7), GENERAL_CACHE_NO_INFO);
    // A kind of -1 is ignored without an error, so the value remains 0.
    set_intkey_general_cache_block_info(info, -1, 9);
    EXPECT_EQ(info->value, 0u);
    set_intkey_general_cache_block_info(info, GENERAL_CACHE_LFU, 9);
    EXPECT_EQ(get_intkey_general_cache_block_info(info, GENERAL_CACHE_LFU), 9u);
    free_general_cache_block_info(info);

    // The first argument decides how the value starts, with a count of 0 for LFU and the time for
    // LRU; the second is the slot the node stands for.
    container_node *lfu = init_container_node(GENERAL_CACHE_LFU, 4);
    container_node *lru = init_container_node(GENERAL_CACHE_LRU, 1);
    EXPECT_EQ(lfu->valid, 1u);
    EXPECT_EQ(lfu->slot, 4u);
    EXPECT_EQ(lfu->info->value, 0u);
    EXPECT_GT(lru->info->value, 0u);   // the current time
    lfu->valid = 0;
    lfu->info->value = 0xFFFFFFF0u;    // compared unsigned
    // A copy starts out valid even if its source is dead. It has an info record of its own, so
    // both nodes can be freed.
    container_node *copy = copy_container_node(lfu);
    EXPECT_EQ(copy->valid, 1u);
    EXPECT_EQ(copy->info->value, 0xFFFFFFF0u);
    EXPECT_NE(copy->info, lfu->info);
    // Read as a signed number 0xFFFFFFF0 would be -16 and come before the time in lru; unsigned it
    // comes after it, so the answer is -1.
    EXPECT_EQ(compare_nodes_container_node(lru, lfu), -1);
    EXPECT_EQ(compare_nodes_container_node(lfu, lru), 1);
    // Only the values are compared: one node is dead and the other valid, yet they rank as equal.
    EXPECT_EQ(compare_nodes_container_node(lfu, copy), 0);
    free_container_node(lfu);
    free_container_node(lru);
    free_container_node(copy);
}

TEST(GeneralCache, RefusesUnknownPoliciesAndNegativeLimits)
{
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(init_general_cache(2, 10, 4), nullptr);
    EXPECT_EQ(errors.last(), "Unknown cache policy (4)");
    // Negative limits are refused for entries and for bytes alike, while 0 entries are accepted.
    // Each refusal raises one error, which makes three with the unknown policy.
    EXPECT_EQ(init_general_cache(-1, 10, 0), nullptr);
    EXPECT_EQ(init_general_cache(1, -10, 0), nullptr);
    EXPECT_EQ(errors.count(), 3u);
}

TEST(GeneralCache, ConstructionFailsCleanlyAtEveryAllocation)
{
    for (int32_t policy : {GENERAL_CACHE_FIFO, GENERAL_CACHE_LFU})
        qv_test::run_fault_loop([policy] { return init_general_cache(5, 100, policy); }, free_general_cache);
}

// A model of the cache for FIFO and LRU with distinct times: the victim is the oldest
// insertion (FIFO) or the oldest use (LRU).
TEST(GeneralCache, RandomRunsMatchAModel)
{
    // In each step the model works out the answer first and the cache is compared with it, so the
    // first difference stops the run and names its step.
    for (int32_t policy : {GENERAL_CACHE_FIFO, GENERAL_CACHE_LRU}) {
        SCOPED_TRACE(policy);
        // order holds the tick of the insertion and, under LRU, of the latest use; the entry with
        // the smallest one is the next victim.
        struct Entry {
            std::string data;
            uint64_t order;
        };
        std::map<std::string, Entry> model;
        // There are 14 possible keys for 8 entries, and a block takes up to 14 bytes (k13 with 11
        // bytes of data) out of 60, so both limits can be reached.
        const int32_t max_entries = 8, max_bytes = 60;
        int64_t used = 0;
        uint64_t tick = 0;
        CachePtr cache = make_cache(max_entries, max_bytes, policy);
        // The seed is fixed for each policy, so a failing step can be reached again by running the
        // test once more.
        std::mt19937 random(policy + 7);
        for (int step = 0; step < 3000; step++) {
            const std::string key = "k" + std::to_string(random() % 14);
            // Moves once in each step, as fake_seconds does in the one get() or put() of the step,
            // so the model and the cache put the uses in the same order.
            tick++;
            if (random() % 3 == 0) {
                auto it = model.find(key);
                ASSERT_EQ(get(cache.get(), key), it == model.end() ? "<absent>" : it->second.data) << step;
                // Only LRU counts a read as a use; under FIFO the order remains that of the
                // insertions.
                if (it != model.end() && policy == GENERAL_CACHE_LRU)
                    it->second.order = tick;
                continue;
            }
            // Gives 0 to 11 equal letters, so empty blocks occur too. The letter changes from step
            // to step, which makes old data show up.
            const std::string data(random() % 12, char('a' + step % 26));
            const int64_t size = int64_t(key.size() + data.size());
            int want = GENERAL_CACHE_STORED;
            auto it = model.find(key);
            // FIFO replaces in place: only the difference of the data sizes is added, the order
            // stays, and no limit is checked, so used may go past max_bytes here.
            if (it != model.end() && policy == GENERAL_CACHE_FIFO) {
                used += int64_t(data.size()) - int64_t(it->second.data.size());
                it->second.data = data;
                ASSERT_EQ(put(cache.get(), key, data), GENERAL_CACHE_REPLACED) << step;
                continue;
            }
            // Under LRU the old block is taken out first. It then neither counts towards the
            // limits nor can be picked as the victim of its own replacement.
            if (it != model.end()) {
                used -= int64_t(key.size() + it->second.data.size());
                model.erase(it);
                want = GENERAL_CACHE_REPLACED;
            }
            bool stored = true;
            // A plain test and not a loop, because the cache gives up one block per put even if
            // more room is needed.
            if (used + size > max_bytes || int32_t(model.size()) >= max_entries) {
                if (model.empty()) {
                    stored = false;
                    want = GENERAL_CACHE_STORED;
                } else {
                    // No two entries share an order, since a tick is given to one entry at most,
                    // so the smallest one is unique and the victim is certain.
                    auto victim = model.begin();
                    for (auto m = model.begin(); m != model.end(); ++m)
                        if (m->second.order < victim->second.order)
                            victim = m;
                    used -= int64_t(victim->first.size() + victim->second.data.size());
                    model.erase(victim);
                    // A put that replaces a key and also pushes out another block still answers
                    // REPLACED.
                    if (want != GENERAL_CACHE_REPLACED)
                        want = GENERAL_CACHE_EVICTED;
                }
            }
            if (stored) {
                model[key] = {data, tick};
                used += size;
            }
            ASSERT_EQ(put(cache.get(), key, data), want) << step;
            ASSERT_EQ(cache->entries, int32_t(model.size())) << step;
            ASSERT_EQ(cache->used_bytes, used) << step;
        }
    }
}
