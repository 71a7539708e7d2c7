// The chunk merge: block files of several chunks (written here by a small writer of the
// block layout) merged into P.td and P.tocc, compared byte for byte with a model of the
// merged lists, loaded back as a file set, and its failures on missing or corrupt files.
#include "qvidx/qv_index/qv_index_chunk_merge.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "qvidx/qv_index/alph_i_protocol.h"
#include "qvidx/qv_index/hufftab.h"
#include "qvidx/qv_index/qv_doc_table.h"
#include "qvidx/qv_index/qv_index.h"
#include "qvidx/qv_index/qv_index_chunk.h"
#include "qvidx/qv_index/qv_index_merge_blocks.h"
#include "qvidx/qv_index/qv_index_post_process.h"
#include "qvstd/d_tabs.h"
#include "qvidx/qv_index/qv_td_list.h"
#include "qvidx/qv_index/qvidx_kinds.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvmemd/mem.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvcl/qvcl_kinds.h"
#include "qvzp/vbyte.h"
#include "zade/alph_o.h"
#include "zade/zade_kinds.h"

using qv_test::ErrorRecorder;
using qv_test::le32;

namespace {

// Nested plain data, posting in term in block in chunk, from which both sides of a comparison
// come: write_chunk or chunk_record turns it into the merge's input, and merged() into the bytes
// the merge must produce. The writers check nothing, so documents must rise within a list and
// positions within a posting; a falling value would wrap around in the unsigned gap.
struct posting_in {
    uint32_t doc;
    std::vector<uint32_t> positions;   // absolute, ascending; fdt is their count
};
// A term may occur in several blocks and chunks, as 1000003 does in sample(); its postings here
// are only the share held by one block.
struct term_in {
    int32_t word;
    std::vector<posting_in> postings;
};
using block_in = std::vector<term_in>;
using chunk_in = std::vector<block_in>;

// The coder returns how many bytes it wrote, and only those are kept, so codes can be joined with
// no padding between them.
std::string vb(uint32_t v)
{
    unsigned char code[8];
    const uint32_t n = compress_one_long_alpha_byte_32(code, v);
    return std::string(reinterpret_cast<char *>(code), n);
}

// Codes the positions as gaps, the first one counted from 0: {1, 4, 9} becomes 1, 3, 5 and {0}
// becomes a single 0. The running value starts afresh for each posting, so a posting can be
// decoded from its own toccpos alone.
std::string positions_bytes(const posting_in &p)
{
    std::string out;
    uint32_t last = 0;
    for (uint32_t pos : p.positions) {
        out += vb(pos - last);
        last = pos;
    }
    return out;
}

// Writes P.chunk.c.block.b and P.chunk.c.global as stage 1 lays them out; toccpos values
// are chunk-wide, each block's tocc starts at its first posting's.
void write_chunk(const qv_test::ScratchDir &dir, const std::string &name, int32_t c, const chunk_in &chunk,
                 uint32_t width)
{
    // Declared outside the block loop because toccpos counts on through the whole chunk, while td,
    // and with it tdpos, starts again at 0 in every block.
    uint32_t chunk_tocc = 0;
    std::string global;
    int32_t nb_terms = 0;
    for (size_t b = 0; b < chunk.size(); ++b) {
        std::string words, ft, fct, tdpos, td, tocc_sizes, tocc;
        for (const term_in &t : chunk[b]) {
            words += le32(t.word);
            global += le32(t.word);
            ++nb_terms;
            // ft is the number of postings the term has in this block, not in the collection; the
            // merge has to add the shares up. For 1000003 that is 1 from chunk 0 and 2 from chunk
            // 1.
            ft += le32(static_cast<int32_t>(t.postings.size()));
            tdpos += le32(static_cast<int32_t>(td.size()));
            int32_t occurrences = 0;
            uint32_t last = 0;
            size_t term_tocc = 0;
            for (size_t k = 0; k < t.postings.size(); ++k) {
                const posting_in &p = t.postings[k];
                // The first document of a list is written whole, the others as gaps. Word 1000003
                // in chunk 1 has documents 202 and 300, written as 202 and 98. The second number
                // is fdt, the count of positions.
                td += vb(k == 0 ? p.doc : p.doc - last) + vb(static_cast<uint32_t>(p.positions.size()));
                last = p.doc;
                occurrences += static_cast<int32_t>(p.positions.size());
                if (width > 2) {
                    const std::string bytes = positions_bytes(p);
                    // In a block the toccpos is a raw four-byte integer, unlike the byte-coded gap
                    // of the merged list. It is taken before chunk_tocc moves on, so it points at
                    // the start of this posting's own positions.
                    td += le32(static_cast<int32_t>(chunk_tocc));
                    tocc += bytes;
                    chunk_tocc += static_cast<uint32_t>(bytes.size());
                    term_tocc += bytes.size();
                }
            }
            // The occurrence count is filled in only for chunks with positions; plain chunks carry
            // 0 here, which is why the first test compares cf only when positions are on.
            fct += le32(width > 2 ? occurrences : 0);
            tocc_sizes += le32(static_cast<int32_t>(term_tocc));
        }
        // Four integers, 16 bytes, come before the arrays, and each array has one integer per
        // term. In a block of one term the word is therefore at byte 16 and its ft at byte 20, the
        // place a later test overwrites.
        std::string file = le32(QV_INDEX_CHUNK_MAGIC) + le32(c) + le32(0) +
                           le32(static_cast<int32_t>(chunk[b].size())) + words + ft + fct + tdpos +
                           le32(static_cast<int32_t>(width)) + le32(static_cast<int32_t>(td.size())) + td;
        // Without positions a single zero length stands for the whole section: the per-term sizes
        // are left out along with the bytes, so a reader must look at the length before it expects
        // them.
        if (width > 2 && !tocc.empty())
            file += le32(static_cast<int32_t>(tocc.size())) + tocc_sizes + tocc;
        else
            file += le32(0);
        file += le32(0) + le32(0) + le32(0);
        dir.write(name + ".chunk." + std::to_string(c) + ".block." + std::to_string(b), file);
    }
    // The global file lists the words of all blocks in order and ends with the number of the last
    // block, not the number of blocks. For chunk 0 of sample() that is three words and a final 1.
    // A chunk with no blocks gets 0, as does a chunk with one.
    dir.write(name + ".chunk." + std::to_string(c) + ".global",
              le32(QV_INDEX_CHUNK_MAGIC) + le32(nb_terms) + global +
                  le32(chunk.empty() ? 0 : static_cast<int32_t>(chunk.size()) - 1));
}

// The side files of stage 1 for n documents and the given number of chunks.
void write_side_files(const qv_test::ScratchDir &dir, const std::string &name, uint32_t nb_docs, int32_t nb_chunks)
{
    const std::string prefix = dir.at(name);
    index_type *kind = init_index_type();
    kind->docs_per_text_file = 100;
    FILE *file = fopen((prefix + ".index_type").c_str(), "wb");
    ASSERT_EQ(write_index_type(file, kind), 1);
    p_fclose(file);
    rm_index_type(kind, 0);
    qv_index_docs *docs = init_qv_index_docs(nb_docs);
    // The number of documents is set by hand, as init_qv_index_docs is given the same number only
    // as its argument and no document is added one by one.
    docs->nb_docs = nb_docs;
    file = fopen((prefix + ".idocs").c_str(), "wb");
    ASSERT_EQ(write_qv_index_docs(file, docs), 1);
    p_fclose(file);
    rm_qv_index_docs(docs, 0);
    alph_o *alph = alph_i_to_alph_o(init_alph_i(100, 10));
    // The words of the sample: numbers 1000000 to 1000009.
    for (int w = 0; w < 10; ++w)
        inAddString_alph_o(alph, ("w" + std::to_string(w)).c_str());
    file = fopen((prefix + ".alph").c_str(), "wb");
    ASSERT_EQ(write_alph_o(file, alph), 1);
    p_fclose(file);
    rm_alph_o(alph, 0);
    // The last of the five integers is the number of chunks, so it has to agree with the chunk
    // files written under the same name.
    dir.write(name + ".cstat", le32(2309839) + le32(0) + le32(2) + le32(0) + le32(nb_chunks));
}

// The merged lists as the merge must write them: per word, the chunks in order.
struct model {
    // The complete expected contents of P.td and P.tocc; tocc stays empty when positions are off.
    std::string td, tocc;
    std::map<int32_t, std::vector<posting_in>> lists;
    // Where each word's list starts in td, counted over the whole file and not per block.
    std::map<int32_t, uint32_t> tdpos;
};
// Builds the expectation in two passes: first every word's postings are gathered in chunk order,
// then the lists are coded in rising word order, which the std::map supplies. Documents have to
// rise across chunks too, because the gaps run over the chunk borders.
model merged(const std::vector<chunk_in> &chunks, bool positions)
{
    model m;
    for (const chunk_in &chunk : chunks)
        for (const block_in &block : chunk)
            for (const term_in &t : block)
                m.lists[t.word].insert(m.lists[t.word].end(), t.postings.begin(), t.postings.end());
    for (const auto &[word, list] : m.lists) {
        m.tdpos[word] = static_cast<uint32_t>(m.td.size());
        uint32_t last = 0, last_toccpos = 0;
        for (const posting_in &p : list) {
            // A chunk's first document, whole in the block, becomes a gap once it follows another
            // chunk. Word 1000003 has 1 in chunk 0 and 202, 300 in chunk 1; the blocks hold 1 and
            // then 202, 98, the merged list holds 1, 201, 98.
            m.td += vb(p.doc - last) + vb(static_cast<uint32_t>(p.positions.size()));
            last = p.doc;
            if (positions) {
                const uint32_t toccpos = static_cast<uint32_t>(m.tocc.size());
                // Positions offsets are gaps within one word's list. The previous offset is reset
                // to 0 for each word, so the first posting carries its full offset in the merged
                // tocc and a list can be read without the ones before it.
                m.td += vb(toccpos - last_toccpos);
                last_toccpos = toccpos;
                m.tocc += positions_bytes(p);
            }
        }
    }
    return m;
}

// Grows the table to hold index at before setting it, so callers may fill a table one past its
// present end without sizing it first.
void put(dl_tab *table, uint32_t at, int32_t value)
{
    dl_tab_adapt_size(table, at + 1);
    set_at_dl_tab(table, at, value);
}

// A chunk record holding every term of the chunk, for the build's own block writer.
qv_index_chunk *chunk_record(int32_t c, const chunk_in &chunk, uint32_t width)
{
    qv_index_chunk *r = init_qv_index_chunk();
    r->chunk_id = c;
    r->td_width = static_cast<int32_t>(width);
    std::string td, tocc;
    uint32_t n = 0;
    for (const block_in &block : chunk)
        for (const term_in &t : block) {
            put(r->global_terms, n, t.word);
            put(r->ft, n, static_cast<int32_t>(t.postings.size()));
            put(r->tdpos, n, static_cast<int32_t>(td.size()));
            const size_t td_start = td.size(), tocc_start = tocc.size();
            int32_t occurrences = 0;
            uint32_t last = 0;
            for (size_t k = 0; k < t.postings.size(); ++k) {
                const posting_in &p = t.postings[k];
                td += vb(k == 0 ? p.doc : p.doc - last) + vb(static_cast<uint32_t>(p.positions.size()));
                last = p.doc;
                occurrences += static_cast<int32_t>(p.positions.size());
                if (width > 2) {
                    // The offset must be read before the positions are appended; afterwards it
                    // would point behind them, at the next posting.
                    td += le32(static_cast<int32_t>(tocc.size()));
                    tocc += positions_bytes(p);
                }
            }
            // Sizes are the growth of the buffers since the term began, so the term's bytes are
            // exactly td_size bytes from its tdpos.
            put(r->td_size, n, static_cast<int32_t>(td.size() - td_start));
            put(r->fct, n, width > 2 ? occurrences : 0);
            put(r->tocc_size, n, static_cast<int32_t>(tocc.size() - tocc_start));
            ++n;
        }
    r->nb_terms = static_cast<int32_t>(n);
    // The lengths are set apart from the buffers. The coded bytes may include zeros, so no length
    // could be found by looking for an end mark.
    r->length_td = static_cast<int32_t>(td.size());
    memcpy_d_string(r->td, td.data(), td.size());
    r->length_tocc = static_cast<int32_t>(tocc.size());
    memcpy_d_string(r->tocc, tocc.data(), tocc.size());
    return r;
}

// A missing file gives "<absent>" and an empty one "". A check against "" therefore also proves
// that the file was created.
std::string read_all(const std::string &path)
{
    std::string out;
    FILE *file = fopen(path.c_str(), "rb");
    if (file == nullptr)
        return "<absent>";
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, file)) > 0)
        out.append(buffer, n);
    p_fclose(file);
    return out;
}

