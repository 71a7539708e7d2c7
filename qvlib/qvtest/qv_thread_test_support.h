// Helpers shared by the thread test programs (*_thread_test.cpp), which run under
// ThreadSanitizer too.
#pragma once

#include <gtest/gtest.h>

#include <latch>
#include <string>
#include <thread>
#include <vector>

namespace qv_test {

// Runs work() rounds times on each of `threads` threads released together, and expects each
// thread's last answer to equal the answer work() gave alone beforehand (not empty): a
// shared, read-only object must answer every thread alike.
template <class Work>
void expect_same_answer_in_threads(Work work, int threads = 4, int rounds = 10)
{
    const std::string expected = work();
    ASSERT_FALSE(expected.empty());
    std::vector<std::string> seen(static_cast<size_t>(threads));
    std::latch start(threads);
    std::vector<std::thread> running;
    for (int i = 0; i < threads; i++)
        running.emplace_back([&, i] {
            start.arrive_and_wait();
            for (int round = 0; round < rounds; round++)
                seen[static_cast<size_t>(i)] = work();
        });
    for (std::thread &thread : running)
        thread.join();
    for (const std::string &s : seen)
        EXPECT_EQ(s, expected);
}

}  // namespace qv_test
