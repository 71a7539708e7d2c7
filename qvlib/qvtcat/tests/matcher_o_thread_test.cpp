// Threads matching through one word-tagger matcher loaded from a matcher file at once, text
// by text and file by file, each call with its own scratch, agree with a lone thread.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvtag/tests/wtagger_test_support.h"
#include "qvtag/wtagger/wtagger_matcher.h"
#include "qvtcat/matcher_o_2/matcher_o_2.h"
#include "qvtcat/matcher_o_2/matcher_o_kinds.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/matcher_o.h"

namespace {

const char *const kTexts[] = {"The cats run. A dog runs.", "cat\ndogs\n", "", "runs runs runs"};

// Everything one thread gets from m goes into a single string, so two runs can be compared with
// one equality. The table and the streams are local to the call, which leaves m as the only object
// the threads share.
std::string run_all(matcher_o *m)
{
    std::string out;
    dl_tab *positions = init_dl_tab(8);
    for (int round = 0; round < 5; round++)
        for (const char *text : kTexts) {
            // Rounds 0, 2 and 4 pass line mode 0, rounds 1 and 3 pass 1.
            const int32_t n = matchLargeStr_matcher_o(m, positions, text, nullptr, round % 2);
            // Each match is a start and an exclusive end, so n matches give 2 * n numbers: "The
            // cats" begins "0,3,4,8,".
            for (int32_t k = 0; k < 2 * n; k++)
                out += std::to_string(get_at_dl_tab(positions, static_cast<uint32_t>(k))) + ",";
            out += ";";
            FILE *in = qv_test::stream_of(std::string(text));
            out += qv_test::bytes_written_by([&](FILE *f) { return match_file_matcher_o(f, in, m, nullptr); });
            p_fclose(in);
            // Substitution tags every word: the tagging must write nothing the threads share.
            in = qv_test::stream_of(std::string(text));
            out += qv_test::bytes_written_by(
                [&](FILE *f) { return match_substitute_file_matcher_o(f, in, m, nullptr, "", round % 2); });
            p_fclose(in);
        }
    free_dl_tab(positions);
    return out;
}

TEST(MatcherOThreads, ThreadsOnOneLoadedMatcherAgreeWithALoneOne)
{
    ASSERT_EQ(register_matcher_o_kinds(), 1);
    wtagger *t = wtagger_test::make_tagger();
    ASSERT_NE(t, nullptr);
    matcher_o *built = wtagger_to_matcher_o(t);
    ASSERT_NE(built, nullptr);
    qv_test::ScratchDir dir;
    const std::string path = dir.at("t.matcher");
    ASSERT_EQ(tex_save_matcher_o(path.c_str(), built), 1);
    // The matcher file is complete by now; this last use frees the tagger too, so the threads
    // depend on the loaded matcher alone.
    rm_matcher_o(built, 0);
    matcher_o *m = tex_load_matcher_o(path.c_str());
    ASSERT_NE(m, nullptr);

    const std::string alone = run_all(m);
    // Without these two checks, runs that all produced nothing would still agree.
    ASSERT_NE(alone.find("<<cats>>"), std::string::npos);
    ASSERT_NE(alone.find("cats/("), std::string::npos);
    std::vector<std::string> got(3);
    std::vector<std::thread> threads;
    // Each thread writes its own element of got, which is never resized while they run.
    for (std::string &g : got)
        threads.emplace_back([&g, m] { g = run_all(m); });
    // Joining must come before got is read and m is released.
    for (std::thread &th : threads)
        th.join();
    for (const std::string &g : got)
        EXPECT_EQ(g, alone);
    rm_matcher_o(m, 0);
}

}  // namespace
