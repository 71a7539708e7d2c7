// The lattice automaton: blocks of cells, typed values, word enumeration, the 16-bit limits
// (refused, never cut), the file body, the fso slots and agreement with AT_L13.
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/algo/at_l13_paths.h"
#include "qvfs/repr/at_lt12.h"
#include "qvfs/core/fso.h"
#include "qvfs/algo/fso_membership.h"
#include "qvfs/algo/fso_minimise.h"
#include "qvfs/core/props.h"
#include "qvfs/core/prune.h"
#include "qvfs/tests/at_l13_test_support.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"

namespace {

using at_l13_test::AtL13Ptr;
using qv_test::le32;

// Checks the lattice automaton by building small ones by hand or from random AT_L13 automata, then
// comparing its cells, words, types, file bytes and error texts with expected values. Most tests
// get a lattice with numbered states from one helper, add transitions, and look at the result
// through a short-lived fso wrapper or a path. The unique_ptr owns the automaton and the wrapper
// only borrows it, so a wrapper is freed while the automaton is still alive. Cell numbers written
// in the tests depend on the order in which transitions are added, so reordering those calls
// changes the expected values.
struct Lt12Deleter {
    void operator()(at_lt12 *a) const { rm_at_lt12(a, 0); }
};
using Lt12Ptr = std::unique_ptr<at_lt12, Lt12Deleter>;
struct PathDeleter {
    void operator()(path_at_lt12 *p) const { free_path_at_lt12(p); }
};
using PathPtr = std::unique_ptr<path_at_lt12, PathDeleter>;

// Gives an automaton with states 0 to states - 1, without transitions, so that the tests can name
// states by number at once.
Lt12Ptr lattice(uint32_t kind, uint32_t states)
{
    Lt12Ptr a(init_at_lt12(kind));
    for (uint32_t s = 0; s < states; s++)
        add_state_at_lt12(a.get());
    return a;
}

// Labels and targets of s through the fso slots, in chain order.
std::string transitions_of(at_lt12 *a, uint32_t s)
{
    fso *f = at_lt12_to_fsobject(a);
    std::string out;
    {
        fso_trans_iterator it(f);
        for (void *t = it.first(s); t != nullptr; t = it.next())
            out += std::string(1, static_cast<char>(f->slots.labelX(f, t, 0))) + std::to_string(f->slots.arrStateX(f, t));
    }
    free_fso_surface(&f);
    return out;
}

// Walks all words from state 0 and, if types is given, collects the type of each word's end beside
// it. The loop stops at QV_NONE, so types and words stay in step, one entry each.
std::vector<std::string> words_of(const at_lt12 *a, std::vector<uint32_t> *types = nullptr)
{
    PathPtr p(init_path_at_lt12(2));
    std::vector<std::string> words;
    for (uint32_t type = first_path_at_lt12(p.get(), a, 0, nullptr); type != QV_NONE; type = next_path_at_lt12(p.get(), a)) {
        words.emplace_back(p->letters);
        if (types != nullptr)
            types->push_back(type);
        // Each word found must also pass the independent path check, so enumeration and checking
        // are tested against each other.
        EXPECT_EQ(is_path_in_at_lt12(p.get(), a), 1);
    }
    // Once the words run out, the path must have been unwound to empty, with no letters left from
    // the last word.
    EXPECT_EQ(p->length, 0u);
    EXPECT_STREQ(p->letters, "");
    return words;
}

std::string body_of(const at_lt12 *a)
{
    return qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_at_lt12(f, a), 1); });
}

// Returns null when the body is refused. Otherwise the caller owns the result, and the stream is
// closed in both cases.
at_lt12 *read_body(const std::string &body)
{
    FILE *in = qv_test::stream_of(body);
    at_lt12 *a = read_at_lt12(in);
    p_fclose(in);
    return a;
}

// ------------------------------------------------------------------------ editing

TEST(AtLt12, ASeparatorLabelIsNotStored)
{
    Lt12Ptr a = lattice(AT_LT12_BYTE_TYPES, 2);
    // A label of 0 counts as success, yet takes no cell: first_cell stays 0, which marks a state
    // without a block.
    EXPECT_EQ(add_tr_at_lt12(a.get(), 0, 0, 1), 1);
    EXPECT_EQ(a->nb_transitions, 0u);
    EXPECT_EQ(a->first_cell[0], 0u);
}

