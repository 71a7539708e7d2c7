// One grammar tagger shared by threads: each thread with its own result tags and extracts
// the same as a thread alone.
#include <string>

#include <gtest/gtest.h>

#include "qvcjk/dtagger/ar_tagger.h"
#include "qvcjk/tests/grammar_tagger_test_support.h"
#include "qvmrph/qvmrph_kinds.h"
#include "qvtest/qv_thread_test_support.h"

namespace {

TEST(GrammarTaggerThreads, OneTaggerServesEveryThreadAlike)
{
    // Registration and the building of the tagger both happen before any thread starts, so the
    // threads share a finished tagger.
    ASSERT_EQ(register_qvmrph_kinds(), 1);
    qv_test::ScratchDir dir;
    seg_test::hand_dictionary h;
    h.type = MDIC_O_KR_SEG;
    h.stems = {{"ab", {{"ab", "N"}, {"ab", "V"}}}, {"c", {{"c", "JO"}}}};
    h.sequences = {"N/", "V/", "N/JO/"};
    kr_tagger *tagger = init_kr_tagger();
    // The entry covers "ab" as a verb followed by a token with any first root and then "c", which
    // fits the opening "ab abc". The last "abc" follows a number and not "ab", so this entry
    // cannot cover it and both ways of tagging are exercised.
    grammar_tagger_test::fill(tagger, h, {"/ab/:/V/ /*/c/:/N/JO/ "}, " N JO \n", dir);
    qv_test::expect_same_answer_in_threads([&] {
        // The result is made inside the function, one for each call; the tagger is the one object
        // the threads have in common.
        dtagger_result *r = init_dtagger_result(DTAGGER_KR);
        std::string answer;
        general_tag_string_kr_tagger(r, "ab abc 42 abc", tagger);
        for (const std::string &s : grammar_tagger_test::results_of(r))
            answer += s + "|";
        clear_dtagger_result(r);
        extract_np_string_kr_tagger(r, "ab abc 42 abc", tagger);
        for (const std::string &s : grammar_tagger_test::phrases_of(r))
            answer += s + "|";
        free_dtagger_result(r);
        return answer;
    });
    free_kr_tagger(tagger);
}

}   // namespace
