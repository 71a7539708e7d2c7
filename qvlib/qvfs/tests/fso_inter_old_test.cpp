// The older two-band product and the listings of the product on standard error: which
// moves pair up, epsilon and default letters of the first object, a result that cannot be
// edited (reported, the program goes on), and traces that never leave a file behind.
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvfs/core/fso.h"
#include "qvfs/algo/fso_inter.h"
#include "qvfs/core/props.h"
#include "qvfs/tests/fso_match_test_support.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"

namespace {

using namespace fso_match_test;

// Accepted pairs of a two-band object as "in/out" strings, with the final type.
std::map<std::string, int32_t> pairs_of(fso *f, uint32_t max_length = 5)
{
    std::map<std::string, int32_t> words;
    // Without states there is no state 0 to start the walk from.
    if (f->nb_states == 0)
        return words;
    // The lambda receives itself as self because it cannot name itself while being defined.
    // max_length ends the walk on cycles: longer words are left out, and those of exactly that
    // length still count, since the type is recorded before the depth is tested.
    auto walk = [&](auto &self, uint32_t s, const std::string &in, const std::string &out, uint32_t depth) -> void {
        if (const int32_t type = f->slots.stateType(f, s); type != 0)
            words[in + "/" + out] = type;
        if (depth == max_length)
            return;
        // The moves are gathered first, so the iterator is finished before deeper calls start
        // their own on the same object.
        std::vector<std::pair<std::pair<uint32_t, uint32_t>, uint32_t>> next;
        fso_trans_iterator t(f);
        for (void *x = t.first(s); x != nullptr; x = t.next())
            next.push_back({{f->slots.labelX(f, x, 0), f->slots.labelX(f, x, 1)}, f->slots.arrStateX(f, x)});
        for (const auto &[L, to] : next)
            self(self, to, in + static_cast<char>(L.first), out + static_cast<char>(L.second), depth + 1);
    };
    walk(walk, 0, "", "", 0);
    return words;
}

// A two-band automaton of (input, output) letter pairs along one path each.
FsoPtr transducer(const std::vector<std::pair<std::string, std::string>> &paths, int32_t type = 5)
{
    FsoPtr two(mul_l4_to_fsobject(init_mul_l4(4, 2)));
    for (uint32_t b = 0; b < 2; b++)
        two->slots.setAlph(two.get(), b, get_alp_ascii_alph_o(0));
    // State 0 is the start shared by all paths. Later states belong to one path: "ab" and "ac"
    // take 1, 2 and 3, 4 and leave 0 by two separate a moves.
    two->slots.addState(two.get());
    for (const auto &[in, out] : paths) {
        uint32_t s = 0;
        // Driven by the input string, so the output must be at least as long.
        for (size_t i = 0; i < in.size(); i++) {
            const uint32_t to = two->nb_states;
            two->slots.addState(two.get());
            // The cast to unsigned char keeps a byte above 127 from becoming a huge label where
            // char is signed.
            const uint32_t L[2] = {static_cast<unsigned char>(in[i]), static_cast<unsigned char>(out[i])};
            two->slots.addTrans(two.get(), s, L, to);
            s = to;
        }
        // For an empty pair s is still 0, so the start state itself becomes final.
        two->slots.setStateType(two.get(), s, type);
    }
    return two;
}

// Has the bands and alphabets of transducer() but not even a start state; the product fills it.
FsoPtr empty_two_bands()
{
    FsoPtr f(mul_l4_to_fsobject(init_mul_l4(4, 2)));
    for (uint32_t b = 0; b < 2; b++)
        f->slots.setAlph(f.get(), b, get_alp_ascii_alph_o(0));
    return f;
}

TEST(InterOld, MatchedBandsPairUpAndOutputBandsAreKept)
{
    // Only "ab" is an input of both, so one pair is left, and it carries A's type 4 and not B's 6.
    FsoPtr A = transducer({{"ab", "xy"}, {"ac", "xz"}}, 4), B = transducer({{"ab", "PQ"}, {"ad", "RS"}}, 6);
    FsoPtr C = empty_two_bands();
    // A's output against B's output, matched on both inputs.
    EXPECT_EQ(inter_fso(C.get(), A.get(), B.get(), 0, 1, 0, 1), 1);
    EXPECT_EQ(pairs_of(C.get()), (std::map<std::string, int32_t>{{"xy/PQ", 4}}));
    // Nothing in common: no final pair.
    FsoPtr D = transducer({{"zz", "zz"}});
    // C still holds the previous answer, so the empty listing also shows that old contents are
    // removed.
    EXPECT_EQ(inter_fso(C.get(), A.get(), D.get(), 0, 1, 0, 1), 0);
    EXPECT_TRUE(pairs_of(C.get()).empty());
    // The second band number, 0 here instead of 1, picks the band of A that is kept, so the pair
    // shows A's input "ab" and not its output "xy".
    FsoPtr E(inter_fso_default(A.get(), B.get(), 0, 0, 0, 1));
    ASSERT_NE(E, nullptr);
    EXPECT_EQ(E->type, A->type);
    EXPECT_EQ(pairs_of(E.get()), (std::map<std::string, int32_t>{{"ab/PQ", 4}}));
}

TEST(InterOld, EpsilonMovesTheFirstAloneAndItsDefaultIsSkipped)
{
    FsoPtr A = transducer({{"e", "x"}, {"?", "y"}, {"a", "z"}}, 4);
    props *pa = A->slots.props(A.get());
    pa->epsilon[0] = 'e';
    pa->defaults[0] = '?';
    FsoPtr two = transducer({{"", ""}}, 7);   // accepts the empty word only
    FsoPtr C = empty_two_bands();
    // B cannot read a letter, so the a path finds no partner; A's e move needs none and reaches a
    // final pair with B still in its start state.
    EXPECT_EQ(inter_fso(C.get(), A.get(), two.get(), 0, 1, 0, 1), 1);
    EXPECT_EQ(pairs_of(C.get()), (std::map<std::string, int32_t>{{"e/x", 4}}));
}

TEST(InterOld, ResultThatCannotBeEditedIsReportedAndTheProgramGoesOn)
{
    qv_test::ErrorRecorder errors;
    FsoPtr A = transducer({{"a", "a"}});
    fso *bare = init_fso();   // no slot at all
    // 0 is also the answer for an empty product, so the message is what shows the refusal.
    EXPECT_EQ(inter_fso(bare, A.get(), A.get(), 0, 1, 0, 1), 0);
    EXPECT_EQ(errors.last(), "error inter_fso 0, the result object doesn't have\nall the required functions\n");
    free_fso_record(bare);
}

TEST(InterOld, TracesGoToStandardErrorOnly)
{
    FsoPtr A = word(Rep::AtL13, "ab", 5), B = word(Rep::AtL13, "ab", 6);
    FsoPtr C(empty_of(Rep::AtL13));
    const inter_band map[] = {{0, 0}};
    // The file may exist before the test runs, so only a change counts as a failure.
    const bool had_file = qv_test::exists("aut.out");
    auto listing = [&] {
        testing::internal::CaptureStderr();
        inter_match_1_fso(C.get(), A.get(), B.get(), 0, 0, map, nullptr);
        return testing::internal::GetCapturedStderr();
    };
    // No trace has been switched on yet, so nothing may be printed.
    EXPECT_EQ(listing(), "");
    set_trace_inter_match_1_fso(1);
    EXPECT_EQ(listing(), "** FUNCTION trace_inter_match_1_fso **\n[q,n],(x1,x2)\n[0,3](0,0):- a,->1,\n"
                         "[1,3](1,1):- b,->2,\n[2,3](2,2):\n** END OF FUNCTION **\n");
    // The switch outlasts the call and would add its listing to whatever runs next.
    set_trace_inter_match_1_fso(0);
    props *pa = A->slots.props(A.get());
    // With a default letter in band 0 the same call goes through the variant for defaults, as the
    // heading of its listing shows.
    pa->default_band = 0;
    pa->defaults[0] = '?';
    set_trace_inter_match_1_fso_with_defaults(1);
    const std::string with_defaults = listing();
    // Switched off before the checks, so a failing one cannot leave it on.
    set_trace_inter_match_1_fso_with_defaults(0);
    EXPECT_EQ(with_defaults.rfind("** FUNCTION inter_match_1_fso_with_defaults **\n", 0), 0u);
    EXPECT_NE(with_defaults.find("[1,"), std::string::npos);
    // The closing line is 21 characters and a line break. A listing shorter than 22 would make the
    // position wrap round and substr throw.
    EXPECT_EQ(with_defaults.substr(with_defaults.size() - 22), "** END OF FUNCTION **\n");
    EXPECT_EQ(qv_test::exists("aut.out"), had_file);   // no file in the working directory
}

}   // namespace