TEST(AtLt12, TransitionsAddedLaterGoToALinkedBlock)
{
    Lt12Ptr a = lattice(AT_LT12_BYTE_TYPES, 3);
    // Cells are handed out from 1. This puts 'a' in cell 1 and its terminator in cell 2; 'b' then
    // takes cell 3 and its terminator cell 4.
    add_tr_at_lt12(a.get(), 0, 'a', 1);   // A
    add_tr_at_lt12(a.get(), 1, 'b', 2);   // B
    // The cell after A's block now belongs to B, so 'c' goes to cell 5, the next free one, and
    // terminator 2 links there.
    add_tr_at_lt12(a.get(), 0, 'c', 2);   // A again: a new block linked from A's first
    // 'd' overwrites the terminator in cell 6 and a new terminator follows it. Neither first_cell
    // nor the link in cell 2 changes.
    add_tr_at_lt12(a.get(), 0, 'd', 1);   // A is last: grows in place
    EXPECT_EQ(a->first_cell[0], 1u);
    EXPECT_EQ(a->first_cell[1], 3u);
    EXPECT_EQ(a->targets[2], 5u);   // the link in A's first terminator
    EXPECT_EQ(transitions_of(a.get(), 0), "a1c2d1");
    EXPECT_EQ(transitions_of(a.get(), 1), "b2");
    EXPECT_EQ(transitions_of(a.get(), 2), "");
    EXPECT_EQ(a->nb_transitions, 4u);
    EXPECT_EQ(assert_struct_at_lt12(a.get()), 1);
}

TEST(AtLt12, OrderingSortsTheFirstBlockOnly)
{
    Lt12Ptr a = lattice(AT_LT12_BYTE_TYPES, 2);
    // The label 0xE9 is negative where char is signed, so it is cast to uint8_t. It must sort
    // after 'z' as an unsigned byte.
    for (char x : {'z', '\xe9', 'b'})
        add_tr_at_lt12(a.get(), 0, static_cast<uint8_t>(x), 1);
    // A transition from state 1 closes state 0's block, which forces 'y' and 'a' below into a
    // second, linked block.
    add_tr_at_lt12(a.get(), 1, 'q', 0);
    for (char x : {'y', 'a'})
        add_tr_at_lt12(a.get(), 0, static_cast<uint8_t>(x), 1);
    order_transitions_at_lt12(a.get());
    // The first block z, 0xE9, b comes out as b, z, 0xE9, while the second keeps y before a. The
    // literal is split after \xe9 because the digit 1 would otherwise be read as part of the hex
    // escape.
    EXPECT_EQ(transitions_of(a.get(), 0), "b1z1\xe9" "1y1a1");
}

// One type set through the fso slot and the 32 bits expected back for that kind of lattice.
struct TypeCase {
    uint32_t kind;
    int32_t set;
    uint32_t want;   // stateType after setStateType(set)
};

TEST(AtLt12, StateTypesFollowTheKind)
{
    float f = 3.0f;
    uint32_t three_bits;
    // The slot hands back a float type as its raw bits, so the expected value is the bit pattern
    // of 3.0f and not the integer 3.
    memcpy(&three_bits, &f, sizeof f);
    // Byte and short lattices ignore this slot, so their type stays 0. A long lattice keeps the
    // sign of -7 in its 32 bits.
    const TypeCase cases[] = {
        {AT_LT12_BYTE_TYPES, 7, 0}, {AT_LT12_SHORT_TYPES, 7, 0}, {AT_LT12_LONG_TYPES, -7, static_cast<uint32_t>(-7)},
        {AT_LT12_FLOAT_TYPES, 3, three_bits},
    };
    for (const TypeCase &c : cases) {
        SCOPED_TRACE(c.kind);
        Lt12Ptr a = lattice(c.kind, 2);
        fso *w = at_lt12_to_fsobject(a.get());
        w->slots.setStateType(w, 1, c.set);
        EXPECT_EQ(static_cast<uint32_t>(w->slots.stateType(w, 1)), c.want);
        // State 0 was not touched, so a value stored for the wrong state would show here.
        EXPECT_EQ(w->slots.stateType(w, 0), 0);
        free_fso_surface(&w);
    }
}

TEST(AtLt12, AFloatSetToZeroIsNotFinalAndTakesANewSlotAfterwards)
{
    Lt12Ptr a = lattice(AT_LT12_FLOAT_TYPES, 2);
    set_float_type_at_lt12(a.get(), 1, 0.5f);
    // Float values live in a table reached through type_index, and the first one stored takes slot
    // 1.
    EXPECT_EQ(a->type_index[1], 1u);
    set_float_type_at_lt12(a.get(), 1, 0.25f);   // overwrites its own slot
    EXPECT_EQ(a->type_index[1], 1u);
    // Zero takes the state off its slot. The next non-zero value does not go back to slot 1 but
    // takes slot 2, which leaves next_value at 3.
    set_float_type_at_lt12(a.get(), 1, 0.0f);
    EXPECT_EQ(state_type_at_lt12(a.get(), 1), 0u);
    set_float_type_at_lt12(a.get(), 1, 2.0f);
    EXPECT_EQ(a->type_index[1], 2u);
    EXPECT_EQ(a->next_value, 3u);
    float back;
    const uint32_t bits = state_type_at_lt12(a.get(), 1);
    // The bits are copied into a float, since converting the integer would give its numeric value
    // instead.
    memcpy(&back, &bits, sizeof back);
    EXPECT_EQ(back, 2.0f);
}

