// Graph specification texts: the scrambled form's positions and numbers, the exact form's
// sequences, optional elements and rules, malformed texts refused, and the substitution
// lookup taking the first matching rule.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvqa/tests/tis_fs_graph_support.h"
#include "qvqa/tis_fs.h"

namespace {

using Words = std::vector<std::vector<std::string>>;
using Numbers = std::vector<std::vector<int32_t>>;

TEST(TisFs, ScrambledPositionsKeepAlternativesAndNumbers)
{
    fsq_parsed p;
    ASSERT_EQ(parse_fsq(&p, "SCRAMBLE[<paris,0>,(<city,0>|<town,0>),<CAPITAL_,1>]"), 1);
    EXPECT_EQ(p.kind, FSQ_SCRAMBLED);
    EXPECT_EQ(p.positions, (Words{{"paris"}, {"city", "town"}, {"CAPITAL_"}}));
    EXPECT_EQ(p.numbers, (Numbers{{0}, {0, 0}, {1}}));
    // Blanks before a number are read; the text may end without "]".
    ASSERT_EQ(parse_fsq(&p, "SCRAMBLE[<a, 12>"), 1);
    EXPECT_EQ(p.numbers, (Numbers{{12}}));
    // A group element whose number is not closed is not counted.
    ASSERT_EQ(parse_fsq(&p, "SCRAMBLE[(<a,1|<b,0>)]"), 1);
    EXPECT_EQ(p.positions, (Words{{"b"}}));
}

TEST(TisFs, MalformedTextsAreRefused)
{
    for (const char *text : {"SCRAMBLE[<paris>]", "SCRAMBLE[<a,0> <b,0>]", "SCRAMBLE[(<a,0>x]", "SCRAMBLE[(<a,0>",
                             "SCRAMBLE[x]", "GRAPH[a]", "", "SCRAMBLE[<"}) {
        fsq_parsed p;
        EXPECT_EQ(parse_fsq(&p, text), 0) << text;
        EXPECT_EQ(p.kind, 0) << text;
        EXPECT_TRUE(p.positions.empty()) << text;
    }
    fsq_parsed p;
    EXPECT_EQ(parse_fsq(&p, nullptr), 0);
}

TEST(TisFs, ExactSequencesOptionalElementsAndRules)
{
    fsq_parsed p;
    ASSERT_EQ(parse_fsq(&p, "EXACT[what/(is,?)/CITY_|CITY_][s/CITY_/LOCATION_]"), 1);
    EXPECT_EQ(p.kind, FSQ_EXACT);
    EXPECT_EQ(p.sequences, (Words{{"what", "is", "CITY_"}, {"CITY_"}}));
    EXPECT_EQ(p.optional, (Numbers{{0, 1, 0}, {0}}));
    EXPECT_EQ(p.weights, (Numbers{{10, 0, 10}, {10}}));
    EXPECT_EQ(p.rules, (Words{{"CITY_", "LOCATION_"}}));

    ASSERT_EQ(parse_fsq(&p, "EXACT[]"), 1);
    EXPECT_TRUE(p.sequences.empty());
    // A rule without "/" after its pattern is dropped; text between rules is skipped;
    // an empty replacement counts.
    ASSERT_EQ(parse_fsq(&p, "EXACT[a][s/foo] x [s/be/is,,was]"), 1);
    EXPECT_EQ(p.rules, (Words{{"be", "is", "", "was"}}));
    EXPECT_EQ(parse_fsq(&p, "FSO[NB_STATES=0;]"), 1);
    EXPECT_EQ(p.kind, FSQ_AUTOMATON);
}

TEST(TisFs, SubstitutionsComeFromTheFirstMatchingRule)
{
    fsq_parsed p;
    ASSERT_EQ(parse_fsq(&p, "EXACT[a][s/<V:be>/is,are,am,were,was][s/<V:be>/be]"), 1);
    std::vector<std::string> out{"stale"};
    EXPECT_EQ(get_substitutions_for_tis_fs(&out, "<V:be>", &p), 5u);
    EXPECT_EQ(out, (std::vector<std::string>{"is", "are", "am", "were", "was"}));
    EXPECT_EQ(get_substitutions_for_tis_fs(&out, "<V:b", &p), 0u);
    EXPECT_TRUE(out.empty());
}

// A record kept by a second user outlives the first release; a release under another owner
// changes nothing; the last one frees the record with its automata (the sanitizers check).
TEST(TisFs, ReleaseFollowsTheUseCountAndOwner)
{
    tis_fs_graph::loaded_index index(true);
    ASSERT_NE(index.qa, nullptr);
    tis_fs *g = init_tis_fs();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->use_count, 0);
    g->text = "EXACT[cat/sat]";
    ASSERT_EQ(expand_tis_fs(g, nullptr, index.qa), 1);
    ASSERT_NE(g->graph, nullptr);
    g->owner = 7;
    g->use_count = 2;
    rm_tis_fs(g, 3);
    EXPECT_EQ(g->use_count, 2);
    rm_tis_fs(g, 7);
    EXPECT_EQ(g->use_count, 1);
    EXPECT_EQ(g->text, "EXACT[cat/sat]");
    rm_tis_fs(g, 7);
    rm_tis_fs(nullptr, 0);
}

}  // namespace
