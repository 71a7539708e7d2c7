// A loaded AT_DIR_13 and its fso read by several threads at once: lookups by the fast path
// and through the slots with each thread's own iterators, and the byte alphabet that the
// wrapper makes on first use, asked for by every thread together.
#include <atomic>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "qvfs/repr/at_dir_13.h"
#include "qvfs/repr/at_dir_13_fso.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/core/fso.h"
#include "qvfs/algo/fso_membership.h"
#include "qvfs/tests/qvfs_test_support.h"
#include "qvstd/qv_defs.h"
#include "zade/alph_o.h"

namespace {

constexpr int kThreads = 4;

std::vector<std::string> words_of(int n)
{
    std::vector<std::string> words;
    for (int i = 0; i < n; i++)
        words.push_back("w" + std::to_string(i * 7919 % 100003) + (i % 3 == 0 ? "s" : ""));
    return words;
}

}  // namespace

TEST(AtDir13Threads, ThreadsReadOneAutomatonAndShareTheAlphabetMadeOnFirstUse)
{
    const std::vector<std::string> words = words_of(3000);
    at_l13 *l13 = init_at_l13(10);
    add_state_atl13(l13);
    for (size_t i = 0; i < words.size(); i++)
        add_path_tree_atl13(l13, 0, words[i].c_str(), static_cast<uint32_t>(i + 1));
    at_dir_13 *a = at_l13_to_at_dir_13(l13, nullptr, 0);
    free_at_l13(l13);
    fso *f = at_dir_13_to_fsobject(a);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->alph0, nullptr);

    std::latch start(kThreads);
    std::vector<alph_o *> seen(kThreads, nullptr);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++)
        threads.emplace_back([&, t]() {
            start.arrive_and_wait();
            seen[t] = f->slots.getAlph(f, 0);
            for (size_t i = t; i < words.size(); i += 2) {
                const std::string probe = i % 4 < 2 ? words[i] : words[i] + "x";
                const uint32_t want = i % 4 < 2 ? static_cast<uint32_t>(i + 1) : QV_NONE;
                std::vector<uint32_t> letters(probe.begin(), probe.end());
                letters.push_back(QV_END_OF_LIST);
                if (isin_asword_det_fso(f, probe.c_str()) != want || isin_num_fso(f, letters.data()) != want ||
                    isin_at_dir_13(probe.c_str(), a) != want)
                    wrong++;
            }
        });
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
    ASSERT_NE(seen[0], nullptr);
    for (alph_o *alphabet : seen)
        EXPECT_EQ(alphabet, seen[0]);   // one alphabet kept; the losers' went back
    EXPECT_EQ(seen[0]->count, 1u);
    rm_fsobject(f);
}
