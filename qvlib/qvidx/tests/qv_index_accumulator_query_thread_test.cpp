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
#include "qvidx/qv_index/qv_index_build_disk.h"
#include "qvidx/qv_index/qv_index_build_mem.h"
#include "qvidx/qv_index/qv_index_query_engine.h"
#include "qvidx/qv_index/qv_index_query_result.h"
#include "qvidx/qv_index/qv_index_serialized.h"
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
    for (uint32_t t = 0; t < 12; t++)
        lists.push_back(td_fixture::make_postings(1500 / (t + 1), 2, t));
    const std::vector<std::vector<uint32_t>> queries = {{3}, {11, 2}, {7, 0, 5}, {10, 9, 4, 1}};
    for (td_fixture::source from : {td_fixture::source::file, td_fixture::source::map}) {
        td_fixture::built_index b(lists, 2, from, dir.at("acc.td"));
        qv_test::expect_same_answer_in_threads([&] {
            std::string out;
            accumulator_buffers buf;
            if (!init_accumulator_buffers(&buf, 300))
                return std::string("no memory");
            accumulation_options opt{};
            opt.limit_first = 1;
            for (const auto &q : queries) {
                accumulation a = accumulate_terms_qv_index(&buf, q.data(), static_cast<uint32_t>(q.size()), &b.index,
                                                           nullptr, &opt, nullptr, nullptr);
                char line[64];
                for (uint32_t k = 0; k < a.n; ++k) {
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
    setlocale(LC_ALL, "C");
    register_qvtkzo_kinds();
    register_qvcl_kinds();
    register_qvidx_kinds();
    qv_test::ScratchDir dir;
    const char *vocab[] = {"apple", "berry", "cherry", "damson", "elder", "fig", "grape", "hazel"};
    std::vector<std::string> paths;
    for (uint32_t d = 0; d < 60; ++d) {
        std::string text;
        for (uint32_t k = 0; k < 8; ++k)
            if ((d * 7 + k * 3) % (k + 2) == 0)
                text += std::string(vocab[k]) + " ";
        paths.push_back(dir.write("d" + std::to_string(d), text + "zzz"));
    }
    std::vector<const char *> list;
    for (const std::string &p : paths)
        list.push_back(p.c_str());
    list.push_back(nullptr);
    index_type *kind = init_index_type();
    kind->count++;
    tokenizer_o *tk = init_latin1_word_tokenizer_o(1);
    add_count_tokenizer_o(tk);   // the second build's too
    collection_o *c = local_files_to_collection_o(list.data(), tk);
    qv_index *built = mem_build_from_collection_o_qv_index(c, kind, 0);
    c->slots.rmO(c, 0);
    ASSERT_NE(built, nullptr);
    const char *queries[] = {"apple", "berry cherry", "damson elder fig", "grape hazel apple berry", "zzz"};
    auto run_on = [&](qv_index *index) {
        std::string out;
        query_engine *engine = init_query_engine();
        query_context *context = init_query_context();
        query_result *result = init_query_result();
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
    const std::string expected = run_on(built);
    EXPECT_NE(expected.find("/"), std::string::npos);
    qv_test::expect_same_answer_in_threads([&] { return run_on(built); });

    // Saved and read back: the memory build keeps its postings in the plain table, which the
    // record carries, so there is no .td to open or map.
    const std::string mem_prefix = dir.at("mem");
    ASSERT_EQ(save_index_qv_index(built, mem_prefix.c_str()), 1);
    qv_index *reloaded = load_qv_index(mem_prefix.c_str());
    ASSERT_NE(reloaded, nullptr);
    EXPECT_EQ(reloaded->td_in_file, 0u);
    EXPECT_EQ(run_on(reloaded), expected);
    qv_test::expect_same_answer_in_threads([&] { return run_on(reloaded); });
    rm_qv_index(reloaded, 0);

    // The same texts built on disk leave coded lists in P.td: read by positioned reads after
    // loading, and through the mapping of the image beside it.
    const std::string disk_prefix = dir.at("disk");
    collection_o *again = local_files_to_collection_o(list.data(), tk);
    qv_index *merged = build_on_disk_from_collection_o_qv_index(again, disk_prefix.c_str(), kind, 0, 0, nullptr);
    again->slots.rmO(again, 0);
    ASSERT_NE(merged, nullptr);
    ASSERT_EQ(save_index_qv_index(merged, disk_prefix.c_str()), 1);
    ASSERT_EQ(create_mmapfile_qv_index(merged, (disk_prefix + ".sidx").c_str(), nullptr), 1);
    rm_qv_index(merged, 0);
    qv_index *plain = load_qv_index(disk_prefix.c_str());
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(plain->td_file, nullptr);
    EXPECT_EQ(run_on(plain), expected);
    qv_test::expect_same_answer_in_threads([&] { return run_on(plain); });
    rm_qv_index(plain, 0);
    qv_index *mapped = load_td_mmap_qv_index(disk_prefix.c_str(), nullptr);
    ASSERT_NE(mapped, nullptr);
    ASSERT_NE(mapped->td_map, nullptr);
    EXPECT_EQ(run_on(mapped), expected);
    qv_test::expect_same_answer_in_threads([&] { return run_on(mapped); });
    rm_qv_index(mapped, -1);
    rm_qv_index(built, 0);
    rm_tokenizer_o(tk, 0);
    rm_index_type(kind, 0);
}
