// Threads running the older matching call over one pattern data record around a word
// tagger, each with its own engine and result, find what one thread finds.
#include "qvtcat/tx/tx_old.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "qvmrph/mrph_dic/mrph_dic.h"
#include "qvmrph/wdic/wdic.h"
#include "qvtag/tests/wtagger_test_support.h"
#include "qvtag/wtagger/wtagger.h"
#include "qvtcat/tests/tx_call_test_support.h"
#include "qvtcat/tests/tx_level_sample.h"
#include "qvtcat/tests/tx_match_test_support.h"
#include "qvtcat/tests/tx_test_support.h"
#include "qvtcat/tx/tx_context.h"
#include "qvtcat/tx/tx_data.h"

namespace {

// Words are given by position: "dog dog go zz dog" has five, and the one-word text "zz" and the
// repeated "go go" sit beside mixed texts.
const char *const kTexts[] = {"go dog zz", "dog dog go zz dog", "zz", "go go"};

// Returns one match set per text. Only round 0, run with tagging 0, is kept, so one round and six
// rounds give vectors of the same length. Rounds 1 to 5 repeat the calls on the same session, with
// tagging going 1, 0, 1, 0, 1.
std::vector<std::set<tx_call_test::Match>> run_all(const tx_data *data, int rounds)
{
    tx_call_test::Session s;
    s.context->longest_match = 1;
    s.context->allwords = 1;
    std::vector<std::set<tx_call_test::Match>> out;
    for (int r = 0; r < rounds; r++)
        for (const char *text : kTexts) {
            s.context->tagging = r % 2;
            match_analyze_tx_old(s.result, text, data, s.context, s.engine);
            if (r == 0)
                out.push_back(tx_call_test::matches_of(s.result, data));
        }
    return out;
}

TEST(TxOldThreads, ThreadsFindWhatOneThreadFinds)
{
    qv_test::ScratchDir dir;
    tx_data *data = init_tx_data();
    wtagger *t = wtagger_test::make_tagger(wtagger_test::verb_noun_other());
    ASSERT_NE(t, nullptr);
    data->wtagger = t;   // the record's use
    tx_level_sample::add_one_level_pattern(data, t->dictionary->mrph_dic->alph, {"##", "N", "dog"}, "DOGN");
    data->matching_classifier = tx_test::entry_classifier({"go/dog,0:pair", "zz,0"}, dir, "entries");
    const std::vector<std::set<tx_call_test::Match>> single = run_all(data, 1);
    // Without a match in "go dog zz", empty sets from the threads would equal an empty answer and
    // prove nothing.
    ASSERT_FALSE(single[0].empty());
    std::vector<std::vector<std::set<tx_call_test::Match>>> found(2);
    std::vector<std::thread> threads;
    // found has both slots before a thread starts, so the references the lambdas hold stay valid
    // while the threads write to separate elements.
    for (auto &slot : found)
        threads.emplace_back([data, &slot] { slot = run_all(data, 6); });
    // The joins must come before the slots are read and before the shared record is removed.
    for (std::thread &th : threads)
        th.join();
    for (const auto &slot : found)
        EXPECT_EQ(slot, single);
    rm_tx_data(data, 0);
}

}  // namespace
