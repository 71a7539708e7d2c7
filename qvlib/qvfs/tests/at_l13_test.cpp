// The AT_L13 record: growth of its table, ordered insertion, words added as tree branches,
// copies, references, the pools, the checks and the debug output.
#include "qvfs/repr/at_l13.h"

#include <cstring>

#include <gtest/gtest.h>

#include "qvfs/core/props.h"
#include "qvfs/tests/at_l13_test_support.h"
#include "qvmemd/mem.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"

using at_l13_test::AtL13Ptr;
using at_l13_test::labels_of;
using at_l13_test::printed;
using at_l13_test::targets_of;

// Builds small automata state by state and cell by cell, then reads the record's fields directly
// to pin down what each call leaves behind. Most tests hold the automaton in AtL13Ptr, which frees
// it at the end of the scope; those about references and pools use raw pointers, because there the
// calls under test decide when memory goes. A state has to exist before cells are hung on it, and
// add_tr_atl13_ordered keeps each list in label order, which the copy, check and print tests build
// on. Error texts are caught by an ErrorRecorder created before the failing call.
TEST(AtL13, NewAutomatonIsEmptyWithItsDefaultProperties)
{
    AtL13Ptr a(init_at_l13(5));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->nb_states, 0u);
    EXPECT_EQ(a->nb_trans, 0u);
    EXPECT_EQ(a->size_tab, 5u);
    EXPECT_EQ(a->count, 0u);
    EXPECT_EQ(a->owner, 0);
    const props *p = a->props;
    EXPECT_EQ(p->dim, 1u);
    // With no state and no cell these six properties hold trivially, so they can start as
    // PROP_YES. Adding words later lowers them: minimal becomes PROP_NO in the tree branch test.
    EXPECT_EQ(p->tree, PROP_YES);
    EXPECT_EQ(p->deterministic, PROP_YES);
    EXPECT_EQ(p->subsequential[0], PROP_YES);
    EXPECT_EQ(p->pruned, PROP_YES);
    EXPECT_EQ(p->acyclic, PROP_YES);
    EXPECT_EQ(p->minimal, PROP_YES);
    // No epsilon is QV_NONE rather than 0, since 0 is a label that a cell can hold.
    EXPECT_EQ(p->epsilon[0], QV_NONE);
}

TEST(AtL13, TableOfTheMaximumSizeIsRefused)
{
    qv_test::ErrorRecorder errors;
    // The limit is exclusive: 2^24 itself is refused. The result is then null, so a caller has to
    // test the pointer.
    EXPECT_EQ(init_at_l13(16777216), nullptr);
    EXPECT_EQ(errors.last(),
              "Number of states 16777216 is greater than 16777216 which is the maximum of AT_L13. Please use AT_L44\n");
}

// The table keeps one entry spare: it doubles when a state would take the last one.
struct GrowthCase {
    uint32_t initial;
    uint32_t states_added;
    uint32_t size_after;
};
// An initial size of 0 gives 10 entries: nine states leave one spare and the tenth doubles the
// table to 20. From 3, the third state makes it 6 and the sixth makes it 12, where the seventh
// still fits.
static const GrowthCase kGrowth[] = {
    {0, 1, 10}, {0, 9, 10}, {0, 10, 20}, {10, 9, 10}, {10, 10, 20}, {1, 1, 2}, {2, 2, 4}, {3, 7, 12},
};

TEST(AtL13, StateTableGrowsByDoublingKeepingOneSpareEntry)
{
    for (const GrowthCase &c : kGrowth) {
        SCOPED_TRACE(std::to_string(c.initial) + " + " + std::to_string(c.states_added));
        AtL13Ptr a(init_at_l13(c.initial));
        // The return value is the number of states after the addition, one more than the new
        // state's own number. That leaves 0 free to report a refusal.
        for (uint32_t i = 0; i < c.states_added; i++)
            EXPECT_EQ(add_state_atl13(a.get()), i + 1);
        EXPECT_EQ(a->size_tab, c.size_after);
        EXPECT_EQ(a->nb_states, c.states_added);
    }
}

