// One segmenting dictionary shared by threads, each with its own result and scratch: the
// walk only reads the dictionary, so every thread gets the answers of a lone caller.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "qvmrph/mdic_o/ar_mdic.h"
#include "qvmrph/mdic_o/kr_mdic.h"
#include "qvmrph/qvmrph_kinds.h"
#include "qvmrph/tests/seg_mdic_walk_test_support.h"
#include "qvtest/qv_test_support.h"

namespace {

TEST(SegMdicWalkThreadTest, ThreadsShareOneDictionary)
{
    ASSERT_EQ(register_qvmrph_kinds(), 1);
    qv_test::ScratchDir dir;
    seg_test::hand_dictionary h;
    h.stems = {{"a", {{"a", "A"}}}, {"b", {{"", "B"}}}, {"ab", {{"ab", "AB"}}}, {"C", {{"C", "B"}}}};
    h.affixes = {{"c$", {"C"}}};
    h.sequences = {"A/", "A/B/", "AB/", "AB/B/"};
    seg_mdic *d = seg_test::make_seg_mdic(h, dir.path());
    const std::vector<std::string> words = {"ab", "abc", "ac", "a", "x"};
    const seg_test::answers want = seg_test::answers_of(reinterpret_cast<mdic_o *>(d), words);
    std::vector<int> alike(4, 0);   // one word per thread: bits of vector<bool> share words
    std::vector<std::thread> threads;
    for (size_t t = 0; t < alike.size(); t++)
        threads.emplace_back([&, t] {
            bool same = true;
            seg_walk_scratch *scratch = init_seg_walk_scratch();
            ar_mdic_result *r = init_ar_mdic_result();
            for (int round = 0; round < 20; round++) {
                same = same && seg_test::answers_of(reinterpret_cast<mdic_o *>(d), words) == want;
                same = same && lookup_ar_mdic(r, "abc", d, scratch) == want.lookups[1].segmentations.size();
            }
            free_ar_mdic_result(r);
            free_seg_walk_scratch(scratch);
            alike[t] = same ? 1 : 0;
        });
    for (std::thread &t : threads)
        t.join();
    for (size_t t = 0; t < alike.size(); t++)
        EXPECT_EQ(alike[t], 1) << t;
    free_seg_mdic(d);
}

}   // namespace
