// A loaded QA index is read-only: threads that look words up, read contexts and walk
// occurrence lists of one shared record all get the answers one thread gets alone.
#include <gtest/gtest.h>

#include <string>

#include "qvidx/index_qa/index_qa.h"
#include "qvidx/qv_index/qvidx_kinds.h"
#include "qvidx/tests/index_qa_sample.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvtest/qv_test_support.h"
#include "qvtest/qv_thread_test_support.h"
#include "zade/alph_o.h"

// Several threads run the same walk over one loaded record, and each builds its answers into a
// string that must come out alike everywhere. The walk looks up the sample's words, spells out the
// contexts through the alphabet and decodes the occurrence lists. Threads share the record and the
// sample by reference and just read them; the scratch table, text buffer and positions are local
// to a call and must stay so, because the decoding functions write to them.
TEST(IndexQaThreadTest, ASharedIndexAnswersEveryThreadAlike)
{
    ASSERT_EQ(register_qvidx_kinds(), 1);
    qv_test::ScratchDir dir;
    const std::string prefix = dir.at("qa");
    index_qa_sample::sample s = index_qa_sample::small();
    // Document 0 grows from 2 to 40 contexts, which gives the threads a longer walk.
    s.docs[0].contexts.resize(40, {index_qa_sample::DOG, index_qa_sample::CAT_UP});
    s.compute();
    ASSERT_TRUE(s.write_files(prefix));
    index_qa *qa = load_index_qa(prefix.c_str(), 1);
    ASSERT_NE(qa, nullptr);
    qv_test::expect_same_answer_in_threads([&] {
        std::string answer;
        dl_tab *scratch = init_dl_tab(4);
        d_string *text = init_d_string(16);
        for (const std::string &word : s.words)
            answer += std::to_string(lookup_word_index_qa(qa, word.c_str(), nullptr)) + " ";
        for (uint32_t c = 0; c < qa->nb_contexts; c++)
            for (uint32_t i = 0, n = read_context_index_qa(qa, c, scratch); i < n; i++)
                if (getDString_alph_o(get_alph_index_qa(qa), text, static_cast<uint32_t>(get_at_dl_tab(scratch, i))) == 1)
                    answer.append(text->buff, text->length).append("/");
        for (uint32_t w = 0; w < qa->nb_words; w++) {
            const unsigned char *at = nullptr, *end = nullptr;
            get_occurrences_index_qa(qa, w, &at, &end);
            uint32_t document = 0;
            while (at < end)
                answer += std::to_string(next_block_index_qa(&at, end, &document, scratch)) + ":" +
                          std::to_string(document) + " ";
        }
        free_d_string(text);
        free_dl_tab(scratch);
        return answer;
    });
    // The lambda uses qa by reference, so the record is released after the threaded call has
    // returned.
    rm_index_qa(qa);
}
