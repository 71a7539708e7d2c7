// The matchers share one tagger between threads, each thread with its own engine.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "qvtag/htagger/htagger_patterns.h"
#include "qvtag/tests/htagger_patterns_test_support.h"

namespace {

using htagger_patterns_test::make_grammar;
using htagger_patterns_test::make_rules;
using htagger_patterns_test::match;

// Checks that matching leaves the shared tagger usable by two threads at once. One run on the main
// thread gives the expected matches; then two threads repeat the sentence 20 times, each writing
// to its own engine and its own slot of the result list. Kinds, tagger and engines are set up
// before a thread starts.
TEST(HtaggerPatternsThreadTest, EnginesOfTwoThreadsMatchAlike)
{
    htagger_patterns_test::register_kinds();
    htagger_patterns_test::pattern_tagger p(
        make_grammar({0, 0, 1}, {{0, ":DT", 1}, {1, ":N", 2}, {1, ":NN", 2}}), make_rules({{"DT/NN", 6}}),
        "new/york,NP:-:corvaneN\n");
    // The 3 are the grammatical matches alone: "the dog", "the new york" and "the Dog". The
    // expected list also holds the lexical match of "new york", placed before them.
    const std::string text = "the dog saw the new york the Dog Paris 1,000 can";
    ASSERT_EQ(p.run(text), 3u);
    const std::vector<match> expect = p.matches();
    std::vector<std::vector<match>> seen(2);
    std::vector<htagger_engine *> engines = {htagger_patterns_test::make_engine(p.tagger),
                                             htagger_patterns_test::make_engine(p.tagger)};
    std::vector<std::thread> threads;
    for (size_t t = 0; t < 2; t++)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; round++) {
                htagger_patterns_test::run_sentence(p.tagger, engines[t], text);
                seen[t] = htagger_patterns_test::matches_of(engines[t]->matches);
                // Stopping here keeps the differing list in the slot for the check after the join.
                if (seen[t] != expect)
                    return;
            }
        });
    for (std::thread &t : threads)
        t.join();
    for (size_t t = 0; t < 2; t++) {
        EXPECT_EQ(seen[t], expect) << t;
        htagger_patterns_test::free_engine(engines[t]);
    }
}

}  // namespace
