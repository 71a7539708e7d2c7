// The registry of alphabet kinds read from many threads at once: rows are added at start-up
// (the environment below, as a program's main does) and looked up afterwards without a lock.
#include "zade/alph_o.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "zade/hash_alph.h"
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