// Word 1000003 spans both chunks and, in chunk 1, its second block; 1000005 sits only in a
// later block of chunk 1; documents rise across the chunks.
std::vector<chunk_in> sample()
{
    chunk_in c0 = {{{1000001, {{0, {2, 5}}, {1, {0}}}}, {1000003, {{1, {1, 4, 9}}}}},
                     {{1000004, {{0, {7}}, {200, {3}}}}}};
    chunk_in c1 = {{{1000002, {{201, {0}}}}},
                     {{1000003, {{202, {1}}, {300, {5, 6}}}}, {1000005, {{300, {8}}}}}};
    return {c0, c1};
}

class ChunkMerge : public testing::Test {
  protected:
    // Runs once, before the first test of the suite, and registers the kinds of all the modules
    // whose objects the tests write and load.
    static void SetUpTestSuite()
    {
        register_zade_kinds();
        register_qvtkzo_kinds();
        register_qvcl_kinds();
        register_qvidx_kinds();
    }
    // Width 2 means document and fdt only, width 3 adds the toccpos. The 301 documents cover the
    // highest number in sample(), which is 300.
    void write_sample(const std::vector<chunk_in> &chunks, uint32_t width)
    {
        for (size_t c = 0; c < chunks.size(); ++c)
            write_chunk(scratch, "m", static_cast<int32_t>(c), chunks[c], width);
        write_side_files(scratch, "m", 301, static_cast<int32_t>(chunks.size()));
    }
    std::string prefix() const { return scratch.at("m"); }
    // Each test runs on a fixture object of its own, hence with its own ScratchDir; within one
    // test, files written again under "m" replace the earlier ones.
    qv_test::ScratchDir scratch;
};

