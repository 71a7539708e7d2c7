/*
 * Builds one index from thirty small files, gives it document types, field names and a thesaurus,
 * then runs the same five queries from several threads. Each run turns its results into one
 * string, so a difference in ids, order, weights or error flags shows up as a text mismatch. Index
 * and thesaurus are set up before the threads start and taken down after the comparison returns.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "qvcl/classifier.h"
#include "qvidx/collection_context/collection_o.h"
#include "qvidx/collection_context/latin1_words.h"
#include "qvidx/file_collection/file_collection.h"
#include "qvidx/gf_collection/bigram_to_num.h"
#include "qvidx/qv_index/qv_doc_table.h"
#include "qvidx/qv_index/qv_index.h"
#include "qvidx/qv_index/qv_index_build_mem.h"
#include "qvidx/qv_index/qv_index_complete_bool.h"
#include "qvidx/qv_index/qv_index_query_result.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvtest/qv_test_support.h"
#include "qvtest/qv_thread_test_support.h"

// Threads running complete Boolean queries, thesaurus widening and pair keys included,
// over one loaded index see what one thread sees: each call keeps its scratch to itself.
TEST(CompleteBoolThreads, SharedIndexAnswersAlike)
{
    // The locale is process-wide, so it is set before any text is tokenized or any thread runs.
    setlocale(LC_ALL, "C");
    qv_test::ScratchDir dir;
    const std::string pair = "__c" + std::to_string(static_cast<int32_t>(bigram_to_num("new york")));
    std::vector<std::string> paths;
    // The remainders mix the words: document 15 gets alpha, new york with its pair key, and delta;
    // document 7 gets only alpha and gamma.
    for (uint32_t d = 0; d < 30; d++)
        paths.push_back(dir.write("d" + std::to_string(d), std::string(d % 2 ? "alpha " : "beta ") +
                                                              (d % 3 ? "gamma " : "new york " + pair + " ") +
                                                              (d % 5 ? "" : "delta")));
    // These pointers borrow from paths, which must not grow or go away while the list is in use.
    std::vector<const char *> list;
    for (const std::string &p : paths)
        list.push_back(p.c_str());
    // No count is passed along, so the null marks the end.
    list.push_back(nullptr);
    index_type *kind = init_index_type();
    kind->count++;
    collection_o *c = local_files_to_collection_o(list.data(), init_latin1_word_tokenizer_o(1));
    qv_index *index = mem_build_from_collection_o_qv_index(c, kind, 0);
    c->slots.rmO(c, 0);
    ASSERT_NE(index, nullptr);
    // Documents 3, 7, 11 and so on get type 1, the rest type 0.
    for (uint32_t d = 0; d < 30; d++)
        set_doc_type_qv_index_docs(index->docs, d, d % 4 == 3 ? 1 : 0);
    d_strings *names = init_d_strings(4);
    d_strings_add_str(names, "title");
    d_strings_add_str(names, "body");
    set_field_mapping_qv_index_idocs(index, names);
    rm_d_strings(names, 0);
    classifier *ths = build_classifier_with_exact_strings(dir.write("ths", "opec,Alpha,DELTA\n").c_str(), '/', ',', 0);
    ASSERT_NE(ths, nullptr);
    index->thesaurus = ths;
    // The last query is left unclosed to cover the syntax error path too.
    const char *queries[] = {"(and,_title:\"alpha\",(not,_title:\"delta\"))", "(min_2,_title:\"alpha\",_title:\"gamma\",_body:\"delta\")",
                             "(or,_title:\"new york\",_body:\"opec\")", "(and,_title:\"opec\",_title:\"gamma\")", "(and"};
    qv_test::expect_same_answer_in_threads([&] {
        std::string out;
        for (const char *q : queries) {
            query_result *r = init_query_result();
            complete_bool(r, q, index, 0, 99999999);
            out += std::to_string(r->syntax_error) + ":";
            for (uint32_t i = 0; i < r->count; i++) {
                float w = 0;
                get_df_tab(r->weights, i, &w);
                // to_string keeps six decimals, so smaller weight differences go unnoticed.
                out += std::to_string(get_at_dl_tab(r->docs, i)) + "/" + std::to_string(w) + " ";
            }
            out += "\n";
            rm_query_result(r, 0);
        }
        return out;
    });
    // Detached first, so the index never points at a freed classifier.
    index->thesaurus = nullptr;
    rm_classifier(ths, 0);
    rm_qv_index(index, 0);
    rm_index_type(kind, 0);
}
