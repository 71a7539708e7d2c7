// The table automaton: agreement with the AT_L13 it was made from (random automata and the
// American word list), the file body, the fso slots (iteration, refused edits), display and
// the memory image (moved, from a file, through the fso, damaged).
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvfs/repr/at_l13.h"
#include "qvfs/algo/at_l13_paths.h"
#include "qvfs/algo/fso_copy.h"
#include "qvfs/repr/at_tab_l13.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvfs/algo/fso_membership.h"
#include "qvfs/core/fso_image.h"
#include "qvfs/core/props.h"
#include "qvfs/core/prune.h"
#include "qvfs/tests/at_l13_test_support.h"
#include "qvmemd/mem.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"

namespace {

using at_l13_test::AtL13Ptr;
using qv_test::le32;

// Passes the table's own owner, because rm_at_tab_l13 does nothing for a caller with another
// number. A table whose owner is not 0 is therefore released too.
struct TabDeleter {
    void operator()(at_tab_l13 *t) const { rm_at_tab_l13(t, t->owner); }
};
using TabPtr = std::unique_ptr<at_tab_l13, TabDeleter>;

// A random automaton over the bytes 'a'..'a'+letters-1: states with random types and
// random cells (several cells of a state may share a label).
AtL13Ptr random_l13(std::mt19937 &rng, uint32_t states, uint32_t letters, uint32_t cells_per_state)
{
    AtL13Ptr a(init_at_l13(states + 1));
    // All states are made before the first cell, because a target is drawn from the whole range
    // and may lie ahead of the state that points to it.
    for (uint32_t s = 0; s < states; s++)
        add_state_atl13(a.get());
    std::uniform_int_distribution<uint32_t> state(0, states - 1), letter(0, letters - 1), count(0, cells_per_state),
        type(0, 3);
    for (uint32_t s = 0; s < states; s++) {
        // The first draw makes one state in four non-terminal; a second, separate draw gives the
        // others a type from 4 to 7.
        set_type_at_l13(a.get(), s, type(rng) == 0 ? 0 : type(rng) + 4);
        for (uint32_t c = count(rng); c > 0; c--)
            add_tr_atl13_ordered(a.get(), s, 'a' + letter(rng), state(rng));
    }
    return a;
}

std::string body_of(const at_tab_l13 *t)
{
    return qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_at_tab_l13(f, t), 1); });
}

// Gives null when the body is refused; the stream is closed either way, and the caller owns the
// table.
at_tab_l13 *read_body(const std::string &body)
{
    FILE *in = qv_test::stream_of(body);
    at_tab_l13 *t = read_at_tab_l13(in);
    p_fclose(in);
    return t;
}

// The counts are checked with ASSERT because the loops index both tables by the sizes of x, and a
// smaller y would be read past its end. A failed ASSERT leaves this function only, so the calling
// test goes on.
void expect_same_table(const at_tab_l13 *x, const at_tab_l13 *y)
{
    ASSERT_EQ(x->nb_states, y->nb_states);
    ASSERT_EQ(x->nb_cells, y->nb_cells);
    EXPECT_EQ(x->nb_trans, y->nb_trans);
    for (uint32_t s = 0; s < x->nb_states; s++) {
        EXPECT_EQ(x->types[s], y->types[s]) << s;
        EXPECT_EQ(x->nb_out[s], y->nb_out[s]) << s;
        EXPECT_EQ(x->first_cell[s], y->first_cell[s]) << s;
    }
    for (uint32_t c = 0; c < x->nb_cells; c++)
        EXPECT_EQ(x->cells[c], y->cells[c]) << c;
}

// ------------------------------------------------------------------------ agreement

