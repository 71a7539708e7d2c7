// The compiled transducers read by several threads at once: word numbers from one shared
// TR_D143, outputs of one shared TR_LT113 through each thread's own applier, walks of one
// TR_LT114 through the slots with each thread's own iterator, and the byte alphabets the
// wrappers make on first use, asked for by every thread together.
#include <algorithm>
#include <atomic>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "qvfs/core/fso.h"
#include "qvfs/tests/tr_compiled_test_support.h"
#include "qvfs/repr/tr_d143.h"
#include "qvfs/repr/tr_d143_fso.h"
#include "qvfs/repr/tr_lt113.h"
#include "qvfs/repr/tr_lt113_fso.h"
#include "qvfs/repr/tr_lt114.h"
#include "qvfs/repr/tr_lt114_fso.h"
#include "qvstd/qv_defs.h"
#include "zade/alph_o.h"

namespace {

constexpr int kThreads = 4;

TEST(TrCompiledThreads, ThreadsReadOneTransducerOfEachFormAndShareTheAlphabetsMadeOnFirstUse)
{
    std::vector<std::string> words;
    for (int i = 0; i < 2000; i++)
        words.push_back("w" + std::to_string(i * 7919 % 100003) + (i % 3 == 0 ? "s" : ""));
    std::sort(words.begin(), words.end());
    words.erase(std::unique(words.begin(), words.end()), words.end());
    trc_test::L13Ptr dict = trc_test::dictionary(words);
    trc_test::L143Ptr numbers = trc_test::numbering(dict.get());
    tr_d143 *direct = tr_l143_to_tr_d143(numbers.get(), nullptr, 0);
    // The same graph with byte outputs: each letter copied.
    for (uint32_t s = 0; s < numbers->nb_states; s++)
        for (tr_l143_cell *c = numbers->state[s]->trans; c != nullptr; c = c->next)
            c->output = cel_g1_l143(c);
    tr_lt113 *bytes = tr_l143_2_tr_lt113(numbers.get());
    tr_lt114 *slots = tr_l143_to_tr_lt114(numbers.get());
    ASSERT_NE(direct, nullptr);
    ASSERT_NE(bytes, nullptr);
    ASSERT_NE(slots, nullptr);
    fso *wrappers[] = {tr_d143_to_fsobject(direct), tr_lt113_to_fsobject(bytes), tr_lt114_to_fsobject(slots)};

    std::latch start(kThreads);
    std::vector<std::vector<alph_o *>> seen(kThreads);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++)
        threads.emplace_back([&, t]() {
            apply_tr_lt113 *applier = alloc_apply_tr_lt113(4, 64);
            start.arrive_and_wait();
            for (fso *f : wrappers)
                seen[t].push_back(f->slots.getAlph(f, 0));
            fso *walked = wrappers[2];
            fso_trans_iterator it(walked);
            for (size_t i = t; i < words.size(); i += 2) {
                if (app_trans_tr_d143(nullptr, words[i].c_str(), direct) != i)
                    wrong++;
                char **outputs = nullptr;
                if (apply_tr_lt113_buff(&outputs, words[i].c_str(), bytes, applier, 1, 0) != 1 || outputs[0] != words[i])
                    wrong++;
                uint32_t s = 0;
                for (unsigned char x : words[i]) {
                    void *tr = walked->slots.firstTransLetX(walked, it.get(), s, x, 0);
                    s = tr != nullptr ? walked->slots.arrStateX(walked, tr) : 0;
                }
                if (walked->slots.stateType(walked, s) == 0)
                    wrong++;
            }
            free_apply_tr_lt113(&applier);
        });
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
    for (size_t k = 0; k < 3; k++) {
        ASSERT_NE(seen[0][k], nullptr);
        for (int t = 0; t < kThreads; t++)
            EXPECT_EQ(seen[t][k], seen[0][k]);   // one alphabet kept per wrapper
    }
    for (fso *f : wrappers)
        free_fso_surface(&f);
    rm_tr_d143(direct, 0);
    rm_tr_lt113(bytes, 0);
    rm_tr_lt114(slots, 0);
}

}  // namespace
