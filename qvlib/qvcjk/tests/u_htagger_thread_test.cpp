// Threads sharing one hierarchical Unicode tagger, each with its own engine and result,
// find what one thread alone finds.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "qvcjk/tests/u_htagger_test_support.h"
#include "qvcjk/u_htagger/u_htagger.h"
#include "qvcjk/u_htagger/u_htagger_result.h"
#include "qvcjk/u_htagger/u_htagger_tag.h"
#include "qvcjk/u_segmenter_kinds.h"
#include "qvstd/qv_encoding.h"

namespace {

using u_htagger_test::UHtaggerTest;

// Flattens one result into a string so that runs can be compared with a plain ==. The extraction
// fills in the words as well as the phrases, so one call serves both loops. "我读《红楼梦》了" gives "我@0
// 读@3 《@6 " and so on, then "[我读][红楼梦]", with starts counted in UTF-8 bytes.
std::string phrases_and_words(const u_htagger *t, u_htagger_engine *e, u_htagger_result *r, const char *text)
{
    std::string seen;
    extract_np_string_u_htagger(r, text, QV_ENCODING_UTF8, t, e, nullptr);
    for (uint32_t i = 0; i < nb_words_u_htagger_result(r); i++)
        seen += std::string(get_word_u_htagger_result(r, i)) + "@" + std::to_string(get_start_u_htagger_result(r, i)) +
                " ";
    for (uint32_t i = 0; i < nb_nps_u_htagger_result(r); i++)
        seen += std::string("[") + get_np_u_htagger_result(r, i) + "]";
    return seen;
}

TEST_F(UHtaggerTest, ThreadsSharingOneTaggerFindWhatOneFinds)
{
    u_htagger *t = mode0_tagger(U_SEGMENTER_CHINESE, {"/N//N/"});
    const char *texts[] = {"我读《红楼梦》了", "ab 我们 12 书", "“书”他说"};
    // The expected strings are made on this thread before any other starts, with an engine and a
    // result of their own.
    std::vector<std::string> expected;
    {
        u_htagger_engine *e = init_u_htagger_engine();
        u_htagger_result *r = init_u_htagger_result(t);
        for (const char *text : texts)
            expected.push_back(phrases_and_words(t, e, r, text));
        rm_u_htagger_result(r, 0);
        rm_u_htagger_engine(e, 0);
    }
    // Sized before the threads start: each thread appends to its own inner vector, and the outer
    // one never moves.
    std::vector<std::vector<std::string>> found(4);
    std::vector<std::thread> threads;
    // k is captured by value because the loop goes on changing it; the rest is captured by
    // reference and must outlive the joins.
    for (size_t k = 0; k < found.size(); k++)
        threads.emplace_back([&, k] {
            u_htagger_engine *e = init_u_htagger_engine();
            u_htagger_result *r = init_u_htagger_result(t);
            for (int round = 0; round < 20; round++)
                for (const char *text : texts)
                    found[k].push_back(phrases_and_words(t, e, r, text));
            rm_u_htagger_result(r, 0);
            rm_u_htagger_engine(e, 0);
        });
    for (std::thread &thread : threads)
        thread.join();
    // Texts repeat in threes, so entry 4 (second round, second text) is held against expected[1].
    for (const auto &seen : found)
        for (size_t i = 0; i < seen.size(); i++)
            EXPECT_EQ(seen[i], expected[i % expected.size()]);
    rm_u_htagger(t, 0);
}

}   // namespace
