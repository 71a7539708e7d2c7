// The authorization jar shared by threads: concurrent additions, replacements and lookups
// keep every entry whole, and a waiting writer holds back new readers of the jar.
#include "qvhttp/authentication.h"

#include <gtest/gtest.h>

#include <chrono>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "qvstd/d_string.h"
#include "qvthread/qvrwlock.h"

namespace {

TEST(AuthorizationJarThreads, ConcurrentWritersAndReadersSeeOnlyWholeValues)
{
    authorization_jar *jar = init_authorization_jar();
    ASSERT_NE(jar, nullptr);
    constexpr int kThreads = 4, kKeys = 20, kRounds = 30;
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    std::vector<int> torn(kThreads, 0);
    for (int t = 0; t < kThreads; t++)
        threads.emplace_back([&, t] {
            d_string *out = init_d_string(64);
            start.arrive_and_wait();
            for (int round = 0; round < kRounds; round++)
                for (int k = 0; k < kKeys; k++) {
                    std::string key = "http://h:80 realm" + std::to_string(k);
                    // Every thread writes the same value shape for a key: "Basic <key>-<thread>".
                    std::string value = "Basic " + std::to_string(k) + "-" + std::to_string(t);
                    add_authorization_jar(jar, key.c_str(), value.c_str());
                    if (get_authorization_jar(out, jar, key.c_str()) == 1) {
                        std::string got(get_buff_d_string(out));
                        if (got.rfind("Basic " + std::to_string(k) + "-", 0) != 0)
                            torn[size_t(t)]++;
                    }
                    if (round % 7 == 0 && k % 5 == t)
                        rm_authorization_jar(jar, key.c_str());
                }
            free_d_string(out);
        });
    for (std::thread &t : threads)
        t.join();
    for (int t = 0; t < kThreads; t++)
        EXPECT_EQ(torn[size_t(t)], 0);
    EXPECT_LE(jar->count, kKeys);
    free_authorization_jar(jar);
}

TEST(AuthorizationJarThreads, AnAdditionWaitsForReadersAndHoldsBackNewOnes)
{
    authorization_jar *jar = init_authorization_jar();
    lock_reader_qvrwlock(jar->lock);   // a lookup in progress
    std::thread writer([&] { add_authorization_jar(jar, "k", "Basic v"); });
    // Observe the writer queued on the jar's lock (no sleeps; a hang fails at the deadline).
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (get_counts_qvrwlock(jar->lock).waiting_writers == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_EQ(get_counts_qvrwlock(jar->lock).waiting_writers, 1u);
    EXPECT_EQ(lock_reader_with_timeout_qvrwlock(jar->lock, 0), 0);   // writer preference
    EXPECT_EQ(jar->count, 0);
    unlock_reader_qvrwlock(jar->lock);
    writer.join();
    d_string *out = init_d_string(16);
    EXPECT_EQ(get_authorization_jar(out, jar, "K"), 1);
    EXPECT_STREQ(get_buff_d_string(out), "Basic v");
    free_d_string(out);
    free_authorization_jar(jar);
}

}  // namespace
