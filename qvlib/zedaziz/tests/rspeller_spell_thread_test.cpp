// One dictionary speller with every list of the test configuration, shared by four threads
// that each bring their own engine, context and result: every thread gets the answers one
// thread alone gets, and nothing shared is written (ThreadSanitizer runs this file).
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "qvtest/qv_test_support.h"
#include "zedaziz/rspeller/rspeller.h"
#include "zedaziz/rspeller/rspeller_result.h"
#include "zedaziz/rspeller/rspeller_spell.h"
#include "zedaziz/speller/speller.h"
#include "zedaziz/tests/rspeller_test_support.h"

namespace {

constexpr int kThreads = 4;
// Each round makes and releases a fresh engine, context and result, so with two rounds a thread
// also starts anew while the others are in the middle of their work.
constexpr int kRounds = 2;

// Every segment with its suggestions and the words without suggestion, as one line.
std::string answer_of(const rspeller_result *r)
{
    std::string out;
    for (uint32_t i = 0; i < get_nb_incorrect_rspeller_result(r); i++) {
        int32_t first = 0, last = 0;
        get_word_pos_rspeller_result(&first, &last, i, r);
        // One segment reads like "0-4: word/weight | ". The colon after the positions is what the
        // test later looks for to tell whether an answer holds a segment.
        out += std::to_string(first) + "-" + std::to_string(last) + ":";
        for (uint32_t k = 0; k < nb_suggestions_rspeller_result(i, r); k++)
            out += std::string(" ") + nth_suggestion_rspeller_result(i, k, r) + "/" +
                std::to_string(nth_weight_rspeller_result(i, k, r));
        out += " | ";
    }
    for (uint32_t j = 0; j < nb_incorrect_nosugg_rspeller_result(r); j++)
        out += std::string(get_incorrect_nosugg_rspeller_result(nullptr, nullptr, nullptr, nullptr, j, r)) + " ";
    return out;
}

// Both modes over every text, from the thread's own starting point, and an edit distance.
std::vector<std::string> answers_from(const rspeller *rs, const std::vector<std::string> &texts, size_t start)
{
    rspeller_engine *engine = init_rspeller_engine();
    rspeller_context *context = init_rspeller_context();
    rspeller_result *result = init_rspeller_result();
    // Text i fills slot 2i with the spelling answer and slot 2i + 1 with the correction answer,
    // and the last slot takes the edit distance. Five texts give 11 slots.
    std::vector<std::string> out(2 * texts.size() + 1);
    // The slots are still empty strings here, so in a thread this return shows up as a mismatch
    // with the single-thread answers, which are asserted to hold segments.
    if (engine == nullptr || context == nullptr || result == nullptr)
        return out;
    context->min_word_length = 2;
    context->enable_merges = 1;
    for (size_t k = 0; k < texts.size(); k++) {
        // With start 3 and five texts the order is 3, 4, 0, 1, 2. Threads thus work on different
        // texts at the same moment, while storing by i keeps their vectors comparable.
        const size_t i = (start + k) % texts.size();
        spell_string_rspeller(result, texts[i].c_str(), rs, context, engine);
        // The same result object goes into the next call, so its content is turned into text
        // before that call.
        out[2 * i] = answer_of(result);
        suggest_correct_string_rspeller(result, texts[i].c_str(), rs, context, engine);
        out[2 * i + 1] = answer_of(result);
    }
    out.back() = std::to_string(get_edit_distance_rspeller("brwn", "brown", rs, context, engine));
    rm_rspeller_engine(engine, 0);
    rm_rspeller_result(result, 0);
    rm_rspeller_context(context, 0);
    return out;
}

}   // namespace

TEST(RspellerSpellThreads, FourThreadsWithTheirOwnEnginesGetTheSingleThreadAnswers)
{
    register_zedaziz_kinds();
    qv_test::ScratchDir dir;
    const std::string config = rspeller_test::write_english_configuration(dir);
    const rspeller_test::list_texts lists = rspeller_test::make_list_texts();
    rspeller *rs = load_config_rspeller(config.c_str());
    ASSERT_NE(rs, nullptr);
    const std::string typo_line = lists.predefined.substr(0, lists.predefined.find('\n'));
    const std::vector<std::string> texts = {
        "brwn binbun", "yackwok blownbrow", "note book new yrok", typo_line.substr(0, typo_line.find(',')) + " teh",
        "new york city",
    };
    const std::vector<std::string> alone = answers_from(rs, texts, 0);
    // Counts the answers with at least one segment. With five texts, six or more of the 11 answers
    // must have one, so that equal but empty answers cannot pass the test.
    size_t segments = 0;
    for (const std::string &a : alone)
        segments += a.find(':') != std::string::npos;
    ASSERT_GT(segments, texts.size()) << "the texts must give segments to compare";

    // Sized before the first thread starts. Each thread appends to its own element, so no lock is
    // needed.
    std::vector<std::vector<std::vector<std::string>>> got(kThreads);
    std::vector<std::thread> threads;
    // The thread number is captured by value because the loop goes on changing it. The other
    // captures are references, valid until the joins below.
    for (int t = 0; t < kThreads; t++)
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; round++)
                got[t].push_back(answers_from(rs, texts, static_cast<size_t>(t)));
        });
    // Both the reading of the collected answers and the release of the shared speller have to wait
    // for these joins.
    for (std::thread &t : threads)
        t.join();
    for (int t = 0; t < kThreads; t++)
        for (const std::vector<std::string> &a : got[t])
            EXPECT_EQ(a, alone) << "thread " << t;
    rm_rspeller(rs, 0);
}
