/*
 * Two threads each create, tag, fill, clear and release three engines in turn. Each counts its
 * passed checks in its own slot, and the main thread reads the slots after joining both.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "qvkowa/li/li_engine.h"
#include "zade/hash_long.h"

namespace {

// One engine per thread: creating, tagging, using and releasing engines side by side
// touches no state they share (TSan watches).
TEST(LiEngineThreads, EnginesOfTwoThreadsLiveSideBySide)
{
    std::vector<int> ok(2, 0);
    auto work = [&](int slot) {
        for (int round = 0; round < 3; round++) {
            li_engine *e = init_li_engine();
            if (e == nullptr)
                return;
            // Tags are 1 and 2, so they differ from the owner 0 of a new engine; the release below
            // must pass the same tag.
            const auto tag = static_cast<uint32_t>(slot + 1);
            set_threadid_li_engine(e, tag);
            for (int i = 0; i < 50; i++) {
                pli_prog_env *env = next_prog_trigset_match_result(e->match_a);
                ok[slot] += env != nullptr;
                add_elt_hash_long(e->coref, i, static_cast<uint32_t>(i));
            }
            clear_trigset_match_result(e->match_a);
            clear_li_engine(e);
            ok[slot] += nb_elt_hash_long(e->coref) == 0;
            rm_li_engine(e, nullptr, tag);
        }
    };
    std::thread first(work, 0), second(work, 1);
    first.join();
    second.join();
    // A round counts 50 records and one emptied map, 51 in all. A failed creation ends the thread
    // early and leaves its total short.
    EXPECT_EQ(ok[0], 3 * 51);
    EXPECT_EQ(ok[1], 3 * 51);
}

}  // namespace
