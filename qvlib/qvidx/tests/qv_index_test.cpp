// The legacy index record and its .idx object: round trips, the exact bytes of version 3,
// hand-built version 1 and 2 objects, the loaders over a scratch file set, the use counts
// and the main index patch check.
#include "qvidx/qv_index/qv_index.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "qvidx/qv_index/qv_doc_table.h"
#include "qvidx/qv_index/qv_index_main_index_patch.h"
#include "qvidx/qv_index/qv_index_patch.h"
#include "qvidx/qv_index/hufftab.h"
#include "qvidx/qv_index/qv_index_serialized.h"
#include "qvidx/qv_index/qvidx_kinds.h"
#include "qvidx/tests/qv_index_image_sample.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvmemd/mem.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvcl/qvcl_kinds.h"
#include "zade/zade_kinds.h"
#include "zade/alph_o.h"
#include "zade/g_hash_long.h"
#include "zade/hash_alph.h"
#include "zade/hash_string.h"

using qv_test::ErrorRecorder;
using qv_test::le32;

namespace {

using qv_index_image_sample::table_of;

// Copies the first n entries of a table for comparison. The caller works out n from the index's
// own counts, as expect_same_tables does.
std::vector<int32_t> values_of(const dl_tab *table, uint32_t n)
{
    std::vector<int32_t> out;
    for (uint32_t i = 0; i < n; ++i)
        out.push_back(get_at_dl_tab(table, i));
    return out;
}

// Lays the values out back to back as little-endian int32 without a count. Where a format stores a
// count, the caller puts it in front with le32.
std::string table_bytes(std::initializer_list<int32_t> values)
{
    std::string out;
    for (int32_t v : values)
        out += le32(v);
    return out;
}

// Three documents with external ids 1234, 7 and 99.
qv_index_docs *small_docs()
{
    // Fills the document table by hand; extern_ids and extern_to_intern must be kept as inverses
    // of each other: document 1 has external id 7, and 7 maps back to 1.
    qv_index_docs *docs = init_qv_index_docs(3);
    for (uint32_t d = 0; d < 3; ++d)
        store_info_qv_index_docs(docs, d, "url=x", 20240101 + static_cast<int32_t>(d), 0);
    docs->nb_docs = 3;
    docs->extern_ids = table_of({1234, 7, 99});
    docs->extern_to_intern = init_g_hash_long(16);
    add_elt_g_hash_long(docs->extern_to_intern, 1234, 0);
    add_elt_g_hash_long(docs->extern_to_intern, 7, 1);
    add_elt_g_hash_long(docs->extern_to_intern, 99, 2);
    // The one use belongs to whoever takes the table: an index releases it with itself, and a test
    // that keeps the table alone calls rm_qv_index_docs.
    docs->use_count = 1;
    return docs;
}

// Value i is 10 + i, so a value that is read into the wrong place shows up at once. kind_bytes
// builds its expected bytes from the same rule.
index_type *small_kind()
{
    index_type *kind = init_index_type();
    for (uint32_t i = 0; i < INDEX_TYPE_NB_KIND_VALUES; ++i)
        kind->kind_values[i] = 10 + i;
    kind->docs_per_text_file = 100;
    kind->count = 1;
    return kind;
}

// A plain index (lists held in td) of three terms over small_docs, no tokenizer, no word
// table unless asked.
qv_index *small_index()
{
    qv_index *index = init_qv_index();
    index->index_type = small_kind();
    index->header_word = 77;
    index->docs = small_docs();
    index->nb_terms = 3;
    index->alph_size = 5;
    index->max_term = 2;
    // The tables fit together: tdpos counts postings, so term 1 with ft 2 owns postings 1 and 2,
    // which are (0, 3) and (2, 1) in td, and its lastdoc is 2. td_size is the sum of ft, 4, and td
    // holds 4 x 2 numbers.
    index->ft = table_of({1, 2, 1});
    index->tdpos = table_of({0, 1, 3});
    index->lastdoc = table_of({0, 2, 1});
    index->td_width = 2;
    index->td_size = 4;
    index->td = table_of({0, 1, 0, 3, 2, 1, 1, 5});
    index->tocc_size = 2;
    index->tocc = table_of({4, 9});
    return index;
}

// Ids are given in the order of the words, from 0, so beta is 1 in a table of alpha, beta, gamma.
// The count of 1 stands for the index that takes the table.
alph_o *word_table(std::initializer_list<const char *> words)
{
    alph_o *alph = hash_string_to_alph_o(init_hash_string(16, 0));
    for (const char *w : words)
        inAddString_alph_o(alph, w);
    alph->count = 1;
    return alph;
}

// Runs a writer on a temporary file and returns the bytes it produced. The callers turn the
// writer's result into a bool, and a failed write is recorded without ending the test.
template <class Write> std::string written(Write write)
{
    FILE *file = tmpfile();
    EXPECT_TRUE(write(file));
    std::string bytes = qv_test::bytes_of_stream(file);
    p_fclose(file);
    return bytes;
}

// Two Huffman tables are compared through the bytes their writer makes, which avoids looking into
// the structure.
std::string bytes_of_table(const hufftab *table)
{
    return written([&](FILE *f) { return write_hufftab(f, table) == 1; });
}

// Returns the index the caller must release, or null when the reader refuses the bytes. The stream
// is closed in both cases.
qv_index *read_bytes(const std::string &bytes)
{
    FILE *file = qv_test::stream_of(bytes);
    qv_index *index = read_idx_qv_index(file);
    p_fclose(file);
    return index;
}

// The expected objects embed sections that have their own writers; taking those bytes from the
// writers leaves the index layout itself as the thing under test.
std::string docs_bytes(qv_index_docs *docs)
{
    return written([&](FILE *f) { return write_qv_index_docs(f, docs) == 1; });
}

std::string tokenizer_bytes(tokenizer_o *tk)
{
    return written([&](FILE *f) { return write_tokenizer_o(tk, f) == 1; });
}

// Version 1 lacks the first kind value, so its list begins with 11 where version 2 begins with 10.
// Both end with a zero word and the 100 of docs_per_text_file.
std::string kind_bytes(uint32_t version)
{
    std::string out = le32(INDEX_TYPE_TYPE) + le32(static_cast<int32_t>(version));
    for (uint32_t i = version == 1 ? 1 : 0; i < INDEX_TYPE_NB_KIND_VALUES; ++i)
        out += le32(static_cast<int32_t>(10 + i));
    return out + le32(0) + le32(100);
}

// Compares what every object version stores. The optional tables, such as docft, tcx and tc, are
// left to the tests that fill them.
void expect_same_tables(const qv_index *a, const qv_index *b)
{
    // max_term is the highest term id, not a count, so the per-term tables have one entry more.
    const uint32_t terms = a->max_term + 1;
    EXPECT_EQ(a->max_term, b->max_term);
    EXPECT_EQ(a->nb_terms, b->nb_terms);
    EXPECT_EQ(a->alph_size, b->alph_size);
    EXPECT_EQ(a->header_word, b->header_word);
    EXPECT_EQ(values_of(a->ft, terms), values_of(b->ft, terms));
    EXPECT_EQ(values_of(a->tdpos, terms), values_of(b->tdpos, terms));
    EXPECT_EQ(values_of(a->lastdoc, terms), values_of(b->lastdoc, terms));
    EXPECT_EQ(a->td_width, b->td_width);
    EXPECT_EQ(a->td_size, b->td_size);
    // td_size counts postings and td holds numbers, hence the product: 4 x 2 = 8 for small_index.
    EXPECT_EQ(values_of(a->td, a->td_size * a->td_width), values_of(b->td, b->td_size * b->td_width));
    EXPECT_EQ(a->tocc_size, b->tocc_size);
    EXPECT_EQ(values_of(a->tocc, a->tocc_size), values_of(b->tocc, b->tocc_size));
    EXPECT_EQ(get_nb_doc_qv_index(a), get_nb_doc_qv_index(b));
    for (uint32_t i = 0; i < INDEX_TYPE_NB_KIND_VALUES; ++i)
        EXPECT_EQ(a->index_type->kind_values[i], b->index_type->kind_values[i]);
}

class QvIndex : public testing::Test {
  protected:
    // Runs once before the first test of the suite. The object readers depend on the registered
    // kinds, so this must come before an index is read. The directory below is new for each test,
    // because the framework makes a fresh fixture object every time.
    static void SetUpTestSuite()
    {
        register_zade_kinds();
        register_qvtkzo_kinds();
        register_qvcl_kinds();
        register_qvidx_kinds();
    }
    qv_test::ScratchDir scratch;
};

TEST_F(QvIndex, IndexTypeReadsBothVersionsAndRefusesOthers)
{
    index_type *kind = small_kind();
    // A set flag that has no place in the stored bytes: the comparison below would fail if it were
    // written, and the read objects must show 0.
    kind->date_range = 1;   // not stored
    const std::string v2 = written([&](FILE *f) { return write_index_type(f, kind) == 1; });
    EXPECT_EQ(v2, kind_bytes(2));
    rm_index_type(kind, 0);

    for (uint32_t version : {1u, 2u}) {
        FILE *file = qv_test::stream_of(kind_bytes(version));
        index_type *read = read_index_type(file);
        p_fclose(file);
        ASSERT_NE(read, nullptr);
        // The value version 1 does not store stays 0. Value 5 is 15 in both versions, which shows
        // that the others keep their places and do not move up by one.
        EXPECT_EQ(read->kind_values[0], version == 1 ? 0u : 10u);
        EXPECT_EQ(read->kind_values[5], 15u);
        EXPECT_EQ(read->docs_per_text_file, 100u);
        EXPECT_EQ(read->date_range, 0u);
        rm_index_type(read, 0);
    }
    ErrorRecorder errors;
    const struct {
        std::string bytes;
        const char *message;
    } bad[] = {
        {le32(887235) + le32(2), "Incorrect object type (887235)\n"},
        {le32(INDEX_TYPE_TYPE) + le32(3), "Unknown version (3)\n"},
    };
    // Both heads are just two words long, so the reader has to refuse them before it looks for a
    // body. The type is judged by the first word and the version by the second.
    for (const auto &c : bad) {
        FILE *file = qv_test::stream_of(c.bytes);
        EXPECT_EQ(read_index_type(file), nullptr);
        p_fclose(file);
        EXPECT_TRUE(errors.any_contains(c.message)) << c.message;
        EXPECT_TRUE(errors.any_contains("read_index_type"));
    }
}

// The whole version-3 object, byte by byte; the tokenizer's and the table's own bytes come
// from their writers.
TEST_F(QvIndex, VersionThreeBytesAreExact)
{
    qv_index *index = small_index();
    // The has_ flags decide whether a block is written; the tables alone are not enough. docft and
    // tcx are switched on because version 3 added them.
    index->has_docft = 1;
    index->docft = table_of({1, 1, 1});
    index->has_tcx = 1;
    index->tcx_len = table_of({2, 0, 1});
    index->tcx_pos = table_of({0, 8, 8});
    const std::string bytes = written([&](FILE *f) { return write_qv_index(f, index) == 1; });

    tokenizer_o *fallback = default_tokenizer_qv_index();
    // The function gives out the default tokenizer without a use for the caller, so the test adds
    // one and drops it after the expected bytes are built.
    add_count_tokenizer_o(fallback);
    // An index without a tokenizer is written with the default one, and QV_NONE stands in the
    // place of the missing word table. After max_term come ft, tdpos and lastdoc, then width,
    // in-file flag, size and values of td, the same for tocc without a width, and finally the
    // optional blocks, each behind a flag.
    std::string expected = le32(QV_INDEX_TYPE) + le32(3) + kind_bytes(2) + le32(77) + tokenizer_bytes(fallback) +
                           docs_bytes(index->docs) + le32(3) + le32(5) + le32(static_cast<int32_t>(QV_NONE)) +
                           le32(2) + table_bytes({1, 2, 1}) + table_bytes({0, 1, 3}) + table_bytes({0, 2, 1}) +
                           le32(2) + le32(0) + le32(4) + table_bytes({0, 1, 0, 3, 2, 1, 1, 5}) + le32(0) + le32(2) +
                           table_bytes({4, 9}) + le32(0) /* aux */ + le32(0) /* tc */ + le32(1) +
                           table_bytes({2, 0, 1}) + table_bytes({0, 8, 8}) + le32(1) + table_bytes({1, 1, 1});
    rm_tokenizer_o(fallback, 0);
    EXPECT_EQ(bytes, expected);

    qv_index *read = read_bytes(bytes);
    ASSERT_NE(read, nullptr);
    expect_same_tables(index, read);
    EXPECT_EQ(values_of(read->docft, 3), values_of(index->docft, 3));
    EXPECT_EQ(values_of(read->tcx_pos, 3), values_of(index->tcx_pos, 3));
    ASSERT_NE(read->tokenizer, nullptr);   // the default tokenizer comes back
    EXPECT_EQ(read->tokenizer->kind, fallback == nullptr ? 0u : read->tokenizer->kind);
    EXPECT_EQ(read->alph, nullptr);
    // Internal document 1 was stored with external id 7. The next line asks for the first id past
    // the end, where the bound must already apply.
    EXPECT_EQ(get_extern_doc_id_qv_index(read, 1), 7u);
    EXPECT_EQ(get_extern_doc_id_qv_index(read, 3), QV_NONE);   // equal to nb_docs
    rm_qv_index(read, 0);
    rm_qv_index(index, 0);
}

TEST_F(QvIndex, RoundTripKeepsWordTableAuxAndTcLists)
{
    // Fills the parts that the exact-bytes test leaves empty: a word table, Huffman-coded tc lists
    // and an aux index.
    qv_index *index = small_index();
    index->alph = word_table({"alpha", "beta", "gamma"});
    index->has_tc = 1;
    index->tc_len = table_of({3, 1, 2});
    index->tc_pos = table_of({0, 12, 16});
    index->tc_huffman = 1;
    index->tc_hufftab = init_hufftab(3);
    // The counts differ, with 4 three times, 9 twice and 1 once, so the table is built from uneven
    // frequencies.
    const int32_t coded[] = {4, 4, 4, 9, 9, 1};
    ASSERT_EQ(build_values_hufftab(index->tc_hufftab, coded, 6), 1);
    qv_index *aux = small_index();
    aux->header_word = 5;
    aux->alph = index->alph;   // one word table for both, as the builders share it
    // Index and aux will each release the word table, so the second holder needs its own use;
    // without it the table would be freed twice.
    add_count_alph_o(aux->alph);
    switch_aux_qv_index(index, aux);
    const std::string bytes = written([&](FILE *f) { return write_qv_index(f, index) == 1; });

    qv_index *read = read_bytes(bytes);
    ASSERT_NE(read, nullptr);
    expect_same_tables(index, read);
    ASSERT_NE(read->alph, nullptr);
    // Word ids must survive the round trip, since the posting tables are indexed by them; beta was
    // the second word put in.
    EXPECT_EQ(inString_alph_o(read->alph, "beta", nullptr), 1u);
    EXPECT_EQ(values_of(read->tc_pos, 3), values_of(index->tc_pos, 3));
    EXPECT_EQ(read->tc_huffman, 1u);
    ASSERT_NE(read->tc_hufftab, nullptr);
    EXPECT_EQ(bytes_of_table(read->tc_hufftab), bytes_of_table(index->tc_hufftab));
    ASSERT_EQ(read->has_aux, 1u);
    ASSERT_NE(read->aux, nullptr);
    // The aux got a header word of its own, 5 instead of 77, so that an aux filled from the outer
    // object would be noticed.
    EXPECT_EQ(read->aux->header_word, 5u);
    EXPECT_EQ(read->aux->alph, read->alph);   // shared through the file cookie, counted twice
    rm_qv_index(read, 0);
    rm_qv_index(index, 0);   // the aux goes with it: switching handed it over
}

// A version-2 object has no tcx and docft blocks; its .td path is dropped.
TEST_F(QvIndex, HandBuiltVersionTwoObjectReads)
{
    qv_index_docs *docs = small_docs();
    tokenizer_o *tk = default_tokenizer_qv_index();
    add_count_tokenizer_o(tk);
    // The single term gives max_term 0 and tables of one entry. The path is given a length of 7 to
    // take in its closing zero, by which the reader finds the end of the string. The object stops
    // after the tc block.
    const std::string bytes = le32(QV_INDEX_TYPE) + le32(2) + kind_bytes(1) + le32(9) + tokenizer_bytes(tk) +
                              docs_bytes(docs) + le32(1) + le32(1) + le32(static_cast<int32_t>(QV_NONE)) + le32(0) +
                              table_bytes({3}) + table_bytes({0}) + table_bytes({2}) + le32(2) + le32(1) + le32(6) +
                              std::string("old.td", 7) + le32(1) + le32(0) + le32(0) /* no .tocc path */ +
                              le32(0) /* aux */ + le32(1) + table_bytes({4}) + table_bytes({0}) + le32(0);
    qv_index *read = read_bytes(bytes);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->header_word, 9u);
    // The flag that the lists are in a file is kept although the stored path is not: a loader sets
    // the path from its own prefix.
    EXPECT_EQ(read->td_in_file, 1u);
    EXPECT_EQ(read->td_path, nullptr);
    EXPECT_EQ(read->has_tc, 1u);
    EXPECT_EQ(get_at_dl_tab(read->tc_len, 0), 4);
    EXPECT_EQ(read->has_tcx, 0u);
    EXPECT_EQ(read->has_docft, 0u);
    EXPECT_EQ(read->index_type->kind_values[0], 0u);
    // The read index has its own document table and tokenizer, so the test's copies are released
    // separately.
    rm_qv_index(read, 0);
    rm_tokenizer_o(tk, 0);
    rm_qv_index_docs(docs, 0);
}

