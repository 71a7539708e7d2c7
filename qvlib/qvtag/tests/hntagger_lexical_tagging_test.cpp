// The lexical stage inside the tagging pipeline: compounds with forced tags read by the
// grammatical rules as their equivalent tag, weighted tags added, phrases counted at each
// occurrence, lexical concepts recorded, and the trace of an applied rule.
#include <gtest/gtest.h>

#include <string>

#include "qvtag/tests/hntagger_stage_test_support.h"

using namespace hntagger_stage_test;

namespace {

// Loads small lexical rule files into the fixture's tagger, tags short texts and checks both the
// printed word/tag/root triples and the tables the engine keeps in engine_->internal. Candidate
// weights explain why a tag won, while the compound and concept tables show which word spans
// matched. Those tables describe the latest tag() call only, so they must be read before the next
// text is tagged.
class HntaggerLexicalTagging : public StageTest {};

TEST_F(HntaggerLexicalTagging, ACompoundForcesItsTagsAndIsOneSymbolForTheRules)
{
    // Without the compound, "walk" keeps its first tag.
    ASSERT_EQ(add_rules_hntagger_in(tagger_, file("rules.txt", ":NP/:NN$NN/NN$300\n").c_str(), dir_.path().c_str()), 1);
    EXPECT_EQ(tag("new york walk"), "new/JJ/new york/NN/york walk/VB/walk");
    ASSERT_NE(add_lexical_hntagger(tagger_, file("lexical.txt", "new/york,NNP/NNP:-:NP\n").c_str()), nullptr);
    // The compound covers words 0 and 1 and stands as :NP, so the grammatical rule now sees :NP
    // before "walk" and gives its :NN 300, enough to beat :VB.
    EXPECT_EQ(tag("new york walk"), "new/NNP/new york/NNP/york walk/NN/walk");
    for (uint32_t w = 0; w < 2; w++) {
        // Forcing leaves a single candidate on each word of the compound, so no later weight can
        // bring another tag back.
        EXPECT_EQ(candidate_count(w), 1u);
        EXPECT_EQ(weight_of(w, ":NNP"), HNTAGGER_FORCED_WEIGHT);
    }
    EXPECT_EQ(weight_of(2, ":NN"), 300);
    const hntagger_internal *w = engine_->internal;
    ASSERT_EQ(w->compound_count, 1u);
    // This table is indexed by word: word 0 holds compound number 0, while word 1 lies inside the
    // compound and starts none. The other compound tables are indexed by compound number.
    EXPECT_EQ(get_at_dl_tab(w->compound_at, 0), 0);
    EXPECT_EQ(static_cast<uint32_t>(get_at_dl_tab(w->compound_at, 1)), QV_NONE);
    EXPECT_EQ(get_at_dl_tab(w->compound_symbol, 0), code(":NP"));
    EXPECT_EQ(get_at_dl_tab(w->compound_last, 0), 1);
    // A rule reading the compound's own words cannot see them.
    ASSERT_EQ(add_rules_hntagger_in(tagger_, file("rules2.txt", ":NN/:NN$NN/NN$300\n").c_str(), dir_.path().c_str()),
              1);
    // "walk" is back to :VB, so the rules loaded first no longer act once the second file is
    // added.
    EXPECT_EQ(tag("new york walk"), "new/NNP/new york/NNP/york walk/VB/walk");
    EXPECT_EQ(weight_of(1, ":NNP"), HNTAGGER_FORCED_WEIGHT);
}

TEST_F(HntaggerLexicalTagging, AWeightedTagIsAddedOrRaisedAtEveryOccurrence)
{
    ASSERT_NE(add_lexical_hntagger(tagger_, file("lexical.txt", "dog,VB:30\nwalk,NN:20\nthe/walk,DT/NN:10\n").c_str()),
              nullptr);
    EXPECT_EQ(tag("the dog walk the dog"), "the/DT/the dog/VB/dog walk/NN/walk the/DT/the dog/VB/dog");
    EXPECT_EQ(weight_of(1, ":VB"), 30);   // not among its candidates: added
    EXPECT_EQ(weight_of(1, ":NN"), 0);
    EXPECT_EQ(weight_of(2, ":NN"), 20);   // raised; the later, lower rule does not lower it
    // Each occurrence is one application.
    EXPECT_EQ(match_lexical_rules_hntagger(result_, engine_->internal, tagger_, engine_), 3);
    tag("the walk");
    // Both rules match "walk" here, and the weight is the larger of 20 and 10, not their sum.
    EXPECT_EQ(weight_of(1, ":NN"), 20);
    EXPECT_EQ(weight_of(0, ":DT"), 10);
}

TEST_F(HntaggerLexicalTagging, AConceptOnlyLineRecordsALexicalConceptAndNoRule)
{
    ASSERT_NE(add_lexical_hntagger(tagger_, file("lexical.txt", "york/city,;place\nthe/dog,DT/NN/;animal\n").c_str()),
              nullptr);
    // Only the second line has tags, so it alone counts as a rule, though both lines record a
    // concept.
    EXPECT_EQ(tagger_->lexical->lex_count, 1u);
    EXPECT_NE(code("_place"), static_cast<int32_t>(QV_NONE));
    EXPECT_EQ(tag("york city the dog"), "york/NN/york city/NN/city the/DT/the dog/NN/dog");
    const hntagger_internal *w = engine_->internal;
    ASSERT_EQ(w->lexcon_count, 2u);
    EXPECT_EQ(get_at_dl_tab(w->lexcon_symbol, 0), code("_place"));
    EXPECT_EQ(get_at_dl_tab(w->lexcon_first, 0), 0);
    EXPECT_EQ(get_at_dl_tab(w->lexcon_last, 0), 1);
    // The starting and ending tables count concepts per word, whereas lexcon_by_end lists them:
    // the first concept ending at word 3 is number 1, "the dog".
    EXPECT_EQ(get_at_dl_tab(w->lexcon_starting, 0), 1);
    EXPECT_EQ(get_at_dl_tab(w->lexcon_ending, 1), 1);
    EXPECT_EQ(get_at_dl2_tab(w->lexcon_by_end, 3, 0), 1);
    EXPECT_EQ(get_at_dl_tab(w->lexcon_symbol, 1), code("_animal"));
    // The second line gives tags but no equivalent tag, so it forms no compound.
    EXPECT_EQ(w->compound_count, 0u);
    // Next call: the tables start empty again.
    tag("dog");
    EXPECT_EQ(engine_->internal->lexcon_count, 0u);
}

TEST_F(HntaggerLexicalTagging, WithoutDictionaryOrWhenDisabledNothingIsApplied)
{
    hntagger *bare = init_hntagger();
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(build_hntagger_lexical(file("l.txt", "dog,VB:30\n").c_str(), bare), nullptr);
    EXPECT_EQ(errors.last(), "The dictionary needs to be built before lexical rules");
    // The failed build returned null, so only the bare tagger has to be released here.
    rm_hntagger(bare, 0);
    ASSERT_NE(add_lexical_hntagger(tagger_, file("lexical.txt", "dog,VB:30\n").c_str()), nullptr);
    // The switch is not tied to a tagger, so it must be turned back off or later tests would run
    // without lexical rules. The rule stays loaded meanwhile and applies again without being
    // re-added.
    set_disable_lexical(1);
    EXPECT_EQ(tag("the dog"), "the/DT/the dog/NN/dog");
    set_disable_lexical(0);
    EXPECT_EQ(tag("the dog"), "the/DT/the dog/VB/dog");
}

TEST_F(HntaggerLexicalTagging, TheTraceShowsTheAppliedRule)
{
    ASSERT_NE(add_lexical_hntagger(tagger_, file("lexical.txt", "new/york,NNP/NNP:-:NP\n").c_str()), nullptr);
    const std::string all = traced("new york");
    // The span <0-1> gives the first and last word, both included, which agrees with LEN=2.
    EXPECT_NE(all.find("APPLIED LEXICAL RULES:\n<0-1>:\nLEXICAL RULE 0. WEIGHT=50000. LEN=2\n"
                       "-- EQUIVALENT TAG: << :NP >> --\nOUTPUTS: /:NNP/:NNP\nEND OF APPLIED LEXICAL RULE\n"),
              std::string::npos)
        << all;
    EXPECT_LT(all.find("AFTER MORPHO:"), all.find("AFTER LEXICAL:"));
}

}   // namespace
