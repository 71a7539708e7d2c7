// The AT_L44 record: growth of the state table, ordered insertion over whole 32-bit labels,
// label sequences and strings, reordering, state sets, life cycle and the display.
#include "qvfs/repr/at_l44.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "qvfs/repr/at_l13.h"
#include "qvfs/core/props.h"
#include "qvfs/tests/at_l44_test_support.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/plmr.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "zade/alph_o.h"
#include "zade/hash_alph.h"
#include "zade/hash_string.h"

using at_l44_test::AtL44Ptr;
using at_l44_test::labels_of;
using at_l44_test::pairs_of;
using at_l44_test::seq;
using at_l44_test::with_states;
using Pairs = std::vector<std::pair<uint32_t, uint32_t>>;

namespace {

// A string alphabet the test holds one use of.
struct Alphabet {
    alph_o *alph = nullptr;
    Alphabet()
    {
        hash_string *table = init_hash_string(8, 0);
        set_id_mapping_hash_string(table);   // letters back to their texts
        alph = hash_string_to_alph_o(table);
        add_count_alph_o(alph);
    }
    ~Alphabet() { rm_alph_o(alph, 0); }
    std::string text(uint32_t letter) const
    {
        d_string *ds = init_d_string(16);
        getDString_alph_o(alph, ds, letter);
        std::string out = get_buff_d_string(ds);
        free_d_string(ds);
        return out;
    }
    std::vector<std::string> texts(const std::vector<uint32_t> &letters) const
    {
        std::vector<std::string> out;
        for (uint32_t l : letters)
            out.push_back(text(l));
        return out;
    }
};

// The texts along the only path of a linear automaton, and whether its last state is final.
std::vector<std::string> linear_texts(const at_l44 *a, const Alphabet &alphabet)
{
    std::vector<std::string> out;
    for (uint32_t s = 0; s + 1 < a->nb_states; s++) {
        EXPECT_EQ(pairs_of(a, s).size(), 1u);
        EXPECT_EQ(a->states[s]->type, 0u);
        out.push_back(alphabet.text(a->states[s]->trans->label));
    }
    EXPECT_EQ(a->states[a->nb_states - 1]->type, AT_L44_TERMINAL);
    return out;
}

}   // namespace

TEST(AtL44, NewAutomatonIsEmptyAndMarkedTree)
{
    AtL44Ptr a(init_at_l44(5));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->capacity, 5u);
    EXPECT_EQ(a->nb_states, 0u);
    EXPECT_EQ(a->nb_trans, 0u);
    EXPECT_EQ(a->alph, nullptr);
    EXPECT_EQ(a->props->dim, 1u);
    EXPECT_EQ(a->props->tree, PROP_YES);
    EXPECT_NE(a->pool, nullptr);
    for (uint32_t s = 0; s < 5; s++) {
        EXPECT_EQ(a->states[s]->type, 0u);
        EXPECT_EQ(a->states[s]->trans, nullptr);
    }
}

// From capacity 0: 10 at the first state, then doubled whenever the next state would fill it.
TEST(AtL44, TableGrowsToTenThenDoubles)
{
    AtL44Ptr a(init_at_l44(0));
    EXPECT_EQ(a->capacity, 0u);
    for (uint32_t n = 1; n <= 45; n++) {
        ASSERT_EQ(add_state_at_l44(a.get()), n);
        const uint32_t want = n < 10 ? 10 : (n < 20 ? 20 : (n < 40 ? 40 : 80));
        EXPECT_EQ(a->capacity, want) << n << " states";
        if (n == 3) {
            set_type_at_l44(a.get(), 2, 7);
            add_tr_at_l44_ordered(a.get(), 2, 40000, 1);
        }
    }
    // What was there before the moves is still there.
    EXPECT_EQ(get_type_at_l44(a.get(), 2), 7u);
    EXPECT_EQ(pairs_of(a.get(), 2), (Pairs{{40000, 1}}));
    EXPECT_EQ(get_type_at_l44(a.get(), 44), 0u);
    EXPECT_EQ(first_trans_at_l44(a.get(), 44), nullptr);
}

