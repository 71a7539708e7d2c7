// One concept extractor shared by several question translators on several threads, each
// with its own taqa and engine: the same query everywhere, and the extractor's use count
// taken and given back without a race.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "qvix/client/nli/taqa.h"
#include "qvstd/d_string.h"
#include "qvtcat/tests/concepts_test_support.h"

namespace {

TEST(TaqaThread, SharedExtractorOwnTranslators)
{
    tx_test::data_def def;
    def.patterns = {{"NOISE", TX_PATTERN_CLASSIFIER}, {"GENERATED_PHRASE", TX_PATTERN_CLASSIFIER}};
    def.classifier_lines = {"what/is,0", "cheap/hotel,1:budget hotel"};
    def.word_bytes = "[A-Za-z0-9?!.,']";
    concepts_test::fixture fixture{def};
    ASSERT_NE(fixture.extractor, nullptr);
    constexpr int kThreads = 4;
    std::vector<std::string> texts(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            d_string *out = init_d_string(64);
            for (int round = 0; round < 10; ++round) {
                taqa *translator = init_taqa();
                set_concepts_taqa(translator, fixture.extractor);
                taqa_engine *engine = init_taqa_engine(translator);
                taqa_search_query *q = init_taqa_search_query();
                if (engine != nullptr && q != nullptr &&
                    question_to_query_taqa("what is a cheap hotel in paris", translator, engine, q, 0) == 0 &&
                    to_bsearch_string_taqa_search_query(q, "text", out) == 1)
                    texts[t] = get_buff_d_string(out);
                free_taqa_search_query(q);
                free_taqa_engine(engine);
                free_taqa(translator);
            }
            free_d_string(out);
        });
    for (std::thread &t : threads)
        t.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(texts[t], "(AND,(OR,_text:^cheap hotel^,_text:^budget hotel^),_text:^a^,_text:^in^,_text:^paris^)")
            << t;
}

}  // namespace
