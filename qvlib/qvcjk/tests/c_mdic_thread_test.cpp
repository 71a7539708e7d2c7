// One Chinese dictionary shared by several threads: prefix walks, greedy segmentation and
// info texts give every thread the answers a single thread gets, with no shared scratch.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "qvcjk/chinese/c_mdic.h"
#include "qvcjk/chinese/c_mdic_lookup.h"
#include "qvcjk/qvcjk_kinds.h"
#include "qvcjk/tests/c_mdic_support.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvstd/d_ustring.h"
#include "qvstd/dl_tab.h"

namespace {

// The tables and the string are created in the call, so threads running it share nothing but the
// dictionary and the text, which are only read.
std::string answers(const c_mdic *dic, const std::vector<uint16_t> &text)
{
    std::string out;
    dl_tab *a = init_dl_tab(4);
    dl_tab *b = init_dl_tab(4);
    d_ustring *info = init_d_ustring(8);
    // Stops before the terminating zero unit, so a walk starts at each character of the text.
    for (size_t i = 0; i + 1 < text.size(); i++) {
        const uint32_t k = prefixes_in_num_fso_fast(a, text.data() + i, dic, b);
        for (uint32_t j = 0; j < k; j++) {
            get_wddicinfo_c_state_ustring(info, nullptr, get_at_dl_tab(b, j), dic);
            out += std::to_string(get_at_dl_tab(a, j)) + ":" + std::to_string(info->length) + " ";
        }
        out += std::to_string(lookup_fso_entry(text.data() + i, dic->freq_fso)) + "|";
    }
    // Reuses the table of prefix lengths, whose content is already in out. It now holds a (length,
    // value) pair per segment, hence 2 * n numbers.
    const uint32_t n = c_segment_ustring(a, text.data(), dic);
    for (uint32_t j = 0; j < 2 * n; j++)
        out += std::to_string(get_at_dl_tab(a, j)) + ",";
    free_d_ustring(info);
    free_dl_tab(a);
    free_dl_tab(b);
    return out;
}

TEST(CMdicThreadTest, ThreadsSharingADictionaryAnswerAlike)
{
    ASSERT_EQ(register_qvfs_kinds(), 1);
    ASSERT_EQ(register_qvcjk_kinds(), 1);
    c_mdic *dic = qv_cmdic::make_c_mdic(
        {{"中", "12n,5v", 3}, {"中国", "ns", 40}, {"中国人", "n", 7}, {"人民", "n", 9}, {"大学", "n", 11}},
        {.freq_automaton = true});
    ASSERT_NE(dic, nullptr);
    const std::vector<uint16_t> text = qv_cmdic::units_of("中国人民大学 ab中国中国人民");
    const std::string want = answers(dic, text);
    // Sized before the threads start, so the elements never move, and each thread writes only its
    // own. The index t is captured by value because the loop goes on changing it.
    std::vector<std::string> got(4);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < got.size(); t++)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 50; round++)
                got[t] = answers(dic, text);
        });
    // All threads must have ended before got is read and the dictionary is released.
    for (std::thread &t : threads)
        t.join();
    for (const std::string &g : got)
        EXPECT_EQ(g, want);
    rm_c_mdic(dic, dic->owner);
}

}  // namespace