// The same sample goes through four rounds, two flush limits by two widths, and must give the same
// bytes whatever the limit. Each round then saves the index and reads the lists back through a
// fresh load, so the tables and the files are also checked against each other.
TEST_F(ChunkMerge, MergesChunksAndBlocksIntoExactListsThatLoadBack)
{
    for (uint32_t flush : {1u, QV_INDEX_MERGE_FLUSH_BYTES}) {
        for (bool positions : {false, true}) {
            SCOPED_TRACE(std::to_string(flush) + (positions ? " positions" : " plain"));
            write_sample(sample(), positions ? 3 : 2);
            const model m = merged(sample(), positions);
            qv_index_merge_settings settings;
            // A limit of one byte is the smallest useful one and makes writing out happen in the
            // middle of the work; the default limit is far above the few bytes of this sample.
            settings.flush_bytes = flush;
            qv_index *index = chunkblocks_settings_to_qv_index(prefix().c_str(), nullptr, positions, 0, 0, settings);
            ASSERT_NE(index, nullptr);
            EXPECT_EQ(read_all(prefix() + ".td"), m.td);
            // Even without positions the file must exist, only empty, as read_all tells the two
            // cases apart.
            EXPECT_EQ(read_all(prefix() + ".tocc"), positions ? m.tocc : "");
            EXPECT_EQ(read_all(prefix() + ".tc"), "");
            EXPECT_EQ(read_all(prefix() + ".tcx"), "");
            EXPECT_EQ(index->td_size, m.td.size());
            // The blocks hold six term entries, but 1000003 is in both chunks and must count once,
            // which leaves five words.
            EXPECT_EQ(index->nb_terms, 5u);
            EXPECT_EQ(index->max_term, 1000005u);
            EXPECT_EQ(index->td_width, positions ? 3u : 2u);
            EXPECT_EQ(index->has_tc, 0u);
            EXPECT_NE(index->tokenizer, nullptr);   // the default one
            for (const auto &[word, list] : m.lists) {
                const auto w = static_cast<uint32_t>(word);
                // For word 1000003 the table must show ft 3, one posting from chunk 0 and two from
                // chunk 1, and lastdoc 300, the document the list ends on.
                EXPECT_EQ(get_at_dl_tab(index->ft, w), static_cast<int32_t>(list.size())) << word;
                EXPECT_EQ(get_at_dl_tab(index->tdpos, w), static_cast<int32_t>(m.tdpos.at(word))) << word;
                EXPECT_EQ(get_at_dl_tab(index->lastdoc, w), static_cast<int32_t>(list.back().doc)) << word;
                // The total of the fdt values over all chunks; for 1000003 that is 3 + 1 + 2 = 6.
                int32_t cf = 0;
                for (const posting_in &p : list)
                    cf += static_cast<int32_t>(p.positions.size());
                if (positions) {
                    EXPECT_EQ(get_at_dl_tab(index->cf, w), cf) << word;
                }
            }
            // The load below takes what this call saves together with the lists the merge has
            // already written, so the save has to come first.
            ASSERT_EQ(save_index_qv_index(index, prefix().c_str()), 1);
            rm_qv_index(index, 0);

            qv_index *loaded = load_qv_index(prefix().c_str());
            ASSERT_NE(loaded, nullptr);
            dl_tab *docs = init_dl_tab(4), *fdts = init_dl_tab(4);
            for (const auto &[word, list] : m.lists) {
                // The call returns the number of postings and fills both tables in list order.
                // Asserting the length first keeps the loop from reading entries that were never
                // set. Word 1000003 must give documents 1, 202, 300 with counts 3, 1, 2.
                ASSERT_EQ(get_docs_and_fdts_qv_index(docs, fdts, static_cast<uint32_t>(word), loaded), list.size());
                for (size_t k = 0; k < list.size(); ++k) {
                    EXPECT_EQ(get_at_dl_tab(docs, static_cast<uint32_t>(k)), static_cast<int32_t>(list[k].doc));
                    EXPECT_EQ(get_at_dl_tab(fdts, static_cast<uint32_t>(k)),
                              static_cast<int32_t>(list[k].positions.size()));
                }
            }
            free_dl_tab(docs);
            free_dl_tab(fdts);
            rm_qv_index(loaded, 0);
        }
    }
}

