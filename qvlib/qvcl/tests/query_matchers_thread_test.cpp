// A query phrase matcher with user phrases, a weighted topic matcher and a frequency filter
// are shared read-only: threads that match their own texts through one of each at once
// (each with its own engine and result) all get the single-thread answers.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "qvcl/classifier.h"
#include "qvcl/clmatcher.h"
#include "qvcl/ffilter.h"
#include "qvcl/huf_hash_string.h"
#include "qvcl/phrase_matcher.h"
#include "qvcl/qvcl_kinds.h"
#include "qvcl/weighted_topic_matcher.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

// Renders each match as its pair of numbers from words, a colon and its info, so two runs can be
// compared as plain strings. The lists and the info buffer are made anew in every call, so
// concurrent callers share nothing but pm and the query.
std::string phrases_of(const phrase_matcher *pm, const std::string &query)
{
    dl_tab *words = init_dl_tab(4), *chars = init_dl_tab(4);
    d_string *infos = init_d_string(16);
    const uint32_t n = match_query_phrase_matcher(words, chars, infos, query.c_str(), pm);
    std::string out;
    const char *info = get_buff_d_string(infos);
    // The infos lie back to back in one buffer, each ended by a zero byte: after "user0" the
    // pointer moves 5 + 1 bytes to reach the next one.
    for (uint32_t i = 0; i < n; i++, info += strlen(info) + 1)
        out += std::to_string(get_at_dl_tab(words, 2 * i)) + "-" + std::to_string(get_at_dl_tab(words, 2 * i + 1)) +
               ":" + info + " ";
    free_dl_tab(words);
    free_dl_tab(chars);
    free_d_string(infos);
    return out;
}

// Renders the matches as relevancy and data. Unlike phrases_of it works in the caller's engine and
// result, which are reused from call to call, so each thread must bring its own pair.
std::string topics_of(const new_aclmatcher *m, const std::string &text, aclmatcher_engine *engine,
                      aclm_result *result)
{
    const int32_t codes[] = {1};
    const uint32_t n = afind_new_aclmatcher(result, text.c_str(), 1, codes, m, engine, 50);
    std::string out;
    d_string *data = init_d_string(16);
    for (uint32_t i = 0; i < n; i++) {
        get_data_new_aclm_result(data, i, result);
        out += std::to_string(get_relevancy_new_aclm_result(i, result)) + ":" + get_buff_d_string(data) + " ";
    }
    free_d_string(data);
    return out;
}

