// A speller whose user dictionaries were activated eagerly is shared by threads: each walks
// the search automaton and the dictionaries' union with its own word engine, and nothing
// shared is written by the walks.
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "user_dic_support.h"
#include "zedaziz/speller/speller_user_dics.h"

using user_dic_test::UserDicSpeller;

TEST_F(UserDicSpeller, ThreadsShareAHardwiredSpellerThroughTheirOwnEngines)
{
    for (const char *w : {"cat", "dog"}) {
        const uint32_t i = new_user_dic_speller(sp_);
        std::string word = w;
        add_word_user_dic_speller(i, sp_, word.data());
        ASSERT_EQ(hardwire_activate_user_dic_speller(sp_, i), 1);
    }
    const speller *shared = sp_;
    std::vector<int> found(2, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; t++)
        threads.emplace_back([shared, t, &found] {
            speller_word_engine *engine = new_speller_word_engine();
            int hits = 0;
            for (int round = 0; round < 20; round++)
                for (const char *w : {"cat", "dog", "house", "cow"}) {
                    hits += walk_word_nondet_speller(w, shared->search_fso, 0, engine, 1000);
                    hits += isin_global_user_dic_speller_with_engine(w, shared, engine);
                }
            found[t] = hits;
            rm_speller_word_engine(engine, 0);
        });
    for (std::thread &t : threads)
        t.join();
    // Per round: cat, dog, house in the search automaton; cat, dog in the dictionaries.
    EXPECT_EQ(found[0], 20 * 5);
    EXPECT_EQ(found[1], 20 * 5);
}
