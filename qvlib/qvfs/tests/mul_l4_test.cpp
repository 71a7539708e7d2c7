// The MUL_L4 record: ordered insertion, growth, clearing, rho letters, reordering, the
// checks, handles and releases.
#include <climits>

#include <gtest/gtest.h>

#include "qvfs/alph/alph_kinds.h"
#include "qvfs/repr/mul_l4.h"
#include "qvfs/core/props.h"
#include "qvfs/tests/mul_l4_test_support.h"
#include "qvstd/plmr.h"
#include "qvstd/qv_defs.h"
#include "zade/alph_o.h"

using mul_l4_test::automaton;
using mul_l4_test::Cell;
using mul_l4_test::cells_of;
using mul_l4_test::MulL4Ptr;
using mul_l4_test::rho_of;

// Exercises MUL_L4 in memory, without files. Each state has a type, a linked list of cells kept in
// letter order and one rho list per band; a cell stores its letters followed by the arrival state
// at index nb_bands. Tests build automata through the add functions and read the lists back with
// cells_of and rho_of, while some write into cell directly to obtain lists that insertion would
// not produce. MulL4Ptr frees the automata, except where release itself is tested.
TEST(MulL4, NewAutomatonIsEmptyWithOrderedPropsAndZeroedStates)
{
    MulL4Ptr m(init_mul_l4(4, 3));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->count, 0u);
    EXPECT_EQ(m->nb_bands, 3u);
    EXPECT_EQ(m->nb_states, 0u);
    EXPECT_EQ(m->nb_trans, 0u);
    EXPECT_EQ(m->capacity, 4u);
    EXPECT_EQ(m->props->dim, 3u);
    EXPECT_EQ(m->props->trans_ordered, 1);
    // Runs over the capacity, not nb_states, which is 0 here: slots not yet in use must already be
    // allocated and zeroed.
    for (uint32_t s = 0; s < 4; s++) {
        EXPECT_EQ(m->state[s]->type, 0);
        EXPECT_EQ(m->state[s]->trans, nullptr);
        for (uint32_t b = 0; b < 3; b++)
            EXPECT_EQ(rho_mul_l4(m.get(), s, b), nullptr);
    }
    for (uint32_t b = 0; b < 3; b++)
        EXPECT_EQ(m->alph[b], nullptr);
}

TEST(MulL4, EveryFailedAllocationOfTheConstructorIsReportedAndLeaksNothing)
{
    qv_test::run_fault_loop([] { return init_mul_l4(5, 2); }, free_mul_l4);
}

TEST(MulL4, OrderedInsertionSortsByLettersKeepsInsertionOrderAndDropsRepeats)
{
    MulL4Ptr m = automaton(2, 1);
    const uint32_t a[] = {1, 2}, b[] = {1, 1};
    mul_l4_node *first = add_tr_mul_l4_ordered(m.get(), 0, a, 5);
    add_tr_mul_l4_ordered(m.get(), 0, b, 7);
    // Same letters as the first cell but another arrival, so it is a new cell. It goes after the
    // one to 5, because equal letters keep insertion order and are not sorted by arrival.
    add_tr_mul_l4_ordered(m.get(), 0, a, 3);
    EXPECT_EQ(add_tr_mul_l4_ordered(m.get(), 0, a, 5), first);   // the cell already there
    EXPECT_EQ(cells_of(m.get(), 0), (std::vector<Cell>{{{1, 1}, 7}, {{1, 2}, 5}, {{1, 2}, 3}}));
    EXPECT_EQ(m->nb_trans, 3u);
}