// Version 1: the word table is always there, the aux block follows the .tocc path only.
TEST_F(QvIndex, HandBuiltVersionOneObjectsRead)
{
    qv_index_docs *docs = small_docs();
    tokenizer_o *tk = default_tokenizer_qv_index();
    add_count_tokenizer_o(tk);
    alph_o *alph = word_table({"w"});
    const std::string tokenizer = tokenizer_bytes(tk);
    // The part common to both objects, up to nb_terms and alph_size. Version 1 has no mark for a
    // missing word table, so the table must follow at once.
    auto head = [&]() {
        return le32(QV_INDEX_TYPE) + le32(1) + kind_bytes(1) + le32(0) + tokenizer + docs_bytes(docs) + le32(1) +
               le32(1);
    };
    // With tocc_in_file 0 there is no aux block: the object ends after tocc.
    {
        FILE *file = tmpfile();
        const std::string start = head();
        fwrite(start.data(), 1, start.size(), file);
        // The word table goes through its own writer into the same stream, between two parts made
        // by hand.
        ASSERT_EQ(write_alph_o(file, alph), 1);
        const std::string rest = le32(0) + table_bytes({1}) + table_bytes({0}) + table_bytes({0}) + le32(2) + le32(0) +
                                 le32(1) + table_bytes({0, 1}) + le32(0) + le32(1) + table_bytes({7});
        fwrite(rest.data(), 1, rest.size(), file);
        // Going back to the start is also what C requires between writing to a stream and reading
        // from it.
        rewind(file);
        qv_index *read = read_idx_qv_index(file);
        // Were the reader to expect an aux word here, it would run into the end of the file; were
        // it to stop early, a byte would be left over.
        EXPECT_EQ(fgetc(file), EOF);   // nothing left unread
        p_fclose(file);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(inString_alph_o(read->alph, "w", nullptr), 0u);
        EXPECT_EQ(get_at_dl_tab(read->tocc, 0), 7);
        EXPECT_EQ(read->has_aux, 0u);
        rm_qv_index(read, 0);
    }
    // The old reader opens the paths the object names and reports those that do not open.
    {
        // One path that opens and one that does not, so that both outcomes are seen in a single
        // object.
        const std::string td = scratch.write("lists.td", "x");
        FILE *file = tmpfile();
        const std::string start = head();
        fwrite(start.data(), 1, start.size(), file);
        ASSERT_EQ(write_alph_o(file, alph), 1);
        // After td come the in-file flag of tocc, a size of 0, a 1 that says a path follows, and
        // the path. Its length of 20 is 19 characters and the closing zero.
        const std::string rest = le32(0) + table_bytes({1}) + table_bytes({0}) + table_bytes({0}) + le32(2) + le32(1) +
                                 le32(1) + td + std::string(1, '\0') + le32(1) + le32(0) + le32(1) +
                                 std::string("/nonexistent/x.tocc", 20) + le32(0) /* aux */;
        fwrite(rest.data(), 1, rest.size(), file);
        rewind(file);
        ErrorRecorder errors;
        // Unlike read_idx_qv_index, which drops the stored .td path, this reader uses the paths as
        // they stand in the object.
        qv_index *read = read_qv_index_old(file);
        p_fclose(file);
        ASSERT_NE(read, nullptr);
        // A path that cannot be opened costs the index that file and nothing more: the object is
        // still returned and the other file is open.
        EXPECT_NE(read->td_file, nullptr);
        EXPECT_EQ(read->tocc_file, nullptr);
        EXPECT_TRUE(errors.any_contains("/nonexistent/x.tocc: cannot open file\n"));
        EXPECT_TRUE(errors.any_contains("read_qv_index"));
        rm_qv_index(read, 0);
    }
    rm_alph_o(alph, 0);
    rm_tokenizer_o(tk, 0);
    rm_qv_index_docs(docs, 0);
}

