// The direct-access automaton: first-fit packing checked by hand and against a literal
// first-fit, lookups, agreement with AT_L13 on the American word list, the file body and
// the memory image (moved, relocated, damaged).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvfs/repr/at_dir_13.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/props.h"
#include "qvfs/tests/at_dir_13_test_support.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/common_options.h"
#include "qvstd/dl_tab.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"

namespace {

using dir_test::Rows;
using dir_test::State;

// Lets unique_ptr release an automaton on every way out of a test, including the early return of a
// failed ASSERT. unique_ptr skips the deleter when the pointer is null.
struct DirDeleter {
    void operator()(at_dir_13 *a) const { rm_at_dir_13(a, 0); }
};
using DirPtr = std::unique_ptr<at_dir_13, DirDeleter>;
// The at_l13 counterpart. A source whose ownership passes to another holder must stay a raw
// pointer, or it would be freed twice.
struct L13Deleter {
    void operator()(at_l13 *a) const { free_at_l13(a); }
};
using L13Ptr = std::unique_ptr<at_l13, L13Deleter>;

// Packs hand-written states. When bases is given, it receives the base of each state, indexed by
// state number; a nonzero wide asks for 32-bit targets even in a small table.
DirPtr pack(const std::vector<State> &states, dl_tab *bases = nullptr, int wide = 0)
{
    // The rows live only until this function returns, while the automaton is used long afterwards,
    // so the tests rely on the packer keeping no pointer into them.
    Rows rows(states);
    return DirPtr(pack_at_dir_13(&rows.view, nullptr, bases, wide));
}

// Reads one target cell whatever the width. A packed automaton has just one of the two arrays set,
// so the null test on targets32 selects the right one.
uint32_t target(const at_dir_13 *a, uint32_t cell)
{
    return a->targets32 != nullptr ? a->targets32[cell] : a->targets16[cell];
}

// Copies the base table into a vector so that a whole packing can be compared in one EXPECT_EQ.
// The index in the result is the state number.
std::vector<uint32_t> bases_of(dl_tab *table, uint32_t n)
{
    std::vector<uint32_t> bases;
    for (uint32_t s = 0; s < n; s++)
        bases.push_back(static_cast<uint32_t>(get_at_dl_tab(table, s)));
    return bases;
}

// Flags that grow on demand and read false past their end.
struct Flags {
    std::vector<uint8_t> bits;
    size_t count(uint64_t i) const { return i < bits.size() ? bits[i] : 0; }
    void insert(uint64_t i)
    {
        // Growing to 2 * i + 1 covers index i even when i is 0, and roughly doubles the vector, so
        // a long run of rising indices does not resize on each insert.
        if (i >= bits.size())
            bits.resize(2 * i + 1, 0);
        bits[i] = 1;
    }
};

// First fit as described, candidate by candidate, for comparison with the packer's search.
std::vector<uint32_t> literal_first_fit(const std::vector<State> &states, uint8_t final_mark)
{
    std::vector<uint32_t> bases;
    Flags used, occupied;
    // Candidates start at lower, not at 0 for each state. Both values move together, so they stay
    // 2000 apart.
    uint64_t lower = 0, threshold = 2000;
    // States are placed in the order of their numbers, and an earlier state is not moved again.
    // The order therefore decides the result, and a different one would give other bases.
    for (const State &s : states) {
        uint64_t j = lower;
        for (;; j++) {
            // Two states may not share a base, even with disjoint labels, because the base is what
            // identifies a state. A final state also needs its final cell free; for a state that
            // is not final that cell may already hold a transition.
            if (used.count(j) != 0 || (s.type != 0 && occupied.count(j + final_mark) != 0))
                continue;
            bool free = true;
            // Each label of the state must fall on a free cell. With labels 97 and 98, candidate 1
            // needs cells 98 and 99 both free.
            for (auto [label, to] : s.trans)
                free = free && occupied.count(j + label) == 0;
            if (free)
                break;
        }
        bases.push_back(static_cast<uint32_t>(j));
        used.insert(j);
        // The final cell is reserved even when the state is not final, so later transitions stay
        // off it. The test for final states above sees these marks too, but a clash there can only
        // come from a transition, since bases are unique.
        occupied.insert(j + final_mark);
        for (auto [label, to] : s.trans)
            occupied.insert(j + label);
        // At most one step is made per state placed. A base of 2001 moves lower to 300 and the
        // threshold to 2300, so the next move needs a base above 2300. Holes below lower are then
        // given up for good.
        if (j > threshold) {
            threshold += 300;
            lower += 300;
        }
    }
    return bases;
}

// ------------------------------------------------------------------------------- packing

TEST(AtDir13Packing, OneFinalStateWithoutTransitionsTakesOneRow)
{
    DirPtr a = pack({{7, {}}});
    ASSERT_NE(a, nullptr);
    // The single state has base 0, and the table reaches 256 cells past the highest base so that
    // base plus any byte value stays inside it.
    EXPECT_EQ(a->len, 256u);
    EXPECT_EQ(a->filler, 0);
    EXPECT_EQ(a->final_mark, 1);
    EXPECT_EQ(a->built, 1u);
    ASSERT_NE(a->targets16, nullptr);
    EXPECT_EQ(a->targets32, nullptr);
    // The final cell is base + final_mark = 0 + 1. Its check byte repeats the final mark, and its
    // target holds the state's type instead of a base.
    EXPECT_EQ(a->check[1], 1);
    EXPECT_EQ(a->targets16[1], 7);
    for (uint32_t cell = 0; cell < a->len; cell++) {
        if (cell != 1) {
            EXPECT_EQ(a->check[cell], 0) << cell;
        }
    }
    // The empty word follows no transition, so its answer comes straight from the final cell of
    // the start state at base 0.
    EXPECT_EQ(isin_at_dir_13("", a.get()), 7u);
}

TEST(AtDir13Packing, SmallAutomataGetTheBasesWorkedOutByHand)
{
    struct Case {
        const char *name;
        std::vector<State> states;
        std::vector<uint32_t> bases;
        uint8_t filler, final_mark;
    };
    const Case cases[] = {
        // 0 -a-> 1 (2), 0 -b-> 2 (3): the final cells of 1 and 2 fall at 2 and 3.
        {"two words", {{0, {{'a', 1}, {'b', 2}}}, {2, {}}, {3, {}}}, {0, 1, 2}, 0, 1},
        // Labels that do not overlap still never share a base.
        {"disjoint labels", {{0, {{'a', 1}}}, {0, {{'b', 2}}}, {5, {}}}, {0, 1, 2}, 0, 1},
        // Labels 0 and 1 are used: filler 2 and final mark 3.
        {"low labels used", {{0, {{0, 1}, {1, 1}}}, {9, {}}}, {0, 1}, 2, 3},
        // A final state needs its final cell free; a state that is not final does not.
        {"final cell taken", {{0, {{2, 1}}}, {4, {}}, {0, {}}}, {0, 2, 1}, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        dl_tab *table = init_dl_tab(1);
        DirPtr a = pack(c.states, table);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(bases_of(table, static_cast<uint32_t>(c.states.size())), c.bases);
        EXPECT_EQ(a->filler, c.filler);
        EXPECT_EQ(a->final_mark, c.final_mark);
        // The length depends on the highest base, not on the last state's: in the last case the
        // bases are 0, 2, 1 and the table has 2 + 256 = 258 cells.
        EXPECT_EQ(a->len, *std::max_element(c.bases.begin(), c.bases.end()) + 256);
        // Every cell: a transition's label and its target's base, a final mark and the type, or filler.
        std::vector<uint8_t> check(a->len, c.filler);
        // The expected table is rebuilt from the hand-made bases alone, so a stray write by the
        // packer shows up as well as a missing one. Free cells have target 0.
        std::vector<uint32_t> targets(a->len, 0);
        for (size_t s = 0; s < c.states.size(); s++) {
            if (c.states[s].type != 0) {
                // In "final cell taken", state 0 has label 2 in cell 2. The final state 1 cannot
                // use base 1, whose final cell is 1 + 1 = 2, so it takes base 2 and cell 3. State
                // 2 is not final and still fits at base 1.
                check[c.bases[s] + c.final_mark] = c.final_mark;
                targets[c.bases[s] + c.final_mark] = static_cast<uint32_t>(c.states[s].type);
            }
            for (auto [label, to] : c.states[s].trans) {
                check[c.bases[s] + label] = label;
                // A transition stores the base of its target state, not the state's number, so a
                // lookup can go on from the value it reads. In "two words", cell 98 holds 2, the
                // base of state 2.
                targets[c.bases[s] + label] = c.bases[to];
            }
        }
        for (uint32_t cell = 0; cell < a->len; cell++) {
            EXPECT_EQ(a->check[cell], check[cell]) << "cell " << cell;
            EXPECT_EQ(target(a.get(), cell), targets[cell]) << "cell " << cell;
        }
        free_dl_tab(table);
    }
}

// State 1 leaves base 1 free. Before the window moves the last (final) state fills that
// hole; once a base past 2000 moved the lower bound to 300, it goes above.
TEST(AtDir13Packing, TheLowerBoundMovesPastHolesOnceABaseExceedsTheThreshold)
{
    // Chain state k gets base k + 1, so 100 of them end at base 102 and 1999 of them end at 2001.
    // One state fewer would end at 2000, which does not exceed the threshold.
    for (uint32_t chain : {100u, 1999u}) {
        SCOPED_TRACE(chain);
        // State 0 puts 'a' (97) in cell 97. State 1 with label 96 would need that same cell at
        // base 1, so it goes to base 2 and fills cell 98.
        std::vector<State> states = {{0, {{97, 1}}}, {0, {{96, 2}}}};
        // Base 1 stays closed to the chain as well, because 1 + 97 is the cell 98 that state 1
        // took. Only a state without that label can use the hole.
        for (uint32_t k = 2; k < 2 + chain; k++)
            states.push_back({0, {{97, k + 1}}});
        // The last state needs nothing but its final cell. At base 1 that is cell 2, which is
        // still free, so the outcome depends on the lower bound alone.
        states.push_back({5, {}});
        dl_tab *table = init_dl_tab(1);
        DirPtr a = pack(states, table);
        const std::vector<uint32_t> bases = bases_of(table, static_cast<uint32_t>(states.size()));
        EXPECT_EQ(bases[1], 2u);
        EXPECT_EQ(bases[2], 3u);
        if (chain == 100) {
            EXPECT_EQ(bases.back(), 1u);
        } else {
            EXPECT_GE(bases.back(), 300u);
        }
        EXPECT_EQ(bases, literal_first_fit(states, a->final_mark));
        free_dl_tab(table);
    }
}

TEST(AtDir13Packing, RandomAutomataArePackedAsALiteralFirstFitWould)
{
    // The fixed seed repeats the same automata on each run, so a failing round can be reproduced.
    std::mt19937 random(1234);
    // Few labels and enough states to move the window; then many labels on fewer states.
    for (int round = 0; round < 3; round++) {
        SCOPED_TRACE(round);
        const uint32_t n = round == 2 ? 500 : 2600;
        std::vector<State> states(n);
        for (uint32_t s = 0; s < n; s++) {
            // About a third of the states are final, which mixes states that need their final cell
            // with states that do not.
            states[s].type = random() % 3 == 0 ? static_cast<int32_t>(s + 1) : 0;
            std::set<uint8_t> labels;
            const uint32_t k = random() % (round == 2 ? 40 : 6);
            // The set drops repeated labels, so the loop runs until there are k distinct ones, and
            // it hands them over in ascending order. Labels go from 2 to 201, which leaves bytes 0
            // and 1 unused for the filler and the final mark.
            while (labels.size() < k)
                labels.insert(static_cast<uint8_t>(2 + random() % 200));
            for (uint8_t x : labels)
                states[s].trans.push_back({x, static_cast<uint32_t>(random() % n)});
        }
        dl_tab *table = init_dl_tab(1);
        DirPtr a = pack(states, table);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(bases_of(table, n), literal_first_fit(states, a->final_mark));
        // The length is the highest base plus 256, so this shows that some base passed 2000.
        // Without it, the first two rounds could agree without having exercised the moving lower
        // bound.
        if (round < 2) {
            EXPECT_GT(a->len, 2000u + 256) << "the window never moved";
        }
        free_dl_tab(table);
    }
}

// A chain on 'a' has the bases 0, 1, 2 ...; its last state, final, must keep clear of
// the 'a' cells up to n + 95, so n states take n + 351 cells: 65184 end at 65535 cells,
// one more at 65536.
TEST(AtDir13Packing, TargetsTake32BitsFrom65536CellsOrWhenAsked)
{
    struct Case {
        uint32_t states;
        int wide;
        uint32_t len;
        bool wide_targets;
    };
    // The formula above needs a long chain. With 3 states the 'a' cells are 97 and 98, the last
    // state fits at base 2 with final cell 3, and the length is 2 + 256 = 258. The two short cases
    // differ only in the request for wide targets.
    const Case cases[] = {{65184, 0, 65535, false}, {65185, 0, 65536, true}, {3, 1, 258, true}, {3, 0, 258, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.states);
        std::vector<State> states(c.states);
        for (uint32_t s = 0; s + 1 < c.states; s++)
            states[s].trans.push_back({'a', s + 1});
        // The type is above 65535 on purpose, so the width of the targets shows in the answer: a
        // 16-bit cell gives back 70000 - 65536 = 4464.
        states.back().type = 70000;
        DirPtr a = pack(states, nullptr, c.wide);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->len, c.len);
        EXPECT_EQ(a->targets32 != nullptr, c.wide_targets);
        EXPECT_EQ(a->targets16 != nullptr, !c.wide_targets);
        // 16-bit targets keep state types modulo 65536.
        const std::string word(c.states - 1, 'a');
        EXPECT_EQ(isin_at_dir_13(word.c_str(), a.get()), c.wide_targets ? 70000u : 70000u % 65536);
    }
}

TEST(AtDir13Packing, AllButOneByteValueUsedRaisesTheUnusedCharacterError)
{
    // Packing needs two unused byte values, a filler and a final mark. With 255 labels, running
    // from 255 down to 1, only byte 0 is left; with 256 none is.
    for (uint32_t used : {255u, 256u}) {
        SCOPED_TRACE(used);
        std::vector<State> states = {{0, {}}, {3, {}}};
        for (uint32_t x = 0; x < used; x++)
            states[0].trans.push_back({static_cast<uint8_t>(255 - x), 1});
        // The recorder has to exist before the call to pack, since it is what collects the
        // reported errors.
        qv_test::ErrorRecorder errors;
        DirPtr a = pack(states);
        ASSERT_EQ(errors.count(), 1u);
        EXPECT_EQ(errors.last(), "The input automaton should have at least one unused ASCII character\n");
        // The handler returned: the compilation went on with what it found.
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->filler, 0);
        EXPECT_EQ(a->final_mark, 0);
    }
}

