// Tagged output from several threads over one shared extractor: the options, the engine and
// the result each thread's own, the document matched and selected first.
#include <gtest/gtest.h>

#include <string>

#include "qvstd/d_string.h"
#include "qvtcat/concepts/concepts.h"
#include "qvtcat/concepts/concepts_context.h"
#include "qvtcat/concepts/concepts_engine.h"
#include "qvtcat/concepts/concepts_result.h"
#include "qvtcat/concepts/concepts_tagged.h"
#include "qvtcat/concepts/concepts_text.h"
#include "qvtcat/tests/concepts_test_support.h"
#include "qvtcat/tx/tx_context.h"
#include "qvtcat/tx/tx_match.h"
#include "qvtcat/tx/tx_result.h"
#include "qvtest/qv_thread_test_support.h"

namespace {

// Threads share one extractor, one matching context and the document, while each builds its own
// options, engine and result, so every thread must come to the same text. In a thread the document
// is matched into the result, the matches are sorted, and both the tagged form and the record form
// are written from that one result. The two forms are joined into a single answer for comparison.
TEST(ConceptsTaggedThreads, SharedExtractorTagsAlikeInEveryThread)
{
    tx_test::data_def def;
    def.patterns = {{"org/ALPHA", TX_PATTERN_CLASSIFIER}, {"place/CITY", TX_PATTERN_CLASSIFIER}};
    def.classifier_lines = {"alpha,0", "new/york,1"};
    concepts_test::fixture f(def);
    tx_context *matching = init_tx_context();
    const std::string document = "alpha in new york, alpha's new york";
    std::string first;
    qv_test::expect_same_answer_in_threads([&] {
        concepts_context *options = init_concepts_context();
        concepts_engine *engine = init_concepts_engine();
        concepts_result *result = init_concepts_result(f.extractor);
        // The match writes into this thread's result and works in this thread's engine; the
        // extractor's data and the matching context are the shared inputs.
        match_analyze_tx_new(result->tx_result, document.c_str(), f.extractor->tx, matching, engine->tx_engine,
                             nullptr);
        sort_matches_concepts_result(result, f.extractor, options, engine);
        d_string *out = init_d_string(16);
        text_process_concepts_result(out, document.c_str(), f.extractor, options, engine, result);
        // The text is copied out here because the next call writes the record form into the same
        // buffer.
        std::string answer = get_buff_d_string(out);
        to_string_2_concepts_result(out, f.extractor, result, engine->pool);
        answer += get_buff_d_string(out);
        free_d_string(out);
        rm_concepts_result(result, 0);
        rm_concepts_engine(engine, 0);
        rm_concepts_context(options, 0);
        if (first.empty())
            first = answer;
        return answer;
    });
    // Tags mark the first alpha and the first new york only, while the records list both
    // occurrences of each, with inclusive ends: 0-4 and 19-23, 9-16 and 27-34.
    EXPECT_EQ(first, "\n<ALPHA>alpha</ALPHA>\n<CITY>new york</CITY>\n"
                     "<ALPHA>alpha</ALPHA> in <CITY>new york</CITY>, alpha's new york"
                     "RECORD: 0\n\tTYPE: ALPHA\n\tINFO: \n\tNB_MATCHES: 2\n\tMATCH: 0-4\n\tMATCH: 19-23\n"
                     "RECORD: 1\n\tTYPE: CITY\n\tINFO: \n\tNB_MATCHES: 2\n\tMATCH: 9-16\n\tMATCH: 27-34\nEND\n");
    rm_tx_context(matching, 0);
}

}  // namespace