TEST(AtL13, GrowthKeepsStatesAndTheirCells)
{
    AtL13Ptr a(init_at_l13(2));
    add_state_atl13(a.get());
    add_tr_atl13_ordered(a.get(), 0, 'x', 0);
    a->state[0]->type = 9;
    // Forty more states take the table from 2 entries through 4, 8, 16 and 32 to 64, so the type
    // and cell of state 0 have to survive five doublings.
    for (int i = 0; i < 40; i++)
        add_state_atl13(a.get());
    EXPECT_EQ(a->state[0]->type, 9u);
    EXPECT_EQ(labels_of(a.get(), 0), "x");
    // Each new state needs a null list and type 0 from the start: code that walks cells stops at
    // null, and type 0 means not terminal.
    for (uint32_t s = 1; s < a->nb_states; s++) {
        EXPECT_EQ(a->state[s]->type, 0u);
        EXPECT_EQ(a->state[s]->trans, nullptr);
    }
}

TEST(AtL13, AdjustToSizeNeverShrinksBelowTheStates)
{
    AtL13Ptr a(init_at_l13(4));
    add_state_atl13(a.get());
    add_state_atl13(a.get());
    // A request below the two states and one between them and the current size both leave the four
    // entries alone. A larger request is met exactly, giving 100 and not a doubled size.
    adjust_to_size_atl13(a.get(), 1);
    EXPECT_EQ(a->size_tab, 4u);
    adjust_to_size_atl13(a.get(), 3);
    EXPECT_EQ(a->size_tab, 4u);
    adjust_to_size_atl13(a.get(), 100);
    EXPECT_EQ(a->size_tab, 100u);
    EXPECT_EQ(a->nb_states, 2u);
}

TEST(AtL13, OrderedInsertionPutsEqualLabelsInInsertionOrder)
{
    AtL13Ptr a(init_at_l13(0));
    add_state_atl13(a.get());
    // Targets 1 to 6 name no existing state here. They serve as tags that show which insertion
    // each cell came from.
    add_tr_atl13_ordered(a.get(), 0, 'a', 1);
    add_tr_atl13_ordered(a.get(), 0, 'c', 2);
    add_tr_atl13_ordered(a.get(), 0, 'b', 3);
    EXPECT_EQ(labels_of(a.get(), 0), "abc");
    add_tr_atl13_ordered(a.get(), 0, 'b', 4);
    EXPECT_EQ(labels_of(a.get(), 0), "abbc");
    // The labels cannot tell the two b cells apart; target 3 before target 4 shows that the later
    // one goes behind its equals.
    EXPECT_EQ(targets_of(a.get(), 0), (std::vector<uint32_t>{1, 3, 4, 2}));
    // Labels compare as unsigned bytes.
    add_tr_atl13_ordered(a.get(), 0, 0xE9, 5);
    add_tr_atl13_ordered(a.get(), 0, 0x01, 6);
    // 0xE9 is 233 as an unsigned byte but -23 as a signed one. Compared as signed, the cell with
    // target 5 would land at the front instead of the end.
    EXPECT_EQ(targets_of(a.get(), 0), (std::vector<uint32_t>{6, 1, 3, 4, 2, 5}));
    EXPECT_EQ(a->nb_trans, 6u);
    EXPECT_EQ(is_trans_of_state_ordered_at_l13(a.get(), 0), 1);
}

TEST(AtL13, CellPacksLabelAboveATwentyFourBitTarget)
{
    at_l13_cell c{0, nullptr};
    set_cel_d_13(&c, 0xABCDEF);
    set_cel_g_13(&c, 0x7A);
    EXPECT_EQ(c.cell, 0x7AABCDEFu);
    // 0x1000001 is one bit too wide for a target. Without the mask that bit would spill into the
    // label and turn 0x7A into 0x7B.
    set_cel_d_13(&c, 0x1000001);   // the target keeps its low 24 bits, the label stays
    EXPECT_EQ(cel_g_13(&c), 0x7Au);
    EXPECT_EQ(cel_d_13(&c), 1u);
    unsigned char bytes[4];
    memcpy(bytes, &c.cell, 4);
    EXPECT_EQ(bytes[3], 0x7A);   // little-endian: byte 3 is the label
}

