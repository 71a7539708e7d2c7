/*
 * Checks how a lattice turns items into automaton transitions and how it keeps relations between
 * items. The tests that fill a lattice do so through the Lattice holder, then read it back with
 * arcs(), which walks the automaton state by state, or with rels(), which copies one item's
 * relation list. Items and relations are addressed by index in the order they were added, so
 * expected values count from 0. Tests of release work on a bare init_tei() lattice, because they
 * drop its uses themselves.
 */
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvstd/tables_2d.h"
#include "qvltk/sentence_tkzo.h"
#include "qvtag/tests/case_tokenizer_sample.h"
#include "qvtcat/lei/lei_d.h"
#include "qvtcat/lei/tei_history.h"
#include "qvtcat/tei/tei.h"
#include "qvtcat/tei/tei_fso.h"
#include "qvtcat/tests/tei_test_support.h"
#include "qvtest/qv_test_support.h"

namespace {

using tei_test::Arc;
using tei_test::Lattice;

// The getter is a parameter, so one helper reads both the lists of relations starting at an item
// and those ending at it. The getter fills the table and returns the number of ids.
std::vector<uint32_t> rels(uint32_t (*get)(dl_tab *, uint32_t, const tei *), uint32_t item, const tei *t)
{
    dl_tab *out = init_dl_tab(4);
    uint32_t n = get(out, item, t);
    std::vector<uint32_t> ids;
    for (uint32_t i = 0; i < n; i++)
        ids.push_back(static_cast<uint32_t>(get_at_dl_tab(out, i)));
    // The n ids fill cells 0 to n-1 and the end mark must follow in cell n. An item without
    // relations therefore has the mark in cell 0.
    EXPECT_EQ(static_cast<uint32_t>(get_at_dl_tab(out, n)), QV_END_OF_LIST);
    free_dl_tab(out);
    return ids;
}

TEST(TeiLattice, NewLatticeHoldsItsParts)
{
    Lattice l;
    ASSERT_NE(l.t, nullptr);
    EXPECT_EQ(l.t->nb_items, 0u);
    EXPECT_EQ(l.t->relations->count, 1u);
    EXPECT_EQ(l.t->graph->count, 2u);   // the lattice and the view
    EXPECT_EQ(l.t->graph_fso->count, 1u);
    // The view is an interface over the same graph, not a second automaton, so both must lead to
    // one object.
    EXPECT_EQ(tei_fso_of_fsobject(l.t->graph_fso), l.t->graph);
    ASSERT_NE(l.t->history, nullptr);
    EXPECT_EQ(l.t->history->count, 1u);
    // With no items, even index 0 is out of range and reads as null.
    EXPECT_EQ(get_item_tei(l.t, 0), nullptr);
}

TEST(TeiLattice, ReleaseFollowsOwnerAndUses)
{
    tei *t = init_tei();
    EXPECT_EQ(set_threadid_tei(t, 42), 1);
    // Two uses: the first release by owner 42 takes the count from 2 to 1, the second frees the
    // lattice.
    t->count = 2;
    rm_tei(t, nullptr, 7);   // not its owner: nothing
    EXPECT_EQ(t->count, 2u);
    rm_tei(t, nullptr, 42);
    EXPECT_EQ(t->count, 1u);
    rm_tei(t, nullptr, 42);   // freed; ASan sees any leak
    rm_tei(nullptr, nullptr, 0);
}

TEST(TeiLattice, SentenceModeReadsTheSentenceTokenWhichReleaseGivesBack)
{
    tokenizer_o *tk = case_tokenizer_sample::lowering_tokenizer();
    sentence_tkzo *st = build_sentence_tkzo(tk);
    ASSERT_NE(st, nullptr);
    // Only the sentence tokenizer is set; the other members stay null or zero from the braces.
    lei engine{};
    engine.sentence_tokenizer = st;
    tei *t = init_tei();
    set_string_tei(t, "whole text");
    t->sentence_token = get_token_sentence_tkzo(st);
    ASSERT_NE(t->sentence_token, nullptr);
    t->sentence_mode = 1;
    // The pointers are compared, not the texts: in sentence mode the current string is the token's
    // own buffer. Switching the mode off brings back the whole text, so neither string replaces
    // the other.
    EXPECT_EQ(get_current_string_tei(t), get_buff_sentence_token(t->sentence_token));
    t->sentence_mode = 0;
    EXPECT_STREQ(get_current_string_tei(t), "whole text");
    rm_tei(t, &engine, 0);   // the token goes back through the engine's sentence tokenizer
    rm_sentence_tkzo(st, 0);   // with the tokenizer, whose only use it held
}

TEST(TeiLattice, ReleaseWithoutEngineFreesATokenThatOwnsNoTokenizerRecord)
{
    sentence_tkzo *st = init_sentence_tkzo();   // no word tokenizer: a break-mode token
    ASSERT_NE(st, nullptr);
    tei *t = init_tei();
    t->sentence_token = get_token_sentence_tkzo(st);
    ASSERT_NE(t->sentence_token, nullptr);
    // Without an engine there is no sentence tokenizer to hand the token back to, so the lattice
    // has to free it itself.
    rm_tei(t, nullptr, 0);   // ASan sees the token if it stays behind
    rm_sentence_tkzo(st, 0);
}

TEST(TeiLattice, ItemWalkInterfaceDoesNothing)
{
    Lattice l;
    tei_item *item = get_new_item_tei(l.t);
    ASSERT_NE(item, nullptr);
    item->weight = 3;
    set_fixed_range_tei_item(item, 0, 1);
    add_item_tei(l.t, item);
    // The lattice holds one item by now, so these nulls do not come from an empty lattice. The
    // weight likewise stays 3 instead of becoming 8.
    EXPECT_EQ(first_item_tei(l.t), nullptr);
    EXPECT_EQ(next_item_tei(l.t), nullptr);
    EXPECT_EQ(get_item_range_tei(l.t, 0), nullptr);
    add_weight_item_tei(item, 5);
    EXPECT_EQ(item->weight, 3);
}

TEST(TeiLattice, ItemsBecomeTransitionsOverWordStates)
{
    Lattice l;
    uint32_t a = l.add(0, 1, 10);
    uint32_t b = l.add(1, 3, 11);
    uint32_t c = l.add(0, 1, 12);
    EXPECT_EQ(a, 0u);
    EXPECT_EQ(b, 1u);
    EXPECT_EQ(c, 2u);
    EXPECT_EQ(l.t->nb_items, 3u);
    // The span 1 to 3 needs state 3, so states 0 to 3 exist although no transition touches state
    // 2.
    EXPECT_EQ(l.t->graph->nb_states, 4u);   // states added until both ends exist
    EXPECT_EQ(l.t->graph_fso->nb_states, 4u);
    // Each arc reads from, letter, item index, to. Items 0 and 2 both leave state 0, so item 2 is
    // listed before item 1.
    EXPECT_EQ(l.arcs(), (std::vector<Arc>{{0, 10, 0, 1}, {0, 12, 2, 1}, {1, 11, 1, 3}}));
    tei_item *item = get_item_tei(l.t, b);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->active, 1u);
    EXPECT_EQ(item->range->start.low, 1u);
    EXPECT_EQ(item->range->end.low, 3u);
    EXPECT_EQ(get_item_tei(l.t, 3), nullptr);
    // A second transition for an item and an item-less one.
    uint32_t extra = add_trans_for_item_fso(l.t, 3, a, 5, 0);
    // This transition runs from state 5 to 6 with letter 99; QV_NONE stands where the item index
    // would be, so no item's transition list grows.
    uint32_t bare = add_trans_for_item_fso(l.t, 5, QV_NONE, 6, 99);
    EXPECT_EQ(get_at_dl_tab(l.t->item_trans_counts, a), 2);
    // Item a now has two transitions: column 0 holds the one made when it was added, column 1 this
    // extra one.
    EXPECT_EQ(static_cast<uint32_t>(get_at_dl2_tab(l.t->item_trans, a, 1)), extra);
    EXPECT_EQ(static_cast<uint32_t>(get_at_dl_tab(l.t->graph->trans_table, bare + TEI_FSO_LABEL0)), 99u);
    EXPECT_EQ(static_cast<uint32_t>(get_at_dl_tab(l.t->graph->trans_table, bare + TEI_FSO_LABEL1)), QV_NONE);
    // The highest state named is 6, so there are seven states, 0 to 6.
    EXPECT_EQ(l.t->graph->nb_states, 7u);
    // An index of no item adds nothing.
    EXPECT_EQ(add_trans_for_item_fso(l.t, 0, 40, 1, 0), QV_NONE);
    // Three items plus the two extra transitions make 5; the refused call left the count alone.
    EXPECT_EQ(l.t->graph->nb_trans, 5);
}

