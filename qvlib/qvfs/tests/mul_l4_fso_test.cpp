// A MUL_L4 behind the fso slots: X iteration and editing, the old handle forms and the
// refusals of the old iteration, alphabets, rho letters, files through the kinds registry,
// duplication from any representation, releases and the record's give-back.
#include <string>

#include <gtest/gtest.h>

#include "qvfs/alph/alph_kinds.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvfs/core/fso_image.h"
#include "qvfs/repr/mul_l4.h"
#include "qvfs/algo/mul_l4_fso.h"
#include "qvfs/core/prune.h"
#include "qvfs/core/props.h"
#include "qvfs/tests/at_l13_test_support.h"
#include "qvfs/tests/mul_l4_test_support.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_defs.h"
#include "zade/alph_o.h"

using mul_l4_test::Cell;
using mul_l4_test::cells_of;
using mul_l4_test::MulL4Ptr;

namespace {

// A record over a new automaton it alone holds; released with rmO.
struct Record {
    // Null is allowed, so a failed construction can be tested by the caller and the destructor
    // then does nothing. A copy would hold the same pointer and release it twice; small_record
    // returns its value in place without copying.
    fso *f;
    explicit Record(fso *record) : f(record) {}
    ~Record()
    {
        if (f != nullptr)
            f->slots.rmO(f, 0);
    }
    // The cast holds only while the record is of the MUL_L4 kind, since the surface is an untyped
    // pointer.
    mul_l4 *m() const { return static_cast<mul_l4 *>(f->surface); }
};

// release() takes the automaton out of its smart pointer, so that the record alone frees it.
Record small_record() { return Record(mul_l4_to_fsobject(mul_l4_test::small_automaton().release())); }

// Collects the transitions of s in list order. The iterator from getTransX is reused for the whole
// walk and must go back through freeTransX, also when the state has no transitions.
std::vector<Cell> x_walk(fso *f, uint32_t s)
{
    std::vector<Cell> out;
    void *t = f->slots.getTransX(f);
    for (void *x = f->slots.firstTransX(f, t, s); x != nullptr; x = f->slots.nextTransX(f, x)) {
        std::vector<uint32_t> letters(f->slots.spaceDim(f));
        f->slots.labelsX(f, letters.data(), x);
        out.push_back({letters, f->slots.arrStateX(f, x)});
    }
    f->slots.freeTransX(f, t);
    return out;
}

}   // namespace

TEST(MulL4Fso, WrappingTakesAUseThatTheRecordGivesBack)
{
    MulL4Ptr m = mul_l4_test::small_automaton();
    fso *f = mul_l4_to_fsobject(m.get());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->type, FSO_MUL_L4);
    EXPECT_EQ(f->nb_states, 3u);
    EXPECT_EQ(f->nb_transitions, 3u);
    // The use is taken by the wrapper and given back by free_fso_surface. The automaton itself
    // survives, because the smart pointer still holds it.
    EXPECT_EQ(m->count, 1u);
    free_fso_surface(&f);
    EXPECT_EQ(f, nullptr);
    EXPECT_EQ(m->count, 0u);

    m->owner = 4;   // an owned automaton is not counted
    f = mul_l4_to_fsobject(m.get());
    EXPECT_EQ(m->count, 0u);
    free_fso_surface(&f);

    const fso_kind *kind = find_fso_kind(FSO_MUL_L4);
    ASSERT_NE(kind, nullptr);
    EXPECT_STREQ(kind->name, "MUL_L4");
}

