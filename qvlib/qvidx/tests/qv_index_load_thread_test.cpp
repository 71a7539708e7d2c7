// A file set loaded by each loader (the plain one, the memory image, the memory image with
// mapped lists) is read by many threads at once, each with its own cursor: every thread sees
// what one thread sees, since list reads take positioned reads or the mapping.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "qvcl/qvcl_kinds.h"
#include "qvidx/qv_index/qv_doc_table.h"
#include "qvidx/qv_index/qv_index.h"
#include "qvidx/qv_index/qv_index_serialized.h"
#include "qvidx/qv_index/qv_td_list.h"
#include "qvidx/qv_index/qvidx_kinds.h"
#include "qvstd/dl_tab.h"
#include "qvtest/qv_test_support.h"
#include "qvtest/qv_thread_test_support.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "td_list_fixture.h"

namespace {

// Saves an index whose lists are in <prefix>.td (coded by the list coder), and its image.
void save_file_set(const std::string &prefix, const std::vector<td_fixture::term_postings> &lists)
{
    // The coder's result supplies both the list bytes and the tables that describe them. The width
    // 2 here has to agree with td_width below and with the cursor in read_every_list.
    td_fixture::built_index coded(lists, 2, td_fixture::source::map);
    qv_index *index = init_qv_index();
    index->index_type = init_index_type();
    index->index_type->count = 1;
    index->docs = init_qv_index_docs(4);
    index->docs->use_count = 1;
    index->max_term = coded.index.max_term;
    index->nb_terms = index->max_term + 1;
    // Cloned because coded keeps its own tables, while rm_qv_index disposes of this index
    // separately.
    index->ft = clone_dl_tab(coded.index.ft);
    index->tdpos = clone_dl_tab(coded.index.tdpos);
    index->lastdoc = init_dl_tab(index->max_term + 1);
    index->td_width = 2;
    index->td_in_file = 1;
    index->td_size = static_cast<uint32_t>(coded.bytes.size());
    ASSERT_EQ(save_index_qv_index(index, prefix.c_str()), 1);
    // The image is made from the index in memory, so this has to come before rm_qv_index.
    ASSERT_EQ(create_mmapfile_qv_index(index, (prefix + ".sidx").c_str(), nullptr), 1);
    rm_qv_index(index, 0);
    // The index record says its lists are in a file, so the bytes go to <prefix>.td separately,
    // before a loader is called on the prefix.
    FILE *td = fopen((prefix + ".td").c_str(), "wb");
    ASSERT_NE(td, nullptr);
    fwrite(coded.bytes.data(), 1, coded.bytes.size(), td);
    fclose(td);
}

// Reads each list twice, by walking the cursor and by fetching it whole, and joins both into one
// string to compare. Cursor and tables are local, so threads share only the index.
std::string read_every_list(const qv_index *index, uint32_t terms)
{
    std::string out;
    td_list *cursor = init_td_list(TD_LIST_BLOCK, 2);
    dl_tab *docs = init_dl_tab(1);
    dl_tab *freqs = init_dl_tab(1);
    for (uint32_t t = 0; t < terms; t++) {
        out += td_fixture::walk_with_cursor(cursor, t, index);
        const uint32_t n = get_docs_and_fdts_qv_index(docs, freqs, t, index);
        // An empty list is written as -1; without the test, n - 1 would wrap around to 4294967295.
        out += std::to_string(n > 0 ? get_at_dl_tab(docs, n - 1) : -1) + ";";
    }
    free_dl_tab(docs);
    free_dl_tab(freqs);
    rm_td_list(cursor);
    return out;
}

TEST(QvIndexLoadThreads, EveryLoaderServesThreadsAlike)
{
    // The kinds are registered once, ahead of the loads and of the threads.
    register_qvtkzo_kinds();
    register_qvcl_kinds();
    register_qvidx_kinds();
    qv_test::ScratchDir dir;
    std::vector<td_fixture::term_postings> lists;
    for (uint32_t t = 0; t < 20; t++)
        lists.push_back(td_fixture::make_postings(1200 / (t + 1), 2, t));
    const std::string prefix = dir.at("ix");
    save_file_set(prefix, lists);
    const uint32_t terms = static_cast<uint32_t>(lists.size());

    qv_index *plain = load_qv_index(prefix.c_str());
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(plain->td_file, nullptr);
    const std::string expected = read_every_list(plain, terms);
    // A colon can only come from the cursor walk, as the rest adds just numbers and semicolons.
    // This keeps the comparisons below from passing on walks that found nothing.
    EXPECT_NE(expected.find(':'), std::string::npos);
    qv_test::expect_same_answer_in_threads([&] { return read_every_list(plain, terms); });

    qv_index *image = load_mmap_qv_index(prefix.c_str());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->owner, -1);
    // This loader still reads its lists through the file; the one below has them mapped.
    EXPECT_NE(image->td_file, nullptr);
    EXPECT_EQ(read_every_list(image, terms), expected);

    qv_index *mapped = load_td_mmap_qv_index(prefix.c_str(), nullptr);
    ASSERT_NE(mapped, nullptr);
    ASSERT_NE(mapped->td_map, nullptr);
    EXPECT_EQ(read_every_list(mapped, terms), expected);
    qv_test::expect_same_answer_in_threads([&] { return read_every_list(mapped, terms); });

    // The image loaders' indexes are released with -1, the owner value checked above, and the
    // plain one with 0.
    rm_qv_index(mapped, -1);
    rm_qv_index(image, -1);
    rm_qv_index(plain, 0);
}

}  // namespace