TEST(AtTabL13, AnswersEveryWordAsTheRandomAutomatonItWasMadeFrom)
{
    std::mt19937 rng(1713);
    for (int round = 0; round < 40; round++) {
        SCOPED_TRACE(round);
        AtL13Ptr a = random_l13(rng, 1 + round % 12, 3, 4);
        TabPtr t(at_l13_2_at_tab_l13(a.get()));
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->nb_states, a->nb_states);
        // The conversion leaves nb_trans at 0, so it can't serve as the number of transitions;
        // nb_cells holds that. The fso record does report them: the bare-file test below finds 1
        // for a table of one cell.
        EXPECT_EQ(t->nb_trans, 0u);
        // Every word over the letters up to length 5, and one outside them.
        std::vector<std::string> words = {"", "d", "ad"};
        // The list grows while it is walked, hence the index. Words with a d are not extended, as
        // no state has that letter. Lengths 0 to 5 over a, b and c make 364 words, and with d and
        // ad 366, below the stop at 400, so none is left out.
        for (size_t i = 0; i < words.size() && words.size() < 400; i++)
            if (words[i].size() < 5 && words[i].find('d') == std::string::npos)
                for (char x : {'a', 'b', 'c'})
                    words.push_back(words[i] + x);
        for (const std::string &w : words)
            EXPECT_EQ(isin_at_tab_l13(w.c_str(), t.get()), isin_at_l13(w.c_str(), a.get())) << w;
    }
}

TEST(AtTabL13, AnswersTheAmericanWordListAsItsAutomaton)
{
    const std::vector<std::string> words = qv_test::debian_words();
    // With an empty list the loops below would check nothing and the test would still pass.
    ASSERT_FALSE(words.empty());
    AtL13Ptr a(init_at_l13(0));
    add_state_atl13(a.get());
    for (size_t i = 0; i < words.size(); i++)
        add_path_tree_atl13(a.get(), 0, words[i].c_str(), 5 + i % 7);
    TabPtr t(at_l13_2_at_tab_l13(a.get()));
    ASSERT_NE(t, nullptr);
    for (const std::string &w : words) {
        ASSERT_EQ(isin_at_tab_l13(w.c_str(), t.get()), isin_at_l13(w.c_str(), a.get())) << w;
        // The longer word leaves the tree after a valid path, and the first half of a word mostly
        // stops at an inner state. Either may still be a word of the list, so the expected answer
        // comes from the automaton and is not assumed to be QV_NONE.
        const std::string longer = w + "qz", shorter = w.substr(0, w.size() / 2);
        ASSERT_EQ(isin_at_tab_l13(longer.c_str(), t.get()), isin_at_l13(longer.c_str(), a.get())) << longer;
        ASSERT_EQ(isin_at_tab_l13(shorter.c_str(), t.get()), isin_at_l13(shorter.c_str(), a.get())) << shorter;
    }
}

// Without states there is no state 0 to start from, so even the empty word has to be answered
// before a table is read. The body must also survive the round trip with all its tables empty.
TEST(AtTabL13, AnEmptyAutomatonAcceptsNothing)
{
    AtL13Ptr a(init_at_l13(0));
    TabPtr t(at_l13_2_at_tab_l13(a.get()));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(isin_at_tab_l13("", t.get()), QV_NONE);
    EXPECT_EQ(isin_at_tab_l13("a", t.get()), QV_NONE);
    TabPtr back(read_body(body_of(t.get())));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->nb_states, 0u);
}

// ------------------------------------------------------------------------ file body

// Two states, one cell: 0 -a-> 1, 1 terminal (5).
AtL13Ptr one_cell()
{
    AtL13Ptr a(init_at_l13(0));
    add_state_atl13(a.get());
    add_state_atl13(a.get());
    add_tr_atl13_ordered(a.get(), 0, 'a', 1);
    set_type_at_l13(a.get(), 1, 5);
    return a;
}