TEST(AtDir13Packing, TheTraceCountsTheStatesOnStandardError)
{
    // One state more than 65536, so that the trace shows a progress mark at 65536 besides the
    // first mark and the total.
    std::vector<State> states(65537);
    for (uint32_t s = 0; s + 1 < states.size(); s++)
        states[s].trans.push_back({'a', s + 1});
    states.back().type = 5;
    set_trace_atl13_to_at_dir_13(1);
    testing::internal::CaptureStderr();
    DirPtr a = pack(states);
    const std::string trace = testing::internal::GetCapturedStderr();
    // The trace is switched off before the comparison, so that the tests that follow do not write
    // to standard error.
    set_trace_atl13_to_at_dir_13(0);
    EXPECT_EQ(trace, "Compressing 65537 states: 0...65536...65537.\n");
}

TEST(AtDir13Packing, CompilingAnAtL13PrunesWhatLeadsNowhereAndLeavesTheBases)
{
    // 0 -a-> 1 (final), 0 -b-> 2 (a dead end), 3 unreachable.
    L13Ptr l13(init_at_l13(10));
    for (int i = 0; i < 4; i++)
        add_state_atl13(l13.get());
    add_tr_atl13_ordered(l13.get(), 0, 'a', 1);
    add_tr_atl13_ordered(l13.get(), 0, 'b', 2);
    set_type_at_l13(l13.get(), 1, 4);
    // State 3 is final, so it can be pruned only for being unreachable. State 2 is the opposite
    // case: reachable, but with no way to a final state.
    set_type_at_l13(l13.get(), 3, 4);
    dl_tab *table = init_dl_tab(1);
    DirPtr a(at_l13_to_at_dir_13(l13.get(), table, 0));
    ASSERT_NE(a, nullptr);
    // States 0 and 1 remain, joined by the transition on 'a'; the one on 'b' goes with its target.
    EXPECT_EQ(a->nb_states, 2u);
    EXPECT_EQ(a->nb_trans, 1u);
    EXPECT_EQ(a->props->pruned, PROP_YES);
    EXPECT_EQ(isin_at_dir_13("a", a.get()), 4u);
    EXPECT_EQ(isin_at_dir_13("b", a.get()), QV_NONE);
    // State 1 is final and has no transitions. Base 0 is taken, and at base 1 its final cell 2 is
    // free.
    EXPECT_EQ(get_at_dl_tab(table, 1), 1);
    free_dl_tab(table);
}

