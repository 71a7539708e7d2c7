// One summariser's word tokenizer and abbreviation dictionary used by four threads at once,
// each with its own working state and engine: segmentation, clean-up and compression only
// read the shared parts, so every thread cuts and rewrites the text alike.
#include "qvtcat/summarizer/summarizer_segment.h"

#include <gtest/gtest.h>

#include <string>

#include "qvcl/classifier.h"
#include "qvltk/gram_tokenizer.h"
#include "qvltk/qvltk_kinds.h"
#include "qvstd/d_string.h"
#include "qvtcat/summarizer/summarizer.h"
#include "qvtcat/summarizer/summarizer_cleanup.h"
#include "qvtcat/summarizer/summarizer_engine.h"
#include "qvtcat/summarizer/summarizer_input.h"
#include "qvtcat/summarizer/summarizer_state.h"
#include "qvtest/qv_test_support.h"
#include "qvtest/qv_thread_test_support.h"
#include "qvtkzo/tokenizer_o.h"

namespace summarizer_segment_thread_test {

// Each thread builds one answer string from the sentence count, the paragraph count and every
// rewritten sentence, and the helper compares those strings. A difference in cutting, clean-up or
// compression in one thread therefore shows up as a different answer.
TEST(SummarizerSegmentThreads, SharedResourcesCutAndRewriteAlike)
{
    ASSERT_EQ(register_qvltk_kinds(), 1);
    qv_test::ScratchDir dir;
    summarizer sum{};
    sum.tokenizer = ascii_gram_tokenizer_o();
    sum.abbreviations =
        build_classifier_with_strings(dir.write("abbrev.txt", "international,intl\nthe,0\n").c_str(), '/', ',', 0);
    ASSERT_NE(sum.abbreviations, nullptr);
    std::string text;
    // Twelve sentences with line feeds after the sixth and the twelfth (i = 5 and 11), so the
    // answer covers a paragraph break as well as sentence ends.
    for (int i = 0; i < 12; i++)
        text += "The international meeting number " + std::to_string(i) + " (held late) went on." +
                (i % 6 == 5 ? "\n\n" : " ");
    summarizer_input input{};
    input.text = strdup_d_string(text.c_str());

    // The lambda captures by reference, so input and sum are shared by the threads, while
    // everything allocated inside it belongs to one call and is freed there.
    qv_test::expect_same_answer_in_threads([&] {
        summarizer_internal *state = init_summarizer_internal();
        summarizer_engine *engine = init_summarizer_engine();
        d_string *sentence = init_d_string(64);
        d_string *out = init_d_string(64);
        std::string answer;
        const uint32_t n = compute_sentences_summarizer_internal(state, &input, &sum, engine);
        answer += std::to_string(n) + "/" + std::to_string(state->nb_paragraphs) + ";";
        for (uint32_t i = 0; i < n; i++) {
            // The copy gives the clean-up a writable buffer of its own, apart from the scratch
            // string.
            std::string s = get_sentence_summarizer_internal(sentence, i, state);
            cleanup_sentence_summarizer(out, s.data(), i, &sum, engine);
            // The text is copied out because out is the destination of the next call and its
            // contents would otherwise be both source and result.
            std::string cleaned = get_buff_d_string(out);
            abbrev_char_summarizer(out, cleaned.c_str(), SUMMARIZER_ABBREV_COMPRESS, i, &sum, engine);
            answer += std::string(get_buff_d_string(out)) + "|";
        }
        free_d_string(out);
        free_d_string(sentence);
        rm_summarizer_engine(engine, 0);
        rm_summarizer_internal(state, 0);
        return answer;
    });
    free_d_string(input.text);
    rm_classifier(sum.abbreviations, 0);
    rm_tokenizer_o(sum.tokenizer, 0);
}

}  // namespace summarizer_segment_thread_test
