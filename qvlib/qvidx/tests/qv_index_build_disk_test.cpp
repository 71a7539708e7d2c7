// The first stage of the on-disk build: exact chunk, block, global and corpus-statistics
// bytes on small collections, several chunks and blocks under lowered limits, the readers
// of the chunk files on damaged input, and the sort and bit-vector helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "qvidx/collection_context/collection_o.h"
#include "qvidx/collection_context/document_o.h"
#include "qvidx/collection_context/index_token.h"
#include "qvidx/qv_index/alph_i_protocol.h"
#include "qvidx/qv_index/qv_doc_table.h"
#include "qvidx/qv_index/qv_index.h"
#include "qvidx/qv_index/qv_index_build_disk.h"
#include "qvidx/qv_index/qv_index_chunk.h"
#include "qvidx/qv_index/qv_index_compound_buff.h"
#include "qvidx/qv_index/qv_index_corpus_stat.h"
#include "qvidx/qv_index/qv_index_fsearch_query.h"
#include "qvidx/qv_index/qv_index_query_engine.h"
#include "qvidx/qv_index/qv_index_query_result.h"
#include "qvidx/qv_index/qv_index_doc_statistics.h"
#include "qvidx/qv_index/qv_td_list.h"
#include "qvidx/qv_index/qvidx_kinds.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvmemd/mem.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/bytetkzo.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"

using qv_test::le32;

namespace {

// Documents of words (a word starting "xybt" is a Boolean term), positions 0, 1, 2...
struct word_collection {
    // The slot functions share two cursors, doc and word, so one collection can serve only one
    // walk at a time.
    std::vector<std::vector<std::string>> docs;
    size_t doc = 0;    // 1 + the document shown
    size_t word = 0;   // next word of it
    document_o document{};
    collection_o collection{};

    explicit word_collection(std::vector<std::vector<std::string>> d) : docs(std::move(d))
    {
        // Both objects point back at this struct, since the slots are plain functions without
        // captures. A copied or moved word_collection would keep pointing at the old one, so it
        // has to stay where it was constructed.
        collection.object = this;
        collection.slots = {.initDocument_o = [](collection_o *c) { return &of(c)->document; },
                            .firstDoc = [](collection_o *c, document_o *d) {
                                // Rewinding before the shared step lets the same collection be
                                // walked again from its first document.
                                of(c)->doc = 0;
                                return next(c, d);
                            },
                            .nextDoc = next};
        document.count = 1;
        document.object = this;
        // Only the first-token slot resets word. A document has to be started through it, or
        // reading would go on from where the previous document stopped.
        document.slots.first_chunk_token = [](document_o *d, index_token *t, alph_o *) {
            of(d)->word = 0;
            return token_at(d, t);
        };
        document.slots.next_chunk_token = [](document_o *d, index_token *t, alph_o *) { return token_at(d, t); };
        // doc is already 1 for the first document, so the external ids run 100, 101 and so on,
        // which keeps them distinct from the internal numbers 0, 1.
        document.slots.getExternDocId = [](document_o *d) { return static_cast<int32_t>(99 + of(d)->doc); };
    }
    static word_collection *of(collection_o *c) { return static_cast<word_collection *>(c->object); }
    static word_collection *of(document_o *d) { return static_cast<word_collection *>(d->object); }
    static document_o *next(collection_o *c, document_o *d)
    {
        word_collection *w = of(c);
        // At the end doc is left alone, so further calls go on returning null. A collection
        // without documents ends on the first call.
        if (w->doc >= w->docs.size())
            return nullptr;
        w->doc++;
        return d;
    }
    static index_token *token_at(document_o *d, index_token *t)
    {
        // Reads the document that next() selected. next() must have succeeded first, because doc -
        // 1 would wrap around while doc is still 0.
        word_collection *w = of(d);
        const auto &words = w->docs[w->doc - 1];
        if (w->word >= words.size())
            return nullptr;
        const std::string &text = words[w->word];
        strcpy_d_string(t->text, text.c_str());
        t->length = static_cast<int32_t>(text.size());
        // The position is the word's index within its document, counted from 0 again for each
        // document. These numbers come back in the expected occurrence bytes.
        t->word_start = t->word_end = static_cast<int32_t>(w->word);
        // rfind with start 0 can match only at the beginning, so this is a prefix test and "xybt"
        // later in a word does not count.
        t->is_boolean = text.rfind("xybt", 0) == 0 ? 1 : 0;
        w->word++;
        return t;
    }
};

// Each test gets its own scratch directory and a fresh index_type, so a test may change the kind's
// settings or leave files behind without touching the next one. The build limits are not part of
// the fixture object and need resetting by hand.
class IndexBuildDiskTest : public testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        // Registration is done once for the suite, ahead of the tests that load saved kinds and
        // tokenizers back.
        ASSERT_EQ(register_qvidx_kinds(), 1);
        ASSERT_EQ(register_qvtkzo_kinds(), 1);   // the tokenizer file's kinds
    }
    void SetUp() override { kind = init_index_type(); }
    void TearDown() override
    {
        rm_index_type(kind, 0);
        // The limits outlive the test that lowered them. Without this reset, later tests that
        // expect a single chunk and block would be cut differently.
        set_qv_index_build_limits({0, 0});
    }
    std::string prefix() const { return dir.at("ix"); }
    std::string file(const std::string &suffix) const { return qv_test::bytes_of_file(prefix() + suffix); }
    // Runs only the first stage, with no alphabet supplied, so word numbers are handed out afresh
    // from 1000000 in order of first appearance.
    int build(word_collection &c, int positions)
    {
        return build_chunks_from_collection_o(prefix().c_str(), &c.collection, kind, positions, 0, nullptr);
    }

    qv_test::ScratchDir dir;
    index_type *kind = nullptr;
};

