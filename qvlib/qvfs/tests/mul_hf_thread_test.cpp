// A Huffman-coded automaton mapped from its image and read by several threads at once:
// look-ups by its own walk and through the slots with each thread's own cursors, and the
// alphabets the wrapper makes on first use, asked for by every thread together.
#include <atomic>
#include <cstring>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "qvfs/repr/at_l13.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_image.h"
#include "qvfs/algo/fso_membership.h"
#include "qvfs/repr/mul_hf.h"
#include "qvfs/repr/mul_hf_fso.h"
#include "qvfs/tests/qvfs_test_support.h"
#include "qvstd/mem_image.h"
#include "qvstd/qv_defs.h"

namespace {

constexpr int kThreads = 4;

// The multiplier is coprime to 100003, so the numbers stay distinct for n up to 100003: i = 0
// gives "w0s", i = 1 gives "w7919", and i = 13 wraps to "w2944". A repeated word would break the
// test, which expects each word to answer with its own index.
std::vector<std::string> words_of(int n)
{
    std::vector<std::string> words;
    for (int i = 0; i < n; i++)
        words.push_back("w" + std::to_string(i * 7919 % 100003) + (i % 3 == 0 ? "s" : ""));
    return words;
}

}  // namespace

TEST(MulHfThreads, ThreadsReadOneMappedAutomatonAndShareTheAlphabetMadeOnFirstUse)
{
    const std::vector<std::string> words = words_of(3000);
    at_l13 *l13 = init_at_l13(10);
    add_state_atl13(l13);
    // Word i ends with type i + 1, so no answer is 0 and a look-up tells which word was found.
    for (size_t i = 0; i < words.size(); i++)
        add_path_tree_atl13(l13, 0, words[i].c_str(), static_cast<uint32_t>(i + 1));
    fso *built = mul_hf_to_fsobject(at_l13_to_mul_hf(l13));
    free_at_l13(l13);
    ASSERT_NE(built, nullptr);
    const uint64_t size = mem_fsobject(built);
    // Elements of 64 bits keep the image aligned to 8 bytes, and size / 8 + 1 always covers it: 20
    // bytes take 3 elements.
    std::vector<uint64_t> image(size / 8 + 1);
    ASSERT_EQ(serialize_fsobject(built, image.data()), size);
    rm_fsobject(built);
    const image_extent extent = qv_test::extent_between(image.data(), image.data(), size);
    fso *f = offset_pointers_fsobject(image.data(), &extent);
    ASSERT_NE(f, nullptr);
    const auto *m = static_cast<const mul_hf *>(f->surface);

    std::latch start(kThreads);
    std::vector<alph_o *> seen(kThreads, nullptr);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++)
        threads.emplace_back([&, t]() {
            start.arrive_and_wait();
            seen[t] = f->slots.getAlph(f, 0);
            // Threads 0 and 2 share the even indices, threads 1 and 3 the odd ones, so the same
            // words are read concurrently. Thread 0 expects 1 for word 0, then QV_NONE for word 2
            // with "x" added, a letter no word contains.
            for (size_t i = t; i < words.size(); i += 2) {
                const std::string probe = i % 4 < 2 ? words[i] : words[i] + "x";
                const uint32_t want = i % 4 < 2 ? static_cast<uint32_t>(i + 1) : QV_NONE;
                if (isin_word_mul_hf(m, probe.c_str()) != want || isin_asword_det_fso(f, probe.c_str()) != want)
                    wrong++;
            }
        });
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
    ASSERT_NE(seen[0], nullptr);
    for (alph_o *a : seen)
        EXPECT_EQ(a, seen[0]);   // one alphabet, made once
    rm_fsobject(f);
}