// Compiling an unpruned source wraps it for a while: the source's use count comes back as
// it was, whether nothing or a wrapper held it, so its holder still frees it.
TEST(AtDir13Packing, CompilingGivesBackTheUseItTookOfTheSource)
{
    for (int held = 0; held < 2; held++) {
        SCOPED_TRACE(held);
        // A raw pointer, because in the second round the wrapper becomes the holder that frees it.
        at_l13 *l13 = dir_test::dictionary({"a", "ab"}, {2, 3});
        fso *holder = held != 0 ? at_l13_to_fsobject(l13) : nullptr;
        // The count is taken after wrapping, so it already includes the holder's use and any
        // difference comes from the compilation.
        const int32_t before = l13->count;
        DirPtr a(at_l13_to_at_dir_13(l13, nullptr, 0));
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(l13->count, before);
        // Exactly one of the two releases may run: removing the wrapper frees the source too, and
        // freeing it again would be a double free.
        if (holder != nullptr)
            rm_fsobject(holder);   // frees the source: a use left behind would leak it
        else
            free_at_l13(l13);
    }
}

// The pruned copy is marked pruned and nothing more: accessibility flags stay as the
// source had them, on the direct path as well.
TEST(AtDir13Packing, CompilingLeavesTheAccessibilityFlagsAsTheSourceHadThem)
{
    struct Flags3 {
        uint8_t pruned, accessible, coaccessible;
    };
    // The rows with pruned set to PROP_YES take the direct path, the others go through pruning.
    // The accessibility values vary on both, so a flag overwritten on either path shows.
    const Flags3 cases[] = {
        {PROP_UNKNOWN, PROP_UNKNOWN, PROP_UNKNOWN}, {PROP_UNKNOWN, PROP_NO, PROP_YES}, {PROP_YES, PROP_UNKNOWN, PROP_NO},
        {PROP_NO, PROP_YES, PROP_UNKNOWN},          {PROP_YES, PROP_YES, PROP_NO},
    };
    for (const Flags3 &c : cases) {
        SCOPED_TRACE(testing::Message() << int{c.pruned} << int{c.accessible} << int{c.coaccessible});
        L13Ptr l13(dir_test::dictionary({"a", "ab"}, {2, 3}));
        // The flags are set by hand and need not be true of this automaton, in which each state is
        // useful. What is tested is how they are carried over.
        l13->props->pruned = c.pruned;
        l13->props->accessible = c.accessible;
        l13->props->coaccessible = c.coaccessible;
        DirPtr a(at_l13_to_at_dir_13(l13.get(), nullptr, 0));
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->props->pruned, PROP_YES);
        EXPECT_EQ(a->props->accessible, c.accessible);
        EXPECT_EQ(a->props->coaccessible, c.coaccessible);
        EXPECT_EQ(isin_at_dir_13("ab", a.get()), 3u);
        EXPECT_EQ(l13->props->accessible, c.accessible);
    }
}

