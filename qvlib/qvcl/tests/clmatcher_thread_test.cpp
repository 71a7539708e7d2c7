// A built phrase matcher and a built topic matcher are shared read-only: threads that match
// their own texts through one of each at once (each with its own engine and result) all get
// the single-thread answers.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "qvcl/clmatcher.h"
#include "qvcl/huf_hash_string.h"
#include "qvcl/qvcl_kinds.h"
#include "qvcl/topic_matcher.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

// Checks that one phrase matcher and one topic matcher give the same answers to four threads at
// once as to a single caller. Two helpers turn each kind of result into a string, so that a whole
// answer can be compared with ==. The test builds both matchers from one generated list, records
// the expected strings before any thread starts, then lets the threads repeat the calls. The
// matchers and tokenizer are released only after all threads are joined.
std::string matches_of(const clmatcher *cm, const std::string &text, int mode)
{
    dl_tab *words = init_dl_tab(4), *chars = init_dl_tab(4);
    d_string *infos = init_d_string(16);
    const uint32_t n = match_string_clmatcher(words, chars, infos, text.c_str(), mode, cm);
    std::string out;
    const char *info = get_buff_d_string(infos);
    // The infos lie end to end in one buffer, each closed by a NUL, so strlen + 1 steps to the
    // next; match i has its two positions at 2 * i and 2 * i + 1.
    for (uint32_t i = 0; i < n; i++, info += strlen(info) + 1)
        out += std::to_string(get_at_dl_tab(chars, 2 * i)) + "-" + std::to_string(get_at_dl_tab(chars, 2 * i + 1)) +
               ":" + info + " ";
    free_dl_tab(words);
    free_dl_tab(chars);
    free_d_string(infos);
    return out;
}

// Writes the results as "relevancy:data " in index order, so a changed order counts as a
// difference too. Engine and result come from the caller, which lets each thread pass its own.
std::string topics_of(const aclmatcher *m, const std::string &text, aclmatcher_engine *engine, aclm_result *result)
{
    const uint32_t n = afind_aclmatcher(result, text.c_str(), m, engine, 20, nullptr, nullptr);
    std::string out;
    d_string *data = init_d_string(16);
    for (uint32_t i = 0; i < n; i++) {
        get_data_aclm_result(data, i, result);
        out += std::to_string(get_relevancy_aclm_result(i, result)) + ":" + get_buff_d_string(data) + " ";
    }
    free_d_string(data);
    return out;
}

TEST(ClmatcherThreads, ThreadsMatchThroughOneSharedMatcher)
{
    ASSERT_EQ(register_qvcl_kinds(), 1);
    set_trace_build_classifier(0);
    qv_test::ScratchDir dir;
    std::string list, text;
    for (int i = 0; i < 200; i++) {
        list += "w" + std::to_string(i) + " w" + std::to_string(i + 1) + ",topic" + std::to_string(i) + "\n";
        // 7 and 200 share no factor, so each of w0 to w199 gets exactly one single entry: i = 1
        // gives w7, i = 30 gives w10.
        list += "w" + std::to_string(i * 7 % 200) + ",single" + std::to_string(i) + "\n";
        text += " w" + std::to_string(i * 3 % 201);
    }
    tokenizer_o *tk = charset_tkize_to_tokenizer_o(create_utf8_charset_tkize());
    // This count pairs with the rm_tokenizer_o that ends the test, after both matchers are gone.
    add_count_tokenizer_o(tk);
    d_string *message = init_d_string(64);
    clmatcher *cm = build_synonym_list(dir.write("list.txt", list).c_str(), 1, tk, message);
    ASSERT_NE(cm, nullptr) << get_buff_d_string(message);
    aclmatcher *m = build_from_file_aclmatcher(dir.write("topics.txt", list).c_str(), tk,
                                               dir.write("stop.txt", "w0\n").c_str(), nullptr, 1);
    ASSERT_NE(m, nullptr);
    aclmatcher_engine *engine = init_aclmatcher_engine();
    aclm_result *result = init_aclm_result(20);
    const std::string want_matches[2] = {matches_of(cm, text, 0), matches_of(cm, text, 1)};
    const std::string want_topics = topics_of(m, text, engine, result);
    // Empty expected strings would let the threads agree without having matched anything.
    ASSERT_FALSE(want_matches[0].empty());
    ASSERT_FALSE(want_topics.empty());

    // Ints rather than bools: vector<bool> packs its elements into shared words, so threads
    // writing different elements would race.
    std::vector<int> agreed(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++)
        threads.emplace_back([&, t] {
            aclmatcher_engine *own_engine = init_aclmatcher_engine();
            aclm_result *own_result = init_aclm_result(20);
            bool same = true;
            for (int round = 0; round < 10; round++) {
                // Thread 0 starts in mode 0 and thread 1 in mode 1, so both modes can run side by
                // side.
                same = same && matches_of(cm, text, (t + round) % 2) == want_matches[(t + round) % 2];
                same = same && topics_of(m, text, own_engine, own_result) == want_topics;
            }
            rm_aclm_result(own_result, 0);
            rm_aclmatcher_engine(own_engine, 0);
            agreed[t] = same;
        });
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(agreed, std::vector<int>(4, 1));
    rm_aclm_result(result, 0);
    rm_aclmatcher_engine(engine, 0);
    rm_aclmatcher(m, 0);
    rm_clmatcher(cm, 0);
    free_d_string(message);
    rm_tokenizer_o(tk, 0);
}

}  // namespace
