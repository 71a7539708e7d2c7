// One rule-based tagger shared read-only by several threads, each tagging with its own
// engine and result.
#include <gtest/gtest.h>

#include <string>

#include "qvtag/tests/hntagger_test_support.h"
#include "qvtest/qv_thread_test_support.h"

using namespace hntagger_test;

// Builds a whole-word tagger and a suffix tagger, then has threads tag three texts with both, and
// the joined results must agree. The test frees both taggers itself once the threads' work is
// over, because HntaggerTest's TearDown frees none.
TEST_F(HntaggerTest, ThreadsShareOneTaggerEachWithItsOwnEngine)
{
    DiagRecorder diag;
    hntagger *tagger = make_tagger(build_dic(dir_, kWholeWordLines, false));
    hntagger *endings = make_tagger(build_dic(dir_, kSuffixLines, true));
    ASSERT_NE(tagger, nullptr);
    ASSERT_NE(endings, nullptr);
    qv_test::expect_same_answer_in_threads([&] {
        hntagger_engine *e = init_hntagger_engine();
        hntagger_result *r = init_hntagger_result(tagger);
        std::string answer;
        for (const char *text : {"the dog walked . Walked a dog", "Apple went 1,234.5 xx-walked", "( % 3rd Paris"}) {
            tag_string_hntagger(r, text, tagger, e, nullptr, nullptr);
            answer += tagged(r) + "\n";
            // Uses the same e and r again, though r was initialised with the other tagger; the
            // first answer is already copied out before this call replaces it.
            tag_string_hntagger(r, text, endings, e, nullptr, nullptr);
            answer += tagged(r) + "\n";
        }
        rm_hntagger_result(r, 0);
        rm_hntagger_engine(e, 0);
        return answer;
    });
    rm_hntagger(tagger, 0);
    rm_hntagger(endings, 0);
}