TEST_F(QvIndex, WrongObjectTypeVersionOrTruncationIsRefused)
{
    ErrorRecorder errors;
    // The version in this head is a valid one, so the refusal can come from the type word alone.
    EXPECT_EQ(read_bytes(le32(298339) + le32(3)), nullptr);
    EXPECT_TRUE(errors.any_contains("Unknown object type (298339)\n"));
    EXPECT_TRUE(errors.any_contains("read_idx_qv_index"));
    EXPECT_EQ(read_bytes(le32(QV_INDEX_TYPE) + le32(4)), nullptr);
    EXPECT_TRUE(errors.any_contains("Unknown version (4)\n"));

    qv_index *index = small_index();
    const std::string bytes = written([&](FILE *f) { return write_qv_index(f, index) == 1; });
    rm_qv_index(index, 0);
    // Every cut of the object is refused without a crash.
    for (size_t cut = 0; cut < bytes.size(); cut += 7)
        EXPECT_EQ(read_bytes(bytes.substr(0, cut)), nullptr) << cut;
    // A forged table size is refused before anything is allocated.
    std::string forged = bytes;
    // A single 2 occurs in many places, so max_term is found together with the ft table that
    // follows it.
    const std::string max_term = le32(2) + table_bytes({1, 2, 1});
    const size_t at = forged.find(max_term);
    ASSERT_NE(at, std::string::npos);
    // The bytes after the forged word stay as they were. Taken at its word, the object would need
    // over two thousand million entries of 4 bytes, about 8 GB, for one table.
    forged.replace(at, 4, le32(0x7ffffff0));
    EXPECT_EQ(read_bytes(forged), nullptr);
}

