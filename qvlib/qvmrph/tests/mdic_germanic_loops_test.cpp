// The loop automata of marked compound dictionaries: which transitions each construction
// keeps, redirects, doubles or adds, and the compounds the results then read.
#include "qvmrph/mdic/mdic_germanic_loops.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "qvfs/algo/fso_model.h"
#include "qvfs/alph/alph_kinds.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/props.h"
#include "qvmrph/tests/germanic_fixture.h"
#include "qvstd/qv_defs.h"

namespace {

using germanic_fixture::fso_holder;
using germanic_fixture::source_of;
using germanic_fixture::transition;
using germanic_fixture::transitions_of;
using germanic_fixture::tree_source_of;
using germanic_fixture::words_of;

// Takes the first match in the order transitions_of gives, so the answer is unambiguous only where
// s has a single transition with that label. QV_NONE means there is none. The tests use this both
// to find the state behind "!" and to ask whether a state has a "#" at all.
uint32_t target_of(fso *f, uint32_t s, uint32_t label)
{
    for (const transition &t : transitions_of(f))
        if (t.from == s && t.label == label)
            return t.to;
    return QV_NONE;
}

// Index i holds the type of state i, so comparing two such lists compares the number of states and
// their numbering as well. The words read below show the type of a final state as the entry's
// value plus one: "!dach,2" is read as /3, an entry without a value as /1.
std::vector<uint32_t> types_of(fso *f)
{
    std::vector<uint32_t> types;
    for (uint32_t s = 0; s < f->nb_states; s++)
        types.push_back(static_cast<uint32_t>(f->slots.stateType(f, s)));
    return types;
}

size_t count_label(const std::vector<transition> &ts, uint32_t label)
{
    return static_cast<size_t>(std::count_if(ts.begin(), ts.end(), [&](const transition &t) { return t.label == label; }));
}

// States are numbered from 0, so a target equal to nb_states is already one too many. The tests
// call this before they list words, since a listing follows these targets.
void expect_targets_exist(fso *f)
{
    for (const transition &t : transitions_of(f))
        EXPECT_LT(t.to, f->nb_states) << t.from << " -" << t.label << "->";
}

// "bau" is a prefix of "baum", so one final state also has a transition going on. The four
// different values make a type that was only copied as "final" show up.
TEST(GermanLoopsTest, WithoutBoundariesTheSimplifiedLoopsCopyTheSource)
{
    fso_holder source(source_of({"haus,0", "baum,1", "bau,2", "tür,3"}));
    ASSERT_NE(source.get(), nullptr);
    fso_holder loops(make_simplified_german_loops_fso(source.get()));
    ASSERT_NE(loops.get(), nullptr);
    EXPECT_EQ(loops->nb_states, source->nb_states);
    EXPECT_EQ(types_of(loops.get()), types_of(source.get()));
    EXPECT_EQ(transitions_of(loops.get()), transitions_of(source.get()));
}

TEST(GermanLoopsTest, SimplifiedLoopsSendTheBoundaryToTheRightFactors)
{
    fso_holder source(source_of({"haus#", "!tür", "!tür#", "baum", "!dach,2"}));
    ASSERT_NE(source.get(), nullptr);
    fso_holder loops(make_simplified_german_loops_fso(source.get()));
    ASSERT_NE(loops.get(), nullptr);
    // The state behind the initial "!" is where the right factors begin, and it is the one target
    // the construction may give to a "#".
    const uint32_t loop_target = target_of(source.get(), 0, '!');
    ASSERT_NE(loop_target, QV_NONE);
    EXPECT_EQ(types_of(loops.get()), types_of(source.get()));
    const std::vector<transition> before = transitions_of(source.get());
    const std::vector<transition> after = transitions_of(loops.get());
    ASSERT_EQ(after.size(), before.size());
    // Comparing by index also demands that the number and order of the transitions stay the same;
    // only the target of a "#" may differ from the source.
    for (size_t i = 0; i < before.size(); i++) {
        transition expected = before[i];
        if (expected.label == '#')
            expected.to = loop_target;
        EXPECT_EQ(after[i], expected) << i;
    }
    // "!" stays readable from the start; "#" reads on into the right factors.
    EXPECT_EQ(target_of(loops.get(), 0, '!'), loop_target);
    // The loops make the set of readable words infinite, hence the bound. "haus#dach/3" goes
    // through haus, takes the redirected "#" to the state behind "!", reads dach there and ends
    // with the type of "!dach,2".
    const std::set<std::string> words = words_of(loops.get(), 14, true);
    for (const char *w : {"!tür/1", "baum/1", "haus#dach/3", "haus#tür/1", "haus#tür#tür/1", "!tür#dach/3"})
        EXPECT_TRUE(words.count(w)) << w;
    // The state behind the s of haus has only a "#" and is not final, so a left factor alone is no
    // word.
    EXPECT_FALSE(words.count("haus/1"));
    props *p = loops->slots.props(loops.get());
    props *sp = source->slots.props(source.get());
    // The "#" of "!tür#" now leads back to where tür began. That closes a cycle and gives the
    // state a second way in, so neither property can be taken over from the source. The labels
    // leaving each state are unchanged, so determinism can.
    EXPECT_EQ(p->tree, 3);
    EXPECT_EQ(p->acyclic, 3);
    EXPECT_EQ(p->deterministic, sp->deterministic);
    EXPECT_EQ(p->subsequential[0], sp->deterministic);
}

// With the marks gone, a word is read in plain spelling: the last letter of a factor either stays
// in its own state or jumps straight to the start of the right factors.
TEST(GermanLoopsTest, FullLoopsDoubleTheLettersIntoABoundaryAndDropTheMarks)
{
    fso_holder source(tree_source_of({"haus#", "!tür", "!tür#", "baum"}));
    ASSERT_NE(source.get(), nullptr);
    fso_holder loops(make_full_german_loops_fso(source.get()));
    ASSERT_NE(loops.get(), nullptr);
    const uint32_t loop_target = target_of(source.get(), 0, '!');
    const std::vector<transition> after = transitions_of(loops.get());
    EXPECT_EQ(count_label(after, '#'), 0u);
    EXPECT_EQ(count_label(after, '!'), 0u);
    // Every letter into a state with a "#" appears twice: its own target, then the loop.
    size_t doubled = 0;
    // Transitions are looked up in the result with their source numbers, so this also relies on
    // the construction leaving the states where they were.
    for (const transition &t : transitions_of(source.get())) {
        if (t.label == '#' || t.label == '!' || target_of(source.get(), t.to, '#') == QV_NONE)
            continue;
        doubled++;
        auto own = std::find(after.begin(), after.end(), t);
        ASSERT_NE(own, after.end());
        ASSERT_NE(own + 1, after.end());
        // The copy must stand directly behind the original, not just somewhere in the list.
        EXPECT_EQ(*(own + 1), (transition{t.from, t.label, loop_target}));
    }
    EXPECT_EQ(doubled, 2u);   // the s of haus and the r of !tür#
    // "haustürtür" uses both doubled letters: the s of haus jumps to the right factors, and so
    // does the first r, while the last r stays in the final state of tür.
    const std::set<std::string> words = words_of(loops.get(), 12);
    for (const char *w : {"haustür", "haustürtür", "baum"})
        EXPECT_TRUE(words.count(w)) << w;
    EXPECT_FALSE(words.count("haus"));
    props *p = loops->slots.props(loops.get());
    // Two transitions with the same letter now leave one state, so the result cannot be marked
    // deterministic whatever the source was.
    EXPECT_EQ(p->deterministic, 3);
    EXPECT_EQ(p->subsequential[0], 3);
}

// The state behind "haus#" is final and has no transitions of its own. It receives copies of those
// of the right factors, so "haus#/1" stays a word while "haus#tür/1" and "haus#dach/5" become
// readable through the same "#".
TEST(GermanLoopsTest, AnEmptyBoundaryStateTakesTheRightFactorsOver)
{
    fso_holder source(tree_source_of({"haus#", "!tür", "!dach,4"}));
    ASSERT_NE(source.get(), nullptr);
    fso_holder loops(make_german_loops_fso(source.get()));
    ASSERT_NE(loops.get(), nullptr);
    expect_targets_exist(loops.get());
    const std::set<std::string> words = words_of(loops.get(), 12, true);
    for (const char *w : {"!tür/1", "!dach/5", "haus#/1", "haus#tür/1", "haus#dach/5"})
        EXPECT_TRUE(words.count(w)) << w;
    // No left factor names a letter after its "#", so there is nothing to elide.
    EXPECT_EQ(count_label(transitions_of(loops.get()), '@'), 0u);
}

// An entry such as "schiff#f" says that the left factor ends in the consonant with which the next
// factor may begin. "@" then stands for a boundary at which that letter has been dropped: schiff
// and fahrt give "schiff@ahrt".
TEST(GermanLoopsTest, ARepeatedConsonantBeforeAVowelIsReadOnceAfterAnElision)
{
    struct elision_case {
        std::vector<std::string> words;
        std::vector<std::string> read;
        std::vector<std::string> not_read;
        size_t elisions;
    };
    // The lists hold both directions, since reading too much is as wrong as reading too little:
    // "schiff#fahrt" must vanish once the elided form exists, and "schiff@lotte" must not appear,
    // because l is no vowel. "schiff#f" only carries the mark and is no word itself.
    const std::vector<elision_case> cases = {
        // Only vowels after the f: one "@", and no state for consonant continuations.
        {{"schiff#f", "!fahrt", "!tür"}, {"schiff@ahrt", "schiff#tür", "!fahrt"}, {"schiff#fahrt", "schiff#f"}, 1},
        // A consonant after the f keeps the triple letter on the "#" path.
        {{"schiff#f", "!fahrt", "!flotte"},
         {"schiff@ahrt", "schiff#flotte", "!flotte"},
         {"schiff@lotte", "schiff#fahrt"},
         1},
    };
    for (const elision_case &c : cases) {
        fso_holder source(tree_source_of(c.words));
        ASSERT_NE(source.get(), nullptr);
        fso_holder loops(make_german_loops_fso(source.get()));
        ASSERT_NE(loops.get(), nullptr);
        expect_targets_exist(loops.get());
        const std::set<std::string> words = words_of(loops.get(), 14);
        for (const std::string &w : c.read)
            EXPECT_TRUE(words.count(w)) << w;
        for (const std::string &w : c.not_read)
            EXPECT_FALSE(words.count(w)) << w;
        // One left factor gives one "@", however many right factors begin with the repeated
        // letter.
        EXPECT_EQ(count_label(transitions_of(loops.get()), '@'), c.elisions);
        props *p = loops->slots.props(loops.get());
        EXPECT_EQ(p->deterministic, 3);
        EXPECT_EQ(p->tree, 3);
    }
}

// The boundary letters are recognised on the first band; the second band's label has to travel
// with the transition unchanged, as the x beside "#" does.
TEST(GermanLoopsTest, TheTransducerFormCopiesEveryBandAndDropsTheBang)
{
    alph_o *bands[2] = {get_alp_ascii_alph_o(0), get_alp_ascii_alph_o(0)};
    fso_holder source(init_fso_from_model(2, bands, 1));
    ASSERT_NE(source.get(), nullptr);
    fso *f = source.get();
    for (int i = 0; i < 6; i++)
        f->slots.addState(f);
    // 0 -h:H-> 1 -#:x-> 2 (final); 0 -!:y-> 3 -t:T-> 4 (final); 3 -d:D-> 5 (final 3)
    const uint32_t arcs[][4] = {{0, 'h', 'H', 1}, {1, '#', 'x', 2}, {0, '!', 'y', 3}, {3, 't', 'T', 4}, {3, 'd', 'D', 5}};
    // Each row is source, first label, second label, target.
    for (const auto &a : arcs) {
        const uint32_t labels[2] = {a[1], a[2]};
        f->slots.addTrans(f, a[0], labels, a[3]);
    }
    f->slots.setStateType(f, 2, 1);
    f->slots.setStateType(f, 4, 1);
    // A type other than 1 shows that the value is copied and not just the fact of being final.
    f->slots.setStateType(f, 5, 3);
    fso_holder loops(make_simplified_german_loops_fso_trans(f));
    ASSERT_NE(loops.get(), nullptr);
    fso *g = loops.get();
    EXPECT_EQ(g->slots.spaceDim(g), 2u);
    EXPECT_EQ(types_of(g), types_of(f));
    std::vector<std::vector<uint32_t>> seen;
    fso_trans_iterator it(g);
    for (uint32_t s = 0; s < g->nb_states; s++)
        for (void *t = it.first(s); t != nullptr; t = it.next()) {
            uint32_t labels[2];
            g->slots.labelsX(g, labels, t);
            seen.push_back({s, labels[0], labels[1], g->slots.arrStateX(g, t)});
        }
    // Sorting makes the comparison independent of the order in which the iterator gives the
    // transitions.
    std::sort(seen.begin(), seen.end());
    // Five transitions become four: the one with "!" is gone and the "#" goes to state 3 instead
    // of 2. State 2 keeps its number and type although nothing leads to it any more.
    const std::vector<std::vector<uint32_t>> expected = {
        {0, 'h', 'H', 1}, {1, '#', 'x', 3}, {3, 'd', 'D', 5}, {3, 't', 'T', 4}};
    EXPECT_EQ(seen, expected);
    props *p = g->slots.props(g);
    EXPECT_EQ(p->deterministic, 3);
    EXPECT_EQ(p->acyclic, 3);
}

TEST(GermanLoopsTest, ASourceWithoutBoundaryLettersOrStatesGivesAPlainResult)
{
    // No "#" or "!" anywhere: nothing to redirect, double or elide.
    fso_holder source(tree_source_of({"haus", "baum,1"}));
    ASSERT_NE(source.get(), nullptr);
    // The four constructions share one signature, so one loop can run them. Comparing the whole
    // set also catches words that were added.
    for (auto make : {make_simplified_german_loops_fso, make_simplified_german_loops_fso_trans,
                      make_full_german_loops_fso, make_german_loops_fso}) {
        fso_holder loops(make(source.get()));
        ASSERT_NE(loops.get(), nullptr);
        expect_targets_exist(loops.get());
        EXPECT_EQ(words_of(loops.get(), 8, true), (std::set<std::string>{"baum/2", "haus/1"}));
    }
}

}  // namespace

