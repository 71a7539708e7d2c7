// Term-document lists of a qv_index: the coded form of a list (postings of td_width
// variable-byte numbers, document ids as differences), the block cursor td_list that walks
// one list a block at a time, the bulk decoder and the per-term frequency operations.
// List bytes come from td_map (cut at td_map_size), from td_buffer when td_buffered is set,
// or from td_file through positioned reads: no reader moves a shared file position, so any
// number of threads read one loaded index, each with its own cursor.
#pragma once

#include <cstdint>
#include <cstdio>

struct dl_tab;
struct qv_index;

constexpr uint32_t TD_LIST_BLOCK = 1000;     // postings per block of the engine's cursors
constexpr uint32_t TD_LIST_MAX_WIDTH = 4;    // numbers of a posting that are decoded

// The block cursor; one per reader, never shared. Keeps no reference on the index.
struct td_list {
    uint32_t block;          // postings per block, fixed at creation
    uint32_t block_no;       // blocks decoded so far
    uint32_t next_offset;    // byte offset (element index for plain lists) of the next block
    uint32_t nb_postings;    // ft of the term
    uint32_t in_block;       // postings in the current block
    uint32_t width;          // numbers per posting
    int32_t *entries;        // block x 2 + 1: document id and frequency of each posting of the block
    unsigned char *raw;      // block x width x 5 bytes and a tail the wide decoder may read
    int32_t *numbers;        // width + 1: the numbers of the posting being decoded
    uint32_t last_doc;       // document id of the last posting decoded so far
    FILE *file;              // the index's td_file, read with pread
    const unsigned char *map;  // the index's td_map, or null
    uint64_t map_size;
    // Where the bytes come from when there is no map (taken from the index at opening).
    const unsigned char *buffer;   // td_buffer when td_buffered, or null
    uint64_t buffer_size;          // its byte length (td_size)
    uint64_t file_base;            // td_base when buffered without a buffer, else 0
    const dl_tab *plain;           // td when the lists are not coded (td_in_file 0)
};

// A new cursor, or null after raising "Term-document cursor: block %u and width %u are not
// usable" (code 0) for a block of 0 or above 1000000, or a width outside 1 to 4.
td_list *init_td_list(uint32_t block, uint32_t width);
void rm_td_list(td_list *cursor);   // null passes through

// Opens the term's list and decodes its first block: the postings in it, or 0 when the term
// has none (ft 0 or a term beyond the table; the cursor is then left unopened). A cursor
// whose width is not the index's td_width raises "Term-document cursor of width %u cannot
// read postings of %u numbers" (code 0) and is left unopened.
uint32_t get_first_td_list_qv_index(td_list *cursor, uint32_t term, const qv_index *index);
// Decodes the next block: its postings, 0 once the list is exhausted.
uint32_t get_next_td_list_qv_index(td_list *cursor);
// Posting k of the list (k from 0 upwards without gaps; a k past the current block decodes
// the next block first). QV_NONE for a k at or past the end of the list or before the block.
uint32_t get_doc_td_list(td_list *cursor, uint32_t k);
uint32_t get_freq_td_list(td_list *cursor, uint32_t k);
// From posting k on (in the current block), the number of the first posting whose document
// id is at least doc; QV_NONE when the list ends first.
uint32_t skip_doc_td_list(td_list *cursor, uint32_t k, uint32_t doc);

// The whole list of a term into docs_out and freqs_out (grown to ft entries); ft[term], or
// 0 for a term without postings or when a table could not grow.
uint32_t get_docs_and_fdts_qv_index(dl_tab *docs_out, dl_tab *freqs_out, uint32_t term, const qv_index *index);

// The number of distinct parent files of the term's documents. With compute set, creates
// docft (max_term + 1 zeros) when absent and counts an unfilled entry from the list (the
// count is not stored); with compute 0, the stored entry or 0. Not for shared indexes with
// compute set: it may create docft.
uint32_t get_doc_ft_qv_index(qv_index *index, uint32_t term, int compute);
// ft[term] plus the aux index's ft[term] when an aux index is attached.
uint32_t get_combined_ft_qv_index(uint32_t term, const qv_index *index);
// Recomputes ft of the Boolean terms from the document table's Boolean term runs.
void compute_boolean_term_ft_qv_index(qv_index *index);

// Makes the index read its lists from file (open for reading, at path: taken, path from
// qv_alloc), a rewritten .td whose offsets tdpos already holds. The old sources (open file,
// mapping, buffer, plain table, blocked lists) describe the old lists and are let go; a
// mapped index maps the new file when it can. Cursors opened before are stale.
void use_td_file_qv_index(qv_index *index, FILE *file, char *path);

// The lock of the list readers; a process-wide mutex that cannot fail, kept for callers
// that serialise their own use of td_file. Always 1.
int init_td_list_lock();
void lock_td_list();
void unlock_td_list();

// Codes count postings of width absolute numbers each (document ids ascending) in the list
// form at out, which has room for count x width x 5 bytes; the bytes written. Builders and
// tests write lists with it.
uint64_t code_postings_td_list(unsigned char *out, const uint32_t *postings, uint32_t count, uint32_t width);
// Decodes count postings of width numbers from bytes at p (never reading at or past end;
// numbers cut by end read 0) into absolute numbers, count x width entries of out; the
// bytes consumed. The decoder the cursor and the bulk read share.
uint64_t decode_postings_td_list(uint32_t *out, uint32_t count, uint32_t width, const unsigned char *p,
                                 const unsigned char *end);