TEST(AtL13, WordsAddedAsTreeBranchesShareTheirPrefixes)
{
    qv_test::ErrorRecorder errors;
    AtL13Ptr a(init_at_l13(0));
    add_state_atl13(a.get());
    add_path_tree_atl13(a.get(), 0, "abc", 7);
    // "abc" made states 1, 2 and 3. "ab" follows the existing cells to state 2 and only sets its
    // type, so there are still four states and three cells.
    add_path_tree_atl13(a.get(), 0, "ab", 5);
    EXPECT_EQ(a->nb_states, 4u);
    EXPECT_EQ(a->nb_trans, 3u);
    EXPECT_EQ(a->state[2]->type, 5u);
    EXPECT_EQ(a->state[3]->type, 7u);
    EXPECT_EQ(a->props->minimal, PROP_NO);
    EXPECT_EQ(errors.count(), 0u);

    add_path_tree_atl13(a.get(), 0, "abc", 7);   // the same type again: nothing to say
    EXPECT_EQ(errors.count(), 0u);
    // When a word comes back with another type, the first type stays and the conflict is only
    // reported.
    add_path_tree_atl13(a.get(), 0, "abc", 8);
    EXPECT_EQ(errors.last(),
              "The automaton contains a path labeled \"abc\", associated with a terminal state of type 7, which is "
              "incompatible with the new one (8).\n");
    EXPECT_EQ(a->state[3]->type, 7u);
    EXPECT_EQ(a->nb_states, 4u);

    add_path_tree_atl13(a.get(), 0, "", 9);   // the empty word adds nothing
    EXPECT_EQ(a->state[0]->type, 0u);
}

TEST(AtL13, StringBecomesALinearAutomaton)
{
    AtL13Ptr a(init_at_l13(0));
    add_state_atl13(a.get());
    add_tr_atl13_ordered(a.get(), 0, 'q', 0);
    // The call replaces the contents: the q cell added above must be gone. A string of n
    // characters gives n + 1 states and n cells, with only the last state terminal.
    string_to_at_l13_buff(a.get(), "abc");
    ASSERT_EQ(a->nb_states, 4u);
    EXPECT_EQ(a->nb_trans, 3u);
    for (uint32_t s = 0; s < 3; s++) {
        EXPECT_EQ(labels_of(a.get(), s), std::string(1, "abc"[s]));
        EXPECT_EQ(targets_of(a.get(), s), std::vector<uint32_t>{s + 1});
        EXPECT_EQ(a->state[s]->type, 0u);
    }
    EXPECT_EQ(a->state[3]->type, AT_L13_TERMINAL);
    // Here the empty string does count: the chain shrinks to one state that is both start and
    // terminal, unlike add_path_tree_atl13, which ignores an empty word.
    string_to_at_l13_buff(a.get(), "");
    EXPECT_EQ(a->nb_states, 1u);
    EXPECT_EQ(a->nb_trans, 0u);
    EXPECT_EQ(a->state[0]->type, AT_L13_TERMINAL);
}

TEST(AtL13, ClearKeepsTheTableAndMarksTheDefaultFlagsAgain)
{
    AtL13Ptr a = at_l13_test::small_dictionary();
    const uint32_t size = a->size_tab;
    // Set away from its usual value so that a reset of this flag by the clear would show.
    a->props->trans_ordered = PROP_NO;
    clear_at_l13(a.get());
    EXPECT_EQ(a->nb_states, 0u);
    EXPECT_EQ(a->nb_trans, 0u);
    EXPECT_EQ(a->size_tab, size);
    EXPECT_EQ(a->props->minimal, PROP_YES);
    EXPECT_EQ(a->props->trans_ordered, PROP_NO);   // not one of the six
    // State 0 held cells a and b before the clear. Its reused entry must not bring them back.
    add_state_atl13(a.get());
    EXPECT_EQ(a->state[0]->trans, nullptr);
    EXPECT_EQ(a->state[0]->type, 0u);
}

