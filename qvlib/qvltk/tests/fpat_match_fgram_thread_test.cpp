// Threads sharing one grammar matcher: each matches with a result of its own and finds
// what one thread alone finds.
#include "qvltk/fpat_match_fgram.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "qvltk/fpat.h"
#include "qvltk/fpat_result.h"
#include "qvltk/qvltk_kinds.h"
#include "qvtest/qv_test_support.h"

namespace {

// Occurrences and sub-matches flattened: start, end, count, then (start, end, info) each.
std::vector<int32_t> flat(const fpat_result *r)
{
    // The sub-match count goes in ahead of the sub-matches, so two results that split the same
    // spans differently give different vectors.
    std::vector<int32_t> out;
    for (uint32_t i = 0; i < r->match_count; i++) {
        int32_t s = 0, e = 0, info = 0, subs = 0;
        get_match_info_fpat_result(r, i, &s, &e, &info, &subs);
        out.insert(out.end(), {s, e, subs});
        for (int32_t k = 0; k < subs; k++) {
            get_submatch_info_fpat_result(r, i, static_cast<uint32_t>(k), &s, &e, &info);
            out.insert(out.end(), {s, e, info});
        }
    }
    return out;
}

// One thread's result is the yardstick for four threads that match the same text against the same
// matcher.
TEST(FpatMatchFgramThreads, ThreadsSharingOneMatcherFindTheSame)
{
    ASSERT_EQ(register_qvltk_kinds(), 1);
    qv_test::ScratchDir dir;
    const std::string path =
        dir.write("g.txt", "ROOT=*S\n*S = @D \\20 @W\n*D = t h e\n*D = a\n*W = c a t\n*W = d o g\n");
    fpat *m = build_fgram_conf_fpat(path.c_str(), 1);
    ASSERT_NE(m, nullptr);
    std::string text;
    // 200 pieces: 67 with a cat, 67 with "a dog" and 66 with "the dog".
    for (int i = 0; i < 200; i++)
        text += i % 3 == 0 ? "the cat, " : i % 3 == 1 ? "a dog and " : "the dog. ";
    fpat_result *alone = init_fpat_result();
    match_string_fgram_fpat(alone, text.c_str(), m, 0, 0);
    const std::vector<int32_t> want = flat(alone);
    free_fpat_result(alone);
    // Two empty results would compare equal and prove nothing.
    ASSERT_FALSE(want.empty());
    constexpr int kThreads = 4;
    std::vector<std::vector<int32_t>> got(kThreads);
    std::vector<std::thread> threads;
    // The vector got has its full size before any thread starts, and t is captured by value, so
    // each thread writes one element of its own without a lock.
    for (int t = 0; t < kThreads; t++)
        threads.emplace_back([&, t] {
            fpat_result *r = init_fpat_result();
            // The result is reused, so equality with want needs each round to replace the last.
            for (int round = 0; round < 5; round++)
                match_string_fgram_fpat(r, text.c_str(), m, 0, 0);
            got[t] = flat(r);
            free_fpat_result(r);
        });
    // Joining comes before got is read and before the shared matcher is removed.
    for (std::thread &th : threads)
        th.join();
    for (int t = 0; t < kThreads; t++)
        EXPECT_EQ(got[t], want) << "thread " << t;
    rm_fpat(m, 0);
}

}  // namespace
