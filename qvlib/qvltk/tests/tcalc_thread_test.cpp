// One calculator shared by threads, each evaluating with its own engine; calculators made
// on several threads at once, and while another library holds and releases the languages.
#include "qvltk/tcalc.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "qvfs/algo/qvfs_kinds.h"
#include "qvltk/parse_repository.h"
#include "qvstd/d_string.h"

namespace {

const char *const kTexts[] = {
    "2 + 3",           "1 newton",         "1 mile in km",       "100 degrees C in F", "0 degrees C",
    "2 m plus 3 s",    "sin 90 degrees",   "(2 m)^0.5",          "two million",        "10 kilometers per hour",
    "square root of 4 m^2", "-8 ^ (1/3)", "frobnitz",            "1 volt",             "log2 8",
};

std::vector<std::string> evaluate_all(const tcalc *calculator, tcalc_engine *engine, d_string *output)
{
    std::vector<std::string> results;
    for (const char *text : kTexts) {
        const int32_t rc = calculate_tcalc(calculator, engine, text, output);
        results.push_back(std::to_string(rc) + ":" + get_buff_d_string(output) + ":" +
                          std::to_string(expression_uses_an_explicit_operator_tcalc(calculator, engine, text)));
    }
    return results;
}

TEST(TcalcThreads, ThreadsShareOneCalculatorWithTheirOwnEngines)
{
    ASSERT_EQ(register_qvfs_kinds(), 1);
    tcalc *calculator = init_tcalc();
    ASSERT_NE(calculator, nullptr);
    tcalc_engine *engine = init_tcalc_engine();
    d_string *output = init_d_string(16);
    const std::vector<std::string> expected = evaluate_all(calculator, engine, output);
    free_d_string(output);
    free_tcalc_engine(engine);

    constexpr int kThreads = 4;
    constexpr int kRounds = 50;
    std::latch start(kThreads);
    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++)
        threads.emplace_back([&, t] {
            tcalc_engine *own = init_tcalc_engine();
            d_string *out = init_d_string(16);
            start.arrive_and_wait();   // every thread evaluates at once
            for (int round = 0; round < kRounds; round++)
                if (evaluate_all(calculator, own, out) != expected)
                    mismatches[t]++;
            free_d_string(out);
            free_tcalc_engine(own);
        });
    for (std::thread &thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; t++)
        EXPECT_EQ(mismatches[t], 0) << "thread " << t;
    free_tcalc(calculator);
}

TEST(TcalcThreads, CalculatorsMadeAtOnceAllWork)
{
    ASSERT_EQ(register_qvfs_kinds(), 1);
    constexpr int kThreads = 3;
    std::latch start(kThreads);
    std::vector<std::string> results(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++)
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            tcalc *calculator = init_tcalc();
            tcalc_engine *engine = init_tcalc_engine();
            d_string *out = init_d_string(16);
            if (calculator != nullptr && engine != nullptr && calculate_tcalc(calculator, engine, "1 mile in km", out) == 0)
                results[t] = get_buff_d_string(out);
            free_d_string(out);
            free_tcalc_engine(engine);
            free_tcalc(calculator);
        });
    for (std::thread &thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; t++)
        EXPECT_EQ(results[t], "1.60934") << "thread " << t;
}

// The languages' count is shared by every library that compiles: one that creates and
// deletes it on another thread must not race with the calculator's own hold.
TEST(TcalcThreads, CalculatorsMadeWhileAnotherThreadHoldsAndReleasesTheLanguages)
{
    ASSERT_EQ(register_qvfs_kinds(), 1);
    constexpr int kCalculators = 2;
    std::latch start(2);
    std::atomic<bool> done{false};
    int holder_failures = 0;
    std::thread holder([&] {
        start.arrive_and_wait();
        // At least one round, then until the calculators are made, but a bounded number: a
        // holder that takes the repository's lock round after round can starve the
        // calculators' builds for minutes on a loaded machine under the thread checker.
        constexpr int kMaxRounds = 64;
        int round = 0;
        do {
            if (create_parse_repository() != 1 || get_parse_repository() == nullptr || delete_parse_repository() != 1)
                holder_failures++;
            std::this_thread::yield();
        } while (!done.load() && ++round < kMaxRounds);
    });
    std::vector<std::string> results(kCalculators);
    start.arrive_and_wait();
    for (int i = 0; i < kCalculators; i++) {
        tcalc *calculator = init_tcalc();
        tcalc_engine *engine = init_tcalc_engine();
        d_string *out = init_d_string(16);
        if (calculator != nullptr && engine != nullptr && calculate_tcalc(calculator, engine, "1 mile in km", out) == 0)
            results[i] = get_buff_d_string(out);
        free_d_string(out);
        free_tcalc_engine(engine);
        free_tcalc(calculator);
    }
    done.store(true);
    holder.join();
    EXPECT_EQ(holder_failures, 0);
    for (int i = 0; i < kCalculators; i++)
        EXPECT_EQ(results[i], "1.60934") << "calculator " << i;
    // Every creation was matched: nothing is current and the count is back at 0.
    EXPECT_EQ(get_parse_repository(), nullptr);
    EXPECT_EQ(delete_parse_repository(), 0);
}

}  // namespace
