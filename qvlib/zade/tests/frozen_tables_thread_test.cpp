// Frozen tables are shared between threads without locks: many readers walk the same
// frozen string table, its relocated image and frozen freezable tables at once.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "qvstd/d_string.h"
#include "qvstd/mem_image.h"
#include "qvstd/qv_defs.h"
#include "zade/g_hash_long.h"
#include "zade/g_hash_string.h"
#include "zade/hash_string.h"
#include "zade/static_hash_string.h"
#include "zade/static_hash_string_io.h"

namespace {

// Checks that tables, once frozen, give right answers to eight threads reading them at the same
// time. Each test builds and freezes its tables on the main thread, hands a reader lambda to
// run_readers, and releases the tables only after that call has joined every thread. The lambdas
// share the tables alone: they count mismatches in a local variable and return the count, which
// the main thread expects to total 0.
constexpr uint32_t kKeys = 2000;
constexpr int kThreads = 8;

std::string key_of(uint32_t i)
{
    return "key" + std::to_string(i);
}

// Runs body(thread index) on kThreads threads started together; the failures they counted.
template <typename Body>
int run_readers(Body body)
{
    // Both atomics are captured by reference and outlive the threads, which are joined before this
    // function returns.
    std::atomic<int> failures{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++)
        threads.emplace_back([&, t] {
            // Waiting here until all threads exist makes the bodies overlap; otherwise early
            // threads could finish before later ones start.
            while (!go.load())
                std::this_thread::yield();
            failures += body(t);
        });
    go = true;
    for (std::thread &thread : threads)
        thread.join();
    return failures.load();
}

}  // namespace

TEST(FrozenTablesThreads, ManyReadersShareOneFrozenStringTable)
{
    hash_string *source = init_hash_string(100, 0);
    set_id_mapping_hash_string(source);
    // Each key's info equals its position, so the same i serves the lookup by key and the lookup
    // of the nth key.
    for (uint32_t i = 0; i < kKeys; i++)
        add_elt_hash_string(source, key_of(i).c_str(), i);
    static_hash_string *frozen = hash_string_to_static_hash_string(source);
    // The source goes before any lookup, so the frozen table must stand on its own data.
    free_hash_string(source);
    ASSERT_NE(frozen, nullptr);

    const uint64_t size = mem_static_hash_string(frozen);
    // Rounds up to whole 8-byte words, so 17 bytes take 3 words. The relocated table lives in this
    // vector's memory, which must last until the table is released.
    std::vector<uint64_t> block((size + 7) / 8, 0);
    serialize_static_hash_string(block.data(), frozen);
    const image_extent extent =
        image_extent_of(block.data(), block.size() * 8, reinterpret_cast<uintptr_t>(block.data()), nullptr);
    static_hash_string *relocated =
        offset_pointers_static_hash_string(reinterpret_cast<static_hash_string *>(block.data()), &extent);
    ASSERT_NE(relocated, nullptr);

    int failures = run_readers([&](int t) {
        int bad = 0;
        d_string *text = init_d_string(16);   // each reader its own destination
        // Starting at t with step 3, threads 0, 3 and 6 walk the same keys, so the readers overlap
        // while together they cover all 2000.
        for (uint32_t i = static_cast<uint32_t>(t); i < kKeys; i += 3) {
            const std::string key = key_of(i);
            for (const static_hash_string *table : {frozen, relocated}) {
                bad += get_info_static_hash_string(key.c_str(), table) != i;
                // Adds at most 1 per key and table; the text is compared only when the call
                // returned 0.
                bad += get_nth_key_static_hash_string(text, i, table) != 0 || key != get_buff_d_string(text);
            }
        }
        bad += get_info_static_hash_string("absent", frozen) != QV_NONE;
        free_d_string(text);
        return bad;
    });
    EXPECT_EQ(failures, 0);
    rm_static_hash_string(relocated, -1);
    rm_static_hash_string(frozen, 0);
}

TEST(FrozenTablesThreads, ManyReadersShareFrozenFreezableTables)
{
    g_hash_string *strings = init_g_hash_string(100, 0);
    g_hash_long *numbers = init_g_hash_long(100);
    for (uint32_t i = 0; i < kKeys; i++) {
        add_elt_g_hash_string(strings, key_of(i).c_str(), i);
        add_elt_g_hash_long(numbers, static_cast<int32_t>(i) * 7, i);
    }
    ASSERT_EQ(freeze_g_hash_string(strings), 1);
    ASSERT_EQ(freeze_g_hash_long(numbers), 1);
    int failures = run_readers([&](int t) {
        int bad = 0;
        // With step 2, four threads read the even keys and four the odd ones.
        for (uint32_t i = static_cast<uint32_t>(t); i < kKeys; i += 2) {
            bad += get_info_g_hash_string(key_of(i).c_str(), strings) != i;
            bad += get_info_g_hash_long(static_cast<int32_t>(i) * 7, numbers) != i;
        }
        return bad;
    });
    EXPECT_EQ(failures, 0);
    rm_g_hash_string(strings, 0);
    rm_g_hash_long(numbers, 0);
}
