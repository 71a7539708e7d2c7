// The two builds agree: one generated file collection built in memory, and built on disk
// (chunks and blocks made small so the words span several of each, then merged and loaded
// back from its files), gives every word the same document frequency, occurrences and
// postings (document, count).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "qvcl/qvcl_kinds.h"
#include "qvidx/collection_context/collection_o.h"
#include "qvidx/collection_context/latin1_words.h"
#include "qvidx/file_collection/file_collection.h"
#include "qvidx/qv_index/qv_doc_table.h"
#include "qvidx/qv_index/qv_index.h"
#include "qvidx/qv_index/qv_index_build_disk.h"
#include "qvidx/qv_index/qv_index_build_mem.h"
#include "qvidx/qv_index/qv_index_chunk_merge.h"
#include "qvidx/qv_index/qv_td_list.h"
#include "qvidx/qv_index/qvidx_kinds.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"
#include "zade/zade_kinds.h"

namespace {

using Lists = std::map<std::string, std::vector<std::pair<uint32_t, uint32_t>>>;

// Every word of the index's table with a list: its postings as (document, count).
Lists lists_of(const qv_index *index)
{
    Lists lists;
    dl_tab *docs = init_dl_tab(10), *freqs = init_dl_tab(10);
    d_string *text = init_d_string(100);
    const uint32_t n = nbStrings_alph_o(index->alph);
    for (uint32_t t = 0; t < n; t++) {
        const uint32_t ft = get_docs_and_fdts_qv_index(docs, freqs, t, index);
        if (ft == 0)
            continue;
        clear_d_string(text);
        getDString_alph_o(index->alph, text, t);
        auto &list = lists[get_buff_d_string(text)];
        for (uint32_t k = 0; k < ft; k++)
            list.emplace_back(get_at_dl_tab(docs, k), get_at_dl_tab(freqs, k));
    }
    free_d_string(text);
    free_dl_tab(docs);
    free_dl_tab(freqs);
    return lists;
}

// Every word's positions, posting after posting, of the in-memory index.
std::map<std::string, std::vector<uint32_t>> mem_positions(const qv_index *index)
{
    std::map<std::string, std::vector<uint32_t>> out;
    d_string *text = init_d_string(100);
    for (uint32_t t = 0; t <= index->max_term; t++) {
        const int32_t ft = get_at_dl_tab(index->ft, t);
        if (ft == 0)
            continue;
        clear_d_string(text);
        getDString_alph_o(index->alph, text, t);
        auto &list = out[get_buff_d_string(text)];
        for (int32_t k = 0; k < ft; k++) {
            const uint32_t p = static_cast<uint32_t>(get_at_dl_tab(index->tdpos, t) + 3 * k);
            for (int32_t j = 0; j < get_at_dl_tab(index->td, p + 1); j++)
                list.push_back(static_cast<uint32_t>(get_at_dl_tab(index->tocc, static_cast<uint32_t>(get_at_dl_tab(index->td, p + 2) + j))));
        }
    }
    free_d_string(text);
    return out;
}

// The same from the files of an index built on disk: its lists in <prefix>.td (document,
// count, byte offset in <prefix>.tocc) and the positions there, each posting's first
// absolute and then differences.
std::map<std::string, std::vector<uint32_t>> disk_positions(const qv_index *index, const std::string &prefix)
{
    std::map<std::string, std::vector<uint32_t>> out;
    const std::string td = qv_test::bytes_of_file(prefix + ".td"), tocc = qv_test::bytes_of_file(prefix + ".tocc");
    const auto *td_bytes = reinterpret_cast<const unsigned char *>(td.data());
    const auto *tocc_bytes = reinterpret_cast<const unsigned char *>(tocc.data());
    d_string *text = init_d_string(100);
    for (uint32_t t = 0; t <= index->max_term; t++) {
        const uint32_t ft = static_cast<uint32_t>(get_at_dl_tab(index->ft, t));
        const uint32_t at = static_cast<uint32_t>(get_at_dl_tab(index->tdpos, t));
        if (ft == 0 || at > td.size())
            continue;
        std::vector<uint32_t> postings(3 * ft);
        decode_postings_td_list(postings.data(), ft, 3, td_bytes + at, td_bytes + td.size());
        clear_d_string(text);
        getDString_alph_o(index->alph, text, t);
        auto &list = out[get_buff_d_string(text)];
        for (uint32_t k = 0; k < ft; k++) {
            std::vector<uint32_t> one(postings[3 * k + 1]);
            uint64_t q = postings[3 * k + 2];
            uint32_t position = 0;
            for (uint32_t &v : one) {
                std::vector<uint32_t> value(1);
                if (q >= tocc.size())
                    break;
                // One number: a one-wide "list" reads a single variable-byte value.
                q += decode_postings_td_list(value.data(), 1, 1, tocc_bytes + q, tocc_bytes + tocc.size());
                position = &v == one.data() ? value[0] : position + value[0];
                v = position;
            }
            list.insert(list.end(), one.begin(), one.end());
        }
    }
    free_d_string(text);
    return out;
}

collection_o *tree_collection(tokenizer_o *tk)
{
    static const char *names[] = {"a.txt", "b.txt", "notes.html", "sub/c.txt", "sub/deeper/d.txt", "e.txt"};
    static std::vector<std::string> paths;
    paths.clear();
    for (const char *name : names)
        paths.push_back(qv_test::source_path("qvlib/qvidx/tests/testdata/file_collection/tree/") + name);
    std::vector<const char *> list;
    for (const std::string &p : paths)
        list.push_back(p.c_str());
    list.push_back(nullptr);
    return local_files_to_collection_o(list.data(), tk);
}

TEST(QvIndexBuildOracle, OnDiskAndInMemoryBuildsGiveTheSamePostings)
{
    register_zade_kinds();
    register_qvtkzo_kinds();
    register_qvcl_kinds();
    register_qvidx_kinds();
    tokenizer_o *tk = init_latin1_word_tokenizer_o(1);
    add_count_tokenizer_o(tk);   // the test's own use
    index_type *kind = init_index_type();
    kind->count++;

    collection_o *c = tree_collection(tk);
    qv_index *mem = mem_build_from_collection_o_qv_index(c, kind, 0);
    c->slots.rmO(c, 0);
    ASSERT_NE(mem, nullptr);

    qv_test::ScratchDir dir;
    const std::string prefix = dir.at("p");
    const qv_index_build_limits saved = get_qv_index_build_limits();
    set_qv_index_build_limits({40, 64});   // several chunks, several blocks per chunk
    c = tree_collection(tk);
    qv_index *merged = build_on_disk_from_collection_o_qv_index(c, prefix.c_str(), kind, 1, 0, nullptr);
    c->slots.rmO(c, 0);
    set_qv_index_build_limits(saved);
    ASSERT_NE(merged, nullptr);
    // Five chunks (at most two documents each), the last of several blocks.
    EXPECT_TRUE(qv_test::exists(prefix + ".chunk.4.global"));
    EXPECT_FALSE(qv_test::exists(prefix + ".chunk.5.global"));
    EXPECT_TRUE(qv_test::exists(prefix + ".chunk.4.block.2"));
    const Lists from_merge = lists_of(merged);
    // The merge leaves the lists in P.td; the record is written beside them and read back.
    ASSERT_EQ(save_index_qv_index(merged, prefix.c_str()), 1);
    rm_qv_index(merged, 0);
    qv_index *disk = load_qv_index(prefix.c_str());
    ASSERT_NE(disk, nullptr);
    ASSERT_NE(disk->alph, nullptr);

    EXPECT_EQ(get_nb_doc_qv_index(disk), get_nb_doc_qv_index(mem));
    const Lists from_mem = lists_of(mem), from_disk = lists_of(disk);
    EXPECT_GT(from_mem.size(), 10u);
    EXPECT_EQ(from_merge, from_mem);
    EXPECT_EQ(from_disk, from_mem);
    const auto positions = mem_positions(mem);
    EXPECT_EQ(disk_positions(disk, prefix), positions);
    // Words whose lists gather postings from every chunk, and words met several times in one
    // document, are what the comparison must cover.
    size_t everywhere = 0, repeated = 0;
    for (const auto &[word, list] : from_mem) {
        everywhere += list.size() == 6;
        for (const auto &posting : list)
            repeated += posting.second > 1;
    }
    EXPECT_GT(everywhere, 3u);
    EXPECT_GT(repeated, 10u);
    rm_qv_index(disk, 0);

    // The same chunks merged again, the pending lists written out every few bytes.
    qv_index_merge_settings often;
    often.flush_bytes = 16;
    qv_index *remerged = chunkblocks_settings_to_qv_index(prefix.c_str(), tk, 1, 0, 0, often);
    ASSERT_NE(remerged, nullptr);
    EXPECT_EQ(lists_of(remerged), from_mem);
    EXPECT_EQ(disk_positions(remerged, prefix), positions);
    rm_qv_index(remerged, 0);
    rm_qv_index(mem, 0);
    rm_index_type(kind, 0);
    rm_tokenizer_o(tk, 0);
}

}   // namespace
