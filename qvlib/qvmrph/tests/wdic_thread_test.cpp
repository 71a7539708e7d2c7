// One word dictionary shared by several threads, each with an engine and a pool of
// development records of its own: every thread reads tokens through the dictionary
// concurrently and gets what a single thread gets, while the shared dictionary's counts and
// its alphabet are never written (the forms go into each thread's copy of the alphabet).
#include <gtest/gtest.h>

#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "qvfs/repr/at_lt44.h"
#include "qvmemd/mem.h"
#include "qvmrph/mrph_dic/mrph_dic.h"
#include "qvmrph/mrph_engine.h"
#include "qvmrph/tests/wdic_test_support.h"
#include "qvmrph/wdic/wdic.h"
#include "qvmrph/wdic/wdic_token.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvtkzo/case.h"
#include "qvtkzo/token.h"
#include "zade/alph_o.h"

namespace {

constexpr int kThreads = 4;
constexpr int kRounds = 50;

// The labels of a one-path-per-transition automaton, transition by transition.
std::string labels_of(const at_lt44 *a)
{
    std::string out;
    d_string *text = init_d_string(16);
    for (uint32_t s = 0; s < a->nb_states; s++)
        for (uint32_t p = a->list_start[s]; a->cells[p] != AT_LT44_END; p += 2)
            out += (getDString_alph_o(a->alph, text, a->cells[p]) == 1 ? get_buff_d_string(text) : "?") +
                   std::string(",");
    free_d_string(text);
    return out;
}

// Per word, its readings through the plain, weighted and case-variant token forms (and a
// number's fixed path), read with two records of the pool held at once each time.
std::string develop(wdic_tfw_engine *pool, wdic *w)
{
    mrph_engine *e = init_mrph_engine();
    alph_o *copy = get_alph_cp_mrph_engine(e, w->mrph_dic->alph);
    if (copy == nullptr)
        return "no copy";
    at_lt44 *a = init_at_lt44(10, 10);
    at_lt44 *second = init_at_lt44(10, 10);
    for (at_lt44 *x : {a, second}) {
        x->alph = copy;
        add_count_alph_o(copy);   // the automaton's use of an unowned alphabet
    }
    d_string *variant = init_d_string(8);
    dl_tab *weights = init_dl_tab(1), *second_weights = init_dl_tab(1), *merge = init_dl_tab(1);
    token *t = init_token();
    std::string out;
    const char *words[] = {"cat", "walks", "dog", "1999"};
    for (int round = 0; round < kRounds; round++)
        for (const char *word : words) {
            get_fso_engine_dev_tfw *dev = get_tfwe_wdic_tfw_engine(pool, w);
            get_fso_engine_dev_tfw *spare = get_tfwe_wdic_tfw_engine(pool, w);
            if (dev == nullptr || spare == nullptr || dev == spare)
                return "no record";
            strcpy_d_string(t->text, word);
            t->case_type = word[0] == '1' ? CASE_STR_DIGIT : CASE_STR_LOWER;
            t->word_start = 3;
            if (token_to_at_lt44_wdic_old(a, t, w, dev->text) != a)
                return "no plain reading";
            out += labels_of(a) + " ";
            if (token_to_at_lt44_with_weights_wdic_old(a, weights, t, w, dev->text) != a)
                return "no weighted reading";
            out += labels_of(a) + std::to_string(get_at_dl_tab(weights, 0)) + " ";
            if (token_to_at_lt44_wdic(a, t, w, dev->text, variant, second) != a)
                return "no variant reading";
            out += labels_of(a) + " ";
            if (token_to_at_lt44_with_weights_wdic(a, weights, t, w, dev->text, variant, second, second_weights,
                                                   merge, e->general_pool) != a)
                return "no weighted variant reading";
            out += labels_of(a) + (a->alph == copy ? "" : "!") + " ";
            release_tfwe_wdic_tfw_engine(pool, spare);
            release_tfwe_wdic_tfw_engine(pool, dev);
        }
    rm_token(t, t->owner);
    free_dl_tab(weights);
    free_dl_tab(second_weights);
    free_dl_tab(merge);
    free_d_string(variant);
    rm_at_lt44(a, 0);
    rm_at_lt44(second, 0);
    release_alph_cp_mrph_engine(e, copy);
    rm_mrph_engine(e, 0);
    return out + std::to_string(pool->n);
}

}  // namespace

TEST(WdicThreads, EachThreadReadsTokensWithItsOwnEngineAndPoolOverOneDictionary)
{
    wdic *w = wdic_test::make_wdic(true);
    // Code 1 writes its word into its label: every unlisted word is a new form to add.
    mrph_dic *md = w->mrph_dic;
    qv_free(md->word_pos);
    md->word_pos = wdic_test::copy_array<uint32_t>({MRPH_DIC_END, 0, MRPH_DIC_END});
    md->n_word_pos = 3;
    // Shared objects carry an owner: readers then take no use of them.
    w->owner = 1;
    md->alph->owner = 1;
    const uint32_t letters = nbStrings_alph_o(md->alph);
    wdic_tfw_engine *solo = init_wdic_tfw_engine();
    const std::string expected = develop(solo, w);
    rm_wdic_tfw_engine(solo, 0);
    ASSERT_NE(expected.find("N, N,0 "), std::string::npos) << expected.substr(0, 200);
    ASSERT_NE(expected.find("walks, walks,0 "), std::string::npos) << expected.substr(0, 200);
    ASSERT_NE(expected.find("dog, dog,0 "), std::string::npos) << expected.substr(0, 200);
    ASSERT_NE(expected.find("digit,num,year,1999, "), std::string::npos) << expected.substr(0, 300);
    EXPECT_EQ(expected.find('!'), std::string::npos);
    EXPECT_EQ(expected.substr(expected.size() - 2), " 2");
    EXPECT_EQ(nbStrings_alph_o(md->alph), letters);

    std::vector<std::string> got(kThreads);
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; i++)
        threads.emplace_back([&, i] {
            wdic_tfw_engine *pool = init_wdic_tfw_engine();
            start.arrive_and_wait();
            got[i] = develop(pool, w);
            rm_wdic_tfw_engine(pool, 0);
        });
    for (std::thread &th : threads)
        th.join();
    for (int i = 0; i < kThreads; i++)
        EXPECT_EQ(got[i], expected) << i;
    EXPECT_EQ(w->count, 0);
    EXPECT_EQ(md->alph->count, 1u);
    EXPECT_EQ(nbStrings_alph_o(md->alph), letters);   // no form ever went into the shared alphabet
    w->owner = 0;
    md->alph->owner = 0;
    rm_wdic(w, 0);
}