// ------------------------------------------------------------------------------- lookups

class AtDir13Lookup : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes the framework skip the test body, so the tests can use dir_
    // without checking it for null.
    void SetUp() override
    {
        l13_.reset(dir_test::dictionary({"a", "abc", "abd", "b", "ba"}, {2, 3, 4, 5, 6}));
        dir_.reset(at_l13_to_at_dir_13(l13_.get(), nullptr, 0));
        ASSERT_NE(dir_, nullptr);
    }
    L13Ptr l13_;
    DirPtr dir_;
};

TEST_F(AtDir13Lookup, WordsGiveTheirTypesAndOthersNone)
{
    // The words without a type cover the start not being final, a path that ends on a state that
    // is not final ("ab"), a word running past a leaf ("abcd"), and a first or second letter with
    // no transition.
    const std::pair<const char *, uint32_t> cases[] = {
        {"a", 2}, {"abc", 3}, {"abd", 4}, {"b", 5}, {"ba", 6},
        {"", QV_NONE}, {"ab", QV_NONE}, {"abcd", QV_NONE}, {"c", QV_NONE}, {"bb", QV_NONE},
    };
    for (auto [word, type] : cases)
        EXPECT_EQ(isin_at_dir_13(word, dir_.get()), type) << word;
}

TEST_F(AtDir13Lookup, TheEmptyWordIsAcceptedExactlyWhenTheStartIsFinal)
{
    // Here the start state has type 9, unlike the start of the fixture's dictionary, so the empty
    // word has an answer.
    DirPtr final_start = pack({{9, {{'x', 1}}}, {3, {}}});
    EXPECT_EQ(isin_at_dir_13("", final_start.get()), 9u);
    EXPECT_EQ(isin_at_dir_13("", dir_.get()), QV_NONE);
}

TEST_F(AtDir13Lookup, FillerAndFinalMarkBytesNeverFollowATransition)
{
    // Final mark 1 sits at base + 1 of every final state; filler 0 fills free cells.
    ASSERT_EQ(dir_->filler, 0);
    ASSERT_EQ(dir_->final_mark, 1);
    // After "a" the walk stands on a final state, whose cell at base + 1 has check byte 1. Byte 1
    // matches it, but the target there is the type 2 and must not be taken for a base.
    EXPECT_EQ(isin_at_dir_13("a\x01", dir_.get()), QV_NONE);
    EXPECT_EQ(isin_at_dir_13("\x01", dir_.get()), QV_NONE);
    // 99 is not a possible answer, so the check below fails if the lookup leaves the length
    // unwritten.
    uint32_t length = 99;
    EXPECT_EQ(longest_prefixe_at_dir_13(&length, "a\x01x", dir_.get()), 2u);
    EXPECT_EQ(length, 1u);
}

TEST_F(AtDir13Lookup, FromAStateAnswersAsTheWholeWord)
{
    // The value returned is the base of the next state, and it is what the other calls here take
    // as a state.
    const uint32_t after_a = transition_at_dir_13(dir_.get(), 0, 'a');
    ASSERT_NE(after_a, QV_NONE);
    EXPECT_EQ(isin_from_state_at_dir_13("bc", after_a, dir_.get()), isin_at_dir_13("abc", dir_.get()));
    EXPECT_EQ(isin_from_state_at_dir_13("", after_a, dir_.get()), 2u);
    EXPECT_EQ(state_type_at_dir_13(dir_.get(), after_a), 2u);
    // A state that is not final has type 0 here, whereas the word lookups answer QV_NONE for it.
    EXPECT_EQ(state_type_at_dir_13(dir_.get(), 0), 0u);
}