TEST(QueryMatcherThreads, ThreadsMatchThroughSharedMatchers)
{
    ASSERT_EQ(register_qvcl_kinds(), 1);
    set_trace_build_classifier(0);
    qv_test::ScratchDir dir;
    std::string main, user, topics, filter, text;
    // For i = 1 the four sources get "w1/w2,main1", "w1,user1", "w1 w2,topic1" and "w1,A".
    for (int i = 0; i < 200; i++) {
        const std::string w = "w" + std::to_string(i), next = "w" + std::to_string(i + 1);
        main += w + "/" + next + ",main" + std::to_string(i) + "\n";
        user += w + ",user" + std::to_string(i) + "\n";
        topics += w + " " + next + ",topic" + std::to_string(i) + "\n";
        filter += w + "," + (i % 3 == 0 ? "X" : i % 3 == 1 ? "A" : "E") + "\n";
        // Since 201 is 3 * 67, the numbers are multiples of 3 that start over after w198: w0, w3
        // ... w198, w0 and so on. Every word of the text is therefore marked X in the filter
        // source.
        text += " w" + std::to_string(i * 3 % 201);
    }
    tokenizer_o *tk = charset_tkize_to_tokenizer_o(create_utf8_charset_tkize());
    add_count_tokenizer_o(tk);
    classifier *cl = build_classifier_with_strings(dir.write("main.txt", main).c_str(), '/', ',', 1);
    phrase_matcher *pm = build_phrase_matcher(tk, cl, nullptr);
    ASSERT_NE(pm, nullptr);
    // User phrases change the matcher, so they go in before the first thread starts; from then on
    // it is only read.
    ASSERT_EQ(add_user_phrase_matcher(pm, dir.write("user.txt", user).c_str()), 1);
    new_aclmatcher *m = new_build_from_file_aclmatcher(dir.write("topics.txt", topics).c_str(), tk,
                                                       dir.write("stop.txt", "w0\n").c_str(), nullptr, 0, "|",
                                                       nullptr);
    ASSERT_NE(m, nullptr);
    d_string *message = init_d_string(64);
    clmatcher *cm = build_synonym_list(dir.write("filter.txt", filter).c_str(), 1, tk, message);
    ASSERT_NE(cm, nullptr);
    ffilter *ff = build_ffilter(cm);
    ffilter_context *context = init_ffilter_context();
    // The threads share this context too, so its threshold is set before they start.
    set_a_threshold_ffilter_context(context, 60);

    aclmatcher_engine *engine = init_aclmatcher_engine();
    aclm_result *result = init_new_aclm_result(50);
    ffilter_engine *ff_engine = init_ffilter_engine();
    const std::string want_phrases = phrases_of(pm, text), want_topics = topics_of(m, text, engine, result);
    // The text holds only X words, while w1, w4 and w7 are all marked A, which gives the filter
    // two inputs with different answers.
    const int want_fires[2] = {match_ffilter(text.c_str(), ff, context, ff_engine),
                               match_ffilter("w1 w4 w7", ff, context, ff_engine)};
    // Empty answers would agree trivially, and equal filter answers would hide one input's result
    // being returned for the other.
    ASSERT_FALSE(want_phrases.empty());
    ASSERT_FALSE(want_topics.empty());
    ASSERT_NE(want_fires[0], want_fires[1]);

    // Ints rather than bools: vector<bool> packs its elements into shared words, so threads
    // writing neighbouring slots would race.
    std::vector<int> agreed(4, 0);
    std::vector<std::thread> threads;
    // t is copied because the loop changes it while threads run; everything else is captured by
    // reference and outlives them through the joins below.
    for (int t = 0; t < 4; t++)
        threads.emplace_back([&, t] {
            aclmatcher_engine *own_engine = init_aclmatcher_engine();
            aclm_result *own_result = init_new_aclm_result(50);
            ffilter_engine *own_ff = init_ffilter_engine();
            bool same = true;
            for (int round = 0; round < 10; round++) {
                // After a first mismatch the && skips the remaining matches, and the failure stays
                // recorded in same.
                same = same && phrases_of(pm, text) == want_phrases;
                same = same && topics_of(m, text, own_engine, own_result) == want_topics;
                // Thread 0 starts with the long text and thread 1 with the short one, then they
                // swap each round. Both inputs thus pass through the same engine in turn, and
                // state left over from one would show in the other.
                const bool whole = (t + round) % 2 == 0;
                same = same && match_ffilter(whole ? text.c_str() : "w1 w4 w7", ff, context, own_ff) ==
                                   want_fires[whole ? 0 : 1];
            }
            rm_new_aclm_result(own_result, 0);
            rm_aclmatcher_engine(own_engine, 0);
            rm_ffilter_engine(own_ff, 0);
            agreed[t] = same;
        });
    // Joining makes the writes to agreed visible here and must come before the shared matchers are
    // released.
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(agreed, std::vector<int>(4, 1));
    rm_ffilter_engine(ff_engine, 0);
    rm_new_aclm_result(result, 0);
    rm_aclmatcher_engine(engine, 0);
    rm_ffilter_context(context, 0);
    rm_ffilter(ff, 0);
    rm_new_aclmatcher(m, 0);
    rm_phrase_matcher(pm, 0);
    free_d_string(message);
    rm_tokenizer_o(tk, 0);
}

}  // namespace
