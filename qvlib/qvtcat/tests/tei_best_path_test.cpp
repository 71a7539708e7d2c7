#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtcat/tei/tei.h"
#include "qvtcat/tei/tei_fso.h"
#include "qvtcat/tests/tei_test_support.h"
#include "qvtest/qv_test_support.h"

namespace {

using tei_test::Lattice;
using tei_test::Scratch;

std::vector<uint32_t> best(tei *t, Scratch &s)
{
    dl_tab *out = init_dl_tab(4);
    uint32_t n = find_best_path_tei(out, t, &s.e);
    std::vector<uint32_t> path;
    for (uint32_t i = 0; i < n; i++)
        path.push_back(static_cast<uint32_t>(get_at_dl_tab(out, i)));
    free_dl_tab(out);
    return path;
}

std::vector<uint32_t> active(const tei *t)
{
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < t->nb_items; i++)
        if (get_item_tei(t, i)->active != 0)
            out.push_back(i);
    return out;
}

// Live transitions reachable through the per-state lists, which must match the count.
int32_t listed_transitions(const Lattice &l)
{
    return static_cast<int32_t>(l.arcs().size());
}

TEST(TeiBestPath, EmptyLatticeHasAnEmptyPath)
{
    Lattice l;
    Scratch s;
    EXPECT_EQ(best(l.t, s), std::vector<uint32_t>{});
    EXPECT_EQ(best_path_tei(l.t, &s.e), 1);
    // One state and no transition: still length 0.
    l.t->graph_fso->slots.addState(l.t->graph_fso);
    EXPECT_EQ(best(l.t, s), std::vector<uint32_t>{});
}

TEST(TeiBestPath, HeaviestItemsWin)
{
    Lattice l;
    Scratch s;
    l.add(0, 1, 10, 1);
    uint32_t b = l.add(0, 1, 11, 5);
    uint32_t c = l.add(1, 2, 12, 1);
    l.add(1, 2, 13, -1);
    EXPECT_EQ(best(l.t, s), (std::vector<uint32_t>{b, c}));
}

// Whatever allocation the search is refused, it gives the best path or none, never one read
// from what an earlier lattice left in the lent tables.
TEST(TeiBestPath, RefusedSearchGivesThePathOrNone)
{
    Lattice l;
    Scratch s;
    for (uint32_t w = 0; w < 6; w++) {
        l.add(w, w + 1, 10 + w, 1);
        l.add(w, w + 1, 20 + w, 2);   // other winners than below
    }
    ASSERT_EQ(best(l.t, s).size(), 6u);
    clear_tei(l.t);
    uint32_t a = l.add(0, 1, 10, 1);
    uint32_t b = l.add(1, 2, 11, 1);
    const std::vector<uint32_t> expected{a, b};
    for (uint64_t n = 1;; n++) {
        SCOPED_TRACE(n);
        std::vector<uint32_t> got;
        bool failed = false;
        {
            qv_test::FailNthAllocation refuse(n);
            dl_tab *out = init_dl_tab(4);
            if (out != nullptr) {
                uint32_t k = find_best_path_tei(out, l.t, &s.e);
                for (uint32_t i = 0; i < k; i++)
                    got.push_back(static_cast<uint32_t>(get_at_dl_tab(out, i)));
                free_dl_tab(out);
            }
            failed = qv_test::failed_calls() > 0;
        }
        if (failed)
            EXPECT_TRUE(got.empty() || got == expected);
        else {
            EXPECT_EQ(got, expected);
            break;
        }
    }
}

TEST(TeiBestPath, TiesGoToTheTransitionExaminedFirst)
{
    {
        // Two parallel items of one weight: the one added first.
        Lattice l;
        Scratch s;
        uint32_t a = l.add(0, 1, 10, 2);
        l.add(0, 1, 11, 2);
        EXPECT_EQ(best(l.t, s), std::vector<uint32_t>{a});
    }
    {
        // 0-1-2 and 0-2 weigh 2 each; state 0 comes first in topological order.
        Lattice l;
        Scratch s;
        l.add(0, 1, 10, 1);
        uint32_t c = l.add(0, 2, 11, 2);
        l.add(1, 2, 12, 1);
        EXPECT_EQ(best(l.t, s), std::vector<uint32_t>{c});
    }
}