TEST_F(AtDir13Lookup, LongestPrefixCountsOnlyProperPrefixes)
{
    struct Case {
        const char *word;
        uint32_t type, length;
    };
    const Case cases[] = {
        {"abc", 2, 1},        // the word itself is in, but only "a" counts
        {"abcx", 3, 3},
        {"abx", 2, 1},
        {"a", QV_NONE, 0},
        {"", QV_NONE, 0},
        {"zzz", QV_NONE, 0},
        {"bax", 6, 2},
    };
    for (const Case &c : cases) {
        uint32_t length = 99;
        EXPECT_EQ(longest_prefixe_at_dir_13(&length, c.word, dir_.get()), c.type) << c.word;
        EXPECT_EQ(length, c.length) << c.word;
    }
    // The empty prefix counts when the start is final. A length of 0 therefore does not mean that
    // nothing was found; the returned type tells the two apart.
    DirPtr final_start = pack({{9, {{'x', 1}}}, {3, {}}});
    uint32_t length = 99;
    EXPECT_EQ(longest_prefixe_at_dir_13(&length, "y", final_start.get()), 9u);
    EXPECT_EQ(length, 0u);
}

TEST_F(AtDir13Lookup, LongestSuffixReadsBackwardsAndCountsTheWholeWord)
{
    struct Case {
        const char *word;
        uint32_t type, length;
    };
    // The dictionary read backwards: "cba" ends "abc", "xab" ends "ba".
    const Case cases[] = {
        {"cba", 3, 3}, {"xcba", 3, 3}, {"ba", 2, 1}, {"xab", 6, 2}, {"zz", QV_NONE, 0}, {"", QV_NONE, 0},
    };
    for (const Case &c : cases) {
        uint32_t length = 99;
        EXPECT_EQ(longest_suffixe_at_dir_13(&length, c.word, dir_.get()), c.type) << c.word;
        EXPECT_EQ(length, c.length) << c.word;
    }
}

TEST_F(AtDir13Lookup, AnEmptyRecordAcceptsNothing)
{
    // A new record has no cells at all, not even those of a start state, so each lookup has to
    // notice this before it reads a cell.
    DirPtr a(init_at_dir_13());
    uint32_t length = 9;
    EXPECT_EQ(isin_at_dir_13("", a.get()), QV_NONE);
    EXPECT_EQ(longest_prefixe_at_dir_13(&length, "ab", a.get()), QV_NONE);
    EXPECT_EQ(longest_suffixe_at_dir_13(&length, "ab", a.get()), QV_NONE);
    EXPECT_EQ(length, 0u);
}

// ------------------------------------------------------- the word list, against AT_L13

std::vector<std::string> word_list()
{
    return qv_test::debian_words();
}

TEST(AtDir13WordList, AnswersEveryWordAndNonWordExactlyAsTheAtL13)
{
    std::vector<std::string> all = word_list();
    ASSERT_GT(all.size(), 50000u) << "the American word list (package wamerican) is missing";
    const std::vector<std::string> &words = all;
    L13Ptr l13(dir_test::dictionary(words));
    DirPtr a(at_l13_to_at_dir_13(l13.get(), nullptr, 0));
    ASSERT_NE(a, nullptr);
    // The types run up to the number of words, and only 32-bit cells keep values above 65535. The
    // comparisons below count on this width.
    EXPECT_NE(a->targets32, nullptr);
    std::vector<std::string> probes = all;
    std::mt19937 random(42);
    for (size_t i = 0; i < 20000; i++) {
        std::string w = all[random() % all.size()];
        // Four kinds of probe: a word with a letter added, a word cut by its last byte, a word
        // with one byte replaced, and random letters. Some are words by chance, which is why the
        // answers are compared with the source's and not expected to be QV_NONE.
        switch (random() % 4) {
        case 0: w.push_back(static_cast<char>('a' + random() % 26)); break;
        case 1: w.pop_back(); break;
        // The new byte is from 1 to 255. A zero would end the C string early, and the two lookups
        // would no longer be given the same word.
        case 2: w[random() % w.size()] = static_cast<char>(1 + random() % 255); break;
        default:
            w.clear();
            for (size_t k = 1 + random() % 10; k > 0; k--)
                w.push_back(static_cast<char>('a' + random() % 26));
        }
        probes.push_back(w);
    }
    size_t mismatches = 0;
    for (const std::string &w : probes)
        if (isin_at_dir_13(w.c_str(), a.get()) != dir_test::walk_at_l13(l13.get(), w) && ++mismatches < 10)
            ADD_FAILURE() << "\"" << w << "\"";
    EXPECT_EQ(mismatches, 0u);
    // Built without explicit types, the dictionary gives word i the type i + 1, which keeps 0 free
    // to mean not final.
    for (size_t i = 0; i < words.size(); i++)
        ASSERT_EQ(isin_at_dir_13(words[i].c_str(), a.get()), i + 1) << words[i];
}

// ------------------------------------------------------------------------------- files

std::vector<uint64_t> image_of(const at_dir_13 *a);

std::string body_of(const at_dir_13 *a)
{
    return qv_test::bytes_written_by([a](FILE *f) { EXPECT_EQ(write_at_dir_13(f, a), 1); });
}

DirPtr read_body(const std::string &bytes)
{
    return DirPtr(qv_test::read_from_bytes(bytes, read_at_dir_13));
}

void expect_same_automaton(const at_dir_13 *a, const at_dir_13 *b)
{
    // This must be a fatal check: the memcmp and the loop below read a->len cells from both tables
    // and would run past a shorter b.
    ASSERT_EQ(a->len, b->len);
    EXPECT_EQ(a->nb_states, b->nb_states);
    EXPECT_EQ(a->nb_trans, b->nb_trans);
    EXPECT_EQ(a->filler, b->filler);
    EXPECT_EQ(a->final_mark, b->final_mark);
    EXPECT_EQ(a->targets32 != nullptr, b->targets32 != nullptr);
    EXPECT_EQ(memcmp(a->check, b->check, a->len), 0);
    for (uint32_t cell = 0; cell < a->len; cell++)
        ASSERT_EQ(target(a, cell), target(b, cell)) << cell;
}

