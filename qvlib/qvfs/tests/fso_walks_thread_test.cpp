// The generic walks over one loaded automaton from several threads at once, each with its
// own tables and its own scratch pool: they keep no state between or across calls.
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "qvfs/alph/alph_kinds.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_checks.h"
#include "qvfs/algo/fso_engine.h"
#include "qvfs/algo/fso_traversal.h"
#include "qvfs/algo/fso_weights.h"
#include "qvstd/dl_tab.h"
#include "zade/alph_o.h"

namespace {

// The results of one run, copied out of the tables so that they outlive them and can be compared
// across threads.
struct Answers {
    uint32_t depth = 0;
    std::vector<int32_t> ranks;
    std::vector<int32_t> cards;
    uint32_t fewest = 0;
    bool pool_ok = false;
};

Answers walk(fso *f)
{
    Answers out;
    dl_tab *rank = init_dl_tab(1), *order = init_dl_tab(1), *cards = init_dl_tab(1);
    out.depth = depth_fso(nullptr, f);
    uint32_t count = 0;
    topo_sort_fso(rank, order, f, &count, 0);
    // The first nb_states entries are the ones that belong to states, and they are copied before
    // the table is freed.
    out.ranks.assign(rank->values, rank->values + f->nb_states);
    state_card_fso(cards, f);
    out.cards.assign(cards->values, cards->values + f->nb_states);
    out.fewest = min_cost_path_fso(f, '7', 0);
    free_dl_tab(rank);
    free_dl_tab(order);
    free_dl_tab(cards);
    // A pool of this thread's own, over an alphabet of its own: use counts are not shared
    // between threads.
    alph_o *bytes = get_alp_ascii_alph_o(0);
    add_count_alph_o(bytes);
    fso_engine *e = init_fso_engine();
    alph_o *alphabets[] = {bytes};
    fso *scratch = get_fso_fso_engine(e, 1, alphabets);
    void *t = get_transX_fso_engine(e, f);
    out.pool_ok = scratch != nullptr && t != nullptr && f->slots.firstTransX(f, t, 0) != nullptr;
    release_transX_fso_engine(e, t);
    release_fso_fso_engine(e, scratch);
    // After the release the pool must hand out the same scratch automaton again instead of making
    // another.
    out.pool_ok = out.pool_ok && get_fso_fso_engine(e, 1, alphabets) == scratch;
    rm_fso_engine(e, 0);
    rm_alph_o(bytes, 0);
    return out;
}

}   // namespace

TEST(FsoWalksThreads, ReadersShareOneAutomaton)
{
    at_l13 *a = init_at_l13(0);
    add_state_atl13(a);
    // 7919 shares no factor with 1000, so the 300 numbers are distinct and scattered: 0, 919, 838
    // and so on.
    for (int i = 0; i < 300; i++)
        add_path_tree_atl13(a, 0, ("w" + std::to_string(i * 7919 % 1000)).c_str(), 5);
    fso *f = at_l13_to_fsobject(a);
    // Computed before any thread starts, as the reference for all four readers.
    const Answers want = walk(f);
    // Integers rather than bools: a vector of bools packs several flags into one byte, and threads
    // writing neighbouring flags would race.
    std::vector<int> ok(4, 0);
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; t++)
        readers.emplace_back([&, t] {
            const Answers got = walk(f);
            ok[t] = got.depth == want.depth && got.ranks == want.ranks && got.cards == want.cards &&
                            got.fewest == want.fewest && got.pool_ok
                        ? 1
                        : 0;
        });
    // The flags may be read only after all readers have been joined.
    for (std::thread &r : readers)
        r.join();
    EXPECT_EQ(ok, std::vector<int>(4, 1));
    // The comparison leaves out the reference's own pool flag, so it is checked here.
    EXPECT_TRUE(want.pool_ok);
    free_fso_surface(&f);
    free_at_l13(a);
}
