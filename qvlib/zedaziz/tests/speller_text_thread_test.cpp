// One thread speller over the English main-process speller, with predefined corrections and
// a context matcher, shared by four threads that each bring their own engine, pool and
// tables: every thread gets the answers one thread alone gets, and nothing shared is
// written (ThreadSanitizer runs this file).
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "qvltk/sentence_token.h"
#include "zedaziz/speller/speller.h"
#include "zedaziz/speller/speller_text.h"
#include "zedaziz/speller/speller_thread.h"
#include "zedaziz/tests/speller_text_support.h"

using namespace speller_text_test;

namespace {

constexpr int kThreads = 4;
constexpr int kRounds = 2;

// Capitals, digits, predefined corrections and a confirmed phrase among them, so that
// every path of the check runs at the same moment in several threads.
const std::vector<std::string> &texts()
{
    static const std::vector<std::string> list = {
        "teh ACTIVE APPEL", "active appel", "Anglr acid1 thx", "u ahed abided", "airlin ARMY alis",
        "bles bugg, brisket", "Active Appel.", "recieve buoy",
    };
    return list;
}

struct answers {
    std::vector<std::vector<corrected>> corrections;
    std::vector<int> phrases_correct;
    bool operator==(const answers &) const = default;
};

// Each thread walks the list from its own starting point.
answers answers_from(thread_speller *ts, thread_speller_engine *engine, size_t first)
{
    const std::vector<std::string> &list = texts();
    answers a;
    a.corrections.resize(list.size());
    a.phrases_correct.resize(list.size());
    text_records records;
    text_records::options o;
    o.phrase = 1;
    sent_info *si = init_sent_info();
    for (size_t k = 0; k < list.size(); k++) {
        const size_t i = (first + k) % list.size();
        a.corrections[i] = records.run(list[i], ts, engine, o);
        a.phrases_correct[i] = is_phrase_correct_thread_speller(list[i].c_str(), ts, si, nullptr, 2, 0);
    }
    rm_sent_info(si, ts->sp->word_tokenizer, si->owner);
    return a;
}

}   // namespace

TEST(SpellerTextThreads, FourThreadsWithTheirOwnEnginesGetTheSingleThreadAnswers)
{
    thread_speller *ts = english_thread_speller();
    ASSERT_NE(ts, nullptr);
    use_matcher(ts->sp, matcher_of({"active apps", "army alias"}));

    thread_speller_engine *engine = init_thread_speller_engine(ts);
    ASSERT_NE(engine, nullptr);
    const answers alone = answers_from(ts, engine, 0);
    rm_thread_speller_engine(engine, 0);
    size_t found = 0;
    for (const std::vector<corrected> &c : alone.corrections)
        found += c.size();
    ASSERT_GT(found, texts().size()) << "the texts must give corrections to compare";

    std::vector<std::vector<answers>> got =
        speller_thread_test::rounds_per_thread<answers>(ts, kThreads, kRounds, answers_from);
    for (int t = 0; t < kThreads; t++) {
        SCOPED_TRACE(t);
        ASSERT_EQ(got[t].size(), static_cast<size_t>(kRounds));
        for (const answers &round : got[t])
            EXPECT_TRUE(round == alone);
    }
    use_matcher(ts->sp, nullptr);
    rm_thread_speller(ts, 0);
}
