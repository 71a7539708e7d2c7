// One chunk of the on-disk build: the postings of the words met in a run of documents,
// sorted by word number, and its files. A chunk is written as one or more block files
// (terms cut in word order, about one block-size of bytes each) plus one global file.
//
// Block file P.chunk.<c>.block.<b> (little-endian int32 fields, no version word):
//    2039893 | chunk id | nb_tokens (0 in block files) | n (terms of the block)
//    | n word numbers (ascending) | n ft | n fct (zeros with td_width 2)
//    | n tdpos (relative to this block's td: the first is 0) | td_width
//    | length_td | length_td bytes of td
//    | length_tocc | [only when length_tocc > 0 and td_width > 2: n tocc sizes, length_tocc bytes]
//    | length_tc   | [only when length_tc > 0 and td_width > 3: n tc-per-term, length_tc int32]
//    | length_extra| [only when length_extra > 0 and td_width > 2: n int32, length_extra bytes]
//    | nb_word_blocks (0 in block files)
// td of a term: its postings by ascending document: gap (vbyte; the chunk's first posting of
// the term holds the absolute document), fdt (vbyte), then with td_width >= 3 toccpos
// (int32 LE: offset into the tocc bytes of the whole chunk), with 4 tcpos (int32 LE).
// A block's tocc bytes start at the toccpos of its first posting (readers subtract it).
// tocc of a posting: fdt vbyte positions, the first absolute, then differences.
//
// Global file P.chunk.<c>.global (little-endian int32):
//    2039893 | n (terms of the whole chunk) | n word numbers (ascending) | nb_word_blocks
// nb_word_blocks is the number of the chunk's last block (k blocks store k - 1).
#pragma once

#include <cstdint>
#include <cstdio>

struct d_string;
struct dl_tab;

constexpr int32_t QV_INDEX_CHUNK_MAGIC = 2039893;

struct qv_index_chunk {
    int32_t chunk_id;
    int32_t nb_tokens;
    int32_t nb_terms;
    dl_tab *global_terms;   // word number per term, ascending
    dl_tab *ft;             // documents per term
    dl_tab *tdpos;          // byte offset of the term's list in td
    int32_t td_width;       // 2, 3 or 4
    int32_t length_td;
    dl_tab *td_size;        // bytes of each term's list (in memory only)
    d_string *td;
    dl_tab *fct;            // occurrences per term (td_width 3 and 4)
    int32_t length_tocc;
    dl_tab *tocc_size;      // bytes of each term's positions
    d_string *tocc;
    int32_t nb_word_blocks; // number of the last block
    dl_tab *tc;
    dl_tab *tc_per_term;
    int32_t length_tc;      // tc values
    d_string *extra;
    dl_tab *extra_per_term;
    int32_t length_extra;
};

// An empty record with all its tables; null when memory runs out.
qv_index_chunk *init_qv_index_chunk();
void free_qv_index_chunk(qv_index_chunk *chunk);   // every table and the record; null passes
void rm_qv_index_chunk(qv_index_chunk *chunk);     // the tables present and the record (records read back)

// The chunk as one block file (above); 1 when every byte was written, else 0.
int write_qv_index_chunk(FILE *file, const qv_index_chunk *chunk);
// Reads one block file into chunk, growing its tables (an absent per-term table is made
// with n + 1 entries). 1 on success; 0 for another first word (record unchanged), or after
// raising "Truncated or corrupt chunk file.\n" (code 0) for counts beyond the bytes left.
int read_qv_index_chunk_buff(qv_index_chunk *chunk, FILE *file);
// Staged write of path; raises "I can't open %s for writing.\n" and returns 0 on failure.
int save_qv_index_chunk(const char *path, const qv_index_chunk *chunk);
// Reads "<prefix>.<counter>.chunk" into chunk: 1 and the counter grows by one, else 0.
int get_chunk_build_qv_index(qv_index_chunk *chunk, const char *prefix, int32_t *counter);

// Cuts the chunk into blocks of about block_size bytes (each term in exactly one block, a
// block holds at least one term), writes prefix.chunk.<c>.block.<b> (with dump set also its
// text dump .txt) and the global file; stores the last block number in nb_word_blocks and
// in *last_block when given. A chunk without terms writes one empty block 0 and the global
// file (last block 0). 1 on success, 0 after a raised error.
int save_with_blocks_chunk(const char *prefix, uint32_t block_size, qv_index_chunk *chunk, int32_t *last_block,
                           int dump);
// The chunk dump text of a record (the form the text dumps of blocks take).
int dump_qv_index_chunk(FILE *out, const qv_index_chunk *chunk);

int write_qv_index_chunk_global(FILE *file, const qv_index_chunk *chunk);   // 1 or 0
// "<prefix>.chunk.<c>.global" staged; "I can't open %s.\n" and 0 on failure.
int save_qv_index_chunk_global(const char *prefix, const qv_index_chunk *chunk, int32_t last_block);
// A record holding nb_terms, global_terms and nb_word_blocks; null after raising
// "Incorrect file type.\n" or "Truncated or corrupt chunk file.\n".
qv_index_chunk *read_qv_index_chunk_global(FILE *file);
// "<prefix>.chunk.<chunk_id>.global"; "I can't open %s.\n" and null when it cannot be opened.
qv_index_chunk *load_qv_index_chunk_global(const char *prefix, int32_t chunk_id);