TEST(AtL44, AdjustingTheSizeOnlyGrows)
{
    AtL44Ptr a = with_states(4);
    add_tr_at_l44_ordered(a.get(), 0, 9, 3);
    const uint32_t capacity = a->capacity;

    testing::internal::CaptureStderr();
    adjust_to_size_at_l44(a.get(), 3);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "WARNING adjust_to_size_atl13 0.\n"
              "I can't make the size of the automaton smaller than the number of states + 1.\n");
    EXPECT_EQ(a->capacity, capacity);

    adjust_to_size_at_l44(a.get(), capacity);   // not above: nothing
    EXPECT_EQ(a->capacity, capacity);
    adjust_to_size_at_l44(a.get(), 1000);
    EXPECT_EQ(a->capacity, 1000u);
    EXPECT_EQ(a->nb_states, 4u);
    EXPECT_EQ(pairs_of(a.get(), 0), (Pairs{{9, 3}}));
    EXPECT_EQ(a->states[999]->trans, nullptr);
}

// Lists stay in increasing label order as unsigned numbers; an equal label goes after.
TEST(AtL44, OrderedInsertionKeepsUnsignedOrder)
{
    AtL44Ptr a = with_states(6);
    for (auto [label, target] : Pairs{{5, 1}, {2, 2}, {5, 3}, {9, 4}})
        add_tr_at_l44_ordered(a.get(), 0, label, target);
    EXPECT_EQ(pairs_of(a.get(), 0), (Pairs{{2, 2}, {5, 1}, {5, 3}, {9, 4}}));

    for (uint32_t label : {0x80000000u, 1u, 0xFFFFFFFFu, 0x7FFFFFFFu})
        add_tr_at_l44_ordered(a.get(), 1, label, 5);
    EXPECT_EQ(labels_of(a.get(), 1), (std::vector<uint32_t>{1u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}));
    EXPECT_EQ(a->nb_trans, 8u);
}

// Reordering compares labels as insertion does: a signed difference would put labels 2^31
// or more apart the wrong way round.
TEST(AtL44, ReorderingAgreesWithOrderedInsertion)
{
    const std::vector<std::pair<uint32_t, uint32_t>> added = {
        {0x80000001u, 1}, {3, 2}, {0xFFFFFFFFu, 3}, {3, 4}, {7, 5}, {0, 6}, {0x7FFFFFFFu, 7}, {3, 8}};
    AtL44Ptr inserted = with_states(9), relinked = with_states(9);
    at_l44_trans **tail = &relinked->states[0]->trans;
    for (auto [label, target] : added) {
        add_tr_at_l44_ordered(inserted.get(), 0, label, target);
        at_l44_trans *t = new_tr_at_l44(relinked.get(), label, target);   // kept in the order given
        *tail = t;
        tail = &t->next;
    }
    order_transitions_at_l44(relinked.get());
    EXPECT_EQ(pairs_of(relinked.get(), 0), pairs_of(inserted.get(), 0));
    EXPECT_EQ(labels_of(relinked.get(), 0),
              (std::vector<uint32_t>{0, 3, 3, 3, 7, 0x7FFFFFFFu, 0x80000001u, 0xFFFFFFFFu}));

    at_l44_trans x{0x80000000u, 0, nullptr}, y{1, 0, nullptr};
    EXPECT_GT(compare_cell_at_l44(&x, &y), 0);
    EXPECT_LT(compare_cell_at_l44(&y, &x), 0);
    EXPECT_EQ(compare_cell_at_l44(&x, &x), 0);
}