TEST(MulL4, LettersCompareUnsignedBandByBand)
{
    struct Case {
        std::vector<uint32_t> a, b;
        int want;
    };
    // Read as signed, 0xFFFFFFFF would be -1 and 0x80000000 the lowest value, and both would sort
    // before 1 instead of after it.
    const Case cases[] = {
        {{1, 9}, {2, 0}, -1},            // band 0 decides first
        {{0xFFFFFFFFu, 0}, {1, 0}, 1},   // unsigned: the top letter sorts last
        {{3, 0x80000000u}, {3, 1}, 1},
        {{3, 4}, {3, 4}, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(cell_mul_l4_cmp(c.a.data(), c.b.data(), 2), c.want);

    MulL4Ptr m = automaton(1, 1, {{0, {{0xFFFFFFFFu}, 0}}, {0, {{1}, 0}}});
    EXPECT_EQ(cells_of(m.get(), 0), (std::vector<Cell>{{{1}, 0}, {{0xFFFFFFFFu}, 0}}));
}

TEST(MulL4, AddingAStateDoublesAFullTableAndStartsAnEmptyOneAtTen)
{
    MulL4Ptr m(init_mul_l4(10, 1));
    // Nine states leave the table at 10. The tenth already doubles it to 20, so growth comes when
    // the new count reaches the capacity, not when it passes it.
    for (int i = 0; i < 9; i++)
        add_state_mul_l4(m.get());
    EXPECT_EQ(m->capacity, 10u);
    // The return value is the new number of states; the index of the added state is one less.
    EXPECT_EQ(add_state_mul_l4(m.get()), 10u);
    EXPECT_EQ(m->capacity, 20u);

    // Doubling a capacity of 0 would leave it at 0, which is why an empty table needs a starting
    // size.
    MulL4Ptr empty(init_mul_l4(0, 2));
    EXPECT_EQ(add_state_mul_l4(empty.get()), 1u);
    EXPECT_EQ(empty->capacity, 10u);
}

TEST(MulL4, ResizingRefusesToDropStatesAndCarriesEverythingOver)
{
    MulL4Ptr m = mul_l4_test::small_automaton();
    const uint32_t capacity = m->capacity;
    {
        qv_test::ErrorRecorder errors;
        // Three states do not fit in 2 slots, so the call returns 0 and leaves the automaton as it
        // was.
        EXPECT_EQ(adjust_to_size_mul_l4(m.get(), 2), 0);
        EXPECT_EQ(errors.last(), "Cannot reduce automaton capacity to less than the current number of states\n");
    }
    EXPECT_EQ(m->capacity, capacity);
    EXPECT_EQ(adjust_to_size_mul_l4(m.get(), capacity), 1);
    EXPECT_EQ(m->capacity, capacity);

    // A second copy of the same fixture serves as reference, since m is resized in place.
    MulL4Ptr before = mul_l4_test::small_automaton();
    EXPECT_EQ(adjust_to_size_mul_l4(m.get(), 1000), 1);
    EXPECT_EQ(m->capacity, 1000u);
    mul_l4_test::expect_same_automaton(before.get(), m.get());
    EXPECT_EQ(rho_of(m.get(), 2, 1), (std::vector<int32_t>{7, 9}));
    // Slot 999 is the last one of the enlarged table and shows that the added room is zeroed to
    // its end.
    EXPECT_EQ(m->state[999]->type, 0);
    EXPECT_EQ(rho_mul_l4(m.get(), 999, 1), nullptr);
}

TEST(MulL4, ClearingKeepsCapacityAndAlphabetsAndLeavesFreshStates)
{
    MulL4Ptr m = mul_l4_test::small_automaton();
    alph_o *alphabet = get_alp_ascii_alph_o('0');
    add_count_alph_o(alphabet);
    m->alph[0] = alphabet;
    // Moved away from PROP_UNKNOWN first, so that the reset done by clearing can be seen.
    m->props->acyclic = 1;
    const uint32_t capacity = m->capacity;
    clear_mul_l4(m.get());
    EXPECT_EQ(m->nb_states, 0u);
    EXPECT_EQ(m->nb_trans, 0u);
    EXPECT_EQ(m->capacity, capacity);
    EXPECT_EQ(m->alph[0], alphabet);
    EXPECT_EQ(m->props->acyclic, PROP_UNKNOWN);   // the props were reset
    // The three states reuse the slots of the old ones. Slot 2 held type 5 and rho letters 7 and 9
    // on band 1, so anything left behind by clearing would show up below.
    for (int i = 0; i < 3; i++)
        add_state_mul_l4(m.get());
    for (uint32_t s = 0; s < 3; s++) {
        EXPECT_EQ(m->state[s]->type, 0);
        EXPECT_TRUE(cells_of(m.get(), s).empty());
        EXPECT_TRUE(rho_of(m.get(), s, 1).empty());
    }
}

TEST(MulL4, RhoLettersAreASetWithNewLettersInFront)
{
    MulL4Ptr m = automaton(2, 2);
    // The second 4 also returns 1 but adds nothing: finding the letter already present counts as
    // success. 0xFFFFFFFF reads back as -1 because list values are signed.
    for (uint32_t letter : {4u, 8u, 4u, 0xFFFFFFFFu})
        EXPECT_EQ(add_rho_mul_l4(m.get(), 1, 0, letter), 1);
    EXPECT_EQ(rho_of(m.get(), 1, 0), (std::vector<int32_t>{-1, 8, 4}));
    EXPECT_TRUE(rho_of(m.get(), 1, 1).empty());
    EXPECT_TRUE(rho_of(m.get(), 0, 0).empty());
}

TEST(MulL4, ReorderingSortsListsThatEditsDisordered)
{
    MulL4Ptr m = automaton(2, 2, {{0, {{1, 1}, 0}}, {0, {{2, 0}, 1}}, {0, {{3, 5}, 1}}, {1, {{1, 1}, 1}}});
    EXPECT_EQ(is_trans_ordered_mul_l4(m.get(), nullptr), 1);
    // Writing the letter directly bypasses ordered insertion: the list now starts with (9,1),
    // followed by (2,0) and (3,5).
    m->state[0]->trans->cell[0] = 9;   // the first cell now sorts last
    uint32_t bad = QV_NONE;
    EXPECT_EQ(is_trans_ordered_mul_l4(m.get(), &bad), 0);
    EXPECT_EQ(bad, 0u);
    EXPECT_EQ(is_trans_ordered_at_state_mul_l4(m.get(), 1), 1);
    order_transitions_mul_l4(m.get());
    EXPECT_EQ(cells_of(m.get(), 0), (std::vector<Cell>{{{2, 0}, 1}, {{3, 5}, 1}, {{9, 1}, 0}}));
    EXPECT_EQ(is_trans_ordered_mul_l4(m.get(), nullptr), 1);
}

TEST(MulL4, DeterminismLooksForTwoCellsOfEqualLetters)
{
    // The cells of state 0 differ only on band 1, which is enough. The letters (1,2) occur in
    // states 0 and 2, but only cells of one state are compared.
    MulL4Ptr m = automaton(2, 3, {{0, {{1, 2}, 1}}, {0, {{1, 3}, 1}}, {2, {{1, 2}, 1}}});
    EXPECT_EQ(is_det_mul_l4(m.get(), nullptr), 1);
    const uint32_t same[] = {1, 2};
    add_tr_mul_l4_ordered(m.get(), 2, same, 0);
    uint32_t bad = QV_NONE;
    EXPECT_EQ(is_det_mul_l4(m.get(), &bad), 0);
    EXPECT_EQ(bad, 2u);

    // An edited, unsorted list is not trusted to keep equal letters side by side.
    MulL4Ptr edited = automaton(1, 1, {{0, {{1}, 0}}, {0, {{2}, 0}}, {0, {{3}, 0}}});
    // The letters become 1, 5, 1: the equal ones are no longer neighbours, so comparing each cell
    // only with the next would miss them.
    edited->state[0]->trans->next->next->cell[0] = 1;
    edited->state[0]->trans->next->cell[0] = 5;
    EXPECT_EQ(is_det_mul_l4(edited.get(), &bad), 0);
    EXPECT_EQ(bad, 0u);
}

TEST(MulL4, HandlesAre32BitPoolIndicesOfTheNodes)
{
    MulL4Ptr m = automaton(3, 2);
    std::vector<mul_l4_node *> nodes;
    // Enough cells to fill several pool blocks.
    for (uint32_t i = 0; i < 2000; i++) {
        // Letters grow with i, so no cell is a repeat and every call yields a new node.
        const uint32_t letters[] = {i, i + 1, i + 2};
        nodes.push_back(add_tr_mul_l4_ordered(m.get(), i % 2, letters, 1));
    }
    // Without a second block, the loop below would not test handles that cross a block boundary.
    ASSERT_NE(m->pool->first->next, nullptr);
    for (mul_l4_node *node : nodes) {
        const uint32_t h = handle_of_node_mul_l4(m.get(), node);
        // 0 is kept for the null node, so no real node may have it.
        ASSERT_NE(h, 0u);
        EXPECT_EQ(node_of_handle_mul_l4(m.get(), h), node);
    }
    EXPECT_EQ(handle_of_node_mul_l4(m.get(), nullptr), 0u);
    EXPECT_EQ(node_of_handle_mul_l4(m.get(), 0), nullptr);
    EXPECT_EQ(node_of_handle_mul_l4(m.get(), UINT32_MAX), nullptr);
}

TEST(MulL4, ReleaseHonoursOwnerAndUseCount)
{
    // A raw pointer, because the last rm_mul_l4 frees the automaton and a MulL4Ptr would free it a
    // second time.
    mul_l4 *m = init_mul_l4(2, 2);
    alph_o *alphabet = get_alp_ascii_alph_o('0');
    add_count_alph_o(alphabet);
    m->alph[1] = alphabet;
    m->owner = 7;
    m->count = 2;
    rm_mul_l4(m, 3);   // a foreign owner changes nothing
    EXPECT_EQ(m->count, 2u);
    rm_mul_l4(m, 7);
    EXPECT_EQ(m->count, 1u);
    rm_mul_l4(m, 3);
    EXPECT_EQ(m->count, 1u);
    rm_mul_l4(m, 7);   // frees the automaton and its alphabet (the leak check sees the rest)
}

TEST(MulL4, FootprintCountsTablesPropsAndPool)
{
    MulL4Ptr m = mul_l4_test::small_automaton();
    // Tables are charged by capacity, not by states in use. With 2 bands and a capacity of 10 the
    // fixed part is 72 + 32 + 240 + 320 = 664 bytes, before props and pool.
    const uint64_t n = 2, cap = m->capacity;
    EXPECT_EQ(mem_mul_l4(m.get()), 72 + 16 * n + 24 * cap + 8 * n * n * cap + mem_props(m->props) + mem_plmr(m->pool));
}
