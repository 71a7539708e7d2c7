// Membership over fso slots: the generic walk on one and two bands (the toy automaton of
// the fso tests, which has no look-up by letter), the exploration of non-deterministic
// automata, texts cut into fields, prefixes, the determinism test, the AT_DIR_13 word path
// agreeing with the generic walk through its slots, and word look-ups without allocation.
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvfs/repr/at_dir_13.h"
#include "qvfs/repr/at_dir_13_fso.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/repr/at_l44.h"
#include "qvfs/repr/at_l44_fso.h"
#include "qvfs/core/fso.h"
#include "qvfs/algo/fso_membership.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvfs/core/props.h"
#include "qvfs/tests/at_dir_13_test_support.h"
#include "qvfs/tests/fso_toy_support.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "zade/alph_o.h"
#include "zade/slp.h"

namespace {

using fso_toy::make_toy;
using fso_toy::FsoPtr;

std::vector<uint32_t> letters(std::initializer_list<uint32_t> values)
{
    std::vector<uint32_t> out(values);
    out.push_back(QV_END_OF_LIST);
    return out;
}

// 0 -a-> 1 (4) -b-> 2 -c-> 3 (7); 0 -b-> 4 (0).
FsoPtr byte_toy(int32_t start_type = 0)
{
    return FsoPtr(make_toy({start_type, 4, 0, 7, 0}, {{0, 'a', 0, 1}, {1, 'b', 0, 2}, {2, 'c', 0, 3}, {0, 'b', 0, 4}}));
}

TEST(Membership, LetterSequencesGiveTheEndStatesTypes)
{
    struct Case {
        int32_t start_type;
        std::vector<uint32_t> word;
        uint32_t want;
    };
    const Case cases[] = {
        {0, letters({}), QV_NONE},                      // the empty word: start not final
        {9, letters({}), 9},                            // start final
        {0, letters({'a'}), 4},
        {0, letters({'a', 'b', 'c'}), 7},
        {0, letters({'a', 'b'}), QV_NONE},              // ends on a state of type 0
        {0, letters({'b'}), QV_NONE},
        {0, letters({'a', 'b', 'c', 'd'}), QV_NONE},    // runs out of transitions
        {0, letters({'x'}), QV_NONE},
    };
    for (const Case &c : cases) {
        FsoPtr f = byte_toy(c.start_type);
        EXPECT_EQ(isin_num_fso(f.get(), c.word.data()), c.want);
    }
}

TEST(Membership, FromAStateAnswersAsTheWholeWord)
{
    FsoPtr toy = byte_toy();
    EXPECT_EQ(isin_asword_from_state_det_fso(toy.get(), "bc", 1), isin_asword_det_fso(toy.get(), "abc"));
    EXPECT_EQ(isin_from_state_num_fso(toy.get(), letters({'c'}).data(), 2), 7u);

    at_l13 *l13 = dir_test::dictionary({"a", "abc", "b"}, {4, 7, 9});
    FsoPtr dir(at_dir_13_to_fsobject(at_l13_to_at_dir_13(l13, nullptr, 0)));
    free_at_l13(l13);
    const auto *a = static_cast<const at_dir_13 *>(dir->surface);
    const uint32_t after_a = transition_at_dir_13(a, 0, 'a');
    EXPECT_EQ(isin_asword_from_state_det_fso(dir.get(), "bc", after_a), 7u);
    EXPECT_EQ(isin_asword_det_fso(dir.get(), "abc"), 7u);
    EXPECT_EQ(isin_asword_from_state_det_fso(dir.get(), "", after_a), 4u);
}

TEST(Membership, LongWordsTakeTheHeapBuffer)
{
    // A chain of 150 'x' ending in a state of type 3.
    fso_toy::toy *a = fso_toy::alloc_toy(151, 150, 1);
    for (uint32_t s = 0; s < 150; s++) {
        a->labels[s] = 'x';
        a->targets[s] = s + 1;
        a->first[s + 1] = s + 1;
    }
    a->first[151] = 150;
    a->types[150] = 3;
    FsoPtr f(wrap_fsobject(a, fso_toy::TOY_TAG, fso_toy::toy_slots(0, true), 151, 150));
    for (size_t n : {99u, 100u, 149u, 150u, 151u})
        EXPECT_EQ(isin_asword_det_fso(f.get(), std::string(n, 'x').c_str()), n == 150 ? 3u : QV_NONE) << n;
}

// Two bands, words a b c on band 0 and x y on band 1: 0 -a/x-> 1 -b/y-> 2 (6), 0 -a/y-> 3 (8).
struct TwoBands {
    FsoPtr f;
    alph_o *band0 = fso_toy::word_alphabet({"a", "b", "c"});
    alph_o *band1 = fso_toy::word_alphabet({"x", "y"});