TEST(AtLt12, ValueTablesGrowKeepingTheirValues)
{
    Lt12Ptr a = lattice(AT_LT12_LONG_TYPES, 1000);
    // The values run from 1 to 2998 and all differ, so an entry lost or shifted while the table
    // grows cannot pass for its neighbour.
    for (uint32_t s = 0; s < 1000; s++)
        set_long_type_at_lt12(a.get(), s, static_cast<int32_t>(s * 3 + 1));
    EXPECT_GT(a->long_capacity, 1000u);
    for (uint32_t s = 0; s < 1000; s++)
        ASSERT_EQ(state_type_at_lt12(a.get(), s), s * 3 + 1);
}

TEST(AtLt12, ClearingEmptiesForReuse)
{
    Lt12Ptr a = lattice(AT_LT12_BYTE_TYPES, 2);
    // The type 5 and the transition are leftovers that must not show up in the states added after
    // clearing.
    a->byte_types[1] = 5;
    add_tr_at_lt12(a.get(), 0, 'a', 1);
    clear_at_lt12(a.get());
    EXPECT_EQ(a->nb_states, 0u);
    EXPECT_EQ(a->next_cell, 1u);
    // With last_state back at QV_NONE no state counts as owner of the last block, so the next
    // transition starts a new block at cell 1.
    EXPECT_EQ(a->last_state, QV_NONE);
    add_state_at_lt12(a.get());
    add_state_at_lt12(a.get());
    EXPECT_EQ(state_type_at_lt12(a.get(), 1), 0u);   // a new state starts with type 0
    add_tr_at_lt12(a.get(), 0, 'b', 1);
    EXPECT_EQ(transitions_of(a.get(), 0), "b1");
}

// ------------------------------------------------------------------------ 16-bit limits

TEST(AtLt12Limits, StatesPastSixteenBitsAreRefusedNotCut)
{
    // Before the checks, the 65,537th state was made and transitions to it were stored as
    // state 0 (its number cut to 16 bits), silently rewiring the lattice.
    qv_test::ErrorRecorder errors;
    // Fills the lattice exactly to the limit, states 0 to 65535, which must raise no error.
    Lt12Ptr a = lattice(AT_LT12_BYTE_TYPES, AT_LT12_MAX_STATES);
    EXPECT_EQ(a->nb_states, AT_LT12_MAX_STATES);
    EXPECT_TRUE(errors.raised().empty());
    EXPECT_EQ(add_state_at_lt12(a.get()), 0u);
    EXPECT_EQ(errors.last(), "AT_LT12 holds at most 65536 states\n");
    // Tests both sides of the target limit: 65536 is refused and leaves the count at 0, while
    // 65535, the largest 16-bit number, is stored.
    EXPECT_EQ(add_tr_at_lt12(a.get(), 0, 'a', 65536), 0);
    EXPECT_EQ(a->nb_transitions, 0u);
    EXPECT_EQ(add_tr_at_lt12(a.get(), 0, 'a', 65535), 1);

    // A chain of 65537 states, one too many. The conversion must refuse it as a whole and not
    // return a part of it.
    AtL13Ptr chain(init_at_l13(0));
    for (uint32_t s = 0; s < AT_LT12_MAX_STATES + 1; s++)
        add_state_atl13(chain.get());
    for (uint32_t s = 0; s < AT_LT12_MAX_STATES; s++)
        add_tr_atl13_ordered(chain.get(), s, 'a', s + 1);
    // The same message was recorded above, so the record is emptied first; the check below can
    // then only be met by the conversion.
    errors.raised().clear();
    EXPECT_EQ(at_l13_to_at_lt12(chain.get()), nullptr);
    EXPECT_EQ(errors.last(), "AT_LT12 holds at most 65536 states\n");
}

