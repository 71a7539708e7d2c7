// One tagger with lexical rules, grammatical rules and concept grammars shared read-only by
// several threads, each tagging and searching concepts with its own engine and result.
#include <gtest/gtest.h>

#include <string>

#include "qvtag/tests/hntagger_stage_test_support.h"
#include "qvtest/qv_thread_test_support.h"

using namespace hntagger_stage_test;

namespace {

// Loads lexical, grammatical and concept rules into the fixture's tagger, then has threads run one
// lambda over it, whose returned strings must agree. Loading has to finish first, since the add
// calls change the tagger that the lambda reads through a const pointer.
class HntaggerStagesInThreads : public StageTest {};

TEST_F(HntaggerStagesInThreads, ThreadsShareTheRuleStagesEachWithItsOwnEngine)
{
    ASSERT_NE(add_lexical_hntagger(tagger_, file("lexical.txt", "new/york,NNP/NNP:-:NP\ndog,VB:30\nyork/city,;place\n")
                                                .c_str()),
              nullptr);
    ASSERT_EQ(add_rules_hntagger_in(tagger_, file("rules.txt", ":DT/:NN$DT/NN$100\n:NP/:NN$NN/NN$300\n").c_str(),
                                    dir_.path().c_str()),
              1);
    ASSERT_NE(add_concept_hntagger(tagger_, file("concepts.txt", ":DT/:JJ/:NN,1\n_place,2\n:NNP/:NNP,3\n").c_str()),
              nullptr);
    const hntagger *shared = tagger_;
    qv_test::expect_same_answer_in_threads([&] {
        hntagger_engine *e = init_hntagger_engine();
        hntagger_result *r = init_hntagger_result(shared);
        std::string answer;
        for (const char *text : {"the walk new york walk", "the big dog york city", "that walk the dog"}) {
            // No separate tagging call is made: this one also leaves the tagged words in r, so it
            // must run before tagged(r) reads them.
            const uint32_t found = match_concept_hntagger(r, text, shared, e, nullptr);
            answer += tagged(r) + " " + std::to_string(found) + "\n";
        }
        // The answer holds copies of the words and tags, so r can go before it is returned.
        rm_hntagger_result(r, 0);
        rm_hntagger_engine(e, 0);
        return answer;
    });
}

}   // namespace
