// An AT_L44 through the slots of the finite-state object: the kind's row, iterators, edits
// that keep both counts in step, old handles that stay numbers (never cut addresses) so the
// generic algorithms walking them work on 64-bit machines, alphabets, files and release.
#include "qvfs/repr/at_l44_fso.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "qvfs/repr/at_l44.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_display.h"
#include "qvfs/core/fso_file.h"
#include "qvfs/algo/fso_membership.h"
#include "qvfs/core/props.h"
#include "qvfs/tests/at_l44_test_support.h"
#include "qvfs/tests/qvfs_test_support.h"
#include "qvstd/d_string.h"
#include "qvstd/plmr.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "zade/alph_o.h"
#include "zade/hash_alph.h"
#include "zade/hash_string.h"

using at_l44_test::AtL44Ptr;
using at_l44_test::labels_of;
using at_l44_test::pairs_of;
using at_l44_test::seq;
using at_l44_test::with_states;
using Pairs = std::vector<std::pair<uint32_t, uint32_t>>;

namespace {

// A record over an automaton the test keeps: released with free_fso_surface.
struct Wrapped {
    AtL44Ptr a;
    fso *f;
    explicit Wrapped(AtL44Ptr automaton) : a(std::move(automaton)), f(at_l44_to_fsobject(a.get())) {}
    ~Wrapped()
    {
        if (f != nullptr)
            free_fso_surface(&f);
    }
};

// Words over large labels: (1, 2), (1, 3000000000), (70000), with types 5, 6, 7.
AtL44Ptr dictionary()
{
    AtL44Ptr a = with_states(1);
    add_path_tree_at_l44(a.get(), 0, seq({1, 2}).data(), 5);
    add_path_tree_at_l44(a.get(), 0, seq({1, 3000000000u}).data(), 6);
    add_path_tree_at_l44(a.get(), 0, seq({70000}).data(), 7);
    return a;
}

// (label, target) of s through the X interface.
Pairs pairs_x(fso *f, uint32_t s)
{
    Pairs out;
    void *t = f->slots.getTransX(f);
    for (void *it = f->slots.firstTransX(f, t, s); it != nullptr; it = f->slots.nextTransX(f, t))
        out.emplace_back(f->slots.labelX(f, t, 0), f->slots.arrStateX(f, t));
    f->slots.freeTransX(f, t);
    return out;
}

// The same through the old handles.
Pairs pairs_old(fso *f, uint32_t s)
{
    Pairs out;
    for (uint32_t h = f->slots.firstTrans(f, s); h != 0; h = f->slots.nextTrans(f, h))
        out.emplace_back(f->slots.label(f, h, 0), f->slots.arrState(f, h));
    return out;
}

alph_o *string_alphabet()
{
    hash_string *table = init_hash_string(8, 0);
    set_id_mapping_hash_string(table);
    return hash_string_to_alph_o(table);
}

}   // namespace

TEST(AtL44Fso, KindRowBuildsTheEmptyRecord)
{
    const fso_kind *kind = find_fso_kind(FSO_AT_L44);
    ASSERT_NE(kind, nullptr);
    EXPECT_STREQ(kind->name, "AT_L44");
    EXPECT_EQ(kind->relocator, nullptr);
    fso *f = kind->reader();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->type, FSO_AT_L44);
    EXPECT_EQ(f->surface, nullptr);
    EXPECT_EQ(f->slots.spaceDim(f), 1u);
    EXPECT_EQ(f->slots.directAccess(f, 0), 0);
    EXPECT_EQ(f->slots.consecutiveStates(f), 1);
    EXPECT_EQ(f->slots.sizeTransX(f), AT_L44_TRANS_X_SIZE);
    EXPECT_EQ(f->slots.setStateNumber, nullptr);
    EXPECT_EQ(f->slots.firstTransLet, nullptr);
    f->slots.freeSurface(f);
}

// The record takes one use of the automaton and the generic release gives it back.
TEST(AtL44Fso, WrapperHoldsOneUse)
{
    AtL44Ptr a = dictionary();
    fso *f = at_l44_to_fsobject(a.get());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->nb_states, a->nb_states);
    EXPECT_EQ(f->nb_transitions, a->nb_trans);
    EXPECT_EQ(a->count, 1u);
    free_fso_surface(&f);
    EXPECT_EQ(f, nullptr);
    EXPECT_EQ(a->count, 0u);
}