TEST(AtTabL13File, TheBodyOfTwoStatesAndOneCellIsWordForWord)
{
    AtL13Ptr a = one_cell();
    TabPtr t(at_l13_2_at_tab_l13(a.get()));
    const std::string props = qv_test::bytes_written_by([&](FILE *f) { write_props(f, t->props); });
    // After the props come nb_states 2 and a zero count, then the tables, each written whole:
    // nb_out 1 and 0, first_cell 0 and 1, types 0 and 5. The number of cells, 1, and the cell
    // itself close the body. The props are written separately because their bytes are not what is
    // tested here.
    EXPECT_EQ(body_of(t.get()), le32(147) + le32(2) + props + le32(2) + le32(0) + le32(1) + le32(0) + le32(0) +
                                    le32(1) + le32(0) + le32(5) + le32(1) + le32(make_cell_13('a', 1)));
    TabPtr back(read_body(body_of(t.get())));
    ASSERT_NE(back, nullptr);
    expect_same_table(t.get(), back.get());
    EXPECT_EQ(isin_at_tab_l13("a", back.get()), 5u);
}

TEST(AtTabL13File, BadBodiesAreRefusedWithTheirMessage)
{
    AtL13Ptr a = one_cell();
    TabPtr t(at_l13_2_at_tab_l13(a.get()));
    const std::string body = body_of(t.get());
    // The tail after the props has 10 words: 2 counts, 3 tables of 2 states, the number of cells
    // and one cell. Going back 40 bytes from the end finds nb_states without knowing the length of
    // the props, and 8 bytes further on is nb_out[0].
    const size_t counts_at = body.size() - 4 * (2 + 2 * 3 + 2);   // nb_states
    std::string far_target = body, far_run = body, too_many_states = body;
    far_target.replace(body.size() - 4, 4, le32(make_cell_13('a', 2)));   // state 2 of 2
    far_run.replace(counts_at + 8, 4, le32(2));                           // nb_out[0] = 2 of 1 cell
    // A million states need far more bytes than the body has left, so the reader must fail instead
    // of trusting the count.
    too_many_states.replace(counts_at, 4, le32(1000000));
    // A null message means that some error has to be raised but its text is left open.
    struct Case {
        std::string body;
        const char *message;
    };
    const Case cases[] = {
        {le32(148) + body.substr(4), "Incorrect object type (148)\n"},
        {body.substr(0, 4) + le32(3) + body.substr(8), "Unknown version (3)\n"},
        {far_target, "Corrupt AT_TAB_L13 automaton: target 2 at cell 0 of an automaton of 2 states\n"},
        {far_run, "Corrupt AT_TAB_L13 automaton: state 0 has cells 0 to 2 past the 1 cells\n"},
        {too_many_states, nullptr},
    };
    for (const Case &c : cases) {
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(read_body(c.body), nullptr);
        ASSERT_GE(errors.count(), 1u);
        if (c.message != nullptr) {
            EXPECT_EQ(errors.last(), c.message);
        }
    }
    // Each proper prefix is tried, so the input ends once at every byte. Each one has to give null
    // and at least one error.
    for (size_t cut = 0; cut < body.size(); cut++) {
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(read_body(body.substr(0, cut)), nullptr) << cut;
        EXPECT_GE(errors.count(), 1u) << cut;
    }
}

TEST(AtTabL13File, WritersReportEveryRefusedWrite)
{
    std::mt19937 rng(3);
    AtL13Ptr a = random_l13(rng, 12, 4, 3);
    TabPtr t(at_l13_2_at_tab_l13(a.get()));
    const std::string body = qv_test::run_write_failure_loop([&](FILE *f) { return write_at_tab_l13(f, t.get()) == 1; });
    EXPECT_EQ(body, body_of(t.get()));
    // This writer returns the size it wrote, so 0 is its sign of failure, where write_at_tab_l13
    // returns 1 for success.
    qv_test::run_file_write_failure_loop([&](FILE *f) { return serialize_to_file_at_tab_l13(f, t.get()) != 0; });
    fso *f = at_tab_l13_to_fsobject(t.get());
    const std::string tagged = qv_test::run_write_failure_loop([&](FILE *file) { return f->slots.write(f, file) == 1; });
    // The body already begins with 147, and the slot writes the kind in front of it, so a tagged
    // file holds that word twice.
    EXPECT_EQ(tagged, le32(147) + body);
    free_fso_surface(&f);
}

// ------------------------------------------------------------------------ fso slots