TEST(AtL44, PathsShareTheirPrefixAndSetTheEndType)
{
    AtL44Ptr a = with_states(1);
    add_path_tree_at_l44(a.get(), 0, seq({1, 2}).data(), 6);
    EXPECT_EQ(a->nb_states, 3u);
    EXPECT_EQ(get_type_at_l44(a.get(), 2), 6u);
    EXPECT_EQ(get_type_at_l44(a.get(), 1), 0u);

    add_path_tree_at_l44(a.get(), 0, seq({1}).data(), 7);   // a prefix: its end becomes final
    EXPECT_EQ(a->nb_states, 3u);
    EXPECT_EQ(a->nb_trans, 2u);
    EXPECT_EQ(get_type_at_l44(a.get(), 1), 7u);

    add_path_tree_at_l44(a.get(), 0, seq({1}).data(), 7);   // the same type: nothing
    add_path_tree_at_l44(a.get(), 0, seq({}).data(), 9);    // empty: nothing, start stays not final
    EXPECT_EQ(get_type_at_l44(a.get(), 0), 0u);

    add_path_tree_at_l44(a.get(), 0, seq({1, 3, 4000000000u}).data(), 8);
    EXPECT_EQ(a->nb_states, 5u);
    EXPECT_EQ(pairs_of(a.get(), 1), (Pairs{{2, 2}, {3, 3}}));
    EXPECT_EQ(pairs_of(a.get(), 3), (Pairs{{4000000000u, 4}}));
    EXPECT_EQ(get_type_at_l44(a.get(), 4), 8u);
}

TEST(AtL44, IncompatibleEndTypeIsRefusedUnchanged)
{
    AtL44Ptr a = with_states(1);
    add_path_tree_at_l44(a.get(), 0, seq({1, 2}).data(), 6);
    add_path_tree_at_l44(a.get(), 0, seq({1}).data(), 7);
    qv_test::ErrorRecorder errors;
    add_path_tree_at_l44(a.get(), 0, seq({1}).data(), 8);
    EXPECT_EQ(errors.last(),
              "The automaton already contains a path labeled 1, but the number associated to the terminal number (7) "
              "is incompatible with the new one (8).\n");
    EXPECT_EQ(get_type_at_l44(a.get(), 1), 7u);
    EXPECT_EQ(a->nb_states, 3u);

    // With an alphabet the path is spelt out, each letter followed by "/".
    Alphabet alphabet;
    set_alph_o_at_l44(a.get(), alphabet.alph);
    add_path_string_at_l44(a.get(), 0, "ab/c", '/', 3);
    add_path_string_at_l44(a.get(), 0, "ab/c", '/', 4);
    EXPECT_EQ(errors.last(),
              "The automaton already contains a path labeled \"ab/c/\", but the number associated to the terminal "
              "number (3) is incompatible with the new one (4).\n");
}

TEST(AtL44, SixteenBitStringsGiveTheirCodeUnits)
{
    AtL44Ptr a = with_states(1);
    const uint16_t text[] = {0x4E2D, 0x0041, 0xFFFF, 0};
    add_ustr_at_l44(a.get(), 0, text, 5);
    ASSERT_EQ(a->nb_states, 4u);
    EXPECT_EQ(pairs_of(a.get(), 0), (Pairs{{0x4E2D, 1}}));
    EXPECT_EQ(pairs_of(a.get(), 1), (Pairs{{0x41, 2}}));
    EXPECT_EQ(pairs_of(a.get(), 2), (Pairs{{0xFFFF, 3}}));
    EXPECT_EQ(get_type_at_l44(a.get(), 3), 5u);
}

// Every separator cuts: between two, or before a leading one, lies the empty string; a
// trailing one adds nothing.
TEST(AtL44, PathStringsCutAtEverySeparator)
{
    struct Case {
        const char *text;
        std::vector<std::string> pieces;
    };
    const Case cases[] = {
        {"a//b", {"a", "", "b"}},
        {"/a", {"", "a"}},
        {"a/", {"a"}},
        {"word", {"word"}},
    };
    for (const Case &c : cases) {
        Alphabet alphabet;
        AtL44Ptr a = with_states(1);
        set_alph_o_at_l44(a.get(), alphabet.alph);
        add_path_string_at_l44(a.get(), 0, c.text, '/', 5);
        std::vector<std::string> got;
        uint32_t s = 0;
        for (; a->states[s]->trans != nullptr; s = a->states[s]->trans->target)
            got.push_back(alphabet.text(a->states[s]->trans->label));
        EXPECT_EQ(got, c.pieces) << c.text;
        EXPECT_EQ(get_type_at_l44(a.get(), s), 5u) << c.text;
    }
}

