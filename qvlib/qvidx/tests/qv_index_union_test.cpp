#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <string>
#include <vector>

#include "qvidx/qv_index/qv_doc_table.h"
#include "qvidx/qv_index/qv_index.h"
#include "qvidx/qv_index/qv_index_union.h"
#include "qvidx/qv_index/qv_td_list.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/bytetkzo.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/g_hash_long.h"

namespace {

// Per term: absolute (document, frequency) pairs.
using lists_t = std::vector<std::vector<uint32_t>>;

struct index_ptr {
    qv_index *p = nullptr;
    explicit index_ptr(qv_index *x = nullptr) : p(x) {}
    ~index_ptr() { rm_qv_index(p, 0); }
    index_ptr(const index_ptr &) = delete;
    index_ptr &operator=(const index_ptr &) = delete;
    qv_index *operator->() const { return p; }
    qv_index *get() const { return p; }
};

// A heap index of nb_docs documents (infos "<tag><d>", fids d/2, one Boolean term run per
// document) whose lists are coded in <path>.td and held open.
qv_index *make_index(const std::string &path, const char *tag, uint32_t nb_docs, const std::vector<int32_t> &externs,
                     const lists_t &lists)
{
    qv_index *x = init_qv_index();
    x->docs = init_qv_index_docs(nb_docs);
    qv_index_docs *docs = x->docs;
    if (!externs.empty()) {
        docs->extern_ids = init_dl_tab(nb_docs);
        docs->extern_to_intern = init_g_hash_long(16);
    }
    for (uint32_t d = 0; d < nb_docs; d++) {
        const std::string info = tag + std::to_string(d);
        store_info_qv_index_docs(docs, d, info.c_str(), static_cast<int32_t>(20240100 + d), 0);
        set_at_dl_tab(docs->doc_lengths, d, static_cast<int32_t>(10 + d));
        set_doc_type_qv_index_docs(docs, d, d % 2);
        set_fid_qv_index_docs(docs, d, static_cast<int32_t>(d / 2));
        const int32_t run[] = {static_cast<int32_t>(900 + d), 100000000};
        add_bt_qv_index_docs(run, 2, d, docs);
        if (d < externs.size()) {
            set_at_dl_tab(docs->extern_ids, d, externs[d]);
            add_elt_g_hash_long(docs->extern_to_intern, externs[d], d);
        }
    }
    x->index_type = init_index_type();
    x->td_width = 2;
    x->td_in_file = 1;
    x->max_term = static_cast<uint32_t>(lists.size()) - 1;
    x->nb_terms = static_cast<uint32_t>(lists.size());
    x->ft = init_dl_tab(x->max_term + 1);
    x->tdpos = init_dl_tab(x->max_term + 1);
    x->lastdoc = init_dl_tab(x->max_term + 1);
    std::vector<unsigned char> bytes;
    for (uint32_t t = 0; t < lists.size(); t++) {
        const auto n = static_cast<uint32_t>(lists[t].size() / 2);
        set_at_dl_tab(x->tdpos, t, static_cast<int32_t>(bytes.size()));
        set_at_dl_tab(x->ft, t, static_cast<int32_t>(n));
        set_at_dl_tab(x->lastdoc, t, n == 0 ? 0 : static_cast<int32_t>(lists[t][2 * (n - 1)]));
        const size_t at = bytes.size();
        bytes.resize(at + static_cast<size_t>(n) * 10);
        bytes.resize(at + code_postings_td_list(bytes.data() + at, lists[t].data(), n, 2));
    }
    x->td_size = static_cast<uint32_t>(bytes.size());
    const std::string td = path + ".td";
    FILE *out = fopen(td.c_str(), "wb");
    fwrite(bytes.data(), 1, bytes.size(), out);
    fclose(out);
    x->td_file = fopen(td.c_str(), "rb");
    x->td_path = qv_strdup(td.c_str());
    return x;
}

std::string list_text(const qv_index *x, uint32_t term)
{
    dl_tab *docs = init_dl_tab(1), *freqs = init_dl_tab(1);
    std::string out;
    const uint32_t n = get_docs_and_fdts_qv_index(docs, freqs, term, x);
    for (uint32_t i = 0; i < n; i++)
        out += std::to_string(docs->values[i]) + ":" + std::to_string(freqs->values[i]) + ",";
    free_dl_tab(docs);
    free_dl_tab(freqs);
    return out;
}

// Every term's statistics and list, then the document table as the index shows it.
std::string dump(const qv_index *x)
{
    std::string out = "terms " + std::to_string(x->nb_terms) + " max " + std::to_string(x->max_term) + " td " +
                      std::to_string(x->td_size) + "\n";
    for (uint32_t t = 0; t <= x->max_term; t++)
        out += std::to_string(t) + " ft " + std::to_string(get_at_dl_tab(x->ft, t)) + " last " +
               std::to_string(get_at_dl_tab(x->lastdoc, t)) + " at " + std::to_string(get_at_dl_tab(x->tdpos, t)) +
               " " + list_text(x, t) + "\n";
    const qv_index_docs *d = x->docs;
    for (uint32_t i = 0; i < d->nb_docs; i++) {
        d_string *info = init_d_string(8);
        get_string_info_qv_index_docs(info, d, i);
        dl_tab *run = init_dl_tab(4);
        const uint32_t n = get_bt_qv_index_docs(run, i, d);
        out += "doc " + std::to_string(i) + " " + info->buff + " ext " +
               std::to_string(get_external_id_qv_index_docs(i, d)) + " type " +
               std::to_string(get_doc_type_qv_index_docs(i, d)) + " fid " + std::to_string(get_at_dl_tab(d->fids, i)) +
               " group " + std::to_string(get_group_qv_index_docs(i, d)) + " len " +
               std::to_string(get_at_dl_tab(d->doc_lengths, i)) + " date " + std::to_string(get_at_dl_tab(d->dates, i)) +
               " bt";
        for (uint32_t k = 0; k < n; k++)
            out += " " + std::to_string(run->values[k]);
        out += "\n";
        free_dl_tab(run);
        free_d_string(info);
    }
    return out;
}

// A: 3 documents, lists of terms 1 and 4. B: 4 documents, lists of terms 3, 4 and 6
// (beyond A's max_term); terms 0, 2 and 5 have no list anywhere.
const lists_t lists_a = {{}, {0, 1, 2, 3}, {}, {}, {1, 2}};
const lists_t lists_b = {{}, {}, {}, {1, 1, 3, 2}, {0, 5, 2, 1}, {}, {3, 4}};

}  // namespace

