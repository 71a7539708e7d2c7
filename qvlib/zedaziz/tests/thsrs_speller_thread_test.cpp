// One misuse check shared by four threads: each takes a use, checks sentences with its own
// pool and sentence record, and gives its use back; the answers are the single-thread ones.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "qvcl/classifier.h"
#include "qvfs/algo/p_engine.h"
#include "qvltk/sentence_token.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/shared_uses.h"
#include "qvtest/qv_test_support.h"
#include "qvthsrs/thesaurus.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"
#include "zedaziz/thsrs_speller/thsrs_speller.h"

namespace {

// What one thread sees: each sentence's result, span and phrase.
std::vector<std::string> answers(const thsrs_speller *ts, const std::vector<const char *> &sentences, int rounds)
{
    // A tokenizer, pool and record made here belong to this call alone, so threads running it at
    // once have only the speller in common.
    tokenizer_o *tk = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[a-zA-Z]"));
    p_engine *pool = init_p_engine();
    sent_info *si = init_sent_info();
    d_string *phrase = init_d_string(16);
    dl_tab *span = init_dl_tab(2);
    std::vector<std::string> out;
    // Further rounds reuse the same pool and record, so anything one sentence leaves behind would
    // change a later answer.
    for (int round = 0; round < rounds; round++)
        for (const char *sentence : sentences) {
            tokenize_to_sent_info(si, sentence, tk);
            clear_d_string(phrase);
            const int found = check_misuse_thsrs_speller(phrase, span, si, ts, pool);
            // A find reads like "1 1-3 piece of cake"; without one only the number is kept, so
            // span values from an earlier sentence never enter the answer.
            out.push_back(std::to_string(found) + (found ? " " + std::to_string(get_at_dl_tab(span, 0)) + "-" +
                                                               std::to_string(get_at_dl_tab(span, 1)) + " " +
                                                               get_buff_d_string(phrase)
                                                         : ""));
        }
    free_dl_tab(span);
    free_d_string(phrase);
    // The record is released with the tokenizer as an argument, so the tokenizer has to go after
    // it.
    rm_sent_info(si, tk, 0);
    rm_p_engine(pool, 0);
    rm_tokenizer_o(tk, 0);
    return out;
}

TEST(ThsrsSpellerThreads, FourThreadsShareOneCheck)
{
    set_trace_build_classifier(0);
    qv_test::ScratchDir dir;
    thesaurus *th = init_thesaurus();
    for (const char *group : {"peace,piece", "their:there", "weak,week"})
        add_word_user_thesaurus(th, group);
    classifier *cl = build_classifier_with_strings(
        dir.write("phrases", "piece/of/cake,1\nover/there,1\nnext/week,1\n").c_str(), '/', ',', 1);
    ASSERT_NE(cl, nullptr);
    thsrs_speller *ts = build_thsrs_speller(th, cl);
    ASSERT_NE(ts, nullptr);
    ASSERT_EQ(add_user_context_thsrs_speller(ts, dir.write("user", "week/ago,1\n").c_str()), 1);
    take_shared_use(ts->count);   // this test's own use
    const std::vector<const char *> sentences = {"a peace of cake", "over their", "over there", "a weak ago",
                                                 "see you next weak", "nothing here", ""};
    const std::vector<std::string> want = answers(ts, sentences, 1);
    // Positions count words from 0 and include the last: in "a peace of cake", peace is 1 and cake
    // is 3.
    EXPECT_EQ(want[0], "1 1-3 piece of cake");
    EXPECT_EQ(want[3], "1 1-2 week ago");

    // Sized before any thread starts, so the element addresses handed to the threads stay valid.
    std::vector<std::vector<std::string>> got(4);
    std::vector<std::thread> threads;
    for (auto &mine : got) {
        // Taken before the thread exists, so its use is already counted when it starts to run.
        take_shared_use(ts->count);
        threads.emplace_back([&, out = &mine] {
            *out = answers(ts, sentences, 50);
            rm_thsrs_speller(ts, 0);
        });
    }
    // The joins come before any assertion that may return early, and before the results and the
    // count are read.
    for (std::thread &t : threads)
        t.join();
    for (const auto &mine : got) {
        ASSERT_EQ(mine.size(), 50 * want.size());
        // Answers repeat every seven sentences, so index 10 is compared with want[3].
        for (size_t i = 0; i < mine.size(); i++)
            ASSERT_EQ(mine[i], want[i % want.size()]);
    }
    // The four uses taken for the threads are given back, which leaves the one taken before they
    // started.
    EXPECT_EQ(shared_uses(ts->count), 1u);
    rm_thsrs_speller(ts, 0);
}

}  // namespace
