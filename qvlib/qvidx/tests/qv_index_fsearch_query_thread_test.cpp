// Threads share one built index read-only, each with its own engine, context, result and
// parsed query: every thread gets the single-threaded answer.
#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <thread>
#include <vector>

#include "qvidx/collection_context/collection_o.h"
#include "qvidx/collection_context/latin1_words.h"
#include "qvidx/file_collection/file_collection.h"
#include "qvidx/qv_index/qv_doc_table.h"
#include "qvidx/qv_index/qv_index.h"
#include "qvidx/qv_index/qv_index_build_mem.h"
#include "qvidx/qv_index/qv_index_fsearch_query.h"
#include "qvidx/qv_index/qv_index_query_engine.h"
#include "qvidx/qv_index/qv_index_query_result.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"

namespace {

// Answers one two-query request with objects made and freed within the call, so concurrent calls
// have only the index in common. The document ids come back in result order, which makes a
// comparison of two answers sensitive to order as well as content.
std::vector<int32_t> run_query(qv_index *index, uint32_t alpha, uint32_t beta)
{
    fsearch_parsed_query *p = init_fsearch_parsed_query();
    p->nb_queries = 2;
    // Each query has one term: query i starts at entry i of terms and takes 1 entry. With alpha
    // and beta the tables read terms {alpha, beta}, starts {0, 1}, counts {1, 1}, weights {1, 1}.
    for (uint32_t i = 0; i < 2; i++) {
        set_at_dl_tab(p->terms, i, static_cast<int32_t>(i == 0 ? alpha : beta));
        set_at_dl_tab(p->term_starts, i, static_cast<int32_t>(i));
        set_at_dl_tab(p->term_counts, i, 1);
        set_at_df_tab(p->weights, i, 1.0f);
    }
    query_engine *engine = init_query_engine();
    query_context *context = init_query_context();
    query_result *result = init_query_result();
    fsearch_query_qv_index(result, p, index, context, engine);
    // The ids are copied out here because the result is released before the function returns.
    std::vector<int32_t> docs;
    for (uint32_t i = 0; i < result->count; i++)
        docs.push_back(get_at_dl_tab(result->docs, i));
    rm_query_result(result, 0);
    rm_query_context(context, 0);
    rm_query_engine(engine, nullptr, 0);
    rm_fsearch_parsed_query(p);
    return docs;
}

}  // namespace

TEST(QvIndexFsearchQueryThreads, SharedIndexGivesEveryThreadTheSameAnswer)
{
    // The locale belongs to the whole process, so it is set before the build and before a thread
    // starts.
    setlocale(LC_ALL, "C");
    qv_test::ScratchDir dir;
    std::vector<std::string> paths;
    for (int i = 0; i < 40; i++)
        paths.push_back(dir.write("d" + std::to_string(i), i % 3 == 0 ? "alpha beta" : (i % 3 == 1 ? "alpha" : "gamma")));
    // The list borrows the strings' buffers, so paths must stay unchanged while it is in use.
    std::vector<const char *> list;
    for (const std::string &p : paths)
        list.push_back(p.c_str());
    // No count is passed along with the list; the null entry marks its end.
    list.push_back(nullptr);
    index_type *kind = init_index_type();
    // The test keeps its own hold on the kind, given back by rm_index_type once the index is gone.
    kind->count++;
    collection_o *c = local_files_to_collection_o(list.data(), init_latin1_word_tokenizer_o(1));
    qv_index *index = mem_build_from_collection_o_qv_index(c, kind, 0);
    c->slots.rmO(c, 0);
    ASSERT_NE(index, nullptr);
    // The in-memory build leaves every file id 0; here each document is its own file.
    for (uint32_t d = 0; d < index->docs->nb_docs; d++)
        set_at_dl_tab(index->docs->fids, d, static_cast<int32_t>(d));
    const uint32_t alpha = inString_alph_o(index->alph, "alpha", nullptr);
    const uint32_t beta = inString_alph_o(index->alph, "beta", nullptr);
    const std::vector<int32_t> want = run_query(index, alpha, beta);
    // Of 40 documents, i % 3 == 0 gives 14 with both words and i % 3 == 1 gives 13 with alpha
    // alone; 14 + 13 = 27. The 13 gamma documents match neither query.
    ASSERT_EQ(want.size(), 27u);
    std::vector<std::vector<int32_t>> got(4);
    std::vector<std::thread> threads;
    // The vector got has its full size already, so the pointer each thread takes to its own slot
    // stays valid and no two threads write the same vector.
    for (auto &g : got)
        threads.emplace_back([&, out = &g] {
            for (int k = 0; k < 5; k++)
                *out = run_query(index, alpha, beta);
        });
    // Joining comes before the answers are read and before the index is freed.
    for (std::thread &t : threads)
        t.join();
    for (const auto &g : got)
        EXPECT_EQ(g, want);
    rm_qv_index(index, 0);
    rm_index_type(kind, 0);
}
