// One summariser and one context shared by four threads, each with its own engine, input and
// result: every thread gets the summaries one thread alone gets.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "qvtcat/tests/summarizer_run_fixture.h"

namespace {

using namespace summarizer_run_test;

// Both summaries of one document, joined, and the keyword list.
std::string summarise(const std::string &text, summarizer *sum, const summarizer_context *context,
                      summarizer_engine *engine, summarizer_result *result)
{
    summarizer_input input{};  // plain text as given
    input.text = strdup_d_string(text.c_str());
    compute_summarizer(result, &input, sum, const_cast<summarizer_context *>(context), engine, 1, 0);
    free_d_string(input.text);
    std::string got;
    for (uint32_t id : {2u, 5u})
        for (const std::string &s : rendered(id, sum, context, engine, result))
            got += s + "\n";
    uint32_t n = 0;
    d_strings *words = get_keywords_summarizer_result(&n, result);
    for (uint32_t k = 0; k < n; k++)
        got += std::string(get_at_d_strings(nullptr, words, k)) + ";";
    return got;
}

TEST(SummarizerComputeThreads, SharedSummariserGivesEveryThreadTheSameSummaries)
{
    english_summarizer english("mayor,7\n");
    summarizer_context *context = init_summarizer_context();
    set_sent_length_summarizer_context(context, 2, 2);
    set_sent_length_summarizer_context(context, 5, 5);
    set_extract_keywords_summarizer_context(context, 4);
    const std::string whole = thirty_sentences();
    const std::vector<std::string> texts = {whole, whole.substr(0, whole.size() / 2), whole.substr(whole.size() / 3)};

    std::vector<std::string> want;
    {
        summarizer_engine *engine = init_summarizer_engine();
        summarizer_result *result = init_summarizer_result();
        for (const std::string &t : texts)
            want.push_back(summarise(t, &english.sum, context, engine, result));
        rm_summarizer_result(result, 0);
        rm_summarizer_engine(engine, 0);
    }
    ASSERT_NE(want[0].find('\n'), std::string::npos);

    constexpr int kThreads = 4;
    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    for (int k = 0; k < kThreads; k++)
        threads.emplace_back([&, k] {
            summarizer_engine *engine = init_summarizer_engine();
            summarizer_result *result = init_summarizer_result();
            // Keyword numbers follow each engine's history, and keywords of equal count follow
            // their numbers: every engine sees the texts in the reference's order.
            for (int round = 0; round < 3; round++)
                for (size_t i = 0; i < texts.size(); i++)
                    if (summarise(texts[i], &english.sum, context, engine, result) != want[i])
                        mismatches[size_t(k)]++;
            rm_summarizer_result(result, 0);
            rm_summarizer_engine(engine, 0);
        });
    for (std::thread &t : threads)
        t.join();
    for (int k = 0; k < kThreads; k++)
        EXPECT_EQ(mismatches[size_t(k)], 0) << "thread " << k;
    rm_summarizer_context(context, 0);
}

}  // namespace
