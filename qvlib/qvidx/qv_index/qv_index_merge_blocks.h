// The block record of the chunk merge: one chunk's currently loaded block and its place in
// it, read from <prefix>.chunk.<c>.block.<b> with bounded, checked reads, and the order of
// block records in the merge heap (word number, then chunk id).
#pragma once

#include <cstdint>
#include <vector>

// One block of a chunk as stored (see qv_index_chunk_merge.h for the layout).
struct qvic_block {
    int32_t chunk_id = 0;
    std::vector<int32_t> terms;        // word numbers, ascending
    std::vector<int32_t> ft;
    std::vector<int32_t> fct;
    std::vector<int32_t> tdpos;        // offsets in td
    uint32_t td_width = 2;
    std::vector<unsigned char> td;
    std::vector<int32_t> tocc_size;    // per term, empty without positions
    std::vector<unsigned char> tocc;
};

struct qvic_record {
    int32_t active = 0;                // 1 once a block is loaded
    int32_t nb_blocks = 0;             // number of the chunk's last block
    int32_t global_term_id = 0;
    int32_t chunk_term_id = 0;
    int32_t current_term_pos = 0;
    int32_t block_id = 0;
    int32_t chunk_id = 0;
    qvic_block block;
    std::vector<int32_t> global_terms; // the chunk's word numbers, from its global file
};

// Reads a block file's bytes into block; 1, or 0 after raising (corrupt or truncated).
int parse_qvic_block(qvic_block *block, const unsigned char *bytes, uint64_t size, const char *path);
// Reads <prefix>.chunk.<c>.global: 1, or 0 after raising.
int load_qvic_global(qvic_record *record, int32_t chunk_id, const char *prefix);
// Loads block b of chunk c: 1; 0 past nb_blocks or after raising "Unable to open %s.\n".
int load_block_record(qvic_record *record, int32_t chunk_id, int32_t block, const char *prefix);
int load_first_block_record(qvic_record *record, int32_t chunk_id, const char *prefix);
// Next term of the record (loading the next block past the last): 1, 0 when exhausted.
int next_word_block_record(qvic_record *record, const char *prefix);
// -1, 0 or 1: smaller word number first, then smaller chunk id (both unsigned).
int compare_block_records(const qvic_record *a, const qvic_record *b);