TEST(AtL44, LinesSkipEmptyPiecesStringsKeepThem)
{
    Alphabet alphabet;
    AtL44Ptr a = with_states(3);
    set_alph_o_at_l44(a.get(), alphabet.alph);
    char buffer[32];
    line_to_at_l44(a.get(), "the,,cat", ',', buffer);
    EXPECT_EQ(linear_texts(a.get(), alphabet), (std::vector<std::string>{"the", "cat"}));

    add_count_alph_o(alphabet.alph);   // the use the new automaton takes over
    AtL44Ptr b(string_to_at_l44(nullptr, "the,,cat", ',', alphabet.alph));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->capacity, 1000u);
    EXPECT_EQ(b->alph, alphabet.alph);
    EXPECT_EQ(linear_texts(b.get(), alphabet), (std::vector<std::string>{"the", "", "cat"}));

    line_to_at_l44(a.get(), "", ',', buffer);   // no piece: the start state alone, final
    EXPECT_EQ(a->nb_states, 1u);
    EXPECT_EQ(get_type_at_l44(a.get(), 0), AT_L44_TERMINAL);
}

TEST(AtL44, ClearKeepsCapacityAndAlphabet)
{
    Alphabet alphabet;
    AtL44Ptr a = with_states(1);
    set_alph_o_at_l44(a.get(), alphabet.alph);
    EXPECT_EQ(alphabet.alph->count, 2u);
    for (uint32_t i = 0; i < 2000; i++)   // several pool blocks
        add_path_tree_at_l44(a.get(), 0, seq({i, i + 1}).data(), 5);
    const uint32_t capacity = a->capacity;
    clear_at_l44(a.get());
    EXPECT_EQ(a->nb_states, 0u);
    EXPECT_EQ(a->nb_trans, 0u);
    EXPECT_EQ(a->capacity, capacity);
    EXPECT_EQ(a->alph, alphabet.alph);
    add_state_at_l44(a.get());
    add_state_at_l44(a.get());
    EXPECT_EQ(get_type_at_l44(a.get(), 1), 0u);
    EXPECT_EQ(first_trans_at_l44(a.get(), 1), nullptr);
    add_tr_at_l44_ordered(a.get(), 0, 4, 1);
    EXPECT_EQ(pairs_of(a.get(), 0), (Pairs{{4, 1}}));
}

TEST(AtL44, UsesAndOwnersDecideTheRelease)
{
    Alphabet alphabet;
    at_l44 *a = init_at_l44(2);
    set_alph_o_at_l44(a, alphabet.alph);
    a->count = 2;
    a->owner = 3;
    rm_at_l44(a, 4);   // another owner: nothing
    EXPECT_EQ(a->count, 2u);
    rm_at_l44(a, 3);
    EXPECT_EQ(a->count, 1u);
    rm_at_l44(a, 4);
    EXPECT_EQ(alphabet.alph->count, 2u);
    a->owner = 0;
    rm_at_l44(a, 0);   // the last use: the automaton goes, giving back its alphabet's use
    EXPECT_EQ(alphabet.alph->count, 1u);

    // A new alphabet replaces the old, whose use goes back.
    Alphabet other;
    AtL44Ptr b = with_states(1);
    set_alph_o_at_l44(b.get(), alphabet.alph);
    set_alph_o_at_l44(b.get(), other.alph);
    EXPECT_EQ(alphabet.alph->count, 1u);
    EXPECT_EQ(other.alph->count, 2u);
}

