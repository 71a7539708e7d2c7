/*
 * Runs the same reading work in several threads over one shared index and expects the same text
 * from each. The work walks each list with a cursor and reads it again in bulk, and its answer
 * joins both results.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvtest/qv_test_support.h"
#include "qvtest/qv_thread_test_support.h"
#include "qvidx/qv_index/qv_td_list.h"
#include "qvstd/dl_tab.h"
#include "td_list_fixture.h"

// Threads reading one loaded index, each with its own cursor and tables, see what one
// thread sees: over the file (positioned reads) and over the mapping.
TEST(QvTdListThreads, SharedIndexReadsAlike)
{
    qv_test::ScratchDir dir;
    std::vector<td_fixture::term_postings> lists;
    // Lengths fall from 2400 to 80, so the first two lists span several blocks and the others fit
    // in one.
    for (uint32_t t = 0; t < 30; t++)
        lists.push_back(td_fixture::make_postings(2400 / (t + 1), 2, t));
    for (td_fixture::source from : {td_fixture::source::file, td_fixture::source::map}) {
        td_fixture::built_index b(lists, 2, from, dir.at("shared.td"));
        qv_test::expect_same_answer_in_threads([&] {
            std::string out;
            // Made inside the work, so that threads share just the index and the lists.
            td_list *cursor = init_td_list(TD_LIST_BLOCK, 2);
            dl_tab *docs = init_dl_tab(1);
            dl_tab *freqs = init_dl_tab(1);
            for (uint32_t t = 0; t < lists.size(); t++) {
                out += td_fixture::walk_with_cursor(cursor, t, &b.index);
                const uint32_t n = get_docs_and_fdts_qv_index(docs, freqs, t, &b.index);
                out += std::to_string(n > 0 ? get_at_dl_tab(docs, n - 1) : -1) + ";";
            }
            free_dl_tab(docs);
            free_dl_tab(freqs);
            rm_td_list(cursor);
            return out;
        });
    }
}