    TwoBands() : f(make_toy({0, 0, 6, 8}, {{0, 0, 0, 1}, {1, 1, 1, 2}, {0, 0, 1, 3}}, 2))
    {
        f->slots.setAlph(f.get(), 0, band0);
        f->slots.setAlph(f.get(), 1, band1);   // the record holds the only use of each
    }
};

TEST(Membership, TextsAreCutIntoFieldsThatGoToTheBandsInTurn)
{
    TwoBands two;
    dl_tab *buffer = init_dl_tab(1);
    EXPECT_EQ(isin_det_fso("a|x b|y", two.f.get(), '|', ' ', buffer), 6u);
    const int32_t want[] = {0, 0, 1, 1, static_cast<int32_t>(QV_END_OF_LIST)};
    for (uint32_t i = 0; i < 5; i++)
        EXPECT_EQ(get_at_dl_tab(buffer, i), want[i]) << i;
    free_dl_tab(buffer);
    EXPECT_EQ(isin_det_fso("a|y", two.f.get(), '|', ' ', nullptr), 8u);
    EXPECT_EQ(isin_det_fso("a|x", two.f.get(), '|', ' ', nullptr), QV_NONE);   // type 0
    EXPECT_EQ(isin_det_fso("a|z", two.f.get(), '|', ' ', nullptr), QV_NONE);   // z is no letter
    EXPECT_EQ(isin_undet_fso("a|z", two.f.get(), '|', ' ', nullptr, nullptr), 0u);
}

TEST(Membership, TheTraceNamesEveryStateAndPosition)
{
    TwoBands two;
    set_trace_isin_num_fso(1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(isin_det_fso("a|x b|y", two.f.get(), '|', ' ', nullptr), 6u);
    const std::string trace = testing::internal::GetCapturedStderr();
    set_trace_isin_num_fso(0);
    EXPECT_EQ(trace, "*** FUNCTION isin_num_fso ***\n[state,letterpos]:\n[0,0]\n[1,1]\n*** END OF FUNCTION ***\n");
}

// 0 -a-> 1 (a dead end), 0 -a-> 2 -b-> 3 (5): the first 'a' is always taken by the
// deterministic walk, so only the exploration finds "a b".
TEST(Membership, OnlyTheExplorationFindsWordsBehindAnEarlierAlternative)
{
    FsoPtr f(make_toy({0, 0, 0, 5}, {{0, 0, 0, 1}, {0, 0, 0, 2}, {2, 1, 0, 3}}));
    alph_o *words = fso_toy::word_alphabet({"a", "b"});
    f->slots.setAlph(f.get(), 0, words);
    props *p = f->slots.props(f.get());
    EXPECT_EQ(isin_det_fso("a b", f.get(), '|', ' ', nullptr), QV_NONE);
    EXPECT_EQ(isin_undet_fso("a b", f.get(), '|', ' ', nullptr, nullptr), 5u);
    slp *pairs = init_slp(16);
    in_add_slp(pairs, 40, 40);   // cleared before use
    EXPECT_EQ(isin_undet_fso("a b", f.get(), '|', ' ', nullptr, pairs), 5u);
    EXPECT_EQ(isin_undet_fso("a", f.get(), '|', ' ', nullptr, pairs), QV_NONE);
    free_slp(pairs);
    for (auto [flag, want] : {std::pair{PROP_UNKNOWN, QV_NONE}, std::pair{PROP_YES, QV_NONE}, std::pair{PROP_NO, 5u}}) {
        p->deterministic = flag;
        EXPECT_EQ(isin_fso("a b", f.get(), '|', ' ', nullptr), want) << int{flag};
    }
    uint32_t state = 99;
    EXPECT_EQ(is_det_fso(f.get(), &state), 0);
    EXPECT_EQ(state, 0u);
}

// 0 -a-> 1 -b-> 3 (5) and 0 -a-> 2 -b-> 4 (6): the first final state met gives 5. A pair
// that cannot be stored gives no answer, never the type behind a later alternative.
TEST(Membership, ARefusedPairGivesNoAnswerOrTheFirstType)
{
    FsoPtr f(make_toy({0, 0, 0, 5, 6}, {{0, 0, 0, 1}, {0, 0, 0, 2}, {1, 1, 0, 3}, {2, 1, 0, 4}}));
    f->slots.setAlph(f.get(), 0, fso_toy::word_alphabet({"a", "b"}));
    ASSERT_EQ(isin_undet_fso("a b", f.get(), '|', ' ', nullptr, nullptr), 5u);
    bool refused = true;
    for (uint64_t nth = 1; refused && nth < 1000; nth++) {
        SCOPED_TRACE(nth);
        slp *pairs = init_slp(3);   // the pair after the first already asks for memory
        uint32_t got = 0;
        {
            qv_test::FailNthAllocation failing(nth);
            got = isin_undet_fso("a b", f.get(), '|', ' ', nullptr, pairs);
            refused = failing.failed();
        }
        if (!refused || got != QV_NONE) {
            EXPECT_EQ(got, 5u);
        }
        free_slp(pairs);
    }
    EXPECT_FALSE(refused);
}

TEST(Membership, PrefixesAreListedWithTheirTypes)
{
    FsoPtr f = byte_toy();
    dl_tab *lengths = init_dl_tab(1), *values = init_dl_tab(1);
    EXPECT_EQ(get_prefixes_asword_det_fso(lengths, values, f.get(), "abcd", 4), 2u);
    EXPECT_EQ(get_at_dl_tab(lengths, 0), 1);
    EXPECT_EQ(get_at_dl_tab(values, 0), 4);
    EXPECT_EQ(get_at_dl_tab(lengths, 1), 3);
    EXPECT_EQ(get_at_dl_tab(values, 1), 7);
    FsoPtr final_start = byte_toy(2);
    EXPECT_EQ(get_prefixes_asword_det_fso(lengths, values, final_start.get(), "x", 1), 1u);
    EXPECT_EQ(get_at_dl_tab(lengths, 0), 0);
    EXPECT_EQ(get_at_dl_tab(values, 0), 2);
    free_dl_tab(lengths);
    free_dl_tab(values);
}

TEST(Membership, DeterminismFailsAtTheFirstStateWithTwoEqualTuples)
{
    // State 2 has two transitions labelled (a, a); state 1 has (a, b) and (b, a), which differ.
    FsoPtr f(make_toy({0, 0, 0, 5}, {{0, 0, 0, 1}, {1, 0, 1, 2}, {1, 1, 0, 2}, {2, 0, 0, 3}, {2, 0, 0, 1}}, 2));
    uint32_t state = 99;
    EXPECT_EQ(is_det_fso(f.get(), &state), 0);
    EXPECT_EQ(state, 2u);
    FsoPtr det = byte_toy();
    EXPECT_EQ(is_det_fso(det.get(), &state), 1);
}

// An AT_L13 walks its own cells for texts, the first cell with the byte being followed.
TEST(Membership, AtL13TextsWalkTheCellsInListOrder)
{
    at_l13 *l13 = dir_test::dictionary({"ab", "b"}, {4, 6});
    // A second 'a' from state 0, after the first in list order, to a final state.
    const uint32_t extra = add_state_atl13(l13) - 1;
    set_type_at_l13(l13, extra, 9);
    add_tr_atl13_ordered(l13, 0, 'a', extra);
    FsoPtr f(at_l13_to_fsobject(l13));
    EXPECT_EQ(isin_det_fso("ab", f.get(), '|', ' ', nullptr), 4u);
    EXPECT_EQ(isin_det_fso("a", f.get(), '|', ' ', nullptr), QV_NONE);   // the first 'a' leads to type 0
    EXPECT_EQ(isin_det_fso("a b", f.get(), '|', ' ', nullptr), QV_NONE);  // separators are plain bytes here
    EXPECT_EQ(isin_det_fso("", f.get(), '|', ' ', nullptr), QV_NONE);
    EXPECT_EQ(isin_asword_det_fso(f.get(), "b"), 6u);
    uint32_t state = 99;
    EXPECT_EQ(is_det_fso(f.get(), &state), 0);
    EXPECT_EQ(state, 0u);
}

std::vector<std::string> some_words()
{
    return qv_test::debian_words("american-english", 20);
}

// The fast path by tag and the generic walk through the AT_DIR_13 slots agree.
TEST(Membership, AtDir13WordsAnswerAlikeByTheFastPathAndThroughTheSlots)
{
    const std::vector<std::string> words = some_words();
    ASSERT_GT(words.size(), 1000u);
    at_l13 *l13 = dir_test::dictionary(words);
    FsoPtr f(at_dir_13_to_fsobject(at_l13_to_at_dir_13(l13, nullptr, 0)));
    std::mt19937 random(7);
    for (size_t i = 0; i < 4000; i++) {
        std::string w = words[random() % words.size()];
        if (i % 2 == 1)
            w[random() % w.size()] = static_cast<char>(1 + random() % 255);
        std::vector<uint32_t> seq;
        for (unsigned char x : w)
            seq.push_back(x);
        seq.push_back(QV_END_OF_LIST);
        const uint32_t fast = isin_asword_det_fso(f.get(), w.c_str());
        ASSERT_EQ(fast, dir_test::walk_at_l13(l13, w)) << w;
        ASSERT_EQ(isin_num_fso(f.get(), seq.data()), fast) << w;
    }
    free_at_l13(l13);
}

// Word look-ups over the editable list kinds and the directory kind make no allocation once
// warm, and give the answers of a plain walk over the source cells: hits, prefixes of
// words, words with a byte added or changed, and the empty word, by both entries.
TEST(Membership, WordLookUpsAllocateNothingAndAnswerAlikeOverEveryListKind)
{
    const std::vector<std::string> words = {"a", "ab", "abc", "b", "bca", "cab", "walk", "walked", "walker"};
    std::vector<uint32_t> types;
    for (size_t i = 0; i < words.size(); i++)
        types.push_back(static_cast<uint32_t>(i % 3 + 1));
    at_l13 *l13 = dir_test::dictionary(words, types);
    const std::vector<std::string> probes = {"a", "ab", "abc", "abcd", "b", "bc", "bca", "cab", "ca", "",
                                             "walk", "wal", "walke", "walked", "walker", "walkers", "x", "\xff"};
    struct kind {
        const char *name;
        FsoPtr f;
    };
    std::vector<kind> kinds;
    kinds.push_back({"AT_L13", FsoPtr(at_l13_to_fsobject(dir_test::dictionary(words, types)))});
    kinds.push_back({"AT_L44", FsoPtr(at_l44_to_fsobject(at_l13_to_at_l44(l13)))});
    kinds.push_back({"AT_DIR_13", FsoPtr(at_dir_13_to_fsobject(at_l13_to_at_dir_13(l13, nullptr, 0)))});
    for (const kind &k : kinds) {
        SCOPED_TRACE(k.name);
        ASSERT_NE(k.f.get(), nullptr);
        fso *f = k.f.get();
        isin_asword_det_fso(f, "walk");   // any first-use work of the kind is done outside the count
        std::vector<uint32_t> got(probes.size() * 2);
        {
            qv_test::FailNthAllocation counting(0);
            for (size_t i = 0; i < probes.size(); i++) {
                got[2 * i] = isin_asword_det_fso(f, probes[i].c_str());
                got[2 * i + 1] = isin_asword_from_state_det_fso(f, probes[i].c_str(), 0);
            }
            EXPECT_EQ(qv_test::alloc_calls(), 0u);
        }
        for (size_t i = 0; i < probes.size(); i++) {
            const uint32_t want = dir_test::walk_at_l13(l13, probes[i]);
            EXPECT_EQ(got[2 * i], want) << probes[i];
            EXPECT_EQ(got[2 * i + 1], want) << probes[i];
        }
    }
    free_at_l13(l13);
}

// Every registered kind made from a one-band acceptor looks words up without allocation
// once warm (the kinds' own iterators are not made per word), and answers as the source.
TEST(Membership, EveryAcceptorKindLooksWordsUpWithoutAllocation)
{
    ASSERT_EQ(register_qvfs_kinds(), 1);
    const std::vector<std::string> words = {"a", "ab", "abc", "b", "bca", "cab", "walk", "walked", "walker"};
    const std::vector<std::string> probes = {"a", "ab", "abc", "abcd", "b", "bc", "bca", "cab", "ca", "",
                                             "walk", "wal", "walke", "walked", "walker", "walkers", "x", "\xff"};
    uint32_t checked = 0;
    for (const fso_kind &kind : fso_kinds()) {
        if (kind.facts.build == nullptr ||
            (kind.facts.made_from != fso_source::acceptor && kind.facts.made_from != fso_source::one_word))
            continue;
        SCOPED_TRACE(kind.name);
        at_l13 *l13 = kind.facts.made_from == fso_source::acceptor
                          ? dir_test::dictionary(words, {1, 2, 3, 1, 2, 3, 1, 2, 3})
                          : dir_test::dictionary({"abc"}, {1});
        FsoPtr source(at_l13_to_fsobject(l13));
        FsoPtr f(kind.facts.build(source.get()));
        ASSERT_NE(f.get(), nullptr);
        checked++;
        isin_asword_det_fso(f.get(), "walk");   // first-use work of the kind is done outside the count
        std::vector<uint32_t> got(probes.size());
        {
            qv_test::FailNthAllocation counting(0);
            for (size_t i = 0; i < probes.size(); i++)
                got[i] = isin_asword_det_fso(f.get(), probes[i].c_str());
            EXPECT_EQ(qv_test::alloc_calls(), 0u);
        }
        for (size_t i = 0; i < probes.size(); i++)
            EXPECT_EQ(got[i], dir_test::walk_at_l13(l13, probes[i])) << probes[i];
    }
    EXPECT_GT(checked, 2u);
}

}  // namespace