// The golden dump of a small union: B's documents after A's, B's first gaps nA + d (term 3,
// term 6) and nA - lA + d after A's part (term 4), words without lists counted, the document
// table end to end with file ids and groups shifted.
TEST(QvIndexUnion, SmallUnionGoldenDump)
{
    qv_test::ScratchDir dir;
    index_ptr a(make_index(dir.path() + "/a", "a", 3, {10, 20, 30}, lists_a));
    index_ptr b(make_index(dir.path() + "/b", "b", 4, {20, 40, 50, 60}, lists_b));
    index_ptr u(union_qv_index(a.get(), b.get(), (dir.path() + "/u").c_str()));
    ASSERT_NE(u.get(), nullptr);
    EXPECT_EQ(dump(u.get()), "terms 7 max 6 td 16\n"
                             "0 ft 0 last 0 at 0 \n"
                             "1 ft 2 last 2 at 0 0:1,2:3,\n"
                             "2 ft 0 last 0 at 0 \n"
                             "3 ft 2 last 6 at 4 4:1,6:2,\n"
                             "4 ft 3 last 5 at 8 1:2,3:5,5:1,\n"
                             "5 ft 0 last 0 at 0 \n"
                             "6 ft 1 last 6 at 14 6:4,\n"
                             "doc 0 a0 ext 10 type 0 fid 0 group 0 len 10 date 20240100 bt 900\n"
                             "doc 1 a1 ext 20 type 1 fid 0 group 0 len 11 date 20240101 bt 901\n"
                             "doc 2 a2 ext 30 type 0 fid 1 group 2 len 12 date 20240102 bt 902\n"
                             "doc 3 b0 ext 20 type 0 fid 3 group 3 len 10 date 20240100 bt 900\n"
                             "doc 4 b1 ext 40 type 1 fid 3 group 3 len 11 date 20240101 bt 901\n"
                             "doc 5 b2 ext 50 type 0 fid 4 group 5 len 12 date 20240102 bt 902\n"
                             "doc 6 b3 ext 60 type 1 fid 4 group 5 len 13 date 20240103 bt 903\n");
    // The coded bytes: term 3 opens with gap 3 + 1, term 4's B part with 3 - 1 + 0.
    std::vector<unsigned char> td(u->td_size);
    ASSERT_EQ(pread(fileno(u->td_file), td.data(), td.size(), 0), static_cast<ssize_t>(td.size()));
    EXPECT_EQ(td, (std::vector<unsigned char>{0, 1, 2, 3, 4, 1, 2, 2, 1, 2, 2, 5, 2, 1, 6, 4}));
    // Saved under its prefix, the union loads back as the same index.
    ASSERT_EQ(register_qvtkzo_kinds(), 1);
    const std::string golden = dump(u.get());
    ASSERT_EQ(save_index_qv_index(u.get(), (dir.path() + "/u").c_str()), 1);
    index_ptr back(load_qv_index((dir.path() + "/u").c_str()));
    ASSERT_NE(back.get(), nullptr);
    EXPECT_EQ(dump(back.get()), golden);
}

