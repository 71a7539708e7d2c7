// Tests of the compiler of obligatory context rules.
#include "qvfs/algo/fso_oblig_rule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/core/fso.h"
#include "qvfs/algo/fso_model.h"
#include "qvfs/algo/fso_loc_rule.h"
#include "qvfs/core/props.h"
#include "qvfs/tests/loc_rule_test_support.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "zade/alph_o.h"
#include "zade/hash_alph.h"
#include "zade/hash_string.h"

using namespace loc_rule_test;

namespace {

using Trans = std::tuple<uint32_t, uint32_t, uint32_t, uint32_t>;   // in, out, mark, target

// Sorting makes the result independent of the order in which the automaton keeps its transitions,
// so tests can compare whole lists.
std::vector<Trans> transitions(fso *f, uint32_t s)
{
    std::vector<Trans> all;
    // A compiled rule has three bands, input, output and mark, and labelsX fills one place for
    // each.
    uint32_t L[3];
    fso_trans_iterator it(f);
    for (void *t = it.first(s); t != nullptr; t = it.next()) {
        f->slots.labelsX(f, L, it.get());
        all.emplace_back(L[0], L[1], L[2], f->slots.arrStateX(f, it.get()));
    }
    std::sort(all.begin(), all.end());
    return all;
}

TEST(OblRuleCompile, OneLetterRuleRewritesEveryOccurrence)
{
    FsoPtr T = rule_transducer({{"a", "b"}});
    FsoPtr F(obl_rule_compile(T.get(), nullptr, nullptr));
    ASSERT_NE(F, nullptr);
    const props *p = F->slots.props(F.get());
    // The default letter stands for any letter without a transition of its own. Its value is read
    // from the result, so the test does not depend on which number was chosen.
    const uint32_t d = p->defaults[0];
    EXPECT_EQ(p->trash_state, 1u);
    ASSERT_EQ(F->nb_states, 3u);
    EXPECT_EQ(F->slots.stateType(F.get(), 1), 0);
    EXPECT_TRUE(transitions(F.get(), 1).empty());
    // "a" is rewritten with mark 1 and leads to state 2; any other letter is copied with mark 0
    // and leads to state 0. The list is sorted because the place of d relative to 'a' is not known
    // here.
    std::vector<Trans> expected{{'a', 'b', 1, 2}, {d, d, 0, 0}};
    std::sort(expected.begin(), expected.end());
    for (uint32_t s : {0u, 2u}) {
        EXPECT_EQ(F->slots.stateType(F.get(), s), FSO_FINAL);
        EXPECT_EQ(transitions(F.get(), s), expected) << "state " << s;
    }
    // "cac" runs 0, 0, 2, 0: c is copied through the default letter, a becomes b, and c is copied
    // again. "aa" stays in state 2 after its first letter, which is why 2 needs the same
    // transitions as 0.
    EXPECT_EQ(outputs(F.get(), "cac"), (std::set<std::string>{"cbc"}));
    EXPECT_EQ(outputs(F.get(), "aa"), (std::set<std::string>{"bb"}));
}

// With the left context ending here and R accepting the empty word, a letter that would both
// start a rewriting and complete a match left unrewritten is cut.
TEST(OblRuleCompile, LetterCompletingAnUnrewrittenMatchIsBlocked)
{
    FsoPtr T = rule_transducer({{"ab", "x"}, {"b", "y"}});
    FsoPtr F(obl_rule_compile(T.get(), nullptr, nullptr));
    // Copying "a" and rewriting only "b" would give "ay", but it leaves an occurrence of "ab"
    // unrewritten, so "x" is the one output.
    EXPECT_EQ(outputs(F.get(), "ab"), (std::set<std::string>{"x"}));
    // After a copied "a" (impossible here: it starts "ab") nothing may be left; after "cab"
    // only the rewriting of "ab" remains.
    EXPECT_EQ(outputs(F.get(), "cab"), (std::set<std::string>{"cx"}));
    // Cut readings go to state 1, the trash state seen in the one-letter test, so at least one
    // transition must lead there.
    bool blocked = false;
    for (uint32_t s = 0; s < F->nb_states; s++)
        for (const Trans &t : transitions(F.get(), s))
            blocked = blocked || std::get<3>(t) == 1;
    EXPECT_TRUE(blocked);
}

TEST(OblRuleCompile, StateInsideARewritingOnlyGoesOn)
{
    // The left side has two letters, so there is a state between them, reached from state 0 by the
    // transition with mark 1.
    FsoPtr T = rule_transducer({{"ab", "x"}});
    FsoPtr F(obl_rule_compile(T.get(), nullptr, nullptr));
    uint32_t inside = QV_NONE;
    for (const Trans &t : transitions(F.get(), 0))
        if (std::get<2>(t) == 1)
            inside = std::get<3>(t);
    // This has to stop the test, because the value is used as a state number below.
    ASSERT_NE(inside, QV_NONE);
    // Not final: a text ending in "a" cannot end halfway through the rewriting.
    EXPECT_EQ(F->slots.stateType(F.get(), inside), 0);
    const std::vector<Trans> onward = transitions(F.get(), inside);
    // A single transition means there is no default letter here either, so nothing can be copied
    // before the rewriting is complete. The output letter is left unchecked.
    ASSERT_EQ(onward.size(), 1u);
    EXPECT_EQ(std::get<0>(onward[0]), uint32_t{'b'});
    EXPECT_EQ(std::get<2>(onward[0]), 1u);
}

// Every text up to length 5 has through the compiled rule exactly the outputs of the
// brute-force obligatory rewriter, for random small rules over two and three letters.
TEST(OblRuleCompile, AgreesWithTheBruteForceRewriter)
{
    std::mt19937 gen(1543);
    for (const std::string letters : {"ab", "abc"}) {
        // The bound is lower for three letters because the texts multiply: length 5 alone has 32
        // texts over two letters, but 243 over three.
        const std::vector<std::string> all = texts(letters, letters.size() == 2 ? 5 : 4);
        for (int round = 0; round < 150; round++) {
            const random_rule r = make_random_rule(gen, letters);
            FsoPtr T = rule_transducer(r.rule);
            FsoPtr L = context(r.l(), r.apart), R = context(r.r(), r.apart);
            FsoPtr F(obl_rule_compile(T.get(), L.get(), R.get()));
            ASSERT_NE(F, nullptr);
            // The loop stops at the first difference, and the message gives the rule and the text
            // needed to repeat it.
            for (const std::string &w : all)
                ASSERT_EQ(outputs(F.get(), w), reference(r.rule, r.l(), r.r(), w, true))
                    << "rule " << r.describe() << " text '" << w << "'";
        }
    }
}

// A rewriting that ended owes its right context, also to a letter that only a pending
// unrewritten match spells out: "a" before "b" is not followed by "c", so it stays.
TEST(OblRuleCompile, OwedRightContextHoldsForLettersOfPendingMatches)
{
    FsoPtr T = rule_transducer({{"a", "x"}, {"bab", "y"}});
    const words c{"c"};
    FsoPtr R = context(&c);
    FsoPtr F(obl_rule_compile(T.get(), nullptr, R.get()));
    // Neither rule applies: "a" is followed by "b", and "bab" by the end of the text, while both
    // need "c" after them. In "bac" the "c" is there, so "a" becomes "x".
    EXPECT_EQ(outputs(F.get(), "bab"), (std::set<std::string>{"bab"}));
    EXPECT_EQ(outputs(F.get(), "bac"), (std::set<std::string>{"bxc"}));
}

TEST(OblRuleCompile, MissingContextsAreNotLeftBehindAndCallersAutomataStay)
{
    FsoPtr T = rule_transducer({{"a", "b"}});
    const words c{"c"};
    FsoPtr L = context(&c);
    // The counts are taken before compiling, so that anything added to the caller's context would
    // show.
    const uint32_t states = L->nb_states, transitions_before = L->nb_transitions;
    FsoPtr F(obl_rule_compile(T.get(), L.get(), nullptr));
    ASSERT_NE(F, nullptr);
    EXPECT_EQ(L->nb_states, states);
    EXPECT_EQ(L->nb_transitions, transitions_before);
    // Only the first "a" has "c" before it; the second follows an "a" and is copied.
    EXPECT_EQ(outputs(F.get(), "caa"), (std::set<std::string>{"cba"}));
}

// Contexts that read any one letter through their default letter: the rule applies as with
// contexts of every single letter spelled out.
TEST(OblRuleCompile, ContextWithADefaultLetterStandsForEveryLetter)
{
    const pairs rule{{"a", "b"}, {"ca", "x"}};
    FsoPtr T = rule_transducer(rule);
    // The contexts must use the same default letter as the transducer, so it is read from a
    // transducer with the added band, made only for this purpose. T itself is what gets compiled.
    FsoPtr probe(add_band_for_loc_rule_fso(T.get()));
    const uint32_t d = probe->slots.props(probe.get())->defaults[0];
    // Accepts exactly one letter, whichever it is: state 0 goes to the final state 1 on the
    // default letter, and the props declare d as the default of band 0.
    auto any_letter = [&] {
        at_l13 *any = init_at_l13(4);
        add_state_atl13(any);
        add_state_atl13(any);
        add_tr_atl13_ordered(any, 0, d, 1);
        set_type_at_l13(any, 1, FSO_FINAL);
        any->props->default_band = 0;
        any->props->defaults[0] = d;
        return FsoPtr(at_l13_to_fsobject(any));
    };
    FsoPtr L = any_letter(), R = any_letter();
    const words letters{"a", "b", "c"};
    // With the left context alone "aa" gives "ab", since the first "a" has nothing before it. With
    // the right one as well it stays "aa", since the second has nothing after it.
    for (const bool right : {false, true}) {
        FsoPtr F(obl_rule_compile(T.get(), L.get(), right ? R.get() : nullptr));
        ASSERT_NE(F, nullptr);
        for (const std::string &w : texts("abc", 4))
            ASSERT_EQ(outputs(F.get(), w), reference(rule, &letters, right ? &letters : nullptr, w, true))
                << "text '" << w << "'";
    }
}

// A transducer over a dictionary alphabet cannot take a byte context: both compilers refuse.
TEST(OblRuleCompile, ContextsWhoseAlphabetCannotAgreeAreRefused)
{
    alph_o *dictionary = hash_string_to_alph_o(init_hash_string(16, 1));
    dictionary->type = ALPH_DICTIONARY;
    const uint32_t a = inAddString_alph_o(dictionary, "a"), b = inAddString_alph_o(dictionary, "b");
    alph_o *alphabets[2] = {dictionary, dictionary};
    FsoPtr T(init_fso_from_model(2, alphabets, 1));
    ASSERT_NE(T, nullptr);
    T->slots.addState(T.get());
    T->slots.addState(T.get());
    const uint32_t L[2] = {a, b};
    T->slots.addTrans(T.get(), 0, L, 1);
    T->slots.setStateType(T.get(), 1, FSO_FINAL);
    const words c{"c"};
    FsoPtr left = context(&c);
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(obl_rule_compile(T.get(), left.get(), nullptr), nullptr);
    EXPECT_TRUE(errors.any_contains("I can't unify the alphabet of the first automaton with the transducer"));
    // The recorder still holds the message of the first compiler, so the search for the text alone
    // would pass without a new error; the count shows that the second one reported too.
    const size_t before = errors.count();
    EXPECT_EQ(op_rule_compile(T.get(), left.get(), nullptr), nullptr);
    EXPECT_GT(errors.count(), before);
    EXPECT_TRUE(errors.any_contains("I can't unify the alphabet of the first automaton with the transducer"));
}

TEST(OblRuleCompile, StepFunctionsFollowTheirAutomata)
{
    const words w{"ab", "b"};
    FsoPtr R = context(&w);   // 0 -a-> 1 -b-> 2 (final), 0 -b-> 3 (final)
    dl_tab *out = init_dl_tab(4);
    int flag = 1;
    // This list is closed by QV_NONE, while the left-context list further down is closed by
    // QV_END_OF_LIST.
    const int32_t owed[] = {0, static_cast<int32_t>(QV_NONE)};
    // From state 0 the letter a leads to 1, so the result is the list 1 and the flag stays set. No
    // transition reads c, so the second call clears it.
    sigma_r(out, nullptr, owed, &flag, R.get(), 'a');
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(get_at_dl_tab(out, 0), 1);
    EXPECT_EQ(static_cast<uint32_t>(get_at_dl_tab(out, 1)), QV_END_OF_LIST);
    sigma_r(out, nullptr, owed, &flag, R.get(), 'c');
    EXPECT_EQ(flag, 0);
    // Set again because the call above cleared it; otherwise the next check could not see next_ur
    // do the same. Here b leads from 0 to the final state 3.
    flag = 1;
    next_ur(out, &flag, owed, 'b', R.get(), nullptr);
    EXPECT_EQ(flag, 0);
    // State 0 is the only one owed and it is not final, so nothing is shared with the final
    // states.
    EXPECT_EQ(is_ut_inter_ft(owed, R.get()), 0);
    flag = 3;
    const int32_t left[] = {1, static_cast<int32_t>(QV_END_OF_LIST)};
    next_sl(out, &flag, left, 'b', R.get(), nullptr);
    EXPECT_EQ(flag, 0);
    // State 0 is in the result although nothing leads to it, so that a left context can begin at
    // any position. State 2 comes from 1 by b; state 3 is absent because 0 was not in the list
    // given.
    EXPECT_EQ(get_at_dl_tab(out, 0), 0);
    EXPECT_EQ(get_at_dl_tab(out, 1), 2);
    free_dl_tab(out);
}

TEST(OblRuleCompile, TraceGoesToStandardErrorOnly)
{
    FsoPtr T = rule_transducer({{"a", "b"}});
    int *flag = set_obl_rule_compile_buff_trace(1);
    EXPECT_EQ(*flag, 1);
    // Both streams are captured, so the test can show that the trace appears on one and leaves the
    // other empty.
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    FsoPtr F(obl_rule_compile(T.get(), nullptr, nullptr));
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    set_obl_rule_compile_buff_trace(0);
    EXPECT_EQ(out, "");
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // trace begins with the header and the first state.
    EXPECT_EQ(err.rfind("*** FUNCTION op_rule_compile_buff ***\n[q,n]: (SL,qT,SR,U_T,U_R)\n[0,2] :({0,},OUT,{}{}{}):\n", 0), 0u)
        << err;
    EXPECT_NE(err.find("- a/b/1 -> 2,"), std::string::npos) << err;
}

}   // namespace