TEST(AtLt12Limits, ABlockLinkPastCell65535IsRefusedNotCut)
{
    // Before the check, the link was cut to 16 bits and pointed into another state's block.
    Lt12Ptr a = lattice(AT_LT12_BYTE_TYPES, 2);
    // 'a' takes cell 1 and its terminator cell 2. The 70000 transitions of state 1 fill cells 3 to
    // 70002, with a terminator in 70003, so the next free cell is 70004.
    add_tr_at_lt12(a.get(), 0, 'a', 1);
    for (uint32_t i = 0; i < 70000; i++)
        ASSERT_EQ(add_tr_at_lt12(a.get(), 1, 'b', 0), 1);   // first cells are 32 bits: no limit
    qv_test::ErrorRecorder errors;
    // State 0 is no longer last and needs a link from cell 2 to 70004. The refusal must leave its
    // chain and the transition count as they were.
    EXPECT_EQ(add_tr_at_lt12(a.get(), 0, 'c', 1), 0);
    EXPECT_EQ(errors.last(), "AT_LT12 block link 70004 does not fit in 16 bits\n");
    EXPECT_EQ(transitions_of(a.get(), 0), "a1");
    EXPECT_EQ(a->nb_transitions, 70001u);
    // Growing in place writes no link, so the 16-bit limit does not apply here.
    EXPECT_EQ(add_tr_at_lt12(a.get(), 1, 'c', 1), 1);   // the last state still grows in place
}

// States 0, 1 and 2 lie on the path "ak" to a final state and stay, while the 70000 'd'
// transitions into state 3 have to go.
TEST(AtLt12Limits, PruningInPlaceEndsWithTheErrorOnceWhenADeletionWouldLinkPastCell65535)
{
    // Deleting a transition links the cell before it to the one after; past cell 65535 the
    // lattice refuses, and the pruning used to retry that same transition for ever.
    Lt12Ptr a = lattice(AT_LT12_FLOAT_TYPES, 4);
    set_float_type_at_lt12(a.get(), 2, 1.0f);   // 2 final, 3 leads nowhere
    add_tr_at_lt12(a.get(), 0, 'a', 1);
    // 'k' is added before the 'd' transitions and survives the pruning, so the doomed ones have a
    // kept cell in front of them.
    ASSERT_EQ(add_tr_at_lt12(a.get(), 1, 'k', 2), 1);
    for (uint32_t i = 0; i < 70000; i++)
        ASSERT_EQ(add_tr_at_lt12(a.get(), 1, 'd', 3), 1);
    fso *f = at_lt12_to_fsobject(a.get());
    qv_test::ErrorRecorder errors;
    // Pruning in place must return 0 and report the refusal a single time. An endless retry would
    // never reach the checks below.
    EXPECT_EQ(prune_fso_buff(nullptr, f, nullptr, PRUNE_IN_PLACE), 0);
    ASSERT_EQ(errors.count(), 1u);
    EXPECT_NE(errors.last().find("does not fit in 16 bits"), std::string::npos);
    free_fso_surface(&f);
}

// ------------------------------------------------------------------------ enumeration

TEST(AtLt12Paths, EnumeratesPrefixesBeforeExtensionsSiblingsInCellOrder)
{
    // 0 -a-> 1 (final 5) -b-> 2 (final 6); 0 -c-> 3 -d-> 2
    Lt12Ptr a = lattice(AT_LT12_LONG_TYPES, 4);
    // State 1 is final and also has a way onward, so "a" must come out before "ab".
    set_long_type_at_lt12(a.get(), 1, 5);
    set_long_type_at_lt12(a.get(), 2, 6);
    add_tr_at_lt12(a.get(), 0, 'a', 1);
    add_tr_at_lt12(a.get(), 1, 'b', 2);
    add_tr_at_lt12(a.get(), 3, 'd', 2);
    // 'd' was added in between, so 'c' sits in a linked block, and the enumeration has to follow
    // the link to find "cd".
    add_tr_at_lt12(a.get(), 0, 'c', 3);
    std::vector<uint32_t> types;
    EXPECT_EQ(words_of(a.get(), &types), (std::vector<std::string>{"a", "ab", "cd"}));
    // State 2 ends both "ab" and "cd", so its type 6 appears twice.
    EXPECT_EQ(types, (std::vector<uint32_t>{5, 6, 6}));
    EXPECT_EQ(qv_test::bytes_written_by([&](FILE *f) { display_path_at_lt12(f, a.get()); }), "a\nab\ncd\n");

    PathPtr p(init_path_at_lt12(1));
    uint32_t end = 0;
    // The call returns the type of the first word, 5, and puts the state where the word ends, 1,
    // in end.
    EXPECT_EQ(first_path_at_lt12(p.get(), a.get(), 0, &end), 5u);
    EXPECT_EQ(end, 1u);
    // With 'a' as the epsilon letter, the printed path leaves it out: the next word "ab" prints as
    // "b", although the path still holds both letters.
    a->props->epsilon[0] = 'a';
    d_string *s = init_d_string(4);
    next_path_at_lt12(p.get(), a.get());
    dsprint_path_at_lt12(s, p.get(), a.get());
    EXPECT_STREQ(get_buff_d_string(s), "b");
    free_d_string(s);
}