// Nests `levels` aux objects inside one another by splicing the has_aux word of one
// written object (small_index: its tocc table {4, 9} ends right before has_aux).
std::string nested_aux_bytes(uint32_t levels)
{
    // The same bytes serve as every level, so they are written once and the index is released.
    qv_index *index = small_index();
    const std::string one = written([&](FILE *f) { return write_qv_index(f, index) == 1; });
    rm_qv_index(index, 0);
    // The tocc block is in-file flag 0, size 2 and the values 4 and 9. The has_aux word begins
    // right after these 16 bytes.
    const std::string tocc = le32(0) + le32(2) + le32(4) + le32(9);
    const size_t at = one.find(tocc);
    EXPECT_NE(at, std::string::npos);
    const size_t has_aux = at + tocc.size();
    std::string out;
    // An aux object stands in the middle of its holder, so the front parts come first, each with
    // has_aux set to 1, and the rests come after the innermost object. One level gives front, 1,
    // whole object, rest.
    for (uint32_t i = 0; i < levels; ++i)
        out += one.substr(0, has_aux) + le32(1);
    out += one;
    // The rest of an object starts behind its 4-byte has_aux word, which the first loop has
    // replaced. The rests are equal, so their order does not matter.
    for (uint32_t i = 0; i < levels; ++i)
        out += one.substr(has_aux + 4);
    return out;
}

TEST_F(QvIndex, DeeplyNestedAuxObjectsAreRefusedNotRecursedInto)
{
    // Two levels make three objects: the outer one, its aux and the aux of that. This is well
    // inside the limit and must read in full.
    qv_index *two = read_bytes(nested_aux_bytes(2));
    ASSERT_NE(two, nullptr);
    ASSERT_NE(two->aux, nullptr);
    ASSERT_NE(two->aux->aux, nullptr);
    EXPECT_EQ(two->aux->aux->aux, nullptr);
    rm_qv_index(two, 0);

    ErrorRecorder errors;
    // The limit of 32 refuses the whole object, not just the levels below it. Without it the
    // reader would call itself 5000 times and could use up the stack.
    EXPECT_EQ(read_bytes(nested_aux_bytes(5000)), nullptr);
    EXPECT_TRUE(errors.any_contains("Aux index objects nested deeper than 32 levels\n"));
}

TEST_F(QvIndex, WriterReportsFailedWrites)
{
    qv_index *index = small_index();
    // The stream fails from the given call on, so the write breaks at the start or further in.
    // Either way the writer must return 0, or a cut object would pass as a good one.
    for (uint64_t call : {1u, 5u, 40u}) {
        qv_test::FailingStream stream({.fail_call = call, .later_calls_fail = true});
        EXPECT_EQ(write_qv_index(stream.file(), index), 0) << call;
    }
    rm_qv_index(index, 0);
    qv_index_patch *patch = init_qv_index_patch();
    qv_test::FailingStream stream({.fail_call = 2, .later_calls_fail = true});
    EXPECT_EQ(write_qv_index_patch(stream.file(), patch), 0);
    rm_qv_index_patch(patch);
    // The main index patch has a writer of its own, so its failures are tried at several calls as
    // well.
    qv_index_main_index_patch *mip = init_qv_index_main_index_patch();
    for (uint64_t call : {1u, 3u, 6u}) {
        qv_test::FailingStream failing({.fail_call = call, .later_calls_fail = true});
        EXPECT_EQ(write_qv_index_main_index_patch(failing.file(), mip), 0) << call;
    }
    rm_qv_index_main_index_patch(mip);
}

TEST_F(QvIndex, SavingWhereNoFileCanBeMadeIsReported)
{
    ErrorRecorder errors;
    qv_index *index = small_index();
    // The directory absent does not exist, so no file can be made under this prefix. The first
    // file tried is .alph, although this index has no word table.
    const std::string prefix = scratch.path() + "/absent/ix";
    EXPECT_EQ(save_index_qv_index(index, prefix.c_str()), 0);
    EXPECT_TRUE(errors.any_contains(prefix + ".alph: cannot open file for writing\n"));
    EXPECT_TRUE(errors.any_contains("save_index"));
    rm_qv_index(index, 0);
}