// Ties the hand-written layout to the real one: blocks from save_with_blocks_chunk must merge into
// the very bytes the model predicts for blocks from write_chunk. How the terms are cut into blocks
// must not show in the result.
TEST_F(ChunkMerge, MergesBlocksOfTheBuildsWriterWithATinyBlockSize)
{
    for (bool positions : {false, true}) {
        SCOPED_TRACE(positions ? "positions" : "plain");
        const std::vector<chunk_in> chunks = sample();
        for (size_t c = 0; c < chunks.size(); ++c) {
            qv_index_chunk *record = chunk_record(static_cast<int32_t>(c), chunks[c], positions ? 3 : 2);
            int32_t last = -1;
            // A block size of 1 puts every term in a block of its own.
            ASSERT_EQ(save_with_blocks_chunk(prefix().c_str(), 1, record, &last, 0), 1);
            // The writer reports the index of the last term saved. Both chunks have three terms,
            // so it must be 2; the -1 set before shows that the call really stored it.
            EXPECT_EQ(last, record->nb_terms - 1);
            free_qv_index_chunk(record);
        }
        write_side_files(scratch, "m", 301, 2);
        const model m = merged(chunks, positions);
        qv_index *index = chunkblocks_to_qv_index(prefix().c_str(), nullptr, positions, 0, 0);
        ASSERT_NE(index, nullptr);
        EXPECT_EQ(read_all(prefix() + ".td"), m.td);
        EXPECT_EQ(read_all(prefix() + ".tocc"), positions ? m.tocc : "");
        EXPECT_EQ(index->nb_terms, 5u);
        rm_qv_index(index, 0);
    }
}

