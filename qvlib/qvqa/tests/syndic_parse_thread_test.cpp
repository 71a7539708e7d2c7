// Threads parse questions over one shared synonym dictionary, each with its own engine and
// result: every thread gets what one thread alone gets, and the shared alphabet never grows.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "qvqa/syndic/syndic_result.h"
#include "qvqa/tests/syndic_test_support.h"
#include "zade/alph_o.h"

namespace {

// Per question: the entry matched, the key and canonical parses and the equivalents.
std::vector<std::string> answers(const syndic *dic, const std::vector<std::string> &questions)
{
    // One engine and one result serve all thirty parses of a call, so anything a question left
    // behind in them could show in the answers to the next.
    syndic_test::worker w;
    std::vector<std::string> out;
    for (int round = 0; round < 5; round++) {
        // Just the last round is returned, after the engine and result have been through four
        // earlier ones.
        out.clear();
        for (const std::string &q : questions) {
            const int found = w.parse(q.c_str(), dic);
            std::string a = std::to_string(found) + ":" + std::to_string(w.result->entry_number);
            a += w.key(dic) + w.can(dic);
            // Also called when the parse found no entry, so the unmatched questions go through
            // this path too.
            generate_equic_syndic(w.result, dic, 1, w.engine);
            for (int32_t k = 0; k < nb_equi_parses_syndic_result(w.result); k++)
                a += syndic_test::shown(w.result->equivalents.parses[k].get(), dic, w.engine);
            out.push_back(a);
        }
    }
    return out;
}

// The answers of a single-threaded run are the reference; four threads then repeat it over the
// same dictionary and must give equal strings.
TEST(SyndicParseThreads, SharedDictionaryGivesEveryThreadTheSameAnswers)
{
    syndic_test::dictionary fx({{"COUNTRY", "france"}, {"LOC", "paris"}, {"PERSON", "obama"}},
                               {"who1 is2 president3 of4 COUNTRY5;COUNTRY5 president3;Q;T;[T:AFF]",
                                "name the president1 of COUNTRY2;COUNTRY2 president1;Q;T;[T:AFF]",
                                "where1 is2 LOC3;LOC3 is2 located;Q;T;[T:AFF]",
                                "where1 was2 PERSON3 born;PERSON3 was2 born in;Q;T;"},
                               {"the", "in"});
    ASSERT_NE(fx.dic, nullptr);
    const std::vector<std::string> questions = {
        "who is president of france", "where is paris", "where was obama born",
        "who is the unknown president of nowhere", "where is atlantis", "name the president of france"};
    // Taken before the reference run, so the last check covers words added by that run as well as
    // by the threads.
    const uint32_t size = nbStrings_alph_o(fx.dic->words);
    const std::vector<std::string> alone = answers(fx.dic, questions);
    ASSERT_EQ(alone.size(), questions.size());
    // A search from the end limited to position 0 tests for a prefix: "1:0" is a match on entry 0,
    // "0:-1" a question without a match.
    EXPECT_EQ(alone[0].rfind("1:0", 0), 0u) << alone[0];
    EXPECT_EQ(alone[3].rfind("0:-1", 0), 0u) << alone[3];

    std::vector<std::vector<std::string>> got(4);
    std::vector<std::thread> threads;
    // Each thread assigns to its own element; got has its full size already, and the dictionary
    // and questions outlive the joins.
    for (auto &g : got)
        threads.emplace_back([&g, &fx, &questions] { g = answers(fx.dic, questions); });
    for (std::thread &t : threads)
        t.join();
    for (const auto &g : got)
        EXPECT_EQ(g, alone);
    EXPECT_EQ(nbStrings_alph_o(fx.dic->words), size);
}

}  // namespace
