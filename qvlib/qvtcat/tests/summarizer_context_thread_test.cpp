// One summary context read by four threads at once, each with its own engine: the sentence
// count and the id table are only read, so every thread gets the same answers and the
// context is left as it was (ThreadSanitizer sees any write).
#include "qvtcat/summarizer/summarizer_context.h"

#include <gtest/gtest.h>

#include <string>

#include "qvtcat/summarizer/summarizer_engine.h"
#include "qvtest/qv_thread_test_support.h"
#include "zade/alph_o.h"
#include "zade/keyed_heaps.h"

namespace summarizer_context_thread_test {

TEST(SummarizerContextThreads, SharedContextAnswersEveryThreadAlike)
{
    summarizer_context *context = init_summarizer_context();
    ASSERT_NE(context, nullptr);
    ASSERT_EQ(set_sent_length_summarizer_context(context, 1, 2), 1);
    ASSERT_EQ(set_char_length_summarizer_context(context, 2, 60, 1), 1);
    ASSERT_EQ(set_sentence_cutoff_nb_sentence(context, 30, 4), 1);
    ASSERT_EQ(set_sentence_cutoff_nb_sentence(context, 10, 7), 1);

    qv_test::expect_same_answer_in_threads([&] {
        summarizer_engine *engine = init_summarizer_engine();
        std::string answer;
        for (int run = 0; run < 3; run++) {
            answer += std::to_string(get_nb_sentences_summarizer_context(context, 30)) + ";";
            uint32_t row = find_id_summarizer_context(context, 2);
            answer += std::to_string(get_char_length_at_summarizer_context(context, row)) + ";";
            // Each engine's own keyword numbers.
            alph_o *keywords = keyword_alphabet_summarizer_engine(engine);
            answer += std::to_string(inAddString_alph_o(keywords, ("k" + std::to_string(run)).c_str())) + ";";
        }
        rm_summarizer_engine(engine, 0);
        return answer;
    });
    EXPECT_EQ(context->cutoff_heap->nb_elts, 2u);
    EXPECT_EQ(get_nb_sentences_summarizer_context(context, 30), 4u);
    rm_summarizer_context(context, 0);
}

}  // namespace summarizer_context_thread_test
