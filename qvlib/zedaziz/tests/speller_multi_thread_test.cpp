// One multi speller of two languages shared by four threads, each with its own tables,
// sentence record, pool and engine: every thread chooses the language and gets the
// corrections one thread alone gets, and nothing shared is written (ThreadSanitizer runs
// this file).
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "qvfs/algo/p_engine.h"
#include "qvltk/sentence_token.h"
#include "qvltk/tests/language_id_words.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/tables_2d.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"
#include "zedaziz/speller/speller_multi.h"
#include "zedaziz/speller/speller_thread.h"
#include "zedaziz/tests/cspeller_test_support.h"
#include "zedaziz/tests/speller_test_support.h"

namespace {

// Each thread makes twenty full passes over the four sentences, so the shared speller takes 320
// calls from the threads on top of the four of the single run.
constexpr int kThreads = 4;
constexpr int kRounds = 20;
// The identifier is built with these ids and the multi speller is given the same ones, so both
// sides name a language by the same number.
constexpr int32_t EN = 2;
constexpr int32_t FR = 3;

const char *const kSentences[] = {"the darkhorse", "le chatnoir", "the catsnake house", "la maisonnoir"};

// The spellers in primary and the numbers in ids stand in the same order, en with EN and fr with
// FR, so a change to one array needs the same change in the other.
multi_speller *shared_speller()
{
    thread_speller *en =
        init_thread_speller(nullptr, cspeller_test::speller_of({"the", "dark", "horse", "cat", "snake", "house"}));
    thread_speller *fr =
        init_thread_speller(nullptr, cspeller_test::speller_of({"le", "la", "chat", "noir", "maison"}));
    language_id *lid = lid_words::build_identifier({{EN, {"the", "house", "dark"}}, {FR, {"le", "la", "maison"}}});
    tokenizer_o *tk = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[a-zA-Z]"));
    thread_speller *primary[] = {en, fr};
    const uint32_t ids[] = {EN, FR};
    return build_multi_speller(2, lid, primary, nullptr, ids, tk);
}

// The first suggestion of every result for each sentence, run from sentence first on.
std::vector<std::string> spelled_from(multi_speller *ms, size_t first)
{
    dl_tab *spans = init_dl_tab(10), *chars = init_dl_tab(10), *nb = init_dl_tab(10), *firsts = init_dl_tab(10);
    dl_tab *offsets = init_dl_tab(10);
    d_string *text = init_d_string(100);
    df2_tab *costs = init_df2_tab(10);
    sent_info *si = init_sent_info();
    p_engine *pool = init_p_engine();
    thread_speller_engine *engine = init_thread_speller_engine(nullptr);
    const int32_t list[] = {FR, EN, MULTI_SPELLER_LIST_END};
    std::vector<std::string> answers(std::size(kSentences));
    for (size_t k = 0; k < std::size(kSentences); k++) {
        // With first at 3 the order is 3, 0, 1, 2. The tables are reused from one sentence to the
        // next, so a different start also shows that no answer leans on what ran before. Answers
        // go under the sentence's own index, which lets runs from different starts compare equal.
        const size_t i = (first + k) % std::size(kSentences);
        std::string copy = kSentences[i];
        tokenize_to_sent_info(si, copy.c_str(), ms->tokenizer);
        const uint32_t n = spell_and_correct_all_multi_speller(spans, chars, nb, firsts, offsets, text, costs, si,
                                                               copy.data(), ms, 1, MULTI_SPELLER_MODE_IDENTIFY, list,
                                                               2, 0, 0, pool, engine, nullptr);
        // An answer is the number of results and then one text for each. For each result, firsts
        // gives an index into offsets, and offsets gives the place in text where the suggestion
        // starts, as in "1|dark horse".
        std::string all = std::to_string(n);
        for (uint32_t w = 0; w < n; w++)
            all += std::string("|") + (get_buff_d_string(text) + get_at_dl_tab(offsets, get_at_dl_tab(firsts, w)));
        answers[i] = all;
    }
    for (dl_tab *t : {spans, chars, nb, firsts, offsets})
        free_dl_tab(t);
    free_d_string(text);
    free_df2_tab(costs);
    rm_sent_info(si, nullptr, si->owner);
    rm_p_engine(pool, 0);
    rm_thread_speller_engine(engine, engine->owner);
    return answers;
}

}   // namespace

TEST(MultiSpellerThreads, ThreadsSpellingTogetherGetTheAnswersOfOne)
{
    speller_test::register_speller_test_kinds();
    multi_speller *ms = shared_speller();
    ASSERT_NE(ms, nullptr);
    const std::vector<std::string> alone = spelled_from(ms, 0);
    EXPECT_EQ(alone[0], "1|dark horse");
    EXPECT_EQ(alone[1], "1|chat noir");
    // Each thread writes only its own element, so the counts need no lock; they are read after the
    // joins.
    std::vector<int> differing(kThreads, 0);   // rounds whose answers were not those of one thread
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++)
        threads.emplace_back([&, t] {
            // Thread 1 starts its rounds at sentences 1, 2, 3, 0 and so on, so threads in the same
            // round start from different sentences.
            for (int r = 0; r < kRounds; r++)
                if (spelled_from(ms, static_cast<size_t>(t + r)) != alone)
                    differing[t]++;
        });
    for (std::thread &th : threads)
        th.join();
    EXPECT_EQ(differing, std::vector<int>(kThreads, 0));
    rm_multi_speller(ms, 0);
}