TEST(AtL44Fso, IteratorsWalkListsAndFindLabels)
{
    AtL44Ptr a = with_states(4);
    for (auto [label, target] : Pairs{{9, 1}, {4000000000u, 2}, {9, 3}, {1, 0}})
        add_tr_at_l44_ordered(a.get(), 0, label, target);
    Wrapped w(std::move(a));
    fso *f = w.f;
    EXPECT_EQ(pairs_x(f, 0), (Pairs{{1, 0}, {9, 1}, {9, 3}, {4000000000u, 2}}));
    EXPECT_TRUE(pairs_x(f, 1).empty());

    void *t = f->slots.getTransX(f);
    ASSERT_NE(f->slots.firstTransLetX(f, t, 0, 9, 0), nullptr);
    EXPECT_EQ(f->slots.arrStateX(f, t), 1u);
    ASSERT_NE(f->slots.nextTransLetX(f, t, 9, 0), nullptr);
    EXPECT_EQ(f->slots.arrStateX(f, t), 3u);
    uint32_t L[1] = {0};
    f->slots.labelsX(f, L, t);
    EXPECT_EQ(L[0], 9u);
    EXPECT_EQ(f->slots.nextTransLetX(f, t, 9, 0), nullptr);
    EXPECT_EQ(f->slots.firstTransLetX(f, t, 0, 5, 0), nullptr);

    ASSERT_NE(f->slots.firstTransLetX(f, t, 0, 4000000000u, 0), nullptr);
    f->slots.chgLabelX(f, t, 0, 3000000000u);
    f->slots.chgArrStateX(f, t, 1);
    f->slots.freeTransX(f, t);
    EXPECT_EQ(pairs_of(w.a.get(), 0), (Pairs{{1, 0}, {9, 1}, {9, 3}, {3000000000u, 1}}));
}

TEST(AtL44Fso, DeletionsKeepBothCountsInStep)
{
    Wrapped w(dictionary());
    fso *f = w.f;
    const uint32_t before = w.a->nb_trans;
    f->slots.deleteFirstTransX(f, 0);   // the transition on 1
    EXPECT_EQ(labels_of(w.a.get(), 0), (std::vector<uint32_t>{70000}));
    EXPECT_EQ(w.a->nb_trans, before - 1);
    EXPECT_EQ(f->nb_transitions, before - 1);

    // State 1 holds 2 then 3000000000: deleting the first moves the iterator to the second,
    // deleting that one ends the list.
    void *t = f->slots.getTransX(f);
    void *tp = f->slots.getTransX(f);
    ASSERT_NE(f->slots.firstTransX(f, t, 1), nullptr);
    ASSERT_NE(f->slots.deleteTransX(f, 1, nullptr, t), nullptr);
    EXPECT_EQ(f->slots.labelX(f, t, 0), 3000000000u);
    EXPECT_EQ(f->slots.deleteTransX(f, 1, nullptr, t), nullptr);
    EXPECT_TRUE(pairs_of(w.a.get(), 1).empty());

    // In the middle of a list, through the previous transition.
    for (uint32_t label : {5u, 6u, 7u})
        add_tr_at_l44_ordered(w.a.get(), 2, label, 0);
    f->nb_transitions = w.a->nb_trans;
    f->slots.firstTransX(f, tp, 2);
    f->slots.firstTransX(f, t, 2);
    f->slots.nextTransX(f, t);
    ASSERT_NE(f->slots.deleteTransX(f, 2, tp, t), nullptr);
    EXPECT_EQ(f->slots.labelX(f, t, 0), 7u);
    EXPECT_EQ(labels_of(w.a.get(), 2), (std::vector<uint32_t>{5, 7}));
    EXPECT_EQ(f->nb_transitions, w.a->nb_trans);
    f->slots.freeTransX(f, t);
    f->slots.freeTransX(f, tp);
}

TEST(AtL44Fso, AddingThroughTheSlotsUpdatesCountsAndProperties)
{
    Wrapped w(with_states(0));
    fso *f = w.f;
    w.a->props->acyclic = PROP_YES;
    EXPECT_EQ(f->slots.addState(f), 0u);
    EXPECT_EQ(f->slots.addState(f), 1u);
    EXPECT_EQ(f->nb_states, 2u);
    const uint32_t L[1] = {0xFFFFFFF0u};
    f->slots.addTrans(f, 0, L, 1);
    EXPECT_EQ(f->nb_transitions, 1u);
    EXPECT_EQ(w.a->props->tree, PROP_UNKNOWN);
    EXPECT_EQ(w.a->props->acyclic, PROP_UNKNOWN);
    f->slots.setStateType(f, 1, 12);
    EXPECT_EQ(f->slots.stateType(f, 1), 12);
    EXPECT_EQ(f->slots.props(f), w.a->props);

    at_l44_trans *second = new_tr_at_l44(w.a.get(), 3, 0);
    w.a->states[0]->trans->next = second;   // out of order on purpose
    f->slots.orderTrans(f);
    EXPECT_EQ(labels_of(w.a.get(), 0), (std::vector<uint32_t>{3, 0xFFFFFFF0u}));

    f->slots.clear(f);
    EXPECT_EQ(f->nb_states, 0u);
    EXPECT_EQ(f->nb_transitions, 0u);
    EXPECT_EQ(w.a->nb_states, 0u);
}

