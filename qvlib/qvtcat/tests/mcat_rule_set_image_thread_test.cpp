// A relocated rule set is read-only: threads with engines of their own match it at once
// and agree with the loaded rule set.
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "mcat_match_fixture.h"
#include "qvstd/mem_image.h"
#include "qvtcat/tests/mcat_rule_set_image_fixture.h"

namespace {

// Runs one match and turns the result into text that two runs can compare: " r" with the rule's
// internal id, "@" and its weight for each reported rule, then the positions. The text is empty
// when nothing is reported. It is built from m.result straight after the match, so m must not be
// used by another thread meanwhile.
std::string outcome(mcat_test::Matching &m, const mcatrules *rules, const std::string &text, const char *type)
{
    m.match(rules, text, type);
    std::string out;
    for (int32_t i = 0; i < get_nb_rules_mcat_result(m.result); i++)
        out += " r" + std::to_string(get_internal_id_mcat_result(m.result, i)) + "@" +
               std::to_string(m.result->rule_weights[static_cast<size_t>(i)]);
    // A position takes two entries of the array, hence the bound 2 * nb_positions.
    for (int32_t k = 0; k < 2 * m.result->nb_positions; k++)
        out += " " + std::to_string(m.result->positions[static_cast<size_t>(k)]);
    return out;
}

TEST(McatRuleSetImageThreads, FourThreadsMatchOneRelocatedRuleSet)
{
    mcat_image_test::FullRules full;
    uint64_t bytes = 0, built_at = 0;
    std::unique_ptr<mcat_image_test::Pages> image = mcat_image_test::moved_image(full.r, &bytes, &built_at);
    const image_extent extent = image_extent_of(image->at, bytes, built_at, nullptr);
    // moved is declared after image, so it is released while the memory it was relocated in still
    // exists.
    mcat_image_test::Relocated moved(offset_pointers_mcatrules(static_cast<const mcatrules *>(image->at), &extent));
    ASSERT_NE(moved.r, nullptr);
    const std::vector<std::pair<std::string, const char *>> docs = {
        {"John ate an apple and a pear", "txt"},
        {"<doc><title>apple 42 wildcat</title><body>John met a Pear, then a pear.</body></doc>", "xml"},
        {"nothing at all", "txt"},
    };
    // Engines and options are made here: the process-wide set-up is not for racing threads.
    std::vector<std::unique_ptr<mcat_test::Matching>> matchings;
    // Matchings 0 to 3 belong to the threads, one each. Matching 4 computes the expected texts
    // from the loaded rule set.
    for (size_t t = 0; t < 5; t++) {
        matchings.push_back(std::make_unique<mcat_test::Matching>());
        set_compute_weight_mcatrules_context(matchings.back()->options, 4);
        set_match_positions_mcatrules_context(matchings.back()->options, 1);
    }
    std::vector<std::string> expected;
    for (const auto &d : docs)
        expected.push_back(outcome(*matchings[4], full.r, d.first, d.second));
    // Without a match in the first document the comparison below could pass on empty texts alone.
    ASSERT_NE(expected[0], "");
    std::latch start(4);
    // Sized before the threads start: each thread then writes only to its own row got[t], so no
    // lock is needed.
    std::vector<std::vector<std::string>> got(4, std::vector<std::string>(docs.size()));
    std::vector<std::thread> threads;
    for (size_t t = 0; t < 4; t++)
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            for (int round = 0; round < 10; round++)
                for (size_t k = 0; k < docs.size(); k++) {
                    // Threads start at different documents: thread 1 takes 1, 2, 0. The text is
                    // stored under the document's own number, so the rows still line up with
                    // expected.
                    const size_t d = (k + t) % docs.size();
                    got[t][d] = outcome(*matchings[t], moved.r, docs[d].first, docs[d].second);
                }
        });
    for (std::thread &th : threads)
        th.join();
    for (size_t t = 0; t < 4; t++)
        EXPECT_EQ(got[t], expected) << t;
    matchings.clear();
    for (size_t t = 0; t < 5; t++)
        free_mcat();   // one for each set-up made above
}

}  // namespace