// The write time stamp is global and selects the layout that is written. Holding it in an object
// puts it back to 0 even when a failed ASSERT leaves the test early.
class CompatibilityDate {
public:
    explicit CompatibilityDate(int32_t date) { set_qv_write_time_stamp(date); }
    ~CompatibilityDate() { set_qv_write_time_stamp(0); }
};

TEST(AtDir13File, TheOldLayoutHasTheseBytesAndNoProperties)
{
    DirPtr a = pack({{7, {}}});
    std::string body;
    {
        CompatibilityDate date(20040816);
        body = body_of(a.get());
    }
    std::string check(256, '\0');
    check[1] = 1;
    // 256 cells of two bytes. Cell 1 starts at byte 2, and the type 7 goes in its low byte, as the
    // cells are little-endian.
    std::string targets(512, '\0');
    targets[2] = 7;
    using qv_test::le32;
    // After the type number come version 1, the counts of states and transitions, the filler and
    // the final mark as single bytes, the length and check bytes, then the width word and the
    // targets. The two marks need an explicit string length because the filler is a zero byte.
    EXPECT_EQ(body, le32(486949) + le32(1) + le32(1) + le32(0) + std::string("\x00\x01", 2) + le32(256) + check +
                        le32(2) + targets);
    DirPtr back = read_body(body);
    ASSERT_NE(back, nullptr);
    expect_same_automaton(a.get(), back.get());
    // A packed automaton has built set to 1, while one that was read has 0, so
    // expect_same_automaton leaves this field out.
    EXPECT_EQ(back->built, 0u);
    EXPECT_EQ(back->props->pruned, PROP_UNKNOWN);   // the empty props of a new record
}

TEST(AtDir13File, TheNewLayoutCarriesThePropertiesAndTheTargetWidth)
{
    L13Ptr l13(dir_test::dictionary({"a", "abc", "b"}, {100000, 3, 4}));
    for (int wide : {0, 1}) {
        SCOPED_TRACE(wide);
        DirPtr a(at_l13_to_at_dir_13(l13.get(), nullptr, wide));
        // Set to a distinct value by hand, so that finding it after reading shows that the
        // properties came from the file.
        a->props->minimal = PROP_NO;
        for (int32_t date : {0, 20040817}) {
            CompatibilityDate stamp(date);
            const std::string body = body_of(a.get());
            EXPECT_EQ(body.substr(0, 8), qv_test::le32(486949) + qv_test::le32(2));
            // The targets are the last thing in the body, with the width word just before them.
            // Counting back from the end avoids depending on the size of the properties.
            const size_t width_at = body.size() - 4 - a->len * (wide ? 4 : 2);
            EXPECT_EQ(body.substr(width_at, 4), qv_test::le32(wide ? 1 : 2));
            DirPtr back = read_body(body);
            ASSERT_NE(back, nullptr);
            expect_same_automaton(a.get(), back.get());
            EXPECT_EQ(back->props->minimal, PROP_NO);
            // With 16-bit targets the type comes back as 100000 - 65536 = 34464.
            EXPECT_EQ(isin_at_dir_13("a", back.get()), wide ? 100000u : 100000u % 65536);
        }
    }
}

TEST(AtDir13File, ReadingRefusesAnotherTypeOrVersionAndEveryCut)
{
    DirPtr a = pack({{0, {{'a', 1}}}, {3, {}}});
    const std::string body = body_of(a.get());
    struct Case {
        std::string bytes;
        const char *error;
    };
    const Case cases[] = {
        {qv_test::le32(24) + body.substr(4), "Incorrect type (24)\n"},
        {body.substr(0, 4) + qv_test::le32(3) + body.substr(8), "Unknown version (3)"},
    };
    for (const Case &c : cases) {
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(read_body(c.bytes), nullptr);
        EXPECT_EQ(errors.count(), 1u);
        EXPECT_EQ(errors.last(), c.error);
    }
    // Each proper prefix of the body is tried, the empty one included, so a cut inside any field
    // must give null and at least one reported error.
    for (size_t cut = 0; cut < body.size(); cut++) {
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(read_body(body.substr(0, cut)), nullptr) << cut;
        EXPECT_GE(errors.count(), 1u) << cut;
    }
}

TEST(AtDir13File, ATargetPastTheTableIsRefusedAsCorrupt)
{
    DirPtr a = pack({{0, {{'a', 1}}}, {3, {}}});
    std::string body = body_of(a.get());
    // The target of the cell of 'a' at base 0: len - 255 would let a lookup read past the end.
    const size_t targets_at = body.size() - 2 * a->len;
    std::string bad = body;
    // The table has 257 cells, so the highest usable base is 1. The value written, 257 - 255 = 2,
    // is the smallest bad one: base 2 plus byte 255 is cell 257, one past the last.
    bad[targets_at + 2 * 'a'] = static_cast<char>(a->len - 255);
    bad[targets_at + 2 * 'a' + 1] = static_cast<char>((a->len - 255) >> 8);
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(read_body(bad), nullptr);
    EXPECT_TRUE(errors.any_starts_with("Corrupt AT_DIR_13 automaton: target")) << errors.last();
    // More states than bases would let a walk over the state count run for ever.
    std::string too_many = body;
    // Counted back from the end: the targets, the width word, the check bytes, the length, the two
    // marks, then the two counts. The assertion that follows guards this sum, since a wrong offset
    // would damage some other field.
    const size_t states_at = body.size() - 2 * a->len - 4 - a->len - 4 - 2 - 8;
    ASSERT_EQ(body.substr(states_at, 4), qv_test::le32(2));
    too_many.replace(states_at, 4, qv_test::le32(-1));
    EXPECT_EQ(read_body(too_many), nullptr);
    EXPECT_TRUE(errors.any_starts_with("Corrupt AT_DIR_13 automaton: 4294967295 states in 257 cells")) << errors.last();
    // A width word other than 1 reads 16-bit targets.
    std::string other_width = body;
    other_width.replace(targets_at - 4, 4, qv_test::le32(7));
    DirPtr back = read_body(other_width);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(isin_at_dir_13("a", back.get()), 3u);
}