std::string words32(std::initializer_list<int32_t> values)
{
    // Each value becomes four little-endian bytes whatever the host order is, so words32({1, 2})
    // is the eight bytes 1 0 0 0 2 0 0 0.
    std::string s;
    for (int32_t v : values)
        s += le32(v);
    return s;
}

std::string raw(std::initializer_list<int> bytes)
{
    // Appending byte by byte keeps zero bytes, which a conversion from a C string literal would
    // cut off.
    std::string s;
    for (int b : bytes)
        s += static_cast<char>(b);
    return s;
}

}  // namespace

// Compares whole files with hand-made bytes. Without positions a posting is two bytes, document
// gap and count: a has one posting, b two, c one. That gives td offsets 0, 2, 6 and a length of 8.
TEST_F(IndexBuildDiskTest, TwoNumberPostingsGiveTheExactBlockGlobalAndStatisticsBytes)
{
    word_collection c({{"a", "b", "a"}, {"b", "c"}});
    ASSERT_EQ(build(c, 0), 1);
    // a: doc 0 twice; b: doc 0, then doc 1 (gap 1); c: doc 1 (absolute).
    const std::string block = words32({2039893, 0, 0, 3, 1000000, 1000001, 1000002, 1, 2, 1, 0, 0, 0, 0, 2, 6, 2, 8}) +
                              raw({0, 2, 0, 1, 1, 1, 1, 1}) + words32({0, 0, 0, 0});
    EXPECT_EQ(file(".chunk.0.block.0"), block);
    EXPECT_EQ(file(".chunk.0.global"), words32({2039893, 3, 1000000, 1000001, 1000002, 0}));
    // The statistics cover word numbers 0 .. N - 1, below the table's offset: zeros.
    EXPECT_EQ(file(".cstat"), words32({2309839, 3, 0, 0, 0, 2, 0, 1}));
    EXPECT_FALSE(qv_test::exists(prefix() + ".chunk.1.global"));

    qv_index_docs *docs = load_idocs(prefix().c_str());
    ASSERT_NE(docs, nullptr);
    EXPECT_EQ(docs->nb_docs, 2u);
    // The lengths count tokens, not distinct words: the repeated a makes document 0 three long.
    EXPECT_EQ(get_at_dl_tab(docs->doc_lengths, 0), 3);
    EXPECT_EQ(get_at_dl_tab(docs->doc_lengths, 1), 2);
    EXPECT_EQ(get_internal_id_qv_index_docs(100, docs), 0u);
    EXPECT_EQ(get_internal_id_qv_index_docs(101, docs), 1u);
    EXPECT_EQ(docs->disabled_length, 2u);
    rm_qv_index_docs(docs, 0);
    alph_o *alph = load_index_alph(prefix().c_str());
    ASSERT_NE(alph, nullptr);
    // Takes a reference for the test, which the rm_alph_o below gives back.
    add_count_alph_o(alph);
    rm_alph_o(alph, 0);
    index_type *kind_back = load_index_type(prefix().c_str());
    EXPECT_NE(kind_back, nullptr);
    rm_index_type(kind_back, 0);
}

// With positions a posting grows to six bytes, one for the gap, one for the count and four for
// toccpos, so the td offsets become 0, 6, 18 and the length 24. In tocc, a's positions 0 and 2 are
// stored as 0, 2. The bytes 1, 0, 1 follow for b in document 0, b in document 1 and c in document
// 1.
TEST_F(IndexBuildDiskTest, PositionsAddToccposAndTheOccurrenceBytes)
{
    word_collection c({{"a", "b", "a"}, {"b", "c"}});
    ASSERT_EQ(build(c, 1), 1);
    // Postings: gap, fdt, toccpos (chunk-wide offset into tocc); tocc: first position, then
    // differences.
    const std::string td = raw({0, 2}) + le32(0) + raw({0, 1}) + le32(2) + raw({1, 1}) + le32(3) + raw({1, 1}) + le32(4);
    const std::string block = words32({2039893, 0, 0, 3, 1000000, 1000001, 1000002, 1, 2, 1, 2, 2, 1, 0, 6, 18, 3, 24}) +
                              td + words32({5, 2, 2, 1}) + raw({0, 2, 1, 0, 1}) + words32({0, 0, 0});
    EXPECT_EQ(file(".chunk.0.block.0"), block);
    EXPECT_EQ(file(".cstat"), words32({2309839, 3, 0, 0, 0, 3, 1, 0, 0, 0, 1}));
}

