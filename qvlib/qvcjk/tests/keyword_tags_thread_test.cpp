// One tagger with its weights shared by several threads, each with its own engine and
// result: every thread gets the tags a single thread gets.
#include "qvcjk/chinese/keyword_tags.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "qvcjk/tests/keyword_tags_support.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"

namespace {

// Collects the tags of one text as a string of word:score items, then compares what four threads
// get with what one thread got. The helper builds its own context, engine and result for every
// call, so the tagger is the one object the calls share. The test sets the tokenizer and the
// weights before the first call, and frees the tagger after the last thread has ended.
std::string tags_of(const char *text, const ctag *tagger, int32_t wanted)
{
    ctag_context *context = init_ctag_context();
    ctag_engine *engine = init_ctag_engine();
    ctag_result *result = init_ctag_result();
    std::string out;
    if (context != nullptr && engine != nullptr && result != nullptr) {
        context->nb_tags = wanted;
        const uint32_t n = compute_tags_ctag(result, text, context, tagger, engine);
        for (uint32_t i = 0; i < n; i++)
            out += std::string(get_at_d_strings(nullptr, result->words, i)) + ":" +
                   std::to_string(get_at_dl_tab(result->scores, i)) + " ";
    }
    free_ctag_result(result);
    free_ctag_engine(engine);
    free_ctag_context(context);
    return out;
}

TEST(KeywordTagsThreadTest, ThreadsShareOneTagger)
{
    ctag *tagger = init_ctag();
    ASSERT_NE(tagger, nullptr);
    set_tokenizer_ctag(tagger, keyword_tags_support::tagged_word_tokenizer());
    const char weights[] = "NR,50\nN,5\nASCII,2\n";
    ASSERT_EQ(parse_tag_weight_ctag(tagger, weights, strlen(weights)), 1);
    const char *text = "Beijing/NR is/V big. Tokyo/ASCII too/ASCII\nBeijing/NR book/N\nzeta/NR mid/NR";
    const std::string expected = tags_of(text, tagger, 4);
    // The helper returns an empty string when a maker gives null, so empty answers on both sides
    // would compare equal and prove nothing.
    ASSERT_FALSE(expected.empty());
    // Sized before any thread starts and not resized after, so each thread can write its own slot
    // without a lock.
    std::vector<std::string> got(4);
    std::vector<std::thread> threads;
    // The index t is captured by value because it changes while threads run; the rest is captured
    // by reference and has to outlive the joins.
    for (size_t t = 0; t < got.size(); t++)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; round++)
                got[t] = tags_of(text, tagger, 4);
        });
    for (std::thread &t : threads)
        t.join();
    for (const std::string &g : got)
        EXPECT_EQ(g, expected);
    free_ctag(tagger);
}

}  // namespace
