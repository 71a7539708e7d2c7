// One Chinese synonym object shared by several threads, each with its own context and
// result: every thread gets the answers a single thread gets.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "qvcjk/chinese/chinese_synonym.h"
#include "qvcjk/tests/chinese_synonym_support.h"
#include "qvstd/d_string.h"

namespace {

// Turns every lookup of a fixed word set into one string, so that runs can be compared with a
// plain equality check. Each call makes its own context, result and text buffer and only reads the
// const synonym object, which is the one thing the threads share. Within a word each answer is
// written as "form:class ", and a "|" closes the word even when it has no answer, so an answer
// that moves to a neighbouring word changes the string. The test takes one such string before any
// thread starts and holds all the others against it.
std::string answers(const chinese_synonym *synonym)
{
    std::string out;
    chinese_synonym_context *context = init_chinese_synonym_context();
    chinese_synonym_result *result = init_chinese_synonym_result();
    d_string *text = init_d_string(16);
    for (int32_t quor_class : {100, 223, 196, 201})
        enable_quor_class_chinese_synonym_context(context, quor_class);
    for (int32_t input : {100, 223, 196, 201}) {
        set_input_quor_class_chinese_synonym_context(context, input);
        for (const char *word : {"软件", "电脑", "電腦", "电软", "電軟", "apple", "坏词"}) {
            const uint32_t n = lookup_chinese_synonym(result, word, synonym, context);
            for (uint32_t i = 0; i < n; i++) {
                const int32_t quor_class = get_quor_synonym_chinese_synonym_result(text, result, i);
                out += std::string(get_buff_d_string(text)) + ":" + std::to_string(quor_class) + " ";
            }
            out += "|";
        }
    }
    free_d_string(text);
    rm_chinese_synonym_result(result, 0);
    rm_chinese_synonym_context(context, 0);
    return out;
}

TEST(ChineseSynonymThreadTest, ThreadsSharingTheListsAnswerAlike)
{
    chinese_synonym *synonym = chinese_synonym_support::build_through_files(true);
    ASSERT_NE(synonym, nullptr);
    const std::string want = answers(synonym);
    ASSERT_NE(want.find("軟件:196"), std::string::npos) << want;   // the answers hold converted forms
    std::vector<std::string> got(4);
    std::vector<std::thread> threads;
    // Each thread writes only its own element of got, which is never resized, so no lock is
    // needed. The index is captured by value because the loop goes on changing it. Of the 20
    // rounds only the last string is left to compare.
    for (size_t t = 0; t < got.size(); t++)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; round++)
                got[t] = answers(synonym);
        });
    for (std::thread &t : threads)
        t.join();
    for (const std::string &g : got)
        EXPECT_EQ(g, want);
    rm_chinese_synonym(synonym, 0);
}

}  // namespace
