// Tests of simple rule files read rule by rule as small automata.
#include "qvfs/algo/fso_rule_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "qvfs/core/fso.h"
#include "qvfs/core/props.h"
#include "qvfs/tests/qvfs_test_support.h"
#include "qvmemd/mem.h"
#include "qvtest/qv_test_support.h"

namespace {

// Transitions of a path automaton from state 0 as label vectors, and its final state.
struct Path {
    // One entry per transition in state order, each with one letter per band.
    std::vector<std::vector<uint32_t>> labels;
    // Keeps this value if no state is final, which then fails a comparison with any expected path
    // length.
    uint32_t final_state = 100000000;
};

// Flattens the automaton by visiting states in number order. Transitions are not followed but
// checked: each must lead from s to s + 1, so the labels can be read as one path.
Path path_of(fso *f)
{
    Path p;
    const uint32_t dim = f->slots.spaceDim(f);
    std::vector<uint32_t> L(dim);
    fso_trans_iterator it(f);
    for (uint32_t s = 0; s < f->nb_states; s++) {
        // Asks for exactly FSO_FINAL, so a state with another nonzero type is not taken as final.
        if (f->slots.stateType(f, s) == FSO_FINAL)
            p.final_state = s;
        for (void *t = it.first(s); t != nullptr; t = it.next()) {
            f->slots.labelsX(f, L.data(), it.get());
            EXPECT_EQ(f->slots.arrStateX(f, it.get()), s + 1);
            p.labels.push_back(L);
        }
    }
    return p;
}

std::vector<std::vector<uint32_t>> letters_of(const std::string &word)
{
    std::vector<std::vector<uint32_t>> all;
    // The cast keeps bytes above 127 in the range 128 to 255; a signed char would otherwise widen
    // to a huge number.
    for (char c : word)
        all.push_back({static_cast<uint8_t>(c)});
    return all;
}

// Members are initialised in declaration order, so in must stay before rs, which is built from it.
struct Reader {
    FILE *in;
    LOC_RS *rs;
    explicit Reader(const std::string &text) : in(qv_test::stream_of(text)), rs(simple_file_to_LOC_RS(in)) {}
    ~Reader()
    {
        // The rules are freed through a function pointer held in rs, so this has to come before rs
        // itself is freed. The stream is closed last.
        rs->free_rules(rs);
        qv_free(rs);
        p_fclose(in);
    }
    // Returns 1 when a line was handled, even if it gave no rule automaton, and 0 at the end of
    // the file. The tests do not free the automata they receive.
    int next(fso **rule, fso **left, fso **right) { return rs->next_rule(rs, rule, left, right); }
};

// Letters are paired by position and the shorter side is filled with epsilon, letter 0. For ab ->
// xyz that gives a:x, b:y, 0:z, so the final state is 3, the longer length.
TEST(SimpleRuleFile, RulePathsPairLettersAndPadWithEpsilon)
{
    Reader r("ab -> xyz\nabc -> x\n");
    fso *rule = nullptr, *left = nullptr, *right = nullptr;
    ASSERT_EQ(r.next(&rule, &left, &right), 1);
    ASSERT_NE(rule, nullptr);
    EXPECT_EQ(left, nullptr);
    EXPECT_EQ(right, nullptr);
    EXPECT_EQ(rule->slots.spaceDim(rule), 2u);
    EXPECT_EQ(rule->slots.props(rule)->epsilon[0], 0u);
    Path p = path_of(rule);
    EXPECT_EQ(p.labels, (std::vector<std::vector<uint32_t>>{{'a', 'x'}, {'b', 'y'}, {0, 'z'}}));
    EXPECT_EQ(p.final_state, 3u);
    ASSERT_EQ(r.next(&rule, &left, &right), 1);
    p = path_of(rule);
    EXPECT_EQ(p.labels, (std::vector<std::vector<uint32_t>>{{'a', 'x'}, {'b', 0}, {'c', 0}}));
    EXPECT_EQ(p.final_state, 3u);
    // Kept only to compare the pointer: at the end of the file next must leave the caller's
    // variables untouched.
    fso *kept = rule;
    EXPECT_EQ(r.next(&rule, &left, &right), 0);
    EXPECT_EQ(rule, kept);
}

// An expected context is given as plain text, one letter per transition; null means that the
// reader must hand out a null pointer, not an empty automaton.
struct ContextCase {
    const char *line;
    const char *left;    // null: no left context
    const char *right;
};

class SimpleRuleFileContexts : public ::testing::TestWithParam<ContextCase> {};

TEST_P(SimpleRuleFileContexts, EachPresentContextIsItsOwnPath)
{
    const ContextCase &c = GetParam();
    Reader r(c.line);
    fso *rule = nullptr, *left = nullptr, *right = nullptr;
    ASSERT_EQ(r.next(&rule, &left, &right), 1);
    ASSERT_NE(rule, nullptr);
    for (auto [got, want] : {std::pair{left, c.left}, std::pair{right, c.right}}) {
        if (want == nullptr) {
            EXPECT_EQ(got, nullptr);
            continue;
        }
        ASSERT_NE(got, nullptr);
        const Path p = path_of(got);
        EXPECT_EQ(p.labels, letters_of(want));
        // A path over n letters ends in state n, so cc ends in state 2.
        EXPECT_EQ(p.final_state, std::string(want).size());
    }
}

// The lines also cover a context without an underscore, which counts as the left one, runs of
// blanks, a last line without a newline, and a carriage return that must not become a letter.
INSTANTIATE_TEST_SUITE_P(Lines, SimpleRuleFileContexts,
                         ::testing::Values(ContextCase{"a -> b / c _ d\n", "c", "d"}, ContextCase{"a -> b / _ d\n", nullptr, "d"},
                                           ContextCase{"a -> b / c\n", "c", nullptr},
                                           ContextCase{"a -> b   /   cc   _   dd", "cc", "dd"},
                                           ContextCase{"a -> b\r\n", nullptr, nullptr}));

TEST(SimpleRuleFile, ConsecutiveRulesHandOutOnlyTheirOwnContexts)
{
    // The two ~ lines are passed over without a return value of their own and without a message:
    // the first call already yields the third line.
    Reader r("~t skipped\n~a skipped too\na -> b / cc _\na -> b / d _ e\n");
    fso *rule = nullptr, *left = nullptr, *right = nullptr;
    testing::internal::CaptureStderr();
    ASSERT_EQ(r.next(&rule, &left, &right), 1);
    EXPECT_EQ(path_of(left).labels, letters_of("cc"));
    // The first rule has no right context and the second has both, so a context carried over from
    // one rule to the next would show here.
    EXPECT_EQ(right, nullptr);
    ASSERT_EQ(r.next(&rule, &left, &right), 1);
    EXPECT_EQ(path_of(left).labels, letters_of("d"));
    EXPECT_EQ(path_of(right).labels, letters_of("e"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(SimpleRuleFile, FirstRuleSettlesTheWeightMode)
{
    {
        // The weight becomes a third band on the rule's first transition. The second rule has no
        // weight but keeps three bands with 0 there, because the first rule made the file
        // weighted.
        Reader r("a -> b W 3\nab -> c\n");
        fso *rule = nullptr, *left = nullptr, *right = nullptr;
        ASSERT_EQ(r.next(&rule, &left, &right), 1);
        EXPECT_EQ(weight_mode_simple_file(r.rs), SF_WEIGHTED);
        ASSERT_EQ(rule->slots.spaceDim(rule), 3u);
        EXPECT_EQ(path_of(rule).labels, (std::vector<std::vector<uint32_t>>{{'a', 'b', 3}}));
        ASSERT_EQ(r.next(&rule, &left, &right), 1);
        EXPECT_EQ(path_of(rule).labels, (std::vector<std::vector<uint32_t>>{{'a', 'c', 0}, {'b', 0, 0}}));
    }
    {
        // The reverse order: the first rule has no weight, so the later W 4 is reported and
        // dropped, and its rule is still read with two bands.
        Reader r("a -> b\nb -> c W 4\n");
        fso *rule = nullptr, *left = nullptr, *right = nullptr;
        testing::internal::CaptureStderr();
        ASSERT_EQ(r.next(&rule, &left, &right), 1);
        ASSERT_EQ(r.next(&rule, &left, &right), 1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Not allowed to have weight on line b -> c W 4.\n");
        EXPECT_EQ(weight_mode_simple_file(r.rs), SF_WEIGHT_NONE);
        EXPECT_EQ(rule->slots.spaceDim(rule), 2u);
    }
    {
        // "W" without a number: the file is weighted, its rule automaton is not.
        Reader r("a -> b Wx\n");
        fso *rule = nullptr, *left = nullptr, *right = nullptr;
        ASSERT_EQ(r.next(&rule, &left, &right), 1);
        EXPECT_EQ(weight_mode_simple_file(r.rs), SF_WEIGHTED);
        EXPECT_EQ(rule->slots.spaceDim(rule), 2u);
    }
}

TEST(SimpleRuleFile, FormatFaultsAreReportedAndReadingGoesOn)
{
    // A missing arrow is reported but a:b is still built. The ~x line returns 1 with a null rule,
    // so callers must test the pointer as well as the result. The ~m context is reported and then
    // read as the two letters ~ and m.
    Reader r("a b\n~x unsupported\na -> b / ~m _\n");
    fso *rule = nullptr, *left = nullptr, *right = nullptr;
    testing::internal::CaptureStderr();
    ASSERT_EQ(r.next(&rule, &left, &right), 1);
    ASSERT_NE(rule, nullptr);
    EXPECT_EQ(path_of(rule).labels, (std::vector<std::vector<uint32_t>>{{'a', 'b'}}));
    ASSERT_EQ(r.next(&rule, &left, &right), 1);
    EXPECT_EQ(rule, nullptr);
    ASSERT_EQ(r.next(&rule, &left, &right), 1);
    EXPECT_EQ(path_of(left).labels, letters_of("~m"));
    // Ends the capture, so it comes after the last read. The messages are searched for and not
    // compared whole, as other text may surround them.
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("WRONG FORMAT : line a b\nWRONG FORMAT : line a b\n"), std::string::npos) << err;
    EXPECT_NE(err.find("TODO fsobject_loc_compile_simple,"), std::string::npos) << err;
    EXPECT_NE(err.find("TODO MACRO NOT IMPLEMENTED IN fsobject_loc_compile_simple "), std::string::npos) << err;
}

// Tokens longer than the fixed buffers a line was once cut into are read whole and in one
// piece: the line is one rule and its tokens overrun nothing.
TEST(SimpleRuleFile, LongLinesAreOneRule)
{
    // The rule has 1501 states, one more than the longer side, and each context 1001. The short
    // second rule shows that no rest of the long line was taken for a rule of its own.
    const std::string in(1500, 'a'), out(1400, 'b'), ctx(1000, 'c');
    Reader r(in + " -> " + out + " / " + ctx + " _ " + ctx + "\nx -> y\n");
    fso *rule = nullptr, *left = nullptr, *right = nullptr;
    ASSERT_EQ(r.next(&rule, &left, &right), 1);
    EXPECT_EQ(rule->nb_states, 1501u);
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    EXPECT_EQ(left->nb_states, 1001u);
    EXPECT_EQ(right->nb_states, 1001u);
    ASSERT_EQ(r.next(&rule, &left, &right), 1);
    EXPECT_EQ(path_of(rule).labels, (std::vector<std::vector<uint32_t>>{{'x', 'y'}}));
    EXPECT_EQ(r.next(&rule, &left, &right), 0);
}

// The blank after ~a matters: ~ax is an ordinary line of type 2, as is the empty line.
TEST(SimpleRuleFile, LineTypes)
{
    EXPECT_EQ(sf_line_type("~t x"), 0);
    EXPECT_EQ(sf_line_type("~a x"), 1);
    EXPECT_EQ(sf_line_type("~ax"), 2);
    EXPECT_EQ(sf_line_type(""), 2);
}

}   // namespace
