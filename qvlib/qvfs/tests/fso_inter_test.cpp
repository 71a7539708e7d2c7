// Intersection: products of AT_L13 dictionaries checked word by word against both operands,
// epsilon moves on either side, the order of the result's states, final outputs, and the
// emptiness test.
#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/algo/at_l13_inter.h"
#include "qvfs/core/fso.h"
#include "qvfs/algo/fso_inter.h"
#include "qvfs/repr/mul_l4.h"
#include "qvfs/algo/mul_l4_fso.h"
#include "qvfs/core/props.h"
#include "qvfs/tests/at_l13_test_support.h"
#include "qvfs/tests/mul_l4_test_support.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "zade/slp.h"

namespace {

using at_l13_test::AtL13Ptr;
using at_l13_test::dictionary;
using at_l13_test::labels_of;
using at_l13_test::targets_of;

constexpr uint32_t EPS = '0';

// The types of the final states that word reaches, epsilon letters (when a's props name
// one) consumed anywhere.
std::set<uint32_t> types_reached(const at_l13 *a, const std::string &word)
{
    const uint32_t eps = a->props->epsilon[0];
    auto close = [&](std::set<uint32_t> states) {
        std::vector<uint32_t> todo(states.begin(), states.end());
        while (!todo.empty()) {
            const uint32_t s = todo.back();
            todo.pop_back();
            for (const at_l13_cell *c = a->state[s]->trans; c != nullptr; c = c->next)
                if (cel_g_13(c) == eps && states.insert(cel_d_13(c)).second)
                    todo.push_back(cel_d_13(c));
        }
        return states;
    };
    std::set<uint32_t> states;
    if (a->nb_states > 0)
        states = close({0});
    for (const char ch : word) {
        std::set<uint32_t> next;
        for (const uint32_t s : states)
            for (const at_l13_cell *c = a->state[s]->trans; c != nullptr; c = c->next)
                if (cel_g_13(c) == static_cast<unsigned char>(ch))
                    next.insert(cel_d_13(c));
        states = close(next);
    }
    std::set<uint32_t> types;
    for (const uint32_t s : states)
        if (a->state[s]->type != 0)
            types.insert(a->state[s]->type);
    return types;
}

std::vector<std::string> all_words(const std::string &letters, size_t max_length)
{
    std::vector<std::string> words{""};
    for (size_t i = 0; i < words.size(); i++)
        if (words[i].size() < max_length)
            for (const char ch : letters)
                words.push_back(words[i] + ch);
    return words;
}

AtL13Ptr random_dictionary(std::mt19937 &rng, size_t n_words)
{
    std::vector<std::string> texts;
    std::vector<at_l13_test::Word> words;
    for (size_t i = 0; i < n_words; i++) {
        std::string w;
        const size_t len = 1 + rng() % 4;
        for (size_t k = 0; k < len; k++)
            w += "abc"[rng() % 3];
        // A word twice would be given two types.
        if (std::find(texts.begin(), texts.end(), w) == texts.end())
            texts.push_back(w);
    }
    for (size_t i = 0; i < texts.size(); i++)
        words.push_back({texts[i].c_str(), 5 + static_cast<uint32_t>(rng() % 3)});
    return dictionary(words);
}

// Epsilon transitions between random states of a, cycles included.
void add_epsilons(std::mt19937 &rng, at_l13 *a, size_t n)
{
    a->props->epsilon[0] = EPS;
    for (size_t i = 0; i < n; i++)
        add_tr_atl13_ordered(a, rng() % a->nb_states, EPS, rng() % a->nb_states);
}

void expect_intersection(const at_l13 *a, const at_l13 *b, const at_l13 *c)
{
    for (const std::string &w : all_words("abc", 5)) {
        SCOPED_TRACE("word '" + w + "'");
        const std::set<uint32_t> ta = types_reached(a, w), tb = types_reached(b, w);
        const std::set<uint32_t> tc = types_reached(c, w);
        EXPECT_EQ(!tc.empty(), !ta.empty() && !tb.empty());
        for (const uint32_t t : tc)
            EXPECT_TRUE(ta.count(t));
    }
}

TEST(AtL13Inter, RandomDictionariesAcceptTheCommonWordsWithTheFirstOnesTypes)
{
    for (uint32_t seed = 1; seed <= 12; seed++) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        AtL13Ptr a = random_dictionary(rng, 12), b = random_dictionary(rng, 12);
        AtL13Ptr c(inter_at_l13(a.get(), b.get()));
        ASSERT_NE(c, nullptr);
        expect_intersection(a.get(), b.get(), c.get());
        // Deterministic operands: one type per word, the first operand's.
        for (const std::string &w : all_words("abc", 4)) {
            const std::set<uint32_t> tb = types_reached(b.get(), w);
            EXPECT_EQ(types_reached(c.get(), w), tb.empty() ? std::set<uint32_t>{} : types_reached(a.get(), w));
        }
        EXPECT_EQ(a->count, 0u);
        EXPECT_EQ(b->count, 0u);
        EXPECT_EQ(c->count, 0u);
    }
}

