// One calculator plug-in shared by threads, each with its own engine and result: every
// thread gets the answers and documents one thread alone gets.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "qvfs/algo/qvfs_kinds.h"
#include "qvix/client/qa_client_request.h"
#include "qvix/client/qa_client_result.h"
#include "qvix/client/vqa/vqa_plugin.h"
#include "qvstd/d_string.h"

namespace {

// The answer and its document's info, or "-" when there is none.
std::string answered(const vqa_plugin *plugin, void *engine, qa_client_request *request, qa_client_result *result,
                     const char *question)
{
    // The && skips the answer call when the question was not taken, so a failure of either call
    // reads as "-".
    if (set_question_qa_client_request(request, question) != 1 ||
        get_answer_vqa_plugin(plugin, engine, request, result) != 1)
        return "-";
    // This string is freed only after its buffer has been copied into the returned text.
    d_string *info = init_d_string(64);
    get_answer_doc_info_qa_client_result(result, 0, 0, info);
    std::string text = std::string(get_answer_text_qa_client_result(result, 0)) + "|" + get_buff_d_string(info);
    free_d_string(info);
    return text;
}

TEST(VqaPluginThread, SharedPluginOwnEngines)
{
    ASSERT_EQ(register_qvfs_kinds(), 1);
    vqa_plugin *shared = create_ozt_calc_vqa_plugin();
    ASSERT_NE(shared, nullptr);
    const char *questions[] = {"What is 2 + 3?", "convert 10 miles to km", "12 * 4.", "paris",
                               "What is 2 * (3 + 4)?", "convert 100 degrees C to F"};
    // The reference answers come from one engine before a thread starts. From then on the vector
    // is only read, so the threads share it without a lock.
    std::vector<std::string> expected;
    {
        void *engine = create_engine_vqa_plugin(shared);
        qa_client_request *request = init_qa_client_request();
        qa_client_result *result = init_qa_client_result();
        for (const char *q : questions)
            expected.push_back(answered(shared, engine, request, result, q));
        free_qa_client_result(result);
        free_qa_client_request(request);
        free_engine_vqa_plugin(shared, engine);
    }
    // A word that is no calculation must give "-", while the conversion must not. Otherwise a
    // plug-in that answers nothing would match itself in every thread.
    EXPECT_EQ(expected[3], "-");
    EXPECT_NE(expected[1], "-");

    constexpr int kThreads = 4;
    // Each thread writes its own int. A vector<bool> would pack the flags together and make those
    // writes race.
    std::vector<int> good(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // Engine, request and result belong to this thread, and only the plug-in is shared.
            // The index t is captured by value because the loop goes on changing it.
            void *engine = create_engine_vqa_plugin(shared);
            qa_client_request *request = init_qa_client_request();
            qa_client_result *result = init_qa_client_result();
            int ok = engine != nullptr && request != nullptr && result != nullptr;
            // Ten rounds of six questions make 60 comparisons on one engine, so state left by an
            // earlier question would show. The first failed round ends the loop.
            for (int round = 0; ok && round < 10; ++round)
                for (size_t i = 0; i < expected.size(); i++)
                    ok &= answered(shared, engine, request, result, questions[i]) == expected[i];
            good[t] = ok;
            free_qa_client_result(result);
            free_qa_client_request(request);
            free_engine_vqa_plugin(shared, engine);
        });
    // The joins come before good is read and before the plug-in is freed, since a running thread
    // uses both.
    for (std::thread &t : threads)
        t.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(good[t], 1) << t;
    free_vqa_plugin(shared);
}

}  // namespace