// The tables and references the result takes: external ids of both inputs (one in both ends
// on B's document), info offsets, Boolean texts and term kinds, B's kind, tokenizer and word
// table kept alive after B is released; the inputs lose the per-document tables copied.
TEST(QvIndexUnion, DocumentTablesAndReferences)
{
    qv_test::ScratchDir dir;
    ASSERT_EQ(register_qvtkzo_kinds(), 1);
    index_ptr a(make_index(dir.path() + "/a", "a", 3, {10, 20, 30}, lists_a));
    auto *b = make_index(dir.path() + "/b", "b", 4, {20, 40, 50, 60}, lists_b);
    set_tokenizer_o_qv_index(b, init_tokenizer_o_bytetkzo());
    b->header_word = 77;
    b->alph_size = 9;
    set_bool_string_qv_index_docs(a->docs, 2, "xybt-a-two");
    set_bool_string_qv_index_docs(b->docs, 2, "xybt-b-two");
    set_bool_string_qv_index_docs(b->docs, 5, "xybt-b-five");
    set_term_kind_qv_index_docs(b->docs, 7, 2);
    index_ptr u(union_qv_index(a.get(), b, (dir.path() + "/u").c_str()));
    ASSERT_NE(u.get(), nullptr);
    EXPECT_EQ(a->docs->fids, nullptr);
    EXPECT_EQ(b->docs->extern_to_intern, nullptr);
    EXPECT_EQ(a->docs->infos, nullptr);
    rm_qv_index(b, 0);
    ASSERT_NE(u->tokenizer, nullptr);
    EXPECT_EQ(u->tokenizer->count, 1);
    EXPECT_EQ(u->header_word, 77u);
    EXPECT_EQ(u->alph_size, 9u);
    const qv_index_docs *d = u->docs;
    EXPECT_EQ(get_internal_id_qv_index_docs(20, d), 3u);
    EXPECT_EQ(get_internal_id_qv_index_docs(10, d), 0u);
    EXPECT_EQ(get_internal_id_qv_index_docs(60, d), 6u);
    EXPECT_EQ(get_internal_id_qv_index_docs(99, d), QV_INDEX_DOCS_END);
    EXPECT_EQ(d->info_length, 7u * 3u);
    EXPECT_EQ(get_at_dl_tab(d->info_offsets, 7), 21);
    EXPECT_EQ(d->disabled_length, 8u);
    EXPECT_EQ(d->bt_count, 14u);
    EXPECT_STREQ(get_bool_string_qv_index_docs(d, 2), "xybt-a-two");
    EXPECT_STREQ(get_bool_string_qv_index_docs(d, 5), "xybt-b-five");
    EXPECT_EQ(d->nb_bool_strings, 6u);
    EXPECT_EQ(d->term_kinds_length, 8u);
    EXPECT_EQ(is_a_bool_term_qv_index_docs(2, d), 1);
    EXPECT_EQ(is_a_bool_term_qv_index_docs(5, d), 1);
    EXPECT_EQ(get_at_d_string(d->term_kinds, 7), 2u);
    EXPECT_EQ(get_at_d_string(d->term_kinds, 0), 2u);
}

