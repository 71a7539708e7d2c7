// One shared sentence tokenizer of each mode cutting on several threads at once, each
// thread with a sentence token and an engine of its own: every thread sees the sentences a
// single thread sees.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvltk/fpat.h"
#include "qvltk/ltk_engine.h"
#include "qvltk/qvltk_kinds.h"
#include "qvltk/sentence_tkzo.h"
#include "qvltk/tests/sentence_test_support.h"
#include "qvtest/qv_thread_test_support.h"

namespace {

constexpr int kThreads = 4;

std::string sentences_of(const sentence_tkzo *st, const std::string &text)
{
    std::string out;
    ltk_engine *engine = init_ltk_engine();
    sentence_token *t = get_token_sentence_tkzo(st);
    for (sentence_token *s = first_token_sentence_tkzo(t, text.c_str(), st, engine); s != nullptr;
         s = next_token_sentence_tkzo(t, text.c_str(), st, engine))
        out += sentence_test::shown(s, true) + "\n";
    rm_token_sentence_tkzo(t, st, 0);
    rm_ltk_engine(engine, 0);
    return out;
}

void expect_same_sentences_in_threads(const sentence_tkzo *st, const std::string &text)
{
    qv_test::expect_same_answer_in_threads([&] { return sentences_of(st, text); }, kThreads, 10);
}

const std::string kText = "Mr. Smith said \"Stop.\" Then he left! Did he? Yes... and ''more.'' The end";

}  // namespace

TEST(SentenceTkzoThreads, WordModeSharedByThreads)
{
    ASSERT_EQ(register_qvltk_kinds(), 1);
    sentence_tkzo *st = build_sentence_tkzo(sentence_test::ascii_word_tokenizer());
    expect_same_sentences_in_threads(st, kText);
    rm_sentence_tkzo(st, 0);
}

TEST(SentenceTkzoThreads, BreakModeSharedByThreads)
{
    ASSERT_EQ(register_qvltk_kinds(), 1);
    sentence_tkzo *st = build_from_config_str_sentence_tkzo(". ,! ,? ,Mr. ", nullptr);
    ASSERT_NE(st, nullptr);
    expect_same_sentences_in_threads(st, kText);
    st->keep_breaks = 1;
    expect_same_sentences_in_threads(st, kText);
    rm_sentence_tkzo(st, 0);
}
