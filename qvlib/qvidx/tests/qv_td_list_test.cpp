/*
 * Checks term-document lists from their coded bytes up to the counts an index derives from them.
 * The tests build a built_index from flat posting vectors, where a posting takes width numbers,
 * document first and frequency second, and read it back through a td_list cursor or in bulk into
 * tables. A cursor has to be opened on a term with get_first_td_list_qv_index before the next, get
 * and skip calls, and opening it again starts over. Some tests alter the index in place between
 * building and reading.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include <unistd.h>
#include <string>
#include <vector>

#include "qvtest/qv_test_support.h"
#include "qvidx/qv_index/qv_doc_table.h"
#include "qvidx/qv_index/qv_index.h"
#include "qvidx/qv_index/qv_td_list.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "td_list_fixture.h"

using td_fixture::built_index;
using td_fixture::source;

namespace {

// Codes the postings and gives back just the bytes used. The buffer allows five bytes per number,
// the longest code, and is then cut to the length that code_postings_td_list returns. The extra
// byte keeps the vector from being empty when there are no postings.
std::vector<unsigned char> code(const std::vector<uint32_t> &postings, uint32_t width)
{
    std::vector<unsigned char> out(postings.size() * 5 + 1);
    out.resize(code_postings_td_list(out.data(), postings.data(), static_cast<uint32_t>(postings.size() / width), width));
    return out;
}

// Lets unique_ptr release cursors through rm_td_list. It does not call the deleter on null, so a
// refused cursor never gets there.
struct cursor_deleter {
    void operator()(td_list *c) const { rm_td_list(c); }
};
using cursor_ptr = std::unique_ptr<td_list, cursor_deleter>;

}  // namespace

// The code of one document-id difference, byte for byte, and back.
TEST(QvTdListCode, VariableByteTable)
{
    // The values stand on both sides of each change of length, which the leading bits of the first
    // byte mark. 127 is the last to fit in one byte, 128 gets the mark 0x80 and becomes 0x80 0x80,
    // and 16384 gets 0xC0. From 268435456 on, 0xF0 stands alone and four whole bytes follow, high
    // byte first.
    const struct {
        uint32_t value;
        std::vector<unsigned char> bytes;
    } cases[] = {
        {0, {0x00}},
        {127, {0x7F}},
        {128, {0x80, 0x80}},
        {16383, {0xBF, 0xFF}},
        {16384, {0xC0, 0x40, 0x00}},
        {2097151, {0xDF, 0xFF, 0xFF}},
        {2097152, {0xE0, 0x20, 0x00, 0x00}},
        {268435455, {0xEF, 0xFF, 0xFF, 0xFF}},
        {268435456, {0xF0, 0x10, 0x00, 0x00, 0x00}},
        {0xFFFFFFFFu, {0xF0, 0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(code({c.value}, 1), c.bytes);
        // Starts at 1 so that the case of value 0 passes only if the decoder writes its result.
        uint32_t back = 1;
        EXPECT_EQ(decode_postings_td_list(&back, 1, 1, c.bytes.data(), c.bytes.data() + c.bytes.size()), c.bytes.size());
        EXPECT_EQ(back, c.value);
    }
}

// A list's golden bytes: document gaps, frequencies as they are, third numbers as gaps.
TEST(QvTdListCode, GoldenListBytes)
{
    EXPECT_EQ(code({3, 2, 131, 1}, 2), (std::vector<unsigned char>{0x03, 0x02, 0x80, 0x80, 0x01}));
    // The document gap 16384 gives 0xC0 0x40 0x00, the frequency 300 (0x12C) gives 0x81 0x2C, and
    // the third numbers differ by 260 - 100 = 160, which gives 0x80 0xA0.
    const std::vector<uint32_t> three = {5, 1, 100, 5 + 16384, 300, 260};
    const std::vector<unsigned char> bytes = code(three, 3);
    EXPECT_EQ(bytes, (std::vector<unsigned char>{0x05, 0x01, 0x64, 0xC0, 0x40, 0x00, 0x81, 0x2C, 0x80, 0xA0}));
    std::vector<uint32_t> back(6);
    EXPECT_EQ(decode_postings_td_list(back.data(), 2, 3, bytes.data(), bytes.data() + bytes.size()), bytes.size());
    EXPECT_EQ(back, three);
}

// Cursor, posting access, skipping, bulk and full decoding agree on one list across the
// block boundary, for every source of the bytes.
TEST(QvTdList, EveryDecoderAgreesAcrossBlocks)
{
    qv_test::ScratchDir dir;
    for (uint32_t width : {2u, 3u, 4u}) {
        const std::vector<td_fixture::term_postings> lists = {
            {}, td_fixture::make_postings(2500, width, 7), td_fixture::make_postings(1, width, 8),
            td_fixture::make_postings(1000, width, 9)};
        for (source from : {source::map, source::buffer, source::file, source::plain}) {
            SCOPED_TRACE("width " + std::to_string(width) + " source " + std::to_string(static_cast<int>(from)));
            built_index b(lists, width, from, dir.at("lists.td"));
            cursor_ptr cursor(init_td_list(TD_LIST_BLOCK, width));
            ASSERT_NE(cursor, nullptr);
            for (uint32_t t = 1; t < lists.size(); t++)
                EXPECT_EQ(td_fixture::walk_with_cursor(cursor.get(), t, &b.index), td_fixture::expected_text(lists[t], width));

            // 2500 postings: blocks of 1000, 1000 and 500; posting 1999 ends the second.
            const td_fixture::term_postings &list = lists[1];
            EXPECT_EQ(get_first_td_list_qv_index(cursor.get(), 1, &b.index), 1000u);
            EXPECT_EQ(get_next_td_list_qv_index(cursor.get()), 1000u);
            // The cursor keeps two numbers per posting whatever the width of the list, while the
            // expected list has a stride of width. Entry 999 of the second block is posting 1000 +
            // 999 = 1999.
            EXPECT_EQ(static_cast<uint32_t>(cursor->entries[2 * 999]), list[1999 * width]);
            EXPECT_EQ(get_next_td_list_qv_index(cursor.get()), 500u);
            EXPECT_EQ(get_next_td_list_qv_index(cursor.get()), 0u);

            // Skipping to each posting's document from an earlier posting finds it.
            for (uint32_t target : {0u, 1u, 998u, 999u, 1000u, 1001u, 1999u, 2000u, 2499u}) {
                // Opened again for each target, because the previous skip may have left the cursor
                // in a later block.
                get_first_td_list_qv_index(cursor.get(), 1, &b.index);
                // Starting three postings back makes some skips cross a block: target 1001 starts
                // from 998, in the first block, and ends in the second.
                const uint32_t from_k = target > 3 ? target - 3 : 0;
                // Called for its effect on the cursor, which has to reach the block of from_k
                // before the skip.
                get_doc_td_list(cursor.get(), from_k);
                EXPECT_EQ(skip_doc_td_list(cursor.get(), from_k, list[target * width]), target) << target;
            }
            get_first_td_list_qv_index(cursor.get(), 1, &b.index);
            EXPECT_EQ(skip_doc_td_list(cursor.get(), 0, list[2499 * width] + 1), QV_NONE);
            EXPECT_EQ(get_doc_td_list(cursor.get(), 2500), QV_NONE);

            // Both tables are made with 1 and then receive 2500 entries, so the bulk read has to
            // enlarge them itself.
            dl_tab *docs = init_dl_tab(1);
            dl_tab *freqs = init_dl_tab(1);
            for (uint32_t t = 1; t < lists.size(); t++) {
                const auto n = static_cast<uint32_t>(lists[t].size() / width);
                ASSERT_EQ(get_docs_and_fdts_qv_index(docs, freqs, t, &b.index), n);
                for (uint32_t i = 0; i < n; i++) {
                    ASSERT_EQ(static_cast<uint32_t>(get_at_dl_tab(docs, i)), lists[t][i * width]) << i;
                    ASSERT_EQ(static_cast<uint32_t>(get_at_dl_tab(freqs, i)), lists[t][i * width + 1]) << i;
                }
            }
            EXPECT_EQ(get_docs_and_fdts_qv_index(docs, freqs, 0, &b.index), 0u);
            free_dl_tab(docs);
            free_dl_tab(freqs);

            if (from != source::plain) {
                std::vector<uint32_t> all(list.size());
                const unsigned char *p = b.bytes.data() + get_at_dl_tab(b.index.tdpos, 1);
                // The end passed is that of all the bytes, with other lists in between, so the
                // count of 2500 is what stops the decoder at the end of this list.
                decode_postings_td_list(all.data(), 2500, width, p, b.bytes.data() + b.bytes.size());
                EXPECT_EQ(all, list);
            }
        }
    }
}

// A width-3 list gives the same documents and frequencies as the width-2 list of them.
TEST(QvTdList, WidthThreeReadsLikeWidthTwo)
{
    const td_fixture::term_postings three = td_fixture::make_postings(1500, 3, 11);
    td_fixture::term_postings two;
    for (size_t i = 0; i < three.size(); i += 3)
        two.insert(two.end(), {three[i], three[i + 1]});
    built_index b3({three}, 3, source::map);
    built_index b2({two}, 2, source::map);
    cursor_ptr c3(init_td_list(TD_LIST_BLOCK, 3));
    cursor_ptr c2(init_td_list(TD_LIST_BLOCK, 2));
    EXPECT_EQ(td_fixture::walk_with_cursor(c3.get(), 0, &b3.index), td_fixture::walk_with_cursor(c2.get(), 0, &b2.index));
}

// A term without postings opens nothing; blocks and widths that cannot be used are refused.
TEST(QvTdList, EmptyTermsAndBadCursors)
{
    built_index b({{}, td_fixture::make_postings(3, 2, 1)}, 2, source::map);
    cursor_ptr cursor(init_td_list(TD_LIST_BLOCK, 2));
    // Term 0 has no postings, 2 is the first number past the two terms and 1000000 is far outside;
    // each has to leave the cursor empty.
    for (uint32_t term : {0u, 2u, 1000000u}) {
        EXPECT_EQ(get_first_td_list_qv_index(cursor.get(), term, &b.index), 0u);
        EXPECT_EQ(cursor->block_no, 0u);
        EXPECT_EQ(get_doc_td_list(cursor.get(), 0), QV_NONE);
        EXPECT_EQ(get_next_td_list_qv_index(cursor.get()), 0u);
    }
    qv_test::ErrorRecorder errors;
    // Each refusal returns null and reports one error, hence the count of 3 below.
    EXPECT_EQ(init_td_list(0, 2), nullptr);
    EXPECT_EQ(init_td_list(1000, 0), nullptr);
    EXPECT_EQ(init_td_list(1000, 5), nullptr);
    EXPECT_EQ(errors.count(), 3u);
    EXPECT_TRUE(errors.any_contains("Term-document cursor: block 1000 and width 5 are not usable"));
}

// Lists cut short (a map, a file or a buffer that ends early, a tdpos past the data) decode
// without reading past the data; the bulk read refuses a count the data cannot hold.
TEST(QvTdList, TruncatedDataIsReadSafely)
{
    qv_test::ScratchDir dir;
    const td_fixture::term_postings list = td_fixture::make_postings(1200, 2, 3);
    for (source from : {source::map, source::buffer, source::file}) {
        built_index b({list}, 2, from, dir.at("cut.td"));
        const uint64_t cut = b.bytes.size() / 2;
        b.index.td_map_size = std::min<uint64_t>(b.index.td_map_size, cut);
        b.index.td_size = std::min<uint32_t>(b.index.td_size, static_cast<uint32_t>(cut));
        if (from == source::file) {
            ASSERT_EQ(truncate(b.path.c_str(), static_cast<off_t>(cut)), 0);
        }
        cursor_ptr cursor(init_td_list(TD_LIST_BLOCK, 2));
        // The blocks still come to 1000 and 200 because they follow the announced count of 1200,
        // not the bytes that remain.
        ASSERT_EQ(get_first_td_list_qv_index(cursor.get(), 0, &b.index), 1000u);
        EXPECT_EQ(get_doc_td_list(cursor.get(), 0), list[0]);
        EXPECT_EQ(get_next_td_list_qv_index(cursor.get()), 200u);
        dl_tab *docs = init_dl_tab(1);
        dl_tab *freqs = init_dl_tab(1);
        {
            qv_test::ErrorRecorder errors;
            // A count that the data could hold is decoded, the cut numbers as 0.
            set_at_dl_tab(b.index.ft, 0, static_cast<int32_t>(cut / 2));
            // A posting of width 2 takes at least two bytes, so cut / 2 is the largest count that
            // cut bytes could hold. The 100000 tried next would need at least 200000 bytes.
            EXPECT_EQ(get_docs_and_fdts_qv_index(docs, freqs, 0, &b.index), cut / 2);
            EXPECT_EQ(static_cast<uint32_t>(get_at_dl_tab(docs, 0)), list[0]);
            EXPECT_EQ(errors.count(), 0u);
            set_at_dl_tab(b.index.ft, 0, 100000);
            EXPECT_EQ(get_docs_and_fdts_qv_index(docs, freqs, 0, &b.index), 0u);
            EXPECT_TRUE(errors.any_contains("Term-document list of term 0: 100000 postings announced")) << errors.last();
            set_at_dl_tab(b.index.tdpos, 0, 1 << 30);
            set_at_dl_tab(b.index.ft, 0, 1);
            EXPECT_EQ(get_docs_and_fdts_qv_index(docs, freqs, 0, &b.index), 0u);
        }
        // Here the cursor and the bulk read differ: with a start past the data and a count of 1,
        // the bulk read gives 0 postings, while the cursor opens a block of 1.
        EXPECT_EQ(get_first_td_list_qv_index(cursor.get(), 0, &b.index), 1u);
        EXPECT_EQ(get_doc_td_list(cursor.get(), 0), 0u);   // nothing there: reads 0
        free_dl_tab(docs);
        free_dl_tab(freqs);
    }
}

// The combined count is the sum over the main index and its aux, and the aux counts only once it
// is attached: term 0 gives 4 before and 4 + 2 = 6 after.
TEST(QvTdListFrequencies, CombinedWithAux)
{
    built_index main_index({td_fixture::make_postings(4, 2, 1), {}}, 2, source::map);
    built_index aux({td_fixture::make_postings(2, 2, 2), td_fixture::make_postings(5, 2, 3),
                     td_fixture::make_postings(6, 2, 4)}, 2, source::map);
    EXPECT_EQ(get_combined_ft_qv_index(0, &main_index.index), 4u);
    main_index.index.has_aux = 1;
    main_index.index.aux = &aux.index;
    EXPECT_EQ(get_combined_ft_qv_index(0, &main_index.index), 6u);
    EXPECT_EQ(get_combined_ft_qv_index(1, &main_index.index), 5u);   // only the aux holds it
    EXPECT_EQ(get_combined_ft_qv_index(2, &main_index.index), 6u);   // beyond the main table
}

// Consecutive documents of one file count once; docft has max_term + 1 entries.
TEST(QvTdListFrequencies, ParentFileCount)
{
    // Term 0 is in documents 1, 2 and 5, term 1 in document 0 and term 2 in none. The second
    // number of each pair is the frequency, which plays no part in the file count.
    built_index b({{1, 1, 2, 1, 5, 1}, {0, 1}, {}}, 2, source::map);
    qv_index_docs docs{};
    docs.nb_docs = 6;
    docs.fids = init_dl_tab(6);
    const int32_t fids[] = {3, 7, 7, 8, 8, 9};
    lcpy_from_to_dl_tab(docs.fids, 0, 6, fids);
    b.index.docs = &docs;
    EXPECT_EQ(get_doc_ft_qv_index(&b.index, 0, 0), 0u);   // no table, not computed
    EXPECT_EQ(b.index.docft, nullptr);
    EXPECT_EQ(get_doc_ft_qv_index(&b.index, 0, 1), 2u);   // files 7, 7, 9
    ASSERT_NE(b.index.docft, nullptr);
    EXPECT_EQ(b.index.docft->size, b.index.max_term + 1);
    EXPECT_EQ(get_doc_ft_qv_index(&b.index, 2, 1), 0u);   // the last term has a slot too
    EXPECT_EQ(get_doc_ft_qv_index(&b.index, 3, 1), 0u);   // above max_term
    // Term 1 is in one document and so in one file; storing 4 shows that the table is read, not
    // computed again.
    set_at_dl_tab(b.index.docft, 1, 4);
    EXPECT_EQ(get_doc_ft_qv_index(&b.index, 1, 0), 4u);   // the stored value wins
    free_dl_tab(docs.fids);
}

TEST(QvTdListFrequencies, BooleanTermsFromDocumentRuns)
{
    built_index b({td_fixture::make_postings(3, 2, 1), {}, {}, td_fixture::make_postings(2, 2, 2)}, 2, source::map);
    set_at_dl_tab(b.index.ft, 1, 42);   // stale count of a Boolean term
    qv_index_docs docs{};
    docs.nb_docs = 3;
    docs.term_kinds = init_d_string(4);
    // The four bytes are the kinds of terms 0 to 3, and kind 1 marks the Boolean ones, here 1 and
    // 2. memcpy leaves the length alone, so it is set by hand.
    memcpy(docs.term_kinds->buff, "\2\1\1\2", 4);
    docs.term_kinds->length = 4;
    docs.term_kinds_length = 4;
    // One run of terms per document, closed by QV_NONE and found through starts: document 0 has
    // terms 1 and 2, document 1 has term 1, document 2 has 2 and 900. Terms 1 and 2 thus each
    // occur in two documents, and for term 1 that 2 replaces the stale 42 instead of being added
    // to it.
    const int32_t runs[] = {1, 2, static_cast<int32_t>(QV_NONE), 1, static_cast<int32_t>(QV_NONE), 2, 900};
    docs.bt_list = init_dl_tab(7);
    lcpy_from_to_dl_tab(docs.bt_list, 0, 7, runs);
    docs.bt_count = 7;
    const int32_t starts[] = {0, 3, 5};
    docs.bt_positions = init_dl_tab(3);
    lcpy_from_to_dl_tab(docs.bt_positions, 0, 3, starts);
    b.index.docs = &docs;
    compute_boolean_term_ft_qv_index(&b.index);
    EXPECT_EQ(get_at_dl_tab(b.index.ft, 0), 3);   // ordinary terms keep their counts
    EXPECT_EQ(get_at_dl_tab(b.index.ft, 1), 2);
    EXPECT_EQ(get_at_dl_tab(b.index.ft, 2), 2);   // the last run ends at bt_count
    EXPECT_EQ(get_at_dl_tab(b.index.ft, 3), 2);
    EXPECT_EQ(b.index.ft->size, 4u);              // term 900 is outside the table: left out
    free_d_string(docs.term_kinds);
    free_dl_tab(docs.bt_list);
    free_dl_tab(docs.bt_positions);
}
