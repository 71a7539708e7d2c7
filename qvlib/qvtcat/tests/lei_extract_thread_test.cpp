// One fact engine shared by threads, each with its own scratch engine, options and result:
// every thread finds the facts one thread alone finds.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "qvtcat/lei/lei_d.h"
#include "qvtcat/lei/lei_extract.h"
#include "qvtcat/lei/lei_result.h"
#include "qvtcat/tests/lei_extract_text_fixture.h"

namespace lei_extract_thread_test {

// Two full sentences, a period between buys and milk, a text without facts, and a second noun out
// of the rule's reach.
const char *const kTexts[] = {"ann buys milk. bob buys tea.", "bob buys. milk", "tea", "ann buys tea and milk"};

std::string facts_of_texts(const lei *engine, int all_facts)
{
    lei_engine *scratch = init_lei_engine();
    lei_context *options = init_lei_context(0);
    lei_result *result = init_lei_result();
    options->all_facts = static_cast<uint32_t>(all_facts);
    std::string all;
    for (int round = 0; round < 10; round++)
        for (const char *text : kTexts) {
            extract_lei(result, text, engine, options, scratch);
            // Later rounds run on the same scratch engine and result but are not recorded. The bar
            // ends each text, so one without facts still leaves a trace.
            if (round == 0)
                all += lei_extract_fixture::facts_of(result, engine) + "|";
        }
    rm_lei_result(result, 0);
    rm_lei_context(options, 0);
    rm_lei_engine(scratch, engine, 0);
    return all;
}

class SharedFactEngine : public lei_test::registered_kinds {};

TEST_F(SharedFactEngine, EveryThreadFindsTheSingleThreadFacts)
{
    lei *engine = lei_extract_fixture::text_engine();
    for (int all_facts : {0, 1}) {
        const std::string alone = facts_of_texts(engine, all_facts);
        // Runs that find nothing would also agree, so the reference must hold a fact.
        ASSERT_NE(alone.find("purchase"), std::string::npos);
        std::vector<std::string> seen(4);
        std::vector<std::thread> threads;
        // seen has its full size before the threads start and each writes its own element, so no
        // lock is needed. t is captured by value because the loop goes on changing it.
        for (size_t t = 0; t < seen.size(); t++)
            threads.emplace_back([&, t] { seen[t] = facts_of_texts(engine, all_facts); });
        for (std::thread &t : threads)
            t.join();
        for (const std::string &s : seen)
            EXPECT_EQ(s, alone);
    }
    rm_lei(engine, 0);
}

}  // namespace lei_extract_thread_test
