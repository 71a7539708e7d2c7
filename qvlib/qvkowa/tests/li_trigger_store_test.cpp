/*
 * Checks the builder's trigger store, which keeps letter sequences one after another in a single
 * stream and orders them through a table of trigger numbers. A test adds triggers, usually with
 * store_of, sorts them and may narrow them to a selection. The result is then read in two ways:
 * iterated takes the sequences straight from trigger_iterator, while build_selection has the
 * minimal automaton made and collects the words it accepts. Sorting has to come before the build,
 * since the minimiser raises an error on a sequence that follows its own extension. The selection
 * is kept in the builder, so both ways of reading see the same one.
 */
#include "qvkowa/li_build/li_trigger_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "qvfs/core/fso.h"
#include "qvkowa/li/li_trigset.h"
#include "qvkowa/li_build/li_builder.h"
#include "qvkowa/li_build/li_rule.h"
#include "qvstd/pup_exception.h"

namespace {

using Seq = std::vector<uint32_t>;

struct RmBuilder {
    void operator()(li_builder *b) const { rm_li_builder(b, 0); }
};
using BuilderPtr = std::unique_ptr<li_builder, RmBuilder>;

// Fills a new builder with (letters, type) pairs, the index of a pair serving as its symbol.
// EXPECT is used because ASSERT returns without a value and cannot stand in a function that
// returns one.
BuilderPtr store_of(const std::vector<std::pair<Seq, uint32_t>> &triggers)
{
    BuilderPtr b(init_li_builder());
    for (size_t i = 0; i < triggers.size(); i++)
        EXPECT_EQ(add_letters_li_builder(b.get(), triggers[i].first.data(),
                                         static_cast<uint32_t>(triggers[i].first.size()), static_cast<uint32_t>(i),
                                         triggers[i].second),
                  1);
    return b;
}

// Takes the start and the length from separate accessors, so comparing the result with the added
// letters checks both. The length leaves the terminator out.
Seq stored(const li_builder *b, uint32_t t)
{
    const uint32_t *s = get_trigger_sequence_li_builder(b, t);
    return Seq(s, s + get_trigger_length_li_builder(b, t));
}

// Every sequence the iterator hands out from the start, in order.
std::vector<Seq> iterated(li_builder *b)
{
    std::vector<Seq> out;
    // Position 0 starts a walk; the iterator keeps its place in this variable between calls.
    uintptr_t position = 0;
    uint32_t final_value = 0;
    while (const uint32_t *s = trigger_iterator(&position, &final_value, b)) {
        EXPECT_EQ(final_value, LI_TRIGGER_FINAL_VALUE);
        Seq seq;
        // The iterator gives no length, so the terminator is the only sign of where a sequence
        // stops.
        while (*s != LI_TRIGGER_LONG_END)
            seq.push_back(*s++);
        out.push_back(seq);
    }
    // Asking again after the end must still give null rather than start over.
    uintptr_t again = position;
    EXPECT_EQ(trigger_iterator(&again, &final_value, b), nullptr);
    return out;
}

// The words an acyclic trigger automaton accepts.
void collect(const li_trigset *t, uint32_t state, Seq &path, std::set<Seq> &words)
{
    // Depth-first walk in which path holds the letters from the start state to this one. For the
    // words {70} and {70, 71} it inserts [70] at the first final state, goes on to insert [70,
    // 71], and pops back to the empty path. The automaton must have no cycle, or the recursion
    // would not end.
    if (state_type_li_trigset(t, state) > 0)
        words.insert(path);
    li_trigset_cursor c{};
    for (int more = first_trans_li_trigset(t, &c, state); more; more = next_trans_li_trigset(t, &c)) {
        path.push_back(c.letter);
        const li_trigset_cursor keep = c;
        collect(t, c.target, path, words);
        c = keep;
        path.pop_back();
    }
}

// What one build gave: how many errors it raised, the text of the first, and the accepted words.
struct Built {
    size_t errors;
    std::string first_error;
    std::set<Seq> words;
};

// The minimal automaton of the current selection, with what it raised.
Built build_selection(li_builder *b)
{
    Built out{};
    qv_error_trap trap{};
    // The trap covers the build alone, so errors from packing or walking the automaton are not
    // counted.
    set_qv_error_trap(&trap);
    fso *f = build_selection_fso_li_builder(b);
    unset_qv_error_trap(&trap);
    out.errors = trap.nb_errors;
    out.first_error = trap.first;
    // An automaton is expected even for an empty selection; it then accepts no word.
    EXPECT_NE(f, nullptr);
    if (f == nullptr)
        return out;
    if (li_trigset *t = build_from_fso_li_trigset(f)) {
        Seq path;
        collect(t, 0, path, out.words);
        rm_li_trigset(t, 0);
    }
    rm_fsobject(f);
    return out;
}

// The four triggers have 6, 8, 6 and 0 letters, and each takes one more element for its
// terminator. They therefore start at 0, 7, 16 and 23, and the next free position is 24.
TEST(LiTriggerStore, AddingLaysTriggersOutOneAfterAnother)
{
    // (letters, type) -> expected level; type 1 counts apart and has no level.
    const std::vector<std::tuple<Seq, uint32_t, uint32_t>> cases = {
        {{2, 70, 3, 7, 29, 10}, 0, 0},
        {{27, 71, 2, 72, 3, 7, 30, 10}, 1, LI_TRIGGER_NO_LEVEL},
        {{2, 73, 3, 7, 29, 10}, 2, 0},
        {{}, 0, 0},
    };
    BuilderPtr b(init_li_builder());
    uint32_t expected_start = 0;
    for (size_t i = 0; i < cases.size(); i++) {
        const auto &[letters, type, level] = cases[i];
        // Symbols start at 100 so that they cannot be mistaken for trigger indexes.
        ASSERT_EQ(add_letters_li_builder(b.get(), letters.data(), static_cast<uint32_t>(letters.size()),
                                         static_cast<uint32_t>(100 + i), type),
                  1);
        EXPECT_EQ(b->trigger_starts[i], expected_start);
        EXPECT_EQ(b->trigger_order[i], i);
        EXPECT_EQ(b->trigger_symbols[i], 100 + i);
        EXPECT_EQ(static_cast<uint8_t>(b->trigger_types[i]), type);
        EXPECT_EQ(b->trigger_levels[i], level);
        EXPECT_EQ(stored(b.get(), static_cast<uint32_t>(i)), letters);
        expected_start += static_cast<uint32_t>(letters.size()) + 1;
        // The element just before the next start is this trigger's terminator; the empty trigger
        // consists of nothing else.
        EXPECT_EQ(b->trigger_stream[expected_start - 1], static_cast<int32_t>(LI_TRIGGER_LONG_END));
    }
    EXPECT_EQ(b->nb_triggers, 4u);
    EXPECT_EQ(b->next_stream_position, static_cast<int32_t>(expected_start));
    // Types 1 and 2 have counters of their own; the two type 0 triggers show only in nb_triggers.
    EXPECT_EQ(b->nb_type1_triggers, 1);
    EXPECT_EQ(b->nb_type2_triggers, 1);
    EXPECT_EQ(get_trigger_sequence_li_builder(b.get(), 4), nullptr);
    EXPECT_EQ(add_letters_li_builder(nullptr, nullptr, 0, 0, 0), 0);
    EXPECT_EQ(add_trigger_li_builder(b.get(), nullptr, 0, 0), 0);
}

TEST(LiTriggerStore, ATriggerThatEndsWithTheTerminatorEndsThere)
{
    li_trigger *t = init_li_trigger();
    // Six letters and a terminator are pushed, and the store adds another terminator. The stream
    // thus grows by 8 while the length reads 6, because it stops at the first terminator.
    for (uint32_t letter : {2u, 80u, 3u, 7u, 29u, 10u, LI_TRIGGER_LONG_END})
        push_op_li_trigger(t, letter);
    BuilderPtr b(init_li_builder());
    ASSERT_EQ(add_trigger_li_builder(b.get(), t, 3, 0), 1);
    rm_li_trigger(t, 0);
    EXPECT_EQ(stored(b.get(), 0), (Seq{2, 80, 3, 7, 29, 10}));
    EXPECT_EQ(b->next_stream_position, 8);   // the compiler's terminator and the store's own
}

TEST(LiTriggerStore, ACountResetForReuseOverwritesTheOldTriggers)
{
    BuilderPtr b = store_of({{{70, 71}, 1}, {{72}, 2}});
    // Only the counters go back to zero; the tables still hold the two old triggers.
    b->nb_triggers = 0;
    b->next_stream_position = 0;
    b->nb_type1_triggers = b->nb_type2_triggers = 0;
    const Seq fresh = {90, 91, 92};
    ASSERT_EQ(add_letters_li_builder(b.get(), fresh.data(), 3, 7, 0), 1);
    EXPECT_EQ(b->nb_triggers, 1u);
    // The order table must shrink from two entries to one, or a sort would still move the number
    // of a dropped trigger.
    EXPECT_EQ(b->trigger_order.size(), 1u);
    EXPECT_EQ(stored(b.get(), 0), fresh);
    // Slot 0 belonged to a type 1 trigger without a level, so the level has to be written anew for
    // the type 0 trigger.
    EXPECT_EQ(b->trigger_levels[0], 0u);
    EXPECT_EQ(iterated(b.get()), std::vector<Seq>{fresh});
}

// The end of a sequence ranks below any letter, even below 0, so {} comes before {0} and {70}
// before {70, 71}. Otherwise the first differing letter decides, whatever the lengths: {70, 72} is
// above {70, 71, 99}.
TEST(LiTriggerStore, ComparisonIsUnsignedAndAnEndedSequenceSortsFirst)
{
    // (a, b, compare(a, b))
    const std::vector<std::tuple<Seq, Seq, int>> cases = {
        {{70, 71}, {70, 71}, 0},
        {{70}, {70, 71}, -1},
        {{70, 71}, {70}, 1},
        {{}, {0}, -1},
        {{70, 72}, {70, 71, 99}, 1},
        {{0x80000000u}, {5}, 1},          // as unsigned: a negative stored element is large
        {{100000000u}, {100000000u, 1}, -1},
        {{3, 7}, {3, 8}, -1},
    };
    for (const auto &[a, b, want] : cases) {
        BuilderPtr s = store_of({{a, 0}, {b, 0}});
        EXPECT_EQ(compare_triggers_callback(0, 1, s.get()), want);
        EXPECT_EQ(compare_triggers_callback(1, 0, s.get()), -want);
        // The comparison takes positions in the order table, not trigger numbers. Exchanging the
        // two entries therefore flips the sign, while equal triggers still give 0.
        exchange_triggers_callback(0, 1, s.get());
        EXPECT_EQ(compare_triggers_callback(0, 1, s.get()), -want);
        EXPECT_EQ(s->trigger_order, (std::vector<uint32_t>{1, 0}));
    }
}

TEST(LiTriggerStore, SortedStoreFeedsTheMinimiserWithoutOrderErrors)
{
    // A fixed seed makes the same triggers come up in each run, so a reported round can be
    // repeated.
    std::mt19937 random(20261231);
    for (int round = 0; round < 15; round++) {
        // Few distinct letters and many prefixes and copies of earlier triggers.
        std::vector<std::pair<Seq, uint32_t>> triggers;
        std::set<Seq> distinct;
        const int n = 1 + static_cast<int>(random() % 80);
        for (int i = 0; i < n; i++) {
            Seq s;
            if (!triggers.empty() && random() % 3 == 0) {
                s = triggers[random() % triggers.size()].first;
                // Keeps between one letter and the whole sequence, so the result is a prefix or a
                // full copy and never empty. Half of the time a letter from 68 to 70 is then
                // added, which makes siblings that share the prefix.
                s.resize(1 + random() % s.size());
                if (random() % 2)
                    s.push_back(68 + random() % 3);
            } else {
                const size_t length = 1 + random() % 7;
                for (size_t k = 0; k < length; k++) {
                    const uint32_t pick = random() % 10;
                    // Picks 0 to 5 give 68 to 70, picks 6 to 8 give 2 to 4, and 9 gives 1000.
                    s.push_back(pick < 6 ? 68 + pick % 3 : pick < 9 ? 2 + pick % 3 : 1000u);
                }
            }
            distinct.insert(s);
            triggers.push_back({s, 0});
        }
        BuilderPtr b = store_of(triggers);
        ASSERT_EQ(sort_triggers_li_builder(b.get()), 1);
        // A copy is sorted, since the order itself is needed below. It must then read 0, 1, 2 and
        // so on, which a lost or doubled trigger number would break.
        std::vector<uint32_t> order = b->trigger_order;
        std::sort(order.begin(), order.end());
        for (uint32_t k = 0; k < order.size(); k++)
            ASSERT_EQ(order[k], k) << "the order table stays a permutation";
        // Neighbours may compare equal, because copies of a trigger stay in the store.
        for (uint32_t k = 1; k < b->nb_triggers; k++)
            ASSERT_LE(compare_triggers_callback(k - 1, k, b.get()), 0) << "round " << round;
        const Built built = build_selection(b.get());
        EXPECT_EQ(built.errors, 0u) << built.first_error;
        // Copies raise no error and collapse into one word, hence the comparison with a set.
        EXPECT_EQ(built.words, distinct) << "round " << round;
    }
}

TEST(LiTriggerStore, WithoutSortingAPrefixAfterItsExtensionIsRefused)
{
    // The check above can fail: the same store unsorted meets the minimiser's order error.
    BuilderPtr b = store_of({{{70, 71}, 0}, {{70}, 0}});
    // The minimiser meets {70, 71} first and then its prefix {70}, which gives the one error.
    const Built unsorted = build_selection(b.get());
    EXPECT_EQ(unsorted.errors, 1u);
    EXPECT_NE(unsorted.first_error.find("List not sorted"), std::string::npos);
    // The refused build leaves the store usable: sorting it and building again succeeds.
    ASSERT_EQ(sort_triggers_li_builder(b.get()), 1);
    EXPECT_EQ(iterated(b.get()), (std::vector<Seq>{{70}, {70, 71}}));
    const Built sorted = build_selection(b.get());
    EXPECT_EQ(sorted.errors, 0u);
    EXPECT_EQ(sorted.words, (std::set<Seq>{{70}, {70, 71}}));
}

TEST(LiTriggerStore, SelectionsByLevelLateSetAndSecondPass)
{
    // Triggers 0..5: (letters, type); levels written afterwards as the level computation would.
    BuilderPtr b = store_of({{{80}, 0}, {{81}, 2}, {{82}, 0}, {{83}, 1}, {{84}, 2}, {{85}, 0}});
    // Written after the adds, which had given level 0 to the triggers of types 0 and 2. Trigger 3
    // is the type 1 trigger and keeps no level.
    b->trigger_levels = {0, 0, 1, LI_TRIGGER_NO_LEVEL, 1, 1};
    // Three levels although the highest in use is 1, so level 2 can be asked for and is empty.
    b->nb_levels = 3;
    // One sort serves all the cases, as a selection only filters the sorted order.
    ASSERT_EQ(sort_triggers_li_builder(b.get()), 1);
    struct Case {
        uint32_t level;
        int late, second;
        std::vector<Seq> want;
    };
    // The plain pass takes type 0 and the second pass type 2, each at the given level. Level 1
    // thus gives {82} and {85} first, then {84}. The late set is type 1 and ignores the level, so
    // even 7 yields {83}.
    const std::vector<Case> cases = {
        {0, 0, 0, {{80}}},
        {1, 0, 0, {{82}, {85}}},
        {2, 0, 0, {}},                 // a level without triggers
        {0, 0, 1, {{81}}},
        {1, 0, 1, {{84}}},
        {2, 0, 1, {}},
        {0, 1, 0, {{83}}},             // the late set whatever the level
        {7, 1, 1, {{83}}},             // the late-set mode wins over the second pass
    };
    for (const Case &c : cases) {
        ASSERT_EQ(set_trigger_selection_li_builder(b.get(), c.level, c.late, c.second), 1);
        EXPECT_EQ(iterated(b.get()), c.want) << c.level << c.late << c.second;
        const Built built = build_selection(b.get());
        EXPECT_EQ(built.errors, 0u);
        EXPECT_EQ(built.words, std::set<Seq>(c.want.begin(), c.want.end()));
    }
}

TEST(LiTriggerStore, EmptySelectionsYieldNothing)
{
    BuilderPtr none(init_li_builder());
    set_trigger_selection_li_builder(none.get(), 0, 0, 0);
    EXPECT_TRUE(iterated(none.get()).empty());
    // Sorting an empty store counts as success; only a null builder gives 0.
    ASSERT_EQ(sort_triggers_li_builder(none.get()), 1);

    BuilderPtr no_late = store_of({{{80}, 0}, {{81}, 2}});
    sort_triggers_li_builder(no_late.get());
    set_trigger_selection_li_builder(no_late.get(), 0, 1, 0);
    EXPECT_TRUE(iterated(no_late.get()).empty());
    const Built built = build_selection(no_late.get());
    EXPECT_EQ(built.errors, 0u);
    // The automaton exists but accepts nothing, not even the empty sequence.
    EXPECT_TRUE(built.words.empty());
    EXPECT_EQ(sort_triggers_li_builder(nullptr), 0);
    EXPECT_EQ(set_trigger_selection_li_builder(nullptr, 0, 0, 0), 0);
    EXPECT_EQ(build_selection_fso_li_builder(nullptr), nullptr);
}

}  // namespace
