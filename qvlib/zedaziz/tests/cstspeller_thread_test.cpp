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

// Order matters here: the tests look up results by index, text 0 for "there" before a noun and
// text 3 for "too" before a verb.
const char *const kTexts[] = {"there car is big", "their is a car", "bigger then the house", "we go too go",
                              "they're house is bigger then their car", "the car is red"};

TEST_F(CstspellerTest, ThreadsShareOneReadSpeller)
{
    // The built speller is saved and released before loading, so every answer below comes from the
    // object read back from the file.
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
    // Pins one known answer, since comparing the threads with the lone run would also pass if both
    // found nothing. "car" is tagged NN, so the rule of weight 100 suggests "their".
    EXPECT_EQ(alone[0], "there>their@0.462");

    constexpr int kThreads = 4;
    // Sized before the threads start, so each one appends only to its own element and no lock is
    // needed.
    std::vector<std::vector<std::string>> seen(kThreads);
    std::vector<std::thread> threads;
    // The index t is captured by value because the loop changes it while earlier threads run; the
    // rest is captured by reference and must outlive the joins.
    for (int t = 0; t < kThreads; t++)
        threads.emplace_back([&, t] {
            cstspeller_engine *engine = init_cstspeller_engine();
            cstspeller_result *result = init_cstspeller_result();
            cstspeller_context *context = init_cstspeller_context();
            for (int round = 0; round < 20 && engine != nullptr && result != nullptr; round++)
                for (const char *text : kTexts) {
                    match_cstspeller(result, text, s, context, engine);
                    // Only the last of the 20 rounds is recorded, giving six entries in the order
                    // of kTexts, as in alone. A thread without an engine or result records nothing
                    // and fails the comparison.
                    if (round == 19)
                        seen[t].push_back(cstspeller_test::describe(result));
                }
            rm_cstspeller_context(context, 0);
            rm_cstspeller_result(result, 0);
            rm_cstspeller_engine(engine, 0);
        });
    // Joining comes first because the threads write seen and still read s, which is released
    // below.
    for (std::thread &t : threads)
        t.join();
    for (int t = 0; t < kThreads; t++)
        EXPECT_EQ(seen[t], alone) << t;
    rm_cstspeller(s, 0);
}

TEST_F(CstspellerTest, ThreadsGiveBackTheirUsesOfOneSpellerAtOnce)
{
    // Every thread holds a use of the speller and of one context, and gives them back with
    // its engine while the others still match: the last one frees them, and only once.
    cstspeller *built = default_speller();
    ASSERT_NE(built, nullptr);
    const std::string path = dir_.at("speller.cst");
    ASSERT_EQ(save_cstspeller(path.c_str(), built), 1);
    rm_cstspeller(built, 0);
    constexpr int kThreads = 4;
    for (int round = 0; round < 8; round++) {
        cstspeller *s = load_cstspeller(path.c_str());
        cstspeller_context *context = init_cstspeller_context();
        ASSERT_NE(s, nullptr);
        ASSERT_NE(context, nullptr);
        // Both counts are set before any thread exists, one use per thread, so the main thread
        // must not release either object after the joins.
        s->count = kThreads;
        context->count = kThreads;
        std::vector<std::string> seen(kThreads);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; t++)
            threads.emplace_back([&, t] {
                cstspeller_engine *engine = init_cstspeller_engine();
                cstspeller_result *result = init_cstspeller_result();
                if (engine != nullptr && result != nullptr) {
                    match_cstspeller(result, kTexts[t % std::size(kTexts)], s, context, engine);
                    seen[t] = cstspeller_test::describe(result);
                }
                rm_cstspeller_result(result, 0);
                rm_cstspeller_engine(engine, 0);
                // These two releases stand outside the null check, so a thread that could not
                // match still gives back its uses.
                rm_cstspeller_context(context, 0);
                rm_cstspeller(s, 0);
            });
        for (std::thread &t : threads)
            t.join();
        EXPECT_EQ(seen[0], "there>their@0.462");
        EXPECT_EQ(seen[3], "too>to@0.380");
    }
}

}   // namespace
