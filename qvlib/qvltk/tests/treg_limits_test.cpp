// Limits of what one regular expression may cost: expressions come from outside files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvfs/algo/fso_membership.h"
#include "qvfs/core/fso.h"
#include "qvltk/treg.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"

namespace {

std::string nested(uint32_t depth, const char *open, const char *inner, const char *close)
{
    std::string out;
    for (uint32_t k = 0; k < depth; k++)
        out += open;
    out += inner;
    for (uint32_t k = 0; k < depth; k++)
        out += close;
    return out;
}

TEST(TregLimits, NestingDepthReadsGroupsAsTheLanguageDoes)
{
    struct depth_case {
        std::string pattern;
        uint32_t depth;
    };
    const depth_case cases[] = {
        {"abc", 0},
        {"(a)(b)", 1},
        {"((a)|(b(c)))", 3},
        {"\\(\\(a", 0},            // escaped: literal bytes
        {"[((((]a", 0},            // a class body
        {"[\\]((]a", 0},           // an escaped ']' does not end the class
        {"(?$f((o)(x)", 1},        // a path runs to its first ')'
        {"(?:(?:a))", 2},
        {"))((a", 2},              // stray closings open nothing
        {"(((", 3},
    };
    for (const depth_case &c : cases)
        EXPECT_EQ(nesting_depth_treg(c.pattern.c_str()), c.depth) << c.pattern;
}

// Each form nested past the limit is refused at once with the message, and the same form
// at the limit still compiles to the language it means.
TEST(TregLimits, DeepNestingIsRefusedAndTheLimitStillCompiles)
{
    struct form {
        const char *open, *inner, *close;
        std::string word_at_limit;
    };
    const std::string opens(TREG_MAX_NESTING, '\x11'), closes(TREG_MAX_NESTING, '\x12');
    const form forms[] = {
        {"(", "a", ")", opens + "a" + closes},
        {"(?:", "a", ")", "a"},
        {"(?:", "a", ")*", "aa"},
        {"(?:a|", "b", ")", "a"},
    };
    treg_engine *e = init_treg_engine();
    ASSERT_NE(e, nullptr);
    for (const form &f : forms) {
        SCOPED_TRACE(std::string(f.open) + f.inner + f.close);
        {
            qv_test::ErrorRecorder errors;
            const std::string deep = nested(TREG_MAX_NESTING + 1, f.open, f.inner, f.close);
            EXPECT_EQ(regex_to_fso_treg(deep.c_str(), nullptr, nullptr, e), nullptr);
            EXPECT_TRUE(errors.any_contains("Regular expression nested too deeply"));
            EXPECT_EQ(regex_to_fso_treg_insensitive(deep.c_str(), nullptr, nullptr, e), nullptr);
            EXPECT_EQ(regex_to_at_l13_treg(deep.c_str(), nullptr, nullptr, e), nullptr);
        }
        const std::string limit = nested(TREG_MAX_NESTING, f.open, f.inner, f.close);
        fso *a = regex_to_fso_treg(limit.c_str(), nullptr, nullptr, e);
        ASSERT_NE(a, nullptr);
        EXPECT_NE(isin_asword_det_fso(a, f.word_at_limit.c_str()), QV_NONE);
        rm_fsobject(a);
    }
    // The engine goes on after a refusal.
    fso *after = regex_to_fso_treg("x(y)z", nullptr, nullptr, e);
    ASSERT_NE(after, nullptr);
    rm_fsobject(after);
    rm_treg_engine(e, 0);
}

TEST(TregLimits, LongFlatExpressionsAndManyClassParenthesesCompile)
{
    treg_engine *e = init_treg_engine();
    ASSERT_NE(e, nullptr);
    std::string flat, classes;
    for (int k = 0; k < 20000; k++)
        flat += "ab|";
    flat += "c";
    for (uint32_t k = 0; k <= TREG_MAX_NESTING; k++)
        classes += "[(]";
    for (const std::string &p : {flat, classes}) {
        fso *a = regex_to_fso_treg(p.c_str(), nullptr, nullptr, e);
        ASSERT_NE(a, nullptr);
        rm_fsobject(a);
    }
    rm_treg_engine(e, 0);
}

std::string repeated(const std::string &piece, uint32_t times)
{
    std::string out;
    for (uint32_t k = 0; k < times; k++)
        out += piece;
    return out;
}

std::string letters_between(const char *star, uint32_t times)
{
    std::string out;
    for (uint32_t k = 0; k < times; k++)
        out += star + std::string(1, static_cast<char>('a' + k % 26));
    return out + star;
}

// Long runs of stars: where the language plainly is one star, the run compiles to it at
// once; where it is not, the line compiles or is refused as too complex, without a stall.
TEST(TregLimits, RunsOfStarsCompileOrAreRefusedAtOnce)
{
    struct star_case {
        std::string pattern;
        bool must_compile;
        std::vector<std::string> in, out;
    };
    const std::string thirty_a(30, 'a'), many_a(300, 'a');
    const star_case cases[] = {
        {repeated(".*", 1000), true, {"", "any text"}, {}},
        {repeated("[a-z]*", 1000), true, {"", "abc"}, {"ab1"}},
        {repeated("(?:[a-z]|[0-9])*", 500), true, {"a1", ""}, {"a-1"}},
        {repeated("(x)*", 500), true, {"", "\x11x\x12"}, {}},
        {"x" + repeated(".*", 1000) + "y", true, {"xy", "x--y"}, {"x", "y"}},
        {repeated(".*a", 300), false, {many_a, "b" + many_a + "b"}, {thirty_a}},
        {letters_between(".*", 200), false, {}, {"abc"}},
        {repeated("[a-z]*[0-9]*", 500), false, {"a1b2", ""}, {"a-"}},
        {repeated("a*b*", 1000), false, {"abba", ""}, {"abc"}},
    };
    treg_engine *e = init_treg_engine();
    ASSERT_NE(e, nullptr);
    for (const star_case &c : cases) {
        SCOPED_TRACE(c.pattern.substr(0, 40));
        qv_test::ErrorRecorder errors;
        fso *a = regex_to_fso_treg(c.pattern.c_str(), nullptr, nullptr, e);
        if (a == nullptr) {
            EXPECT_FALSE(c.must_compile);
            EXPECT_TRUE(errors.any_contains("Regular expression too complex"));
            continue;
        }
        for (const std::string &word : c.in)
            EXPECT_NE(isin_asword_det_fso(a, word.c_str()), QV_NONE) << word;
        for (const std::string &word : c.out)
            EXPECT_EQ(isin_asword_det_fso(a, word.c_str()), QV_NONE) << word;
        rm_fsobject(a);
    }
    rm_treg_engine(e, 0);
}

// An expression file with a line nested too deeply is refused as any bad line is.
TEST(TregLimits, AnExpressionFileRefusesADeepLine)
{
    qv_test::ScratchDir dir;
    qv_test::ErrorRecorder errors;
    const std::string text = "abc\n" + nested(TREG_MAX_NESTING + 1, "(", "a", ")") + "\nxyz\n";
    EXPECT_EQ(build_regex_fso_treg(dir.write("deep.txt", text).c_str()), nullptr);
    EXPECT_TRUE(errors.any_contains("Regular expression nested too deeply"));
    EXPECT_TRUE(errors.any_contains("regex error: ((("));
}

} // namespace