// A chunk without terms still has to be a valid input: the writer leaves files the merge can read
// without reporting an error, and the result is an index with no terms and an existing, empty td.
TEST_F(ChunkMerge, AnEmptyCollectionGivesAnEmptyIndex)
{
    qv_index_chunk *record = init_qv_index_chunk();
    int32_t last = -1;
    ASSERT_EQ(save_with_blocks_chunk(prefix().c_str(), 1000000, record, &last, 0), 1);
    free_qv_index_chunk(record);
    // With no terms the writer gives 0, not the -1 that nb_terms - 1 would be.
    EXPECT_EQ(last, 0);
    write_side_files(scratch, "m", 0, 1);
    ErrorRecorder errors;
    qv_index *index = chunkblocks_to_qv_index(prefix().c_str(), nullptr, 0, 0, 0);
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(errors.count(), 0u);
    EXPECT_EQ(index->nb_terms, 0u);
    EXPECT_EQ(index->td_size, 0u);
    EXPECT_EQ(read_all(prefix() + ".td"), "");
    rm_qv_index(index, 0);
}

TEST_F(ChunkMerge, MissingMiddleBlockEndsThatChunkAfterReportingIt)
{
    write_sample(sample(), 2);
    // Replaces chunk 0 by three blocks of one term each, so that taking out block 1 leaves a
    // readable block on either side of the gap.
    write_chunk(scratch, "m", 0, {{{1000001, {{0, {1}}}}}, {{1000002, {{1, {1}}}}}, {{1000009, {{2, {1}}}}}}, 2);
    ASSERT_EQ(remove((prefix() + ".chunk.0.block.1").c_str()), 0);
    // Made only after the files are set up, so the messages it holds come from the merge.
    ErrorRecorder errors;
    qv_index *index = chunkblocks_to_qv_index(prefix().c_str(), nullptr, 0, 0, 0);
    // A gap inside a chunk costs the rest of that chunk but not the index, in contrast to the
    // corrupt blocks of the next test, which give null.
    ASSERT_NE(index, nullptr);
    EXPECT_TRUE(errors.any_starts_with("[qvidx/qv_index/qv_index_build_containers,"));
    EXPECT_NE(errors.last().find("Unable to open " + prefix() + ".chunk.0.block.1.\n"), std::string::npos);
    EXPECT_EQ(get_at_dl_tab(index->ft, 1000001), 1);
    EXPECT_EQ(get_at_dl_tab(index->ft, 1000009), 0);   // beyond the gap: not merged
    EXPECT_EQ(get_at_dl_tab(index->ft, 1000005), 1);   // chunk 1 goes on
    rm_qv_index(index, 0);
}