TEST(AtL13, DuplicateIsAnIndependentCopy)
{
    AtL13Ptr a = at_l13_test::small_dictionary();
    // State 0 now lists a to 1, a to 3, b to 3. A copy that swapped the two a cells would fail the
    // cell by cell comparison.
    add_tr_atl13_ordered(a.get(), 0, 'a', 3);   // a nondeterministic pair keeps its order
    a->props->epsilon[0] = '#';
    AtL13Ptr copy(duplicate_at_l13(a.get()));
    ASSERT_NE(copy, nullptr);
    at_l13_test::expect_same_automaton(a.get(), copy.get());
    EXPECT_EQ(copy->props->epsilon[0], static_cast<uint32_t>('#'));
    EXPECT_EQ(copy->count, 0u);
    // Editing both a list and a state of the copy shows that neither is shared with the source.
    add_tr_atl13_ordered(copy.get(), 0, 'z', 0);
    copy->state[1]->type = 99;
    EXPECT_EQ(labels_of(a.get(), 0), "aab");
    EXPECT_EQ(a->state[1]->type, 5u);
}

TEST(AtL13, ReleaseOfAReferenceHonoursTheOwner)
{
    // A raw pointer, because the last rm_at_l13 frees the automaton and an AtL13Ptr would free it
    // a second time.
    at_l13 *a = init_at_l13(3);
    a->owner = 7;
    a->count = 2;
    rm_at_l13(a, 3);   // a wrong owner: untouched
    EXPECT_EQ(a->count, 2u);
    rm_at_l13(a, 7);
    EXPECT_EQ(a->count, 1u);
    rm_at_l13(a, 3);
    EXPECT_EQ(a->count, 1u);
    rm_at_l13(a, 7);   // the last reference frees it (the sanitizers see a leak otherwise)
}

TEST(AtL13, TransducerCellsCompareByInputThenOutput)
{
    tr_l143_cell *list = nullptr;
    ASSERT_NE(add_elt_cell_tr_l143(&list, 'b', 7, 0x123456, nullptr), nullptr);
    ASSERT_NE(add_elt_cell_tr_l143(&list, 'a', 9, 0xFFFFFF, nullptr), nullptr);
    EXPECT_EQ(cel_g1_l143(list), static_cast<uint32_t>('a'));
    EXPECT_EQ(cel_d_l143(list), 0xFFFFFFu);
    EXPECT_EQ(list->output, 9u);
    // The cell copied is the head of the list itself, so the list becomes a, a, b.
    ASSERT_NE(add_elt_cp_cell_tr_l143(&list, list, nullptr), nullptr);
    EXPECT_EQ(list->word, list->next->word);

    struct CmpCase {
        uint32_t label, output;
        int want;
    };
    // The head holds label a and output 9. The label decides first: against b with output 0 the
    // result is -1 although 9 is larger, and against A with output 100 it is 1. Outputs count only
    // when the labels are equal.
    const CmpCase cases[] = {{'a', 9, 0}, {'a', 10, -1}, {'a', 8, 1}, {'b', 0, -1}, {'A', 100, 1}};
    for (const CmpCase &c : cases)
        EXPECT_EQ(cell_tr_l143_cmp(list, c.label, c.output), c.want) << c.label << " " << c.output;
    // Label and target share one word, so each setter has to leave the other part as it was.
    set_cel_d_l143(list, 5);
    EXPECT_EQ(cel_g1_l143(list), static_cast<uint32_t>('a'));
    set_cel_g1_l143(list, 0xFF);
    EXPECT_EQ(cel_d_l143(list), 5u);

    list = reverse_cell_tr_l143(list);
    EXPECT_EQ(cel_g1_l143(list), static_cast<uint32_t>('b'));
    det_cell_tr_l143(&list);
    EXPECT_EQ(list, nullptr);
}

TEST(AtL13, HeapCellListsReverseAndFree)
{
    at_l13_cell *list = nullptr;
    // Each node is pushed at the front, so c, b, a gives the list a, b, c and the reversal has to
    // yield cba. The list belongs to no automaton, so det_cell_at_l13 below has to release its
    // nodes.
    for (uint32_t label : {'c', 'b', 'a'}) {
        auto *node = static_cast<at_l13_cell *>(qv_alloc(sizeof(at_l13_cell)));
        node->cell = make_cell_13(label, 1);
        node->next = list;
        list = node;
    }
    list = reverse_cell_at_l13(list);
    std::string labels;
    for (const at_l13_cell *c = list; c != nullptr; c = c->next)
        labels += static_cast<char>(cel_g_13(c));
    EXPECT_EQ(labels, "cba");
    det_cell_at_l13(&list);
    EXPECT_EQ(list, nullptr);
}