TEST(AtDir13File, AnEmptyRecordIsWrittenAndReadBackEmpty)
{
    DirPtr empty(init_at_dir_13());
    DirPtr back = read_body(body_of(empty.get()));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->len, 0u);
    EXPECT_EQ(isin_at_dir_13("", back.get()), QV_NONE);
    std::vector<uint64_t> image = image_of(empty.get());
    // The first two arguments are equal because the image is relocated in the very buffer it was
    // written in.
    const image_extent extent = qv_test::extent_between(image.data(), image.data(), mem_at_dir_13(empty.get()));
    DirPtr mapped(offset_pointers_at_dir_13(image.data(), &extent));
    ASSERT_NE(mapped, nullptr);
    EXPECT_EQ(isin_at_dir_13("a", mapped.get()), QV_NONE);
}

TEST(AtDir13File, SavedFilesLoadAndLoadingReportsItsErrors)
{
    qv_test::ScratchDir dir;
    DirPtr a = pack({{0, {{'a', 1}}}, {3, {}}});
    const std::string path = dir.at("a.dir");
    ASSERT_EQ(save_at_dir_13(path.c_str(), a.get()), 1);
    DirPtr back(load_at_dir_13(path.c_str()));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(isin_at_dir_13("a", back.get()), 3u);

    // This file names type 24 where the automaton's own type is expected, so loading has to stop
    // at the header and put the path in its message.
    const std::string other = dir.write("other", qv_test::le32(106) + qv_test::le32(24));
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(load_at_dir_13(other.c_str()), nullptr);
    EXPECT_EQ(errors.last(), other + ": incorrect file type (24)\n");
    const std::string missing = dir.at("missing");
    EXPECT_EQ(load_at_dir_13(missing.c_str()), nullptr);
    EXPECT_EQ(errors.last(), missing + ": cannot open file\n");
}

TEST(AtDir13File, WritersReportEveryRefusedWrite)
{
    // Both widths are tried, with and without a compatibility date, so that failures also reach
    // the writes particular to each form.
    for (int wide : {0, 1}) {
        DirPtr a = pack({{0, {{'a', 1}, {'b', 1}}}, {3, {}}}, nullptr, wide);
        for (int32_t date : {0, 20030101}) {
            CompatibilityDate stamp(date);
            // Each writer signals success in its own way, 1 here and for saving but a nonzero byte
            // count for the image, so each lambda turns the result into a bool for the loop.
            qv_test::run_write_failure_loop([&](FILE *f) { return write_at_dir_13(f, a.get()) == 1; });
        }
        qv_test::run_file_write_failure_loop([&](FILE *f) { return serialize_to_file_at_dir_13(f, a.get()) != 0; });
        qv_test::run_save_failure_loop([&](const std::string &path) { return save_at_dir_13(path.c_str(), a.get()) == 1; });
    }
}

// ------------------------------------------------------------------------ memory images

std::vector<uint64_t> image_of(const at_dir_13 *a)
{
    // A vector of 64-bit words gives the image 8-byte alignment. The extra word keeps the buffer
    // non-empty and covers a size that is not a multiple of 8.
    std::vector<uint64_t> buffer(mem_at_dir_13(a) / 8 + 1, 0);
    EXPECT_EQ(serialize_at_dir_13(buffer.data(), a), mem_at_dir_13(a));
    return buffer;
}

TEST(AtDir13Image, AnImageCopiedElsewhereRelocatesAndAnswers)
{
    L13Ptr l13(dir_test::dictionary({"a", "abc", "abd", "b", "ba"}, {2, 3, 4, 5, 6}));
    for (int wide : {0, 1}) {
        SCOPED_TRACE(wide);
        DirPtr a(at_l13_to_at_dir_13(l13.get(), nullptr, wide));
        const uint64_t size = mem_at_dir_13(a.get());
        EXPECT_EQ(size % 8, 0u);
        // The head takes 72 bytes, followed by the properties, the check bytes and the targets,
        // each padded by amem_size. A new field in the head changes this sum.
        EXPECT_EQ(size, 72 + amem_size(mem_props(a->props)) + amem_size(a->len) + amem_size(a->len * (wide ? 4 : 2)));
        std::vector<uint64_t> built = image_of(a.get());
        // The copy is declared before back, so it is destroyed after it. That order matters
        // because the relocated automaton keeps pointing into this buffer.
        std::vector<uint64_t> moved(built);
        std::fill(built.begin(), built.end(), ~uint64_t{0});   // nothing may still point at the first place
        const image_extent extent = qv_test::extent_between(built.data(), moved.data(), size);
        DirPtr back(offset_pointers_at_dir_13(moved.data(), &extent));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->owner, -1);
        expect_same_automaton(a.get(), back.get());
        for (const char *w : {"a", "abc", "abd", "b", "ba", "ab", ""})
            EXPECT_EQ(isin_at_dir_13(w, back.get()), isin_at_dir_13(w, a.get())) << w;
        // The check table must point into the moved buffer, just after the head and the
        // properties, which shows that relocation uses the cells in place and does not copy them.
        EXPECT_EQ(reinterpret_cast<const char *>(back->check), reinterpret_cast<const char *>(moved.data()) + 72 +
                                                                    amem_size(mem_props(a->props)));
    }
}

