// Multi-language query stemming from several threads: one shared stemmer and one shared
// option record, result tables of each thread's own.
#include "qvtcat/multi_stemming_queries/multi_stemming_queries.h"

#include <gtest/gtest.h>

#include <string>

#include "qvcl/huf_hash_string.h"
#include "qvcl/qvcl_kinds.h"
#include "qvtcat/tests/multi_stemming_queries_sample.h"
#include "qvtcat/tests/stemming_queries_sample.h"
#include "qvtest/qv_test_support.h"
#include "qvtest/qv_thread_test_support.h"

namespace {

// Runs the same phrases through both stemmers in every call of the lambda and joins the items into
// one text, which has to come out the same in each thread. The shared objects are built before the
// threads start and released once they are done.
TEST(MultiStemmingQueriesThreads, ThreadsShareOneStemmer)
{
    ASSERT_EQ(register_qvcl_kinds(), 1);
    set_trace_build_classifier(0);
    // One tokenizer per stemmer, and one tokenizer for both.
    multi_stemming_queries *m = multi_stemming_queries_test::make();
    multi_stemming_queries *sharing = multi_stemming_queries_test::make_sharing_tokenizer();
    stemming_queries_context *context = init_stemming_queries_context();
    ASSERT_TRUE(m != nullptr && sharing != nullptr && context != nullptr);

    // A fresh context asks for half of the words: two of four pass in the first phrase, one of
    // four declines in the second, and "houses maison" is a tie that goes to English.
    const char *const queries[] = {"houses apples foo bar", "houses foo bar baz", "maison pomme houses",
                                   "houses maison", "zorg houses", "city", "nothing known"};
    qv_test::expect_same_answer_in_threads([&] {
        stemming_queries_test::result_tables out;
        std::string answer;
        for (const multi_stemming_queries *multi : {m, sharing})
            for (const char *q : queries) {
                // A declined lookup returns 0 and leaves the tables as the previous phrase filled
                // them, so only n items are read.
                const uint32_t n = lookup_multi_stemming_queries(out.starts, out.ends, out.markers, out.offsets,
                                                                 out.texts, q, multi, context);
                for (const stemming_queries_test::item &i : out.items(n))
                    answer += std::to_string(i.start) + "-" + std::to_string(i.end) + " " + i.text + "; ";
                // Closes each phrase even without items, so an item found under the wrong phrase
                // changes the text.
                answer += "|";
            }
        return answer;
    });

    rm_stemming_queries_context(context, 0);
    rm_multi_stemming_queries(sharing, 0);
    rm_multi_stemming_queries(m, 0);
}

}  // namespace
