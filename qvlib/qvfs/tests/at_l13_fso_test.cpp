// An AT_L13 through the slots of the finite-state object: iterators, edits that keep both
// counts in step, the old handles, alphabets, files and the release of records.
#include "qvfs/repr/at_l13_fso.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvfs/repr/at_l13.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/props.h"
#include "qvfs/tests/at_l13_test_support.h"
#include "qvfs/tests/qvfs_test_support.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "zade/alph_o.h"
#include "qvstd/plmr.h"
#include "zade/hash_alph.h"
#include "zade/hash_string.h"

using at_l13_test::AtL13Ptr;
using at_l13_test::labels_of;

namespace {

// A record over an automaton the test keeps: released with free_fso_surface.
struct Wrapped {
    // Declared before f, because f is made from a.get() in the initialiser list and members are
    // initialised in order of declaration; the parameter is already moved from by then.
    AtL13Ptr a;
    fso *f;
    explicit Wrapped(AtL13Ptr automaton) : a(std::move(automaton)), f(at_l13_to_fsobject(a.get())) {}
    // The body runs before a is destroyed, so the record gives its use back while the automaton
    // still exists. f is null when a test has released the record itself, as free_fso_surface
    // clears the pointer.
    ~Wrapped()
    {
        if (f != nullptr)
            free_fso_surface(&f);
    }
};

// The labels of s's cells through the X interface.
std::string labels_x(fso *f, uint32_t s)
{
    // The results of firstTransX and nextTransX only tell, through null, whether a cell was
    // reached; the label is read from the iterator t, which they move.
    std::string labels;
    void *t = f->slots.getTransX(f);
    for (void *it = f->slots.firstTransX(f, t, s); it != nullptr; it = f->slots.nextTransX(f, t))
        labels += static_cast<char>(f->slots.labelX(f, t, 0));
    f->slots.freeTransX(f, t);
    return labels;
}

}   // namespace

TEST(AtL13Fso, EmptyRecordCarriesTheSlotsAndTag)
{
    qv_test::ErrorRecorder errors;
    fso *f = init_fso_at_l13();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->type, FSO_AT_L13);
    EXPECT_EQ(f->surface, nullptr);
    EXPECT_EQ(f->nb_states, 0u);
    assert_fso_x(f, __FILE__, __LINE__, __func__);
    EXPECT_EQ(errors.count(), 0u) << errors.last();
    EXPECT_NE(f->slots.addTrans, nullptr);
    EXPECT_EQ(f->slots.chgLabelX, nullptr);   // not offered: labels change through the old handles
    EXPECT_EQ(f->slots.memFSO, nullptr);      // no memory image
    EXPECT_EQ(f->slots.spaceDim(f), 1u);
    EXPECT_EQ(f->slots.sizeTransX(f), 8u);
    f->slots.freeSurface(f);

    const fso_kind *kind = find_fso_kind(FSO_AT_L13);
    ASSERT_NE(kind, nullptr);
    EXPECT_EQ(kind->reader, &init_fso_at_l13);
    EXPECT_EQ(kind->relocator, nullptr);
}

TEST(AtL13Fso, WrapperCopiesCountsAndHoldsOneUse)
{
    AtL13Ptr a = at_l13_test::small_dictionary();
    fso *f = at_l13_to_fsobject(a.get());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->nb_states, 4u);
    EXPECT_EQ(f->nb_transitions, 3u);
    EXPECT_EQ(f->surface, a.get());
    // The record adds one use, which free_fso_surface takes back while leaving the automaton
    // itself in place, so a can be wrapped again below.
    EXPECT_EQ(a->count, 1u);
    free_fso_surface(&f);
    EXPECT_EQ(f, nullptr);
    EXPECT_EQ(a->count, 0u);

    a->owner = 4;   // another owner's automaton: no use taken
    f = at_l13_to_fsobject(a.get());
    EXPECT_EQ(a->count, 0u);
    f->slots.freeSurface(f);
    EXPECT_EQ(assert_struct_at_l13(a.get()), 1);
    EXPECT_EQ(a->count, 0u);
}

