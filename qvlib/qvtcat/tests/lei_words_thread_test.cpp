// One dictionary engine, alone and as an engine set, shared by threads that each build the
// word layer of the same sentences with their own scratch engine: every thread sees the
// lattice a single thread builds, and the shared alphabets gain no letter.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "qvfs/algo/qvfs_kinds.h"
#include "qvfs/alph/alph_dispatch.h"
#include "qvmrph/mdic/mdic.h"
#include "qvmrph/tests/mdic_word_codes.h"
#include "qvtcat/lei/lei_d.h"
#include "qvtcat/lei/lei_words.h"
#include "qvtcat/tei/tei.h"
#include "qvtcat/tests/tei_test_support.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"

namespace lei_words_thread_test {

const char *const kSentences[] = {"x y z", "z z q", "y x", "q", "x y z x y z"};

// Display texts of every sentence's lattice, one after the other.
std::string layers_of(const lei *engine)
{
    lei_engine *scratch = init_lei_engine();
    std::string all;
    for (int round = 0; round < 20; round++)
        for (const char *sentence : kSentences) {
            set_string_tei(scratch->lattice, sentence);
            if (morpho_lei(scratch->lattice, engine, scratch) != 1)
                return "failed";
            if (round == 0)
                all += tei_test::displayed(scratch->lattice);
        }
    rm_lei_engine(scratch, engine, 0);
    return all;
}

TEST(LeiWordsThreads, SharedEngineAndEngineSetGiveEveryThreadTheSameLattices)
{
    ASSERT_EQ(register_qvfs_kinds(), 1);
    lei *engine = init_lei();
    engine->count++;
    engine->tokenizer = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[a-z]"));
    add_count_tokenizer_o(engine->tokenizer);
    engine->mdic = mdic_test::make_mdic({{"x", 1}, {"y", 2}, {"z", 3}},
                                        mdic_test::code_file({"1a:N,1a:V", "1b:V,1c:A,1b:N", "1c"}));
    ASSERT_NE(engine->mdic, nullptr);
    engine->mdic->count++;
    engine->alphabet = init_default_alph_o(10);
    add_count_alph_o(engine->alphabet);
    inAddString_alph_o(engine->alphabet, ":N");
    lei *set = build_lei_set_from_lei(engine);
    ASSERT_NE(set, nullptr);
    set->count++;
    const uint32_t letters = nbStrings_alph_o(engine->alphabet);
    const uint32_t set_letters = nbStrings_alph_o(get_alph_lei(set));

    for (const lei *shared : {static_cast<const lei *>(engine), static_cast<const lei *>(set)}) {
        const std::string alone = layers_of(shared);
        ASSERT_NE(alone, "failed");
        std::vector<std::string> seen(4);
        std::vector<std::thread> threads;
        for (size_t t = 0; t < seen.size(); t++)
            threads.emplace_back([&seen, t, shared] { seen[t] = layers_of(shared); });
        for (std::thread &t : threads)
            t.join();
        for (const std::string &s : seen)
            EXPECT_EQ(s, alone);
    }
    EXPECT_EQ(nbStrings_alph_o(engine->alphabet), letters);
    EXPECT_EQ(nbStrings_alph_o(get_alph_lei(set)), set_letters);
    rm_lei(set, 0);
    rm_lei(engine, 0);
}

}  // namespace lei_words_thread_test
