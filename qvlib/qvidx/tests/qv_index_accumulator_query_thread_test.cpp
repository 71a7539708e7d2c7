/*
 * Runs the same ranked queries in several threads over one shared index and requires every thread
 * to produce the same text. Each test packs its queries into a lambda that writes documents and
 * scores into a string, which the thread helper runs and compares. The index is built before the
 * threads start and released after them, while whatever a query writes to is created inside the
 * lambda. The first test works on accumulations alone, the second on whole queries from text to
 * result.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "qvcl/qvcl_kinds.h"
#include "qvidx/collection_context/collection_o.h"
#include "qvidx/collection_context/latin1_words.h"
#include "qvidx/file_collection/file_collection.h"
#include "qvidx/qv_index/qv_index.h"
#include "qvidx/qv_index/qv_index_accumulator_query.h"
#include "qvidx/qv_index/qv_index_build_mem.h"
#include "qvidx/qv_index/qv_index_query_engine.h"
#include "qvidx/qv_index/qv_index_query_result.h"
#include "qvidx/qv_index/qvidx_kinds.h"
#include "qvstd/dl_tab.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvtest/qv_test_support.h"
#include "qvtest/qv_thread_test_support.h"
#include "td_list_fixture.h"

// Threads running ranked queries over one loaded index, each with its own buffers, get what
// one thread gets: over the file (positioned reads) and over the mapping.
TEST(QvIndexAccumulatorQueryThreads, SharedIndexScoresAlike)
{
    qv_test::ScratchDir dir;
    std::vector<td_fixture::term_postings> lists;
    // The first argument falls from 1500 for term 0 to 125 for term 11, so the terms differ in
    // size.
    for (uint32_t t = 0; t < 12; t++)
        lists.push_back(td_fixture::make_postings(1500 / (t + 1), 2, t));
    const std::vector<std::vector<uint32_t>> queries = {{3}, {11, 2}, {7, 0, 5}, {10, 9, 4, 1}};
    for (td_fixture::source from : {td_fixture::source::file, td_fixture::source::map}) {
        td_fixture::built_index b(lists, 2, from, dir.at("acc.td"));
        qv_test::expect_same_answer_in_threads([&] {
            std::string out;
            // Local to the lambda, so no two threads share buffers. Within one thread they serve
            // all four queries in turn.
            accumulator_buffers buf;
            // A gtest ASSERT needs a function returning void, so a failure is reported through the
            // returned string.
            if (!init_accumulator_buffers(&buf, 300))
                return std::string("no memory");
            accumulation_options opt{};
            opt.limit_first = 1;
            for (const auto &q : queries) {
                accumulation a = accumulate_terms_qv_index(&buf, q.data(), static_cast<uint32_t>(q.size()), &b.index,
                                                           nullptr, &opt, nullptr, nullptr);
                char line[64];
                for (uint32_t k = 0; k < a.n; ++k) {
                    // Nine significant digits are compared; a smaller difference between scores
                    // does not show.
                    snprintf(line, sizeof line, "%u:%.9g ", a.docs[k], a.scores[k]);
                    out += line;
                }
                out += "|";
            }
            rm_accumulator_buffers(&buf);
            return out;
        });
    }
}

// The whole query, from text to result, over one built index; every thread with its own
// engine, context and result.
TEST(QvIndexAccumulatorQueryThreads, BuiltIndexQueriesAlike)
{
    // setlocale changes the whole process, so it runs before any thread starts.
    setlocale(LC_ALL, "C");
    register_qvtkzo_kinds();
    register_qvcl_kinds();
    register_qvidx_kinds();
    qv_test::ScratchDir dir;
    const char *vocab[] = {"apple", "berry", "cherry", "damson", "elder", "fig", "grape", "hazel"};
    std::vector<std::string> paths;
    for (uint32_t d = 0; d < 60; ++d) {
        std::string text;
        // Word k goes into document d when (7d + 3k) is divisible by k + 2. Document 0 becomes
        // "apple berry elder zzz"; apple is in every even document.
        for (uint32_t k = 0; k < 8; ++k)
            if ((d * 7 + k * 3) % (k + 2) == 0)
                text += std::string(vocab[k]) + " ";
        // The closing zzz keeps every file non-empty and gives one word that all 60 documents
        // hold.
        paths.push_back(dir.write("d" + std::to_string(d), text + "zzz"));
    }
    std::vector<const char *> list;
    // These pointers reach into the strings of paths, which must not change while list is in use.
    // The null added after the loop ends the list.
    for (const std::string &p : paths)
        list.push_back(p.c_str());
    list.push_back(nullptr);
    index_type *kind = init_index_type();
    kind->count++;
    tokenizer_o *tk = init_latin1_word_tokenizer_o(1);
    collection_o *c = local_files_to_collection_o(list.data(), tk);
    qv_index *built = mem_build_from_collection_o_qv_index(c, kind, 0);
    c->slots.rmO(c, 0);
    ASSERT_NE(built, nullptr);
    const char *queries[] = {"apple", "berry cherry", "damson elder fig", "grape hazel apple berry", "zzz"};
    {
        qv_index *index = built;
        auto run = [&] {
            std::string out;
            query_engine *engine = init_query_engine();
            query_context *context = init_query_context();
            query_result *result = init_query_result();
            // Fewer than the 60 documents of "zzz", so that query also runs with full
            // accumulators.
            context->max_accumulators = 40;
            for (const char *q : queries) {
                int n = query_qv_index(result, q, index, context, engine);
                out += std::to_string(n) + ":";
                for (uint32_t i = 0; i < result->count; ++i) {
                    float w = 0;
                    get_doc_cosine_query_result(result, i, &w);
                    out += std::to_string(get_at_dl_tab(result->docs, i)) + "/" + std::to_string(w) + " ";
                }
                out += "|";
            }
            rm_query_result(result, 0);
            rm_query_context(context, 0);
            rm_query_engine(engine, 0, 0);
            return out;
        };
        // A "/" is written only for a found document. Without this check, threads that all found
        // nothing would agree as well.
        EXPECT_NE(run().find("/"), std::string::npos);
        qv_test::expect_same_answer_in_threads(run);
    }
    rm_qv_index(built, 0);
    rm_index_type(kind, 0);
}