// Refusals leave the inputs as they were and no .td behind.
TEST(QvIndexUnion, RefusesWhatItCannotJoin)
{
    qv_test::ScratchDir dir;
    index_ptr a(make_index(dir.path() + "/a", "a", 3, {}, lists_a));
    index_ptr b(make_index(dir.path() + "/b", "b", 4, {}, lists_b));
    const std::string out = dir.path() + "/u";
    qv_test::ErrorRecorder errors;
    b->td_width = 3;
    EXPECT_EQ(union_qv_index(a.get(), b.get(), out.c_str()), nullptr);
    EXPECT_TRUE(errors.any_contains("Union of indexes with postings of 2 and 3 numbers is not supported"));
    b->td_width = 2;
    b->max_term = 4000000000u;
    EXPECT_EQ(union_qv_index(a.get(), b.get(), out.c_str()), nullptr);
    EXPECT_TRUE(errors.any_contains("Union of an index whose term tables end before its max_term"));
    b->max_term = 6;
    EXPECT_EQ(union_qv_index(a.get(), b.get(), (dir.path() + "/none/u").c_str()), nullptr);
    EXPECT_TRUE(errors.any_contains("Cannot open " + dir.path() + "/none/u.td for writing"));
    FILE *kept = a->td_file;
    a->td_file = nullptr;
    EXPECT_EQ(union_qv_index(a.get(), b.get(), out.c_str()), nullptr);
    EXPECT_TRUE(errors.any_contains("Union of indexes whose lists are not in an open term-document file"));
    a->td_file = kept;
    // A list of B that does not open with a whole number.
    set_at_dl_tab(b->tdpos, 6, static_cast<int32_t>(b->td_size));
    EXPECT_EQ(union_qv_index(a.get(), b.get(), out.c_str()), nullptr);
    EXPECT_TRUE(errors.any_contains("Corrupt term-document list of word 6 in " + dir.path() + "/b.td"));
    EXPECT_EQ(errors.count(), 5u);
    EXPECT_NE(a->docs->fids, nullptr);
    EXPECT_NE(b->docs->infos, nullptr);
    EXPECT_EQ(access((out + ".td").c_str(), F_OK), -1);
    EXPECT_EQ(access((dir.path() + "/none").c_str(), F_OK), -1);
}

