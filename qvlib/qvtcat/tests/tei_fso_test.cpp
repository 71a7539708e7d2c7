#include "qvtcat/tei/tei_fso.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "qvfs/algo/fso_grep.h"
#include "qvfs/algo/fso_paths.h"
#include "qvfs/algo/fso_traversal.h"
#include "qvfs/alph/alph_kinds.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/props.h"
#include "qvfs/repr/at_l44.h"
#include "qvfs/repr/at_l44_fso.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "zade/alph_o.h"

namespace {

using Arc = std::tuple<uint32_t, uint32_t, uint32_t, uint32_t>;   // from, label0, label1, to

// An automaton with its view, released together.
struct Graph {
    tei_fso *a = init_tei_fso();
    fso *view = nullptr;

    explicit Graph(uint32_t states)
    {
        a->count = 1;   // the holder's use
        view = tei_fso_to_fsobject(a);
        for (uint32_t s = 0; s < states; s++)
            view->slots.addState(view);
    }
    ~Graph()
    {
        view->slots.rmO(view, 0);
        rm_tei_fso(a, 0);
    }
    Graph(const Graph &) = delete;
    Graph &operator=(const Graph &) = delete;

    uint32_t field(uint32_t t, tei_fso_field f) const
    {
        return static_cast<uint32_t>(get_at_dl_tab(a->trans_table, t + f));
    }
    uint32_t first(uint32_t s) const { return static_cast<uint32_t>(get_at_dl_tab(a->first_trans, s)); }
    uint32_t last(uint32_t s) const { return static_cast<uint32_t>(get_at_dl_tab(a->last_trans, s)); }
    // The transitions of s as the view walks them.
    std::vector<Arc> arcs(uint32_t s) const
    {
        std::vector<Arc> out;
        fso_trans_iterator it(view);
        for (void *t = it.first(s); t != nullptr; t = it.next()) {
            uint32_t labels[2];
            view->slots.labelsX(view, labels, t);
            EXPECT_EQ(view->slots.labelX(view, t, 1), labels[1]);
            out.emplace_back(s, labels[0], labels[1], view->slots.arrStateX(view, t));
        }
        return out;
    }
    // The same list walked backwards through the previous links.
    std::vector<uint32_t> backwards(uint32_t s) const
    {
        std::vector<uint32_t> out;
        for (uint32_t t = last(s); t != QV_NONE; t = field(t, TEI_FSO_PREV))
            out.push_back(t);
        return out;
    }
};

TEST(TeiFso, NewAutomatonAndItsView)
{
    Graph g(0);
    EXPECT_EQ(g.a->dimension, 2u);
    EXPECT_EQ(g.a->record_width, 6u);
    EXPECT_EQ(g.a->properties->dim, 2u);
    EXPECT_EQ(g.a->count, 2u);   // the holder and the view
    EXPECT_EQ(g.view->type, FSO_TEI);
    EXPECT_EQ(tei_fso_of_fsobject(g.view), g.a);
    EXPECT_EQ(g.view->slots.spaceDim(g.view), 2u);
    EXPECT_EQ(g.view->slots.sizeTransX(g.view), 4u);
    EXPECT_EQ(g.view->slots.props(g.view), g.a->properties);
    // Slots the lattice never needs keep the generic empty default.
    EXPECT_EQ(g.view->slots.deleteTransX, nullptr);
    EXPECT_EQ(g.view->slots.write, nullptr);
}

TEST(TeiFso, TransitionsKeepTheirOrderAndLinks)
{
    Graph g(3);
    EXPECT_EQ(g.view->nb_states, 3u);
    EXPECT_EQ(g.arcs(0), std::vector<Arc>{});   // no transition: none from firstTransX
    EXPECT_EQ(add_trans_tei_fso(g.a, 0, 7, 0, 1), 0u);
    EXPECT_EQ(add_trans_tei_fso(g.a, 1, 8, 1, 2), 6u);
    EXPECT_EQ(add_trans_tei_fso(g.a, 0, 9, QV_NONE, 2), 12u);
    EXPECT_EQ(g.a->nb_trans, 3);
    EXPECT_EQ(g.a->next_free, 18u);
    EXPECT_EQ(g.arcs(0), (std::vector<Arc>{{0, 7, 0, 1}, {0, 9, QV_NONE, 2}}));
    EXPECT_EQ(g.arcs(1), (std::vector<Arc>{{1, 8, 1, 2}}));
    EXPECT_EQ(g.backwards(0), (std::vector<uint32_t>{12, 0}));
    // Past the last state there is nothing, not a stale table entry.
    EXPECT_EQ(g.arcs(7), std::vector<Arc>{});
    // State types live in the automaton's table.
    g.view->slots.setStateType(g.view, 2, FSO_FINAL);
    EXPECT_EQ(g.view->slots.stateType(g.view, 2), FSO_FINAL);
    EXPECT_EQ(g.view->slots.stateType(g.view, 1), 0);
}

TEST(TeiFso, DeletingUnlinksAndLeavesTheRecord)
{
    {
        // The only transition of a state.
        Graph g(2);
        uint32_t t = add_trans_tei_fso(g.a, 0, 7, 3, 1);
        EXPECT_EQ(delete_trans_tei_fso(g.a, t), 1);
        EXPECT_EQ(g.first(0), QV_NONE);
        EXPECT_EQ(g.last(0), QV_NONE);
        EXPECT_EQ(g.a->nb_trans, 0);
        EXPECT_EQ(g.field(t, TEI_FSO_LABEL0), 7u);
        EXPECT_EQ(g.field(t, TEI_FSO_LABEL1), 3u);
        EXPECT_EQ(g.field(t, TEI_FSO_ARRIVAL), 1u);
        EXPECT_EQ(g.arcs(0), std::vector<Arc>{});
    }
    // The first, middle or last of three: the others stay linked both ways.
    for (uint32_t victim = 0; victim < 3; victim++) {
        Graph g(2);
        uint32_t ids[3];
        for (uint32_t i = 0; i < 3; i++)
            ids[i] = add_trans_tei_fso(g.a, 0, 10 + i, i, 1);
        EXPECT_EQ(delete_trans_tei_fso(g.a, ids[victim]), 1);
        std::vector<Arc> forward;
        std::vector<uint32_t> backward;
        for (uint32_t i = 0; i < 3; i++)
            if (i != victim)
                forward.emplace_back(0, 10 + i, i, 1);
        for (uint32_t i = 3; i-- > 0;)
            if (i != victim)
                backward.push_back(ids[i]);
        EXPECT_EQ(g.arcs(0), forward) << victim;
        EXPECT_EQ(g.backwards(0), backward) << victim;
        EXPECT_EQ(g.a->nb_trans, 2);
    }
}

TEST(TeiFso, DeletingTwiceChangesNothingMore)
{
    Graph g(2);
    uint32_t a = add_trans_tei_fso(g.a, 0, 1, 0, 1);
    uint32_t b = add_trans_tei_fso(g.a, 0, 2, 1, 1);
    uint32_t c = add_trans_tei_fso(g.a, 0, 3, 2, 1);
    EXPECT_EQ(delete_trans_tei_fso(g.a, b), 1);
    EXPECT_EQ(delete_trans_tei_fso(g.a, b), 0);
    EXPECT_EQ(delete_trans_tei_fso(g.a, a), 1);
    EXPECT_EQ(delete_trans_tei_fso(g.a, b), 0);   // its old neighbours are gone or moved on
    EXPECT_EQ(delete_trans_tei_fso(g.a, a), 0);
    EXPECT_EQ(g.a->nb_trans, 1);
    EXPECT_EQ(g.arcs(0), (std::vector<Arc>{{0, 3, 2, 1}}));
    EXPECT_EQ(g.backwards(0), (std::vector<uint32_t>{c}));
    EXPECT_EQ(delete_trans_tei_fso(g.a, c), 1);
    EXPECT_EQ(delete_trans_tei_fso(g.a, c), 0);
    EXPECT_EQ(g.a->nb_trans, 0);
    EXPECT_EQ(delete_trans_tei_fso(g.a, 600), 0);   // never written
    // A new transition of the emptied state starts a fresh list.
    uint32_t d = add_trans_tei_fso(g.a, 0, 4, 3, 1);
    EXPECT_EQ(g.arcs(0), (std::vector<Arc>{{0, 4, 3, 1}}));
    EXPECT_EQ(g.backwards(0), (std::vector<uint32_t>{d}));
}

TEST(TeiFso, ClearStartsAgainFromZero)
{
    Graph g(3);
    add_trans_tei_fso(g.a, 0, 1, 0, 1);
    add_trans_tei_fso(g.a, 1, 2, 1, 2);
    g.view->slots.clear(g.view);
    EXPECT_EQ(g.a->nb_states, 0u);
    EXPECT_EQ(g.a->nb_trans, 0);
    EXPECT_EQ(g.a->next_free, 0u);
    EXPECT_EQ(g.view->nb_states, 0u);
    EXPECT_EQ(g.view->nb_transitions, 0u);
    g.view->slots.addState(g.view);
    g.view->slots.addState(g.view);
    EXPECT_EQ(g.arcs(0), std::vector<Arc>{});   // the old list does not come back
    EXPECT_EQ(add_trans_tei_fso(g.a, 0, 5, 0, 1), 0u);
    EXPECT_EQ(g.arcs(0), (std::vector<Arc>{{0, 5, 0, 1}}));
}

// A transition between states not made yet is refused: after a clear the state tables still
// hold the old lists, which would link the new record into a stale chain.
TEST(TeiFso, TransitionsNeedTheirStates)
{
    Graph g(3);
    uint32_t old = add_trans_tei_fso(g.a, 1, 1, 0, 2);
    g.view->slots.clear(g.view);
    g.view->slots.addState(g.view);
    EXPECT_EQ(add_trans_tei_fso(g.a, 1, 2, 0, 0), QV_NONE);
    EXPECT_EQ(add_trans_tei_fso(g.a, 0, 2, 0, 2), QV_NONE);
    EXPECT_EQ(g.a->nb_trans, 0);
    EXPECT_EQ(g.a->next_free, 0u);
    uint32_t fresh = add_trans_tei_fso(g.a, 0, 3, 0, 0);
    EXPECT_EQ(fresh, old);   // identifiers restart, and the fresh record is linked alone
    EXPECT_EQ(g.arcs(0), (std::vector<Arc>{{0, 3, 0, 0}}));
    EXPECT_EQ(g.backwards(0), (std::vector<uint32_t>{fresh}));
}

TEST(TeiFso, AddTransSlotForgetsTreeAndAcyclicMarks)
{
    Graph g(2);
    props *p = g.a->properties;
    p->tree = PROP_YES;
    p->acyclic = PROP_YES;
    const uint32_t labels[2] = {4, QV_NONE};
    g.view->slots.addTrans(g.view, 0, labels, 1);
    EXPECT_EQ(p->tree, PROP_UNKNOWN);
    EXPECT_EQ(p->acyclic, PROP_UNKNOWN);
    EXPECT_EQ(g.view->nb_transitions, 1u);
    EXPECT_EQ(g.arcs(0), (std::vector<Arc>{{0, 4, QV_NONE, 1}}));
    // A mark that said "no" stays: a new transition cannot make a cycle go away.
    p->tree = PROP_NO;
    g.view->slots.addTrans(g.view, 1, labels, 0);
    EXPECT_EQ(p->tree, PROP_NO);
    // The lattice's own additions leave the marks and the view's count alone.
    p->acyclic = PROP_YES;
    add_trans_tei_fso(g.a, 0, 4, 0, 1);
    EXPECT_EQ(p->acyclic, PROP_YES);
    EXPECT_EQ(g.view->nb_transitions, 2u);
}

TEST(TeiFso, GenericAlgorithmsWalkTheView)
{
    // 0 -a-> 2 -b-> 3, 0 -c-> 1 -b-> 2: topological order and a factor search.
    Graph g(4);
    add_trans_tei_fso(g.a, 0, 1, 0, 2);
    add_trans_tei_fso(g.a, 2, 2, 1, 3);
    add_trans_tei_fso(g.a, 0, 3, 2, 1);
    add_trans_tei_fso(g.a, 1, 2, 3, 2);
    g.view->nb_transitions = 4;
    dl_tab *rank = init_dl_tab(4);
    dl_tab *order = init_dl_tab(4);
    uint32_t count = 0;
    EXPECT_EQ(topo_sort_fso(rank, order, g.view, &count, 0), 1);
    EXPECT_EQ(count, 4u);
    for (uint32_t s : {0u, 1u, 2u})
        EXPECT_LT(get_at_dl_tab(rank, s), get_at_dl_tab(rank, s + 1)) << s;

    // The pattern "c b" (letters 3, 2) as a plain automaton.
    fso *pattern = at_l44_to_fsobject(init_at_l44(4));
    for (int i = 0; i < 3; i++)
        pattern->slots.addState(pattern);
    const uint32_t c = 3, b = 2;
    pattern->slots.addTrans(pattern, 0, &c, 1);
    pattern->slots.addTrans(pattern, 1, &b, 2);
    pattern->slots.setStateType(pattern, 2, FSO_FINAL);
    dl_tab *matches = init_dl_tab(4);
    EXPECT_EQ(match_aut_in_aut_fso(matches, g.view, pattern), 1u);
    EXPECT_EQ(get_at_dl_tab(matches, 0), 0);
    EXPECT_EQ(get_at_dl_tab(matches, 1), 2);
    // Once its first transition is gone the factor is no longer found.
    delete_trans_tei_fso(g.a, 12);
    EXPECT_EQ(match_aut_in_aut_fso(matches, g.view, pattern), 0u);
    rm_fsobject(pattern);
    free_dl_tab(matches);

    // Depth-first paths to the final state 3, in list order, read on band 1 (item indices).
    g.view->slots.setStateType(g.view, 3, FSO_FINAL);
    add_trans_tei_fso(g.a, 0, 3, 4, 1);   // 0 -c-> 1 again, item 4
    npath *p = init_npath_fso(g.view, 1);
    std::vector<std::vector<uint32_t>> paths;
    for (uint32_t r = first_npath_fso(p, g.view, 0); r != QV_NONE; r = next_npath_fso(p, g.view)) {
        std::vector<uint32_t> items;
        for (uint32_t i = 0; i < p->length; i++)
            items.push_back(letter_npath_fso(p, g.view, i, 1));
        paths.push_back(items);
    }
    rm_npath_fso(p);
    // The deleted transition of 0 is not walked; the new one comes after the first.
    EXPECT_EQ(paths, (std::vector<std::vector<uint32_t>>{{0, 1}, {4, 3, 1}}));
    free_dl_tab(rank);
    free_dl_tab(order);
}

TEST(TeiFso, SetAlphReplacesTheBandsAlphabet)
{
    Graph g(1);
    alph_o *first = new_alp_int_alph_o(ALP_INT_PLAIN);
    alph_o *second = new_alp_int_alph_o(ALP_INT_PLAIN);
    add_count_alph_o(second);   // the test's own use
    g.view->slots.setAlph(g.view, 1, first);
    EXPECT_EQ(first->count, 1u);   // owner 0: the automaton takes a use
    EXPECT_EQ(g.view->slots.getAlph(g.view, 1), first);
    g.view->slots.setAlph(g.view, 1, second);   // first goes (ASan sees a leak otherwise)
    EXPECT_EQ(g.view->slots.getAlph(g.view, 1), second);
    EXPECT_EQ(second->count, 2u);
    EXPECT_EQ(g.view->slots.getAlph(g.view, 0), nullptr);
    EXPECT_EQ(g.view->slots.getAlph(g.view, 2), nullptr);   // no such band
    rm_alph_o(second, 0);   // the test's use; the automaton's goes with the automaton
}

TEST(TeiFso, ViewReleaseFollowsUseCounts)
{
    tei_fso *a = init_tei_fso();
    fso *view = tei_fso_to_fsobject(a);
    view->count = 2;
    view->slots.rmO(view, 5);   // another owner: nothing
    EXPECT_EQ(view->count, 2u);
    view->slots.rmO(view, 0);
    EXPECT_EQ(view->count, 1u);
    EXPECT_EQ(a->count, 1u);
    view->slots.rmO(view, 0);   // the last use goes with the automaton (seen by ASan)
}

}  // namespace
