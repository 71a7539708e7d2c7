// The registry of alphabet kinds read from many threads at once: rows are added at start-up
// (the environment below, as a program's main does) and looked up afterwards without a lock.
#include "zade/alph_o.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "qvstd/qv_defs.h"
#include "zade/hash_alph.h"
#include "zade/hash_string.h"
#include "zade/zade_kinds.h"

namespace {

class RegisteredKinds : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_EQ(register_zade_kinds(), 1); }
};
::testing::Environment *const registered_kinds = ::testing::AddGlobalTestEnvironment(new RegisteredKinds);

constexpr int kThreads = 4;

}  // namespace

TEST(AlphOKindsThreads, LookupsAfterStartUpAgreeInEveryThread)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++) {
        threads.emplace_back([]() {
            for (int round = 0; round < 1000; round++) {
                const alph_o_kind *kind = find_alph_o_kind(ALPH_STATIC_HASH_STRING);
                ASSERT_NE(kind, nullptr);
                EXPECT_EQ(kind->reader, read_alph_o_static_hash_string);
                EXPECT_EQ(find_alph_o_kind(ALPH_CHAR), nullptr);
                size_t readable = 0;
                for (const alph_o_kind &row : alph_o_kinds())
                    readable += row.reader != nullptr ? 1 : 0;
                EXPECT_EQ(readable, 2u);
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
}

// Engines on several threads take and give back uses of one model's alphabet and of shells
// over one table: every use comes back, and the holder's last release frees (the sanitizers
// check both).
TEST(AlphOUsesThreads, UsesTakenAndGivenBackAtOnceLeaveTheHoldersUse)
{
    hash_string *table = init_hash_string(16, 0);
    ASSERT_NE(table, nullptr);
    add_elt_hash_string(table, "word", 0);
    alph_o *shared = hash_string_to_alph_o(table);
    ASSERT_NE(shared, nullptr);
    const uint32_t letter = inString_alph_o(shared, "word", nullptr);
    ASSERT_NE(letter, QV_NONE);
    add_count_alph_o(shared);   // the model's own use
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++) {
        threads.emplace_back([shared, table, letter]() {
            for (int round = 0; round < 2000; round++) {
                add_count_alph_o(shared);
                alph_o *shell = hash_string_to_alph_o(table);   // a use of the table
                EXPECT_EQ(inString_alph_o(shared, "word", nullptr), letter);
                rm_alph_o(shell, 0);
                rm_alph_o(shared, 0);
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(shared->count, 1u);
    EXPECT_EQ(table->count, 1u);
    rm_alph_o(shared, 0);
}
