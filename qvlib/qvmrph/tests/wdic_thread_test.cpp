// One word dictionary shared by several threads, each with a pool of development records of
// its own: every thread develops readings concurrently and gets what a single thread gets,
// while the shared dictionary's counts never move.
#include <gtest/gtest.h>

#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "qvfs/algo/fso_membership.h"
#include "qvfs/repr/at_lt44.h"
#include "qvmrph/mrph_dic/mrph_dic.h"
#include "qvmrph/tests/wdic_test_support.h"
#include "qvmrph/wdic/wdic.h"
#include "qvstd/d_string.h"
#include "zade/alph_o.h"

namespace {

constexpr int kThreads = 4;
constexpr int kRounds = 50;

// For each word: its code's first label as text, the automaton's size and the word as kept
// in the record's string; two records are held at once each time.
std::string develop(wdic_tfw_engine *pool, wdic *w)
{
    std::string out;
    const char *words[] = {"cat", "walks", "dog"};
    for (int round = 0; round < kRounds; round++)
        for (const char *word : words) {
            get_fso_engine_dev_tfw *dev = get_tfwe_wdic_tfw_engine(pool, w);
            get_fso_engine_dev_tfw *spare = get_tfwe_wdic_tfw_engine(pool, w);
            if (dev == nullptr || spare == nullptr || dev == spare)
                return "no record";
            const uint32_t found = isin_asword_det_fso(w->words, word);
            const mrph_dic *md = w->mrph_dic;
            const uint32_t code = found == WDIC_NOT_LISTED || found == 0 ? md->default_code : found - 1;
            const uint32_t label = md->trans[md->code_trans_start[code]];
            clear_at_lt44(dev->at);
            add_state_at_lt44(dev->at);
            add_tr_at_lt44(dev->at, label, 1);
            add_state_at_lt44(dev->at);
            char text[16] = {};
            dev->at->alph->slots.getString(dev->at->alph, text, sizeof text, label);
            strcpy_d_string(dev->text, word);
            out += std::string(text) + ":" + std::to_string(dev->at->nb_states) + ":" +
                   std::string(get_buff_d_string(dev->text), last_c_d_string(dev->text)) + " ";
            release_tfwe_wdic_tfw_engine(pool, spare);
            release_tfwe_wdic_tfw_engine(pool, dev);
        }
    return out + std::to_string(pool->n);
}

}  // namespace

TEST(WdicThreads, EachThreadDevelopsWithItsOwnPoolOverOneDictionary)
{
    wdic *w = wdic_test::make_wdic(true);
    // Shared objects carry an owner: the records then take no use of them.
    w->owner = 1;
    w->mrph_dic->alph->owner = 1;
    wdic_tfw_engine *solo = init_wdic_tfw_engine();
    const std::string expected = develop(solo, w);
    rm_wdic_tfw_engine(solo, 0);
    ASSERT_NE(expected.find("N:2:cat V:2:walks V:2:dog"), std::string::npos) << expected;
    EXPECT_EQ(expected.substr(expected.size() - 2), " 2");

    std::vector<std::string> got(kThreads);
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++)
        threads.emplace_back([&, t] {
            wdic_tfw_engine *pool = init_wdic_tfw_engine();
            start.arrive_and_wait();
            got[t] = develop(pool, w);
            rm_wdic_tfw_engine(pool, 0);
        });
    for (std::thread &th : threads)
        th.join();
    for (int t = 0; t < kThreads; t++)
        EXPECT_EQ(got[t], expected) << t;
    EXPECT_EQ(w->count, 0);
    EXPECT_EQ(w->mrph_dic->alph->count, 1u);
    w->owner = 0;
    w->mrph_dic->alph->owner = 0;
    rm_wdic(w, 0);
}
