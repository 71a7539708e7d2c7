// Lookups of one dictionary from several threads at once, each with its own strings and
// engine, answer as a single thread does.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "qvcl/qvcl_kinds.h"
#include "qvmrph/mdic/mdic_lookup.h"
#include "qvmrph/mrph_engine.h"
#include "qvmrph/tests/mdic_test_support.h"
#include "qvstd/d_string.h"

namespace {

// Every answer of one thread's pass over the words, in order.
std::vector<std::string> answers_of(const mdic *md, const std::vector<std::string> &words)
{
    std::vector<std::string> answers;
    // Made anew in each call, so that threads running this at once share nothing but the constant
    // dictionary.
    d_string *out = init_d_string(8), *scratch = init_d_string(8);
    mrph_engine *engine = init_mrph_engine();
    for (const std::string &w : words) {
        // The counts are ignored, and an unknown word leaves out as it was, so an answer can be
        // text from an earlier call. Passes compare equal only if they ask the same words in the
        // same order.
        lookup_word_mdic(out, w.c_str(), md);
        answers.push_back(get_buff_d_string(out));
        get_pps_mdic(out, w.c_str(), md, '|', scratch);
        answers.push_back(get_buff_d_string(out));
        generate_with_pps_mdic(out, (w + ":V.PAST").c_str(), md, engine);
        answers.push_back(get_buff_d_string(out));
    }
    rm_mrph_engine(engine, 0);
    free_d_string(out);
    free_d_string(scratch);
    return answers;
}

TEST(MdicLookupThreads, ConcurrentLookupsAnswerAsOneThread)
{
    ASSERT_EQ(register_qvcl_kinds(), 1);
    mdic_test::word_codes words;
    std::vector<std::string> probes;
    for (int i = 0; i < 200; i++) {
        // 7919 and 1000 have no common factor, so the 200 numbers are distinct: 0, 919, 838 and so
        // on.
        const std::string w = "w" + std::to_string(i * 7919 % 1000);
        words.push_back({w, 1 + static_cast<uint32_t>(i % 3)});
        probes.push_back(w);
        // No stored word ends in x, so every second probe is unknown.
        probes.push_back(w + "x");
    }
    // unique drops only neighbours, so equal words must first be brought together.
    std::sort(words.begin(), words.end());
    words.erase(std::unique(words.begin(), words.end(),
                            [](const auto &a, const auto &b) { return a.first == b.first; }),
                words.end());
    mdic_test::mdic_holder dic(mdic_test::make_mdic(
        words, mdic_test::code_file({"0:N", "1ed:V.PAST,0:V.INF", "0ed:V.PAST,0ing:V.PROG,0s:N.PL"})));
    ASSERT_NE(dic.md, nullptr);
    const std::vector<std::string> expect = answers_of(dic.md, probes);
    // Sized before any thread starts and never resized, so each thread can fill its own element
    // without a lock.
    std::vector<std::vector<std::string>> got(4);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < got.size(); t++)
        threads.emplace_back([&, t] {
            // Each round overwrites the one before; only the last is compared.
            for (int round = 0; round < 5; round++)
                got[t] = answers_of(dic.md, probes);
        });
    for (std::thread &t : threads)
        t.join();
    for (const std::vector<std::string> &g : got)
        EXPECT_EQ(g, expect);
}

}  // namespace