TEST(AtL13, OrderAndTopologyChecksNameTheFirstOffender)
{
    AtL13Ptr a(init_at_l13(0));
    for (int i = 0; i < 3; i++)
        add_state_atl13(a.get());
    add_tr_atl13_ordered(a.get(), 0, 'a', 1);
    add_tr_atl13_ordered(a.get(), 1, 'a', 2);
    uint32_t bad = 0, from = 0, to = 0;
    EXPECT_EQ(is_trans_ordered_l13(a.get(), &bad), 1);
    EXPECT_EQ(is_topo_order_at_l13(a.get(), &from, &to), 1);

    // An unordered list can only be made by hand: insertion keeps lists ordered.
    add_tr_atl13_ordered(a.get(), 2, 'a', 0);
    add_tr_atl13_ordered(a.get(), 2, 'b', 2);
    // Only the packed words change places; the links stay. The list of state 2 now reads b to 2,
    // then a to 0.
    std::swap(a->state[2]->trans->cell, a->state[2]->trans->next->cell);
    EXPECT_EQ(is_trans_ordered_l13(a.get(), &bad), 0);
    EXPECT_EQ(bad, 2u);
    // A cell breaks the topological order when its target does not come after its source. The loop
    // on b is now first in the list, so 2 to 2 is reported and not 2 to 0.
    EXPECT_EQ(is_topo_order_at_l13(a.get(), &from, &to), 0);
    EXPECT_EQ(from, 2u);
    EXPECT_EQ(to, 2u);

    // The lists of state 2 are still out of order. The check objects only when the flag claims
    // order, so PROP_NO passes and PROP_YES fails.
    a->props->trans_ordered = PROP_NO;
    EXPECT_EQ(check_prop_at_l13(a.get()), 1);
    a->props->trans_ordered = PROP_YES;
    testing::internal::CaptureStderr();
    EXPECT_EQ(check_prop_at_l13(a.get()), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "The transitions should be ordered and it is not the case at the state number 2.\n");
    EXPECT_EQ(assert_specific_at_l13(a.get()), 1);
    // The bound counts table entries, not states: 10 entries ask for at least 240 bytes although
    // only three states exist.
    EXPECT_GE(mem_at_l13(a.get()), 24u * a->size_tab);
}

TEST(AtL13, PoolHandsOutFreeAutomataAndTakesThemBack)
{
    at_l13 *first = get_at_l13();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(get_at_l13(), first);   // still free: the caller marks it used
    first->count++;
    at_l13 *second = get_at_l13();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    second->count++;
    add_state_atl13(first);
    // Releasing empties the automaton and makes it free again, so the next request returns it
    // while second is still marked as used.
    release_at_l13(first);
    EXPECT_EQ(first->nb_states, 0u);
    EXPECT_EQ(get_at_l13(), first);
    release_at_l13(second);
}

TEST(AtL13, EngineLendsEachAutomatonOnceUntilReleased)
{
    at_l13_engine *e = init_at_l13_engine();
    ASSERT_NE(e, nullptr);
    at_l13 *x = get_aut_at_l13_engine(e);
    at_l13 *y = get_aut_at_l13_engine(e);
    ASSERT_NE(x, nullptr);
    ASSERT_NE(y, nullptr);
    EXPECT_NE(x, y);
    EXPECT_EQ(x->count, 1u);   // the engine's reference
    EXPECT_EQ(x->size_tab, 1000u);
    add_state_atl13(x);
    release_aut_at_l13_engine(e, x);
    EXPECT_EQ(x->nb_states, 0u);
    // A released automaton is lent again before a new one is made, so nb stays at 2.
    EXPECT_EQ(get_aut_at_l13_engine(e), x);
    EXPECT_EQ(e->nb, 2u);
    // Past the first 20 the engine's tables grow.
    for (int i = 0; i < 25; i++)
        EXPECT_NE(get_aut_at_l13_engine(e), nullptr);
    // x and y are both out, so the 25 further requests all need new automata: 2 + 25 = 27.
    EXPECT_EQ(e->nb, 27u);
    rm_at_l13_engine(e, 0);
}

