// Concept selection from several threads: one extractor and one options record shared, an
// engine and a result each.
#include <gtest/gtest.h>

#include <string>

#include "qvstd/d_string.h"
#include "qvtcat/concepts/concepts.h"
#include "qvtcat/concepts/concepts_context.h"
#include "qvtcat/concepts/concepts_engine.h"
#include "qvtcat/concepts/concepts_result.h"
#include "qvtcat/tests/concepts_test_support.h"
#include "qvtcat/tx/tx_context.h"
#include "qvtcat/tx/tx_data.h"
#include "qvtcat/tx/tx_match.h"
#include "qvtcat/tx/tx_result.h"
#include "qvtest/qv_thread_test_support.h"

namespace {

// The fixture's extractor, the matching context and the options record are made once, before any
// thread starts, and the lambda only borrows them. What a run changes, the engine and the result,
// is made and released inside the lambda.
TEST(ConceptsResultThreads, SharedExtractorSelectsAlikeInEveryThread)
{
    tx_test::data_def def;
    def.patterns = {{"org/ALPHA", TX_PATTERN_CLASSIFIER},
                    {"org/BETA", TX_PATTERN_CLASSIFIER},
                    {"place/GAMMA", TX_PATTERN_CLASSIFIER}};
    // "alpha" is an entry by itself and also the start of "alpha/beta", so the analysed text
    // offers overlapping candidates to the selection.
    def.classifier_lines = {"alpha,0", "alpha/beta,1", "beta,1", "new/york,2"};
    concepts_test::fixture f(def);
    tx_context *matching = init_tx_context();
    concepts_context *options = init_concepts_context();
    ASSERT_EQ(set_match_type_concepts_context(options, 1), 1);
    ASSERT_EQ(set_omit_concept_concepts_context(options, "all"), 1);
    qv_test::expect_same_answer_in_threads([&] {
        concepts_engine *engine = init_concepts_engine();
        concepts_result *result = init_concepts_result(f.extractor);
        match_analyze_tx_new(result->tx_result, "alpha beta in new york, alpha", f.extractor->tx, matching,
                             engine->tx_engine, nullptr);
        std::string answer;
        // The value returned by the sort leads the answer and the hierarchies follow in result
        // order, so a thread that selects the same concepts in another order also fails the
        // comparison.
        answer += std::to_string(sort_matches_concepts_result(result, f.extractor, options, engine));
        d_string *out = init_d_string(16);
        for (uint32_t i = 0; i < nb_concepts_result(result); i++) {
            get_type_hierarchy_concepts_result(out, i, f.extractor, result);
            answer += std::string(" ") + get_buff_d_string(out);
        }
        free_d_string(out);
        rm_concepts_result(result, 0);
        rm_concepts_engine(engine, 0);
        return answer;
    });
    // The lambda captured these by reference, so they may go only after the helper has returned.
    rm_concepts_context(options, 0);
    rm_tx_context(matching, 0);
}

}  // namespace