// Handles are numbers within the transition memory: on a 64-bit machine no address fits
// in 32 bits, yet every handle leads back to its transition, across many pool blocks and
// in a creator's fixed-block region alike.
TEST(AtL44Fso, OldHandlesDesignateTransitionsAnywhereInMemory)
{
    fbmr *fb = init_fbmr(0, sizeof(at_l44_trans));
    fb->count = 2;   // the test keeps a use
    for (bool fixed_blocks : {false, true}) {
        AtL44Ptr a(fixed_blocks ? init_with_fbmr_at_l44(0, fb) : init_at_l44(0));
        add_state_at_l44(a.get());
        add_state_at_l44(a.get());
        constexpr uint32_t kTrans = 24000;   // many 10,000-byte blocks, several 10,000-element chunks
        for (uint32_t i = kTrans; i > 0; i--)
            add_tr_at_l44_ordered(a.get(), i % 2, 0x80000000u + i, i % 2);
        if (!fixed_blocks) {
            ASSERT_NE(a->pool->first->next, nullptr);
        }
        Wrapped w(std::move(a));
        fso *f = w.f;
        qv_test::ErrorRecorder errors;
        for (uint32_t s = 0; s < 2; s++)
            EXPECT_EQ(pairs_old(f, s), pairs_of(w.a.get(), s)) << "state " << s;
        EXPECT_EQ(errors.last(),
                  "This function should not be used anymore; it is not 64 bit compatible. Use firstTransX_at_l44() "
                  "instead.\n");

        const uint32_t h = f->slots.nextTrans(f, f->slots.firstTrans(f, 1));
        uint32_t L[1] = {0};
        f->slots.labels(f, L, h);
        EXPECT_EQ(L[0], 0x80000003u);
        f->slots.chgArrState(f, h, 0);
        f->slots.chgLabel(f, h, 77, 0);
        EXPECT_EQ(errors.last(),
                  "Use chgLabelX_at_l44() instead (and check the order of the parameters, i.e. <let> vs. <pos>)\n");
        EXPECT_EQ(pairs_of(w.a.get(), 1)[1], (std::pair<uint32_t, uint32_t>{77, 0}));

        f->slots.deleteFirstTrans(f, 0);
        EXPECT_EQ(errors.last(), "Obsolete function\n");
        f->slots.deleteTrans(f, 0, h, h);
        EXPECT_EQ(errors.last(), "Obsolete function\n");
        EXPECT_EQ(w.a->nb_trans, kTrans);
    }
    rm_fbmr(fb, 0);
}

// Generic algorithms on a record offering only the old interface walk the same automaton as
// through the X interface. They reach the handles through the deprecated-call shims, whose
// warnings are once per process, so the walk runs in a child and leaves the flags alone.
bool generic_walks_agree()
{
    bool ok = true;
    auto check = [&ok](bool condition, const char *what) {
        if (!condition) {
            fprintf(stderr, "mismatch: %s\n", what);
            ok = false;
        }
    };
    qv_test::ErrorRecorder errors;
    at_l44 *a = dictionary().release();
    fso *x = at_l44_to_fsobject(a);
    fso *old = at_l44_to_fsobject(a);
    fso_slots &s = old->slots;
    s.sizeTransX = nullptr;
    s.getTransX = nullptr;
    s.freeTransX = nullptr;
    s.firstTransX = nullptr;
    s.nextTransX = nullptr;
    s.firstTransLetX = nullptr;
    s.nextTransLetX = nullptr;
    s.labelsX = nullptr;
    s.labelX = nullptr;
    s.arrStateX = nullptr;

    const std::vector<std::vector<uint32_t>> words = {
        {1, 3000000000u, QV_END_OF_LIST}, {1, 2, QV_END_OF_LIST}, {70000, QV_END_OF_LIST}, {1, 4, QV_END_OF_LIST}};
    for (const auto &word : words)
        check(isin_num_fso(old, word.data()) == isin_num_fso(x, word.data()), "isin_num_fso");
    check(isin_num_fso(old, words[0].data()) != QV_NONE, "word found");
    uint32_t state = 0;
    check(is_det_fso(old, &state) == 1, "deterministic");
    add_tr_at_l44_ordered(a, 1, 2, 0);
    check(is_det_fso(old, &state) == 0 && state == 1, "not deterministic at state 1");

    d_string *shown = init_d_string(64);
    sprint_fso(shown, old);
    const std::string text = get_buff_d_string(shown);
    check(text.find("3000000000") != std::string::npos && text.find("70000") != std::string::npos, "listing");
    free_d_string(shown);
    free_fso_surface(&old);
    free_fso_surface(&x);
    free_at_l44(a);
    return ok;
}