TEST(AtLt12Paths, ACycleEndsTheEnumerationWithAnError)
{
    // Neither state is final, so no word can be returned before the loop 0, 1, 0 is noticed.
    // Without a cycle a path has fewer transitions than there are states, so one longer than the
    // state count proves a cycle.
    Lt12Ptr a = lattice(AT_LT12_BYTE_TYPES, 2);
    add_tr_at_lt12(a.get(), 0, 'a', 1);
    add_tr_at_lt12(a.get(), 1, 'b', 0);
    qv_test::ErrorRecorder errors;
    PathPtr p(init_path_at_lt12(1));
    EXPECT_EQ(first_path_at_lt12(p.get(), a.get(), 0, nullptr), QV_NONE);
    EXPECT_EQ(errors.last(), "AT_LT12 path longer than its 2 states: the automaton has a cycle\n");
}

TEST(AtLt12Paths, APathThatLeavesTheAutomatonIsReported)
{
    Lt12Ptr a = lattice(AT_LT12_BYTE_TYPES, 2);
    add_tr_at_lt12(a.get(), 0, 'a', 1);
    a->byte_types[1] = 5;
    PathPtr p(init_path_at_lt12(1));
    ASSERT_EQ(first_path_at_lt12(p.get(), a.get(), 0, nullptr), 5u);
    // One way to spoil a good path or its automaton, with the error the path check must then give.
    struct Case {
        void (*damage)(path_at_lt12 *p, at_lt12 *a);
        const char *message;
    };
    // State 0 has a single transition, in cell 1 with label 'a'. Hence cell 7 is not in its chain,
    // 'x' differs from the stored label, and a type of 0 makes the end state non-final.
    const Case cases[] = {
        {[](path_at_lt12 *q, at_lt12 *) { q->cells[0] = 7; }, "No transition 7 at state 0\n"},
        {[](path_at_lt12 *q, at_lt12 *) { q->letters[0] = 'x'; }, "Incorrect label: a != x\n"},
        {[](path_at_lt12 *, at_lt12 *b) { b->byte_types[1] = 0; }, "The last state is not terminal.\n"},
    };
    for (const Case &c : cases) {
        // Each case starts from a fresh path, so that the damage of one does not hide the error of
        // the next.
        PathPtr q(init_path_at_lt12(1));
        first_path_at_lt12(q.get(), a.get(), 0, nullptr);
        c.damage(q.get(), a.get());
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(is_path_in_at_lt12(q.get(), a.get()), 0);
        EXPECT_EQ(errors.last(), c.message);
        // The last case changes the automaton itself, so the type is put back after each round.
        a->byte_types[1] = 5;
    }
}

// ------------------------------------------------------------------------ agreement

AtL13Ptr random_l13(std::mt19937 &rng, uint32_t states)
{
    AtL13Ptr a(init_at_l13(states + 1));
    for (uint32_t s = 0; s < states; s++)
        add_state_atl13(a.get());
    std::uniform_int_distribution<uint32_t> state(0, states - 1), letter(0, 2), count(0, 3), type(0, 3);
    for (uint32_t s = 0; s < states; s++) {
        // The second draw is independent of the first: about a quarter of the states get 0, the
        // others a type from 4 to 7.
        set_type_at_l13(a.get(), s, type(rng) == 0 ? 0 : type(rng) + 4);
        for (uint32_t c = count(rng); c > 0; c--)
            add_tr_atl13_ordered(a.get(), s, 'a' + letter(rng), state(rng));
    }
    return a;
}

