// Threads share one dictionary speller loaded from the English test configuration: each
// brings its own engine and result, corrects words through the engine's thread-speller
// engine and turns candidates into segments, and gets the single-thread answers.
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvtest/qv_test_support.h"
#include "zedaziz/rspeller/rspeller.h"
#include "zedaziz/rspeller/rspeller_result.h"
#include "zedaziz/speller/speller_thread.h"
#include "zedaziz/speller/speller_tokenizer.h"
#include "zedaziz/tests/rspeller_test_support.h"
#include "zedaziz/tests/speller_thread_support.h"

namespace {

using speller_thread_test::answer;

// The corrections of every misspelling, then the segments of one merged pair, as one text.
std::string work(rspeller *rs)
{
    // The engine, result and scratch buffer are created per call and only rs comes from outside,
    // so several threads can run this function on one speller at once.
    rspeller_engine *engine = init_rspeller_engine();
    rspeller_result *result = init_rspeller_result();
    d_string *scratch = init_d_string(100);
    std::string out;
    if (engine == nullptr || result == nullptr || scratch == nullptr)
        return "no memory";
    speller_thread_test::output_records records;
    for (const char *word : speller_thread_test::misspellings()) {
        const answer a = speller_thread_test::thread_correction(records, word, rs->ts, engine->ts_engine);
        // Count and text of each answer go into one string, so a single comparison in the test
        // covers every word.
        out += std::to_string(a.n) + ":" + a.text + ";";
    }
    clear_rspeller_result(result);
    // Positions are inclusive: "note" takes 0 to 3 and "book" 5 to 8, leaving 4 for the gap
    // between them.
    add_word_rspeller_result(result, "note", 0, 3, scratch);
    add_word_rspeller_result(result, "book", 5, 8, scratch);
    d_strings *words = init_d_strings(4);
    set_at_d_strings(words, 0, "notebook");
    // The correction spans words 0 to 1, so "notebook" replaces the pair; the test expects it back
    // as "notebook/50000".
    add_compound_correction_rspeller_result(result, 0, 1, words, 500, 0, 0.0f, 0, scratch);
    rm_d_strings(words, 0);
    // Mapping and sorting come before the reads below, which take entry 0 of segment 0.
    map_to_words_rspeller_result(result, engine, RSPELLER_MAP_SPELL);
    sort_rspeller_result(result);
    out += nth_suggestion_rspeller_result(0, 0, result) + std::string("/") +
           std::to_string(nth_weight_rspeller_result(0, 0, result));
    free_d_string(scratch);
    rm_rspeller_result(result, 0);
    rm_rspeller_engine(engine, 0);
    return out;
}

TEST(RspellerThreadTest, FourThreadsShareOneDictionarySpellerWithTheirOwnEngines)
{
    register_zedaziz_kinds();
    qv_test::ScratchDir dir;
    const std::string config = rspeller_test::write_english_configuration(dir);
    rspeller *rs = load_config_rspeller(config.c_str());
    ASSERT_NE(rs, nullptr);
    const std::string alone = work(rs);
    // Equal answers alone would prove little, since every call could return "no memory"; this pins
    // the reference to a real result.
    EXPECT_NE(alone.find("notebook/50000"), std::string::npos) << alone;
    std::vector<std::string> answers(4);
    std::vector<std::thread> threads;
    // t is captured by value because the loop changes it; each thread writes only its own element
    // of the presized vector.
    for (size_t t = 0; t < answers.size(); t++)
        threads.emplace_back([&, t] { answers[t] = work(rs); });
    // Joining first makes the answers complete to read and ends all use of rs before it is
    // released.
    for (std::thread &thread : threads)
        thread.join();
    for (const std::string &a : answers)
        EXPECT_EQ(a, alone);
    rm_rspeller(rs, 0);
}

}   // namespace
