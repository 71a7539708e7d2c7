// One question-analysis object shared by threads, each with its own engine and result: every
// thread gets the analyses one thread alone gets.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "qvstd/d_string.h"
#include "qvtcat/dqa/dqa.h"
#include "qvtcat/tests/dqa_fixture.h"

namespace {

// Runs four fixed questions five times over through one dqa object, first on the main thread alone
// and then in four threads at once, and compares the collected text. Each call of analyses_of
// makes its own engine and output buffer, so the dqa object is the one thing the threads share.
const char *const kQuestions[] = {"ann buys milk", "bob buys tea. ann buys milk", "nothing here",
                                  "ann x\" OR {y} bob buys tea"};

std::string analyses_of(const dqa *object)
{
    dqa_engine *engine = init_dqa_engine();
    d_string *out = init_d_string(16);
    std::string all;
    for (int round = 0; round < 5; round++)
        for (const char *question : kQuestions) {
            clear_d_string(out);
            const int analysed = analyze_string_to_string_dqa(out, question, object, engine);
            // Later rounds repeat the calls on the used engine but leave their output unrecorded.
            if (round == 0)
                all += std::to_string(analysed) + ":" + get_buff_d_string(out) + "|";
        }
    free_d_string(out);
    rm_dqa_engine(engine, object, 0);
    return all;
}

class SharedDqa : public lei_test::registered_kinds {};

TEST_F(SharedDqa, EveryThreadGetsTheSingleThreadAnalyses)
{
    dqa *object = dqa_fixture::question_dqa("purchase:(AND,$BUYER,$PRODUCT)\n");
    const std::string alone = analyses_of(object);
    // Pins one real analysis, so matching but empty outputs cannot pass.
    EXPECT_NE(alone.find("1:(AND,\"ann\",\"\")|"), std::string::npos) << alone;
    // Sized before any thread starts: each lambda keeps a reference to its own element.
    std::vector<std::string> seen(4);
    std::vector<std::thread> threads;
    for (std::string &s : seen)
        threads.emplace_back([&s, object] { s = analyses_of(object); });
    for (std::thread &t : threads)
        t.join();
    for (const std::string &s : seen)
        EXPECT_EQ(s, alone);
    rm_dqa(object, 0);
}

}  // namespace