TEST(TeiBestPath, ItemLessTransitionsAddNoWeight)
{
    Lattice l;
    Scratch s;
    uint32_t a = l.add(0, 1, 10, 1);
    add_trans_for_item_fso(l.t, 1, QV_NONE, 2, 99);
    EXPECT_EQ(best(l.t, s), (std::vector<uint32_t>{a, QV_NONE}));
    // An item of weight 1 straight to state 2 ties with the path through the bare
    // transition, and wins as the one found first; any weight on it would make it lose.
    uint32_t d = l.add(0, 2, 11, 1);
    EXPECT_EQ(best(l.t, s), std::vector<uint32_t>{d});
    // The pruning passes skip the path's bare entry.
    disable_item_tei(l.t, d);
    EXPECT_EQ(best_path_tei(l.t, &s.e), 1);
    EXPECT_EQ(active(l.t), std::vector<uint32_t>{a});
}

TEST(TeiBestPath, PathEndsAtTheLastStateInTopologicalOrder)
{
    // The depth-first sort finishes 3 first (its transition comes first), so 3 sorts last:
    // the path ends there, though 0-1-2 weighs more and 3 is not final.
    Lattice l;
    Scratch s;
    uint32_t c = l.add(0, 3, 10, 1);
    l.add(0, 1, 11, 5);
    l.add(1, 2, 12, 5);
    l.t->graph_fso->slots.setStateType(l.t->graph_fso, 2, FSO_FINAL);
    EXPECT_EQ(best(l.t, s), std::vector<uint32_t>{c});
}

// One word w with tags t1 (on the path) and t2 excluding each other, and two more tags
// t3 and t4, excluded from each other and both off the path.
struct Tagged {
    Lattice l;
    Scratch s;
    uint32_t w, t1, t2, t3, t4;
    explicit Tagged(bool t3_t4_depend_on_t1)
    {
        w = l.add(0, 1, 10, 1);
        t1 = l.add(0, 1, 11, 3);
        t2 = l.add(0, 1, 12, 2);
        t3 = l.add(0, 1, 13, 1);
        t4 = l.add(0, 1, 14, 1);
        add_rel_tei(l.t, TEI_REL_POS, w, t1);
        add_rel_tei(l.t, TEI_REL_POS, w, t2);
        add_rel_tei(l.t, TEI_REL_EXCLUDE, t1, t2);
        add_rel_tei(l.t, TEI_REL_EXCLUDE, t3, t4);
        if (t3_t4_depend_on_t1) {
            add_rel_tei(l.t, TEI_REL_DEP, t3, t1);
            add_rel_tei(l.t, TEI_REL_DEP, t4, t1);
        }
    }
};

TEST(TeiBestPath, ExcludedTagsOffThePathGo)
{
    Tagged g(true);
    EXPECT_EQ(best_path_tei(g.l.t, &g.s.e), 1);
    // t2 loses against t1; t3 and t4 exclude only each other and hang on t1, so they stay;
    // w reaches t1.
    EXPECT_EQ(active(g.l.t), (std::vector<uint32_t>{g.w, g.t1, g.t3, g.t4}));
    EXPECT_EQ(g.l.t->graph->nb_trans, 4);
    EXPECT_EQ(listed_transitions(g.l), 4);
}

TEST(TeiBestPath, UnconnectedItemsGoAndDisabledOnesAreLeftAlone)
{
    Tagged g(false);
    EXPECT_EQ(best_path_tei(g.l.t, &g.s.e), 1);
    EXPECT_EQ(active(g.l.t), (std::vector<uint32_t>{g.w, g.t1}));
    EXPECT_EQ(g.l.t->graph->nb_trans, 2);
    EXPECT_EQ(listed_transitions(g.l), 2);
    // Running the passes again over the pruned lattice changes nothing.
    EXPECT_EQ(best_path_tei(g.l.t, &g.s.e), 1);
    EXPECT_EQ(active(g.l.t), (std::vector<uint32_t>{g.w, g.t1}));
    EXPECT_EQ(g.l.t->graph->nb_trans, 2);
    EXPECT_EQ(listed_transitions(g.l), 2);
}

