/*
 * Races eight threads to the first use of the shared predef registry and checks that they all get
 * the same one, with "int" already registered under id 1.
 */
#include "qvkowa/pli/pli_c_predef.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

TEST(PliCPredefThread, FirstUseFromManyThreadsMakesOneRegistry)
{
    // Drop any registry left by an earlier test, or the threads would only find an existing one.
    delete_pli_c_predef_repository();
    std::vector<pli_c_predef *> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); i++)
        threads.emplace_back([&seen, i] {
            seen[i] = get_static_pli_c_predef();
            // Readers share the registry once it exists.
            EXPECT_EQ(get_type_id_pli_c_predef(nullptr, nullptr, "int", seen[i]), 1u);
        });
    for (std::thread &t : threads)
        t.join();
    ASSERT_NE(seen[0], nullptr);
    for (pli_c_predef *registry : seen)
        EXPECT_EQ(registry, seen[0]);
    EXPECT_EQ(delete_pli_c_predef_repository(), 1);
}

}  // namespace
