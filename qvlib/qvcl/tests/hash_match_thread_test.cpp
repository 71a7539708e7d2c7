// A built pattern matcher is shared read-only: threads that match their own texts through
// one matcher (and look words up in its dictionary) at once all get the single-thread answers.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "qvcl/hash_match.h"
#include "qvcl/huf_hash_string.h"
#include "qvstd/dl_tab.h"
#include "qvtest/qv_test_support.h"

namespace {

// Each call matches a private copy of the text into result tables of its own and flattens the hits
// into one vector, so callers share nothing but the matcher. The test first records the answers of
// modes 0 to 3 on one thread. Four threads then repeat those calls, mixed with dictionary
// look-ups, and compare with the recorded answers, which nobody changes any more.
std::vector<int32_t> matches_of(const hash_match *m, const std::string &text, int mode)
{
    dl_tab *wb = init_dl_tab(4), *cb = init_dl_tab(4), *en = init_dl_tab(2);
    std::string buffer = text;
    const uint32_t n = match_pattern_hash_match(wb, cb, en, buffer.data(), '/', m, mode, 1);
    std::vector<int32_t> out;
    for (uint32_t j = 0; j < n; j++)
        out.insert(out.end(), {get_at_dl_tab(wb, 2 * j), get_at_dl_tab(wb, 2 * j + 1), get_at_dl_tab(cb, 2 * j),
                               get_at_dl_tab(en, j)});
    free_dl_tab(wb);
    free_dl_tab(cb);
    free_dl_tab(en);
    return out;
}

TEST(HashMatchThreads, ThreadsMatchThroughOneSharedMatcher)
{
    qv_test::ScratchDir dir;
    std::string source, text;
    // For i = 5 the source gets "w5/w6,5" and "w35,5", and the text gets "/w15". Since 3 and 301
    // share no factor, the 300 words of the text all differ.
    for (int i = 0; i < 300; i++) {
        source += "w" + std::to_string(i) + "/w" + std::to_string(i + 1) + "," + std::to_string(i) + "\n";
        source += "w" + std::to_string(i * 7 % 300) + "," + std::to_string(i) + "\n";
        text += (i ? "/w" : "w") + std::to_string(i * 3 % 301);
    }
    set_trace_build_classifier(0);
    hash_match *m = build_from_file_hash_match(dir.write("p.txt", source).c_str(), ',', '/', 0, 1, 1, nullptr);
    ASSERT_NE(m, nullptr);
    std::vector<std::vector<int32_t>> want;
    for (int mode = 0; mode < 4; mode++)
        want.push_back(matches_of(m, text, mode));
    ASSERT_FALSE(want[0].empty());

    // Plain ints give each thread its own memory location; std::vector<bool> packs flags into
    // shared words, and the writes would race.
    std::vector<int> agreed(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++)
        threads.emplace_back([&, t] {
            bool same = true;
            for (int round = 0; round < 20; round++) {
                // In any given round the four threads are on four different modes.
                const int mode = (t + round) % 4;
                same = same && matches_of(m, text, mode) == want[mode];
                same = same && in_huf_hash_string("w5/w6", nullptr, m->dict) == 5;
            }
            agreed[t] = same;
        });
    for (std::thread &thread : threads)
        thread.join();
    for (int t = 0; t < 4; t++)
        EXPECT_TRUE(agreed[t]) << "thread " << t;
    rm_hash_match(m, 0);
}

}  // namespace