// The block reader: blocks end once they hold the target, words without lists get the
// no-list mark, and positions out of order or past the file are refused.
TEST(QvIndexUnion, BlockReader)
{
    qv_test::ScratchDir dir;
    index_ptr b(make_index(dir.path() + "/b", "b", 4, {}, lists_b));
    dl_tab *offsets = init_dl_tab(1);
    d_string *buffer = init_d_string(1);
    uint32_t word = 0, length = 0;
    ASSERT_EQ(load_next_td_block_for_union_qv_index(offsets, buffer, &word, 5, &length, b.get()), 1);
    EXPECT_EQ(word, 5u);
    EXPECT_EQ(length, 8u);
    EXPECT_EQ(static_cast<uint32_t>(get_at_dl_tab(offsets, 2)), QV_INDEX_UNION_NO_LIST);
    EXPECT_EQ(get_at_dl_tab(offsets, 3), 0);
    EXPECT_EQ(get_at_dl_tab(offsets, 4), 4);
    ASSERT_EQ(load_next_td_block_for_union_qv_index(offsets, buffer, &word, 5, &length, b.get()), 1);
    EXPECT_EQ(word, 7u);
    EXPECT_EQ(length, 2u);
    EXPECT_EQ(std::string(buffer->buff, 2), std::string("\3\4", 2));
    EXPECT_EQ(load_next_td_block_for_union_qv_index(offsets, buffer, &word, 5, &length, b.get()), 0);
    qv_test::ErrorRecorder errors;
    const struct {
        uint32_t term;
        int32_t tdpos;
        uint32_t td_size;
        const char *message;
    } cases[] = {
        {3, 5, 10, "Corrupt term-document positions of word 4 in "},   // a list before the previous one
        {6, 20, 10, "Corrupt term-document positions of word 6 in "},  // past td_size
        {6, 8, 30, "Corrupt term-document positions of word 6 in "},   // past the file
    };
    for (const auto &c : cases) {
        const int32_t kept = get_at_dl_tab(b->tdpos, c.term);
        const uint32_t kept_size = b->td_size;
        set_at_dl_tab(b->tdpos, c.term, c.tdpos);
        b->td_size = c.td_size;
        word = 0;
        EXPECT_EQ(load_next_td_block_for_union_qv_index(offsets, buffer, &word, 1000, &length, b.get()), -1);
        EXPECT_TRUE(errors.any_contains(c.message)) << c.message;
        set_at_dl_tab(b->tdpos, c.term, kept);
        b->td_size = kept_size;
    }
    free_dl_tab(offsets);
    free_d_string(buffer);
}

// Lists longer than a block and an output past one write: every posting survives, shifted.
TEST(QvIndexUnion, ManyBlocks)
{
    qv_test::ScratchDir dir;
    const uint32_t na = 80010, nb = 40010, terms = 8, postings = 40000;
    lists_t la(terms), lb(terms);
    for (uint32_t t = 0; t < terms; t++)
        for (uint32_t i = 0; i < postings; i++) {
            la[t].insert(la[t].end(), {i * 2 + t % 2, 1 + i % 7});
            if (t % 3 != 2)
                lb[t].insert(lb[t].end(), {i + t % 3, 1 + i % 5});
        }
    index_ptr a(make_index(dir.path() + "/a", "a", na, {}, la));
    index_ptr b(make_index(dir.path() + "/b", "b", nb, {}, lb));
    index_ptr u(union_qv_index(a.get(), b.get(), (dir.path() + "/u").c_str()));
    ASSERT_NE(u.get(), nullptr);
    EXPECT_GT(u->td_size, QV_INDEX_UNION_OUTPUT);
    EXPECT_EQ(u->nb_terms, terms);
    for (uint32_t t = 0; t < terms; t++) {
        std::string expected;
        for (uint32_t i = 0; i < la[t].size(); i += 2)
            expected += std::to_string(la[t][i]) + ":" + std::to_string(la[t][i + 1]) + ",";
        for (uint32_t i = 0; i < lb[t].size(); i += 2)
            expected += std::to_string(na + lb[t][i]) + ":" + std::to_string(lb[t][i + 1]) + ",";
        EXPECT_EQ(list_text(u.get(), t), expected) << "term " << t;
    }
}

// Two inputs without lists give an empty .td and no words.
TEST(QvIndexUnion, EmptyInputs)
{
    qv_test::ScratchDir dir;
    index_ptr a(make_index(dir.path() + "/a", "a", 0, {}, {{}}));
    index_ptr b(make_index(dir.path() + "/b", "b", 2, {}, {{}, {}}));
    index_ptr u(union_qv_index(a.get(), b.get(), (dir.path() + "/u").c_str()));
    ASSERT_NE(u.get(), nullptr);
    EXPECT_EQ(u->nb_terms, 0u);
    EXPECT_EQ(u->td_size, 0u);
    EXPECT_EQ(u->max_term, 1u);
    EXPECT_EQ(u->docs->nb_docs, 2u);
    EXPECT_EQ(access((dir.path() + "/u.td").c_str(), F_OK), 0);
}

