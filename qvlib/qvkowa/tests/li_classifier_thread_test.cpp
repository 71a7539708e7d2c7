// One classifier shared by threads: each extracts with its own results and pool, and every
// thread finds what a lone extraction finds.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "qvkowa/li_classifier/li_classifier.h"
#include "qvkowa/li_classifier/li_classifier_results.h"
#include "qvkowa/tests/li_classifier_test_support.h"
#include "zade/dt_engine.h"

namespace {

// Checks that concurrent extractions over one const classifier give the same matches as a single
// one. Each call creates and releases its own engine and results, so only the classifier and the
// token tables are shared. The matches are flattened into one vector, concept sets first and entry
// sets raised by 1000 to keep the two apart; a failed extraction leaves it empty.
std::vector<uint32_t> sets_found(const li_classifier *c, const li_test::token_view &v)
{
    li_classifier_engine *engine = init_li_classifier_engine();
    li_classifier_results *r = init_li_classifier_results(0, 0, 0, nullptr);
    std::vector<uint32_t> out;
    if (extract_li_classifier(r, v.text.c_str(), v.lower_text.c_str(), v.token_string.c_str(), v.token_map.data(),
                              v.char_to_token.data(), v.lower_token_string.c_str(), v.lower_token_map.data(),
                              v.starts.data(), v.ends.data(), v.sentences.data(),
                              static_cast<uint32_t>(v.tokens.size()), c, engine->pool) == 1) {
        for (uint32_t i = 0; i < get_nb_concept_matches_li_classifier_result(r); i++)
            out.push_back(get_concept_set_id_li_classifier_result(r, i));
        for (uint32_t i = 0; i < get_nb_export_matches_li_classifier_result(r); i++)
            out.push_back(1000 + get_entry_set_id_li_classifier_result(r, i));
    }
    rm_li_classifier_results(r);
    rm_li_classifier_engine(engine);
    return out;
}

TEST(LiClassifierThread, ThreadsExtractWithOneClassifier)
{
    li_classifier *c = li_test::fill_li_classifier({
        {.name = "CITY", .tokens = {"new", "york"}},
        {.name = "NUM", .regex = "[0-9]+", .info = "n"},
        {.name = "CI", .tokens = {"Paris"}, .lower = true},
        {.name = "PAIR", .tokens = {"big", "apple"}, .exports = {{"CITY", {{"apple"}}, true}}},
    });
    const li_test::token_view v("new york 12 PARIS big apple 7 new york");
    const std::vector<uint32_t> alone = sets_found(c, v);
    // Three concept matches ("new york" twice, PARIS) and three export matches (12, 7, "big
    // apple"). The fixed count also keeps empty results from passing as equal.
    ASSERT_EQ(alone.size(), 6u);
    // Sized before the threads start, so each writes to its own element and nothing is
    // reallocated.
    std::vector<std::vector<uint32_t>> seen(4);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < seen.size(); t++)
        threads.emplace_back([&, t] {
            // Every round overwrites the last, so the comparison sees the final round of each
            // thread.
            for (int round = 0; round < 20; round++)
                seen[t] = sets_found(c, v);
        });
    for (std::thread &t : threads)
        t.join();
    for (const auto &s : seen)
        EXPECT_EQ(s, alone);
    rm_li_classifier(c, 0);
}

}  // namespace
