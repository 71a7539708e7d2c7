// Several threads share one keyword tagger, each with its own engine and result, and find
// what one thread alone finds.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "qvtcat/tests/etag_test_support.h"

namespace {

using etag_test::tagger_fixture;

// Checks that one tagger can serve four threads at once. The main thread first tags the five texts
// and keeps the lists as expected answers. The workers then tag the same texts through the shared
// tagger, each with its own engine and result, and count the lists that differ. The counts are
// read after the joins.
TEST(EtagThreads, SharedTaggerGivesEachThreadTheSameTerms)
{
    tagger_fixture shared(std::vector<std::pair<std::string, std::string>>{{"CITY", "new york"}});
    const std::vector<std::string> texts = {
        "we saw Paris\nthey left Paris", "the dog saw a dog! trees and a tree", "new york and a house\nDogs bark",
        "Cats sleep\nsee Cats and new york", "can can\nempty house",
    };
    std::vector<tagger_fixture::terms> want;
    for (const std::string &t : texts)
        want.push_back(shared.tags(t));
    // Empty lists on both sides would compare equal and prove nothing.
    ASSERT_FALSE(want[0].empty());

    constexpr int kThreads = 4;
    // One slot per thread, sized before they start: no worker touches another's slot or resizes
    // the vector, so no lock is needed.
    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    for (int k = 0; k < kThreads; k++)
        threads.emplace_back([&, k] {
            etag_engine *engine = init_etag_engine();
            etag_result *result = init_etag_result();
            for (int round = 0; round < 20; round++)
                for (size_t i = 0; i < texts.size(); i++) {
                    // Starting at text k makes different texts overlap in time: k = 3 visits 3, 4,
                    // 0, 1, 2.
                    const size_t at = (i + static_cast<size_t>(k)) % texts.size();
                    const uint32_t n = compute_tags_etag(result, texts[at].c_str(), 10, shared.tagger, engine);
                    tagger_fixture::terms got;
                    for (uint32_t j = 0; j < n; j++)
                        got.emplace_back(get_term_etag_result(result, j), get_score_etag_result(result, j));
                    if (got != want[at])
                        mismatches[k]++;
                }
            free_etag_result(result);
            free_etag_engine(engine);
        });
    for (std::thread &t : threads)
        t.join();
    for (int k = 0; k < kThreads; k++)
        EXPECT_EQ(mismatches[k], 0) << "thread " << k;
}

}  // namespace