TEST(AtTabL13Fso, IteratorsVisitExactlyTheStateCells)
{
    std::mt19937 rng(11);
    AtL13Ptr a = random_l13(rng, 9, 3, 5);
    TabPtr t(at_l13_2_at_tab_l13(a.get()));
    fso *f = at_tab_l13_to_fsobject(t.get());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->slots.sizeTransX(f), 8u);
    // The iterator is built on f and has to go before f does. Keeping it on the heap lets the test
    // delete it just before free_fso_surface.
    auto *it_holder = new fso_trans_iterator(f);
    fso_trans_iterator &it = *it_holder;
    for (uint32_t s = 0; s < t->nb_states; s++) {
        SCOPED_TRACE(s);
        std::string labels;
        std::vector<uint32_t> targets;
        // labels and targets are filled side by side, so labels[i] and targets[i] belong to the
        // same cell. The order is compared with the AT_L13 as well: the conversion must not
        // rearrange the cells of a state.
        for (void *x = it.first(s); x != nullptr; x = it.next()) {
            labels += static_cast<char>(f->slots.labelX(f, x, 0));
            targets.push_back(f->slots.arrStateX(f, x));
        }
        EXPECT_EQ(labels.size(), t->nb_out[s]);
        EXPECT_EQ(labels, at_l13_test::labels_of(a.get(), s));
        EXPECT_EQ(targets, at_l13_test::targets_of(a.get(), s));
        for (char x : {'a', 'b', 'c'}) {
            std::vector<uint32_t> with_label;
            // The search by letter works in the iterator's own transition, passed as it.get(), so
            // it can start only when the walk above is done. A state may have several cells with
            // one letter, and nextTransLetX must find them all.
            for (void *y = f->slots.firstTransLetX(f, it.get(), s, x, 0); y != nullptr;
                 y = f->slots.nextTransLetX(f, it.get(), x, 0)) {
                EXPECT_EQ(f->slots.labelX(f, y, 0), static_cast<uint32_t>(x));
                with_label.push_back(f->slots.arrStateX(f, y));
            }
            // The expected targets are picked from the full walk, in the order of the cells. For a
            // letter the state lacks the list stays empty, and firstTransLetX must return null at
            // once.
            std::vector<uint32_t> want;
            for (size_t i = 0; i < labels.size(); i++)
                if (labels[i] == x)
                    want.push_back(targets[i]);
            EXPECT_EQ(with_label, want) << x;
        }
        EXPECT_EQ(f->slots.stateType(f, s), static_cast<int32_t>(get_type_at_l13(a.get(), s)));
    }
    delete it_holder;
    free_fso_surface(&f);
}