TEST(AtL13Fso, IteratorsWalkListsAndFindLabels)
{
    AtL13Ptr a(init_at_l13(0));
    for (int i = 0; i < 4; i++)
        add_state_atl13(a.get());
    add_tr_atl13_ordered(a.get(), 0, 'a', 1);
    add_tr_atl13_ordered(a.get(), 0, 'b', 2);
    add_tr_atl13_ordered(a.get(), 0, 'a', 3);   // after the first a: a, a, b
    Wrapped w(std::move(a));
    fso *f = w.f;
    void *t = f->slots.getTransX(f);
    ASSERT_NE(t, nullptr);

    // State 3 has no cells: besides the null answer, the cell pointer held in the iterator must be
    // null too.
    EXPECT_EQ(f->slots.firstTransX(f, t, 3), nullptr);
    EXPECT_EQ(*static_cast<void **>(t), nullptr);

    // A search that succeeds answers the iterator itself. Equal labels keep the order of adding,
    // so the first a leads to 1 and the next to 3; the b after them ends the search.
    ASSERT_EQ(f->slots.firstTransLetX(f, t, 0, 'a', 0), t);
    EXPECT_EQ(f->slots.arrStateX(f, t), 1u);
    ASSERT_EQ(f->slots.nextTransLetX(f, t, 'a', 0), t);
    EXPECT_EQ(f->slots.arrStateX(f, t), 3u);
    uint32_t L[1] = {0};
    f->slots.labelsX(f, L, t);
    EXPECT_EQ(L[0], static_cast<uint32_t>('a'));
    EXPECT_EQ(f->slots.nextTransLetX(f, t, 'a', 0), nullptr);
    EXPECT_EQ(f->slots.firstTransLetX(f, t, 0, 'z', 0), nullptr);

    ASSERT_EQ(f->slots.firstTransLetX(f, t, 0, 'b', 0), t);
    // The change goes straight into the automaton: b's target 2 becomes 3 while the targets of the
    // two a's stay, giving 1, 3, 3.
    f->slots.chgArrStateX(f, t, 3);
    EXPECT_EQ(at_l13_test::targets_of(w.a.get(), 0), (std::vector<uint32_t>{1, 3, 3}));
    EXPECT_EQ(labels_x(f, 0), "aab");
    f->slots.freeTransX(f, t);
    EXPECT_EQ(nb_transitions_fsobject(f), 3u);
}

TEST(AtL13Fso, DeletionsKeepBothCountsInStep)
{
    Wrapped w(at_l13_test::dictionary({{"a", 5}, {"b", 5}, {"c", 5}, {"d", 5}}));
    fso *f = w.f;
    void *t = f->slots.getTransX(f);
    void *prev = f->slots.getTransX(f);

    // The last cell: nothing follows.
    f->slots.firstTransX(f, prev, 0);
    // deleteTransX is given the cell before the one to go as well as the cell itself: two steps
    // take prev from a to c, just before d.
    f->slots.nextTransX(f, prev);
    f->slots.nextTransX(f, prev);
    f->slots.firstTransLetX(f, t, 0, 'd', 0);
    EXPECT_EQ(f->slots.deleteTransX(f, 0, prev, t), nullptr);
    EXPECT_EQ(labels_of(w.a.get(), 0), "abc");
    // A middle cell: the iterator moves to the one that followed.
    f->slots.firstTransX(f, prev, 0);
    f->slots.firstTransLetX(f, t, 0, 'b', 0);
    // With prev on a and t on b, the deletion joins a to c and leaves t on c.
    ASSERT_EQ(f->slots.deleteTransX(f, 0, prev, t), t);
    EXPECT_EQ(f->slots.labelX(f, t, 0), static_cast<uint32_t>('c'));
    // The first cell: its predecessor is the state.
    f->slots.firstTransX(f, t, 0);
    ASSERT_EQ(f->slots.deleteTransX(f, 0, nullptr, t), t);
    EXPECT_EQ(labels_of(w.a.get(), 0), "c");
    f->slots.deleteFirstTransX(f, 0);
    EXPECT_EQ(labels_of(w.a.get(), 0), "");
    // The automaton and the record each keep a transition count, and a deletion has to lower both;
    // after four of them both are 0.
    EXPECT_EQ(w.a->nb_trans, 0u);
    EXPECT_EQ(f->nb_transitions, 0u);
    f->slots.freeTransX(f, t);
    f->slots.freeTransX(f, prev);
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(assert_struct_fsobject(f), 1);
    EXPECT_EQ(errors.count(), 0u) << errors.last();
}