TEST(AtL44FsoDeathTest, GenericAlgorithmsWalkTheOldHandles)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(generic_walks_agree() ? 0 : 1), testing::ExitedWithCode(0), "");
}

TEST(AtL44Fso, AlphabetSlotsTakeAndGiveBackUses)
{
    Wrapped w(dictionary());
    fso *f = w.f;
    alph_o *x = string_alphabet();
    alph_o *y = string_alphabet();
    add_count_alph_o(x);   // the test's own uses
    add_count_alph_o(y);
    EXPECT_EQ(f->slots.getAlph(f, 0), nullptr);
    f->slots.setAlph(f, 0, x);
    f->slots.setAlph(f, 0, x);   // the same: nothing
    EXPECT_EQ(x->count, 2u);
    EXPECT_EQ(f->slots.getAlph(f, 0), x);
    EXPECT_EQ(w.a->alph, x);
    f->slots.setAlph(f, 0, y);
    EXPECT_EQ(x->count, 1u);
    EXPECT_EQ(y->count, 2u);

    // vlabel gives a label's text through the alphabet.
    inAddString_alph_o(y, "one");
    const uint32_t one = inAddString_alph_o(y, "two");
    add_tr_at_l44_ordered(w.a.get(), 2, one, 0);
    d_string *text = init_d_string(8);
    f->slots.vlabel(text, f, f->slots.firstTrans(f, 2), 0);
    EXPECT_STREQ(get_buff_d_string(text), "two");
    free_d_string(text);

    // A new record sized like the model shares its alphabet.
    fso *fresh = f->slots.init_new_fso(f);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->type, FSO_AT_L44);
    EXPECT_EQ(static_cast<at_l44 *>(fresh->surface)->capacity, w.a->nb_states);
    EXPECT_EQ(fresh->slots.getAlph(fresh, 0), y);
    EXPECT_EQ(y->count, 3u);
    rm_fsobject(fresh);
    EXPECT_EQ(y->count, 2u);
    rm_alph_o(x, 0);
    rm_alph_o(y, 0);
}

TEST(AtL44Fso, WriteAndReadThroughTheSlotsAndFiles)
{
    AtL44Ptr a = dictionary();
    fso *f = at_l44_to_fsobject(a.get());
    const std::string bytes = qv_test::bytes_written_by([&](FILE *file) { EXPECT_EQ(write_fso_stream(file, f), 1); });
    EXPECT_EQ(bytes.substr(0, 12), qv_test::le32(649345) + qv_test::le32(106) + qv_test::le32(649345));
    qv_test::run_write_failure_loop([&](FILE *file) { return f->slots.write(f, file) == 1; });
    free_fso_surface(&f);

    FILE *in = qv_test::stream_of(bytes);
    fso *g = read_fsobject(in);
    p_fclose(in);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->type, FSO_AT_L44);
    EXPECT_EQ(g->nb_states, a->nb_states);
    EXPECT_EQ(g->nb_transitions, a->nb_trans);
    auto *back = static_cast<at_l44 *>(g->surface);
    at_l44_test::expect_same_automaton(a.get(), back);
    EXPECT_EQ(back->count, 1u);   // the record's use
    rm_fsobject(g);                // the automaton goes with the record

    // A bare file: the two-word header, then the body.
    qv_test::ScratchDir dir;
    const std::string path = dir.path() + "/bare.fst";
    FILE *out = fopen(path.c_str(), "wb");
    fwrite(bytes.data() + 4, 1, 8, out);
    fwrite(bytes.data() + 4, 1, bytes.size() - 4, out);
    p_fclose(out);
    fso *h = load_fsobject(path.c_str());
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->type, FSO_AT_L44);
    EXPECT_EQ(h->nb_states, a->nb_states);
    rm_fsobject(h);

    // A failed read leaves the record empty.
    qv_test::ErrorRecorder errors;
    qvfs_test::expect_read_leaves_record_empty(init_fso_at_l44, bytes.substr(4, 20));
}

TEST(AtL44Fso, ReleaseFollowsTheRecordsUses)
{
    at_l44 *a = dictionary().release();
    fso *f = at_l44_to_fsobject(a);
    f->count = 2;
    f->owner = 5;
    f->slots.rmO(f, 4);
    EXPECT_EQ(f->count, 2u);
    f->slots.rmO(f, 5);
    EXPECT_EQ(f->count, 1u);
    f->slots.rmO(f, 5);   // the last use: automaton (its one use) and record go

    a = dictionary().release();
    a->count = 3;
    f = at_l44_to_fsobject(a);
    f->slots.destroy(f);   // whatever the uses

    EXPECT_EQ(assert_struct_at_l44(dictionary().get()), 1);
}