TEST(AtTabL13Fso, EditingSlotsRaiseAndChangeNothing)
{
    AtL13Ptr a = one_cell();
    TabPtr t(at_l13_2_at_tab_l13(a.get()));
    fso *f = at_tab_l13_to_fsobject(t.get());
    // The table's bytes before the first call are the measure for all cases: a slot that changed
    // something before raising its error would show in the next body_of.
    const std::string before = body_of(t.get());
    const uint32_t L[1] = {'b'};
    auto *it_holder = new fso_trans_iterator(f);
    fso_trans_iterator &it = *it_holder;
    struct Case {
        const char *name;
        std::function<void()> call;
        const char *message;
    };
    // The messages fall in three groups: edits are not implemented, calls that use a numeric
    // handle point to firstTransX(), and the old deletions are obsolete. Slots with a result must
    // also return 0 or null. For addState 0 could be a real state number, so there the error is
    // the only sign of refusal.
    const std::vector<Case> cases = {
        {"setStateType", [&] { f->slots.setStateType(f, 0, 7); }, "Not implemented\n"},
        {"setStateNumber", [&] { f->slots.setStateNumber(f, 9); }, "Not implemented\n"},
        {"clear", [&] { f->slots.clear(f); }, "Not implemented\n"},
        {"setAlph", [&] { f->slots.setAlph(f, 0, nullptr); }, "Not implemented\n"},
        {"chgLabel", [&] { f->slots.chgLabel(f, 1, 'b', 0); }, "Not implemented\n"},
        {"chgArrState", [&] { f->slots.chgArrState(f, 1, 0); }, "Not implemented\n"},
        {"chgArrStateX", [&] { f->slots.chgArrStateX(f, it.first(0), 0); }, "Not implemented\n"},
        {"deleteFirstTransX", [&] { f->slots.deleteFirstTransX(f, 0); }, "Not implemented\n"},
        {"deleteTransX", [&] { EXPECT_EQ(f->slots.deleteTransX(f, 0, nullptr, it.first(0)), nullptr); },
         "Not implemented\n"},
        {"firstTrans", [&] { EXPECT_EQ(f->slots.firstTrans(f, 0), 0u); }, "Use firstTransX() instead\n"},
        {"nextTrans", [&] { EXPECT_EQ(f->slots.nextTrans(f, 1), 0u); }, "Use firstTransX() instead\n"},
        {"firstTransLet", [&] { EXPECT_EQ(f->slots.firstTransLet(f, 0, 'a', 0), 0u); }, "Use firstTransX() instead\n"},
        {"nextTransLet", [&] { EXPECT_EQ(f->slots.nextTransLet(f, 'a', 0, 1), 0u); }, "Use firstTransX() instead\n"},
        {"label", [&] { EXPECT_EQ(f->slots.label(f, 1, 0), 0u); }, "Use firstTransX() instead\n"},
        {"arrState", [&] { EXPECT_EQ(f->slots.arrState(f, 1), 0u); }, "Use firstTransX() instead\n"},
        {"addState", [&] { EXPECT_EQ(f->slots.addState(f), 0u); }, "Use firstTransX() instead\n"},
        {"adjustStateSize", [&] { f->slots.adjustStateSize(f, 100); }, "Use firstTransX() instead\n"},
        {"addTrans", [&] { f->slots.addTrans(f, 0, L, 0); }, "Use firstTransX() instead\n"},
        {"deleteFirstTrans", [&] { f->slots.deleteFirstTrans(f, 0); }, "Obsolete function\n"},
        {"deleteTrans", [&] { f->slots.deleteTrans(f, 0, 0, 1); }, "Obsolete function\n"},
    };
    // Each slot must raise exactly one error, of code QV_ERR_ERROR, and leave both the table and
    // the state count of the record as they were. The recorder is new for each case, so errors do
    // not add up.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        qv_test::ErrorRecorder errors;
        c.call();
        ASSERT_EQ(errors.count(), 1u);
        EXPECT_EQ(errors.last(), c.message);
        EXPECT_EQ(errors.raised().back().code, QV_ERR_ERROR);
        EXPECT_EQ(body_of(t.get()), before);
        EXPECT_EQ(f->nb_states, 2u);
    }
    delete it_holder;
    free_fso_surface(&f);
}

TEST(AtTabL13Fso, PruningInPlaceEndsWithTheRefusalOnce)
{
    // The first transition leads nowhere; the table refuses to delete it, and the pruning
    // used to ask again for ever.
    AtL13Ptr a(init_at_l13(3));
    for (int i = 0; i < 3; i++)
        add_state_atl13(a.get());
    // State 2 has no type and no cells, so the a is a dead end that pruning wants to remove, while
    // b leads to the terminal state 1 and may stay.
    add_tr_atl13_ordered(a.get(), 0, 'a', 2);
    add_tr_atl13_ordered(a.get(), 0, 'b', 1);
    set_type_at_l13(a.get(), 1, 1);
    TabPtr t(at_l13_2_at_tab_l13(a.get()));
    ASSERT_NE(t, nullptr);
    fso *f = at_tab_l13_to_fsobject(t.get());
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(prune_fso_buff(nullptr, f, nullptr, PRUNE_IN_PLACE), 0);
    EXPECT_EQ(errors.count(), 1u);
    EXPECT_EQ(errors.last(), "Not implemented\n");
    free_fso_surface(&f);
}

