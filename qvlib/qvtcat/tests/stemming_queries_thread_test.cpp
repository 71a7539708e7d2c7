// Query stemming from several threads: one stemmer with its known phrases and two shared
// option records, result tables of each thread's own.
#include "qvtcat/stemming_queries/stemming_queries.h"

#include <gtest/gtest.h>

#include <string>

#include "qvcl/huf_hash_string.h"
#include "qvcl/qvcl_kinds.h"
#include "qvtcat/tests/stemming_queries_sample.h"
#include "qvtest/qv_test_support.h"
#include "qvtest/qv_thread_test_support.h"

namespace {

// Compares the answers of threads that share the stemmer and both contexts, so stem may not keep
// state of a single call in any of them.
TEST(StemmingQueriesThreads, ThreadsShareOneStemmerAndItsOptions)
{
    ASSERT_EQ(register_qvcl_kinds(), 1);
    set_trace_build_classifier(0);
    qv_test::ScratchDir dir;
    // Built with a phrase matcher, so that the two contexts take different paths through the same
    // stemmer.
    stemming_queries *s = stemming_queries_test::make(dir.path().c_str());
    stemming_queries_context *words = init_stemming_queries_context();
    stemming_queries_context *phrases = init_stemming_queries_context();
    ASSERT_TRUE(s != nullptr && words != nullptr && phrases != nullptr);
    set_phrases_stemming_queries_context(phrases);

    const char *const queries[] = {"new york houses", "big houses and leaves", "the big apple", "three mice",
                                   "new-york", "nothing known"};
    qv_test::expect_same_answer_in_threads([&] {
        // Made inside the lambda, which gives each call its own tables to write to.
        stemming_queries_test::result_tables out;
        std::string answer;
        for (const stemming_queries_context *c : {words, phrases})
            for (const char *q : queries) {
                for (const stemming_queries_test::item &i : out.items(out.stem(q, s, c)))
                    answer += std::to_string(i.start) + "-" + std::to_string(i.end) + " " + i.text + "; ";
                // Closes each query's part even when it has no items, so an item that moved to
                // another query changes the answer.
                answer += "|";
            }
        return answer;
    });

    // The shared records are released only here, after the threaded call has returned.
    rm_stemming_queries_context(phrases, 0);
    rm_stemming_queries_context(words, 0);
    rm_stemming_queries(s, 0);
}

}  // namespace
