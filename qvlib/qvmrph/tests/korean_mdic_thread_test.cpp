// Threads asking one Korean dictionary by groups and one Arabic dictionary by levels at once
// get what one thread gets: every look-up keeps its frames, nouns, keys and walk tables per call.
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "qvmrph/mdic_o/arabic_mdic.h"
#include "qvmrph/mdic_o/korean_mdic.h"
#include "qvmrph/qvmrph_kinds.h"
#include "qvmrph/tests/mdic_o_levels_samples.h"
#include "qvstd/d2_strings.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvtest/qv_test_support.h"

namespace {

// Also the count of the latch: as many threads must arrive as it expects, or those waiting would
// not be released.
constexpr int kThreads = 4;

// Joins the answers of 50 rounds into one string, so a single wrong answer in any round makes it
// differ. The '|' after each word keeps a word without answers visible.
std::string answers_of(const mdic_o *d, const std::vector<std::string> &words)
{
    // Lists local to the call: the threads share the dictionary but not the output.
    d_strings *stems = init_d_strings(16);
    d_strings *tags = init_d_strings(16);
    std::string out;
    for (int round = 0; round < 50; round++)
        for (const std::string &w : words) {
            // The lists are reused from word to word, so just the first n entries belong to this
            // one.
            const uint32_t n = get_roots_mdic_o(stems, tags, w.c_str(), d);
            for (uint32_t i = 0; i < n; i++)
                out += std::string(get_at_d_strings(nullptr, stems, i)) + ":" + get_at_d_strings(nullptr, tags, i) + " ";
            out += "|";
        }
    rm_d_strings(stems, 0);
    rm_d_strings(tags, 0);
    return out;
}

void expect_threads_answer_alike(const mdic_o *d, const std::vector<std::string> &words)
{
    // Sized before the threads start. Each thread writes its own element, so no lock is needed.
    std::vector<std::string> results(kThreads);
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++)
        threads.emplace_back([&, t] {
            // Holds the threads until the last has arrived, so that their look-ups overlap.
            start.arrive_and_wait();
            results[t] = answers_of(d, words);
        });
    for (std::thread &t : threads)
        t.join();
    // Asked after the threads have finished, so the first look-ups in this dictionary are the
    // concurrent ones.
    const std::string alone = answers_of(d, words);
    // Without at least one stem:tag pair, equal but empty results would pass.
    EXPECT_NE(alone.find(':'), std::string::npos);
    for (int t = 0; t < kThreads; t++)
        EXPECT_EQ(results[t], alone) << "thread " << t;
}

TEST(MdicOLevelsThreads, ThreadsAskAKoreanDictionaryAsOneDoes)
{
    ASSERT_EQ(register_qvmrph_kinds(), 1);
    qv_test::ScratchDir dir;
    const std::string nouns = dir.write("n.txt", "학교,학교/N/0\n가,가/N/0,가/N/3\n갔,가/V/3\n");
    const std::string finals = dir.write("f.txt", "도서관,도서관/N/0\n관,관/N/0\n에서,에서/JKB/0\n갔다,/E/0\n");
    // The second list is in both groups, so the threads also walk a dictionary shared between
    // places. 갔다 steps back 3 bytes to be matched again, and 학교도서관 builds a compound.
    korean_mdic *d = mdic_o_levels_test::korean_of_paths({{nouns, finals}, {finals}}, dir.path().c_str());
    ASSERT_NE(d, nullptr);
    expect_threads_answer_alike(&d->head, {"학교도서관", "학교에서", "갔다", "도서관", "학교관", "가다"});
    free_korean_mdic(d);
}

TEST(MdicOLevelsThreads, ThreadsAskAnArabicDictionaryAsOneDoes)
{
    ASSERT_EQ(register_qvmrph_kinds(), 1);
    qv_test::ScratchDir dir;
    const std::string texts[4] = {"ktb,0\ndrs,1\n\xD9\x83\xD8\xAA\xD8\xA8,1\n", "w\nal\n", "ha\nh a\n", "ktb:V,ktb:N\ndrs:V\n"};
    mdic_o_levels_test::level_paths paths;
    for (int k = 0; k < 4; k++)
        paths[k] = dir.write("l" + std::to_string(k), texts[k]);
    arabic_mdic *d = mdic_o_levels_test::arabic_of_paths({paths});
    ASSERT_NE(d, nullptr);
    // xyz has no letter in common with the lists, so a miss runs beside the hits.
    expect_threads_answer_alike(&d->head, {"wktbha", "aldrs", "ktb", "\xD9\x83\xD9\x8E\xD8\xAA\xD8\xA8", "xyz"});
    free_arabic_mdic(d);
}

}  // namespace