TEST(MulL4Fso, EmptyRecordOffersExactlyTheServedSlots)
{
    fso *f = init_fso_mul_l4();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->type, FSO_MUL_L4);
    EXPECT_EQ(f->surface, nullptr);
    const fso_slots &s = f->slots;
    // The slots have different function types, so they are cast to plain pointers to be compared
    // in one loop.
    for (const void *empty : {(const void *)s.setStateNumber, (const void *)s.resetXFSO, (const void *)s.epsilon,
                              (const void *)s.interog, (const void *)s.adjustStateSize, (const void *)s.reAdjust,
                              (const void *)s.assertFSO, (const void *)s.stateLabel})
        EXPECT_EQ(empty, nullptr);
    EXPECT_NE(s.duplicate, nullptr);
    EXPECT_NE(s.orderTrans, nullptr);
    EXPECT_NE(s.memFSO, nullptr);
    EXPECT_NE(s.serializeFSO, nullptr);
    fso *compress = init_fso_mul_l4_compress();
    // The two kinds of record differ in how they read, while they share the writer.
    EXPECT_NE(compress->slots.read, s.read);
    EXPECT_EQ(compress->slots.write, s.write);
    f->slots.freeSurface(f);
    compress->slots.freeSurface(compress);
}

TEST(MulL4Fso, XIterationWalksListsAndLetterSearchFollowsOneBand)
{
    Record r = small_record();
    fso *f = r.f;
    EXPECT_EQ(f->slots.spaceDim(f), 2u);
    EXPECT_EQ(f->slots.sizeTransX(f), MUL_L4_TRANS_X_SIZE);
    // The small automaton has (1,2) to state 1 and (3,0) to state 2 leaving state 0, and (1,1) to
    // state 2 leaving state 1. State 2 is final and has no transitions.
    EXPECT_EQ(x_walk(f, 0), (std::vector<Cell>{{{1, 2}, 1}, {{3, 0}, 2}}));
    EXPECT_TRUE(x_walk(f, 2).empty());

    void *t = f->slots.getTransX(f);
    ASSERT_NE(f->slots.firstTransX(f, t, 1), nullptr);
    EXPECT_EQ(f->slots.nextTransX(f, t), nullptr);
    EXPECT_EQ(f->slots.arrStateX(f, t), 2u);   // the iterator keeps the last node

    // The arguments after the iterator are state, letter and band. The search returns the iterator
    // itself on a match, so t can be used directly afterwards.
    EXPECT_EQ(f->slots.firstTransLetX(f, t, 0, 0, 1), t);   // letter 0 on band 1: (3,0)
    EXPECT_EQ(f->slots.labelX(f, t, 0), 3u);
    EXPECT_EQ(f->slots.nextTransLetX(f, t, 0, 1), nullptr);
    // An exhausted letter search clears the node held at the start of the iterator, unlike
    // nextTransX above, which leaves the last node readable. After this the iterator must be
    // placed again before it is read.
    EXPECT_EQ(*static_cast<void **>(t), nullptr);
    EXPECT_EQ(f->slots.firstTransLetX(f, t, 0, 7, 0), nullptr);

    f->slots.firstTransX(f, t, 0);
    // The X form takes the band before the letter: band 1 becomes 9. Together with the new target
    // this turns (1,2) to state 1 into (1,9) to state 0, in place.
    f->slots.chgLabelX(f, t, 1, 9);
    f->slots.chgArrStateX(f, t, 0);
    EXPECT_EQ(cells_of(r.m(), 0), (std::vector<Cell>{{{1, 9}, 0}, {{3, 0}, 2}}));
    f->slots.freeTransX(f, t);
}

