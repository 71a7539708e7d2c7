// Threads matching with one loaded context-sensitive speller, each with its own engine,
// context and result, answer as one thread alone does.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "qvstd/file_cookies.h"
#include "zedaziz/tests/cstspeller_test_support.h"

namespace {

using cstspeller_test::CstspellerTest;

const char *const kTexts[] = {"there car is big", "their is a car", "bigger then the house", "we go too go",
                              "they're house is bigger then their car", "the car is red"};

TEST_F(CstspellerTest, ThreadsShareOneReadSpeller)
{
    cstspeller *built = default_speller();
    ASSERT_NE(built, nullptr);
    const std::string path = dir_.at("speller.cst");
    ASSERT_EQ(save_cstspeller(path.c_str(), built), 1);
    rm_cstspeller(built, 0);
    cstspeller *s = load_cstspeller(path.c_str());
    ASSERT_NE(s, nullptr);
    std::vector<std::string> alone;
    for (const char *text : kTexts)
        alone.push_back(suggestions(text, s));
    EXPECT_EQ(alone[0], "there>their@0.462");

    constexpr int kThreads = 4;
    std::vector<std::vector<std::string>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++)
        threads.emplace_back([&, t] {
            cstspeller_engine *engine = init_cstspeller_engine();
            cstspeller_result *result = init_cstspeller_result();
            cstspeller_context *context = init_cstspeller_context();
            for (int round = 0; round < 20 && engine != nullptr && result != nullptr; round++)
                for (const char *text : kTexts) {
                    match_cstspeller(result, text, s, context, engine);
                    std::string out;
                    for (uint32_t i = 0; i < get_nb_suggestions_cstspeller_result(result); i++) {
                        char confidence[32];
                        snprintf(confidence, sizeof confidence, "%.3f",
                                 static_cast<double>(get_confidence_suggestion_cstspeller_result(result, i)));
                        out += (out.empty() ? "" : " ") + std::string(get_input_word_cstspeller_result(result, i)) +
                               ">" + get_suggested_word_cstspeller_result(result, i) + "@" + confidence;
                    }
                    if (round == 19)
                        seen[t].push_back(out);
                }
            rm_cstspeller_context(context, 0);
            rm_cstspeller_result(result, 0);
            rm_cstspeller_engine(engine, 0);
        });
    for (std::thread &t : threads)
        t.join();
    for (int t = 0; t < kThreads; t++)
        EXPECT_EQ(seen[t], alone) << t;
    rm_cstspeller(s, 0);
}

}   // namespace
