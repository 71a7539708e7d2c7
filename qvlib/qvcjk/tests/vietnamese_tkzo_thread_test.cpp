// One Vietnamese segmenter shared by threads: each thread with its own token cuts the same
// words as a thread alone.
#include <string>

#include <gtest/gtest.h>

#include "qvcjk/qvcjk_kinds.h"
#include "qvcjk/tests/vietnamese_support.h"
#include "qvcjk/vietnamese/vietnamese_tkzo.h"
#include "qvtest/qv_thread_test_support.h"
#include "qvuni/u_tokenizer.h"

namespace {

TEST(VietnameseTkzoThreads, OneSegmenterServesEveryThreadAlike)
{
    ASSERT_EQ(register_qvcjk_kinds(), 1);
    u_tokenizer_o *segmenter = vietnamese_support::segmenter_of(
        {{"học sinh", "N"}, {"học", "V"}, {"sinh", "V"}, {"đi", "V"}, {" ", "SP"}, {"abcdef", "3/3|N/V"}});
    ASSERT_NE(segmenter, nullptr);
    const std::u16string text = u"học sinh đi học. abcdef xyz học sinh";
    qv_test::expect_same_answer_in_threads([&] { return chinese_utf8_support::token_spans(segmenter, text, 3); });
    rm_u_tokenizer_o(segmenter, 0);
}

}   // namespace