TEST(AtLt12Agreement, AnswersAsTheRandomAutomatonItWasMadeFromAndConvertsBack)
{
    std::mt19937 rng(12);
    // The sizes go from 1 to 10 states and repeat four times. The fixed seed gives the same
    // automata on each run with the same library.
    for (int round = 0; round < 40; round++) {
        SCOPED_TRACE(round);
        AtL13Ptr l13 = random_l13(rng, 1 + round % 10);
        Lt12Ptr a(at_l13_to_at_lt12(l13.get()));
        ASSERT_NE(a, nullptr);
        fso *f = at_lt12_to_fsobject(a.get());
        std::vector<std::string> words = {""};
        // The list grows while it is walked, so it is indexed and not iterated. It ends with the
        // words of zero to five letters over a, b and c: 1 + 3 + 9 + 27 + 81 + 243 = 364, below
        // the bound of 400.
        for (size_t i = 0; i < words.size() && words.size() < 400; i++)
            if (words[i].size() < 5)
                for (char x : {'a', 'b', 'c'})
                    words.push_back(words[i] + x);
        for (const std::string &w : words)
            EXPECT_EQ(isin_asword_det_fso(f, w.c_str()), isin_at_l13(w.c_str(), l13.get())) << w;
        free_fso_surface(&f);
        // Converting back must restore states, types and transitions, which the lookups of short
        // words alone would not prove.
        AtL13Ptr back(at_lt12_to_at_l13(a.get()));
        ASSERT_NE(back, nullptr);
        at_l13_test::expect_same_automaton(l13.get(), back.get());
    }
}

// The word list's tree has far more than 65,536 states; its minimal automaton fits.
TEST(AtLt12Agreement, AnswersTheAmericanWordListThroughItsMinimalAutomaton)
{
    const std::vector<std::string> words = qv_test::debian_words();
    AtL13Ptr tree(init_at_l13(0));
    add_state_atl13(tree.get());
    // All words get the same type 5, so that minimising can merge their common endings.
    for (size_t i = 0; i < words.size(); i++)
        add_path_tree_atl13(tree.get(), 0, words[i].c_str(), 5);
    ASSERT_GT(tree->nb_states, AT_LT12_MAX_STATES);
    {
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(at_l13_to_at_lt12(tree.get()), nullptr);
    }
    fso *whole = at_l13_to_fsobject(tree.get());
    fso *minimal = gmnm_standard_fsobject(whole);
    free_fso_surface(&whole);
    ASSERT_NE(minimal, nullptr);
    // This pointer belongs to minimal, which therefore has to live until the last lookup in l13.
    const auto *l13 = static_cast<const at_l13 *>(minimal->surface);
    ASSERT_LE(l13->nb_states, AT_LT12_MAX_STATES);
    Lt12Ptr a(at_l13_to_at_lt12(l13));
    ASSERT_NE(a, nullptr);
    fso *f = at_lt12_to_fsobject(a.get());
    for (const std::string &w : words) {
        ASSERT_EQ(isin_asword_det_fso(f, w.c_str()), 5u) << w;
        const std::string longer = w + "qz";
        // The longer word is compared with the AT_L13 answer, so the two automata must also agree
        // on words that run on past a stored one.
        ASSERT_EQ(isin_asword_det_fso(f, longer.c_str()), isin_at_l13(longer.c_str(), l13)) << longer;
    }
    free_fso_surface(&f);
    rm_fsobject(minimal);
}

// ------------------------------------------------------------------------ files

Lt12Ptr small_lattice(uint32_t kind)
{
    Lt12Ptr a = lattice(kind, 3);
    add_tr_at_lt12(a.get(), 0, 'a', 1);
    add_tr_at_lt12(a.get(), 1, 'b', 2);
    add_tr_at_lt12(a.get(), 0, 'c', 2);
    fso *f = at_lt12_to_fsobject(a.get());
    // This sets the type for long and float lattices. The other two kinds ignore the slot, so
    // their type is written straight into their arrays below.
    f->slots.setStateType(f, 2, 9);
    free_fso_surface(&f);
    if (kind == AT_LT12_BYTE_TYPES)
        a->byte_types[2] = 9;
    if (kind == AT_LT12_SHORT_TYPES)
        a->type_index[2] = 9;
    return a;
}

TEST(AtLt12File, EveryKindReadsBackTheSame)
{
    for (uint32_t kind : {AT_LT12_BYTE_TYPES, AT_LT12_SHORT_TYPES, AT_LT12_LONG_TYPES, AT_LT12_FLOAT_TYPES}) {
        SCOPED_TRACE(kind);
        Lt12Ptr a = small_lattice(kind);
        const std::string body = body_of(a.get());
        // The body starts with the type number, then the number of states and the number of
        // transitions, both 3 here.
        EXPECT_EQ(body.substr(0, 12), le32(20394) + le32(3) + le32(3));
        Lt12Ptr back(read_body(body));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->count, 0u);
        // Writing the automaton again must give the same bytes, which also covers fields the other
        // checks do not look at.
        EXPECT_EQ(body_of(back.get()), body);
        EXPECT_EQ(words_of(back.get()), (std::vector<std::string>{"ab", "c"}));
        EXPECT_NE(state_type_at_lt12(back.get(), 2), 0u);
        // The cell after state 1's block holds part of state 0's chain, so 'd' needs a linked
        // block; the reader must have restored what that takes.
        add_tr_at_lt12(back.get(), 1, 'd', 0);   // still editable after reading
        EXPECT_EQ(transitions_of(back.get(), 1), "b2d0");
    }
}

