// Tests of the compiler of optional context rules.
#include "qvfs/algo/fso_loc_rule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <tuple>
#include <string>
#include <vector>

#include "qvfs/core/fso.h"
#include "qvfs/core/props.h"
#include "qvfs/tests/loc_rule_test_support.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"

using namespace loc_rule_test;

namespace {

// Compiles small rewriting rules into three-band automata (input, output, mark) and checks them
// from two sides. One side is structural: state types, and transitions read through the slots into
// sorted lists. The other is behavioural: the set of outputs for a text, held against a
// hand-written set or the brute-force reference. Most tests call op_rule_compile; two drive the
// buffer entry, where the caller supplies the result automaton and the work context and must free
// both.
struct Trans {
    uint32_t in, out, mark, target;
    bool operator<(const Trans &o) const
    {
        return std::tie(in, out, mark, target) < std::tie(o.in, o.out, o.mark, o.target);
    }
    bool operator==(const Trans &) const = default;
};

// The iterator gives transitions in the order the automaton stores them, so the list is sorted
// before it is returned, and an expected list must be sorted the same way before comparing. L has
// room for three labels, so f may have no more than three bands.
std::vector<Trans> transitions(fso *f, uint32_t s)
{
    std::vector<Trans> all;
    uint32_t L[3];
    fso_trans_iterator it(f);
    for (void *t = it.first(s); t != nullptr; t = it.next()) {
        f->slots.labelsX(f, L, it.get());
        all.push_back({L[0], L[1], L[2], f->slots.arrStateX(f, it.get())});
    }
    std::sort(all.begin(), all.end());
    return all;
}

TEST(OpRuleCompile, OneLetterRuleWithoutContextsCopiesOrRewritesEveryOccurrence)
{
    FsoPtr T = rule_transducer({{"a", "b"}});
    FsoPtr F(op_rule_compile(T.get(), nullptr, nullptr));
    ASSERT_NE(F, nullptr);
    ASSERT_EQ(F->slots.spaceDim(F.get()), 3u);
    const props *p = F->slots.props(F.get());
    // d stands for every letter the rule does not name. It must differ from 'a' and 'b', or the
    // copying transition on d would be confused with those on the rule's own letters. In "cac"
    // both c's are read through d.
    const uint32_t d = p->defaults[0];
    EXPECT_EQ(p->default_band, 0u);
    EXPECT_NE(d, uint32_t{'a'});
    EXPECT_NE(d, uint32_t{'b'});
    ASSERT_EQ(F->nb_states, 2u);
    // Mark '1' goes with the rewriting a:b, which leads to state 1; mark 0 goes with the copies,
    // which lead to state 0. With no context to wait for, both states offer the same choices and
    // both are final.
    std::vector<Trans> both{{'a', 'b', '1', 1}, {'a', 'a', 0, 0}, {d, d, 0, 0}};
    std::sort(both.begin(), both.end());
    for (uint32_t s = 0; s < 2; s++) {
        EXPECT_EQ(F->slots.stateType(F.get(), s), FSO_FINAL);
        EXPECT_EQ(transitions(F.get(), s), both) << "state " << s;
    }
    EXPECT_EQ(outputs(F.get(), "cac"), (std::set<std::string>{"cac", "cbc"}));
    // Each a is copied or rewritten independently, so two of them give 2 * 2 = 4 outputs.
    EXPECT_EQ(outputs(F.get(), "aa"), (std::set<std::string>{"aa", "ab", "ba", "bb"}));
}

TEST(OpRuleCompile, ContextsHoldOnTheInputAroundTheStretch)
{
    FsoPtr T = rule_transducer({{"a", "b"}});
    const words c{"c"};
    FsoPtr left = context(&c);
    FsoPtr F(op_rule_compile(T.get(), left.get(), nullptr));
    // The first a has nothing before it, so only the a after c may become b. With c as the right
    // context it is the other way round, and only the first a may change.
    EXPECT_EQ(outputs(F.get(), "aca"), (std::set<std::string>{"aca", "acb"}));

    FsoPtr right = context(&c);
    FsoPtr G(op_rule_compile(T.get(), nullptr, right.get()));
    EXPECT_EQ(outputs(G.get(), "aca"), (std::set<std::string>{"aca", "bca"}));
    // The state where the rewriting ended owes the right context: not final, only c leaves it.
    uint32_t after = QV_NONE;
    for (const Trans &t : transitions(G.get(), 0))
        if (t.mark == '1')
            after = t.target;
    ASSERT_NE(after, QV_NONE);
    // A text ending here, such as "a" rewritten to b, would lack the c that has to follow, so this
    // state must not accept.
    EXPECT_EQ(G->slots.stateType(G.get(), after), 0);
    const std::vector<Trans> owed = transitions(G.get(), after);
    ASSERT_EQ(owed.size(), 1u);
    EXPECT_EQ(owed[0].in, uint32_t{'c'});
    EXPECT_EQ(G->slots.stateType(G.get(), owed[0].target), FSO_FINAL);
}

// A transducer state that is final and goes on both ends a rewriting and continues it; the
// letter it continues on must still be copyable once the rewriting has ended.
TEST(OpRuleCompile, FinalTransducerStateWithTransitionsBothEndsAndContinues)
{
    // 0 -a:x-> 1 (final) -b:y-> 2 (final): after "a" is rewritten, b may be copied.
    FsoPtr T = rule_transducer({{"a", "x"}, {"ab", "xy"}});
    FsoPtr F(op_rule_compile(T.get(), nullptr, nullptr));
    // Copying both letters gives ab, ending the rewriting after a gives xb, and continuing it
    // gives xy. "ay" is absent because y is written only as a continuation of x.
    EXPECT_EQ(outputs(F.get(), "ab"), (std::set<std::string>{"ab", "xb", "xy"}));
    EXPECT_EQ(outputs(F.get(), "abb"), (std::set<std::string>{"abb", "xbb", "xyb"}));
}

// Every text up to length 5 has through the compiled rule exactly the outputs of the
// brute-force rewriter, for random small rules over two and three letters.
TEST(OpRuleCompile, AgreesWithTheBruteForceRewriter)
{
    // The fixed seed makes the generator's sequence repeat from run to run. Both alphabets draw
    // from the same generator, so changing the number of rounds for "ab" also changes the rules
    // tried for "abc".
    std::mt19937 gen(1503);
    for (const std::string letters : {"ab", "abc"}) {
        // Three letters already give 81 texts of length 4, against 32 texts of length 5 over two
        // letters, so the larger alphabet stops one letter earlier.
        const std::vector<std::string> all = texts(letters, letters.size() == 2 ? 5 : 4);
        for (int round = 0; round < 150; round++) {
            const random_rule r = make_random_rule(gen, letters);
            FsoPtr T = rule_transducer(r.rule);
            FsoPtr L = context(r.l(), r.apart), R = context(r.r(), r.apart);
            FsoPtr F(op_rule_compile(T.get(), L.get(), R.get()));
            ASSERT_NE(F, nullptr);
            for (const std::string &w : all)
                ASSERT_EQ(outputs(F.get(), w), reference(r.rule, r.l(), r.r(), w, false))
                    << "rule " << r.describe() << " text '" << w << "'";
        }
    }
}

TEST(OpRuleCompile, ContextsOfMoreThanOneBandAreRefused)
{
    FsoPtr T = rule_transducer({{"a", "b"}});
    qv_test::ErrorRecorder errors;
    // T itself serves as the faulty context because it has two bands, input and output, while a
    // context is a one-band automaton. Each side has its own message, so one recorder can tell the
    // two refusals apart.
    EXPECT_EQ(op_rule_compile(T.get(), T.get(), nullptr), nullptr);
    EXPECT_TRUE(errors.any_contains("the dimension of the input first automaton should be 1 and not 2"));
    EXPECT_EQ(op_rule_compile(T.get(), nullptr, T.get()), nullptr);
    EXPECT_TRUE(errors.any_contains("the dimension of the second input automaton should be 1 and not 2"));
}

TEST(OpRuleCompile, MissingWorkContextIsReportedAndBuildsNothing)
{
    FsoPtr T = rule_transducer({{"a", "b"}});
    FsoPtr F(add_band_for_loc_rule_fso(T.get()));
    qv_test::ErrorRecorder errors;
    // This entry returns nothing, so the refusal shows only in the reported error and in F still
    // having no states.
    op_rule_compile_buff(F.get(), T.get(), nullptr, nullptr, nullptr);
    EXPECT_TRUE(errors.any_contains("One of the argument is not defined"));
    EXPECT_EQ(F->nb_states, 0u);
}

TEST(OpRuleCompile, ContextServesSeveralRulesAndMarkBandComesOff)
{
    FsoPtr T = rule_transducer({{"ab", "c"}});
    struct op_rule_compile *context = init_op_rule_compile(T.get(), 1);
    ASSERT_NE(context, nullptr);
    FsoPtr F(add_band_for_loc_rule_fso(T.get()));
    const words b{"b"};
    // The qualified name is needed because the local variable context hides the helper function of
    // that name.
    FsoPtr R = loc_rule_test::context(&b);
    // The second pass compiles into the same F with the same work context, so anything left over
    // from the first would show up in the outputs. In "abb" the ab is followed by the b that R
    // asks for, hence "cb".
    for (int i = 0; i < 2; i++) {
        op_rule_compile_buff(F.get(), T.get(), nullptr, R.get(), context);
        EXPECT_EQ(outputs(F.get(), "abb"), (std::set<std::string>{"abb", "cb"}));
    }
    free_op_rule_compile(context);
    FsoPtr P(loc_rule_rm_mark_band_fso(F.get()));
    ASSERT_NE(P, nullptr);
    EXPECT_EQ(P->slots.spaceDim(P.get()), 2u);
    EXPECT_EQ(P->nb_states, F->nb_states);
}

TEST(OpRuleCompile, TraceGoesToStandardErrorOnly)
{
    FsoPtr T = rule_transducer({{"a", "b"}});
    set_op_rule_compile_buff_trace(1);
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    FsoPtr F(op_rule_compile(T.get(), nullptr, nullptr));
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    // The trace switch is set apart from any automaton or context, so it is turned off before the
    // checks and does not carry over into later compilations.
    set_op_rule_compile_buff_trace(0);
    EXPECT_EQ(out, "");
    // rfind with start position 0 can match only at the very beginning, so this tests that the
    // trace starts with the given text.
    EXPECT_EQ(err.rfind("*** FUNCTION op_rule_compile_buff ***\n[q,n]: (SL,qT,SR)\n[0,1] : ( {0,},OUT,{} )\nTRANS:", 0), 0u) << err;
    EXPECT_NE(err.find("- a/b -> 1,"), std::string::npos) << err;
    EXPECT_NE(err.find("*** END OF FUNCTION ***\n"), std::string::npos);
    // Off again: a later compilation is silent.
    testing::internal::CaptureStderr();
    FsoPtr G(op_rule_compile(T.get(), nullptr, nullptr));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}   // namespace