// The failures run one after another on one directory. Each step puts back what it broke before
// the next begins; otherwise the earlier fault would be met again and hide the message being
// tested.
TEST_F(ChunkMerge, UnopenableOrCorruptFilesRaiseAndGiveNoIndex)
{
    ErrorRecorder errors;
    EXPECT_EQ(chunkblocks_to_qv_index(scratch.at("none/m").c_str(), nullptr, 0, 0, 0), nullptr);
    EXPECT_NE(errors.last().find("I can't open"), std::string::npos);

    write_sample(sample(), 2);
    // Outputs that cannot be created are reported: the merge would otherwise claim an index.
    ASSERT_EQ(mkdir((prefix() + ".td").c_str(), 0700), 0);
    EXPECT_EQ(chunkblocks_to_qv_index(prefix().c_str(), nullptr, 0, 0, 0), nullptr);
    EXPECT_NE(errors.last().find("Unable to open " + prefix() + ".td.\n"), std::string::npos);
    ASSERT_EQ(rmdir((prefix() + ".td").c_str()), 0);

    // The corpus statistics are read by the build's own reader, with its message.
    scratch.write("m.cstat", le32(2309839) + le32(5) + le32(1));
    EXPECT_EQ(chunkblocks_to_qv_index(prefix().c_str(), nullptr, 0, 0, 0), nullptr);
    EXPECT_NE(errors.last().find("Truncated or corrupt corpus statistics.\n"), std::string::npos);
    write_side_files(scratch, "m", 301, 2);

    // A block whose lists do not match its ft, and one with positions asked of a plain chunk.
    const std::string block = read_all(prefix() + ".chunk.1.block.0");
    std::string bad = block;
    // The block has one term, so its ft follows the 16-byte header and one word. The low byte goes
    // from 1 to 2 while td still holds a single posting.
    bad[16 + 4] = 2;   // ft of its only term
    scratch.write("m.chunk.1.block.0", bad);
    EXPECT_EQ(chunkblocks_to_qv_index(prefix().c_str(), nullptr, 0, 0, 0), nullptr);
    EXPECT_NE(errors.last().find("Corrupt chunk file"), std::string::npos);
    scratch.write("m.chunk.1.block.0", block);
    // The sound block is back, so the only thing wrong is the request: positions are wanted from
    // chunks of width 2.
    EXPECT_EQ(chunkblocks_to_qv_index(prefix().c_str(), nullptr, 1, 0, 0), nullptr);
    EXPECT_NE(errors.last().find("postings without positions"), std::string::npos);
    // Cut anywhere, a block is refused, never read past its end.
    qvic_record *record = init_qvic_record();
    // The block reader checks terms against the global file, so that is loaded first; the bound of
    // 2000000 lies above every word in the sample.
    ASSERT_EQ(load_qvic_global(record, 1, prefix().c_str(), 2000000), 1);
    // Every length from 0 to one byte short of the whole block is tried; the full block itself is
    // left out because it would be accepted.
    for (size_t cut = 0; cut < block.size(); ++cut) {
        FILE *file = tmpfile();
        fwrite(block.data(), 1, cut, file);
        rewind(file);
        // Goes back to the chunk's first global term, whatever the previous read left here, so
        // that each read can be refused for the cut alone.
        record->next_global = 0;
        EXPECT_EQ(read_qvic_block(record, file, "b"), 0) << cut;
        p_fclose(file);
    }
    rm_qvic_record(record);
}