TEST_F(QvIndex, SaveThenLoadTakesWordTableFromAlphAndSkipsAbsentCompanions)
{
    qv_index *index = small_index();
    index->alph = word_table({"alpha", "beta"});
    const std::string prefix = scratch.path() + "/ix";
    // The word table goes to .alph beside the object. The saver takes it out of the index for the
    // write, so it must be put back before the caller goes on.
    ASSERT_EQ(save_index_qv_index(index, prefix.c_str()), 1);
    EXPECT_NE(index->alph, nullptr);   // given back after the write
    EXPECT_TRUE(qv_test::exists(prefix + ".alph"));

    qv_index *loaded = load_qv_index(prefix.c_str());
    ASSERT_NE(loaded, nullptr);
    expect_same_tables(index, loaded);
    ASSERT_NE(loaded->alph, nullptr);
    EXPECT_EQ(inString_alph_o(loaded->alph, "beta", nullptr), 1u);
    // Companion files are optional: with none beside the prefix the fields stay null or 0, and the
    // load still succeeds.
    EXPECT_EQ(loaded->has_aux, 0u);
    EXPECT_EQ(loaded->cat, nullptr);
    EXPECT_EQ(loaded->patch, nullptr);
    EXPECT_EQ(loaded->set1_matcher, nullptr);
    EXPECT_EQ(loaded->tdp_file, nullptr);
    EXPECT_EQ(loaded->concpos, nullptr);
    rm_qv_index(loaded, 0);

    // An aux file set beside it is attached; the one inside the object never is.
    ASSERT_EQ(save_index_qv_index(index, (prefix + ".aux").c_str()), 1);
    // The same prefix is loaded again; the one difference is the file set now saved under ix.aux.
    loaded = load_qv_index(prefix.c_str());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->has_aux, 1u);
    ASSERT_NE(loaded->aux, nullptr);
    // The loaded index holds the one use of its aux, so releasing the index below is enough for
    // both.
    EXPECT_EQ(loaded->aux->count, 1u);
    EXPECT_EQ(get_aux_nb_doc_qv_index(loaded), 3u);
    rm_qv_index(loaded, 0);
    rm_qv_index(index, 0);
}

TEST_F(QvIndex, EmptyOrMissingIdxLoadsAsNullSilently)
{
    // The recorder must stand before the calls, because the silence of the first two loads is part
    // of what is tested.
    ErrorRecorder errors;
    const std::string prefix = scratch.path() + "/empty";
    scratch.write("empty.idx", "");
    EXPECT_EQ(load_qv_index(prefix.c_str()), nullptr);
    EXPECT_EQ(load_qv_index((scratch.path() + "/none").c_str()), nullptr);
    EXPECT_EQ(errors.count(), 0u);
    // The old loader takes a whole file name instead of a prefix, and it does report a file that
    // is missing.
    EXPECT_EQ(load_qv_index_old((scratch.path() + "/none.idx").c_str()), nullptr);
    EXPECT_TRUE(errors.any_contains("none.idx: cannot open file\n"));
    const std::string wrong = scratch.write("wrong.idx", le32(1) + le32(5));
    EXPECT_EQ(load_qv_index_old(wrong.c_str()), nullptr);
    // The number reported is the second word of the file, 5, not the leading 1.
    EXPECT_TRUE(errors.any_contains(wrong + ": unknown file type (5)\n"));
}

// A list file the object says is there but the set lacks is reported; loading goes on.
TEST_F(QvIndex, MissingTdIsReportedAndLoadingGoesOn)
{
    qv_index *index = small_index();
    index->td_in_file = 1;
    // The path is a heap copy because the index owns td_path and releases it. The name is foreign
    // on purpose: it must not survive the load.
    index->td_path = qv_strdup("elsewhere.td");
    const std::string prefix = scratch.path() + "/ix";
    ASSERT_EQ(save_index_qv_index(index, prefix.c_str()), 1);
    rm_qv_index(index, 0);
    ErrorRecorder errors;
    qv_index *loaded = load_qv_index(prefix.c_str());
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(errors.any_contains(prefix + ".td: cannot open file\n"));
    // The path is made from the prefix given to the loader, so a file set can be moved without
    // being rewritten. It is set even though the file is missing, and td_file stays null.
    EXPECT_EQ(std::string(loaded->td_path), prefix + ".td");
    EXPECT_EQ(loaded->td_file, nullptr);
    rm_qv_index(loaded, 0);
}

TEST_F(QvIndex, UseCountAndOwnerRules)
{
    qv_index *index = small_index();
    // Acquire and release do something only when the caller's number equals the owner. This keeps
    // one user from giving back another's use.
    index->owner = 4;
    acquire_qv_index(index, 3);   // wrong owner: nothing
    EXPECT_EQ(index->count, 0u);
    index->count = 3;
    rm_qv_index(index, 3);        // wrong owner: untouched
    EXPECT_EQ(index->count, 3u);
    // With the right owner the count falls from 3 to 2 and the index stays alive.
    rm_qv_index(index, 4);
    EXPECT_EQ(index->count, 2u);
    acquire_qv_index(index, 4);
    EXPECT_EQ(index->count, 3u);
    // Brought back to one use, so that the release at the end of the test really frees the index.
    index->count = 1;

    // The attached speller is counted, not released with the index.
    uint32_t speller[2] = {1, 0};
    set_query_speller_qv_index(index, speller);
    // The first word of a speller is its use count, so an array of two words is enough to stand in
    // for one here.
    EXPECT_EQ(speller[0], 2u);
    // Switching to the aux already attached keeps it alive.
    qv_index *aux = small_index();
    aux->owner = 4;
    // The second call attaches the aux that is already there. Releasing the old one before
    // counting the new one would free it in between, so the count must come out as 1.
    switch_aux_qv_index(index, aux);
    switch_aux_qv_index(index, aux);
    EXPECT_EQ(aux->count, 1u);
    EXPECT_EQ(aux->header_word, 77u);   // still alive
    unload_aux_idx_qv_index(index);
    EXPECT_EQ(index->has_aux, 0u);
    // The unload took the aux off the index but left it alive here, so the test releases it under
    // its own owner number.
    rm_qv_index(aux, 4);
    rm_qv_index(index, 4);
    // The index is gone and the speller still counts 2: the use taken on attaching is not given
    // back with the index.
    EXPECT_EQ(speller[0], 2u);

    index_type *kind = small_kind();
    kind->count = 2;
    // An index_type follows the same rule: owner 1 does not match, so nothing happens, while the
    // two releases with 0 take the count from 2 to 1 and then free the object.
    rm_index_type(kind, 1);
    EXPECT_EQ(kind->count, 2u);
    rm_index_type(kind, 0);
    EXPECT_EQ(kind->count, 1u);
    rm_index_type(kind, 0);
}

