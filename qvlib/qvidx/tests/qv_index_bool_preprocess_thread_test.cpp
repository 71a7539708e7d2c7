// Query text analysis from many threads over one built index: each thread has its own
// engine, the simple tokenizer is made once by whichever thread comes first, and every
// thread gets the answer one thread gets alone.
#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "qvidx/collection_context/collection_o.h"
#include "qvidx/collection_context/latin1_words.h"
#include "qvidx/file_collection/file_collection.h"
#include "qvidx/gf_collection/bigram_to_num.h"
#include "qvidx/qv_index/qv_index.h"
#include "qvidx/qv_index/qv_index_bool_preprocess.h"
#include "qvidx/qv_index/qv_index_query_engine.h"
#include "qvidx/qv_index/qv_index_build_mem.h"
#include "qvstd/d2_strings.h"
#include "qvstd/dl_tab.h"
#include "qvidx/qv_index/qv_index_query_result.h"
#include "qvtest/qv_test_support.h"
#include "qvtest/qv_thread_test_support.h"

namespace {

TEST(BoolPreprocessThreadTest, ThreadsAnalyseAlike)
{
    // The locale belongs to the whole process, so it is set once here, before any thread runs, and
    // not inside the lambda.
    setlocale(LC_ALL, "C");
    qv_test::ScratchDir dir;
    // Document 0 also holds one word spelled "__c" plus the number bigram_to_num gives for "new
    // york", printed as a signed 32-bit value.
    const std::string pair = "__c" + std::to_string(static_cast<int32_t>(bigram_to_num("new york")));
    std::vector<std::string> paths = {dir.write("d0", "alpha beta new york times " + pair),
                                      dir.write("d1", "beta new york"), dir.write("d2", "york")};
    // The array ends with nullptr and borrows its pointers from paths, which must stay unchanged
    // while the collection is read.
    const char *list[] = {paths[0].c_str(), paths[1].c_str(), paths[2].c_str(), nullptr};
    index_type *kind = init_index_type();
    // This count is the test's own hold on kind, given back by rm_index_type at the end, after the
    // index has gone.
    kind->count++;
    collection_o *c = local_files_to_collection_o(list, init_latin1_word_tokenizer_o(1));
    qv_index *index = mem_build_from_collection_o_qv_index(c, kind, 0);
    // The collection is released before the assertion, so a failed build does not leave it behind.
    c->slots.rmO(c, 0);
    ASSERT_NE(index, nullptr);

    // The lambda captures by reference, but index is the one object it shares between threads;
    // tables, engine, result and context are made and released inside each call.
    qv_test::expect_same_answer_in_threads([&] {
        init_simple_tokenizer_boolquery();
        query_engine *engine = init_query_engine();
        dl_tab *ids = init_dl_tab(4);
        dd_string *texts = init_dd_string(4);
        std::string answer;
        for (const char *q : {"'new york' times", "NOT alpha beta york", "alpha and zzz", "york or beta"}) {
            // Both counts restart at 0 for each query, so that nothing from the query before can
            // show in the answer.
            uint32_t required = 0, excluded = 0;
            uint32_t n = text_analysis_qv_index(texts, ids, q, index->alph, index, 1, 1, &required, &excluded,
                                                nullptr, engine);
            answer += std::to_string(n) + "/" + std::to_string(required) + "/" + std::to_string(excluded) + ":";
            for (uint32_t i = 0; i < n; i++)
                answer += std::to_string(get_at_dl_tab(ids, i)) + "=" + get_at_dd_string(texts, i) + " ";
        }
        // The number returned is all that enters the answer here: no text table is passed, and ids
        // is not read again.
        answer += "| " + std::to_string(text_analysis_reldoc_qv_index(nullptr, ids, "york beta alpha", index->alph,
                                                                       index, 0));
        // Boolean ranked queries, each thread with its own result and context.
        query_result *result = init_query_result();
        query_context *context = init_query_context();
        for (const char *q : {"york", "beta york", "alpha AND beta"}) {
            answer += " " + std::to_string(bool_rank_query_qv_index(result, q, index, context, engine)) + ":";
            for (uint32_t i = 0; i < result->count; i++)
                answer += std::to_string(get_at_dl_tab(result->docs, i)) + ",";
        }
        rm_query_context(context, 0);
        rm_query_result(result, 0);
        rm_dd_string(texts, 0);
        free_dl_tab(ids);
        rm_query_engine(engine, 0, 0);
        return answer;
    });
    rm_qv_index(index, 0);
    rm_index_type(kind, 0);
}

}   // namespace
