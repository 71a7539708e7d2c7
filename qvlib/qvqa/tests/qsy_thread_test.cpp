// Workers share one loaded analyser, each with its own engine and result: every worker gets
// what one worker alone gets, and neither the noise list nor the attached dictionary's
// alphabet grows.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "qvqa/qsy/qsy.h"
#include "qvqa/syndic/syndic_result.h"
#include "qvqa/tests/qsy_test_support.h"
#include "qvqa/tests/syndic_test_support.h"
#include "zade/alph_o.h"

namespace qsy_thread_unit {

// Turns a question list into one text per question and compares the texts from four concurrent
// threads with those of a single earlier run. Each call of answers builds its own worker, so
// concurrent calls share just the analyser and the question list, both read through const. The
// single run must come first, as it is the yardstick, and the threads must be joined before their
// answers are read or the analyser is released.
std::vector<std::string> answers(const qsy *q, const std::vector<std::string> &questions)
{
    qsy_test::worker w;
    std::vector<std::string> out;
    // Five rounds reuse one engine and result. Clearing out keeps the last round alone, so state
    // carried over from earlier questions would show in the comparison.
    for (int round = 0; round < 5; round++) {
        out.clear();
        for (const std::string &question : questions) {
            std::string a = std::to_string(analyze_qsy_new2(w.result, question.c_str(), q, w.engine));
            a += "/" + w.keywords(question.c_str(), q);
            // The older path matches with the shared matcher itself.
            std::string text;
            for (int mode = 0; mode < 2; mode++) {
                a += "/" + std::to_string(to_tcx_txt_qsy(text, question.c_str(), q, w.engine, nullptr, nullptr, mode));
                a += "=" + text;
            }
            out.push_back(a);
        }
    }
    return out;
}

TEST(QsyThreads, WorkersShareOneAnalyser)
{
    qsy_test::resources res;
    ASSERT_EQ(res.build(), 1);
    qsy *q = res.load();
    ASSERT_NE(q, nullptr);
    syndic_test::dictionary fx({{"COUNTRY", "france"}, {"LOC", "paris"}},
                               {"where1 is2 LOC3;LOC3 is2 located;Q;T;[T:AFF]",
                                "who1 is2 president3 of4 COUNTRY5;COUNTRY5 president3;Q;T;[T:AFF]"},
                               {"the"});
    ASSERT_NE(fx.dic, nullptr);
    fx.dic->count++;   // the fixture keeps its own use
    set_syndic_qsy(q, fx.dic);
    const std::vector<std::string> questions = {
        "where is paris", "who is president of france", "Who was the first US president?",
        "what is the capital of Atlantis", "unheard-of words nobody added", "", "how many moons"};
    const uint32_t letters = nbStrings_alph_o(fx.dic->words);
    const size_t noise = q->noise.size();
    const std::vector<std::string> alone = answers(q, questions);
    // The text is the parse answer, the keyword text, then mode=text pairs, joined by slashes.
    // Cutting at "/1=" drops both modes.
    EXPECT_EQ(alone[0].substr(0, alone[0].find("/1=")), "1/1: [LOCATION] paris");
    EXPECT_EQ(alone[4].substr(0, 5), "0/0:/");

    std::vector<std::vector<std::string>> got(4);
    std::vector<std::thread> threads;
    // got already has its four slots, so the captured references stay valid while the threads
    // write.
    for (auto &g : got)
        threads.emplace_back([&g, q, &questions] { g = answers(q, questions); });
    for (std::thread &t : threads)
        t.join();
    for (const auto &g : got)
        EXPECT_EQ(g, alone);
    EXPECT_EQ(nbStrings_alph_o(fx.dic->words), letters);
    EXPECT_EQ(q->noise.size(), noise);
    rm_qsy(q, 0);
}

}  // namespace qsy_thread_unit
