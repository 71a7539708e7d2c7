// One summariser's concept matcher, special-concept matcher and extractor used by four
// threads at once, each with its own working state, context and engine: weighting and
// special codes only read the shared parts, so every thread weighs the text alike.
#include "qvtcat/summarizer/summarizer_weights.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvtcat/summarizer/summarizer.h"
#include "qvtcat/summarizer/summarizer_context.h"
#include "qvtcat/summarizer/summarizer_engine.h"
#include "qvtcat/summarizer/summarizer_special.h"
#include "qvtcat/summarizer/summarizer_state.h"
#include "qvtcat/tests/summarizer_file_fixture.h"
#include "qvtest/qv_thread_test_support.h"

namespace summarizer_weights_thread_test {

// The answer is a text that can be compared as a whole: for a run, four pieces of the form "weight
// info|" and then the keyword pair count with ";". A difference between threads in a weight, a
// special code or a count therefore shows as a different string.
std::string weigh_all(const summarizer *sum)
{
    static const char *const sentences[] = {
        "In conclusion the tiger went to New York.", "A tiger and a lion slept there.",
        "The city of New York said \"nothing at all for a very long time\" to them.", "Copyright the tiger."};
    summarizer_internal *state = init_summarizer_internal();
    summarizer_context *context = init_summarizer_context();
    summarizer_engine *engine = init_summarizer_engine();
    std::string answer;
    if (state && context && engine) {
        set_extract_keywords_summarizer_context(context, 10);
        get_sentence_info_summarizer_context(context, 1);
        for (const char *text : sentences)
            d_strings_add_str(state->sentences, text);
        // The sentences were added straight to the list, so their count is set by hand; it must
        // match the four strings above and the bound of the reading loop.
        state->nb_sentences = 4;
        // Three runs over one state also cover its reuse: what a run leaves behind must not depend
        // on the thread.
        for (int run = 0; run < 3; ++run) {
            if (!weigh_summarizer_internal(state, nullptr, sum, context, engine, 1) ||
                !special_codes_summarizer_internal(state, sum, context))
                answer += "failed;";
            for (uint32_t i = 0; i < 4; ++i)
                answer += std::to_string(uint32_t(get_at_dl_tab(state->sentence_weights, i))) + " " +
                          get_at_d_strings(nullptr, state->sentence_infos, i) + "|";
            answer += std::to_string(state->nb_keyword_pairs) + ";";
            // The infos are read by position from 0, so the list is emptied before the next run.
            clear_d_strings(state->sentence_infos);
        }
    }
    rm_summarizer_engine(engine, 0);
    rm_summarizer_context(context, 0);
    rm_summarizer_internal(state, 0);
    return answer;
}

TEST(SummarizerWeightsThreads, SharedSourcesWeighAlike)
{
    ASSERT_TRUE(summarizer_fixture::register_kinds());
    // The process-wide trace is switched on before the runs and only read by them.
    FILE *trace = tmpfile();
    ASSERT_NE(trace, nullptr);
    for (bool extractor : {false, true}) {
        summarizer_fixture::parts parts;
        parts.extractor = extractor;
        parts.special = true;
        summarizer *sum = summarizer_fixture::make(parts, nullptr);
        ASSERT_NE(sum, nullptr);
        set_trace_summarizer_internal(extractor ? nullptr : trace);
        // The lambda copies just the pointer, so the summariser has to live until the call
        // returns; it is freed after that.
        qv_test::expect_same_answer_in_threads([sum] { return weigh_all(sum); });
        set_trace_summarizer_internal(nullptr);
        rm_summarizer(sum, 0);
    }
    // A position above 0 shows that the pass without an extractor really wrote to the trace, so
    // the threads did go through the tracing code.
    EXPECT_GT(ftell(trace), 0L);
    fclose(trace);
}

}  // namespace summarizer_weights_thread_test