namespace {

TEST(GermanLoopsTest, WithoutALoopTargetTheBoundariesLeadNowhereAndAreDropped)
{
    // No "!" at the initial state: no right factor to go on with.
    fso_holder source(source_of({"haus#", "baum", "dach#,2"}));
    ASSERT_NE(source.get(), nullptr);
    for (auto make : {make_simplified_german_loops_fso, make_simplified_german_loops_fso_trans,
                      make_full_german_loops_fso}) {
        fso_holder loops(make(source.get()));
        ASSERT_NE(loops.get(), nullptr);
        expect_targets_exist(loops.get());
        // Without a target a "#" has to go, and with it "haus#" and "dach#" lose their only way to
        // a final state; just baum is left.
        EXPECT_EQ(count_label(transitions_of(loops.get()), '#'), 0u);
        EXPECT_EQ(words_of(loops.get(), 12), (std::set<std::string>{"baum"}));
    }
    // The renumbering form keeps "#" into its own (existing) state.
    fso_holder loops(make_german_loops_fso(source.get()));
    ASSERT_NE(loops.get(), nullptr);
    expect_targets_exist(loops.get());
    EXPECT_EQ(words_of(loops.get(), 12, true), (std::set<std::string>{"baum/1", "haus#/1", "dach#/3"}));
}

}  // namespace

