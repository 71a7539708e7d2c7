// Several threads stemming at once get what one thread gets: the stemmer keeps its working
// position per call and its rule index is built once.
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "qvmrph/porter_stemmer.h"

namespace {

constexpr int kThreads = 4;

const std::vector<std::string> kWords = {
    "caresses", "ponies", "cats", "agreed", "plastered", "motoring", "conflated", "hopping",
    "filing", "happy", "relational", "adoption", "hopefulness", "generalizations", "oscillators",
    "feed", "controll", "Running", "s", "agreement", "conversion",
};

std::string stems_of_all()
{
    std::string out;
    for (int round = 0; round < 200; round++)
        for (const std::string &w : kWords) {
            std::string buffer = w;
            Stem(buffer.data());
            out += buffer.c_str();
            out += ' ';
        }
    return out;
}

TEST(PorterStemmerThreads, ThreadsStemAsOneDoes)
{
    std::vector<std::string> results(kThreads);
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++)
        threads.emplace_back([&, t] {
            start.arrive_and_wait();   // first use of the index from every thread at once
            results[t] = stems_of_all();
        });
    for (std::thread &t : threads)
        t.join();
    const std::string alone = stems_of_all();
    for (int t = 0; t < kThreads; t++)
        EXPECT_EQ(results[t], alone) << "thread " << t;
}

}  // namespace
