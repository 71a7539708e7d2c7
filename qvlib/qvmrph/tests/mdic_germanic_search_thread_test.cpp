// Compound searches over one loop automaton from several threads at once, each with its
// own engine and outputs, answer as a single thread does.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "qvmrph/mdic/mdic_germanic_search.h"
#include "qvmrph/mrph_engine.h"
#include "qvmrph/tests/germanic_fixture.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"

namespace {

// Each word goes through the plain search and then the no-simple-words search, and both results
// are recorded with the path and count they leave. Engine, path and state table are created in
// here, so concurrent callers share only the automaton and the word list.
std::vector<std::string> answers_of(fso *f, const std::vector<std::string> &words)
{
    std::vector<std::string> answers;
    mrph_engine *engine = init_mrph_engine();
    d_string *path = init_d_string(8);
    dl_tab *states = init_dl_tab(4);
    for (int pass = 0; pass < 20; pass++)
        for (const std::string &w : words) {
            uint32_t count = 0;
            strcpy_d_string(path, "");
            // The flag alternates between 0 and 1, ten passes each, so both settings run on one
            // reused engine.
            const int found = decode_factor_germanic_fso(path, &count, states, w.c_str(), pass % 2, f, engine);
            // Path and count are not reset between the two searches, so the recorded string shows
            // what the pair left behind.
            const int strict = decode_factor_nosimple_words_germanic_fso(path, &count, states, w.c_str(), f, engine);
            answers.push_back(std::to_string(found) + std::to_string(strict) + get_buff_d_string(path) +
                              std::to_string(count));
        }
    free_dl_tab(states);
    free_d_string(path);
    rm_mrph_engine(engine, 0);
    return answers;
}

TEST(GermanSearchThreads, ConcurrentSearchesAnswerAsOneThread)
{
    germanic_fixture::fso_holder f(germanic_fixture::search_automaton_of(
        {"haus#", "!tür", "!tür#", "baum#", "!haus#", "!haus", "haustür", "dach#", "!dach", "!garten"}));
    ASSERT_NE(f.get(), nullptr);
    const std::vector<std::string> words = {"haustür", "baumhaustür", "dachgarten", "hausdach", "türtür", "garten",
                                            "haustürdach", "baum", ""};
    // Computed before a thread starts: 20 passes over 9 words give 180 strings.
    const std::vector<std::string> expected = answers_of(f.get(), words);
    std::vector<std::vector<std::string>> got(4);
    std::vector<std::thread> threads;
    // The init-capture copies the address of this thread's own element; got is never resized, so
    // that address stays valid.
    for (auto &g : got)
        threads.emplace_back([&, out = &g] { *out = answers_of(f.get(), words); });
    // The join must come before the comparison, which reads what the threads wrote.
    for (std::thread &t : threads)
        t.join();
    for (const auto &g : got)
        EXPECT_EQ(g, expected);
}

}  // namespace