TEST(TeiBestPath, ExclusionWorksInBothDirections)
{
    Lattice l;
    Scratch s;
    uint32_t low = l.add(0, 1, 10, 1);
    uint32_t high = l.add(0, 1, 11, 4);
    add_rel_tei(l.t, TEI_REL_EXCLUDE, high, low);   // the path's item as source
    dl_tab *path = init_dl_tab(2);
    set_at_dl_tab(path, 0, static_cast<int32_t>(high));
    remove_mutually_exclusive_pos_tei(l.t, 1, path);
    EXPECT_EQ(active(l.t), std::vector<uint32_t>{high});
    free_dl_tab(path);
}

// Chains added against their direction of spread, a relation into the kept set from outside
// it, and an exclusion: only chains of non-exclusion relations through the path keep items.
TEST(TeiBestPath, UnconnectedPassFollowsChainsInAnyOrder)
{
    Lattice l;
    uint32_t p = l.add(0, 1, 10, 1);
    std::vector<uint32_t> up, down;   // up[i] reaches the path, down[i] is reached from it
    for (uint32_t i = 0; i < 4; i++) {
        up.push_back(l.add(0, 1, 20 + i, 0));
        down.push_back(l.add(0, 1, 30 + i, 0));
    }
    uint32_t outsider = l.add(0, 1, 40, 0);
    uint32_t excluded = l.add(0, 1, 41, 0);
    for (uint32_t i = 3; i > 0; i--)
        add_rel_tei(l.t, TEI_REL_DEP, up[i], up[i - 1]);
    add_rel_tei(l.t, TEI_REL_DEP, up[0], p);
    for (uint32_t i = 3; i > 0; i--)
        add_rel_tei(l.t, TEI_REL_ROOT, down[i - 1], down[i]);
    add_rel_tei(l.t, TEI_REL_ROOT, p, down[0]);
    add_rel_tei(l.t, TEI_REL_FACT, outsider, down[3]);   // into the reached set only
    add_rel_tei(l.t, TEI_REL_EXCLUDE, excluded, p);
    dl_tab *path = init_dl_tab(2);
    set_at_dl_tab(path, 0, static_cast<int32_t>(p));
    remove_non_connected_items_tei(l.t, 1, path);
    free_dl_tab(path);
    std::vector<uint32_t> kept{p};
    for (uint32_t i = 0; i < 4; i++) {
        kept.push_back(up[i]);
        kept.push_back(down[i]);
    }
    EXPECT_EQ(active(l.t), kept);
    EXPECT_EQ(get_item_tei(l.t, outsider)->active, 0u);
    EXPECT_EQ(get_item_tei(l.t, excluded)->active, 0u);
}

// The lists of every item and state agree with the live count whatever allocation fails.
TEST(TeiBestPath, RefusedAllocationsLeaveAConsistentLattice)
{
    for (uint64_t n = 1;; n++) {
        SCOPED_TRACE(n);
        bool failed = false;
        auto s = std::make_unique<Scratch>();
        std::unique_ptr<Lattice> l;
        {
            qv_test::FailNthAllocation refuse(n);
            l = std::make_unique<Lattice>();
            if (l->t != nullptr) {
                for (uint32_t w = 0; w < 4; w++) {
                    uint32_t a = l->add(w, w + 1, 10 + w, 1);
                    uint32_t b = l->add(w, w + 1, 20 + w, 2);
                    if (b < l->t->nb_items && a < l->t->nb_items) {
                        add_rel_tei(l->t, TEI_REL_POS, a, b);
                        add_rel_tei(l->t, TEI_REL_EXCLUDE, b, a);
                    }
                    add_trans_for_item_fso(l->t, w + 1, QV_NONE, w + 6, 0);
                }
                best_path_tei(l->t, &s->e);
            }
            failed = refuse.failed();
        }
        if (l->t != nullptr) {
            EXPECT_EQ(listed_transitions(*l), l->t->graph->nb_trans);
        }
        l.reset();
        if (!failed)
            break;
    }
}

}  // namespace