// Transitions come from the creator's fixed-block region, which goes back with the automaton.
TEST(AtL44, FixedBlockRegionHoldsTheTransitions)
{
    fbmr *fb = init_fbmr(0, sizeof(at_l44_trans));
    ASSERT_NE(fb, nullptr);
    fb->count = 2;   // the test keeps a use
    at_l44 *a = init_with_fbmr_at_l44(0, fb);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->pool, nullptr);
    add_state_at_l44(a);
    add_state_at_l44(a);
    for (uint32_t i = 25000; i > 0; i--)   // beyond one chunk of 10,000; each at the head
        add_tr_at_l44_ordered(a, 0, i, 1);
    EXPECT_EQ(a->nb_trans, 25000u);
    EXPECT_EQ(a->states[0]->trans->label, 1u);
    EXPECT_GE(fb->chunk_count, 3u);
    clear_at_l44(a);   // the region is the creator's: not cleared
    EXPECT_GE(fb->chunk_count, 3u);
    rm_at_l44(a, 0);
    EXPECT_EQ(fb->count, 1u);
    rm_fbmr(fb, 0);
}

TEST(AtL44, AccessibleStatesAreRankedInStateOrder)
{
    // 0 -> 1 -> 4, 3 -> 2: 2 is reachable only from the unreachable 3.
    AtL44Ptr a = with_states(5);
    add_tr_at_l44_ordered(a.get(), 0, 1, 1);
    add_tr_at_l44_ordered(a.get(), 1, 1, 4);
    add_tr_at_l44_ordered(a.get(), 3, 1, 2);
    add_tr_at_l44_ordered(a.get(), 4, 2, 0);
    dl_tab *table = init_dl_tab(1);
    EXPECT_EQ(acc_states_at_l44(table, a.get()), 3u);
    const int32_t none = static_cast<int32_t>(QV_NONE);
    EXPECT_EQ(std::vector<int32_t>(table->values, table->values + 5), (std::vector<int32_t>{0, 1, none, none, 2}));
    free_dl_tab(table);
}

TEST(AtL44, CoaccessibleStatesReachAFinalState)
{
    // 0 -> 1 (final); 0 -> 2 -> 3 (dead end); 4 -> 0; 5 alone.
    AtL44Ptr a = with_states(6);
    set_type_at_l44(a.get(), 1, 5);
    add_tr_at_l44_ordered(a.get(), 0, 1, 2);
    add_tr_at_l44_ordered(a.get(), 0, 2, 1);
    add_tr_at_l44_ordered(a.get(), 2, 1, 3);
    add_tr_at_l44_ordered(a.get(), 4, 1, 0);
    dl_tab *table = init_dl_tab(1);
    EXPECT_EQ(coacc_states_at_l44(table, a.get()), 3u);
    const int32_t none = static_cast<int32_t>(QV_NONE);
    EXPECT_EQ(std::vector<int32_t>(table->values, table->values + 6),
              (std::vector<int32_t>{0, 1, none, none, 2, none}));
    free_dl_tab(table);
}

// Numbered from the last state backwards, a chain settles as well as one numbered forwards;
// a state leading only into a cycle without a final state stays in, as the passes leave it.
TEST(AtL44, CoaccessibleStatesOnLongChainsAndDeadCycles)
{
    constexpr uint32_t kChain = 3000;
    AtL44Ptr a = with_states(kChain + 3);
    for (uint32_t s = 1; s < kChain; s++)   // s -> s - 1; 0 is a dead end
        add_tr_at_l44_ordered(a.get(), s, 1, s - 1);
    add_tr_at_l44_ordered(a.get(), kChain, 1, kChain + 1);       // into the cycle
    add_tr_at_l44_ordered(a.get(), kChain + 1, 1, kChain + 2);   // the cycle, no final state
    add_tr_at_l44_ordered(a.get(), kChain + 2, 1, kChain + 1);
    add_tr_at_l44_ordered(a.get(), kChain + 2, 2, 0);
    dl_tab *table = init_dl_tab(1);
    EXPECT_EQ(coacc_states_at_l44(table, a.get()), 3u);
    EXPECT_EQ(get_at_dl_tab(table, kChain - 1), static_cast<int32_t>(QV_NONE));
    EXPECT_EQ(get_at_dl_tab(table, kChain), 0);
    EXPECT_EQ(get_at_dl_tab(table, kChain + 2), 2);

    set_type_at_l44(a.get(), 0, 5);   // now every state reaches the final state 0
    EXPECT_EQ(coacc_states_at_l44(table, a.get()), kChain + 3);
    EXPECT_EQ(get_at_dl_tab(table, kChain - 1), static_cast<int32_t>(kChain - 1));
    free_dl_tab(table);
}

