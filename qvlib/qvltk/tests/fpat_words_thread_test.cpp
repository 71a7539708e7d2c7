// One word dictionary and one phrase matcher shared by several threads, each with tables
// and a lattice of its own: every thread finds what one finds alone.
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "qvfs/core/fso.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvltk/fpat.h"
#include "qvltk/fpat_result.h"
#include "qvltk/fpat_words.h"
#include "qvltk/qvltk_kinds.h"
#include "qvltk/tests/fpat_match_test_support.h"
#include "qvltk/tests/fpat_test_support.h"
#include "qvstd/dl_tab.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

constexpr int kThreads = 4;
// Each thread repeats the comparison this often, and its counter must reach exactly this number.
constexpr int kPasses = 20;

fso *linear_lattice(const std::string &text)
{
    // A text of n bytes needs n + 1 states, which is why the first loop runs up to and including
    // the size while the one for transitions stops before it.
    at_l13 *a = init_at_l13(static_cast<uint32_t>(text.size() + 2));
    for (size_t k = 0; k <= text.size(); k++)
        add_state_atl13(a);
    for (size_t k = 0; k < text.size(); k++)
        add_tr_atl13_ordered(a, static_cast<uint32_t>(k), static_cast<unsigned char>(text[k]),
                             static_cast<uint32_t>(k + 1));
    return at_l13_to_fsobject(a);
}

// Everything one pass finds: longest phrases, words alone and lattice pairs, flattened.
std::vector<int32_t> pass(fpat *words, fpat *strings, const char *text, fpat_engine *engine)
{
    std::vector<int32_t> out;
    // The tables live only for this call. Of the arguments, the two matchers are shared between
    // threads, while the engine must belong to the calling thread.
    dl_tab *word_occ = init_dl_tab(4), *chars = init_dl_tab(4), *infos = init_dl_tab(4);
    uint32_t n = match_s_word_string_fpat(word_occ, chars, nullptr, infos, text, 0, words, engine);
    for (uint32_t k = 0; k < 2 * n; k++)
        out.insert(out.end(), {get_at_dl_tab(word_occ, k), get_at_dl_tab(chars, k)});
    // This overwrites the tables filled by the phrase lookup, so its results had to be copied out
    // first. The lattice search below reuses chars in the same way.
    n = match_fword_string_fpat(word_occ, chars, nullptr, infos, text, 0, words, engine);
    for (uint32_t k = 0; k < n; k++)
        out.insert(out.end(), {get_at_dl_tab(word_occ, 2 * k), get_at_dl_tab(infos, k)});
    fso *lattice = linear_lattice(text);
    n = match_fso_fpat(chars, nullptr, lattice, strings, 0);
    for (uint32_t k = 0; k < 2 * n; k++)
        out.push_back(get_at_dl_tab(chars, k));
    rm_fsobject(lattice);
    free_dl_tab(word_occ);
    free_dl_tab(chars);
    free_dl_tab(infos);
    return out;
}

TEST(FpatWordsThreads, SharedMatchersGiveEveryThreadTheSameOccurrences)
{
    ASSERT_EQ(register_qvltk_kinds(), 1);
    fpat *words = init_fpat();
    words->single_words = 1;
    words->forward = fpat_test::number_transducer({"his", "his/hers", "new", "new/york", "she", "york"});
    words->tokenizer = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[a-z]"));
    fpat *strings = fpat_match_test::matcher({"he", "she", "his", "hers", "is"}, fpat_match_test::form::numbered);
    const char *text = "ushers, she said: his hers is in new york, and his, hers... new";
    fpat_engine *engine = init_fpat_engine();
    // The reference result is made before any thread starts, with an engine of its own.
    const std::vector<int32_t> alone = pass(words, strings, text, engine);
    // Keeps the test from passing on empty results. The text gives 5 phrases with 4 values each, 6
    // single words with 2 each and 14 lattice pairs with 2 each, 60 values in all.
    ASSERT_GT(alone.size(), 40u);
    rm_fpat_engine(engine, 0);

    std::latch start(kThreads);
    // Each thread writes only its own element. This needs int, because vector<bool> packs its
    // elements into shared words.
    std::vector<int> same(kThreads, 0);
    std::vector<std::thread> threads;
    // The index is captured by value because the loop goes on changing it. The rest is captured by
    // reference, so the threads must be joined before these locals go away.
    for (int i = 0; i < kThreads; i++)
        threads.emplace_back([&, i] {
            fpat_engine *own_engine = init_fpat_engine();
            // Every thread waits here until all have built their engines, so that the passes
            // overlap instead of running one after another.
            start.arrive_and_wait();
            for (int p = 0; p < kPasses; p++)
                same[i] += pass(words, strings, text, own_engine) == alone ? 1 : 0;
            rm_fpat_engine(own_engine, 0);
        });
    for (std::thread &th : threads)
        th.join();
    for (int i = 0; i < kThreads; i++)
        EXPECT_EQ(same[i], kPasses) << "thread " << i;
    // The shared matchers can be released only now that the threads are joined.
    rm_fpat(words, 0);
    rm_fpat(strings, 0);
}

}  // namespace
