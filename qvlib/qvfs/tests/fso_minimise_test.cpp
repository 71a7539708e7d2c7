// Minimisation over the fso slots: on random deterministic automata the pruned result
// accepts the same words with their types and has as many states as a reference
// minimisation; the small cases show which state represents a block, what becomes of the
// others, and that states of different types or transition lists stay apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/repr/at_l44.h"
#include "qvfs/repr/at_l44_fso.h"
#include "qvfs/algo/at_l44_minimise.h"
#include "qvfs/core/fso.h"
#include "qvfs/algo/fso_minimise.h"
#include "qvfs/core/props.h"
#include "qvfs/core/prune.h"
#include "qvfs/tests/at_l13_test_support.h"
#include "qvstd/plmr.h"
#include "qvstd/qv_defs.h"
#include "zade/lset.h"

namespace {

using at_l13_test::AtL13Ptr;

struct FreeAtL44 {
    void operator()(at_l44 *a) const { free_at_l44(a); }
};
using AtL44Ptr = std::unique_ptr<at_l44, FreeAtL44>;

// An automaton read back through the slots: per state its type and its transitions in
// the order the object lists them.
struct Plain {
    std::vector<int32_t> types;
    std::vector<std::vector<std::pair<uint32_t, uint32_t>>> trans;   // label, target
};

// A single transition object serves the whole walk: firstTransX sets it on state s, nextTransX
// moves it on, and the label and target are read through it, so both must be read before the next
// step. It is freed once, after the last state.
Plain plain_of(fso *f)
{
    Plain p;
    void *t = f->slots.getTransX(f);
    for (uint32_t s = 0; s < f->nb_states; s++) {
        p.types.push_back(f->slots.stateType(f, s));
        p.trans.emplace_back();
        for (void *c = f->slots.firstTransX(f, t, s); c != nullptr; c = f->slots.nextTransX(f, t)) {
            // One place is enough because the automata wrapped here have one band; a second band
            // would need a longer array.
            uint32_t L[1];
            f->slots.labelsX(f, L, t);
            p.trans.back().emplace_back(L[0], f->slots.arrStateX(f, t));
        }
    }
    f->slots.freeTransX(f, t);
    return p;
}

// The type of the state the word leads to from state 0 (deterministic), 0 when none.
int32_t type_of_word(const Plain &p, const std::vector<uint32_t> &word)
{
    // A word with no path and a word ending on a state of type 0 both give 0. That is what lets an
    // automaton be compared with its trimmed form, where useless states and the transitions into
    // them are gone.
    if (p.types.empty())
        return 0;
    uint32_t s = 0;
    for (uint32_t l : word) {
        // The first transition with the letter is followed and no other is tried, so the answer
        // holds for deterministic automata only.
        auto it = std::find_if(p.trans[s].begin(), p.trans[s].end(), [&](auto &e) { return e.first == l; });
        if (it == p.trans[s].end())
            return 0;
        s = it->second;
    }
    return p.types[s];
}

// Every word over the letters up to the length, with the type it ends on.
std::vector<int32_t> language(const Plain &p, const std::vector<uint32_t> &letters, size_t max_len)
{
    std::vector<int32_t> out;
    // The walk starts from the empty word and builds each length from the one before. With letters
    // a, b and length 2 the types come out for "", a, b, aa, ab, ba, bb. The order depends only on
    // the letters and the length, so two results can be compared entry by entry.
    std::vector<std::vector<uint32_t>> level{{}};
    for (size_t len = 0; len <= max_len; len++) {
        std::vector<std::vector<uint32_t>> next;
        for (auto &w : level) {
            out.push_back(type_of_word(p, w));
            for (uint32_t l : letters) {
                next.push_back(w);
                next.back().push_back(l);
            }
        }
        level.swap(next);
    }
    return out;
}

// States of the minimal trimmed automaton: useful states, then Moore refinement.
uint32_t reference_minimal_states(const Plain &p)
{
    const size_t n = p.types.size();
    // coacc marks states from which a state of non-zero type can be reached; acc marks those also
    // reached from state 0 through such states. Only states with acc set are counted.
    std::vector<bool> coacc(n), acc(n);
    for (size_t s = 0; s < n; s++)
        coacc[s] = p.types[s] != 0;
    // Passes repeat until one adds nothing, because a state may lead to a final one only through
    // states of higher number, or round a loop.
    for (bool changed = true; changed;) {
        changed = false;
        for (size_t s = 0; s < n; s++)
            for (auto &e : p.trans[s])
                if (!coacc[s] && coacc[e.second])
                    coacc[s] = changed = true;
    }
    // When state 0 reaches no final state the language is empty and the trimmed automaton has no
    // states. The test for n comes first, since coacc[0] does not exist in an empty automaton.
    if (n == 0 || !coacc[0])
        return 0;
    std::vector<size_t> todo{0};
    acc[0] = true;
    while (!todo.empty()) {
        size_t s = todo.back();
        todo.pop_back();
        for (auto &e : p.trans[s])
            if (coacc[e.second] && !acc[e.second]) {
                acc[e.second] = true;
                todo.push_back(e.second);
            }
    }
    // Class -1 stays on useless states through every round and keeps them out of the count. The
    // others start in one class per type, type 0 included.
    std::vector<int64_t> cls(n, -1);
    for (size_t s = 0; s < n; s++)
        if (acc[s])
            cls[s] = p.types[s];
    // A round either splits some class or leaves the partition as it is, and there are at most n
    // classes, so n + 1 rounds are enough. Further rounds only number the same classes again.
    for (size_t round = 0; round <= n; round++) {
        std::map<std::pair<int64_t, std::map<uint32_t, int64_t>>, int64_t> ids;
        std::vector<int64_t> next(n, -1);
        for (size_t s = 0; s < n; s++) {
            if (!acc[s])
                continue;
            // Keyed by label, the signature does not depend on the order of the transitions. Those
            // into useless states are left out, as trimming would drop them, so two states
            // differing only there fall into one class.
            std::map<uint32_t, int64_t> sig;
            for (auto &e : p.trans[s])
                if (acc[e.second])
                    sig[e.first] = cls[e.second];
            // The old class is part of the key, so states once separated never come together
            // again.
            auto key = std::make_pair(cls[s], sig);
            auto it = ids.emplace(key, static_cast<int64_t>(ids.size())).first;
            next[s] = it->second;
        }
        cls.swap(next);
    }
    std::vector<int64_t> distinct;
    for (size_t s = 0; s < n; s++)
        if (cls[s] >= 0)
            distinct.push_back(cls[s]);
    std::sort(distinct.begin(), distinct.end());
    return static_cast<uint32_t>(std::unique(distinct.begin(), distinct.end()) - distinct.begin());
}

// Generator parameters. The seed fixes the automaton, so a failing case can be run again as it
// was.
struct RandomCase {
    uint32_t states;
    uint32_t letters;
    uint32_t seed;
};

// A random deterministic automaton given through an adder of states and ordered transitions.
template <class AddState, class AddTrans, class SetType>
void random_automaton(const RandomCase &c, AddState add_state, AddTrans add_trans, SetType set_type)
{
    // The numbers of mt19937 are fixed by the standard, and taking remainders avoids the library
    // distributions, whose results may differ between implementations.
    std::mt19937 rng(c.seed);
    // All states are added first, because a transition may point to a state of higher number.
    for (uint32_t s = 0; s < c.states; s++)
        add_state();
    for (uint32_t s = 0; s < c.states; s++) {
        // Each letter is tried once per state, in rising order: that makes the automaton
        // deterministic and gives the ordered adders their labels in order. About one letter in
        // four gets no transition.
        for (uint32_t l = 0; l < c.letters; l++)
            if (rng() % 4 != 0)
                add_trans(s, l, rng() % c.states);
        // Few types, so that many states are equivalent.
        const uint32_t r = rng() % 5;
        // Draws 0, 1 and 2 give type 0, 3 gives 5 and 4 gives 7, so roughly three states in five
        // are not final.
        set_type(s, r < 3 ? 0 : (r == 3 ? 5 : 7));
    }
}

std::vector<uint32_t> alphabet(uint32_t base, uint32_t count)
{
    std::vector<uint32_t> letters;
    for (uint32_t l = 0; l < count; l++)
        letters.push_back(base + l);
    return letters;
}

// Checks the result of minimising the automaton wrapped in f against its plain form before.
// States that lead nowhere count as different when their transitions into such states
// differ, so the fewest states are expected of trimmed automata only.
void check_minimised(fso *f, const Plain &before, const std::vector<uint32_t> &letters, bool trimmed)
{
    const uint32_t n = f->nb_states;
    // The call works on two levels: f itself has its transitions led to the representatives, and a
    // separate pruned automaton is returned. Both are compared with the snapshot, which the caller
    // must therefore take before this line.
    fso *pruned = gmnm_standard_fsobject(f);
    ASSERT_NE(pruned, nullptr);
    EXPECT_EQ(f->nb_states, n);   // the argument keeps its states
    const Plain merged = plain_of(f);
    const Plain minimal = plain_of(pruned);
    EXPECT_EQ(language(merged, letters, 6), language(before, letters, 6));
    EXPECT_EQ(language(minimal, letters, 6), language(before, letters, 6));
    if (trimmed)
        EXPECT_EQ(minimal.types.size(), reference_minimal_states(before));
    else
        EXPECT_GE(minimal.types.size(), reference_minimal_states(before));
    rm_fsobject(pruned);
}

// The random automaton as given, then trimmed first.
void check_both(fso *f, const std::vector<uint32_t> &letters)
{
    // Trimming has to come before the first check, because minimising f rewrites its transitions
    // in place. Both snapshots are taken before either check for the same reason.
    fso *trimmed = prune_fso(f, PRUNE_INTO_RESULT);
    ASSERT_NE(trimmed, nullptr);
    const Plain before = plain_of(f);
    const Plain before_trimmed = plain_of(trimmed);
    check_minimised(f, before, letters, false);
    check_minimised(trimmed, before_trimmed, letters, true);
    rm_fsobject(trimmed);
}

class RandomMinimise : public testing::TestWithParam<RandomCase> {};

TEST_P(RandomMinimise, AtL13GivesTheMinimalAutomatonOfTheSameWords)
{
    const RandomCase c = GetParam();
    AtL13Ptr a(init_at_l13(c.states + 1));
    random_automaton(
        c, [&] { add_state_atl13(a.get()); },
        [&](uint32_t s, uint32_t l, uint32_t t) { add_tr_atl13_ordered(a.get(), s, 'a' + l, t); },
        [&](uint32_t s, uint32_t type) { set_type_at_l13(a.get(), s, type); });
    fso *f = at_l13_to_fsobject(a.get());
    check_both(f, alphabet('a', c.letters));
    // Only the wrapper is given back here; the automaton still belongs to the smart pointer. The
    // pruned and trimmed results have no such owner and go through rm_fsobject.
    free_fso_surface(&f);
}

TEST_P(RandomMinimise, AtL44GivesTheMinimalAutomatonOfTheSameWords)
{
    const RandomCase c = GetParam();
    AtL44Ptr a(init_at_l44(0));
    // Labels far above a byte, where only AT_L44 holds them.
    const uint32_t base = 70000;
    random_automaton(
        c, [&] { add_state_at_l44(a.get()); },
        [&](uint32_t s, uint32_t l, uint32_t t) { add_tr_at_l44_ordered(a.get(), s, base + l * 1000, t); },
        [&](uint32_t s, uint32_t type) { set_type_at_l44(a.get(), s, type); });
    fso *f = at_l44_to_fsobject(a.get());
    // The labels are 1000 apart (70000, 71000, 72000 for three letters), so alphabet(), which
    // counts up by one, cannot list them.
    std::vector<uint32_t> letters;
    for (uint32_t l = 0; l < c.letters; l++)
        letters.push_back(base + l * 1000);
    check_both(f, letters);
    free_fso_surface(&f);
}

// Each case gives states, letters and seed, and runs once for each representation. The first has a
// single state, where loops are the only possible transitions.
INSTANTIATE_TEST_SUITE_P(Cases, RandomMinimise,
                         testing::Values(RandomCase{1, 2, 1}, RandomCase{3, 1, 2}, RandomCase{6, 2, 3},
                                         RandomCase{8, 2, 4}, RandomCase{12, 3, 5}, RandomCase{20, 2, 6},
                                         RandomCase{25, 3, 7}, RandomCase{40, 2, 8}, RandomCase{40, 3, 9},
                                         RandomCase{60, 2, 10}));

// An acyclic dictionary: every shared suffix becomes one path.
TEST(Minimise, DictionarySharesSuffixes)
{
    // Eight states are expected. "c" and "b" share their paths, but "r" needs its own up to the
    // last letter, since "cat" and "bat" are words and "rat" is not: the start, two states after
    // one letter, two after two, two after three, and the common end.
    AtL13Ptr a = at_l13_test::dictionary({{"cats", 5}, {"bats", 5}, {"rats", 5}, {"cat", 5}, {"bat", 5}});
    fso *f = at_l13_to_fsobject(a.get());
    const Plain before = plain_of(f);
    // The longest word has four letters, so comparing up to length 6 covers the whole language and
    // also shows that no word of five or six letters was added.
    check_minimised(f, before, {'a', 'b', 'c', 'r', 's', 't'}, true);
    free_fso_surface(&f);
}

// An edge is given as source, label, target, and a type as state, type.
AtL44Ptr small_at_l44(uint32_t n, const std::vector<std::array<uint32_t, 3>> &edges,
                      const std::vector<std::pair<uint32_t, uint32_t>> &types)
{
    AtL44Ptr a(init_at_l44(0));
    for (uint32_t s = 0; s < n; s++)
        add_state_at_l44(a.get());
    for (auto &e : edges)
        add_tr_at_l44_ordered(a.get(), e[0], e[1], e[2]);
    for (auto &[s, t] : types)
        set_type_at_l44(a.get(), s, t);
    return a;
}

// Targets come in the order of the list, and two transitions to one state give it twice.
std::vector<uint32_t> targets(const at_l44 *a, uint32_t s)
{
    std::vector<uint32_t> out;
    for (const at_l44_trans *t = first_trans_at_l44(a, s); t != nullptr; t = t->next)
        out.push_back(t->target);
    return out;
}

TEST(Minimise, BlockIsRepresentedByItsHighestStateAndTheOthersLoseTheirType)
{
    // States 1 and 2 have the same type and no transitions, so they form one block. State 2 takes
    // over, and both transitions of state 0 end there.
    AtL44Ptr a = small_at_l44(3, {{0, 'a', 1}, {0, 'b', 2}}, {{1, 1}, {2, 1}});
    // Set so that the test can see it withdrawn: once the transition on a is led to 2, nothing
    // enters state 1 any more.
    a->props->accessible = PROP_YES;
    gmnm_at_l44(a.get(), 0, nullptr, nullptr, nullptr);
    // Merging alone removes no state. State 1 stays, unreached and without type, until something
    // prunes the automaton.
    EXPECT_EQ(a->nb_states, 3u);
    EXPECT_EQ(targets(a.get(), 0), (std::vector<uint32_t>{2, 2}));
    EXPECT_EQ(get_type_at_l44(a.get(), 1), 0u);
    EXPECT_EQ(get_type_at_l44(a.get(), 2), 1u);
    EXPECT_EQ(a->props->accessible, PROP_UNKNOWN);
    EXPECT_EQ(a->props->tree, PROP_UNKNOWN);
    EXPECT_EQ(a->count, 0u);   // the temporary record gave its use back
}

TEST(Minimise, StateEquivalentToStateZeroLosesItsIncomingTransitions)
{
    // 0 -a-> 1, 1 -a-> 2, 2 -a-> 2: all non-final with one a-loop shape, so 0, 1, 2 are one
    // class headed by 2; every transition ends at 0.
    AtL44Ptr a = small_at_l44(4, {{0, 'a', 1}, {1, 'a', 2}, {2, 'a', 2}, {0, 'b', 3}, {1, 'b', 3}, {2, 'b', 3}},
                              {{3, 5}});
    gmnm_at_l44(a.get(), 0, nullptr, nullptr, nullptr);
    // The transition on a goes to the start state and not to 2, the highest state of the block, so
    // states 1 and 2 end up with no incoming transitions.
    EXPECT_EQ(targets(a.get(), 0), (std::vector<uint32_t>{0, 3}));
    EXPECT_EQ(targets(a.get(), 1), (std::vector<uint32_t>{0, 3}));
    EXPECT_EQ(targets(a.get(), 2), (std::vector<uint32_t>{0, 3}));
    EXPECT_EQ(get_type_at_l44(a.get(), 1), 0u);
}

TEST(Minimise, FinalStatesOfDifferentTypesStayApart)
{
    // Neither final state has transitions, so the type is all that separates them; a merge would
    // have changed the targets of state 0.
    AtL44Ptr a = small_at_l44(3, {{0, 'a', 1}, {0, 'b', 2}}, {{1, 5}, {2, 7}});
    gmnm_at_l44(a.get(), 0, nullptr, nullptr, nullptr);
    EXPECT_EQ(targets(a.get(), 0), (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(get_type_at_l44(a.get(), 1), 5u);
    EXPECT_EQ(get_type_at_l44(a.get(), 2), 7u);
}

TEST(Minimise, ReferenceWithoutTransitionsSendsOthersByTheirFirstTuple)
{
    // States 1..3 are final of one type; 3 has none, 2 and 1 go on by different letters.
    AtL44Ptr a = small_at_l44(
        5, {{0, 'a', 1}, {0, 'b', 2}, {0, 'c', 3}, {1, 'x', 4}, {2, 'y', 4}}, {{1, 5}, {2, 5}, {3, 5}, {4, 5}});
    // States 3 and 4 share a type and have no transitions, so 4, the higher, stands for both and c
    // now leads there. State 1 reads x and state 2 reads y, so each stays alone.
    gmnm_at_l44(a.get(), 0, nullptr, nullptr, nullptr);
    EXPECT_EQ(targets(a.get(), 0), (std::vector<uint32_t>{1, 2, 4}));   // 3 merges with 4
    EXPECT_EQ(get_type_at_l44(a.get(), 3), 0u);
}

TEST(Minimise, NoTransitionChangesOnlyTheTreeProperty)
{
    // States 1 and 2 would be equivalent by type and transitions, yet both keep their types: with
    // no transition to redirect, the merge is not carried out.
    AtL44Ptr a = small_at_l44(3, {}, {{1, 5}, {2, 5}});
    a->props->accessible = PROP_YES;
    gmnm_at_l44(a.get(), 0, nullptr, nullptr, nullptr);
    EXPECT_EQ(get_type_at_l44(a.get(), 1), 5u);
    EXPECT_EQ(get_type_at_l44(a.get(), 2), 5u);
    EXPECT_EQ(a->props->accessible, PROP_YES);
    EXPECT_EQ(a->props->tree, PROP_UNKNOWN);
}

TEST(Minimise, PoolsAndGivenTableGiveTheSameResult)
{
    const RandomCase c{30, 3, 11};
    // The minimiser changes its argument, so each run needs its own automaton. The same seed makes
    // the two equal.
    auto build = [&] {
        AtL44Ptr a(init_at_l44(0));
        random_automaton(
            c, [&] { add_state_at_l44(a.get()); },
            [&](uint32_t s, uint32_t l, uint32_t t) { add_tr_at_l44_ordered(a.get(), s, l, t); },
            [&](uint32_t s, uint32_t type) { set_type_at_l44(a.get(), s, type); });
        return a;
    };
    AtL44Ptr plain = build();
    AtL44Ptr pooled = build();
    gmnm_at_l44(plain.get(), 1, nullptr, nullptr, nullptr);
    plmr *work = init_plmr(1000);
    plmr *scratch = init_plmr(1000);
    lset *table = init_lset(2, 2);
    // The table is handed over with a list already in it, to show that earlier contents do not
    // affect the result. The temporary vector lives until the call returns.
    in_add_lset(table, std::vector<int32_t>{42, static_cast<int32_t>(QV_END_OF_LIST)}.data());
    gmnm_at_l44(pooled.get(), 1, work, scratch, table);
    // States are compared one by one, not by language, because the choice of representatives has
    // to agree as well.
    for (uint32_t s = 0; s < c.states; s++) {
        EXPECT_EQ(targets(plain.get(), s), targets(pooled.get(), s)) << s;
        EXPECT_EQ(get_type_at_l44(plain.get(), s), get_type_at_l44(pooled.get(), s)) << s;
    }
    free_lset(table);
    free_plmr(scratch);
    free_plmr(work);
}

TEST(Minimise, TraceListsPartitionsAndRepresentatives)
{
    AtL44Ptr a = small_at_l44(3, {{0, 'a', 1}, {0, 'b', 2}}, {{1, 1}, {2, 1}});
    // The flag outlasts the call, so it is cleared again before the check and later tests stay
    // quiet.
    set_trace_min_fso(1);
    testing::internal::CaptureStderr();
    gmnm_at_l44(a.get(), 0, nullptr, nullptr, nullptr);
    const std::string err = testing::internal::GetCapturedStderr();
    set_trace_min_fso(0);
    // The block of 1 and 2 is printed from its highest state down, and the table below maps both
    // to 2.
    EXPECT_EQ(err, "*** FUNCTION gmnm_fso ***\n"
                   "----------2 partitions_fso--------\n"
                   "0 \n"
                   "2 1 \n"
                   "State \\in Can State of Partition:\n"
                   "0 : 0\n"
                   "1 : 2\n"
                   "2 : 2\n"
                   "*** END OF FUNCTION ***\n");
}

}  // namespace
