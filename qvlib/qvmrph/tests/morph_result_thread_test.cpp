// One germanic dictionary shared read-only by several threads, each with its own engine,
// strings and lookup result: compound analysis, stemming and lookup results answer as a
// single thread does.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "germanic_mdic_support.h"
#include "qvcl/qvcl_kinds.h"
#include "qvmrph/mdic/mdic_germanic.h"
#include "qvmrph/mdic/mdic_germanic_stem.h"
#include "qvmrph/morph_result.h"

using namespace germanic_test;

namespace {

// Compares the answers of several threads over one dictionary with those of a single pass made
// beforehand. answers_of() creates its own engine, strings and record and flattens the results of
// analysis, stemming and lookup into one ordered list, so that runs can be compared entry by
// entry. The dictionary is the only object the passes share, and its tables are attached before
// the first pass and left alone afterwards.
const std::vector<std::string> kThreadWords = {"Haustor",   "hauslaufen", "haustorbanken", "auto-bahn",
                                               "hau-stor",  "bahnhof",    "xylophon",      "qqqzzz",
                                               "Hausbank",  "laufen",     "bahnhofstrasse"};

// Every answer of one pass over the words, in order.
std::vector<std::string> answers_of(const mdic *md, int passes)
{
    std::vector<std::string> answers;
    engine_holder engine;
    ds_holder factors, analyses, out;
    morph_result *result = init_morph_result();
    for (int pass = 0; pass < passes; pass++)
        for (const std::string &w : kThreadWords) {
            const uint32_t n = analyze_gcompound_mdic(factors.s, analyses.s, w.c_str(), md, engine.e, 1);
            for (const std::string &p : pieces(analyses.s, n))
                answers.push_back(p);
            // Both stemmers write to the same string, whose text is not recorded; only the sum of
            // their return values becomes an answer.
            const uint32_t s = istem_2_germanic_mdic(out.s, w.c_str(), md, 0, engine.e) +
                               istem_germanic_mdic(out.s, w.c_str(), md, 0, engine.e);
            answers.push_back(std::to_string(s));
            lookup_word_germanic_mdic_morph_result(result, w.c_str(), md, nullptr, engine.e);
            for (uint32_t i = 0; get_root_morph_result(nullptr, result, i) != nullptr; i++)
                answers.push_back(get_root_morph_result(nullptr, result, i));
        }
    rm_morph_result(result, 0);
    return answers;
}

TEST(GermanicThreads, ConcurrentAnalysesAnswerAsOneThread)
{
    ASSERT_EQ(register_qvcl_kinds(), 1);
    mdic_test::mdic_holder md(make_germanic_mdic());
    ASSERT_NE(md.md, nullptr);
    qv_test::ScratchDir dir;
    // Attached before the reference pass, so that it and the threads work from the same tables.
    md.md->predefined_compounds = make_table(dir, "pre.txt", "bahnhof,bahn:hof\n");
    md.md->prefix_roots = make_table(dir, "roots.txt", "haus,HAUS\n");
    const std::vector<std::string> want = answers_of(md.md, 1);
    ASSERT_FALSE(want.empty());
    constexpr int kThreads = 4;
    constexpr int kPasses = 20;
    // Sized before the threads start: each one assigns only its own element and the outer vector
    // never reallocates, so no lock is needed.
    std::vector<std::vector<std::string>> got(kThreads);
    std::vector<std::thread> threads;
    // t is captured by value because the loop goes on changing it while the threads run.
    for (int t = 0; t < kThreads; t++)
        threads.emplace_back([&, t] { got[t] = answers_of(md.md, kPasses); });
    for (std::thread &th : threads)
        th.join();
    for (int t = 0; t < kThreads; t++) {
        ASSERT_EQ(got[t].size(), want.size() * kPasses);
        // Each pass must repeat the reference, so the index wraps: with 30 reference answers,
        // answer 65 is compared with number 5.
        for (size_t i = 0; i < got[t].size(); i++)
            ASSERT_EQ(got[t][i], want[i % want.size()]) << "thread " << t << " answer " << i;
    }
}

}  // namespace