TEST(AtL13Inter, EpsilonLettersOnEitherSideMoveAlone)
{
    for (uint32_t seed = 1; seed <= 12; seed++) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(100 + seed);
        AtL13Ptr a = random_dictionary(rng, 10), b = random_dictionary(rng, 10);
        // Both have an epsilon letter (the first sometimes no such move), or only one has.
        const uint32_t sides = seed % 4;   // 0, 1: both; 2: the second only; 3: the first only
        if (sides != 2)
            add_epsilons(rng, a.get(), sides == 0 ? 0 : 4);
        if (sides != 3)
            add_epsilons(rng, b.get(), 4);
        AtL13Ptr c(inter_at_l13(a.get(), b.get()));
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->props->epsilon[0], EPS);
        expect_intersection(a.get(), b.get(), c.get());
    }
}

TEST(AtL13Inter, AMatchedBandWithoutEpsilonTakesTheOtherSidesOnItsLoneMoves)
{
    // One operand spells ab, the other a, its epsilon letter, b; only that one has an
    // epsilon letter. Whichever side the result's band comes from, the lone move is labelled
    // with that letter and the result names it as its epsilon, so it still accepts ab.
    struct Case {
        const char *name;
        bool epsilon_on_second;
        inter_band map;
    };
    const Case cases[] = {
        {"second moves alone, band from the first", true, {0, 0}},
        {"first moves alone, band from the second", false, {1, 0}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        AtL13Ptr plain = dictionary({{"ab", 5}});
        AtL13Ptr spaced = dictionary({{"a0b", 5}});   // '0' is EPS
        spaced->props->epsilon[0] = EPS;
        ASSERT_EQ(plain->props->epsilon[0], QV_NONE);
        at_l13 *a = k.epsilon_on_second ? plain.get() : spaced.get();
        at_l13 *b = k.epsilon_on_second ? spaced.get() : plain.get();
        AtL13Ptr c(init_at_l13(10));
        fso *fa = at_l13_to_fsobject(a), *fb = at_l13_to_fsobject(b), *fc = at_l13_to_fsobject(c.get());
        EXPECT_EQ(inter_match_1_fso(fc, fa, fb, 0, 0, &k.map, nullptr), 5u);
        EXPECT_EQ(c->props->epsilon[0], EPS);
        // The one path: a, the epsilon move, b.
        ASSERT_EQ(c->nb_states, 4u);
        EXPECT_EQ(labels_of(c.get(), 0), "a");
        EXPECT_EQ(labels_of(c.get(), 1), "0");
        EXPECT_EQ(labels_of(c.get(), 2), "b");
        EXPECT_EQ(types_reached(c.get(), "ab"), std::set<uint32_t>{5});
        for (fso *f : {fa, fb, fc})
            free_fso_surface(&f);
    }
}

TEST(AtL13Inter, StatesFollowTheDiscoveryOfPairsAndEmptyIntersectionsGiveNone)
{
    // a: 0 -a-> 1 -b-> 2 (7), 0 -b-> 3 (5); b: 0 -b-> 1 (6), 0 -a-> 2 -b-> 3 (6).
    AtL13Ptr a = dictionary({{"ab", 7}, {"b", 5}});
    AtL13Ptr b = dictionary({{"b", 6}, {"ab", 6}});
    fso *fa = at_l13_to_fsobject(a.get()), *fb = at_l13_to_fsobject(b.get());
    AtL13Ptr c(init_at_l13(10));
    fso *fc = at_l13_to_fsobject(c.get());
    slp *pairs = init_slp(4);
    const inter_band map[] = {{0, 0}};
    // The last final pair met is (2, 3), of a's type 7.
    EXPECT_EQ(inter_match_1_fso(fc, fa, fb, 0, 0, map, pairs), 7u);
    EXPECT_EQ(nb_elts_slp(pairs), 0u);   // lent, and left empty
    ASSERT_EQ(c->nb_states, 4u);
    // Pairs in order of sight: (0,0), (1,2) by a, (3,1) by b, (2,3) by ab.
    EXPECT_EQ(labels_of(c.get(), 0), "ab");
    EXPECT_EQ(targets_of(c.get(), 0), (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(targets_of(c.get(), 1), (std::vector<uint32_t>{3}));
    EXPECT_EQ(c->state[2]->type, 5u);
    EXPECT_EQ(c->state[3]->type, 7u);

    AtL13Ptr d = dictionary({{"c", 5}});
    fso *fd = at_l13_to_fsobject(d.get());
    EXPECT_EQ(inter_match_1_fso(fc, fa, fd, 0, 0, map, nullptr), QV_NONE);
    EXPECT_EQ(c->nb_states, 1u);
    EXPECT_EQ(c->state[0]->type, 0u);
    EXPECT_EQ(c->nb_trans, 0u);

    EXPECT_EQ(is_inter_mall_fso(fa, fb, pairs), 5u);
    EXPECT_EQ(is_inter_mall_fso(fa, fd, nullptr), QV_NONE);
    free_slp(pairs);
    for (fso *f : {fa, fb, fc, fd})
        free_fso_surface(&f);
}

TEST(FsoInter, EmptinessTestNeedsEqualBandCounts)
{
    AtL13Ptr a = dictionary({{"a", 5}});
    mul_l4_test::MulL4Ptr m = mul_l4_test::small_automaton();
    fso *fa = at_l13_to_fsobject(a.get()), *fm = mul_l4_to_fsobject(m.get());
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(is_inter_mall_fso(fa, fm, nullptr), QV_NONE);
    EXPECT_EQ(errors.last(), "<fso1> and <fso2> should have the same dimensions\n");
    free_fso_surface(&fa);
    free_fso_surface(&fm);
}

TEST(FsoInter, FinalPairsLeadToTheExtraFinalStateThroughTheirFinalOutputs)
{
    // A: 0 -1-> 1 -2-> 2, states 1 and 2 final, state 1 with the final output 9; B accepts
    // the same words and keeps no outputs. The global P is B's.
    mul_l4_test::MulL4Ptr m = mul_l4_test::automaton(1, 3, {{0, {{1}, 1}}, {1, {{2}, 2}}});
    m->state[1]->type = 3;
    m->state[2]->type = 4;
    add_rho_mul_l4(m.get(), 1, 0, 9);
    AtL13Ptr b(init_at_l13(4));
    for (int s = 0; s < 3; s++)
        add_state_atl13(b.get());
    add_tr_atl13_ordered(b.get(), 0, 1, 1);
    add_tr_atl13_ordered(b.get(), 1, 2, 2);
    b->state[1]->type = 5;
    b->state[2]->type = 5;
    b->props->global_p = 2;
    mul_l4_test::MulL4Ptr r(init_mul_l4(0, 1));
    fso *fa = mul_l4_to_fsobject(m.get()), *fb = at_l13_to_fsobject(b.get()), *fr = mul_l4_to_fsobject(r.get());
    const inter_band map[] = {{0, 0}};
    EXPECT_EQ(inter_match_1_fso(fr, fa, fb, 0, 0, map, nullptr), 4u);
    // States: (0,0), (1,1), the extra final state met from (1,1), then (2,2).
    ASSERT_EQ(r->nb_states, 4u);
    EXPECT_EQ(r->state[2]->type, 5u);
    EXPECT_EQ(r->state[1]->type, 0u);   // the outputs carry the word's end, not the state
    EXPECT_EQ(r->state[3]->type, 0u);
    const auto from1 = mul_l4_test::cells_of(r.get(), 1);
    ASSERT_EQ(from1.size(), 2u);
    EXPECT_EQ(from1[0].letters[0], 2u);   // the move on
    EXPECT_EQ(from1[0].target, 3u);
    EXPECT_EQ(from1[1].letters[0], 9u);
    EXPECT_EQ(from1[1].target, 2u);
    // Without an output the band's epsilon letter leads there.
    const auto from3 = mul_l4_test::cells_of(r.get(), 3);
    ASSERT_EQ(from3.size(), 1u);
    EXPECT_EQ(from3[0].target, 2u);
    EXPECT_EQ(from3[0].letters[0], r->props->epsilon[0]);
    EXPECT_TRUE(mul_l4_test::cells_of(r.get(), 2).empty());
    for (fso *f : {fa, fb, fr})
        free_fso_surface(&f);
}

TEST(FsoInter, CompositionReadsTheFirstOutputsAsTheSecondInputs)
{
    // A: 0 -(1,2)-> 1 -(3,e)-> 2 final; B: 0 -(2,7)-> 1 final. A's epsilon output moves A
    // alone and writes B's epsilon letter (0 here) on the result's output band.
    const uint32_t e = 100;
    mul_l4_test::MulL4Ptr a = mul_l4_test::automaton(2, 3, {{0, {{1, 2}, 1}}, {1, {{3, e}, 2}}});
    a->state[2]->type = 6;
    a->props->epsilon[1] = e;
    mul_l4_test::MulL4Ptr b = mul_l4_test::automaton(2, 2, {{0, {{2, 7}, 1}}});
    b->state[1]->type = 5;
    b->props->epsilon[1] = 0;
    fso *fa = mul_l4_to_fsobject(a.get()), *fb = mul_l4_to_fsobject(b.get());
    fso *c = compose_fso(fa, fb);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->slots.spaceDim(c), 2u);
    EXPECT_EQ(c->slots.props(c)->epsilon[1], 0u);
    // The one path: (1,7) then (3,0), to a final state of A's type.
    std::vector<uint32_t> L(2);
    uint32_t s = 0;
    std::vector<std::vector<uint32_t>> path;
    void *t = c->slots.getTransX(c);
    for (int step = 0; step < 3 && c->slots.firstTransX(c, t, s) != nullptr; step++) {
        c->slots.labelsX(c, L.data(), t);
        path.push_back(L);
        s = c->slots.arrStateX(c, t);
        EXPECT_EQ(c->slots.nextTransX(c, t), nullptr);
    }
    c->slots.freeTransX(c, t);
    EXPECT_EQ(path, (std::vector<std::vector<uint32_t>>{{1, 7}, {3, 0}}));
    EXPECT_EQ(c->slots.stateType(c, s), 6);
    rm_fsobject(c);
    free_fso_surface(&fa);
    free_fso_surface(&fb);
}

TEST(AtL13Inter, DifferenceByADeterministicAutomatonKeepsTheFirstOnesOtherWords)
{
    for (uint32_t seed = 1; seed <= 8; seed++) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(200 + seed);
        AtL13Ptr a = random_dictionary(rng, 10), b = random_dictionary(rng, 10);
        AtL13Ptr c(init_at_l13(10));
        fso *fa = at_l13_to_fsobject(a.get()), *fb = at_l13_to_fsobject(b.get()), *fc = at_l13_to_fsobject(c.get());
        EXPECT_EQ(minus_fso(fc, fa, fb, 0, 0), 0);
        for (const std::string &w : all_words("abc", 5)) {
            const std::set<uint32_t> tb = types_reached(b.get(), w);
            EXPECT_EQ(types_reached(c.get(), w), tb.empty() ? types_reached(a.get(), w) : std::set<uint32_t>{}) << w;
        }
        // By itself nothing is left.
        minus_fso(fc, fa, fa, 0, 0);
        for (uint32_t s = 0; s < c->nb_states; s++)
            EXPECT_EQ(c->state[s]->type, 0u);
        for (fso *f : {fa, fb, fc})
            free_fso_surface(&f);
    }
}

// Refused memory anywhere in the difference gives -1 after one memory report and an empty
// result, never a part of the difference passed off as the whole.
TEST(AtL13Inter, DifferenceWithoutMemoryFailsWithAnEmptyResult)
{
    std::mt19937 rng(77);
    AtL13Ptr a = random_dictionary(rng, 12), b = random_dictionary(rng, 4);
    AtL13Ptr c(init_at_l13(10));
    fso *fa = at_l13_to_fsobject(a.get()), *fb = at_l13_to_fsobject(b.get()), *fc = at_l13_to_fsobject(c.get());
    ASSERT_EQ(minus_fso(fc, fa, fb, 0, 0), 0);
    const uint32_t states = c->nb_states, transitions = c->nb_trans;
    ASSERT_GT(transitions, 0u);
    uint64_t nth = 1;
    for (bool refused = true; refused && nth < 1000; nth++) {
        SCOPED_TRACE(nth);
        int status = 0;
        {
            qv_test::FailNthAllocation failing(nth);
            status = minus_fso(fc, fa, fb, 0, 0);
            refused = failing.failed();
        }
        if (refused) {
            EXPECT_EQ(status, -1);
            EXPECT_EQ(qv_test::memory_reports().size(), 1u);
            EXPECT_EQ(fc->nb_states, 0u);
            EXPECT_EQ(c->nb_states, 0u);
        } else {
            EXPECT_EQ(status, 0);
            EXPECT_EQ(c->nb_states, states);
            EXPECT_EQ(c->nb_trans, transitions);
        }
    }
    EXPECT_GT(nth, 3u);   // the refusals reached the states and the transitions
    for (fso *f : {fa, fb, fc})
        free_fso_surface(&f);
}

TEST(AtL13Inter, StrongInclusionAndEquivalence)
{
    AtL13Ptr small = dictionary({{"ab", 5}, {"b", 5}});
    AtL13Ptr big = dictionary({{"ab", 5}, {"b", 5}, {"ca", 5}});
    AtL13Ptr same = dictionary({{"b", 5}, {"ab", 5}});
    // A nondeterministic spelling of small: two a branches, one a dead end.
    AtL13Ptr nondet(init_at_l13(8));
    for (int s = 0; s < 5; s++)
        add_state_atl13(nondet.get());
    add_tr_atl13_ordered(nondet.get(), 0, 'a', 1);
    add_tr_atl13_ordered(nondet.get(), 0, 'a', 2);
    add_tr_atl13_ordered(nondet.get(), 2, 'b', 3);
    add_tr_atl13_ordered(nondet.get(), 0, 'b', 4);
    nondet->state[3]->type = 5;
    nondet->state[4]->type = 5;
    nondet->props->deterministic = PROP_NO;
    fso *fs = at_l13_to_fsobject(small.get()), *fb = at_l13_to_fsobject(big.get());
    fso *fe = at_l13_to_fsobject(same.get()), *fn = at_l13_to_fsobject(nondet.get());
    EXPECT_EQ(is_strongly_included_fso(fs, fb), 1);
    EXPECT_EQ(is_strongly_included_fso(fb, fs), 0);
    EXPECT_EQ(are_strongly_equivalent(fs, fe), 1);
    EXPECT_EQ(are_strongly_equivalent(fs, fb), 0);
    EXPECT_EQ(are_strongly_equivalent(fn, fs), 1);
    // A default band answers yes at once.
    big->props->default_band = 0;
    EXPECT_EQ(is_strongly_included_fso(fb, fs), 1);
    for (fso *f : {fs, fb, fe, fn})
        free_fso_surface(&f);
}

// a: 0 -a-> 1 (5), 0 -?-> 2 (6); b: 0 -a-> 1, 0 -b-> 2, 0 -?-> 3, all final (5); ? is
// the default letter of both.
struct DefaultsFixture {
    AtL13Ptr a = dictionary({{"a", 5}, {"?", 6}});
    AtL13Ptr b = dictionary({{"a", 5}, {"b", 5}, {"?", 5}});
    AtL13Ptr c{init_at_l13(10)};
    DefaultsFixture()
    {
        for (at_l13 *x : {a.get(), b.get()}) {
            x->props->default_band = 0;
            x->props->defaults[0] = '?';
        }
    }
    void run()
    {
        fso *fa = at_l13_to_fsobject(a.get()), *fb = at_l13_to_fsobject(b.get()), *fc = at_l13_to_fsobject(c.get());
        const inter_band map[] = {{0, 0}};
        inter_match_1_fso(fc, fa, fb, 0, 0, map, nullptr);
        for (fso *f : {fa, fb, fc})
            free_fso_surface(&f);
    }
};

TEST(AtL13Inter, ALetterOneSideSpellsOutMeetsTheOtherSidesDefault)
{
    DefaultsFixture x;
    x.run();
    // a meets a; b, which only the second spells out, meets the first's default; the two
    // defaults meet; the second's ? is not read as a letter by the first's default.
    ASSERT_EQ(x.c->nb_states, 4u);
    EXPECT_EQ(labels_of(x.c.get(), 0), "?ab");
    EXPECT_EQ(x.c->state[1]->type, 5u);
    EXPECT_EQ(x.c->state[2]->type, 6u);
    EXPECT_EQ(x.c->state[3]->type, 6u);
    EXPECT_EQ(x.c->props->default_band, 0u);
    EXPECT_EQ(x.c->props->defaults[0], static_cast<uint32_t>('?'));
    EXPECT_EQ(x.c->props->trash_state, QV_NONE);
}

TEST(AtL13Inter, TargetsAtTheTrashStateGoToTheResultsTrashState)
{
    DefaultsFixture x;
    x.a->props->trash_state = 2;   // where ? leads
    x.run();
    EXPECT_EQ(x.c->props->trash_state, 1u);
    ASSERT_EQ(x.c->nb_states, 3u);   // (0,0), the trash pair, (1,1)
    EXPECT_EQ(labels_of(x.c.get(), 0), "?ab");
    EXPECT_EQ(targets_of(x.c.get(), 0), (std::vector<uint32_t>{1, 2, 1}));
    EXPECT_EQ(labels_of(x.c.get(), 1), "");
    EXPECT_EQ(x.c->state[1]->type, 0u);
    EXPECT_EQ(x.c->state[2]->type, 5u);
}

TEST(FsoInter, ALetterMetByADefaultReplacesTheDefaultOnEveryBandOfThatSide)
{
    // A (two bands, default 50 on band 0): 0 -(50,50)-> 1 and 0 -(50,7)-> 1, final; B: 0 -98-> 1.
    const uint32_t d = 50;
    mul_l4_test::MulL4Ptr a = mul_l4_test::automaton(2, 2, {{0, {{d, d}, 1}}, {0, {{d, 7}, 1}}});
    a->state[1]->type = 4;
    a->props->default_band = 0;
    a->props->defaults[0] = d;
    AtL13Ptr b = dictionary({{"b", 5}});
    mul_l4_test::MulL4Ptr r(init_mul_l4(0, 2));
    fso *fa = mul_l4_to_fsobject(a.get()), *fb = at_l13_to_fsobject(b.get()), *fr = mul_l4_to_fsobject(r.get());
    const inter_band map[] = {{0, 0}, {0, 1}};
    EXPECT_EQ(inter_match_1_fso(fr, fa, fb, 0, 0, map, nullptr), 4u);
    std::set<std::vector<uint32_t>> seen;
    for (const auto &cell : mul_l4_test::cells_of(r.get(), 0))
        seen.insert(cell.letters);
    EXPECT_EQ(seen, (std::set<std::vector<uint32_t>>{{'b', 'b'}, {'b', 7}}));
    EXPECT_EQ(r->props->default_band, 0u);
    EXPECT_EQ(r->props->defaults[0], d);
    for (fso *f : {fa, fb, fr})
        free_fso_surface(&f);
}

TEST(AtL13Inter, BandListProductMakesItsFirstStateOnly)
{
    AtL13Ptr a = dictionary({{"a", 6}}), b = dictionary({{"a", 5}}), c(init_at_l13(4));
    fso *fa = at_l13_to_fsobject(a.get()), *fb = at_l13_to_fsobject(b.get()), *fc = at_l13_to_fsobject(c.get());
    const uint32_t bands[] = {0};
    EXPECT_EQ(interg_fso(fc, fa, fb, 1, bands, bands), 0);
    EXPECT_EQ(c->nb_states, 1u);
    a->state[0]->type = 7;
    b->state[0]->type = 5;
    EXPECT_EQ(interg_fso(fc, fa, fb, 1, bands, bands), 1);
    ASSERT_EQ(c->nb_states, 1u);
    EXPECT_EQ(c->state[0]->type, 7u);
    EXPECT_EQ(c->nb_trans, 0u);
    for (fso *f : {fa, fb, fc})
        free_fso_surface(&f);
}

}  // namespace