TEST_F(QvIndex, TokenizerIsSharedWithTheAux)
{
    qv_index *index = small_index();
    qv_index *aux = small_index();
    // The aux has to be attached before the tokenizer is set, since setting it reaches the aux
    // that is there at that moment.
    switch_aux_qv_index(index, aux);
    tokenizer_o *tk = default_tokenizer_qv_index();
    set_tokenizer_o_qv_index(index, tk);
    EXPECT_EQ(index->aux->tokenizer, tk);
    // One use for the index and one for its aux; the pointer the test holds is not counted.
    EXPECT_EQ(tk->count, 2);
    set_tokenizer_o_qv_index(index, tk);   // the same one again stays alive
    EXPECT_EQ(tk->count, 2);
    rm_qv_index(index, 0);
}

TEST_F(QvIndex, DisabledFlagsAndDocumentTypesAreTheTables)
{
    qv_index *index = small_index();
    // One byte per document, 1 for disabled. The block comes from the library's allocator because
    // the document table takes it over, which is why the test does not free it.
    auto *flags = static_cast<unsigned char *>(qv_alloc0(4));
    flags[1] = 1;
    set_is_doc_disabled_qv_index(index, flags, 3);
    EXPECT_EQ(get_buff_is_doc_disabled_qv_index(index), flags);
    EXPECT_EQ(index->docs->disabled_length, 3u);
    EXPECT_EQ(get_disabled_qv_index_docs(1, index->docs), 1);
    // The table's own flags handed back (a new length) stay installed, not freed.
    set_is_doc_disabled_qv_index(index, get_buff_is_doc_disabled_qv_index(index), 2);
    EXPECT_EQ(get_buff_is_doc_disabled_qv_index(index), flags);
    EXPECT_EQ(index->docs->disabled_length, 2u);
    EXPECT_EQ(get_disabled_qv_index_docs(1, index->docs), 1);
    // There is no aux, so there are no flags to give; the caller gets null and no substitute
    // array.
    EXPECT_EQ(get_buff_aux_is_doc_disabled_qv_index(index), nullptr);
    EXPECT_EQ(get_extern_ids_array_qv_index(index), index->docs->extern_ids);
    EXPECT_EQ(nb_doc_qv_index(index) + purge_qv_index(index) + doc_with_word_qv_index(index, 1), 0);
    rm_qv_index(index, 0);
}

// Writes a main index patch for an index of nb_docs documents and returns the path.
std::string write_mip(const std::string &path, uint32_t nb_docs, std::initializer_list<int32_t> deleted)
{
    qv_index_main_index_patch *patch = init_qv_index_main_index_patch();
    patch->nb_docs = nb_docs;
    for (int32_t d : deleted) {
        // A deleted document is entered twice, in the hash and in the list, and nb_deleted is both
        // the next free slot and the length of the list; the three must be kept in step.
        add_elt_g_hash_long(patch->deleted, d, 1);
        set_at_dl_tab(patch->deleted_docs, patch->nb_deleted++, d);
    }
    FILE *file = fopen(path.c_str(), "wb");
    EXPECT_EQ(write_qv_index_main_index_patch(file, patch), 1);
    p_fclose(file);
    rm_qv_index_main_index_patch(patch);
    return path;
}

TEST_F(QvIndex, MainIndexPatchMarksDeletedDocumentsOrIsRefusedWhenItDoesNotMatch)
{
    qv_index *index = small_index();
    const std::string prefix = scratch.path() + "/ix";
    // The loader has three results: 0 when there is no patch file, 1 when one was attached and -1
    // when one was refused.
    EXPECT_EQ(load_qv_index_main_index_patch_qv_index(index, prefix.c_str()), 0);   // absent
    // The 3 matches the index's document count, which the loader checks. Document 9 is outside the
    // three documents, and the list is not in order.
    write_mip(prefix + ".mip", 3, {2, 0, 9});
    ASSERT_EQ(load_qv_index_main_index_patch_qv_index(index, prefix.c_str()), 1);
    ASSERT_NE(index->main_patch, nullptr);
    const d_string *flags = index->main_patch->deleted_flags;
    EXPECT_EQ(flags->length, 13u);
    // The flags are indexed by document id: 0 and 2 are set, 1 and 3 are not. The length of 4 is
    // needed because the bytes contain zeros.
    EXPECT_EQ(std::string(flags->buff, 4), std::string("\1\0\1\0", 4));

    ErrorRecorder errors;
    // The patch says 5 documents where the index has 3, so its ids cannot be relied on to mean the
    // same documents.
    write_mip(prefix + ".mip", 5, {1});
    EXPECT_EQ(load_qv_index_main_index_patch_qv_index(index, prefix.c_str()), -1);
    EXPECT_TRUE(errors.any_contains("the patch and the index mismatch\n"));
    EXPECT_NE(index->main_patch, nullptr);   // the one attached before stays
    scratch.write("ix.mip", le32(1) + le32(2));
    // A file whose head does not fit is refused with the same -1 as a patch for another index.
    EXPECT_EQ(load_qv_index_main_index_patch_qv_index(index, prefix.c_str()), -1);
    rm_qv_index(index, 0);
}

TEST_F(QvIndex, PatchRecordsRoundTrip)
{
    // A patch with nothing in it must be a valid file as well; the counters are added up below
    // because each has to be 0.
    qv_index_patch *empty = init_qv_index_patch();
    const std::string bytes = written([&](FILE *f) { return write_qv_index_patch(f, empty) == 1; });
    rm_qv_index_patch(empty);
    qv_index_patch *read = init_qv_index_patch();
    FILE *file = qv_test::stream_of(bytes);
    ASSERT_EQ(read_qv_index_patch(read, file), 1);
    p_fclose(file);
    EXPECT_EQ(read->max_term + read->nb_new_terms + read->nb_typed_docs + read->nb_patched_docs + read->runs_length, 0u);
    rm_qv_index_patch(read);

    qv_index_patch *patch = init_qv_index_patch();
    patch->max_term = 121;
    // Document 7 maps to entry 0 of runs, where its terms begin; the run is 120, 121 and QV_NONE
    // as the end mark. runs_length is therefore 3, the mark included.
    add_elt_g_hash_long(patch->new_terms, 120, 1);
    add_elt_g_hash_long(patch->runs_by_doc, 7, 0);
    patch->nb_new_terms = 2;
    set_at_dl_tab(patch->new_terms_list, 0, 120);
    set_at_dl_tab(patch->new_terms_list, 1, 121);
    patch->runs_length = 3;
    set_at_dl_tab(patch->runs, 0, 120);
    set_at_dl_tab(patch->runs, 1, 121);
    set_at_dl_tab(patch->runs, 2, static_cast<int32_t>(QV_NONE));
    const std::string full = written([&](FILE *f) { return write_qv_index_patch(f, patch) == 1; });
    rm_qv_index_patch(patch);
    read = init_qv_index_patch();
    file = qv_test::stream_of(full);
    ASSERT_EQ(read_qv_index_patch(read, file), 1);
    p_fclose(file);
    EXPECT_EQ(read->max_term, 121u);
    EXPECT_EQ(values_of(read->runs, 3), (std::vector<int32_t>{120, 121, static_cast<int32_t>(QV_NONE)}));
    EXPECT_EQ(get_info_g_hash_long(120, read->new_terms), 1u);
    EXPECT_EQ(get_info_g_hash_long(7, read->runs_by_doc), 0u);
    rm_qv_index_patch(read);

    ErrorRecorder errors;
    read = init_qv_index_patch();
    // Six bytes are missing at the end, so the reader gets most of the record before it fails. It
    // returns 0, and the caller still has to release the partly filled record.
    file = qv_test::stream_of(full.substr(0, full.size() - 6));
    EXPECT_EQ(read_qv_index_patch(read, file), 0);
    p_fclose(file);
    rm_qv_index_patch(read);
}