TEST(AtTabL13Fso, RemovingLettersEndsWithTheRefusalOnce)
{
    // The table refuses every deletion; removing the transitions of a letter used to ask
    // again for ever, first and later transitions alike.
    for (const uint8_t letter : {uint8_t('a'), uint8_t('b')}) {
        // a labels the first cell of state 0 and b the second, so both places in the list are
        // asked for.
        SCOPED_TRACE(letter);
        AtL13Ptr a(init_at_l13(3));
        for (int i = 0; i < 3; i++)
            add_state_atl13(a.get());
        add_tr_atl13_ordered(a.get(), 0, 'a', 2);
        add_tr_atl13_ordered(a.get(), 0, 'b', 1);
        // Both targets are terminal, so neither transition is a dead end and the only reason to
        // delete one is its letter.
        set_type_at_l13(a.get(), 1, 1);
        set_type_at_l13(a.get(), 2, 1);
        TabPtr t(at_l13_2_at_tab_l13(a.get()));
        ASSERT_NE(t, nullptr);
        fso *f = at_tab_l13_to_fsobject(t.get());
        qv_test::ErrorRecorder errors;
        remove_transitions_with_let_fsobject(f, 0, letter, 0);
        EXPECT_EQ(errors.count(), 1u);
        EXPECT_EQ(errors.last(), "Not implemented\n");
        free_fso_surface(&f);
    }
}

TEST(AtTabL13Fso, ReadsBackThroughTheKindRegistry)
{
    AtL13Ptr a = one_cell();
    TabPtr t(at_l13_2_at_tab_l13(a.get()));
    fso *f = at_tab_l13_to_fsobject(t.get());
    const std::string tagged = qv_test::bytes_written_by([&](FILE *file) { EXPECT_EQ(f->slots.write(f, file), 1); });
    free_fso_surface(&f);
    const fso_kind *kind = find_fso_kind(FSO_AT_TAB_L13);
    ASSERT_NE(kind, nullptr);
    fso *back = kind->reader();
    // The leading word names the kind and has done its work in choosing the reader, so read gets
    // the bytes after it.
    FILE *in = qv_test::stream_of(tagged.substr(4));
    ASSERT_EQ(back->slots.read(back, in), 1);
    p_fclose(in);
    EXPECT_EQ(back->nb_states, 2u);
    EXPECT_EQ(back->type, FSO_AT_TAB_L13);
    EXPECT_EQ(isin_at_tab_l13("a", static_cast<at_tab_l13 *>(back->surface)), 5u);
    EXPECT_EQ(back->slots.epsilon(back), QV_NONE);
    EXPECT_NE(back->slots.getAlph(back, 0), nullptr);
    rm_fsobject(back);
    // Catches the errors that the refused read below raises on purpose. That input has the right
    // type but version 3, so the read fails early and must leave the record empty.
    qv_test::ErrorRecorder errors;
    qvfs_test::expect_read_leaves_record_empty(init_fso_at_tab_l13, le32(147) + le32(3));
}

TEST(AtTabL13Fso, ABareFileLoadsAsAnFso)
{
    AtL13Ptr a = one_cell();
    TabPtr t(at_l13_2_at_tab_l13(a.get()));
    qv_test::ScratchDir dir;
    // Two words stand before the body here, where the slot's output has one. load_fsobject must
    // find the kind from them without being told it.
    const std::string path = dir.write("table", le32(106) + le32(147) + body_of(t.get()));
    fso *f = load_fsobject(path.c_str());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->type, FSO_AT_TAB_L13);
    EXPECT_EQ(f->nb_transitions, 1u);
    EXPECT_EQ(isin_asword_det_fso(f, "a"), 5u);
    EXPECT_EQ(isin_asword_det_fso(f, "b"), QV_NONE);
    rm_fsobject(f);
}