TEST(AtL44, ListAutomatonCopiesOver)
{
    at_l13 *source = init_at_l13(0);
    add_state_atl13(source);
    add_path_tree_atl13(source, 0, "ab", 7);
    add_path_tree_atl13(source, 0, "b", 5);
    AtL44Ptr a(at_l13_to_at_l44(source));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->alph, nullptr);
    ASSERT_EQ(a->nb_states, source->nb_states);
    EXPECT_EQ(a->nb_trans, source->nb_trans);
    EXPECT_EQ(pairs_of(a.get(), 0), (Pairs{{'a', 1}, {'b', 3}}));
    EXPECT_EQ(pairs_of(a.get(), 1), (Pairs{{'b', 2}}));
    EXPECT_EQ(get_type_at_l44(a.get(), 2), 7u);
    EXPECT_EQ(get_type_at_l44(a.get(), 3), 5u);
    free_at_l13(source);
}

// Labels follow their strings into the new alphabet when both are dictionary alphabets.
TEST(AtL44, LabelsAgreeWithAnotherDictionaryAlphabet)
{
    Alphabet from, to;
    inAddString_alph_o(to.alph, "zero");   // so that the letters differ between the two
    AtL44Ptr a = with_states(1);
    set_alph_o_at_l44(a.get(), from.alph);
    add_path_string_at_l44(a.get(), 0, "x/y", '/', 5);
    EXPECT_EQ(make_alph_agree_at_l44(a.get(), to.alph), 0);   // not dictionaries: nothing
    EXPECT_EQ(a->alph, from.alph);

    const uint32_t kind = from.alph->type;
    from.alph->type = to.alph->type = ALPH_DICTIONARY;
    EXPECT_EQ(make_alph_agree_at_l44(a.get(), to.alph), 0);
    from.alph->type = to.alph->type = kind;
    EXPECT_EQ(a->alph, to.alph);
    EXPECT_EQ(from.alph->count, 1u);
    EXPECT_EQ(to.alph->count, 2u);
    EXPECT_EQ(to.texts({labels_of(a.get(), 0)[0], labels_of(a.get(), 1)[0]}), (std::vector<std::string>{"x", "y"}));
}

TEST(AtL44, DisplayLevels)
{
    AtL44Ptr a = with_states(2);
    add_tr_at_l44_ordered(a.get(), 0, 70000, 1);
    set_type_at_l44(a.get(), 1, 5);
    auto shown = [&](int level) {
        return qv_test::bytes_written_by([&](FILE *file) { display_at_l44(file, a.get(), level); });
    };
    const std::string counts =
        "\nNUMBER OF STATES  : 2.\nSIZE OF STATE TAB : 10.\nNUMBER OF TRANSITIONS : 1.\n";
    EXPECT_EQ(shown(2), "AUTOMATON OF TYPE AT_L44.\n\n" + counts);
    EXPECT_EQ(shown(4), "AUTOMATON OF TYPE AT_L44.\n\n");
    EXPECT_EQ(shown(1), "AUTOMATON OF TYPE AT_L44.\n\n" + counts +
                            "---  STATES  -----------.\n[0,0]:-70000->1,\n[1,5]:\n");
    const std::string props = shown(3);
    EXPECT_EQ(props.rfind("AUTOMATON OF TYPE AT_L44.\n\n--- PROPERTIES-----------.\n", 0), 0u);
    EXPECT_EQ(props.find("NUMBER OF STATES"), std::string::npos);

    Alphabet alphabet;
    AtL44Ptr b = with_states(1);
    set_alph_o_at_l44(b.get(), alphabet.alph);
    add_path_string_at_l44(b.get(), 0, "dog", '/', 5);
    const std::string named = qv_test::bytes_written_by([&](FILE *file) { display_at_l44(file, b.get(), 1); });
    EXPECT_NE(named.find("[0,0]:-dog->1,\n[1,5]:\n"), std::string::npos) << named;
}
