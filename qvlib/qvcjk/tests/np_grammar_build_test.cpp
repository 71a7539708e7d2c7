// The noun-phrase grammar built from an expressions file: groups that match both ways,
// long files minimised on the way, and files that cannot be read or compiled.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvcjk/np_expressions.h"
#include "qvfs/algo/fso_match.h"
#include "qvfs/core/fso.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"

namespace {

// The longest match from offset 0 of text, as its length, or -1 without one.
int longest_at_start(fso *grammar, const char *text)
{
    // The pairs lie flat: entry 2k is a match's start and 2k+1 its last byte, inclusive, hence the
    // + 1. " N V " ends at byte 4 and gives 5. Matches starting later in the text are ignored.
    dl_tab *pairs = init_dl_tab(16);
    const uint32_t n = match_string_fso(pairs, text, grammar, MATCH_LONGEST);
    int length = -1;
    for (uint32_t k = 0; k < n; k++)
        if (get_at_dl_tab(pairs, 2 * k) == 0)
            length = static_cast<int>(get_at_dl_tab(pairs, 2 * k + 1)) + 1;
    free_dl_tab(pairs);
    return length;
}

TEST(NpGrammarBuildTest, GroupsMatchEveryWayRound)
{
    qv_test::ScratchDir dir;
    // The blank line between the two expressions is skipped, while the spaces around the first
    // belong to it: " N " counts 3 bytes, both spaces included.
    fso *g = build_np_grammar(dir.write("np.txt", " N( V)? \n\nx(ab)*y\n").c_str());
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->type, FSO_AT_DIR_13);
    struct row {
        const char *text;
        int length;
    };
    // In " N X " the optional group is left out and the match stops at the second space, so 3.
    // "xab" has no closing y and " V " no N, so neither matches.
    for (const row &r : std::vector<row>{{" N ", 3}, {" N V ", 5}, {" N X ", 3}, {"xy", 2}, {"xababy", 6}, {"xaby", 4},
                                         {"xab", -1}, {" V ", -1}}) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(longest_at_start(g, r.text), r.length);
    }
    rm_fsobject(g);
}

TEST(NpGrammarBuildTest, GroupRewritingKeepsEscapesAndClasses)
{
    std::string out;
    struct row {
        const char *in, *want;
    };
    // Only a bare opening bracket that starts a group is rewritten. In the fifth row the escaped ]
    // does not close the class, so the brackets after it stay literal and only (c) changes. The
    // last row ends in a lone backslash, which is copied.
    for (const row &r : std::vector<row>{{"a(b)", "a(?:b)"},
                                         {"(?:b)", "(?:b)"},
                                         {"\\(b\\)", "\\(b\\)"},
                                         {"[(]x", "[(]x"},
                                         {"[\\]()](c)", "[\\]()](?:c)"},
                                         {"((a)|b)", "(?:(?:a)|b)"},
                                         {"tail\\", "tail\\"}}) {
        // One string serves every row, so each call has to replace what the row before left in it.
        noncapturing_groups_np(out, r.in);
        EXPECT_EQ(out, r.want) << r.in;
    }
}

TEST(NpGrammarBuildTest, ManyExpressionsAreUnitedThroughTheMinimisations)
{
    qv_test::ScratchDir dir;
    std::string lines;
    for (int i = 0; i < 250; i++)
        lines += " T" + std::to_string(i) + "( N)* \n";
    // The expressions run from T0 to T249, so " T250 " below is the first number past the end, and
    // its prefix " T25" must not match either.
    fso *g = build_np_grammar(dir.write("np.txt", lines).c_str());
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(longest_at_start(g, " T0 "), 4);
    EXPECT_EQ(longest_at_start(g, " T100 N N "), 10);
    EXPECT_EQ(longest_at_start(g, " T101 N "), 8);
    EXPECT_EQ(longest_at_start(g, " T249 "), 6);
    EXPECT_EQ(longest_at_start(g, " T250 "), -1);
    rm_fsobject(g);
}

TEST(NpGrammarBuildTest, AFileWithoutExpressionsMatchesNothing)
{
    qv_test::ScratchDir dir;
    // Blank lines alone still give a grammar object; null is kept for files that fail.
    fso *g = build_np_grammar(dir.write("np.txt", "\n\n").c_str());
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(longest_at_start(g, " N "), -1);
    rm_fsobject(g);
}

TEST(NpGrammarBuildTest, UnreadableOrBadFilesAreRefused)
{
    qv_test::ScratchDir dir;
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(build_np_grammar(dir.at("missing.txt").c_str()), nullptr);
    EXPECT_TRUE(errors.any_starts_with("Unable to open the noun-phrase expressions"));
    EXPECT_EQ(build_np_grammar(nullptr), nullptr);
    // The first line is valid and the second leaves its group open: one bad line refuses the whole
    // file. The message quotes that line as written, leading space included.
    EXPECT_EQ(build_np_grammar(dir.write("np.txt", " N \n (N \n").c_str()), nullptr);
    EXPECT_EQ(errors.last(), "regex error:  (N ");
}

TEST(NpGrammarBuildTest, RefusedAllocationsGiveNoGrammarOrAWholeOne)
{
    qv_test::ScratchDir dir;
    const std::string path = dir.write("np.txt", " N( V)? \n A N \n");
    // Compiling builds the expression language first, thousands of requests: every request
    // of the first hundred is refused in turn, then a spread of the later ones.
    uint64_t n = 1;
    // The step is 1 up to 100 and then an eighth of n: 100, 112, 126 and so on.
    for (; n < 20000; n += n < 100 ? 1 : n / 8) {
        bool failed = false;
        fso *g = nullptr;
        {
            qv_test::ErrorRecorder errors;
            qv_test::FailNthAllocation fail(n);
            g = build_np_grammar(path.c_str());
            failed = fail.failed();
        }
        // A refused request may still end in a grammar, but then it has to match like a complete
        // one.
        if (g != nullptr) {
            EXPECT_EQ(longest_at_start(g, " N V "), 5);   // a grammar handed out is whole
            rm_fsobject(g);
        }
        if (!failed)
            break;
    }
    // More than 20 requests shows that the build really was interrupted; staying below 20000 shows
    // that the loop ended on a run without a refusal.
    EXPECT_GT(n, 20u);
    EXPECT_LT(n, 20000u);
}

}   // namespace
