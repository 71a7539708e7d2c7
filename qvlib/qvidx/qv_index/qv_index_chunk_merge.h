// Second stage of the on-disk build: the block files that stage 1 wrote for every chunk
// (<prefix>.chunk.<c>.block.<b>, <prefix>.chunk.<c>.global) are merged term by term, in
// ascending word number, into <prefix>.td and <prefix>.tocc, and the finished index is
// returned with its lists on disk. One block per chunk is in memory at a time; the merged
// lists go to disk whenever the buffered bytes reach the flush threshold.
//
// The block and global files are those of qv_index_chunk.h, read by its readers.
#pragma once

#include <cstdint>

struct qv_index;
struct tokenizer_o;

constexpr uint32_t QV_INDEX_MERGE_FLUSH_BYTES = 5000000;

// Settings of one merge; tests lower the flush threshold to make several flushes.
struct qv_index_merge_settings {
    uint32_t flush_bytes = QV_INDEX_MERGE_FLUSH_BYTES;
};

// The merged index (count 0, owner 0), or null after raising. The tokenizer may be null
// (the default character-set tokenizer is attached then); it is counted, not taken.
// positions: postings of three numbers with positions in <prefix>.tocc; tcx: recorded only.
qv_index *chunkblocks_to_qv_index(const char *prefix, tokenizer_o *tokenizer, int positions, int tcx, int verbosity);
qv_index *chunkblocks_settings_to_qv_index(const char *prefix, tokenizer_o *tokenizer, int positions, int tcx,
                                           int verbosity, const qv_index_merge_settings &settings);

// Huffman-codes the index's tc lists (from its open tc_file) into <prefix>.tcz and writes
// <prefix>.idxz (int32 0, 298338, then the index record). 1, or 0 after raising
// "Unable to open %s.\n" or a write failure; the index's tc tables change only on success.
int compress_tc_qv_index(qv_index *index);