namespace {

// Gives x's documents rows of width bytes, document d's row filled with the byte 0x10 * d + k.
void set_type_rows(qv_index *x, uint32_t width)
{
    qv_index_docs *d = x->docs;
    d->nb_types = 1;
    set_at_dl_tab(d->sets_per_type, 0, static_cast<int32_t>(8 * width - 1));
    d->nb_sets = 8 * width - 1;
    d->type_bytes = width;
    std::string rows;
    for (uint32_t doc = 0; doc < d->nb_docs; doc++)
        for (uint32_t k = 0; k < width; k++)
            rows += static_cast<char>(0x10 * doc + k + 1);
    memcpy_d_string(d->type_bits, rows.data(), rows.size());
    d->type_bits_length = static_cast<uint32_t>(d->type_bits->length);
}

std::string rows_of(const qv_index_docs *d)
{
    return std::string(d->type_bits->buff, d->type_bits_length);
}

}  // namespace

// Each document keeps its own row of type bits: rows of another width in B are refused
// before anything is written, an input without type sets joins with rows of zeros, and a
// table shorter than its documents is read as zeros rather than shifting the rows after it.
TEST(QvIndexUnion, TypeRowsStayWithTheirDocuments)
{
    qv_test::ScratchDir dir;
    const std::string out = dir.path() + "/u";
    qv_test::ErrorRecorder errors;
    {
        index_ptr a(make_index(dir.path() + "/a", "a", 3, {}, lists_a));
        index_ptr b(make_index(dir.path() + "/b", "b", 4, {}, lists_b));
        set_type_rows(a.get(), 1);
        set_type_rows(b.get(), 2);
        EXPECT_EQ(union_qv_index(a.get(), b.get(), out.c_str()), nullptr);
        EXPECT_EQ(errors.last().rfind("[qvidx/qv_index/qv_index_union,", 0), 0u) << errors.last();
        EXPECT_TRUE(errors.any_contains(
            ",union_qv_index] error 0.\nUnion of indexes with document type rows of 1 and 2 bytes is not supported\n"));
        EXPECT_FALSE(qv_test::exists(out + ".td"));
        EXPECT_NE(b->docs->fids, nullptr);
        // A without type sets cannot hold B's.
        set_type_rows(a.get(), 1);
        a->docs->type_bytes = 0;
        EXPECT_EQ(union_qv_index(a.get(), b.get(), out.c_str()), nullptr);
        EXPECT_TRUE(errors.any_contains("document type rows of 0 and 2 bytes is not supported"));
    }
    {
        // B without type sets: its documents are in no set.
        index_ptr a(make_index(dir.path() + "/a", "a", 3, {}, lists_a));
        index_ptr b(make_index(dir.path() + "/b", "b", 4, {}, lists_b));
        set_type_rows(a.get(), 2);
        index_ptr u(union_qv_index(a.get(), b.get(), out.c_str()));
        ASSERT_NE(u.get(), nullptr);
        EXPECT_EQ(u->docs->type_bytes, 2u);
        EXPECT_EQ(rows_of(u->docs), std::string("\x01\x02\x11\x12\x21\x22", 6) + std::string(8, '\0'));
    }
    {
        // Equal widths, A's table one row short: B's rows keep their places.
        index_ptr a(make_index(dir.path() + "/a", "a", 3, {}, lists_a));
        index_ptr b(make_index(dir.path() + "/b", "b", 2, {}, lists_b));
        set_type_rows(a.get(), 1);
        set_type_rows(b.get(), 1);
        a->docs->type_bits_length = 2;
        index_ptr u(union_qv_index(a.get(), b.get(), (out + "2").c_str()));
        ASSERT_NE(u.get(), nullptr);
        EXPECT_EQ(u->docs->type_bits_length, 5u);
        EXPECT_EQ(rows_of(u->docs), std::string("\x01\x11\x00\x01\x11", 5));
    }
}

