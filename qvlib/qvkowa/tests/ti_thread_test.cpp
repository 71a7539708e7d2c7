/*
 * Runs four threads that each fill, query and clear a private lattice twenty times while all are
 * bound to one rule alphabet, then checks that this alphabet still holds its single label. Threads
 * only note success in their own slot, and the assertions run after the joins.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "qvkowa/ti/ti.h"
#include "qvtcat/lei/lei_d.h"
#include "zade/alph_o.h"

// Lattices of several engines share one rule alphabet as their primary member: labels
// added while filling go to each lattice's private run-time member only.
TEST(TiLatticeThread, LatticesSharingARuleAlphabetFillIndependently)
{
    alph_o *rules = init_identity_string_alph_lei(16);
    add_count_alph_o(rules);
    uint32_t noun = inAddString_alph_o(rules, "NOUN");
    constexpr int kThreads = 4;
    std::vector<std::thread> threads;
    // Plain ints, since threads write neighbouring elements at once; vector<bool> packs its
    // elements into shared words, which would be a data race.
    std::vector<int> ok(kThreads, 0);
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // Each engine makes, binds and frees its lattice on its own thread.
            ti *l = init_ti();
            bool good = true;
            for (int chunk = 0; chunk < 20; ++chunk) {
                clear_ti(l);
                // Binding again for each chunk drops the run-time labels of the chunk before.
                good = good && sync_alph_ti(l, rules) == 1;
                for (uint32_t w = 0; w < 50; ++w) {
                    ti_item *item = get_ti_item(l);
                    std::string word = "w" + std::to_string(t) + "_" + std::to_string(w);
                    // Even words take the rule label, 25 of the 50; odd ones take names such as
                    // "w2_7" that no other thread uses.
                    item->label = w % 2 == 0 ? label_of_string_ti(l, "NOUN") : label_of_string_ti(l, word.c_str());
                    item->start = w;
                    item->end = w + 1;
                    good = good && add_item_ti(l, item) == 1;
                }
                ti_state s;
                clear_ti_state(&s);
                ti_item_iterator c;
                uint32_t n = 0;
                for (uint32_t id = first_item_with_label_ti(l, &c, &s, noun); id != TI_NONE;
                     id = next_item_with_label_ti(l, &c))
                    ++n;
                good = good && n == 25 && l->nb_present == 1;
            }
            rm_ti(l, nullptr, 0);
            ok[t] = good ? 1 : 0;
        });
    for (std::thread &th : threads)
        th.join();
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(ok[t], 1) << t;
    }
    // None of the threads' word labels reached the shared alphabet.
    EXPECT_EQ(nbStrings_alph_o(rules), 1u);
    rm_alph_o(rules, 0);
}