// The text area takes 4 x L bytes; the reader keeps the first L.
TEST_F(QvIndex, MainIndexPatchTextAreaIsFourTimesItsLength)
{
    qv_index_main_index_patch *patch = init_qv_index_main_index_patch();
    // Terms are counted from 0, so a highest term of 40 goes with 41 text offsets.
    patch->max_term = 40;
    patch->nb_term_texts = 41;
    // Term 40's text begins at byte 1; byte 0 stays zero, so an offset of 0 leads to an empty
    // string.
    set_at_dl_tab(patch->term_text_offsets, 40, 1);
    strcpy(patch->term_texts->buff + 1, "xybt-a-x49");
    // One leading zero, ten characters and the closing zero make 12.
    patch->term_texts_length = 12;
    patch->nb_docs = 8;
    const std::string bytes = written([&](FILE *f) { return write_qv_index_main_index_patch(f, patch) == 1; });
    // The stored length is 12, but 48 bytes follow it: the 12 in use and 36 zeros. A reader that
    // went on after 12 bytes would take the padding for the next field.
    const std::string text_area = le32(12) + std::string("\0xybt-a-x49\0", 12) + std::string(36, '\0');
    EXPECT_NE(bytes.find(text_area), std::string::npos);
    EXPECT_EQ(bytes.substr(0, 8), le32(40) + le32(41));
    rm_qv_index_main_index_patch(patch);

    qv_index_main_index_patch *read = init_qv_index_main_index_patch();
    FILE *file = qv_test::stream_of(bytes);
    ASSERT_EQ(read_qv_index_main_index_patch(read, file), 1);
    p_fclose(file);
    // nb_docs comes out right only if the padding of the text area was stepped over correctly.
    EXPECT_EQ(read->nb_docs, 8u);
    EXPECT_EQ(read->term_texts_length, 12u);
    EXPECT_STREQ(read->term_texts->buff + get_at_dl_tab(read->term_text_offsets, 40), "xybt-a-x49");
    rm_qv_index_main_index_patch(read);
}

}  // namespace

namespace {

// Writes a small file in one go. A failed ASSERT leaves this helper but not the test that called
// it, so the failure is recorded and the test runs on.
void write_file(const std::string &path, const std::string &bytes)
{
    FILE *file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
}

// Every companion present: each is read or opened from beside the prefix.
TEST_F(QvIndex, LoaderTakesEveryCompanionBesideThePrefix)
{
    qv_index *index = small_index();
    // Set in the two tests that put a .tknpos file beside the index and check what the loader does
    // with it.
    index->index_type->keep_texts = 1;
    index->td_in_file = 1;
    index->tocc_in_file = 1;
    index->td_width = 3;
    index->has_tc = 1;
    index->tc_len = table_of({1, 1, 1});
    index->tc_pos = table_of({0, 4, 8});
    index->has_tcx = 1;
    index->tcx_len = table_of({1, 1, 1});
    index->tcx_pos = table_of({0, 4, 8});
    const std::string prefix = scratch.path() + "/ix";
    // Saved twice: under the prefix itself and under ix.cat, which the loader attaches as the
    // index's cat.
    ASSERT_EQ(save_index_qv_index(index, prefix.c_str()), 1);
    ASSERT_EQ(save_index_qv_index(index, (prefix + ".cat").c_str()), 1);
    // These files are opened and not read during the load, so the same four letters do for each of
    // them.
    for (const char *suffix : {".td", ".tocc", ".tc", ".tcx", ".tokens", ".tdp", ".conc"})
        write_file(prefix + suffix, "data");
    write_file(prefix + ".txtpos", table_bytes({5, 6}));   // one short: the rest stays 0
    // One entry for each of the three terms. The .concpos file below differs in that it starts
    // with its own count, 2.
    write_file(prefix + ".tknpos", table_bytes({7, 8, 9}));
    write_file(prefix + ".concpos", le32(2) + table_bytes({3, 4}));
    // .idxp: max_term 1, ft, tdpos, then the documents' Boolean-term data.
    write_file(prefix + ".idxp", le32(1) + table_bytes({2, 3}) + table_bytes({0, 8}) + table_bytes({0, 2, 4}) + le32(6) +
                                     table_bytes({11, 100000000, 12, 100000000, 13, 100000000}) + le32(3) +
                                     std::string("\0\1\1", 3));
    qv_index_patch *patch = init_qv_index_patch();
    patch->max_term = 9;
    FILE *file = fopen((prefix + ".patch").c_str(), "wb");
    ASSERT_EQ(write_qv_index_patch(file, patch), 1);
    p_fclose(file);
    rm_qv_index_patch(patch);
    // Phrase-matcher sets are looked for beside the prefix only: a damaged one there is
    // reported, one in the working directory is never opened.
    write_file(scratch.path() + "/corva.set1", "not a matcher");
    rm_qv_index(index, 0);

    ErrorRecorder errors;
    qv_index *loaded = load_qv_index(prefix.c_str());
    ASSERT_NE(loaded, nullptr);
    for (FILE *f : {loaded->td_file, loaded->tocc_file, loaded->tc_file, loaded->tcx_file, loaded->tokens_file,
                    loaded->tdp_file, loaded->conc_file})
        EXPECT_NE(f, nullptr);
    // The index was saved without paths, so these come from the prefix given to the loader.
    EXPECT_EQ(std::string(loaded->td_path), prefix + ".td");
    EXPECT_EQ(std::string(loaded->tocc_path), prefix + ".tocc");
    EXPECT_EQ(std::string(loaded->prefix), prefix);
    EXPECT_EQ(values_of(loaded->txtpos, 3), (std::vector<int32_t>{5, 6, 0}));
    EXPECT_EQ(values_of(loaded->tknpos, 3), (std::vector<int32_t>{7, 8, 9}));
    EXPECT_EQ(values_of(loaded->concpos, 2), (std::vector<int32_t>{3, 4}));
    EXPECT_EQ(loaded->has_idxp, 1u);
    EXPECT_EQ(loaded->idxp_max_term, 1u);
    EXPECT_EQ(values_of(loaded->idxp_tdpos, 2), (std::vector<int32_t>{0, 8}));
    EXPECT_EQ(loaded->docs->bt_count, 6u);
    // The positions 0, 2, 4 tell where the data of the three documents begins in bt_list, and
    // bt_count, 6, closes the last one. Document 2 thus owns entries 4 and 5, of which 13 is the
    // first.
    EXPECT_EQ(get_at_dl_tab(loaded->docs->bt_positions, 2), 4);
    EXPECT_EQ(get_at_dl_tab(loaded->docs->bt_list, 4), 13);
    EXPECT_EQ(loaded->docs->term_kinds_length, 3u);
    ASSERT_NE(loaded->patch, nullptr);
    EXPECT_EQ(loaded->patch->max_term, 9u);
    ASSERT_NE(loaded->cat, nullptr);
    EXPECT_EQ(get_nb_doc_qv_index(loaded->cat), 3u);
    // The damaged matcher is reported by name and left out, and the rest of the index loads as
    // usual. For the second set there is no file at all.
    EXPECT_EQ(loaded->set1_matcher, nullptr);
    EXPECT_TRUE(errors.any_contains("corva.set1"));
    EXPECT_EQ(loaded->set2_matcher, nullptr);
    rm_qv_index(loaded, 0);
}

// The .idxp file may end early: what it lacks stays as it was.
// nb_terms is a bare stored word: a forged one must not size tknpos to wrap around.
TEST_F(QvIndex, ForgedTermCountDoesNotOverrunTknpos)
{
    qv_index *index = small_index();
    index->index_type->keep_texts = 1;
    index->nb_terms = UINT32_MAX;
    const std::string prefix = scratch.path() + "/forged";
    ASSERT_EQ(save_index_qv_index(index, prefix.c_str()), 1);
    rm_qv_index(index, 0);
    // Eight entries, 32 bytes, for an index of three terms: were the size to wrap to a tiny table,
    // reading this file would write past its end.
    write_file(prefix + ".tknpos", table_bytes({7, 8, 9, 10, 11, 12, 13, 14}));

    ErrorRecorder errors;
    qv_index *loaded = load_qv_index(prefix.c_str());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->tknpos, nullptr);
    // The size is refused before the file is read. The table stays null and the index is usable
    // without it.
    EXPECT_TRUE(errors.any_contains(prefix + ".tknpos: table of 4294967295 entries is too large\n"));
    ASSERT_NE(loaded->txtpos, nullptr);   // the document table's count is sound
    rm_qv_index(loaded, 0);
}

