// One sentence analysis and one context shared by four threads, each analysing with its own
// engine and result and writing the XML form.
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "qvstd/d_string.h"
#include "sent_analysis_fixture.h"

namespace {

// Records the XML of four texts on one thread, then has four threads redo the same analyses and
// compare. The helper fills the caller's result, prints it to a temporary string and copies the
// text out before freeing that string. Every thread reads the same analysis and context, while the
// engine and result it writes to are its own and are reused from text to text.
std::string analyse_to_xml(const sent_analysis *sa, const sent_analysis_context *context,
                           sent_analysis_engine *engine, sent_analysis_result *result, const std::string &text)
{
    do_sent_analysis(result, text.c_str(), nullptr, sa, engine);
    d_string *out = init_d_string(16);
    to_xml_sent_analysis_result(out, result, context);
    std::string xml = get_buff_d_string(out);
    free_d_string(out);
    return xml;
}

TEST(SentAnalysisThread, SharedObjectAndContext)
{
    sent_analysis_test::Colours c;
    sent_analysis_context *context = init_sent_analysis_context();
    set_data_tag_sent_analysis_context(context, "title");
    set_tag_value_sent_analysis_context(context, "title", "Cars");
    set_xml_mode_sent_analysis_context(context, 1);
    const std::vector<std::string> texts = {"red car; blue car.", "big red. red again. big blue.", "red blue.",
                                            "nothing."};
    std::vector<std::string> expected;
    // Filled before any thread starts, so the threads can read it without a lock.
    for (const std::string &text : texts)
        expected.push_back(analyse_to_xml(c.sa, context, c.engine, c.result, text));

    constexpr int THREADS = 4;
    // One slot per thread, sized up front: a thread appends only to its own element.
    std::vector<std::vector<std::string>> got(THREADS);
    std::latch start(THREADS);
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; t++)
        threads.emplace_back([&, t] {
            sent_analysis_engine *engine = init_sent_analysis_engine();
            sent_analysis_result *result = init_sent_analysis_result();
            // Waits until all four threads have built their objects, so that the analyses overlap.
            start.arrive_and_wait();
            for (int round = 0; round < 20; round++)
                for (size_t i = 0; i < texts.size(); i++) {
                    // Thread 1 takes the texts in the order 1, 2, 3, 0, so the threads start on
                    // different ones.
                    const size_t k = (i + static_cast<size_t>(t)) % texts.size();
                    if (analyse_to_xml(c.sa, context, engine, result, texts[k]) != expected[k])
                        got[t].push_back(texts[k]);
                }
            free_sent_analysis_result(result);
            free_sent_analysis_engine(engine);
        });
    for (std::thread &thread : threads)
        thread.join();
    // The message is evaluated only on failure, so front() is not reached for an empty list.
    for (int t = 0; t < THREADS; t++)
        EXPECT_TRUE(got[t].empty()) << "thread " << t << ": " << got[t].front();
    free_sent_analysis_context(context);
}

} // namespace
