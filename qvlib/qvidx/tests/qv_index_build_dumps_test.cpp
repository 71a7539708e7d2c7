// The build's text dumps: a chunk block written by the on-disk build, dumped with and
// without positions; a file that cannot be opened; damaged list bytes; a merge record and
// the heap.
#include "qvidx/qv_index/qv_index_build_dumps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvcl/qvcl_kinds.h"
#include "qvidx/collection_context/collection_o.h"
#include "qvidx/collection_context/latin1_words.h"
#include "qvidx/file_collection/file_collection.h"
#include "qvidx/qv_index/qv_index.h"
#include "qvidx/qv_index/qv_index_build_disk.h"
#include "qvidx/qv_index/qv_index_chunk.h"
#include "qvidx/qv_index/qv_index_merge_blocks.h"
#include "qvidx/qv_index/qv_index_partial_container.h"
#include "qvidx/qv_index/qvidx_kinds.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvstd/qv_diag.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvzp/vbyte.h"
#include "zade/zade_kinds.h"

namespace {

// Runs the text dumps of index chunks, merge block records and a partial container, and compares
// the printed text with hand-worked values. Output reaches the tests in two ways: a dump given a
// path writes to that file, and one given a null path goes to the diagnostic sink, which
// DiagRecorder redirects into static strings. The fixture reads its chunk back from a real on-disk
// build. The other tests assemble chunks and records byte by byte through the helpers here, so
// each expected offset follows from the lengths of the encoded numbers.
class DiagRecorder {
  public:
    DiagRecorder() : previous_(get_qv_diag_sink())
    {
        // The strings are static and outlive each recorder, so text left by an earlier test has to
        // be cleared here.
        text(QV_DIAG_OUTPUT).clear();
        text(QV_DIAG_ERROR).clear();
        text(QV_DIAG_PROGRESS).clear();
        // The sink is a plain function pointer, so the lambda can capture nothing; that is why the
        // text lives in static storage and not in a member. The kind test also keeps the index
        // inside the array.
        set_qv_diag_sink([](uint32_t kind, const char *t, size_t length) {
            if (kind <= QV_DIAG_OUTPUT)
                text(kind).append(t, length);
        });
    }
    ~DiagRecorder() { set_qv_diag_sink(previous_); }
    static std::string &text(uint32_t kind)
    {
        static std::string all[4];
        return all[kind];
    }