// Word numbers are bounded by the word table before any table of the index grows to them,
// and a block may hold only the terms its global file names next.
TEST_F(ChunkMerge, WordNumbersBeyondTheWordTableOrTheGlobalFileAreRefused)
{
    ErrorRecorder errors;
    // The global file of chunk 1 names a word far past the ten the word table numbers.
    write_sample(sample(), 2);
    // The word is in both the block and the global file, so the two agree and only the range check
    // can refuse it. The word table ends at 1000009.
    write_chunk(scratch, "m", 1, {{{1000002, {{201, {0}}}}}, {{99999999, {{300, {8}}}}}}, 2);
    EXPECT_EQ(chunkblocks_to_qv_index(prefix().c_str(), nullptr, 0, 0, 0), nullptr);
    EXPECT_NE(errors.last().find("Corrupt chunk file " + prefix() + ".chunk.1.global: word number out of range.\n"),
              std::string::npos);

    // A block naming a word its global file does not: refused, the chunk ends there.
    write_sample(sample(), 2);
    // Keeps the global file of the sample, which names 1000002, 1000003, 1000005, and puts it back
    // after the blocks are rewritten. Word 1000009 is within the word table, so this time only the
    // comparison with the global file can catch it.
    const std::string global = read_all(prefix() + ".chunk.1.global");
    write_chunk(scratch, "m", 1, {{{1000002, {{201, {0}}}}}, {{1000009, {{300, {8}}}}}}, 2);
    scratch.write("m.chunk.1.global", global);
    qv_index *index = chunkblocks_to_qv_index(prefix().c_str(), nullptr, 0, 0, 0);
    ASSERT_NE(index, nullptr);
    EXPECT_NE(errors.last().find("Corrupt chunk file " + prefix() +
                                 ".chunk.1.block.1: terms not those of its global file.\n"),
              std::string::npos);
    EXPECT_EQ(get_at_dl_tab(index->ft, 1000002), 1);
    EXPECT_EQ(get_at_dl_tab(index->ft, 1000009), 0);
    // The highest word left is 1000004 from chunk 0: the refused block must not have raised
    // max_term or set an ft before it was turned down.
    EXPECT_EQ(index->max_term, 1000004u);
    rm_qv_index(index, 0);

    // Global word numbers must rise.
    scratch.write("m.chunk.1.global",
                  le32(QV_INDEX_CHUNK_MAGIC) + le32(2) + le32(1000003) + le32(1000002) + le32(1));
    EXPECT_EQ(chunkblocks_to_qv_index(prefix().c_str(), nullptr, 0, 0, 0), nullptr);
    EXPECT_NE(errors.last().find("chunk.1.global: word numbers out of order.\n"), std::string::npos);
}

// Overrides a merged index with three small documents whose norms can be worked out by hand. The
// merge supplies the tables and the prefix; the counts, text settings and ft used here are all set
// by the test.
TEST_F(ChunkMerge, PostProcessSetsNormsFromTheTokenStreams)
{
    write_sample(sample(), 2);
    qv_index *index = chunkblocks_to_qv_index(prefix().c_str(), nullptr, 0, 0, 0);
    ASSERT_NE(index, nullptr);
    index->docs->nb_docs = 3;
    index->index_type->keep_texts = 1;
    index->index_type->docs_per_text_file = 2;
    set_at_dl_tab(index->ft, 1000001, 1);
    set_at_dl_tab(index->ft, 1000003, 3);
    // Documents 0 and 1 in text file 0 (document 1 without tokens), document 2 in file 1.
    scratch.write("m.txtpos", le32(0) + le32(3) + le32(0));
    scratch.write("m.txt.0", le32(1000001) + le32(1000003) + le32(1000001));
    scratch.write("m.txt.1", le32(1000003));
    ASSERT_EQ(post_process_qv_index(index, prefix().c_str()), 1);
    EXPECT_EQ(index->docs->has_norms, 1u);
    const float rare = static_cast<float>(std::log(3.0)) * 2.0f;   // twice ln(3/1)
    // The norm is the sum of squared weights, with no root taken: 1000001 occurs twice, 2 × ln 3 ≈
    // 2.197, squared about 4.828.
    EXPECT_FLOAT_EQ(*get_at_df_tab(index->docs->norms, 0), rare * rare);   // ln(3/3) weighs nothing
    // A sum of zero is stored as 1e-15. It arises here for an empty document, and for document 2,
    // whose only word is in all three documents and weighs ln(3/3) = 0.
    EXPECT_FLOAT_EQ(*get_at_df_tab(index->docs->norms, 1), 1e-15f);
    EXPECT_FLOAT_EQ(*get_at_df_tab(index->docs->norms, 2), 1e-15f);

    ErrorRecorder errors;
    ASSERT_EQ(remove((prefix() + ".txt.1").c_str()), 0);
    EXPECT_EQ(post_process_qv_index(index, prefix().c_str()), 0);
    EXPECT_NE(errors.last().find("Unable to open " + prefix() + ".txt.1 for writing\n"), std::string::npos);
    // The text file is still gone, yet the last message must now name txtpos.
    ASSERT_EQ(remove((prefix() + ".txtpos").c_str()), 0);
    EXPECT_EQ(post_process_qv_index(index, prefix().c_str()), 0);
    EXPECT_NE(errors.last().find("Unable to  open " + prefix() + ".txtpos for writing\n"), std::string::npos);
    rm_qv_index(index, 0);
}