TEST(TeiLattice, DisablingTakesEveryTransitionOutOnce)
{
    Lattice l;
    uint32_t a = l.add(0, 1, 10);
    uint32_t b = l.add(0, 1, 11);
    uint32_t c = l.add(0, 1, 12);
    // Item b now has two transitions, 0 to 1 and 1 to 2, which makes four in all. Disabling b must
    // take out both, not just the one made with the item.
    add_trans_for_item_fso(l.t, 1, b, 2, 0);
    EXPECT_EQ(l.t->graph->nb_trans, 4);
    disable_item_tei(l.t, b);
    // The item stays readable at its index and is only marked inactive, so the indices of later
    // items do not shift.
    EXPECT_EQ(get_item_tei(l.t, b)->active, 0u);
    EXPECT_EQ(l.t->graph->nb_trans, 2);
    // Disabling again changes neither the live count nor the neighbours' links.
    disable_item_tei(l.t, b);
    EXPECT_EQ(l.t->graph->nb_trans, 2);
    // The arc of b lay between those of a and c in the list of state 0; with it gone, the walk
    // must still get from a to c.
    EXPECT_EQ(l.arcs(), (std::vector<Arc>{{0, 10, a, 1}, {0, 12, c, 1}}));
    disable_item_tei(l.t, a);
    disable_item_tei(l.t, a);
    EXPECT_EQ(l.t->graph->nb_trans, 1);
    EXPECT_EQ(l.arcs(), (std::vector<Arc>{{0, 12, c, 1}}));
    disable_item_tei(l.t, 50);   // no such item
    EXPECT_EQ(l.t->graph->nb_trans, 1);
}