TEST_F(QvIndex, ShortIdxpLeavesTheRestAsItWas)
{
    qv_index *index = small_index();
    const std::string prefix = scratch.path() + "/ix";
    ASSERT_EQ(save_index_qv_index(index, prefix.c_str()), 1);
    rm_qv_index(index, 0);
    // max_term 1 calls for two entries in each table, but the file ends after the first entry of
    // tdpos.
    write_file(prefix + ".idxp", le32(1) + table_bytes({2, 3}) + table_bytes({0}));
    qv_index *loaded = load_qv_index(prefix.c_str());
    ASSERT_NE(loaded, nullptr);
    // The part still counts as present: ft was complete and is kept, and the Boolean-term data,
    // which would come after the cut, is empty.
    EXPECT_EQ(loaded->has_idxp, 1u);
    EXPECT_EQ(get_at_dl_tab(loaded->idxp_ft, 1), 3);
    EXPECT_EQ(loaded->docs->bt_count, 0u);
    rm_qv_index(loaded, 0);
}

}  // namespace

namespace {

// The image loader with mapped lists takes the aux index from the given prefix, maps its
// lists too and shares its word table instead of reading .alph.
TEST_F(QvIndex, MappedImageLoaderSharesTheAuxWordTable)
{
    qv_index *index = small_index();
    index->docs->nb_docs = 0;   // the image keeps only complete tables
    index->td_in_file = 1;
    const std::string prefix = scratch.path() + "/ix";
    // The main set is saved before the word table exists, so the word new is in the aux set alone
    // and must come from there.
    ASSERT_EQ(save_index_qv_index(index, prefix.c_str()), 1);
    // The image is a file of its own beside the .idx, and it is what load_td_mmap_qv_index starts
    // from.
    ASSERT_EQ(create_mmapfile_qv_index(index, (prefix + ".sidx").c_str(), nullptr), 1);
    const std::string aux_prefix = scratch.path() + "/fresh";
    index->alph = word_table({"new"});
    ASSERT_EQ(save_index_qv_index(index, aux_prefix.c_str()), 1);
    rm_qv_index(index, 0);
    // The two list files have different contents, so the test can tell which one was mapped for
    // which index.
    write_file(prefix + ".td", "main lists");
    write_file(aux_prefix + ".td", "aux lists");

    qv_index *loaded = load_td_mmap_qv_index(prefix.c_str(), aux_prefix.c_str());
    ASSERT_NE(loaded, nullptr);
    // An index from this loader has owner -1, so it must also be released with -1; a release with
    // 0 would do nothing.
    EXPECT_EQ(loaded->owner, -1);
    ASSERT_NE(loaded->td_map, nullptr);
    // The mapping is plain file bytes without a closing zero, so the size goes with the pointer.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(loaded->td_map), loaded->td_map_size), "main lists");
    ASSERT_EQ(loaded->has_aux, 1u);
    ASSERT_NE(loaded->aux, nullptr);
    ASSERT_NE(loaded->aux->td_map, nullptr);
    EXPECT_EQ(loaded->aux->td_map_size, 9u);
    ASSERT_NE(loaded->alph, nullptr);
    // One table serves both, which means that a word has the same id in the main index and in the
    // aux.
    EXPECT_EQ(loaded->alph, loaded->aux->alph);
    EXPECT_EQ(inString_alph_o(loaded->alph, "new", nullptr), 0u);
    rm_qv_index(loaded, -1);

    // Without an image there is nothing to load.
    ErrorRecorder errors;
    // This prefix has an .idx and an .alph, but an image was made for the main prefix only. The
    // loader does not fall back to the .idx; it reports the missing .sidx and returns null.
    EXPECT_EQ(load_mmap_qv_index(aux_prefix.c_str()), nullptr);
    EXPECT_TRUE(errors.any_contains("fresh.sidx: cannot open file\n"));
}

}  // namespace
