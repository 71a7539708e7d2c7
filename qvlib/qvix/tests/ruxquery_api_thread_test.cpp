// The client API's one-time start-up called from many threads at once, each thread then
// rendering simple queries with its own parameter query over the shared parser.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "qvix/client/ruxquery.h"
#include "qvstd/d_string.h"

namespace ruxquery_api_thread_test {

TEST(RuxQueryApiThread, StartsOnceAndSharesItsParserBetweenThreads)
{
    constexpr int kThreads = 6;
    std::atomic<int> ready{0}, failures{0};
    std::vector<std::string> lines(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++)
        threads.emplace_back([&, t] {
            ready++;
            while (ready.load() < kThreads) {
            }
            if (init_rux_api() != 0)
                failures++;
            ruxquery *q = init_ruxquery();
            d_string *line = init_d_string(128);
            set_param_ruxquery(q, "index.prefix", "i");
            set_param_ruxquery(q, "query.type", "fsearch");
            set_param_ruxquery(q, "query.field", "body");
            for (int i = 0; i < 50; i++) {
                set_param_ruxquery(q, "query.string", ("w" + std::to_string(t) + " -x").c_str());
                if (to_string_ruxquery(line, q) != 0)
                    failures++;
            }
            lines[static_cast<size_t>(t)] = get_buff_d_string(line);
            free_d_string(line);
            free_ruxquery(q);
        });
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);
    for (int t = 0; t < kThreads; t++)
        EXPECT_NE(lines[static_cast<size_t>(t)].find("_body:\"w" + std::to_string(t) + "\""), std::string::npos)
            << lines[static_cast<size_t>(t)];
}

}  // namespace ruxquery_api_thread_test