TEST(MulL4Fso, DeletingUnlinksAndKeepsBothCountsInStep)
{
    Record r(mul_l4_to_fsobject(
        mul_l4_test::automaton(1, 2, {{0, {{1}, 0}}, {0, {{2}, 1}}, {0, {{3}, 1}}, {0, {{4}, 0}}}).release()));
    fso *f = r.f;
    // The first transition has no predecessor, so it is removed by a slot of its own: (1) goes and
    // (2) becomes the head of the list.
    f->slots.deleteFirstTransX(f, 0);
    // The list is linked forwards only, so a later node can be unlinked only through the one
    // before it. That takes two iterators, the first one step behind.
    void *previous = f->slots.getTransX(f), *t = f->slots.getTransX(f);
    f->slots.firstTransX(f, previous, 0);   // (2)
    f->slots.firstTransX(f, t, 0);
    f->slots.nextTransX(f, t);              // (3)
    // After the removal of (3) the iterator already stands on its successor (4). A deleting loop
    // must therefore not call nextTransX as well, or it would skip a node.
    EXPECT_EQ(f->slots.deleteTransX(f, 0, previous, t), t);
    EXPECT_EQ(f->slots.labelX(f, t, 0), 4u);
    EXPECT_EQ(f->slots.deleteTransX(f, 0, previous, t), nullptr);   // nothing follows (4)
    EXPECT_EQ(cells_of(r.m(), 0), (std::vector<Cell>{{{2}, 1}}));
    EXPECT_EQ(r.m()->nb_trans, 1u);
    // The record keeps its own transition count beside that of the automaton. Three of four
    // transitions are gone, and both must say 1.
    EXPECT_EQ(f->nb_transitions, 1u);
    f->slots.deleteFirstTransX(f, 1);   // an empty list stays as it is
    EXPECT_EQ(f->nb_transitions, 1u);
    f->slots.freeTransX(f, previous);
    f->slots.freeTransX(f, t);
}

TEST(MulL4Fso, OldInterfaceRefusesIterationAndServesHandles)
{
    Record r = small_record();
    fso *f = r.f;
    {
        qv_test::ErrorRecorder errors;
        // The index-based iteration is refused with a warning and QV_NONE, the same value that
        // ends a normal walk, so a caller that ignores the warning sees a state without
        // transitions.
        EXPECT_EQ(f->slots.firstTrans(f, 0), QV_NONE);
        ASSERT_EQ(errors.count(), 1u);
        EXPECT_EQ(errors.raised()[0].code, QV_ERR_WARNING);
        EXPECT_EQ(errors.last(), "Old protocol\n");
        EXPECT_EQ(f->slots.nextTrans(f, 1), QV_NONE);
        EXPECT_EQ(f->slots.firstTransLet(f, 0, 1, 0), QV_NONE);
        EXPECT_EQ(errors.last(), "Erroneous code -- bad cast\n");
        EXPECT_EQ(f->slots.nextTransLet(f, 1, 0, 1), QV_NONE);
        f->slots.deleteFirstTrans(f, 0);
        EXPECT_EQ(errors.last(), "Obsolete function\n");
        f->slots.deleteTrans(f, 0, 0, 1);
        EXPECT_EQ(errors.raised().back().code, QV_ERR_ERROR);
    }
    // The two refused deletions changed nothing.
    EXPECT_EQ(r.m()->nb_trans, 3u);

    // A handle is a number that stands for one node, here the second of state 0. The old label and
    // target slots still work on it, although the old iteration cannot deliver one.
    const uint32_t h = handle_of_node_mul_l4(r.m(), r.m()->state[0]->trans->next);   // (3,0 -> 2)
    uint32_t letters[2] = {};
    f->slots.labels(f, letters, h);
    EXPECT_EQ(letters[0], 3u);
    EXPECT_EQ(f->slots.label(f, h, 1), 0u);
    EXPECT_EQ(f->slots.arrState(f, h), 2u);
    // Here the letter comes before the band, the reverse of chgLabelX: the letter 8 goes to band
    // 1.
    f->slots.chgLabel(f, h, 8, 1);
    f->slots.chgArrState(f, h, 1);
    EXPECT_EQ(cells_of(r.m(), 0)[1], (Cell{{3, 8}, 1}));
    // A handle past the pool names nothing: failure values, nothing touched.
    EXPECT_EQ(f->slots.label(f, 0xFFFFFFF0u, 0), QV_NONE);
    EXPECT_EQ(f->slots.arrState(f, 0xFFFFFFF0u), QV_NONE);
    f->slots.chgArrState(f, 0xFFFFFFF0u, 0);
}

