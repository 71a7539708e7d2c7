// One phrase matcher shared by several threads, each with tables, an engine and an
// incremental state of its own: every thread finds what one finds alone.
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "qvltk/fpat.h"
#include "qvltk/fpat_incremental.h"
#include "qvltk/fpat_match.h"
#include "qvltk/fpat_result.h"
#include "qvltk/qvltk_kinds.h"
#include "qvltk/tests/fpat_match_test_support.h"
#include "qvstd/dl_tab.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

// Runs one matching pass alone, then twenty times in each of four threads over the same two
// matchers, and expects equal results. A pass flattens what it finds into one vector of integers,
// so a single comparison covers string, word, incremental and lookup matching. The matchers are
// built before the threads start and released after they are joined.
constexpr int kThreads = 4;
constexpr int kPasses = 20;

// Everything one pass finds: string, word and incremental occurrences, flattened.
std::vector<int32_t> pass(fpat *strings, fpat *words, const char *text, fpat_engine *engine, fpat_state *state)
{
    std::vector<int32_t> out;
    dl_tab *occ = init_dl_tab(4), *chars = init_dl_tab(4), *infos = init_dl_tab(4);
    for (int32_t type : {0, 1, 3}) {
        const uint32_t n = match_string_fpat(occ, nullptr, infos, text, strings, type);
        // Occurrence k has its start in slot 2k and its end in slot 2k + 1, so 3 occurrences give
        // 6 values; infos is filled but not compared.
        for (uint32_t k = 0; k < 2 * n; k++)
            out.push_back(get_at_dl_tab(occ, k));
    }
    const uint32_t n = match_word_string_fpat(occ, chars, nullptr, infos, text, 0, words, engine);
    for (uint32_t k = 0; k < 2 * n; k++)
        out.push_back(get_at_dl_tab(chars, k));
    for (int found = first_match_inc_fpat(state, words, text); found == 1; found = next_match_inc_fpat(state)) {
        int32_t start = 0, end = 0, info = 0;
        get_match_fpat_state(&start, &end, &info, state);
        out.insert(out.end(), {start, end, info});
    }
    int32_t info = 0;
    out.push_back(lookup_string_fpat(&info, nullptr, "hers", strings));
    out.push_back(info);
    free_dl_tab(occ);
    free_dl_tab(chars);
    free_dl_tab(infos);
    return out;
}

TEST(FpatMatchThreads, SharedMatcherGivesEveryThreadTheSameOccurrences)
{
    ASSERT_EQ(register_qvltk_kinds(), 1);
    // Numbered information is the rank of the reversed entry: in eh, ehs, si, sih, sreh the entry
    // hers gets 4.
    fpat *strings = fpat_match_test::matcher({"he", "she", "his", "hers", "is"}, fpat_match_test::form::numbered);
    fpat *words = fpat_match_test::matcher({"/she/", "/his/hers/", "/hers/"}, fpat_match_test::form::direct);
    words->tokenizer = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[a-z]"));
    const char *text = "ushers, she said: his hers is his, and hers is hers";
    fpat_engine *engine = init_fpat_engine();
    fpat_state *state = init_fpat_state();
    const std::vector<int32_t> alone = pass(strings, words, text, engine, state);
    // Two empty results would also compare equal, so the reference must hold enough to compare.
    ASSERT_GT(alone.size(), 40u);
    rm_fpat_engine(engine, 0);
    free_fpat_state(state);

    std::latch start(kThreads);
    // One int for each thread, sized beforehand: distinct elements can be written at once without
    // a lock, which the packed bits of vector<bool> would not allow.
    std::vector<int> same(kThreads, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; i++)
        threads.emplace_back([&, i] {
            fpat_engine *own_engine = init_fpat_engine();
            fpat_state *own_state = init_fpat_state();
            start.arrive_and_wait();
            // The engine and state are reused from pass to pass, so leftovers of one pass would
            // show in the next.
            for (int p = 0; p < kPasses; p++)
                same[i] += pass(strings, words, text, own_engine, own_state) == alone ? 1 : 0;
            rm_fpat_engine(own_engine, 0);
            free_fpat_state(own_state);
        });
    // Joining comes before the counts are read and the matchers released, since the threads use
    // both by reference.
    for (std::thread &th : threads)
        th.join();
    for (int i = 0; i < kThreads; i++)
        EXPECT_EQ(same[i], kPasses) << "thread " << i;
    rm_fpat(strings, 0);
    rm_fpat(words, 0);
}

}  // namespace