  private:
    qv_diag_sink previous_;
};

// Block 0 of chunk 0 of an on-disk build of two small documents, read back.
class BuildDumps : public testing::Test {
  protected:
    void SetUp() override
    {
        register_zade_kinds();
        register_qvtkzo_kinds();
        register_qvcl_kinds();
        register_qvidx_kinds();
        const std::string a = dir.write("a", "apple pear apple"), b = dir.write("b", "pear");
        const char *paths[] = {a.c_str(), b.c_str(), nullptr};
        tokenizer_o *tk = init_latin1_word_tokenizer_o(1);
        collection_o *c = local_files_to_collection_o(paths, tk);
        index_type *kind = init_index_type();
        // This count is the test's own use of the kind, given back by rm_index_type below after
        // the index has been released.
        kind->count++;
        qv_index *index = build_on_disk_from_collection_o_qv_index(c, dir.at("p").c_str(), kind, 1, 0, nullptr);
        c->slots.rmO(c, 0);
        ASSERT_NE(index, nullptr);
        rm_qv_index(index, 0);
        rm_index_type(kind, 0);
        chunk = init_qv_index_chunk();
        // The chunk's block file is still on disk after the build has returned and its index has
        // been released, so the block can be read on its own.
        FILE *f = fopen(dir.at("p.chunk.0.block.0").c_str(), "rb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(read_qv_index_chunk_buff(chunk, f), 1);
        p_fclose(f);
    }
    void TearDown() override { free_qv_index_chunk(chunk); }
    qv_test::ScratchDir dir;
    qv_index_chunk *chunk = nullptr;
};

const char kHead[] = "INDEX CHUNK: 0.\nnb_tokens: 0.\nnb_terms : 2.\nnb_word_blocks : 0.\n";

TEST_F(BuildDumps, ChunkWithAndWithoutPositions)
{
    const std::string path = dir.at("dump.txt");
    display_qv_index_chunk(path.c_str(), chunk, 0);
    const std::string plain = qv_test::bytes_of_file(path);
    EXPECT_TRUE(plain.starts_with(kHead)) << plain;
    // Apple occurs twice, in document 0 only: one document (ft=1), two occurrences (fct=2).
    EXPECT_NE(plain.find("------------------------------\n[local=0]: ltg=1000000,ft=1,fct=2,tdpos=0\n(td=0,fdt=2):\n"),
              std::string::npos) << plain;
    // Pear's list starts at byte 6 because apple's single posting takes one byte for the document,
    // one for the count and four for the offset of its positions.
    EXPECT_NE(plain.find("[local=1]: ltg=1000001,ft=2,fct=2,tdpos=6\n"), std::string::npos) << plain;
    EXPECT_NE(plain.find("(td=0,fdt=1):\n(td=1,fdt=1):\n"), std::string::npos) << plain;

    DiagRecorder diag;
    display_qv_index_chunk(nullptr, chunk, 1);
    const std::string with = diag.text(QV_DIAG_OUTPUT);
    // In "apple pear apple" the word apple stands at places 0 and 2, counted from zero.
    EXPECT_NE(with.find("(td=0,fdt=2,toccpos=0,tcpos=0):\n0,2,\n"), std::string::npos) << with;
    EXPECT_NE(with.find("(td=1,fdt=1,toccpos="), std::string::npos) << with;
}

TEST_F(BuildDumps, UnopenableFileAndDamagedLists)
{
    DiagRecorder diag;
    const std::string path = dir.at("no/such/dir/dump.txt");
    display_qv_index_chunk(path.c_str(), chunk, 0);
    // When the path cannot be opened the dump reports an error and stops; it does not fall back to
    // the diagnostic output.
    EXPECT_EQ(diag.text(QV_DIAG_ERROR), "Unable to open " + path + ".\n");
    EXPECT_EQ(diag.text(QV_DIAG_OUTPUT), "");
    // A list cut short, and a list offset past the bytes, end in "corrupt".
    chunk->length_td = 1;
    // With one byte left, apple's six-byte posting breaks off after its document number, and
    // pear's list offset of 6 lies past the end.
    display_qv_index_chunk(nullptr, chunk, 1);
    EXPECT_NE(diag.text(QV_DIAG_OUTPUT).find("corrupt\n"), std::string::npos);
}

// A loaded block as the merge's block record holds it, from plain tables.
struct block_tables {
    // The width is the count of numbers in a posting: 2 is document and count, 3 adds the offset
    // of the positions in tocc, and 4 adds an offset into tc.
    int32_t chunk_id = 0, td_width = 2;
    std::vector<int32_t> terms, ft, fct, tdpos, tocc_size;
    std::vector<unsigned char> td, tocc;
};

void put_table(dl_tab *t, const std::vector<int32_t> &values)
{
    for (size_t i = 0; i < values.size(); i++)
        set_at_dl_tab(t, static_cast<uint32_t>(i), values[i]);
}

void put_bytes(d_string *s, const std::vector<unsigned char> &bytes)
{
    // The length is passed explicitly because the encoded bytes may include zeros, as the
    // four-byte offsets do.
    memcpy_d_string(s, reinterpret_cast<const char *>(bytes.data()), static_cast<uint32_t>(bytes.size()));
}

// Replaces the record's block (owned by the record; freed by free_block).
void set_block_tables(qvic_record *r, const block_tables &b)
{
    // The record's former block goes first, so a record can be refilled, as the partial container
    // test does with its second block.
    rm_qv_index_chunk(r->block);
    qv_index_chunk *c = init_qv_index_chunk();
    ASSERT_NE(c, nullptr);
    c->chunk_id = b.chunk_id;
    c->td_width = b.td_width;
    // The term count comes from terms alone, so the other per-term lists must have the same
    // length.
    c->nb_terms = static_cast<int32_t>(b.terms.size());
    put_table(c->global_terms, b.terms);
    put_table(c->ft, b.ft);
    put_table(c->fct, b.fct);
    put_table(c->tdpos, b.tdpos);
    put_table(c->tocc_size, b.tocc_size);
    put_bytes(c->td, b.td);
    c->length_td = static_cast<int32_t>(b.td.size());
    put_bytes(c->tocc, b.tocc);
    c->length_tocc = static_cast<int32_t>(b.tocc.size());
    r->block = c;
}

void free_block(qvic_record *r)
{
    rm_qv_index_chunk(r->block);
    r->block = nullptr;
}

TEST(BuildDumpsRecords, BlockRecordAndHeap)
{
    qvic_record a, b;
    a.nb_blocks = 2;
    a.global_term_id = 7;
    a.block_id = 1;
    a.chunk_id = 3;
    block_tables tables;
    tables.chunk_id = 3;
    tables.terms = {7};
    tables.ft = {1};
    tables.fct = {1};
    tables.tdpos = {0};
    tables.td = {5, 1};   // document 5, once
    set_block_tables(&a, tables);
    b.global_term_id = 9;
    DiagRecorder diag;
    display_block_record(&a);
    EXPECT_EQ(diag.text(QV_DIAG_OUTPUT),
              "BLOCK_RECORD: 1 FOR CHUNK 3:\n\nnb_blocks:      2.\nglobal_term_id: 7.\nchunk_term_id:  0.\n"
              "current_term_pos: 0.\nblock_id:       1.\nchunk_id:       3.\n\nTHE MAIN INFO:\n"
              "INDEX CHUNK: 3.\nnb_tokens: 0.\nnb_terms : 1.\nnb_word_blocks : 0.\nlength_td: 2.\n"
              "length_tocc: 0.\nlength_tc: 0.\n------------------------------\n"
              "[local=0]: ltg=7,ft=1,fct=1,tdpos=0\n(td=5,fdt=1):\n");
    const qvic_record *heap[] = {&a, &b};
    // The heap line prints just the term, chunk and block ids, so b needs no block. It goes to the
    // progress text, while the record dump goes to the output text.
    display_block_record_heap(heap, 2);
    EXPECT_EQ(diag.text(QV_DIAG_PROGRESS),
              "HEAP: 2 elements.\n0: (TERM=7,CHUNK=3,BLOCK=1)\n1: (TERM=9,CHUNK=0,BLOCK=0)\n");
    free_block(&a);
}

TEST_F(BuildDumps, CountsBeyondTheTablesAreNotRead)
{
    // Tables of two entries under counts that claim more.
    dl_tab *small = init_dl_tab(2);
    // Both real offsets are kept, so the two terms still have readable lists and only the counts
    // are wrong.
    for (uint32_t k = 0; k < 2; k++)
        set_at_dl_tab(small, k, get_at_dl_tab(chunk->tdpos, k));
    free_dl_tab(chunk->tdpos);
    // The chunk owns the replacement from here, and TearDown frees it along with the chunk.
    chunk->tdpos = small;
    chunk->nb_terms = 1000;
    chunk->length_td = 1 << 20;    // more bytes than td holds
    DiagRecorder diag;
    display_qv_index_chunk(nullptr, chunk, 1);
    const std::string text = diag.text(QV_DIAG_OUTPUT);
    EXPECT_NE(text.find("[local=1]"), std::string::npos) << text;
    // The dump stops at the end of the two-entry table, although nb_terms claims 1000.
    EXPECT_EQ(text.find("[local=2]"), std::string::npos) << text;
}

void put_le32(std::vector<unsigned char> *out, uint32_t v)
{
    // Low byte first, and always four bytes: 258 becomes 2, 1, 0, 0.
    for (int k = 0; k < 4; k++)
        out->push_back(static_cast<unsigned char>(v >> (8 * k)));
}

void put_vbyte(std::vector<unsigned char> *out, uint32_t v)
{
    unsigned char code[8];
    // The encoder fills the buffer and returns the number of bytes used, which marks the end of
    // the range to append.
    out->insert(out->end(), code, code + compress_one_long_alpha_byte_32(code, v));
}

// A chunk of one term with four-value postings: its tc records are one group per occurrence.
TEST(BuildDumpsRecords, TcGroupsOfAFourValueChunk)
{
    qv_index_chunk *c = init_qv_index_chunk();
    ASSERT_NE(c, nullptr);
    c->nb_terms = 1;
    set_at_dl_tab(c->global_terms, 0, 5);
    set_at_dl_tab(c->ft, 0, 1);
    set_at_dl_tab(c->fct, 0, 2);
    set_at_dl_tab(c->tdpos, 0, 0);
    c->td_width = 4;
    std::vector<unsigned char> td, tocc;
    put_vbyte(&td, 3);
    put_vbyte(&td, 2);
    put_le32(&td, 0);
    put_le32(&td, 0);
    // Positions are stored as differences: 4 then 2 stands for places 4 and 6, which the dump
    // prints as "4,6,".
    put_vbyte(&tocc, 4);
    put_vbyte(&tocc, 2);
    memcat_d_string(c->td, reinterpret_cast<const char *>(td.data()), td.size());
    memcat_d_string(c->tocc, reinterpret_cast<const char *>(tocc.data()), tocc.size());
    c->length_td = static_cast<int32_t>(td.size());
    c->length_tocc = static_cast<int32_t>(tocc.size());
    const int32_t tc[] = {3, 1, 5, 4, 2, 8, 5};   // length, place of the term, window
    for (int32_t k = 0; k < 7; k++)
        set_at_dl_tab(c->tc, static_cast<uint32_t>(k), tc[k]);
    c->length_tc = 7;
    DiagRecorder diag;
    display_qv_index_chunk(nullptr, c, 1);
    // The count of 2 calls for two tc records. Each starts with its own length, which includes
    // that first value: 3 covers "3,1,5" and 4 covers "4,2,8,5", seven values in all.
    EXPECT_NE(diag.text(QV_DIAG_OUTPUT).find("(td=3,fdt=2,toccpos=0,tcpos=0):\n4,6,\n3,1,5, 4,2,8,5,\n"),
              std::string::npos)
        << diag.text(QV_DIAG_OUTPUT);
    diag.text(QV_DIAG_OUTPUT).clear();
    display_qv_index_chunk(nullptr, c, 0);   // without positions: no groups
    EXPECT_TRUE(diag.text(QV_DIAG_OUTPUT).ends_with("[local=0]: ltg=5,ft=1,fct=2,tdpos=0\n(td=3,fdt=2):\n"));
    diag.text(QV_DIAG_OUTPUT).clear();
    // The second record starts at index 3, so a length of 100 would end at 103, past the 7 values.
    // The first record is still printed before the dump gives up.
    set_at_dl_tab(c->tc, 3, 100);   // the second record runs past the values
    display_qv_index_chunk(nullptr, c, 1);
    EXPECT_NE(diag.text(QV_DIAG_OUTPUT).find("\n3,1,5,corrupt\n"), std::string::npos) << diag.text(QV_DIAG_OUTPUT);
    free_qv_index_chunk(c);
}

// One term's part of a block with positions, as the merge's block record holds it.
void set_block(qvic_record *r, std::vector<int32_t> terms, std::vector<int32_t> ft, std::vector<int32_t> fct,
               const std::vector<std::vector<std::pair<uint32_t, std::vector<uint32_t>>>> &lists)
{
    block_tables b;
    b.terms = std::move(terms);
    b.ft = std::move(ft);
    b.fct = std::move(fct);
    b.td_width = 3;
    for (const auto &list : lists) {
        // A term's list starts at the byte where the previous term's list ended.
        b.tdpos.push_back(static_cast<int32_t>(b.td.size()));
        const size_t tocc_before = b.tocc.size();
        uint32_t doc = 0;
        for (const auto &[d, positions] : list) {
            // Documents are stored as differences within one term's list, so they must ascend: 1
            // and 3 become 1 and 2. The base returns to 0 for the next term.
            put_vbyte(&b.td, d - doc);
            doc = d;
            put_vbyte(&b.td, static_cast<uint32_t>(positions.size()));
            // This offset counts from the start of the block's tocc, not from the term's own part,
            // and is taken before the posting's positions are appended.
            put_le32(&b.td, static_cast<uint32_t>(b.tocc.size()));
            uint32_t last = 0;
            for (uint32_t p : positions) {
                // Positions restart from 0 in each posting, so 5 and 9 become 5 and 4.
                put_vbyte(&b.tocc, p - last);
                last = p;
            }
        }
        b.tocc_size.push_back(static_cast<int32_t>(b.tocc.size() - tocc_before));
    }
    set_block_tables(r, b);
}

TEST(BuildDumpsRecords, PartialContainerShowsThePendingTermsOnly)
{
    qv_test::ScratchDir dir;
    qv_index *index = init_qv_index();
    ASSERT_NE(index, nullptr);
    index->ft = init_dl_tab(4);
    index->cf = init_dl_tab(4);
    index->tdpos = init_dl_tab(4);
    index->lastdoc = init_dl_tab(4);
    {
        // The inner scope destroys the container before the index it was given is released.
        partial_container pc;
        ASSERT_EQ(init_partial_container(&pc, dir.at("p").c_str(), index, 1 << 20), 1);
        qvic_record r;
        set_block(&r, {4, 7}, {2, 1}, {3, 1}, {{{1, {5, 9}}, {3, {7}}}, {{2, {2}}}});
        for (int32_t t = 0; t < 2; t++) {
            // The record names the term twice, by its place in the block and by its global id, and
            // the two must agree.
            r.chunk_term_id = t;
            r.global_term_id = get_at_dl_tab(r.block->global_terms, static_cast<uint32_t>(t));
            ASSERT_EQ(add_pterm_partial_container(&pc, &r, 1, "block"), 1);
            // With a last argument of 0 both terms stay pending, as the expected text shows; the
            // later call with 1 writes them out.
            flushes_partial_container(&pc, 1, 0);
        }
        // Here a posting takes three bytes, one per number, instead of the block's six, so term 7
        // starts at byte 6 after two postings. The four position bytes are 5, 4, 7 and 2.
        const char kTwo[] = "nb_terms not yet flushed: 2\nlast_term: 7\nsize_tocc: 4\n"
                            "[term l=0,g=4]: (ft=2,fct=3) tdpos=0,mem_tdpos=0\n"
                            "(td=1,fdt=2,toccpos=0):\n5,9,\n(td=3,fdt=1,toccpos=2):\n7,\n"
                            "[term l=1,g=7]: (ft=1,fct=1) tdpos=6,mem_tdpos=6\n(td=2,fdt=1,toccpos=3):\n2,\n";
        const std::string path = dir.at("pc.txt");
        display_partial_container(path.c_str(), &pc, 1);
        EXPECT_EQ(qv_test::bytes_of_file(path), kTwo);
        // After a flush only the terms started since count; offsets in P.td stay absolute.
        flushes_partial_container(&pc, 1, 1);
        set_block(&r, {9}, {1}, {2}, {{{0, {1, 4}}}});
        // The loop left this at 1, but the new block holds a single term, at place 0.
        r.chunk_term_id = 0;
        r.global_term_id = 9;
        ASSERT_EQ(add_pterm_partial_container(&pc, &r, 1, "block"), 1);
        DiagRecorder diag;
        display_partial_container(nullptr, &pc, 1);
        // Three flushed postings of three bytes put the new term at byte 9 of the whole list,
        // while its place in memory starts again at 0. Its positions follow the four bytes already
        // written, hence toccpos=4.
        EXPECT_EQ(diag.text(QV_DIAG_OUTPUT), "nb_terms not yet flushed: 1\nlast_term: 9\nsize_tocc: 2\n"
                                             "[term l=0,g=9]: (ft=1,fct=2) tdpos=9,mem_tdpos=0\n"
                                             "(td=0,fdt=2,toccpos=4):\n1,4,\n");
        const std::string bad = dir.at("no/such/dir/pc.txt");
        display_partial_container(bad.c_str(), &pc, 1);
        EXPECT_EQ(diag.text(QV_DIAG_ERROR), "Unable to open " + bad + ".\n");
        FILE *full = fopen("/dev/full", "w");
        ASSERT_NE(full, nullptr);
        // Writes to /dev/full fail for lack of space, but stdio may hold so short a text in its
        // buffer. A result of 0 shows that the failure is noticed before fclose.
        EXPECT_EQ(write_partial_container_dump(full, &pc, 1), 0);
        fclose(full);
        EXPECT_EQ(place_partial_container(&pc), 1);
        free_block(&r);
    }
    rm_qv_index(index, 0);
}

}   // namespace