TEST(AtLt12File, SavedFilesStartWithTheHeaderAndTheType)
{
    Lt12Ptr a = small_lattice(AT_LT12_FLOAT_TYPES);
    qv_test::ScratchDir dir;
    const std::string path = dir.at("lattice");
    ASSERT_EQ(save_at_lt12(path.c_str(), a.get()), 1);
    // The type number appears twice: once after the file header, and once as the first number of
    // the body itself.
    EXPECT_EQ(qv_test::bytes_of_file(path).substr(0, 12), le32(106) + le32(20394) + le32(20394));
    Lt12Ptr back(load_at_lt12(path.c_str()));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(body_of(back.get()), body_of(a.get()));
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(load_at_lt12(dir.at("none").c_str()), nullptr);
    EXPECT_EQ(errors.last(), dir.at("none") + ": cannot open file\n");
    EXPECT_EQ(save_at_lt12(dir.at("no/such/dir").c_str(), a.get()), 0);
    EXPECT_EQ(errors.last(), dir.at("no/such/dir") + ": cannot open file for writing\n");
    qv_test::run_save_failure_loop([&](const std::string &at) { return save_at_lt12(at.c_str(), a.get()) == 1; }, 64);
}

TEST(AtLt12File, BadBodiesAreRefused)
{
    Lt12Ptr a = small_lattice(AT_LT12_LONG_TYPES);
    const std::string body = body_of(a.get());
    // Writes the props alone to learn their length, which is needed to find the arrays behind
    // them.
    const std::string props = qv_test::bytes_written_by([&](FILE *f) { write_props(f, a->props); });
    // The offsets follow the order of writing: three numbers, the props, first_cell with 4 bytes
    // per state of capacity, the labels with 1 byte per cell, and the targets with 2.
    const size_t first_cells = 12 + props.size() + 4;   // first_cell[0]
    const size_t labels = first_cells + 4 * a->state_capacity + 13;
    const size_t targets = labels + a->cell_capacity;
    std::string far_target = body, loop = body, past_last = body;
    // The length 2 is given to the string because the literal holds a zero byte, at which a plain
    // conversion would stop.
    far_target.replace(targets + 2 * 1, 2, std::string("\x07\x00", 2));   // cell 1 -> state 7
    // Cell 2 normally links to cell 5. Pointing it at cell 1 makes a ring that would never reach
    // an end.
    loop.replace(targets + 2 * 2, 2, std::string("\x01\x00", 2));         // state 0's terminator links to itself
    past_last.replace(first_cells + 4 * 1, 4, le32(4000));                // state 1's cells past the last block
    const std::pair<std::string, const char *> cases[] = {
        {le32(20395) + body.substr(4), "Incorrect object type (20395)\n"},
        {far_target, "Corrupt AT_LT12 automaton: target 7 at cell 1 of an automaton of 3 states\n"},
        {loop, "Corrupt AT_LT12 automaton: the cells of state 0 run past the last block or into another chain\n"},
        {past_last, "Corrupt AT_LT12 automaton: the cells of state 1 run past the last block or into another chain\n"},
    };
    for (const auto &[bad, message] : cases) {
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(read_body(bad), nullptr);
        EXPECT_EQ(errors.last(), message);
    }
    // A body cut short must give null and at least one error, whichever part of it the cut falls
    // in.
    for (size_t cut : qv_test::failure_points(body.size(), 300)) {
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(read_body(body.substr(0, cut)), nullptr) << cut;
        EXPECT_GE(errors.count(), 1u) << cut;
    }
}

TEST(AtLt12File, WritersReportEveryRefusedWrite)
{
    Lt12Ptr a = small_lattice(AT_LT12_FLOAT_TYPES);
    // The bytes handed back by the loop must equal an undisturbed body, so the failed attempts
    // leave the automaton unchanged.
    EXPECT_EQ(qv_test::run_write_failure_loop([&](FILE *f) { return write_at_lt12(f, a.get()) == 1; }, 200),
              body_of(a.get()));
}

// ------------------------------------------------------------------------ fso slots

