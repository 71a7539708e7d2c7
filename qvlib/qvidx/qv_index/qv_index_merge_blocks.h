// The block record of the chunk merge: one chunk's currently loaded block and its place in
// it. Blocks and global files are read by the build's chunk readers (qv_index_chunk.h);
// what the merge relies on beyond their layout is checked here: a block's terms are the next
// run of its chunk's global word numbers, which rise and lie below the word table's count,
// so no table of the index grows past what the word table numbers.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

struct qv_index_chunk;

struct qvic_record {
    int32_t active = 0;                    // 1 once a block is loaded
    int32_t nb_blocks = 0;                 // number of the chunk's last block
    int32_t global_term_id = 0;
    int32_t chunk_term_id = 0;
    int32_t current_term_pos = 0;
    int32_t block_id = 0;
    int32_t chunk_id = 0;
    qv_index_chunk *block = nullptr;       // the loaded block (owned)
    qv_index_chunk *global = nullptr;      // the chunk's global record (owned)
    uint32_t next_global = 0;              // global index of the next block's first term
    std::string path;                      // the loaded block's file, for messages
};

// A zeroed record with an empty block chunk; null when memory runs out.
qvic_record *init_qvic_record();
void rm_qvic_record(qvic_record *record);   // both chunks and the record; null passes

// Attaches <prefix>.chunk.<c>.global: 1, or 0 after its reader's error or "Corrupt chunk
// file %s: word numbers out of order.\n" / "...: word number out of range.\n" (a word at
// or past word_limit).
int load_qvic_global(qvic_record *record, int32_t chunk_id, const char *prefix, uint32_t word_limit);
// The global record's checks, for a record read elsewhere: 1, or 0 after raising.
int check_qvic_global(const qv_index_chunk *global, uint32_t word_limit, const char *path);
// Reads the next block of the record's chunk from file into its block chunk and makes its
// first term current: 1; 0 for a block without terms, or after raising "Corrupt chunk file
// %s: <what>.\n" (unreadable, another chunk, terms other than the chunk's next ones, lists
// outside td or not matching their ft).
int read_qvic_block(qvic_record *record, FILE *file, const char *path);
// Loads block b of chunk c: 1; 0 past nb_blocks or after raising "Unable to open %s.\n".
int load_block_record(qvic_record *record, int32_t chunk_id, int32_t block, const char *prefix);
int load_first_block_record(qvic_record *record, int32_t chunk_id, const char *prefix);
// Next term of the record (loading the next block past the last): 1, 0 when exhausted.
int next_word_block_record(qvic_record *record, const char *prefix);
// -1, 0 or 1: smaller word number first, then smaller chunk id (both unsigned).
int compare_block_records(const qvic_record *a, const qvic_record *b);
