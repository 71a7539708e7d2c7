// One UTF-8 Chinese dictionary segmenter shared by threads: each thread with its own token
// cuts the same words as a thread alone.
#include <string>

#include <gtest/gtest.h>

#include "qvcjk/chinese/chinese_utf8_dictionary.h"
#include "qvcjk/qvcjk_kinds.h"
#include "qvcjk/tests/chinese_utf8_support.h"
#include "qvtest/qv_thread_test_support.h"
#include "qvuni/u_tokenizer.h"

namespace {

TEST(ChineseUtf8DictionaryThreads, OneSegmenterServesEveryThreadAlike)
{
    ASSERT_EQ(register_qvcjk_kinds(), 1);
    u_tokenizer_o *segmenter = chinese_utf8_support::segmenter_of(
        {{"北京", "ns"}, {"大学", "n"}, {"北京大学", "nt"}, {"一二三四", "2/2|a/b"}}, true);
    ASSERT_NE(segmenter, nullptr);
    const std::u16string text = u"北京大学 has 2 gates, 一二三四。天地北京";
    qv_test::expect_same_answer_in_threads([&] { return chinese_utf8_support::token_spans(segmenter, text, 3); });
    rm_u_tokenizer_o(segmenter, 0);
}

}   // namespace