TEST(AtL13Fso, AddingStatesAndTransitionsThroughTheSlots)
{
    Wrapped w(AtL13Ptr(init_at_l13(0)));
    fso *f = w.f;
    EXPECT_EQ(f->slots.addState(f), 0u);   // the new state's number
    EXPECT_EQ(f->slots.addState(f), 1u);
    EXPECT_EQ(f->nb_states, 2u);
    // States alone cannot make a cycle, so the prop stays PROP_YES. The arc 0 -x-> 1 below makes
    // none either, but adding an arc sets acyclic and tree to PROP_UNKNOWN rather than working
    // them out.
    EXPECT_EQ(w.a->props->acyclic, PROP_YES);
    const uint32_t L[1] = {'x'};
    f->slots.addTrans(f, 0, L, 1);
    EXPECT_EQ(f->nb_transitions, 1u);
    EXPECT_EQ(w.a->props->acyclic, PROP_UNKNOWN);
    EXPECT_EQ(w.a->props->tree, PROP_UNKNOWN);
    f->slots.setStateType(f, 1, 12);
    EXPECT_EQ(f->slots.stateType(f, 1), 12);
    f->slots.adjustStateSize(f, 50);
    EXPECT_EQ(w.a->size_tab, 50u);

    // A count past the table grows it rather than leaving states outside it.
    f->slots.setStateNumber(f, 200);
    EXPECT_EQ(f->nb_states, 200u);
    EXPECT_EQ(w.a->nb_states, 200u);
    // The table stays larger than the state count, not just equal to it: 200 states need more than
    // 200 places, though adjustStateSize had set 50.
    EXPECT_GT(w.a->size_tab, 200u);
    f->slots.setStateNumber(f, 2);
    EXPECT_EQ(w.a->nb_states, 2u);

    // Both slots follow the props as they stand at the call: QV_NONE while no label is named, then
    // the labels set just below.
    EXPECT_EQ(f->slots.epsilon(f), QV_NONE);
    EXPECT_EQ(f->slots.interog(f), QV_NONE);
    w.a->props->epsilon[0] = '_';
    w.a->props->defaults[0] = '?';
    EXPECT_EQ(f->slots.epsilon(f), static_cast<uint32_t>('_'));
    EXPECT_EQ(f->slots.interog(f), static_cast<uint32_t>('?'));
    EXPECT_EQ(f->slots.props(f), w.a->props);
    EXPECT_EQ(f->slots.directAccess(f, 0), 0);
    EXPECT_EQ(f->slots.consecutiveStates(f), 1);

    f->slots.clear(f);
    EXPECT_EQ(f->nb_states, 0u);
    EXPECT_EQ(w.a->nb_states, 0u);
}

// Handles number the cells of the pool; many cells span several pool blocks.
TEST(AtL13Fso, OldHandlesDesignateCellsAcrossPoolBlocks)
{
    AtL13Ptr a(init_at_l13(0));
    add_state_atl13(a.get());
    add_state_atl13(a.get());
    constexpr uint32_t kCells = 24000;   // the first block holds 10,000
    // Even i go to state 0 with labels a, c, e and so on, odd i to state 1 with b, d, f. Each of
    // the 20 labels gets 24000 / 20 = 1200 cells, and each arc loops on its own state, so arrState
    // must answer s.
    for (uint32_t i = 0; i < kCells; i++)
        add_tr_atl13_ordered(a.get(), i % 2, 'a' + i % 20, i % 2);
    ASSERT_NE(a->cell_pool->first->next, nullptr);
    Wrapped w(std::move(a));
    fso *f = w.f;
    for (uint32_t s = 0; s < 2; s++) {
        uint32_t count = 0, last_label = 0;
        const at_l13_cell *c = w.a->state[s]->trans;
        // Handle 0 ends a list, so no cell may have it. c follows the cell list in step with the
        // handles, which shows that a handle still finds its cell in a later pool block.
        for (uint32_t h = f->slots.firstTrans(f, s); h != 0; h = f->slots.nextTrans(f, h), c = c->next) {
            ASSERT_NE(c, nullptr);
            EXPECT_EQ(f->slots.label(f, h, 0), cel_g_13(c));
            EXPECT_EQ(f->slots.arrState(f, h), s);
            EXPECT_GE(f->slots.label(f, h, 0), last_label);
            last_label = f->slots.label(f, h, 0);
            count++;
        }
        EXPECT_EQ(count, kCells / 2);
    }
    uint32_t h = f->slots.firstTransLet(f, 1, 'd', 0);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(f->slots.label(f, h, 0), static_cast<uint32_t>('d'));
    uint32_t L[1];
    f->slots.labels(f, L, h);
    EXPECT_EQ(L[0], static_cast<uint32_t>('d'));
    EXPECT_NE(f->slots.nextTransLet(f, 'd', 0, h), 0u);
    EXPECT_EQ(f->slots.firstTransLet(f, 1, 'c', 0), 0u);   // odd states hold b, d, f, ...
    // A handle numbers the cell and not its label, so h stays valid through both changes. Z sorts
    // before the other labels, so the list is no longer in order, and the test makes no search by
    // label after this.
    f->slots.chgLabel(f, h, 'Z', 0);
    f->slots.chgArrState(f, h, 0);
    EXPECT_EQ(f->slots.label(f, h, 0), static_cast<uint32_t>('Z'));
    EXPECT_EQ(f->slots.arrState(f, h), 0u);
}

