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
#include "qvidx/qv_index/qvidx_kinds.h"
#include "qvstd/d_string.h"
#include "qvstd/file_cookies.h"
#include "qvstd/qv_diag.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/zade_kinds.h"

namespace {

class DiagRecorder {
  public:
    DiagRecorder() : previous_(get_qv_diag_sink())
    {
        text(QV_DIAG_OUTPUT).clear();
        text(QV_DIAG_ERROR).clear();
        text(QV_DIAG_PROGRESS).clear();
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
        kind->count++;
        qv_index *index = build_on_disk_from_collection_o_qv_index(c, dir.at("p").c_str(), kind, 1, 0, nullptr);
        c->slots.rmO(c, 0);
        ASSERT_NE(index, nullptr);
        rm_qv_index(index, 0);
        rm_index_type(kind, 0);
        chunk = init_qv_index_chunk();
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
    EXPECT_NE(plain.find("------------------------------\n[local=0]: ltg=1000000,ft=1,fct=2,tdpos=0\n(td=0,fdt=2):\n"),
              std::string::npos) << plain;
    EXPECT_NE(plain.find("[local=1]: ltg=1000001,ft=2,fct=2,tdpos=6\n"), std::string::npos) << plain;
    EXPECT_NE(plain.find("(td=0,fdt=1):\n(td=1,fdt=1):\n"), std::string::npos) << plain;

    DiagRecorder diag;
    display_qv_index_chunk(nullptr, chunk, 1);
    const std::string with = diag.text(QV_DIAG_OUTPUT);
    EXPECT_NE(with.find("(td=0,fdt=2,toccpos=0,tcpos=0):\n0,2,\n"), std::string::npos) << with;
    EXPECT_NE(with.find("(td=1,fdt=1,toccpos="), std::string::npos) << with;
}

TEST_F(BuildDumps, UnopenableFileAndDamagedLists)
{
    DiagRecorder diag;
    const std::string path = dir.at("no/such/dir/dump.txt");
    display_qv_index_chunk(path.c_str(), chunk, 0);
    EXPECT_EQ(diag.text(QV_DIAG_ERROR), "Unable to open " + path + ".\n");
    EXPECT_EQ(diag.text(QV_DIAG_OUTPUT), "");
    // A list cut short, and a list offset past the bytes, end in "corrupt".
    chunk->length_td = 1;
    display_qv_index_chunk(nullptr, chunk, 1);
    EXPECT_NE(diag.text(QV_DIAG_OUTPUT).find("corrupt\n"), std::string::npos);
}

TEST(BuildDumpsRecords, BlockRecordAndHeap)
{
    qvic_record a, b;
    a.nb_blocks = 2;
    a.global_term_id = 7;
    a.block_id = 1;
    a.chunk_id = 3;
    a.block.chunk_id = 3;
    a.block.terms = {7};
    a.block.ft = {1};
    a.block.fct = {1};
    a.block.tdpos = {0};
    a.block.td = {5, 1};   // document 5, once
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
    display_block_record_heap(heap, 2);
    EXPECT_EQ(diag.text(QV_DIAG_PROGRESS),
              "HEAP: 2 elements.\n0: (TERM=7,CHUNK=3,BLOCK=1)\n1: (TERM=9,CHUNK=0,BLOCK=0)\n");
}

}   // namespace