TEST(MulL4Fso, VlabelWritesTheLetterTextOfTheBandAlphabet)
{
    Record r = small_record();
    fso *f = r.f;
    f->slots.setAlph(f, 1, get_alp_ascii_alph_o('0'));
    const uint32_t h = handle_of_node_mul_l4(r.m(), r.m()->state[1]->trans);   // (1,1)
    // The letter is written straight into the cell, because the small automaton has 1 there, which
    // is no printable byte.
    r.m()->state[1]->trans->cell[1] = 'x';
    d_string *ds = init_d_string(10);
    f->slots.vlabel(ds, f, h, 1);
    EXPECT_STREQ(get_buff_d_string(ds), "x");
    free_d_string(ds);
}

TEST(MulL4Fso, AddingStatesAndTransitionsKeepsCountersAndForgetsShapeProperties)
{
    Record r(mul_l4_to_fsobject(init_mul_l4(0, 3)));
    fso *f = r.f;
    props *p = f->slots.props(f);
    // All three are set to yes first, so that the checks below can tell a property that was reset
    // from one that was never known.
    p->acyclic = PROP_YES;
    p->tree = PROP_YES;
    p->deterministic = PROP_YES;
    EXPECT_EQ(f->slots.addState(f), 0u);   // the new state's number
    EXPECT_EQ(f->slots.addState(f), 1u);
    EXPECT_EQ(f->nb_states, 2u);
    const uint32_t letters[] = {1, 2, 3};
    f->slots.addTrans(f, 0, letters, 1);
    // The same transition a second time is not stored, and the record's count must not move
    // either.
    f->slots.addTrans(f, 0, letters, 1);
    EXPECT_EQ(f->nb_transitions, 1u);
    // A new transition may close a cycle or give a state a second way in, so these two answers are
    // dropped, even though this one does neither. The answer for determinism is kept.
    EXPECT_EQ(p->acyclic, PROP_UNKNOWN);
    EXPECT_EQ(p->tree, PROP_UNKNOWN);
    EXPECT_EQ(p->deterministic, PROP_YES);
    f->slots.setStateType(f, 1, 5);
    EXPECT_EQ(f->slots.stateType(f, 1), 5);
    EXPECT_EQ(f->slots.directAccess(f, 0), 0);
    EXPECT_EQ(f->slots.consecutiveStates(f), 1);
    // The size reported for the record is that of the automaton's image with the record's own part
    // worked in by mem_fso_image.
    EXPECT_EQ(f->slots.memFSO(f), mem_fso_image(f, mem_image_mul_l4(r.m())));

    fso *fresh = f->slots.init_new_fso(f);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->slots.spaceDim(fresh), 3u);
    // The new record takes over the band count and gets room for as many states as the source has,
    // here 2.
    EXPECT_EQ(static_cast<mul_l4 *>(fresh->surface)->capacity, 2u);
    fresh->slots.rmO(fresh, 0);

    f->slots.clear(f);
    EXPECT_EQ(f->nb_states, 0u);
    EXPECT_EQ(r.m()->nb_trans, 0u);
}

TEST(MulL4Fso, AlphabetsAreReplacedWithTheirUses)
{
    Record r = small_record();
    fso *f = r.f;
    alph_o *first = get_alp_ascii_alph_o('0');
    f->slots.setAlph(f, 0, first);
    EXPECT_EQ(f->slots.getAlph(f, 0), first);
    // The slot takes the use itself, so the caller adds none, unlike the tests that store an
    // alphabet in the band directly.
    EXPECT_EQ(first->count, 1u);
    f->slots.setAlph(f, 0, first);   // the same alphabet again: no second use
    EXPECT_EQ(first->count, 1u);
    alph_o *second = new_alp_int_alph_o(ALP_INT_PLAIN);
    // This raises the count to 2. The replacement gives back the automaton's use, which leaves 1,
    // and rm_alph_o below gives back the one added here.
    add_count_alph_o(first);   // keep first alive past its replacement
    f->slots.setAlph(f, 0, second);
    EXPECT_EQ(first->count, 1u);
    EXPECT_EQ(f->slots.getAlph(f, 0), second);
    rm_alph_o(first, 0);
    // A band without an alphabet answers null silently, while a band out of range also answers
    // null but raises an error.
    EXPECT_EQ(f->slots.getAlph(f, 1), nullptr);
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(f->slots.getAlph(f, 2), nullptr);
    EXPECT_EQ(errors.last(), "Band 2 is outside the 2 bands of the automaton\n");
}