// Any one-band byte fso converts; here an AT_L13 whose lists are not ordered comes back ordered.
TEST(AtL13Fso, ByteAutomatonConvertsWithOrderedLists)
{
    AtL13Ptr a = at_l13_test::dictionary({{"ba", 3}, {"c", 0}});
    add_tr_atl13_ordered(a.get(), 0, 'a', 2);
    // Swaps the contents of the first and third cells and leaves the links alone, so only the
    // order of the arcs changes and not the arcs themselves.
    std::swap(a->state[0]->trans->cell, a->state[0]->trans->next->next->cell);   // c, b, a
    Wrapped w(std::move(a));
    AtL13Ptr back(fso_char_to_at_l13(w.f));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->nb_states, w.a->nb_states);
    EXPECT_EQ(back->nb_trans, w.a->nb_trans);
    EXPECT_EQ(labels_of(back.get(), 0), "abc");
    EXPECT_EQ(at_l13_test::targets_of(back.get(), 0), (std::vector<uint32_t>{2, 1, 3}));
    for (uint32_t s = 0; s < back->nb_states; s++)
        EXPECT_EQ(back->state[s]->type, w.a->state[s]->type);
    // State 2 is entered from 0 and from 1, so this is no tree; the conversion leaves the prop
    // unknown instead of deciding it.
    EXPECT_EQ(back->props->tree, PROP_UNKNOWN);
    EXPECT_GT(back->size_tab, back->nb_states);
}

TEST(AtL13Fso, ObsoleteSlotsOnlyRaise)
{
    Wrapped w(at_l13_test::small_dictionary());
    fso *f = w.f;
    qv_test::ErrorRecorder errors;
    f->slots.deleteFirstTrans(f, 0);
    EXPECT_EQ(errors.last(), "Obsolete function\n");
    f->slots.deleteTrans(f, 0, 0, 0);
    EXPECT_EQ(errors.last(), "Obsolete function\n");
    f->slots.vlabel(nullptr, f, 0, 0);
    EXPECT_EQ(errors.last(), "Erroneous code, please see source file\n");
    EXPECT_EQ(errors.count(), 3u);
    EXPECT_EQ(w.a->nb_trans, 3u);
}

TEST(AtL13Fso, SetAlphabetTakesAndGivesBackUses)
{
    Wrapped w(at_l13_test::small_dictionary());
    fso *f = w.f;
    alph_o *x = hash_string_to_alph_o(init_hash_string(8, 0));
    alph_o *y = hash_string_to_alph_o(init_hash_string(8, 0));
    ASSERT_NE(x, nullptr);
    ASSERT_NE(y, nullptr);
    // Without these uses, setting y would give back the last use of x, and x->count could not be
    // read after it.
    add_count_alph_o(x);   // the test's own uses
    add_count_alph_o(y);
    f->slots.setAlph(f, 0, x);
    EXPECT_EQ(x->count, 2u);
    f->slots.setAlph(f, 0, x);   // the same: nothing
    EXPECT_EQ(x->count, 2u);
    EXPECT_EQ(f->slots.getAlph(f, 0), x);
    f->slots.setAlph(f, 0, y);
    EXPECT_EQ(x->count, 1u);
    EXPECT_EQ(y->count, 2u);
    // Clears w.f, so the destructor of w does not release the record again.
    free_fso_surface(&w.f);   // gives y's use back
    EXPECT_EQ(y->count, 1u);
    rm_alph_o(x, 0);
    rm_alph_o(y, 0);
}