TEST(AtLt12Fso, DeletionsRelinkTheChain)
{
    Lt12Ptr a = lattice(AT_LT12_BYTE_TYPES, 3);
    for (char x : {'a', 'b', 'c', 'd'})
        add_tr_at_lt12(a.get(), 0, static_cast<uint8_t>(x), 1);
    fso *f = at_lt12_to_fsobject(a.get());
    f->slots.deleteFirstTransX(f, 0);
    EXPECT_EQ(transitions_of(a.get(), 0), "b1c1d1");
    {
        // A deletion in the middle needs the transition before it as well, hence two iterators
        // over the same state, one step apart.
        fso_trans_iterator previous(f), current(f);
        previous.first(0);   // b
        current.first(0);
        current.next();      // c
        // The slot returns the transition after the deleted one, 'd', so a caller can go on from
        // there without starting over.
        void *after = f->slots.deleteTransX(f, 0, previous.get(), current.get());
        ASSERT_NE(after, nullptr);
        EXPECT_EQ(f->slots.labelX(f, after, 0), static_cast<uint32_t>('d'));
    }
    EXPECT_EQ(transitions_of(a.get(), 0), "b1d1");
    EXPECT_EQ(a->nb_transitions, 2u);
    // The wrapper keeps its own transition count, which must go down together with that of the
    // automaton.
    EXPECT_EQ(f->nb_transitions, 2u);
    free_fso_surface(&f);
}

TEST(AtLt12Fso, BuildsThroughTheSlotsAndReadsBackThroughTheRegistry)
{
    Lt12Ptr a = lattice(AT_LT12_LONG_TYPES, 0);
    fso *f = at_lt12_to_fsobject(a.get());
    EXPECT_EQ(f->slots.addState(f), 0u);
    EXPECT_EQ(f->slots.addState(f), 1u);
    // The slot takes labels as an array of 32-bit numbers, so even a single letter is passed
    // through one.
    const uint32_t L[1] = {'x'};
    f->slots.addTrans(f, 0, L, 1);
    f->slots.setStateType(f, 1, 4);
    EXPECT_EQ(f->nb_states, 2u);
    EXPECT_EQ(f->nb_transitions, 1u);
    EXPECT_EQ(a->props->tree, PROP_UNKNOWN);
    EXPECT_EQ(isin_asword_det_fso(f, "x"), 4u);
    {
        // The recorder lives only in this block, so it catches the expected error and nothing
        // after it.
        qv_test::ErrorRecorder errors;
        f->slots.setAlph(f, 0, nullptr);
        EXPECT_EQ(errors.last(), "Not implemented\n");
    }
    EXPECT_NE(f->slots.getAlph(f, 0), nullptr);
    const std::string tagged = qv_test::bytes_written_by([&](FILE *file) { EXPECT_EQ(f->slots.write(f, file), 1); });
    // The slot writes the type number in front of a body that begins with the same number.
    EXPECT_EQ(tagged.substr(0, 8), le32(20394) + le32(20394));
    fso *copy = f->slots.init_new_fso(f);
    ASSERT_NE(copy, nullptr);
    // The new automaton takes over the kind of the one it was made from, here long types.
    EXPECT_EQ(static_cast<at_lt12 *>(copy->surface)->type_kind, AT_LT12_LONG_TYPES);
    // The copy owns its automaton, so both go together. f only borrows a, so just its wrapper is
    // freed.
    rm_fsobject(copy);
    free_fso_surface(&f);

    const fso_kind *kind = find_fso_kind(FSO_AT_LT12);
    ASSERT_NE(kind, nullptr);
    fso *back = kind->reader();
    // Skips the first 4 bytes, the type number in front, because the kind has already been chosen
    // by the registry lookup.
    FILE *in = qv_test::stream_of(tagged.substr(4));
    ASSERT_EQ(back->slots.read(back, in), 1);
    p_fclose(in);
    EXPECT_EQ(back->nb_states, 2u);
    EXPECT_EQ(isin_asword_det_fso(back, "x"), 4u);
    back->slots.clear(back);
    EXPECT_EQ(back->nb_states, 0u);
    rm_fsobject(back);
    qv_test::ErrorRecorder errors;
    // A body with the wrong type number must leave nothing behind in the record.
    qvfs_test::expect_read_leaves_record_empty(init_fso_at_lt12, le32(20395));
}

TEST(AtLt12, DisplaysThroughTheGenericDisplay)
{
    Lt12Ptr a = small_lattice(AT_LT12_LONG_TYPES);
    const std::string shown = qv_test::bytes_written_by([&](FILE *f) { display_at_lt12(f, a.get()); });
    // Searching backwards from position 0 can only match there, so this tests for a prefix.
    EXPECT_EQ(shown.rfind("Automaton of type AT_LT12.\n", 0), 0u);
    EXPECT_GT(shown.size(), 30u);
    EXPECT_EQ(a->count, 0u);   // the display's wrapper gave its use back
    EXPECT_GT(mem_at_lt12(a.get()), 3u * 5000);
}

}  // namespace