TEST(MulL4Fso, RhoLettersGoInThroughTheSlotAndOnlyTheFirstComesOut)
{
    Record r = small_record();
    fso *f = r.f;
    f->slots.addRho(f, 0, 0, 11);
    // A rho letter that is already in the list is not added again.
    f->slots.addRho(f, 0, 0, 11);
    EXPECT_EQ(mul_l4_test::rho_of(r.m(), 0, 0), (std::vector<int32_t>{11}));
    uint32_t out = 0;
    // The end cursor comes back even when a letter was found, so the cursor cannot be used to tell
    // the two cases apart. Only the written value shows it: 7 here, and an untouched 0 for the
    // empty list below.
    EXPECT_EQ(f->slots.firstRho(f, &out, 2, 1), mul_l4_rho_cursor_end());
    EXPECT_EQ(out, 7u);
    out = 0;
    EXPECT_EQ(f->slots.nextRho(f, &out, nullptr), mul_l4_rho_cursor_end());
    EXPECT_EQ(f->slots.firstRho(f, &out, 1, 1), mul_l4_rho_cursor_end());
    EXPECT_EQ(out, 0u);   // an empty list writes nothing
}

TEST(MulL4Fso, FilesGoThroughTheKindOfTheTag)
{
    qv_test::ScratchDir dir;
    Record r = small_record();
    r.f->slots.setAlph(r.f, 0, get_alp_ascii_alph_o('0'));
    const std::string saved = dir.path() + "/saved.fso";
    const uint32_t open_before = mul_l4_test::open_cookie_streams();
    ASSERT_EQ(save_fso(saved.c_str(), r.f), 1);
    // The loader picks the reader by the tag in the file, so the caller does not name the
    // representation.
    fso *back = load_fsobject(saved.c_str());
    // Saving and loading leave no stream registered for cookies: a later stream at the same
    // address would otherwise write references to alphabets it never held.
    EXPECT_EQ(mul_l4_test::open_cookie_streams(), open_before);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->type, FSO_MUL_L4);
    EXPECT_EQ(back->nb_states, 3u);
    EXPECT_EQ(back->nb_transitions, 3u);
    mul_l4_test::expect_same_automaton(r.m(), static_cast<mul_l4 *>(back->surface));
    EXPECT_EQ(back->slots.getAlph(back, 0)->type, ALPH_CHAR);
    back->slots.rmO(back, 0);

    // A bare automaton file: its file type, then the body.
    const std::string bare = dir.path() + "/bare.mul";
    FILE *out = fopen(bare.c_str(), "wb");
    ASSERT_EQ(write_file_type(out, 106, MUL_L4_TYPE), 1);
    ASSERT_EQ(write_mul_l4(out, r.m()), 1);
    p_fclose(out);
    // The same loader accepts a file without a record around the automaton and builds the record
    // itself.
    back = load_fsobject(bare.c_str());
    ASSERT_NE(back, nullptr);
    mul_l4_test::expect_same_automaton(r.m(), static_cast<mul_l4 *>(back->surface));
    back->slots.rmO(back, 0);

    // The compressed reader's record reads the same stream.
    const std::string body = mul_l4_test::written([&](FILE *f) { EXPECT_EQ(write_mul_l4(f, r.m()), 1); });
    fso *compress = init_fso_mul_l4_compress();
    ASSERT_EQ(mul_l4_test::read_from(body, [&](FILE *in) { return compress->slots.read(compress, in); }), 1);
    mul_l4_test::expect_same_automaton(r.m(), static_cast<mul_l4 *>(compress->surface));
    compress->slots.rmO(compress, 0);
}