// The token limit of 3 closes a chunk at a document's end: document 0 fills one alone, documents 1
// and 2 have 2 + 1 tokens, and document 3 fills the last. By the estimate explained in the next
// test, one term already comes to 152 + 10 = 162, over the 160 allowed, so each block holds a
// single term.
TEST_F(IndexBuildDiskTest, LoweredLimitsMakeSeveralChunksAndBlocksWithAbsoluteFirstPostings)
{
    set_qv_index_build_limits({3, 160});   // a chunk per document, a block per term
    word_collection c({{"a", "b", "a"}, {"b", "c"}, {"c"}, {"a", "c", "d"}});
    ASSERT_EQ(build(c, 0), 1);
    // Chunks: {doc 0} 3 tokens, {docs 1, 2} 3 tokens, {doc 3} 3 tokens; no trailing empty one.
    qv_index_corpus_stat *stat = load_qv_index_corpus_stat(prefix().c_str());
    ASSERT_NE(stat, nullptr);
    EXPECT_EQ(stat->nb_chunks, 3);
    EXPECT_EQ(stat->nb_words, 4);
    rm_qv_index_corpus_stat(stat);
    EXPECT_FALSE(qv_test::exists(prefix() + ".chunk.3.global"));

    qv_index_chunk *global = load_qv_index_chunk_global(prefix().c_str(), 2);
    ASSERT_NE(global, nullptr);
    EXPECT_EQ(global->nb_terms, 3);
    // This is the number of the last block, not a count: three blocks, 0 to 2, give 2.
    EXPECT_EQ(global->nb_word_blocks, 2);
    rm_qv_index_chunk(global);
    // Chunk 2 holds document 3 alone: each term's first posting is the absolute number 3.
    const std::vector<int32_t> words = {1000000, 1000002, 1000003};
    // b does not occur in document 3, so 1000001 is missing from this chunk's terms.
    for (int32_t b = 0; b < 3; b++) {
        qv_index_chunk *chunk = init_qv_index_chunk();
        FILE *f = fopen((prefix() + ".chunk.2.block." + std::to_string(b)).c_str(), "rb");
        ASSERT_NE(f, nullptr) << b;
        ASSERT_EQ(read_qv_index_chunk_buff(chunk, f), 1);
        fclose(f);
        EXPECT_EQ(chunk->nb_terms, 1);
        EXPECT_EQ(get_at_dl_tab(chunk->global_terms, 0), words[b]);
        EXPECT_EQ(chunk->length_td, 2);
        // The length is passed explicitly because td holds raw bytes, not a terminated string.
        // Here they read document 3, count 1.
        EXPECT_EQ(std::string(chunk->td->buff, 2), raw({3, 1}));
        free_qv_index_chunk(chunk);
    }
    EXPECT_FALSE(qv_test::exists(prefix() + ".chunk.2.block.3"));
}

