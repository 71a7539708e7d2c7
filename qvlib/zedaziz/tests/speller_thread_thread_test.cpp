// One thread speller over the English main-process speller and a white-space speller,
// shared by four threads that each bring their own engine: every thread gets the answers one thread alone gets, and
// nothing shared is written (ThreadSanitizer runs this file).
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "zedaziz/cspeller/cspeller.h"
#include "zedaziz/speller/speller.h"
#include "zedaziz/speller/speller_text.h"
#include "zedaziz/speller/speller_thread.h"
#include "zedaziz/tests/cspeller_test_support.h"
#include "zedaziz/tests/speller_thread_support.h"

using namespace speller_thread_test;

namespace {

constexpr int kThreads = 4;
constexpr int kRounds = 3;

// Each thread walks the list from its own starting point, so different words are corrected
// at the same moment.
std::vector<answer> corrections_from(thread_speller *ts, thread_speller_engine *engine, size_t first)
{
    const std::vector<const char *> &words = misspellings();
    std::vector<answer> answers(words.size());
    output_records out;
    for (size_t k = 0; k < words.size(); k++) {
        const size_t i = (first + k) % words.size();
        answers[i] = thread_correction(out, words[i], ts, engine);
    }
    return answers;
}

}   // namespace

TEST(ThreadSpellerThreads, FourThreadsWithTheirOwnEnginesGetTheSingleThreadAnswers)
{
    speller *full = english_speller();
    ASSERT_NE(full, nullptr);
    // The white-space speller answers for the one word the English speller cannot correct.
    thread_speller *ts = init_thread_speller(main_process_copy(full), cspeller_test::speller_of({"Qqqqxz"}));
    rm_speller(full, 0);
    ASSERT_NE(ts, nullptr);
    ASSERT_NE(ts->sp, nullptr);
    ASSERT_NE(ts->whitespace, nullptr);
    ASSERT_EQ(ts->sp->word_engine, nullptr);

    thread_speller_engine *engine = init_thread_speller_engine(ts);
    ASSERT_NE(engine, nullptr);
    const std::vector<answer> alone = corrections_from(ts, engine, 0);
    rm_thread_speller_engine(engine, 0);
    uint32_t found = 0;
    for (const answer &a : alone)
        found += a.n;
    ASSERT_GT(found, misspellings().size()) << "the list must give suggestions to compare";
    ASSERT_EQ(alone.back().text.substr(0, 6), "Qqqqxz");

    std::vector<std::vector<std::vector<answer>>> got =
        speller_thread_test::rounds_per_thread<std::vector<answer>>(ts, kThreads, kRounds, corrections_from);
    for (int t = 0; t < kThreads; t++) {
        SCOPED_TRACE(t);
        ASSERT_EQ(got[t].size(), static_cast<size_t>(kRounds));
        for (const std::vector<answer> &round : got[t])
            for (size_t i = 0; i < alone.size(); i++)
                EXPECT_EQ(round[i], alone[i]) << misspellings()[i];
    }
    rm_thread_speller(ts, 0);
}

// Word checks share the speller too: capitals send each check through its lower-case forms,
// which live in the thread's own engine.
TEST(ThreadSpellerThreads, FourThreadsCheckWordsOnOneThreadSpeller)
{
    speller *full = english_speller();
    ASSERT_NE(full, nullptr);
    thread_speller *ts = init_thread_speller(main_process_copy(full), nullptr);
    rm_speller(full, 0);
    ASSERT_NE(ts, nullptr);
    ASSERT_NE(ts->sp, nullptr);
    std::vector<std::string> words = {"SMALLER", "Smaller", "smaller", "ADDRESS", "Address", "STUCK", "Stuck",
                                      "XIV",     "Adress",  "ADRESS"};
    for (const char *w : misspellings())
        words.emplace_back(w);

    const auto checks_from = [ts, &words](thread_speller_engine *engine, size_t first) {
        std::vector<int> answers(words.size());
        for (size_t k = 0; k < words.size(); k++) {
            const size_t i = (first + k) % words.size();
            std::string word = words[i];
            answers[i] = is_word_correct_thread_speller(word.data(), ts, engine);
        }
        return answers;
    };
    thread_speller_engine *engine = init_thread_speller_engine(ts);
    ASSERT_NE(engine, nullptr);
    const std::vector<int> alone = checks_from(engine, 0);
    rm_thread_speller_engine(engine, 0);
    ASSERT_EQ(alone[0], 1);   // "SMALLER" through its lower-case form
    ASSERT_EQ(alone[words.size() - 1], 0);

    std::vector<std::vector<std::vector<int>>> got(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++)
        threads.emplace_back([t, &got, &checks_from, ts] {
            const int32_t id = t + 1;
            thread_speller_engine *own = init_thread_speller_engine(ts);
            if (own == nullptr)
                return;
            own->owner = id;
            for (int round = 0; round < kRounds * 4; round++)
                got[t].push_back(checks_from(own, static_cast<size_t>(t) * 3 + round));
            rm_thread_speller_engine(own, id);
        });
    for (std::thread &t : threads)
        t.join();
    for (int t = 0; t < kThreads; t++) {
        SCOPED_TRACE(t);
        ASSERT_EQ(got[t].size(), static_cast<size_t>(kRounds * 4));
        for (const std::vector<int> &round : got[t])
            EXPECT_EQ(round, alone);
    }
    rm_thread_speller(ts, 0);
}