TEST(MulL4Fso, WriteSlotReportsEveryFailedWrite)
{
    Record r = small_record();
    const std::string whole = qv_test::run_write_failure_loop([&](FILE *f) {
        const bool ok = r.f->slots.write(r.f, f) == 1;
        // The cookies are released after each attempt, also after a failed one, so that no attempt
        // leaves its stream registered for the next.
        release_file_file_cookies(f);
        return ok;
    });
    EXPECT_EQ(whole.substr(0, 4), qv_test::le32(17765));
}

TEST(MulL4Fso, DuplicatingAMulL4CopiesStatesAndAlphabetsButNoTransitions)
{
    Record r = small_record();
    r.f->slots.setAlph(r.f, 1, get_alp_ascii_alph_o('0'));
    qv_test::ErrorRecorder errors;
    // With null as the target a new record is made, which the caller then owns.
    fso *copy = r.f->slots.duplicate(r.f, nullptr);
    ASSERT_NE(copy, nullptr);
    // The generic copy walks the transitions through the old iteration, which this representation
    // refuses. That is why the warning appears and the copy ends up with states but no
    // transitions.
    EXPECT_TRUE(errors.any_starts_with("Old protocol"));
    auto *m = static_cast<mul_l4 *>(copy->surface);
    EXPECT_EQ(m->nb_bands, 2u);
    EXPECT_EQ(m->nb_states, 3u);
    EXPECT_EQ(copy->nb_states, 3u);
    EXPECT_EQ(m->state[2]->type, 5);
    EXPECT_EQ(m->nb_trans, 0u);
    EXPECT_EQ(m->alph[1], r.m()->alph[1]);
    // The alphabet is shared between original and copy, each with one use.
    EXPECT_EQ(m->alph[1]->count, 2u);
    EXPECT_EQ(m->alph[0], nullptr);

    // Into a record of the type: emptied first, then filled again.
    add_state_mul_l4(m);
    EXPECT_EQ(r.f->slots.duplicate(r.f, copy), copy);
    EXPECT_EQ(m->nb_states, 3u);
    copy->slots.rmO(copy, 0);

    fso *other = init_fso_at_l13();
    // A target of another representation is refused and not released, so it remains the caller's
    // to free.
    EXPECT_EQ(r.f->slots.duplicate(r.f, other), nullptr);
    EXPECT_EQ(errors.last(), "Cannot duplicate an FSO into a buffer of incorrect type\n");
    other->slots.freeSurface(other);
}

TEST(MulL4Fso, DuplicatingARepresentationWithHandlesCopiesItsTransitions)
{
    at_l13_test::AtL13Ptr dictionary = at_l13_test::small_dictionary();
    fso *source = at_l13_to_fsobject(dictionary.get());
    fso *empty = init_fso_mul_l4();
    // The slot comes from the target's representation while the source is an AT_L13. Its old
    // iteration does work, so here the transitions are copied too.
    fso *copy = empty->slots.duplicate(source, empty);
    ASSERT_EQ(copy, empty);
    auto *m = static_cast<mul_l4 *>(copy->surface);
    EXPECT_EQ(m->nb_bands, 1u);
    ASSERT_EQ(m->nb_states, dictionary->nb_states);
    EXPECT_EQ(m->nb_trans, dictionary->nb_trans);
    EXPECT_EQ(cells_of(m, 0), (std::vector<Cell>{{{'a'}, 1}, {{'b'}, 3}}));
    for (uint32_t s = 0; s < m->nb_states; s++)
        EXPECT_EQ(static_cast<uint32_t>(m->state[s]->type), dictionary->state[s]->type);
    ASSERT_NE(m->alph[0], nullptr);
    EXPECT_EQ(m->alph[0]->type, ALPH_CHAR);
    // copy and empty are the same record, so one release is enough. The source record gives back
    // only its use, since the smart pointer still holds the dictionary.
    copy->slots.rmO(copy, 0);
    free_fso_surface(&source);
}