TEST(AtTabL13, DisplaysItsStatesAndCells)
{
    AtL13Ptr a = one_cell();
    TabPtr t(at_l13_2_at_tab_l13(a.get()));
    const std::string props = qv_test::bytes_written_by([&](FILE *f) { display_props(f, t->props); });
    const std::string shown = qv_test::bytes_written_by([&](FILE *f) { display_at_tab_l13(f, t.get()); });
    // States print as number and type: [0,0] with its cell a to 1, and [1,5] with no cells. The
    // text of the props is taken from display_props, so the expected string holds whatever
    // properties the conversion sets.
    EXPECT_EQ(shown, "AUTOMATON OF TYPE AT_TAB_L13.\n\n---PROPERTIES-----------.\n" + props +
                         "\nNUMBER OF STATES  : 2.\n---  STATES  -----------.\n(0 : NOT TERMINAL; 5 : TERMINAL)\n"
                         "[0,0]:-a->1,\n[1,5]:\n");
    EXPECT_EQ(qv_test::bytes_written_by([&](FILE *f) { display_state_at_tab_l13(f, t.get(), 0); }), "");
    EXPECT_EQ(assert_struct_at_tab_l13(t.get()), 1);
}

TEST(AtTabL13, ReleaseHonoursOwnerAndUses)
{
    AtL13Ptr a = one_cell();
    // A raw pointer, because the test drops the uses itself and a TabPtr would release the table
    // once more at the end. With 2 uses the first matching call only lowers the count, so t may
    // still be read; after the second it may not.
    at_tab_l13 *t = at_l13_2_at_tab_l13(a.get());
    t->owner = 4;
    t->count = 2;
    rm_at_tab_l13(t, 3);   // another owner: nothing
    EXPECT_EQ(t->count, 2u);
    rm_at_tab_l13(t, 4);
    EXPECT_EQ(t->count, 1u);
    rm_at_tab_l13(t, 4);   // freed; the sanitizer reports a leak otherwise
}

// ------------------------------------------------------------------------ memory images

std::vector<uint64_t> image_of(const at_tab_l13 *t)
{
    // Words of 64 bits give the image 8-byte alignment, and the extra word covers a size that is
    // not a multiple of 8. The serializer must return the same size that mem_at_tab_l13 announced,
    // since the room was made from it.
    std::vector<uint64_t> buffer(mem_at_tab_l13(t) / 8 + 1, 0);
    EXPECT_EQ(serialize_at_tab_l13(buffer.data(), t), mem_at_tab_l13(t));
    return buffer;
}

TEST(AtTabL13Image, AnImageCopiedElsewhereRelocatesAndAnswers)
{
    std::mt19937 rng(5);
    AtL13Ptr a = random_l13(rng, 10, 3, 3);
    TabPtr t(at_l13_2_at_tab_l13(a.get()));
    const uint64_t size = mem_at_tab_l13(t.get());
    // A head of 64 bytes, the props, three tables of one 4-byte word per state (types, nb_out,
    // first_cell) and the cells. No alphabet has a share in it.
    EXPECT_EQ(size, 64 + amem_size(mem_props(t->props)) + 3 * amem_size(4 * t->nb_states) + amem_size(4 * t->nb_cells));
    std::vector<uint64_t> built = image_of(t.get());
    std::vector<uint64_t> moved(built);
    std::fill(built.begin(), built.end(), ~uint64_t{0});   // nothing may still point at the first place
    const image_extent extent = qv_test::extent_between(built.data(), moved.data(), size);
    TabPtr back(offset_pointers_at_tab_l13(moved.data(), &extent));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->owner, -1);
    expect_same_table(t.get(), back.get());
    // types is the first table after the head and the props, at the same distance as in the size
    // above. Its address must lie in moved, so the vector has to outlive back; it is declared
    // earlier and so destroyed later.
    EXPECT_EQ(reinterpret_cast<const char *>(back->types),
              reinterpret_cast<const char *>(moved.data()) + 64 + amem_size(mem_props(t->props)));
    for (const char *w : {"", "a", "ab", "ba", "abc", "cc"})
        EXPECT_EQ(isin_at_tab_l13(w, back.get()), isin_at_l13(w, a.get())) << w;

    plmr *region = init_plmr(4096);
    // The same image is relocated a second time with the same extent, so the first relocation must
    // have left its stored pointers as they were.
    at_tab_l13 *pooled = offset_pointers_at_tab_l13_with_plmr(moved.data(), &extent, region);
    ASSERT_NE(pooled, nullptr);
    rm_at_tab_l13(pooled, 0);   // the region's: nothing freed here
    free_plmr(region);
}