// Reads the blocks back in order and joins their term lists. The result must equal the global
// file's list, which shows that no term is lost, repeated or moved at a cut.
TEST_F(IndexBuildDiskTest, BlocksCutAtTheSizeEstimateAndKeepEveryTermOnce)
{
    // Sizes are 2 bytes a term: estimate 152 + 10 per term; a block of 175 takes two terms
    // (172 stays below, 182 reaches it with the third... the third closes the block).
    set_qv_index_build_limits({0, 175});
    word_collection c({{"a", "b", "c", "d", "e", "f", "g"}});
    ASSERT_EQ(build(c, 0), 1);
    std::vector<int32_t> seen;
    qv_index_chunk *global = load_qv_index_chunk_global(prefix().c_str(), 0);
    ASSERT_NE(global, nullptr);
    // Holds the last block number, hence the inclusive loop below.
    const int32_t last = global->nb_word_blocks;
    EXPECT_EQ(last, 2);   // 3 + 3 + 1 terms
    for (int32_t b = 0; b <= last; b++) {
        qv_index_chunk *chunk = init_qv_index_chunk();
        FILE *f = fopen((prefix() + ".chunk.0.block." + std::to_string(b)).c_str(), "rb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(read_qv_index_chunk_buff(chunk, f), 1);
        fclose(f);
        EXPECT_EQ(chunk->nb_terms, b < 2 ? 3 : 1);
        EXPECT_EQ(get_at_dl_tab(chunk->tdpos, 0), 0);   // rebased to the block
        for (int32_t i = 0; i < chunk->nb_terms; i++)
            seen.push_back(get_at_dl_tab(chunk->global_terms, i));
        free_qv_index_chunk(chunk);
    }
    ASSERT_EQ(seen.size(), 7u);
    for (int32_t i = 0; i < 7; i++)
        EXPECT_EQ(seen[i], get_at_dl_tab(global->global_terms, i));
    rm_qv_index_chunk(global);
}

// An empty collection still leaves a complete set of files, so a reader finds one chunk with no
// terms. A document without tokens still uses up a document number.
TEST_F(IndexBuildDiskTest, AnEmptyCollectionWritesOneEmptyChunkAndADocumentWithoutTokensOnlyItsMarker)
{
    word_collection empty({});
    ASSERT_EQ(build(empty, 0), 1);
    EXPECT_EQ(file(".chunk.0.global"), words32({2039893, 0, 0}));
    EXPECT_EQ(file(".chunk.0.block.0"), words32({2039893, 0, 0, 0, 2, 0, 0, 0, 0, 0}));
    // Zero words and one chunk: the chunk count is 1 even though nothing was indexed.
    EXPECT_EQ(file(".cstat"), words32({2309839, 0, 2, 0, 1}));

    // The second build reuses the prefix and replaces the first one's files. Document 0 is empty,
    // so the posting of a starts with document number 1, giving the bytes 1, 1.
    word_collection quiet({{}, {"a"}});
    ASSERT_EQ(build(quiet, 0), 1);
    EXPECT_EQ(file(".chunk.0.block.0"), words32({2039893, 0, 0, 1, 1000000, 1, 0, 0, 2, 2}) + raw({1, 1}) +
                                            words32({0, 0, 0, 0}));
}

// The build owns the reference it is handed even when it fails before doing any work. A caller
// must not release that one again after a refusal.
TEST_F(IndexBuildDiskTest, ABuildRefusedAtOnceStillReleasesTheAlphabetItWasGiven)
{
    alph_o *alph = alph_i_to_alph_o(init_alph_i(100, 0));
    ASSERT_NE(alph, nullptr);
    add_count_alph_o(alph);
    add_count_alph_o(alph);   // the caller keeps one reference, the build takes the other
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(build_chunks_from_collection_o(prefix().c_str(), nullptr, kind, 0, 0, alph), 0);
    EXPECT_TRUE(errors.any_contains("No collection to build from.\n"));
    // Two references went in and one was released, so the caller's own is left for rm_alph_o to
    // drop.
    EXPECT_EQ(alph->count, 1u);
    rm_alph_o(alph, 0);
}

// The Boolean mark set on the token must reach the document table. Boolean words take numbers from
// the same sequence as others, so xybt-a is 1000000 and w is 1000001.
TEST_F(IndexBuildDiskTest, BooleanTermsAreMarkedAndRunPerDocument)
{
    word_collection c({{"xybt-a", "w"}, {"w"}});
    ASSERT_EQ(build(c, 0), 1);
    qv_index_docs *docs = load_idocs(prefix().c_str());
    ASSERT_NE(docs, nullptr);
    EXPECT_EQ(is_a_bool_term_qv_index_docs(1000000, docs), 1);
    EXPECT_EQ(is_a_bool_term_qv_index_docs(1000001, docs), 0);
    dl_tab *run = init_dl_tab(4);
    // The return value is the length of the document's run. Only that many entries of run are
    // meaningful, so the call for document 1, which returns 0, is checked by its length alone.
    EXPECT_EQ(get_bt_qv_index_docs(run, 0, docs), 1u);
    EXPECT_EQ(get_at_dl_tab(run, 0), 1000000);
    EXPECT_EQ(get_bt_qv_index_docs(run, 1, docs), 0u);
    free_dl_tab(run);
    rm_qv_index_docs(docs, 0);
}

// Fills in the optional sections as well, which the small builds above leave empty, then writes,
// reads and writes again. Comparing the two byte strings also covers the fields that are not
// checked one by one.
TEST_F(IndexBuildDiskTest, ChunkRecordsRoundTripWithTcAndExtraSections)
{
    qv_index_chunk *c = init_qv_index_chunk();
    c->chunk_id = 4;
    c->nb_tokens = 9;
    c->nb_terms = 2;
    c->td_width = 4;
    for (int i = 0; i < 2; i++) {
        set_at_dl_tab(c->global_terms, i, 10 + i);
        set_at_dl_tab(c->ft, i, 1);
        set_at_dl_tab(c->fct, i, 2);
        set_at_dl_tab(c->tdpos, i, 3 * i);
        set_at_dl_tab(c->tocc_size, i, 1);
        set_at_dl_tab(c->tc_per_term, i, i);
        set_at_dl_tab(c->extra_per_term, i, 7);
    }
    memcpy_d_string(c->td, "abcdef", 6);
    // The lengths are kept apart from the buffers and must be set along with them. The same holds
    // for tocc, tc and extra below.
    c->length_td = 6;
    memcpy_d_string(c->tocc, "xy", 2);
    c->length_tocc = 2;
    set_at_dl_tab(c->tc, 0, 5);
    c->length_tc = 1;
    memcpy_d_string(c->extra, "e", 1);
    c->length_extra = 1;
    c->nb_word_blocks = 3;
    const std::string bytes = qv_test::bytes_written_by([c](FILE *f) { EXPECT_EQ(write_qv_index_chunk(f, c), 1); });
    qv_index_chunk *back = init_qv_index_chunk();
    FILE *in = qv_test::stream_of(bytes);
    ASSERT_EQ(read_qv_index_chunk_buff(back, in), 1);
    fclose(in);
    EXPECT_EQ(back->chunk_id, 4);
    EXPECT_EQ(back->nb_tokens, 9);
    EXPECT_EQ(back->nb_word_blocks, 3);
    EXPECT_EQ(back->length_tc, 1);
    EXPECT_EQ(get_at_dl_tab(back->tc, 0), 5);
    EXPECT_EQ(std::string(back->extra->buff, 1), "e");
    EXPECT_EQ(qv_test::bytes_written_by([back](FILE *f) { write_qv_index_chunk(f, back); }), bytes);

    // A record saved and fetched by counter.
    const std::string path = dir.at("saved.0.chunk");
    // The fetch builds the file name from the prefix and the counter, so counter 0 with prefix
    // "saved" finds saved.0.chunk.
    ASSERT_EQ(save_qv_index_chunk(path.c_str(), c), 1);
    int32_t counter = 0;
    EXPECT_EQ(get_chunk_build_qv_index(back, dir.at("saved").c_str(), &counter), 1);
    EXPECT_EQ(counter, 1);
    // There is no saved.1.chunk, so the call returns 0 and leaves the counter at 1. It advances
    // only on success.
    EXPECT_EQ(get_chunk_build_qv_index(back, dir.at("saved").c_str(), &counter), 0);
    EXPECT_EQ(counter, 1);

    if (qv_test::exists("/dev/full")) {
        FILE *full = fopen("/dev/full", "wb");
        // Without buffering, the full device makes the write itself fail. With a buffer the error
        // could stay hidden until fclose, after the writer had already returned success.
        setvbuf(full, nullptr, _IONBF, 0);
        EXPECT_EQ(write_qv_index_chunk(full, c), 0);
        EXPECT_EQ(write_qv_index_chunk_global(full, c), 0);
        qv_index_corpus_stat stat{};
        EXPECT_EQ(write_qv_index_corpus_stat(full, &stat), 0);
        fclose(full);
    }
    free_qv_index_chunk(c);
    free_qv_index_chunk(back);
}

// Cuts good files at successive lengths and expects a refusal each time. The block ends in zero
// words, so a reader that took a missing tail for zero lengths would be caught too.
TEST_F(IndexBuildDiskTest, DamagedChunkFilesAreRefusedAtEveryCut)
{
    word_collection c({{"a", "b", "a"}, {"b", "c"}});
    ASSERT_EQ(build(c, 1), 1);
    const std::string block = file(".chunk.0.block.0");
    const std::string global = file(".chunk.0.global");
    const std::string cstat = file(".cstat");
    qv_test::ErrorRecorder errors;
    // The shortest block tried holds just the intact first word, so these refusals come from the
    // fields after it.
    for (size_t cut = 4; cut < block.size(); cut++) {
        qv_index_chunk *chunk = init_qv_index_chunk();
        FILE *in = qv_test::stream_of(block.substr(0, cut));
        EXPECT_EQ(read_qv_index_chunk_buff(chunk, in), 0) << cut;
        fclose(in);
        free_qv_index_chunk(chunk);
    }
    for (size_t cut = 0; cut < global.size(); cut++)
        EXPECT_EQ(qv_test::read_from_bytes(global.substr(0, cut), read_qv_index_chunk_global), nullptr) << cut;
    for (size_t cut = 0; cut < cstat.size(); cut++)
        EXPECT_EQ(qv_test::read_from_bytes(cstat.substr(0, cut), read_qv_index_corpus_stat), nullptr) << cut;
    // A huge count is refused before anything is allocated; a wrong first word leaves the
    // record unchanged.
    qv_index_chunk *chunk = init_qv_index_chunk();
    chunk->chunk_id = 77;
    // The first word is correct here and the fourth, the term count, is the largest 32-bit signed
    // value.
    FILE *in = qv_test::stream_of(words32({2039893, 0, 0, 0x7fffffff}));
    EXPECT_EQ(read_qv_index_chunk_buff(chunk, in), 0);
    fclose(in);
    in = qv_test::stream_of(words32({5, 1, 2, 3}));
    EXPECT_EQ(read_qv_index_chunk_buff(chunk, in), 0);
    fclose(in);
    free_qv_index_chunk(chunk);
    // Drops the messages from the cuts above, so the checks that follow can be met only by errors
    // raised from here on.
    errors.raised().clear();
    EXPECT_EQ(qv_test::read_from_bytes(words32({5, 0, 0}), read_qv_index_chunk_global), nullptr);
    EXPECT_TRUE(errors.any_contains("Incorrect file type.\n"));
    EXPECT_EQ(qv_test::read_from_bytes(words32({5, 0, 2, 0, 1}), read_qv_index_corpus_stat), nullptr);
    EXPECT_TRUE(errors.any_contains("ADD MESSAGE.\n"));
    EXPECT_TRUE(errors.any_starts_with("[qvidx/qv_index/qv_index_build_disk,"));
    // The message must name the path as put together from prefix, chunk number and suffix, not
    // just the prefix.
    EXPECT_EQ(load_qv_index_chunk_global(dir.at("none").c_str(), 0), nullptr);
    EXPECT_TRUE(errors.any_contains("I can't open " + dir.at("none") + ".chunk.0.global.\n"));
    EXPECT_EQ(load_qv_index_corpus_stat(dir.at("none").c_str()), nullptr);
    EXPECT_TRUE(errors.any_contains("Unable to open " + dir.at("none") + ".cstat.\n"));
}

// With neither a prefix nor the variable there is no place to look, and the loader must fail
// instead of falling back to a bare tkzo.bin.
TEST_F(IndexBuildDiskTest, TheTokenizerFileIsNeverTakenFromTheWorkingDirectory)
{
    qv_test::ErrorRecorder errors;
    // Clears the variable for this test, since a value set in the environment would be used ahead
    // of the prefix.
    qv_test::EnvGuard env("QV_INDEX_TKZO", nullptr);
    EXPECT_EQ(load_index_tkzo(nullptr), nullptr);
    EXPECT_TRUE(errors.any_contains("Unable to open tkzo.bin.\n"));
    // The first word matches a real file header and the second does not (2 instead of 8872393), so
    // the file opens but its type is rejected.
    dir.write("ix.tkzo.bin", words32({1, 2}));
    errors.raised().clear();
    EXPECT_EQ(load_index_tkzo(prefix().c_str()), nullptr);
    EXPECT_TRUE(errors.any_contains("Unknown file type in tkzo.bin.\n"));
    // The build over lml files needs that tokenizer: without it nothing is written.
    errors.raised().clear();
    // The listed lml file does not exist either, yet the expected error is the tokenizer's: it is
    // loaded before the build writes its statistics.
    const std::string list = dir.write("list", dir.at("none.lml") + "\n");
    EXPECT_EQ(build_chunks_from_files(prefix().c_str(), list.c_str(), kind, 0, 0, 0, nullptr), 0);
    EXPECT_TRUE(errors.any_contains("Unknown file type in tkzo.bin.\n"));
    EXPECT_FALSE(qv_test::exists(prefix() + ".cstat"));
}

// Saves a byte tokenizer and copies it to the name the loader derives from the prefix, then builds
// from two lml files. A second build uses the environment variable instead.
TEST_F(IndexBuildDiskTest, LmlFilesAreBuiltWithATokenizerFileSavedBesideThePrefixOrConfigured)
{
    // A tokenizer file as the tokenizers save it: the file header (1, 8872393), then the kind.
    tokenizer_o *byte_kind = init_tokenizer_o_bytetkzo();
    ASSERT_NE(byte_kind, nullptr);
    const std::string saved = dir.at("words.tkzo");
    ASSERT_EQ(save_tokenizer_o(saved.c_str(), byte_kind), 1);
    rm_tokenizer_o(byte_kind, 0);
    // The loader looks for the prefix plus ".tkzo.bin", which for prefix "ix" is this name.
    dir.write("ix.tkzo.bin", qv_test::bytes_of_file(saved));
    qv_test::EnvGuard env("QV_INDEX_TKZO", nullptr);
    qv_test::ErrorRecorder errors;
    tokenizer_o *loaded = load_index_tkzo(prefix().c_str());
    ASSERT_NE(loaded, nullptr) << errors.last();
    rm_tokenizer_o(loaded, 0);

    const std::string lml = "qvlib/qvidx/tests/testdata/lml_collection/";
    const std::string list = dir.write("list", qv_test::source_path(lml + "one.lml") + "\n" +
                                                   qv_test::source_path(lml + "two.lml") + "\n");
    ASSERT_EQ(build_chunks_from_files(prefix().c_str(), list.c_str(), kind, 0, 0, 0, nullptr), 1) << errors.last();
    qv_index_docs *docs = load_idocs(prefix().c_str());
    ASSERT_NE(docs, nullptr);
    // Documents are numbered across the listed files in one sequence, so this is the total of
    // both.
    EXPECT_EQ(docs->nb_docs, 5u);
    d_string *title = init_d_string(16);
    ASSERT_EQ(get_string_id_qv_index_docs(title, docs, 1), 1);
    EXPECT_STREQ(title->buff, "Second");
    free_d_string(title);
    rm_qv_index_docs(docs, 0);
    qv_index_chunk *global = load_qv_index_chunk_global(prefix().c_str(), 0);
    ASSERT_NE(global, nullptr);
    EXPECT_GT(global->nb_terms, 0);
    rm_qv_index_chunk(global);
    alph_o *alph = load_index_alph(prefix().c_str());
    ASSERT_NE(alph, nullptr);
    EXPECT_NE(inString_alph_o(alph, "rivers", nullptr), QV_NONE);
    rm_alph_o(alph, 0);

    // The configured path wins over the prefix, which need not hold a tokenizer then.
    qv_test::EnvGuard configured("QV_INDEX_TKZO", saved.c_str());
    // No tokenizer is stored beside this prefix, so the build can succeed only through the
    // configured path.
    const std::string other = dir.at("other");
    EXPECT_EQ(build_chunks_from_files(other.c_str(), list.c_str(), kind, 0, 0, 0, nullptr), 1) << errors.last();
    EXPECT_TRUE(qv_test::exists(other + ".cstat"));
}

// The permutation gives, for each sorted place, the index the value came from. For 3, 1, 2, 1 it
// is 1, 3, 2, 0: the two ones keep their order, index 1 before index 3.
TEST(IndexBuildDiskHelpers, SortIsStableWithItsPermutationAndBitsAreMostSignificantFirst)
{
    const struct {
        std::vector<uint32_t> values, sorted, permutation;
    } cases[] = {
        {{}, {}, {}},
        {{5, 5, 5}, {5, 5, 5}, {0, 1, 2}},
        {{3, 1, 2, 1}, {1, 1, 2, 3}, {1, 3, 2, 0}},
    };
    for (const auto &c : cases) {
        // The extra slot gives even the empty case real output storage. It is dropped again before
        // the comparison.
        std::vector<uint32_t> sorted(c.values.size() + 1, 99), perm(c.values.size() + 1, 99);
        quick_sort(perm.data(), sorted.data(), c.values.data(), static_cast<uint32_t>(c.values.size()));
        sorted.pop_back();
        perm.pop_back();
        EXPECT_EQ(sorted, c.sorted);
        EXPECT_EQ(perm, c.permutation);
    }
    unsigned char bits[3] = {0xff, 0xff, 0xff};
    // Each input byte is one bit, the first going to the top of the output byte. The first eight
    // give 10000001, or 0x81, and the ninth starts a new byte as 10000000, or 0x80.
    const unsigned char nine[9] = {1, 0, 0, 0, 0, 0, 0, 1, 1};
    convert_byte_vector_to_bit_vector(bits, nine, 9);
    EXPECT_EQ(bits[0], 0x81);
    EXPECT_EQ(bits[1], 0x80);
    EXPECT_EQ(bits[2], 0xff);   // n/8 + 1 bytes only
    unsigned char eight[3] = {0xff, 0xff, 0xff};
    // At a multiple of eight the function still writes n/8 + 1 = 2 bytes, so the second becomes 0
    // although no bit belongs to it. Callers need room for that extra byte.
    convert_byte_vector_to_bit_vector(eight, nine, 8);
    EXPECT_EQ(eight[0], 0x81);
    EXPECT_EQ(eight[1], 0x00);
    EXPECT_EQ(eight[2], 0xff);

    qv_index_doc_statistics *stats = init_qv_index_doc_statistics();
    ASSERT_NE(stats, nullptr);
    stats->nb_tokens = 3;
    clear_qv_index_doc_statistics(stats);
    EXPECT_EQ(stats->nb_tokens, 0);
    free_qv_index_doc_statistics(stats);
}

// Runs both stages and reads the finished index through its query function. The list of c matters
// most: documents 1 and 2 come from the second chunk and 3 from the third, so the lists must be
// joined in document order.
TEST_F(IndexBuildDiskTest, BothStagesGiveTheIndexOfEveryChunkAndAnEmptyCollectionAnEmptyIndex)
{
    set_qv_index_build_limits({3, 160});
    word_collection c({{"a", "b", "a"}, {"b", "c"}, {"c"}, {"a", "c", "d"}});
    qv_test::ErrorRecorder errors;
    qv_index *index =
        build_on_disk_from_collection_o_qv_index(&c.collection, prefix().c_str(), kind, 0, 0, nullptr);
    ASSERT_NE(index, nullptr) << errors.last();
    // a: docs 0 (2), 3 (1); b: 0, 1; c: 1, 2, 3; d: 3 — across three chunks.
    const struct {
        uint32_t term;
        std::vector<int32_t> docs, fdts;
    } lists[] = {{1000000, {0, 3}, {2, 1}}, {1000001, {0, 1}, {1, 1}}, {1000002, {1, 2, 3}, {1, 1, 1}}, {1000003, {3}, {1}}};
    dl_tab *docs = init_dl_tab(4), *fdts = init_dl_tab(4);
    for (const auto &l : lists) {
        // ft counts documents, not occurrences: a occurs three times in all but has the value 2.
        EXPECT_EQ(get_at_dl_tab(index->ft, l.term), static_cast<int32_t>(l.docs.size())) << l.term;
        const uint32_t n = get_docs_and_fdts_qv_index(docs, fdts, l.term, index);
        ASSERT_EQ(n, l.docs.size()) << l.term;
        for (uint32_t i = 0; i < n; i++) {
            EXPECT_EQ(get_at_dl_tab(docs, i), l.docs[i]) << l.term;
            EXPECT_EQ(get_at_dl_tab(fdts, i), l.fdts[i]) << l.term;
        }
    }
    free_dl_tab(docs);
    free_dl_tab(fdts);
    rm_qv_index(index, 0);

    word_collection empty({});
    const std::string other = dir.at("empty");
    qv_index *none = build_on_disk_from_collection_o_qv_index(&empty.collection, other.c_str(), kind, 0, 0, nullptr);
    ASSERT_NE(none, nullptr) << errors.last();
    // The first word number was never handed out, and looking it up gives zero documents.
    EXPECT_EQ(get_at_dl_tab(none->ft, 1000000), 0);
    rm_qv_index(none, 0);
}

// Texts are kept only when the kind asks for it, so both fields have to be set before the build.
// Two documents share a text file: 0 and 1 go to .txt.0, and 2 opens .txt.1.
TEST_F(IndexBuildDiskTest, KeptTextsHoldNewWordsAndEachTextFileItsDocumentsTokens)
{
    kind->keep_texts = 1;
    kind->docs_per_text_file = 2;
    word_collection c({{"a", "b", "a"}, {"b"}, {"c", "a"}});
    ASSERT_EQ(build(c, 0), 1);
    // The explicit length of 6 keeps the zero bytes that end each word. The word offsets 0, 2, 4
    // in .tknpos point into these bytes.
    EXPECT_EQ(file(".tokens"), std::string("a\0b\0c\0", 6));
    EXPECT_EQ(file(".tknpos"), words32({0, 2, 4}));
    EXPECT_EQ(file(".txt.0"), words32({1000000, 1000001, 1000000, 1000001}));
    EXPECT_EQ(file(".txt.1"), words32({1000002, 1000000}));
    // Positions count tokens within the document's own text file: document 1 starts after the
    // three tokens of document 0, and document 2 starts at 0 again in a new file.
    EXPECT_EQ(file(".txtpos"), words32({0, 3, 0}));
}

namespace {

// Words split at spaces; progress is the next byte.
token *space_token(tokenizer_o *, token *t, const char *text)
{
    // The cursor lives in the token, so the caller must pass the same token back for each step and
    // set progress to 0 before the first.
    int32_t at = t->progress;
    while (text[at] == ' ')
        at++;
    // Reached for an empty text, after the last word and when only spaces remain. Null ends the
    // walk, and progress stays as it was.
    if (text[at] == 0)
        return nullptr;
    int32_t end = at;
    while (text[end] != 0 && text[end] != ' ')
        end++;
    strncpy_d_string(t->text, text + at, static_cast<uint64_t>(end - at));
    t->progress = end;
    return t;
}

}  // namespace

// The tokenizer is a small hand-made one, so that the joining, the flushing and the reference
// counting can be followed exactly.
TEST_F(IndexBuildDiskTest, CompoundEntriesAreJoinedBySlashesAndFlushedAtCapacity)
{
    tokenizer_o *tk = init_tokenizer_o();
    ASSERT_NE(tk, nullptr);
    // This is the test's own reference. The count must come back to 1 after the buffer is gone,
    // and also after a failed init.
    tk->count = 1;
    tk->slots.first_token = [](tokenizer_o *o, token *t, const char *text) {
        t->progress = 0;
        return space_token(o, t, text);
    };
    tk->slots.next_token = space_token;
    tk->slots.getToken = [](tokenizer_o *) { return init_token(); };
    // Passing the token's own owner makes the removal match whichever owner is recorded, so the
    // slot's third argument is not used.
    tk->slots.rmToken = [](tokenizer_o *, token *t, int32_t) { rm_token(t, t->owner); };
    tk->slots.rm = [](tokenizer_o *o, int32_t) {
        if (--o->count <= 0)
            qv_free(o);
    };
    qv_index_compound_buff *b = init_qv_index_compound_buff(prefix().c_str(), tk, 2);
    ASSERT_NE(b, nullptr);
    // The double space leaves no empty part, because the entry is rebuilt from its tokens: the
    // line is new/york, not new//york.
    EXPECT_EQ(add_indexed_compound_qv_index(b, "new  york", 7), 1);
    // The second entry reaches the capacity of 2. The return value 0 reports that flush, not a
    // failure, and the entry is still written.
    EXPECT_EQ(add_indexed_compound_qv_index(b, "san francisco bay", 8), 0);   // full: flushed
    EXPECT_EQ(add_indexed_compound_qv_index(b, "paris", 9), 1);
    // paris is alone in the buffer and below capacity, so this call is what brings it to the file
    // before the comparison.
    flush_qv_index_compound_buff(b);
    // Removal works only for the matching owner. The buffer therefore survives this call, and the
    // next one can still use the pointer.
    rm_qv_index_compound_buff(b, 5);   // another owner: nothing
    rm_qv_index_compound_buff(b, 0);
    EXPECT_EQ(file(".cmp.lst"), "new/york,7\nsan/francisco/bay,8\nparis,9\n");
    EXPECT_EQ(tk->count, 1);   // the buffer's reference went with it

    qv_test::ErrorRecorder errors;
    // The directory does not exist, so the list file cannot be opened. The failed call must leave
    // no reference to the tokenizer behind.
    EXPECT_EQ(init_qv_index_compound_buff(dir.at("no/such").c_str(), tk, 2), nullptr);
    EXPECT_TRUE(errors.any_contains("Unable to open " + dir.at("no/such") + ".cmp.lst for write.\n"));
    EXPECT_EQ(tk->count, 1);
    tk->slots.rm(tk, 0);
}

namespace {

// The ranked search's hits for one term, in document order.
std::vector<int32_t> fsearch_hits(qv_index *index, uint32_t term)
{
    // Builds the parsed query by hand: one query whose term slice starts at 0 and has length 1,
    // with empty Boolean and type slices and a weight of 1.
    fsearch_parsed_query *p = init_fsearch_parsed_query();
    p->nb_queries = 1;
    set_at_dl_tab(p->term_starts, 0, 0);
    set_at_dl_tab(p->term_counts, 0, 1);
    set_at_dl_tab(p->terms, 0, static_cast<int32_t>(term));
    set_at_dl_tab(p->bool_starts, 0, 0);
    set_at_dl_tab(p->bool_counts, 0, 0);
    set_at_dl_tab(p->type_starts, 0, 0);
    set_at_dl_tab(p->type_counts, 0, 0);
    set_at_df_tab(p->weights, 0, 1.0f);
    query_engine *engine = init_query_engine();
    query_context *context = init_query_context();
    query_result *result = init_query_result();
    std::vector<int32_t> hits;
    // A result of zero or less leaves hits empty, so the caller sees a failed search and one
    // without matches alike.
    if (fsearch_query_qv_index(result, p, index, context, engine) > 0)
        for (uint32_t i = 0; i < result->count; i++)
            hits.push_back(get_at_dl_tab(result->docs, i));
    // Results come in rank order. Sorting by document number frees the expected lists from scores
    // and ties.
    std::sort(hits.begin(), hits.end());
    rm_query_result(result, 0);
    rm_query_context(context, 0);
    rm_query_engine(engine, nullptr, 0);
    rm_fsearch_parsed_query(p);
    return hits;
}

}  // namespace

// The ranked search returns one hit per source file, so the file ids decide how many of c's three
// documents appear. The same texts are indexed twice, first without the file id slot and then with
// it.
TEST_F(IndexBuildDiskTest, DocumentsWithoutAFileIdAreFilesOfTheirOwnForTheRankedSearch)
{
    qv_test::ErrorRecorder errors;
    // c is in documents 1, 2 and 3.
    const std::vector<std::vector<std::string>> texts = {{"a", "b"}, {"b", "c"}, {"c"}, {"a", "c"}};
    word_collection own(texts);
    qv_index *index = build_on_disk_from_collection_o_qv_index(&own.collection, prefix().c_str(), kind, 0, 0, nullptr);
    ASSERT_NE(index, nullptr) << errors.last();
    // With no getDocFID slot each document gets its own number as file id, so nothing is joined
    // and documents 1, 2 and 3 are all returned.
    for (uint32_t d = 0; d < 4; d++)
        EXPECT_EQ(get_at_dl_tab(index->docs->fids, d), static_cast<int32_t>(d)) << d;
    EXPECT_EQ(fsearch_hits(index, 1000002), (std::vector<int32_t>{1, 2, 3}));
    rm_qv_index(index, 0);

    // A kind that names the source file keeps it: documents 0-1 are file 40, 2-3 file 41.
    word_collection named(texts);
    named.document.slots.getDocFID = [](document_o *d) {
        // doc is one more than the document's number, hence the - 1. Documents 0 to 3 give 40, 40,
        // 41, 41.
        return static_cast<int32_t>(40 + (word_collection::of(d)->doc - 1) / 2);
    };
    const std::string other = dir.at("named");
    index = build_on_disk_from_collection_o_qv_index(&named.collection, other.c_str(), kind, 0, 0, nullptr);
    ASSERT_NE(index, nullptr) << errors.last();
    EXPECT_EQ(get_at_dl_tab(index->docs->fids, 1), 40);
    EXPECT_EQ(get_at_dl_tab(index->docs->fids, 3), 41);
    // c's documents 1, 2, 3 join into two hits, each the first of its file's documents.
    EXPECT_EQ(fsearch_hits(index, 1000002), (std::vector<int32_t>{1, 2}));
    rm_qv_index(index, 0);
}
