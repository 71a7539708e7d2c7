// One white-space speller shared by threads: each corrects with its own string pool (or
// none) and gets the answers a single thread gets, the speller itself never written.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "qvfs/algo/p_engine.h"
#include "zedaziz/cspeller/cspeller.h"
#include "zedaziz/tests/cspeller_test_support.h"

TEST(CspellerThreads, ThreadsSharingOneSpellerAnswerAlike)
{
    cspeller *c = cspeller_test::speller_of(cspeller_test::kWords);
    ASSERT_NE(c, nullptr);
    std::vector<std::string> want;
    for (const std::string &w : cspeller_test::kProbes)
        want.push_back(cspeller_test::correction_of(c, w.c_str()));
    constexpr int kThreads = 4;
    std::vector<std::vector<std::string>> got(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++)
        threads.emplace_back([&, t] {
            p_engine *pool = t % 2 == 0 ? init_p_engine() : nullptr;
            for (int round = 0; round < 20; round++)
                for (const std::string &w : cspeller_test::kProbes) {
                    const std::string answer = cspeller_test::correction_of(c, w.c_str(), pool);
                    if (round == 0)
                        got[t].push_back(answer);
                }
            rm_p_engine(pool, 0);
        });
    for (std::thread &thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; t++)
        EXPECT_EQ(got[t], want) << "thread " << t;
    rm_cspeller(c, 0);
}
