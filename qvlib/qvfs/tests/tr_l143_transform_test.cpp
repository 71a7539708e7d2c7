// Transformations of one TR_L143: projection, band exchange, pruning, heights and their
// histogram, final outputs, unused letters, minimisation and union.
#include <memory>
#include <set>
#include <tuple>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvfs/repr/at_l13.h"
#include "qvfs/core/props.h"
#include "qvfs/tests/at_l13_test_support.h"
#include "qvfs/tests/tr_l143_test_support.h"
#include "qvfs/repr/tr_l143.h"
#include "qvfs/algo/tr_l143_transform.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "zade/slp.h"

using at_l13_test::AtL13Ptr;
using tr_l143_test::Cell;
using tr_l143_test::cells_of;
using tr_l143_test::rho_of;
using tr_l143_test::TrPtr;

namespace {

struct FreeSlp {
    void operator()(slp *s) const { free_slp(s); }
};
using SlpPtr = std::unique_ptr<slp, FreeSlp>;

struct FreeDlTab {
    void operator()(dl_tab *t) const { free_dl_tab(t); }
};
using TabPtr = std::unique_ptr<dl_tab, FreeDlTab>;

// One transition in the argument order of add_tr_trl143_ordered, so arcs read as source, input,
// output, target.
struct Arc {
    uint32_t from, in, out, to;
};

// Builds states 0 to states - 1, with 0 as the start. Arcs may be listed in any order, since
// insertion sorts them.
TrPtr transducer(uint32_t states, const std::vector<Arc> &arcs, const std::vector<uint32_t> &finals)
{
    TrPtr tr(init_tr_l143(states));
    for (uint32_t s = 0; s < states; s++)
        add_state_tr_l143(tr.get());
    for (const Arc &a : arcs)
        add_tr_trl143_ordered(tr.get(), a.from, a.in, a.out, a.to);
    for (uint32_t f : finals)
        set_type_tr_l143(tr.get(), f, TR_L143_TERMINAL);
    return tr;
}

// A tree transducer of (input, output) word pairs of equal length, all final with type 5.
TrPtr tree_of(const std::vector<std::pair<std::string, std::string>> &pairs)
{
    TrPtr tr(init_tr_l143(4));
    add_state_tr_l143(tr.get());
    for (const auto &[in, out] : pairs) {
        // Each pair is spelled from the root, so pairs share the states of their common beginning.
        // An empty pair takes no step and makes the root itself final.
        uint32_t s = 0;
        for (size_t i = 0; i < in.size(); i++) {
            uint32_t next = QV_NONE;
            // Input and output must both agree for a branch to be followed: "ab:xy" and "ab:xw"
            // share the first step and part at the second.
            for (const tr_l143_cell *c = first_cell_tr_l143(tr.get(), s); c != nullptr; c = c->next)
                if (cel_g1_l143(c) == static_cast<unsigned char>(in[i]) && c->output == static_cast<unsigned char>(out[i]))
                    next = cel_d_l143(c);
            if (next == QV_NONE) {
                // add_state_tr_l143 returns the count, so the index of the new state is one less.
                next = add_state_tr_l143(tr.get()) - 1;
                add_tr_trl143_ordered(tr.get(), s, static_cast<unsigned char>(in[i]), static_cast<unsigned char>(out[i]), next);
            }
            s = next;
        }
        set_type_tr_l143(tr.get(), s, TR_L143_TERMINAL);
    }
    return tr;
}

TEST(TrL143Transform, ProjectionKeepsOneBandAndRefusesIntegerOutputs)
{
    TrPtr tr = transducer(3, {{0, 'a', 'x', 1}, {0, 'b', 'w', 1}, {1, 'c', 'y', 2}}, {2});
    const uint32_t band0[] = {0}, band1[] = {1}, two[] = {0, 1}, three[] = {0, 1, 1};
    // type_proj_tr_l143 names the type the projection would have, and 0 means that there is none.
    // Keeping one band gives 24; keeping both in order gives 0, and proj_tr_l143 then returns
    // null.
    EXPECT_EQ(type_proj_tr_l143(tr.get(), 1, band0), 24u);
    EXPECT_EQ(type_proj_tr_l143(tr.get(), 2, two), 0u);
    EXPECT_EQ(type_proj_tr_l143(tr.get(), 3, three), 17765u);
    AtL13Ptr in(proj_tr_l143(tr.get(), 1, band0));
    ASSERT_NE(in, nullptr);
    ASSERT_EQ(in->nb_states, 3u);
    EXPECT_EQ(at_l13_test::labels_of(in.get(), 0), "ab");
    EXPECT_EQ(at_l13_test::labels_of(in.get(), 1), "c");
    EXPECT_EQ(get_type_at_l13(in.get(), 2), TR_L143_TERMINAL);
    AtL13Ptr out(proj_tr_l143(tr.get(), 1, band1));
    ASSERT_NE(out, nullptr);
    // By input the arcs run a:x, b:w, so copying them in order would give "xw". The projection has
    // to sort again by the letter it keeps.
    EXPECT_EQ(at_l13_test::labels_of(out.get(), 0), "wx");   // label order
    EXPECT_EQ(proj_tr_l143(tr.get(), 2, two), nullptr);

    tr->output_kind = TR_L143_OUT_INTEGERS;
    EXPECT_EQ(type_proj_tr_l143(tr.get(), 1, band1), 0u);
    EXPECT_EQ(proj_tr_l143(tr.get(), 1, band1), nullptr);
}

TEST(TrL143Transform, BandExchangeSwapsLettersAndTheirProperties)
{
    // Both arcs write 'x', so after the exchange they share one input and are told apart only by
    // their outputs, the former inputs 'a' and 'b'.
    TrPtr tr = transducer(2, {{0, 'a', 'x', 1}, {0, 'b', 'x', 1}}, {1});
    tr->props->epsilon[0] = '#';
    tr->props->epsilon[1] = '~';
    EXPECT_EQ(type_swb_tr_l143(tr.get()), 154u);
    TrPtr sw(swb_tr_l143(tr.get()));
    ASSERT_NE(sw, nullptr);
    EXPECT_EQ(cells_of(sw.get(), 0), (std::vector<Cell>{{'x', 'a', 1}, {'x', 'b', 1}}));
    EXPECT_EQ(get_type_tr_l143(sw.get(), 1), TR_L143_TERMINAL);
    EXPECT_EQ(sw->props->epsilon[0], static_cast<uint32_t>('~'));
    EXPECT_EQ(sw->props->epsilon[1], static_cast<uint32_t>('#'));

    tr->output_kind = TR_L143_OUT_INTEGERS;
    EXPECT_EQ(type_swb_tr_l143(tr.get()), 0u);
    EXPECT_EQ(swb_tr_l143(tr.get()), nullptr);
}

TEST(TrL143Transform, PruningRenumbersTheReachedStatesWithTheirFinalOutputs)
{
    // States 1 and 3 are unreachable; 2 and 4 become 1 and 2.
    TrPtr tr = transducer(5, {{0, 'a', 'x', 2}, {1, 'b', 'y', 4}, {2, 'c', 'z', 4}, {3, 'd', 'w', 0}, {2, 'e', 'v', 2}}, {4});
    // A type other than the usual terminal one shows that the type value moves with its state.
    set_type_tr_l143(tr.get(), 2, 9);
    add_rho_tr_l143(tr.get(), 4, 1, 7);
    add_rho_tr_l143(tr.get(), 1, 1, 3);
    // From 0 the reached states are 2 and then 4; their order is kept, so 2 becomes 1 and 4
    // becomes 2. The loop on old state 2 must therefore end as a loop on 1.
    prune_tr_l143(tr.get());
    ASSERT_EQ(tr->nb_states, 3u);
    EXPECT_EQ(tr->nb_trans, 3u);   // the cells of 1 and 3 are gone
    EXPECT_EQ(cells_of(tr.get(), 0), (std::vector<Cell>{{'a', 'x', 1}}));
    EXPECT_EQ(cells_of(tr.get(), 1), (std::vector<Cell>{{'c', 'z', 2}, {'e', 'v', 1}}));
    EXPECT_TRUE(cells_of(tr.get(), 2).empty());
    EXPECT_EQ(get_type_tr_l143(tr.get(), 1), 9u);
    EXPECT_EQ(get_type_tr_l143(tr.get(), 2), TR_L143_TERMINAL);
    EXPECT_EQ(rho_of(tr.get(), 1, 2), (std::vector<int32_t>{7}));
    // Old state 1 had the final output 3. The state now numbered 1 is old state 2, which had none,
    // so nothing may be left from the previous holder of the slot.
    EXPECT_TRUE(rho_of(tr.get(), 1, 1).empty());
    EXPECT_EQ(get_type_tr_l143(tr.get(), 3), 0u);   // slots left behind are emptied
    EXPECT_TRUE(cells_of(tr.get(), 3).empty());
}

// Word pairs for tree_of and the height expected for their tree, which is the length of the
// longest word.
struct HeightCase {
    const char *name;
    std::vector<std::pair<std::string, std::string>> words;
    uint32_t height;
};

TEST(TrL143Transform, HeightIsTheLongestPathToAFinalState)
{
    const HeightCase cases[] = {
        {"empty word", {{"", ""}}, 0},
        {"a and abc", {{"a", "x"}, {"abc", "xyz"}}, 3},
        {"ab and c", {{"ab", "xy"}, {"c", "z"}}, 2},
    };
    for (const HeightCase &c : cases) {
        SCOPED_TRACE(c.name);
        TrPtr tr = tree_of(c.words);
        EXPECT_EQ(height_tr_l143(tr.get(), nullptr), c.height);
    }
    // A dead branch does not count; the table keeps every state's height.
    TrPtr tr = transducer(4, {{0, 'a', 'a', 1}, {0, 'b', 'b', 2}, {2, 'c', 'c', 3}}, {1});
    TabPtr heights(init_dl_tab(1));
    // The path 0, 2, 3 is longer, but it ends in a state that is not final, so only the step from
    // 0 to 1 counts.
    EXPECT_EQ(height_tr_l143(tr.get(), heights.get()), 1u);
    EXPECT_EQ(get_at_dl_tab(heights.get(), 1), 0);
    // State 2 reaches no final state and is marked QV_NONE. The cast is needed because the table
    // hands back a signed value.
    EXPECT_EQ(static_cast<uint32_t>(get_at_dl_tab(heights.get(), 2)), QV_NONE);
}

TEST(TrL143Transform, HeightOfACycleIsAnErrorNotAHang)
{
    TrPtr tr = transducer(2, {{0, 'a', 'a', 1}, {1, 'b', 'b', 0}}, {1});
    qv_test::ErrorRecorder errors;
    // The result is the same QV_NONE that marks a state without a height, so the message is what
    // tells a cycle apart.
    EXPECT_EQ(height_tr_l143(tr.get(), nullptr), QV_NONE);
    EXPECT_EQ(errors.last(), "The transducer has a cycle: its height is not defined.\n");
}

TEST(TrL143Transform, HistogramCountsTheStatesOfEachHeight)
{
    TrPtr path = transducer(3, {{0, 'a', 'a', 1}, {1, 'b', 'b', 2}}, {2});
    TabPtr table(init_dl_tab(1));
    ASSERT_EQ(height_histo_tr_l143(path.get(), table.get()), 2u);
    EXPECT_EQ(get_at_dl_tab(table.get(), 0), 1);
    EXPECT_EQ(get_at_dl_tab(table.get(), 1), 1);
    EXPECT_EQ(get_at_dl_tab(table.get(), 2), 1);

    TrPtr words = tree_of({{"a", "a"}, {"b", "b"}, {"cd", "cd"}});
    // The table still holds the previous counts, so the histogram must start from zero: adding on
    // would give 4 at height 0. The tree has five states, and 3 + 1 + 1 accounts for them.
    ASSERT_EQ(height_histo_tr_l143(words.get(), table.get()), 2u);
    EXPECT_EQ(get_at_dl_tab(table.get(), 0), 3);   // a, b, cd
    EXPECT_EQ(get_at_dl_tab(table.get(), 1), 1);   // c
    EXPECT_EQ(get_at_dl_tab(table.get(), 2), 1);
}

TEST(TrL143Transform, FinalOutputsBecomeTransitionsToOneNewFinalState)
{
    // State 3 gets two final outputs and state 1 none, so both ways of leaving a final state are
    // covered.
    TrPtr tr = transducer(4, {{0, 'a', 'x', 3}, {0, 'b', 'y', 1}}, {1, 3});
    add_rho_tr_l143(tr.get(), 3, 1, 9);
    add_rho_tr_l143(tr.get(), 3, 1, 7);
    ASSERT_EQ(desub_tr_l143(tr.get(), '#'), 1);
    ASSERT_EQ(tr->nb_states, 5u);
    EXPECT_EQ(get_type_tr_l143(tr.get(), 4), TR_L143_TERMINAL);
    // The old final states lose their type, or words would be accepted there as well as in the new
    // state 4.
    EXPECT_EQ(get_type_tr_l143(tr.get(), 3), 0u);
    EXPECT_EQ(get_type_tr_l143(tr.get(), 1), 0u);
    // Each final output of state 3 becomes one transition on '#', and they come out sorted: 7
    // before 9.
    EXPECT_EQ(cells_of(tr.get(), 3), (std::vector<Cell>{{'#', 7, 4}, {'#', 9, 4}}));
    // Without final outputs: the byte epsilon, found as the first letter no cell writes.
    EXPECT_EQ(tr->props->epsilon[1], 1u);
    EXPECT_EQ(cells_of(tr.get(), 1), (std::vector<Cell>{{'#', 1, 4}}));
    EXPECT_EQ(rho_of(tr.get(), 1, 3), (std::vector<int32_t>{7, 9}));   // kept
}

TEST(TrL143Transform, OneFinalOutputPerFinalState)
{
    TrPtr tr = transducer(2, {{0, 'a', 'x', 1}}, {1});
    add_rho_tr_l143(tr.get(), 1, 1, 9);
    add_rho_tr_l143(tr.get(), 1, 1, 7);
    mkfunc_tr_l143(tr.get(), 1);
    // The list stood as 7, 9, the latest addition first. Its head is kept and the rest dropped,
    // and the property for band 1 is set to match.
    EXPECT_EQ(rho_of(tr.get(), 1, 1), (std::vector<int32_t>{7}));
    EXPECT_EQ(tr->props->p_subsequentiality[1], 1u);
}

TEST(TrL143Transform, UnusedLetterIsTheSmallestFreeFromOne)
{
    TrPtr tr = transducer(2, {}, {1});
    // Inputs 1 to 5 are paired with outputs 101 to 105. The first gap from 1 is thus 6 among the
    // inputs but 1 among the outputs.
    for (uint32_t l = 1; l <= 5; l++)
        add_tr_trl143_ordered(tr.get(), 0, l, l + 100, 1);
    EXPECT_EQ(unused_char(tr.get(), 0), 6u);
    EXPECT_EQ(unused_char(tr.get(), 1), 1u);
    // With the inputs 1 to 255 all taken, no letter is left to offer and the search reports
    // QV_NONE.
    for (uint32_t l = 6; l <= 255; l++)
        add_tr_trl143_ordered(tr.get(), 0, l, 0, 1);
    EXPECT_EQ(unused_char(tr.get(), 0), QV_NONE);
    tr->output_kind = TR_L143_OUT_INTEGERS;   // no alphabet size to search
    EXPECT_EQ(unused_char(tr.get(), 1), QV_NONE);
}

TEST(TrL143Transform, MinimisationMergesEqualSuffixes)
{
    // cat:dog, bat:dog share the suffix at:og.
    TrPtr tr = tree_of({{"cat", "dog"}, {"bat", "dog"}});
    uint32_t pos = 0, other = 0;
    EXPECT_EQ(check_min_tr_l143(&pos, &other, tr.get()), 0);
    // Works in place. The tree starts with 7 states, the root and three for each word, and the two
    // branches fold into one because c:d and b:d are followed by the same pairs.
    gmnm_tr_l143(tr.get(), 0, nullptr, nullptr, nullptr);
    EXPECT_EQ(check_min_tr_l143(&pos, &other, tr.get()), 1);
    EXPECT_EQ(tr->nb_states, 4u);   // the start, then one state per position of the suffix
}

// Relation of a transducer as "in:out" words of byte letters (acyclic transducers).
std::set<std::string> relation(const tr_l143 *tr)
{
    std::set<std::string> pairs;
    std::vector<std::tuple<uint32_t, std::string, std::string>> todo{{0, "", ""}};
    while (!todo.empty()) {
        // The entry is copied out before the pop, so s, in and out stay valid while new entries
        // are pushed below.
        auto [s, in, out] = todo.back();
        todo.pop_back();
        // A final state adds its pair but does not end the walk, since longer words may pass
        // through it. A cycle would keep the stack from ever emptying.
        if (get_type_tr_l143(tr, s) != 0)
            pairs.insert(in + ":" + out);
        for (const tr_l143_cell *c = first_cell_tr_l143(tr, s); c != nullptr; c = c->next)
            todo.push_back({cel_d_l143(c), in + static_cast<char>(cel_g1_l143(c)), out + static_cast<char>(c->output)});
    }
    return pairs;
}

TEST(TrL143Transform, UnionHoldsThePairsOfBoth)
{
    // Both sides hold the input "ab" with different outputs and share its first step a:x, so the
    // union must keep two outputs for one input.
    TrPtr a = tree_of({{"ab", "xy"}, {"c", "z"}});
    TrPtr b = tree_of({{"ab", "xw"}, {"d", "d"}});
    TrPtr u(union_tr_l143(a.get(), b.get()));
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(relation(u.get()), (std::set<std::string>{"ab:xy", "c:z", "ab:xw", "d:d"}));
    // The operands come back with the use count they had, so they can serve again in the second
    // union below.
    EXPECT_EQ(a->count, 0u);
    EXPECT_EQ(b->count, 0u);

    TrPtr into(init_tr_l143(1));
    SlpPtr pairs(init_slp(8));
    // The result goes into a transducer given by the caller, here with a single slot that has to
    // grow. The pair table is working space and must be empty again on return.
    union_tr_l143_buff(into.get(), a.get(), b.get(), pairs.get());
    EXPECT_EQ(relation(into.get()), relation(u.get()));
    EXPECT_EQ(nb_elts_slp(pairs.get()), 0u);
    EXPECT_EQ(into->count, 0u);
}

}  // namespace