TEST(AtTabL13Image, TheFsoImageRelocatesThroughTheKindRegistry)
{
    AtL13Ptr a = one_cell();
    TabPtr t(at_l13_2_at_tab_l13(a.get()));
    fso *f = at_tab_l13_to_fsobject(t.get());
    const std::string bytes = qv_test::bytes_written_by([&](FILE *file) { EXPECT_GT(serialize_to_file_fsobject(file, f), 0u); });
    free_fso_surface(&f);
    std::vector<uint64_t> words(bytes.size() / 8);
    // The bytes are copied into 64-bit words because a std::string makes no promise of 8-byte
    // alignment for its data.
    memcpy(words.data(), bytes.data(), bytes.size());
    // An image written to a file has no earlier address, so it is relocated as if it had been
    // built at null.
    const image_extent extent = qv_test::extent_between(nullptr, words.data(), bytes.size());
    fso *back = offset_pointers_fsobject(words.data(), &extent);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->type, FSO_AT_TAB_L13);
    EXPECT_EQ(back->nb_states, 2u);
    EXPECT_EQ(isin_at_tab_l13("a", static_cast<at_tab_l13 *>(back->surface)), 5u);
    rm_fsobject(back);
}

TEST(AtTabL13Image, DamagedImagesAreRefusedOrSafe)
{
    static const qv_test::damaged_image_kind kind = {
        "at_tab_l13",
        [] {
            std::mt19937 rng(8);
            AtL13Ptr a = random_l13(rng, 4, 3, 2);
            TabPtr t(at_l13_2_at_tab_l13(a.get()));
            return qv_test::bytes_written_by([&](FILE *f) { serialize_to_file_at_tab_l13(f, t.get()); });
        },
        [](const void *image, const image_extent *extent) -> void * { return offset_pointers_at_tab_l13(image, extent); },
        [](const void *object) {
            // The answers are ignored, as a changed cell or type may give others; the lookups and
            // the walk over all cells only have to stay inside the image and end.
            auto *t = const_cast<at_tab_l13 *>(static_cast<const at_tab_l13 *>(object));
            for (const char *w : {"", "a", "ab", "abc", "cba", "ccc", "bbbb"})
                isin_at_tab_l13(w, t);
            fso *f = at_tab_l13_to_fsobject(t);
            {
                // The inner block ends the iterator's life before free_fso_surface takes the
                // record it was built on.
                fso_trans_iterator it(f);
                for (uint32_t s = 0; s < t->nb_states; s++)
                    for (void *x = it.first(s); x != nullptr; x = it.next())
                        f->slots.arrStateX(f, x);
            }
            free_fso_surface(&f);
        },
        [](void *object) { rm_at_tab_l13(static_cast<at_tab_l13 *>(object), 0); },
    };
    qv_test::check_damaged_images(kind);
}

TEST(AtTabL13Memory, ConvertingAndReadingUnderFailingAllocationsLeakNothing)
{
    std::mt19937 rng(2);
    AtL13Ptr a = random_l13(rng, 6, 3, 2);
    TabPtr t(at_l13_2_at_tab_l13(a.get()));
    // Receives the result of a run that succeeded, compares it with the table made under normal
    // conditions and frees it, so that what remains allocated afterwards is a real leak.
    auto same = [&](at_tab_l13 *back) {
        expect_same_table(t.get(), back);
        rm_at_tab_l13(back, 0);
    };
    qv_test::run_fault_loop([&] { return at_l13_2_at_tab_l13(a.get()); }, same);
    // Written before the loop starts, so that failing allocations meet only the reading and not
    // the making of its input.
    const std::string body = body_of(t.get());
    qv_test::run_fault_loop([&] { return read_body(body); }, same);
}

}  // namespace
