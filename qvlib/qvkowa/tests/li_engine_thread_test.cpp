#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "qvkowa/li/li_engine.h"
#include "qvkowa/ti/ti.h"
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
            const auto tag = static_cast<uint32_t>(slot + 1);
            set_threadid_li_engine(e, tag);
            for (int i = 0; i < 50; i++) {
                pli_prog_env *env = next_prog_trigset_match_result(e->match_a);
                ok[slot] += env != nullptr;
            }
            // Each thread's lattice and coreference map: items over 0-2 all end together.
            for (uint32_t i = 0; i < 3; i++) {
                ti_item *item = get_ti_item(e->lattice);
                item->label = 1;
                item->start = i == 2 ? 0 : 1;
                item->end = 2;
                add_item_ti(e->lattice, item);
                add_elt_hash_long(e->coref, static_cast<int32_t>(item->id), item->id);
            }
            update_coref_map_for_associated_items_ti(1, 2, e->lattice, e);
            ok[slot] += get_info_hash_long(0, e->coref) == 2;
            clear_trigset_match_result(e->match_a);
            clear_li_engine(e);
            ok[slot] += nb_elt_hash_long(e->coref) == 0;
            rm_li_engine(e, nullptr, tag);
        }
    };
    std::thread first(work, 0), second(work, 1);
    first.join();
    second.join();
    EXPECT_EQ(ok[0], 3 * 52);
    EXPECT_EQ(ok[1], 3 * 52);
}

}  // namespace