TEST(TeiLattice, ClearRestartsIndicesAndKeepsTextAndTags)
{
    Lattice l;
    set_string_tei(l.t, "one two");
    l.add(0, 1, 10);
    l.add(1, 2, 11);
    add_rel_tei(l.t, TEI_REL_DEP, 1, 0);
    l.t->tagged = 1;
    // A recognisable value in the tag table shows that clearing resets the tagged flag but leaves
    // the table's contents.
    set_at_dl_tab(l.t->word_tags, 0, 77);
    clear_tei(l.t);
    EXPECT_EQ(l.t->nb_items, 0u);
    EXPECT_EQ(l.t->relations->nb_relations, 0u);
    EXPECT_EQ(l.t->graph->nb_states, 0u);
    EXPECT_EQ(l.t->graph->next_free, 0u);
    EXPECT_EQ(l.t->graph_fso->nb_states, 0u);
    EXPECT_EQ(l.t->tagged, 0u);
    EXPECT_EQ(get_at_dl_tab(l.t->word_tags, 0), 77);
    EXPECT_STREQ(get_current_string_tei(l.t), "one two");
    // Numbering starts again at 0, so an index kept from before the clear would now name a
    // different item.
    EXPECT_EQ(l.add(2, 3, 12), 0u);
    EXPECT_EQ(l.arcs(), (std::vector<Arc>{{2, 12, 0, 3}}));
    // The new item 0 has none of the old item 0's relations.
    EXPECT_EQ(rels(get_rel_start_at_tei, 0, l.t), std::vector<uint32_t>{});
    EXPECT_EQ(rels(get_rel_end_at_tei, 0, l.t), std::vector<uint32_t>{});
    // A new string replaces the text and starts from word 0.
    l.t->word_base = 5;
    set_string_tei(l.t, "three");
    EXPECT_STREQ(get_current_string_tei(l.t), "three");
    EXPECT_EQ(l.t->word_base, 0);
    EXPECT_EQ(l.t->nb_items, 0u);
}