TEST(MulL4Fso, ReleaseOfTheRecordHonoursItsOwnerAndUses)
{
    fso *f = mul_l4_to_fsobject(mul_l4_test::small_automaton().release());
    f->count = 2;
    f->owner = 3;
    // The record belongs to owner 3, so a release in the name of 1 is ignored. One in the name of
    // 3 takes the count from 2 to 1.
    f->slots.rmO(f, 1);
    EXPECT_EQ(f->count, 2u);
    f->slots.rmO(f, 3);
    EXPECT_EQ(f->count, 1u);
    f->slots.rmO(f, 0);   // frees record and automaton (the leak check sees the rest)

    fso *destroyed = mul_l4_to_fsobject(mul_l4_test::small_automaton().release());
    destroyed->slots.destroy(destroyed);
}

TEST(MulL4Fso, DisplayAndStructureCheck)
{
    MulL4Ptr m = mul_l4_test::small_automaton();
    const std::string text = qv_test::bytes_written_by([&](FILE *f) { display_mul_l4(f, m.get()); });
    // Only the heading is fixed; of the rest the test asks just that something follows it.
    EXPECT_EQ(text.substr(0, 7), "MUL_L4\n");
    EXPECT_GT(text.size(), 7u);
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(assert_struct_mul_l4(m.get()), 1);
    EXPECT_EQ(errors.count(), 0u) << errors.last();
    // Displaying and checking wrap no lasting use around the automaton: its count is back at 0.
    EXPECT_EQ(m->count, 0u);
}

// Generic algorithms number their result's states by what addState answers: pruning into a
// new multi-band automaton keeps every useful state's type and transitions.
TEST(MulL4Fso, PruningIntoANewMultiBandAutomatonKeepsItsStatesAndTransitions)
{
    Record r(mul_l4_to_fsobject(init_mul_l4(0, 2)));
    fso *f = r.f;
    for (int i = 0; i < 4; i++)
        ASSERT_NE(f->slots.addState(f), QV_NONE);
    const uint32_t ab[] = {'a', 'b'}, cd[] = {'c', 'd'}, ee[] = {'e', 'e'};
    f->slots.addTrans(f, 0, ab, 1);
    f->slots.addTrans(f, 0, cd, 2);   // 2 is a dead end
    f->slots.addTrans(f, 1, ee, 3);
    f->slots.setStateType(f, 3, 7);
    // The source record stays valid and is released by r, while p releases the result.
    Record p(prune_fso(f, 0));
    ASSERT_NE(p.f, nullptr);
    fso *g = p.f;
    // State 2 cannot reach a final state and is dropped. The states that remain are numbered anew
    // without a gap, so the old state 3 becomes state 2 and brings its type 7 along.
    ASSERT_EQ(g->nb_states, 3u);
    EXPECT_EQ(g->nb_transitions, 2u);
    EXPECT_EQ(g->slots.stateType(g, 2), 7);
    void *t = g->slots.getTransX(g);
    ASSERT_NE(g->slots.firstTransX(g, t, 0), nullptr);
    EXPECT_EQ(g->slots.labelX(g, t, 1), 'b');
    EXPECT_EQ(g->slots.arrStateX(g, t), 1u);
    // The transition (e,e) led from 1 to 3 and must now point to 2. Had the target kept its old
    // number, it would lie outside the three states of the result.
    ASSERT_NE(g->slots.firstTransX(g, t, 1), nullptr);
    EXPECT_EQ(g->slots.arrStateX(g, t), 2u);
    g->slots.freeTransX(g, t);
}