namespace {

TEST(GermanLoopsTest, ManyElisionsGetStatesOfTheirOwn)
{
    // Two extra states per left factor (the elision and the consonant continuation):
    // more than a fixed handful of spare numbers could hold.
    std::vector<std::string> words = {"!fahrt", "!flotte"};
    // 26 first letters times 4 vowels make 104 left factors, and in a tree source none of them
    // shares its boundary states with another.
    for (char a = 'a'; a <= 'z'; a++)
        for (char b : {'a', 'e', 'i', 'o'})
            words.push_back(std::string{a, b} + "ff#f");
    fso_holder source(tree_source_of(words));
    ASSERT_NE(source.get(), nullptr);
    fso_holder loops(make_german_loops_fso(source.get()));
    ASSERT_NE(loops.get(), nullptr);
    expect_targets_exist(loops.get());
    // One "@" for each of the 104 left factors. With the consonant continuation that asks for up
    // to 208 additional states.
    EXPECT_EQ(count_label(transitions_of(loops.get()), '@'), 104u);
    const std::set<std::string> read = words_of(loops.get(), 12);
    for (const char *w : {"aaff@ahrt", "zoff#flotte", "miff@ahrt"})
        EXPECT_TRUE(read.count(w)) << w;
}

}  // namespace

namespace {

// The entries bring plain boundaries, a middle factor and an elision with both a vowel and a
// consonant continuation, so the allocations for these cases come under test. The source is built
// beforehand, outside the function that is run with failing memory.
TEST(GermanLoopsTest, EveryConstructionFailsWholeWhenMemoryRunsOut)
{
    fso_holder source(tree_source_of({"haus#", "!tür", "!tür#", "schiff#f", "!fahrt", "!flotte", "baum"}));
    ASSERT_NE(source.get(), nullptr);
    for (auto make : {make_simplified_german_loops_fso, make_simplified_german_loops_fso_trans,
                      make_full_german_loops_fso, make_german_loops_fso})
        qv_test::run_sampled_fault_loop([&] { return make(source.get()); }, [](fso *f) { rm_fsobject(f); });
}

}  // namespace

namespace {

TEST(GermanLoopsTest, ABoundaryStateSharedByTwoLeftFactorsGetsItsLoopPartOnce)
{
    // In the minimal dictionary haus# and maus# end in one state behind "#": both lead there,
    // and the right factors are copied to it once.
    fso_holder source(source_of({"haus#", "maus#", "!tür", "!dach"}));
    ASSERT_NE(source.get(), nullptr);
    fso_holder loops(make_german_loops_fso(source.get()));
    ASSERT_NE(loops.get(), nullptr);
    expect_targets_exist(loops.get());
    std::vector<transition> ts = transitions_of(loops.get());
    // Sorting puts equal transitions side by side, where adjacent_find sees them. Copying the
    // right factors once per incoming "#" would show here as a repeated t or d from the shared
    // state.
    std::sort(ts.begin(), ts.end());
    EXPECT_EQ(std::adjacent_find(ts.begin(), ts.end()), ts.end()) << "a transition made twice";
    const std::set<std::string> words = words_of(loops.get(), 10);
    for (const char *w : {"haus#tür", "maus#tür", "haus#dach", "maus#dach"})
        EXPECT_TRUE(words.count(w)) << w;
}

}  // namespace
