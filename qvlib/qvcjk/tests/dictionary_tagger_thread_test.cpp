// One Korean, Thai and default dictionary tagger each shared by threads that tag with
// results of their own: every thread sees what one thread alone sees.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "qvcjk/dtagger/def_tagger.h"
#include "qvcjk/dtagger/korean_tagger.h"
#include "qvcjk/dtagger/thai_tagger.h"
#include "qvcjk/tests/dtagger_test_support.h"
#include "qvstd/d_string.h"

namespace dictionary_tagger_thread_test {

using qv_test::ErrorRecorder;
using qv_test::ScratchDir;

// With four threads and twenty rounds, the calls of different threads have a chance to overlap on
// the one tagger.
constexpr int kThreads = 4;
constexpr int kRounds = 20;

// The text form of a result, with its phrases.
std::string text_form(const dtagger_result *r)
{
    d_string *out = init_d_string(64);
    to_string_dtagger_result(out, r);
    // The text is copied out before the d_string that owns the buffer is freed.
    std::string s = get_buff_d_string(out);
    free_d_string(out);
    return s;
}

// Runs tag once alone for the expected text, then from every thread at the same time. All threads
// call the same tag object, so it must make its own result on each call and only read the tagger
// it shares.
template <class Tag> void expect_same_in_threads(Tag tag)
{
    const std::string alone = tag();
    // Sized before the threads start: each thread then writes its own element and the vector never
    // moves. The index is captured by value because the loop goes on changing it.
    std::vector<std::string> seen(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; i++)
        threads.emplace_back([&, i] {
            for (int k = 0; k < kRounds; k++)
                seen[i] = tag();
        });
    // Joined before the slots are read, and before the caller can go on to remove the tagger.
    for (std::thread &t : threads)
        t.join();
    for (const std::string &s : seen)
        EXPECT_EQ(s, alone);
}

TEST(DictionaryTaggerThreadTest, SharedTaggersTagAlikeInEveryThread)
{
    ASSERT_EQ(dtagger_test::register_kinds(), 1);
    ScratchDir dir;
    const std::string tokenizer = dtagger_test::save_tokenizer(dir);
    const std::string sentences = dtagger_test::save_sentence_tokenizer(dir);
    // "bb" is the one word with two analyses, N and V, so a tagger has a real choice to make in
    // every thread.
    const std::string dictionary = dtagger_test::save_dictionary(dir, "aa,aa:N\nbb,bb:N,b:V\ncc,cc:N\n");
    const std::string list = dir.write("list.txt", "aa bb,aa/N bb/X\n");
    const std::string patterns = dir.write("patterns.txt", "/N//N/\n");
    const std::string expressions = dir.write("np.txt", " N( N)* \n");
    const std::string grammar = dir.write("grammar.txt", "bb:N cc:N[ ]\n");
    korean_tagger *korean = build_korean_tagger(dictionary.c_str(), tokenizer.c_str(), list.c_str(), patterns.c_str(),
                                                nullptr, dir.path().c_str());
    thai_tagger *thai = build_thai_tagger(dictionary.c_str(), tokenizer.c_str(), sentences.c_str(), nullptr,
                                          expressions.c_str(), nullptr);
    def_tagger *def = build_def_tagger(dictionary.c_str(), tokenizer.c_str(), sentences.c_str(), grammar.c_str());
    ASSERT_NE(korean, nullptr);
    ASSERT_NE(thai, nullptr);
    ASSERT_NE(def, nullptr);
    // Two sentences with the known words in a different order, then "zz" and "42", which the
    // dictionary lacks, so the path for unknown tokens runs in the threads as well.
    const char text[] = "aa bb cc. bb cc aa zz 42.";
    // The tagger is captured by reference and shared; the result is made and freed inside the call
    // and so belongs to one thread.
    expect_same_in_threads([&] {
        dtagger_result *r = init_korean_tagger_result();
        extract_np_string_korean_tagger(r, text, korean);
        std::string s = text_form(r);
        free_dtagger_result(r);
        return s;
    });
    expect_same_in_threads([&] {
        dtagger_result *r = init_thai_tagger_result();
        extract_np_string_thai_tagger(r, text, thai);
        // The text form of a Thai result prints its words and leaves out its phrases, so their
        // number is added to make a difference there visible too.
        std::string s = text_form(r) + std::to_string(get_nb_np_results_dtagger_result(r));
        free_dtagger_result(r);
        return s;
    });
    expect_same_in_threads([&] {
        dtagger_result *r = init_def_tagger_result();
        // Plain tagging, because the default tagger's work is in choosing analyses by its grammar
        // and it yields no phrases.
        tag_string_def_tagger(r, text, def);
        std::string s = text_form(r);
        free_dtagger_result(r);
        return s;
    });
    // By now every thread has been joined, so nothing still uses the taggers.
    rm_korean_tagger(korean, 0);
    rm_thai_tagger(thai, 0);
    rm_def_tagger(def, 0);
}

}   // namespace dictionary_tagger_thread_test