// The CHAR alphabet is made on first use, with '0' as epsilon when the props name none.
TEST(AtL13Fso, AlphabetIsMadeOnceOnDemand)
{
    for (uint32_t epsilon : {QV_NONE, static_cast<uint32_t>('_')}) {
        Wrapped w(at_l13_test::small_dictionary());
        // Has to precede the first getAlph, as the epsilon is taken from the props when the
        // alphabet is made.
        w.a->props->epsilon[0] = epsilon;
        alph_o *a = w.f->slots.getAlph(w.f, 0);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->type, ALPH_CHAR);
        EXPECT_EQ(a->count, 1u);   // the record's use
        EXPECT_EQ(w.f->slots.getAlph(w.f, 0), a);
        EXPECT_EQ(a->slots.epsilon(a), epsilon == QV_NONE ? static_cast<uint32_t>('0') : epsilon);
    }
}

TEST(AtL13Fso, WriteAndReadThroughTheSlots)
{
    AtL13Ptr a = at_l13_test::dictionary({{"one", 1}, {"two", 2}, {"three", 3}});
    fso *f = at_l13_to_fsobject(a.get());
    const std::string bytes = qv_test::bytes_written_by([&](FILE *file) { EXPECT_EQ(f->slots.write(f, file), 1); });
    EXPECT_EQ(bytes.substr(0, 12), qv_test::le32(24) + qv_test::le32(106) + qv_test::le32(24));
    qv_test::run_write_failure_loop([&](FILE *file) { return f->slots.write(f, file) == 1; }, 128);
    free_fso_surface(&f);

    fso *g = find_fso_kind(FSO_AT_L13)->reader();
    // The read slot starts after the first four bytes, so a caller has to take that word off the
    // stream before it.
    FILE *in = qv_test::stream_of(bytes.substr(4));
    ASSERT_EQ(g->slots.read(g, in), 1);
    p_fclose(in);
    EXPECT_EQ(g->type, FSO_AT_L13);
    EXPECT_EQ(g->nb_states, a->nb_states);
    EXPECT_EQ(g->nb_transitions, a->nb_trans);
    at_l13 *back = static_cast<at_l13 *>(g->surface);
    at_l13_test::expect_same_automaton(a.get(), back);
    EXPECT_EQ(back->count, 1u);   // the record's use
    rm_fsobject(g);              // frees the automaton with the record

    qv_test::ErrorRecorder errors;
    // The 20 bytes after the first word are a file cut short: the record must come out of the read
    // empty.
    qvfs_test::expect_read_leaves_record_empty(init_fso_at_l13, bytes.substr(4, 20));
}

TEST(AtL13Fso, ReleaseFollowsTheRecordsUses)
{
    // rmO with a shared record lowers its count for the right owner only.
    at_l13 *a = at_l13_test::small_dictionary().release();
    // The automaton was released from its AtL13Ptr because the record frees it with its last use;
    // a smart pointer would free it again.
    fso *f = at_l13_to_fsobject(a);
    f->count = 2;
    f->owner = 5;
    f->slots.rmO(f, 4);
    EXPECT_EQ(f->count, 2u);
    f->slots.rmO(f, 5);
    EXPECT_EQ(f->count, 1u);
    f->slots.rmO(f, 5);   // the last use: automaton (its one use) and record go

    // destroy frees the automaton whatever its uses.
    a = at_l13_test::small_dictionary().release();
    a->count = 3;
    f = at_l13_to_fsobject(a);
    f->slots.destroy(f);

    // A new record sized like a model owns its own automaton.
    Wrapped model(at_l13_test::small_dictionary());
    fso *fresh = model.f->slots.init_new_fso(model.f);
    ASSERT_NE(fresh, nullptr);
    // The new table gets 4 places, as many as the model has states, but no state is copied into
    // it.
    EXPECT_EQ(static_cast<at_l13 *>(fresh->surface)->size_tab, 4u);
    EXPECT_EQ(fresh->nb_states, 0u);
    rm_fsobject(fresh);
}