TEST(AtL13, DebugOutputListsStatesAndCells)
{
    AtL13Ptr a = at_l13_test::small_dictionary();
    // The form is [state,type] and then each cell as label->target. Words were added in the order
    // a, ab, b, so they end at states 1, 2 and 3.
    EXPECT_EQ(printed([&](FILE *f) { display_state_at_l13(f, a.get(), 0); }), "[0,0]:-a->1,-b->3,\n");
    EXPECT_EQ(printed([&](FILE *f) { print_string_at_l13(f, a.get()); }), "0 0a1b3\n1 5b2\n2 7\n3 5\n");
    EXPECT_EQ(printed([&](FILE *f) { display_at_l13(f, a.get(), 1); }),
              "AUTOMATON OF TYPE AT_L13.\n\n\nNUMBER OF STATES  : 4.\nSIZE OF STATE TAB : 10.\n"
              "NUMBER OF TRANSITIONS : 3.\n---  STATES  -----------.\n(0 : NOT TERMINAL; 5 : TERMINAL)\n"
              "[0,0]:-a->1,-b->3,\n[1,5]:-b->2,\n[2,7]:\n[3,5]:\n");
    // A higher level prints less: 0 adds the properties, 1 gives counts and states, 2 stops after
    // the counts.
    EXPECT_EQ(printed([&](FILE *f) { display_at_l13(f, a.get(), 2); }),
              "AUTOMATON OF TYPE AT_L13.\n\n\nNUMBER OF STATES  : 4.\nSIZE OF STATE TAB : 10.\n"
              "NUMBER OF TRANSITIONS : 3.\n");
    const std::string level0 = printed([&](FILE *f) { display_at_l13(f, a.get(), 0); });
    // Searching backwards from position 0 can match only at the start, so this tests a prefix.
    EXPECT_EQ(level0.rfind("AUTOMATON OF TYPE AT_L13.\n\n--- PROPERTIES-----------.\n", 0), 0u);
    EXPECT_NE(level0.find("[3,5]:\n"), std::string::npos);
}

TEST(AtL13, SourceTextRebuildsTheTableAndTypes)
{
    AtL13Ptr a = at_l13_test::dictionary({{"x", 3}});
    // The generated init call takes the table size, 10, while the two states are set through
    // nb_states and their types by index.
    EXPECT_EQ(printed([&](FILE *f) { pup_2_c_at_l13(f, a.get(), "make_x", 0); }),
              "#include\"atl13.h\"\n\nAT_L13 make_x(void){\n  AT_L13 aut;\n\n  aut=init_at_l13(10);\n"
              "  aut->nb_states=2;\n  aut->state[0]->type=0;\n  aut->state[1]->type=3;\n  return aut;\n}\n");
}

TEST(AtL13, BuildersUnderFailingAllocationsGiveNullAndLeakNothing)
{
    qv_test::run_fault_loop([] { return init_at_l13(20); }, [](at_l13 *a) { free_at_l13(a); });
    // Built outside the loop, so that the builder under test makes only the copy.
    AtL13Ptr a = at_l13_test::small_dictionary();
    qv_test::run_fault_loop([&] { return duplicate_at_l13(a.get()); },
                            [&](at_l13 *copy) {
                                at_l13_test::expect_same_automaton(a.get(), copy);
                                free_at_l13(copy);
                            });
}

// A cell holds targets below 2^24: no state is added past them. (The count is set by hand:
// sixteen million real states would only slow the test.)
TEST(AtL13, NoStateIsAddedPastTheLastOneACellCanName)
{
    qv_test::ErrorRecorder errors;
    AtL13Ptr a(init_at_l13(4));
    a->nb_states = AT_L13_MAX_STATES;
    // A successful addition returns at least 1, so 0 can only mean refusal.
    EXPECT_EQ(add_state_atl13(a.get()), 0u);
    EXPECT_EQ(errors.last(), "Reached the maximum number of states in AT_L13 (3 bytes). Please use AT_L44.");
    EXPECT_EQ(a->nb_states, AT_L13_MAX_STATES);
    // The limit is tested before any growth, so a refused state leaves the table as it was.
    EXPECT_EQ(a->size_tab, 4u);
    // The count has to be true again before AtL13Ptr frees the automaton: a walk over
    // AT_L13_MAX_STATES entries would run far past the four in the table.
    a->nb_states = 0;
}
