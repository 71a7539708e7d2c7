// Lookups in one stop-word list from several threads at once, each with its own engine,
// answer as a single thread does.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "qvcl/qvcl_kinds.h"
#include "qvfs/algo/at_l13_dict.h"
#include "qvfs/core/fso.h"
#include "qvmrph/mrph_engine.h"
#include "qvmrph/stopwords/stopwords.h"
#include "qvmrph/tests/stopwords_test_support.h"
#include "qvstd/d_string.h"

namespace {

// Adds two digits per word, the lookup and then the normaliser's answer, and repeats the whole set
// 20 times so that threads overlap. The engine and output string are made inside the call, so
// callers share nothing but the list and the words.
std::string answers_of(const stopwords *list, const std::vector<std::string> &words)
{
    std::string answers;
    mrph_engine *engine = init_mrph_engine();
    d_string *out = init_d_string(8);
    for (int round = 0; round < 20; round++)
        for (const std::string &w : words) {
            answers += static_cast<char>('0' + isin_stopwords(w.c_str(), list, engine));
            answers += static_cast<char>('0' + apply_normalizer_stopwords(out, w.c_str(), list, engine));
        }
    free_d_string(out);
    rm_mrph_engine(engine, 0);
    return answers;
}

TEST(StopwordsThreads, ConcurrentLookupsAnswerAsOneThread)
{
    ASSERT_EQ(register_qvcl_kinds(), 1);
    set_no_dicnum_trace(1);
    // Listed words normalised, and a run-time word.
    const std::string path = ::testing::TempDir() + "stopwords_thread_test.txt";
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs("The\nAn\nof\n", f);
    fclose(f);
    // The normaliser's count is not raised here, so the list is its sole holder and rm_stopwords
    // releases it.
    stopwords *list = build_stopwords(path.c_str(), stopwords_test::lower_casing_normalizer());
    ASSERT_NE(list, nullptr);
    add_runtime_stopwords(list, "and");
    const std::vector<std::string> words = {"the", "THE", "An", "and", "AND", "x1", "", "of", "off"};
    // The expected answers are taken before any thread starts.
    const std::string expected = answers_of(list, words);
    // The slots exist before the threads start and the vector is not resized, so each thread can
    // write its own string without a lock.
    std::vector<std::string> got(4);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < got.size(); t++)
        threads.emplace_back([&, t] { got[t] = answers_of(list, words); });
    // All threads must be joined before their answers are read and the list is freed.
    for (std::thread &t : threads)
        t.join();
    for (const std::string &g : got)
        EXPECT_EQ(g, expected);
    rm_stopwords(list, 0);
    remove(path.c_str());
}

}  // namespace
