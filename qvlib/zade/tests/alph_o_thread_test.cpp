// The table of alphabet kind readers under concurrent registration and lookup: libraries
// may register their kinds from whichever thread starts them.
#include "zade/alph_o.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

alph_o *read_nothing(FILE *)
{
    return nullptr;
}

constexpr uint32_t kFirstTag = 900000;
constexpr uint32_t kThreads = 4;
constexpr uint32_t kKindsPerThread = 4;

}  // namespace

TEST(AlphOKindsThreads, ConcurrentRegistrationsAndLookupsAgree)
{
    std::vector<std::thread> threads;
    for (uint32_t t = 0; t < kThreads; t++) {
        threads.emplace_back([t]() {
            for (uint32_t i = 0; i < kKindsPerThread; i++) {
                const uint32_t tag = kFirstTag + t * kKindsPerThread + i;
                EXPECT_EQ(register_alph_o_kind(tag, "threaded", read_nothing), 1);
                const alph_o_kind *kind = find_alph_o_kind(tag);
                ASSERT_NE(kind, nullptr);
                EXPECT_EQ(kind->tag, tag);
            }
            for (int round = 0; round < 1000; round++) {
                EXPECT_NE(find_alph_o_kind(ALPH_HASH_STRING), nullptr);
                find_alph_o_kind(kFirstTag + (round % (kThreads * kKindsPerThread)));
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    for (uint32_t tag = kFirstTag; tag < kFirstTag + kThreads * kKindsPerThread; tag++) {
        const alph_o_kind *kind = find_alph_o_kind(tag);
        ASSERT_NE(kind, nullptr) << tag;
        EXPECT_EQ(kind->reader, read_nothing);
    }
}