// A device that fills up, whether in the middle of the writes of 1,000,000 bytes or at the
// last one: the union raises "Cannot write <P>.td", leaves no P.td nor staged file behind
// and its inputs whole. (The output is staged and renamed, so a file-size limit stands for
// the full device.)
TEST(QvIndexUnion, FullDeviceLeavesNoOutput)
{
    qv_test::ScratchDir dir;
    const uint32_t docs = 110000;
    lists_t lists(2);
    for (uint32_t i = 0; i < docs; i++)
        lists[0].insert(lists[0].end(), {i, 100000000 + i});   // five bytes a posting
    lists[1] = {0, 1};
    uint32_t first_write = 0, whole = 0;
    {
        index_ptr a(make_index(dir.path() + "/a", "a", docs, {}, lists));
        index_ptr b(make_index(dir.path() + "/b", "b", docs, {}, lists));
        index_ptr u(union_qv_index(a.get(), b.get(), dir.at("whole").c_str()));
        ASSERT_NE(u.get(), nullptr);
        first_write = static_cast<uint32_t>(get_at_dl_tab(u->tdpos, 1));
        whole = u->td_size;
        ASSERT_GE(first_write, QV_INDEX_UNION_OUTPUT);
        ASSERT_GT(whole, first_write);
    }
    index_ptr a(make_index(dir.path() + "/a", "a", docs, {}, lists));
    index_ptr b(make_index(dir.path() + "/b", "b", docs, {}, lists));
    const std::string out = dir.at("u");
    qv_test::ErrorRecorder errors;
    for (uint32_t limit : {0u, 1000u, first_write - 1, first_write, whole - 1}) {
        SCOPED_TRACE(limit);
        qv_test::ErrorRecorder::raised().clear();
        qv_index *u = nullptr;
        {
            qv_test::FileSizeLimit cap(limit);
            u = union_qv_index(a.get(), b.get(), out.c_str());
        }
        EXPECT_EQ(u, nullptr);
        rm_qv_index(u, 0);
        EXPECT_TRUE(errors.any_contains("error 0.\nCannot write " + out + ".td\n")) << errors.last();
        EXPECT_NE(a->docs->fids, nullptr);
        EXPECT_NE(b->docs->infos, nullptr);
    }
    for (const char *name : {"a.td", "b.td", "whole.td"})
        EXPECT_TRUE(qv_test::exists(dir.at(name))) << name;
    const std::string listing = qv_test::run_shell("ls -A " + dir.path()).second;
    EXPECT_EQ(listing, "a.td\nb.td\nwhole.td\n");
}

// An input whose document table gave its tables to an earlier union is refused, not read;
// one stored without info offsets joins.
TEST(QvIndexUnion, RefusesAnInputAlreadyJoined)
{
    qv_test::ScratchDir dir;
    index_ptr a(make_index(dir.path() + "/a", "a", 3, {10, 20, 30}, lists_a));
    index_ptr b(make_index(dir.path() + "/b", "b", 4, {20, 40, 50, 60}, lists_b));
    index_ptr u(union_qv_index(a.get(), b.get(), dir.at("u").c_str()));
    ASSERT_NE(u.get(), nullptr);
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(union_qv_index(a.get(), b.get(), dir.at("again").c_str()), nullptr);
    EXPECT_TRUE(errors.any_contains("error 0.\nUnion of an index whose document table was given to an earlier union\n"))
        << errors.last();
    EXPECT_FALSE(qv_test::exists(dir.at("again.td")));
    // A table stored without info offsets (older files) has no infos of its own to shift.
    index_ptr old(make_index(dir.path() + "/o", "o", 2, {}, lists_a));
    index_ptr c(make_index(dir.path() + "/c", "c", 2, {}, lists_b));
    free_dl_tab(old->docs->info_offsets);
    old->docs->info_offsets = nullptr;
    old->docs->info_length = 0;
    index_ptr v(union_qv_index(old.get(), c.get(), dir.at("v").c_str()));
    ASSERT_NE(v.get(), nullptr);
    d_string *info = init_d_string(8);
    get_string_info_qv_index_docs(info, v->docs, 3);
    EXPECT_STREQ(info->buff, "c1");
    free_d_string(info);
}
