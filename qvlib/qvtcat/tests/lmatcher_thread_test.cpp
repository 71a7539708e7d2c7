// One loaded lexical matcher of each kind matched from several threads at once: every call
// compiles its pattern and builds its lattices over its own engine's copies.
#include "qvtcat/lmatcher/lmatcher.h"

#include <gtest/gtest.h>

#include <string>

#include "qvfs/core/fso.h"
#include "qvstd/binio.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvtag/wtagger/wtagger.h"
#include "qvtcat/matcher_o_2/matcher_o_2.h"
#include "qvtcat/matcher_o_2/matcher_o_kinds.h"
#include "qvtcat/matcher_o_2/matcher_o_lmatcher.h"
#include "qvtcat/tests/lmatcher_support.h"
#include "qvtest/qv_test_support.h"
#include "qvtest/qv_thread_test_support.h"
#include "qvtkzo/matcher_o.h"

namespace {

// m written into a matcher file and read back through the matcher reader.
matcher_o *loaded(matcher_o *m)
{
    // The matcher travels through a byte string in memory, so the test needs no file of its own.
    const std::string bytes = qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(tex_write_matcher_o(f, m), 1); });
    FILE *in = qv_test::stream_of(bytes);
    // read_file_type takes the type mark off the front of the stream before the matcher reader
    // goes on from there. Any other type gives nullptr, which the caller's ASSERT_NE stops on.
    matcher_o *back = read_file_type(in, nullptr) == MATCHER_FILE_TYPE ? tex_read_matcher_o(in) : nullptr;
    p_fclose(in);
    return back;
}

// Renders one matching run as the count, a colon and each span, so two matches at 0-2 and 4-6 give
// "2: 0-2 4-6". A single string lets answers be compared as a whole.
std::string spans_text(matcher_o *m, const char *text, const char *pattern, int line_mode)
{
    dl_tab *positions = init_dl_tab(4);
    // The call takes a writable pattern, so each run hands over its own copy and no two threads
    // share the buffer.
    std::string p = pattern;
    const int32_t n = matchLargeStr_matcher_o(m, positions, text, p.data(), line_mode);
    std::string out = std::to_string(n) + ":";
    for (const auto &[from, to] : lmatcher_test::spans_of(positions, n))
        out += " " + std::to_string(from) + "-" + std::to_string(to);
    free_dl_tab(positions);
    return out;
}

TEST(LmatcherThreads, OneLoadedMatcherOfEachKindServesSeveralThreads)
{
    ASSERT_EQ(register_matcher_o_kinds(), 1);
    wtagger *t = lmatcher_test::letters_tagger();
    ASSERT_NE(t, nullptr);
    fso *ltoi = lmatcher_test::lexical_syntax(t->dictionary->mrph_dic->alph);
    alph_o *own = init_alph_o_from_type(ALPH_DICTIONARY);
    fso *lexical = label_paths::tree_of_paths(own, {"b a"});
    matcher_o *built[] = {lmatcher_to_matcher_o(build_lmatcher_from_wtagger(t, ltoi)),
                          lmatcher_to_matcher_o(build_lmatcher_from_wdic(t->dictionary, ltoi)),
                          lmatcher_to_matcher_o(build_lmatcher_from_fso_lexical(lexical, t->dictionary->tokenizer))};
    matcher_o *shared[3];
    for (int i = 0; i < 3; i++) {
        ASSERT_NE(built[i], nullptr);
        shared[i] = loaded(built[i]);
        ASSERT_NE(shared[i], nullptr);
        // Once the loaded copy exists the built matcher goes, so the threads work on matchers that
        // came through the reader.
        rm_matcher_o(built[i], 0);
    }
    // The lambda runs in several threads and shares just the three matchers; positions, pattern
    // and answer belong to each call.
    qv_test::expect_same_answer_in_threads([&] {
        std::string answer;
        // Words the dictionary lacks ("q", "zz") and letters new to every alphabet.
        answer += spans_text(shared[0], "a b q. b a b\na b", "a b|q", 0) + ";";
        // The same text is matched with line_mode 0 above and 1 here; it holds a line break, so
        // both modes have something to act on.
        answer += spans_text(shared[0], "a b q. b a b\na b", "a b", 1) + ";";
        answer += spans_text(shared[1], "zz a b. q a", "a|q", 0) + ";";
        answer += spans_text(shared[2], "b a zz. b a", "", 1);
        return answer;
    });
    for (matcher_o *m : shared)
        rm_matcher_o(m, 0);
}

}  // namespace