TEST(TeiLattice, RangesAndFreeStandingItems)
{
    tei_item_range r{};
    // A simple range has no slack: low and high of each end get the same value.
    set_simple_range_tei_item_range(&r, 2, 5);
    EXPECT_EQ(r.start.low, 2u);
    EXPECT_EQ(r.start.high, 2u);
    EXPECT_EQ(r.end.low, 5u);
    EXPECT_EQ(r.end.high, 5u);
    tei_item_range copy{};
    cp_range_tei_item_range(&copy, &r);
    EXPECT_EQ(copy.end.high, 5u);
    tei_item *item = init_tei_item();
    EXPECT_EQ(item->range, nullptr);
    // A free-standing item has no range, so it must be given one before set_fixed_range_tei_item
    // writes through the pointer.
    item->range = &copy;
    set_fixed_range_tei_item(item, 7, 8);
    EXPECT_EQ(copy.start.low, 7u);
    EXPECT_EQ(copy.start.high, 2u);   // only the low values
    EXPECT_EQ(copy.end.low, 8u);
    // The range lives on the stack, so only the item itself is freed.
    qv_free(item);
}

TEST(TeiRelations, ListsPerItemInOrder)
{
    Lattice l;
    for (uint32_t i = 0; i < 4; i++)
        l.add(0, 1, 10 + i);
    add_rel_tei(l.t, TEI_REL_ROOT, 0, 1);
    add_rel_tei(l.t, TEI_REL_POS, 0, 2);
    const uint32_t sources[] = {1, 2};
    // One relation is made per source, all with the same target: relation 2 is 1 to 3 and relation
    // 3 is 2 to 3.
    add_rels_tei(l.t, TEI_REL_ROOT_POS, 2, sources, 3);
    EXPECT_EQ(l.t->relations->nb_relations, 4u);
    EXPECT_EQ(rels(get_rel_start_at_tei, 0, l.t), (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(rels(get_rel_end_at_tei, 3, l.t), (std::vector<uint32_t>{2, 3}));
    EXPECT_EQ(rels(get_rel_start_at_tei, 3, l.t), std::vector<uint32_t>{});
    uint32_t s = 0, t = 0;
    int32_t type = 0;
    EXPECT_EQ(get_rel_info_tei(&s, &t, &type, 3, l.t), 1);
    EXPECT_EQ(s, 2u);
    EXPECT_EQ(t, 3u);
    EXPECT_EQ(type, TEI_REL_ROOT_POS);
}

// Relations that find no room are not counted, so none reads back as a relation 0 -> 0.
TEST(TeiRelations, RelationsWithoutRoomAreNotCounted)
{
    Lattice l;
    uint32_t a = l.add(0, 1, 10, 1);
    uint32_t b = l.add(0, 1, 11, 1);
    {
        // From here to the end of the block every allocation is refused, so relations can be
        // stored only in the room the tables already have.
        qv_test::FailNthAllocation refuse(1, qv_test::FailMode::nth_and_later);
        for (uint32_t i = 0; i < 1100; i++)
            add_rel_tei(l.t, TEI_REL_POS, a, b);
    }
    uint32_t n = l.t->relations->nb_relations;
    EXPECT_GE(n, 1u);
    EXPECT_LT(n, 1100u);
    for (uint32_t rel = 0; rel < n; rel++) {
        uint32_t source = 0, target = 0;
        int32_t type = 0;
        get_rel_info_tei(&source, &target, &type, rel, l.t);
        // Here a is 0 and b is 1, so a counted but unwritten relation reading 0 to 0 would differ
        // in its target.
        ASSERT_EQ(std::make_tuple(source, target, type), std::make_tuple(a, b, int32_t{TEI_REL_POS})) << rel;
    }
}

TEST(TeiRelations, DisplayNames)
{
    // Types 1 to 4 and 6 have names. Type 5 is a gap between them, and 0 and 7 are the values just
    // outside.
    const std::vector<std::pair<int32_t, std::string>> cases = {
        {1, "TREL_DEP(default dependance)"}, {2, "ROOT(word-root)"}, {3, "POS(word-pos)"},
        {4, "ROOT_POS(root-pos)"},           {5, "UNKNOWN TYPE"},    {6, "FACT_DEP"},
        {0, "UNKNOWN TYPE"},                 {7, "UNKNOWN TYPE"}};
    d_string *out = init_d_string(8);
    // One string serves all cases, so each call must replace the text left by the one before.
    for (const auto &[type, name] : cases)
        EXPECT_STREQ(id_to_std_tei_tel_tp(out, type), name.c_str()) << type;
    free_d_string(out);
}

}  // namespace