TEST_F(ChunkMerge, BlockRecordsOrderByWordThenChunk)
{
    qvic_record a, b;
    a.global_term_id = 5, a.chunk_id = 1;
    b.global_term_id = 5, b.chunk_id = 0;
    // Equal words are ordered by chunk number. The merge depends on it: documents rise from chunk
    // to chunk, so taking chunk 1 first would make the document gaps negative.
    EXPECT_EQ(compare_block_records(&a, &b), 1);
    EXPECT_EQ(compare_block_records(&b, &a), -1);
    b.chunk_id = 1;
    EXPECT_EQ(compare_block_records(&a, &b), 0);
    b.global_term_id = -1;   // unsigned: above every word number
    // Seen as unsigned, -1 is 4294967295, so b sorts last although its signed value is lower.
    EXPECT_EQ(compare_block_records(&a, &b), -1);
}

TEST_F(ChunkMerge, CompressTcCodesListsAndReportsUnopenableFiles)
{
    write_sample(sample(), 2);
    qv_index *index = chunkblocks_to_qv_index(prefix().c_str(), nullptr, 0, 0, 0);
    ASSERT_NE(index, nullptr);
    FILE *tc = tmpfile();
    // Two lists end to end, 3 3 4 and 3 9, whose lengths 3 and 2 go into tc_len below. The coder
    // finds a list only through these lengths.
    const std::string values = le32(3) + le32(3) + le32(4) + le32(3) + le32(9);
    fwrite(values.data(), 1, values.size(), tc);
    index->tc_file = tc;
    // Limits the work to the two made-up lists, which sit at entries 0 and 1 and not at the word
    // numbers of the merge.
    index->nb_terms = 2;
    set_at_dl_tab(index->tc_len, 0, 3);
    set_at_dl_tab(index->tc_len, 1, 2);
    ErrorRecorder errors;
    // The merge records its prefix, which names the compressed files.
    ASSERT_NE(index->prefix, nullptr);
    EXPECT_STREQ(index->prefix, prefix().c_str());
    char *merged_prefix = index->prefix;
    index->prefix = qv_strdup(scratch.at("none/m").c_str());
    EXPECT_EQ(compress_tc_qv_index(index), 0);
    EXPECT_NE(errors.last().find("Unable to open " + scratch.at("none/m") + ".tcz.\n"), std::string::npos);
    // A failed open must leave the lengths in values, not coded bytes, as the second call below
    // works from the same tables.
    EXPECT_EQ(get_at_dl_tab(index->tc_len, 0), 3);   // unchanged

    qv_free(index->prefix);
    index->prefix = merged_prefix;
    ASSERT_EQ(compress_tc_qv_index(index), 1);
    EXPECT_EQ(index->tc_huffman, 1u);
    const std::string tcz = read_all(prefix() + ".tcz");
    EXPECT_EQ(get_at_dl_tab(index->tc_pos, 0), 0);
    // After coding, tc_pos and tc_len count bytes of the .tcz file: list 1 starts where list 0
    // ends, and the two lengths add up to the file size.
    EXPECT_EQ(get_at_dl_tab(index->tc_pos, 1), get_at_dl_tab(index->tc_len, 0));
    EXPECT_EQ(tcz.size(), static_cast<size_t>(get_at_dl_tab(index->tc_len, 0) + get_at_dl_tab(index->tc_len, 1)));
    int32_t out[3] = {};
    // Decoding list 0 needs the code table kept in the index and the coded length from tc_len; the
    // count returned is that of values, 3.
    EXPECT_EQ(decompress_long_buff_hufftab(out, 3, reinterpret_cast<const unsigned char *>(tcz.data()),
                                           static_cast<uint32_t>(get_at_dl_tab(index->tc_len, 0)), index->tc_hufftab),
              3u);
    EXPECT_EQ(out[1], 3);
    EXPECT_EQ(out[2], 4);
    const std::string idxz = read_all(prefix() + ".idxz");
    // The compressed index is saved in the same call, under .idxz; its head is a zero and then the
    // kind number of an index.
    EXPECT_EQ(idxz.substr(0, 8), le32(0) + le32(QV_INDEX_TYPE));
    rm_qv_index(index, 0);
}

}  // namespace