TEST(AtDir13Image, ARelocatedHeadMayComeFromARegion)
{
    DirPtr a = pack({{0, {{'a', 1}}}, {3, {}}});
    std::vector<uint64_t> image = image_of(a.get());
    const image_extent extent = qv_test::extent_between(image.data(), image.data(), mem_at_dir_13(a.get()));
    // The head is allocated in this region, so the region has to outlive back and is freed last.
    plmr *region = init_plmr(4096);
    at_dir_13 *back = offset_pointers_at_dir_13_with_plmr(image.data(), &extent, region);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(isin_at_dir_13("a", back), 3u);
    rm_at_dir_13(back, 0);   // the region's: nothing freed here
    free_plmr(region);
}

TEST(AtDir13Image, AFileImageRelocatesFromItsOffsets)
{
    DirPtr a = pack({{0, {{'a', 1}}}, {3, {}}});
    const std::string bytes = qv_test::bytes_written_by(
        [&](FILE *f) { EXPECT_EQ(serialize_to_file_at_dir_13(f, a.get()), mem_at_dir_13(a.get())); });
    std::vector<uint64_t> words(bytes.size() / 8);
    // The bytes of a std::string carry no promise of 8-byte alignment, so they are copied into
    // 64-bit words before being used as an image.
    memcpy(words.data(), bytes.data(), bytes.size());
    // The first place is null because a file image stores its pointers as offsets from its own
    // start, as if it had been built at address 0.
    const image_extent extent = qv_test::extent_between(nullptr, words.data(), bytes.size());
    DirPtr back(offset_pointers_at_dir_13(words.data(), &extent));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(isin_at_dir_13("a", back.get()), 3u);
    EXPECT_EQ(isin_at_dir_13("", back.get()), QV_NONE);
}

// Narrow and wide targets; the images stored on disk are read in place: their bytes never change.
template <int Wide> at_dir_13 *pinned_dir()
{
    // release hands the raw pointer to the caller, who must remove it: the file version wraps it
    // in a DirPtr again, and the buffer version passes a function to free it.
    return pack({{0, {{'a', 1}, {'b', 2}}}, {3, {{'c', 2}}}, {4, {}}}, nullptr, Wide).release();
}
template <int Wide> std::string pinned_dir_file()
{
    DirPtr a(pinned_dir<Wide>());
    return qv_test::bytes_written_by([&](FILE *f) { EXPECT_GT(serialize_to_file_at_dir_13(f, a.get()), 0u); });
}
template <int Wide> std::string pinned_dir_buffer()
{
    return qv_test::buffer_image_of<at_dir_13>(pinned_dir<Wide>, mem_at_dir_13, serialize_at_dir_13,
                                               [](at_dir_13 *a) { rm_at_dir_13(a, 0); });
}

TEST(AtDir13Image, KeepsItsExactBytes)
{
    // Each width is pinned both as a file image and as a buffer image. A change in the packing
    // order, in the padding or in the layout of the head alters these bytes and makes the test
    // fail.
    const qv_test::pinned_image pins[] = {
        {"narrow", pinned_dir_file<0>, pinned_dir_buffer<0>, 0x1c09f721d0f92f5dull},
        {"wide", pinned_dir_file<1>, pinned_dir_buffer<1>, 0xbea773226d83e945ull},
    };
    for (const qv_test::pinned_image &pin : pins) {
        SCOPED_TRACE(pin.name);
        qv_test::check_pinned_image(pin);
    }
}

TEST(AtDir13Image, DamagedImagesAreRefusedOrSafe)
{
    static const qv_test::damaged_image_kind kind = {
        "at_dir_13",
        [] {
            DirPtr a = pack({{0, {{'a', 1}, {'b', 2}}}, {3, {{'c', 2}}}, {4, {}}});
            return qv_test::bytes_written_by([&](FILE *f) { serialize_to_file_at_dir_13(f, a.get()); });
        },
        [](const void *image, const image_extent *extent) -> void * {
            return offset_pointers_at_dir_13(image, extent);
        },
        [](const void *object) {
            const auto *a = static_cast<const at_dir_13 *>(object);
            uint32_t length = 0;
            // The results are ignored, as a damaged table may give any answer; what counts is
            // which memory the walks touch. The words go through both levels of the automaton, the
            // final mark byte and the empty word.
            for (const char *w : {"a", "ac", "b", "abc", "\x01", ""}) {
                isin_at_dir_13(w, a);
                longest_prefixe_at_dir_13(&length, w, a);
                longest_suffixe_at_dir_13(&length, w, a);
            }
            // Trying all 256 bytes from the start reaches each cell that a first step can read.
            for (uint32_t x = 0; x < 256; x++)
                transition_at_dir_13(a, 0, x);
        },
        [](void *object) { rm_at_dir_13(static_cast<at_dir_13 *>(object), 0); },
    };
    qv_test::check_damaged_images(kind);
}

}  // namespace

// ------------------------------------------------------------- failing allocations

namespace {

TEST(AtDir13Memory, CompilingReadingAndRelocatingUnderFailingAllocationsLeakNothing)
{
    L13Ptr l13(dir_test::dictionary({"a", "abc", "abd", "b"}));
    DirPtr a(at_l13_to_at_dir_13(l13.get(), nullptr, 0));
    // Takes over the object of a successful run: it is compared with the reference and then freed,
    // so that a run that succeeds leaves nothing allocated either.
    auto same = [&](at_dir_13 *back) {
        expect_same_automaton(a.get(), back);
        rm_at_dir_13(back, 0);
    };
    qv_test::run_fault_loop([&] { return at_l13_to_at_dir_13(l13.get(), nullptr, 0); }, same);
    // The body, like the image below, is made before its loop starts, so that the failing
    // allocations fall in the call under test and not in the preparation.
    const std::string body = body_of(a.get());
    qv_test::run_fault_loop([&] { return qv_test::read_from_bytes(body, read_at_dir_13); }, same);
    std::vector<uint64_t> image = image_of(a.get());
    const image_extent extent = qv_test::extent_between(image.data(), image.data(), mem_at_dir_13(a.get()));
    // The same image serves run after run, which requires that relocation leave its bytes as they
    // are, even when it fails halfway.
    qv_test::run_fault_loop([&] { return offset_pointers_at_dir_13(image.data(), &extent); }, same);
}

}  // namespace
