// qv_index_token: the small records the index builders turn a chunk's documents into — a
// marker per document and one record per word with its term number and position — and
// token_list, the indexed store that holds one chunk of them and is reused for the next.
// qv_index_word_pos is a plain table of word positions with a count.
#pragma once

#include <cstdint>
#include <cstdio>

struct d_string;
struct dl_tab;
struct dp_tab;
struct index_token;
struct token;

constexpr int32_t QV_INDEX_TOKEN_DOC = 1;    // kind: the start of a document (id: document id)
constexpr int32_t QV_INDEX_TOKEN_WORD = 2;   // kind: a word (id: term number, set by the builder)

struct qv_index_token {
    int32_t kind;                // QV_INDEX_TOKEN_DOC or QV_INDEX_TOKEN_WORD
    uint32_t id;                 // document id of a marker; term number of a word
    uint32_t id2;                // a second number that travels with id
    d_string *text;              // the word's text; null in the no-text form
    int32_t field_number;        // printed only; the copies leave it alone
    uint32_t start;              // start offset in the document's text
    uint32_t length;             // byte length of text
    uint32_t word_start;
    uint32_t word_end;
    uint32_t word_length;        // word_end - word_start + 1, or 0 for a token of variable length
    uint32_t keep_table;         // nonzero: copies also take table, table_count and extra
    dl_tab *table;               // the index token's second table; made on the first copy that needs it
    uint32_t table_count;        // values used in table
    uint32_t extra;
    uint32_t has_payload;        // 1 when payload holds payload_length bytes
    unsigned char *payload;      // owned; payload_length bytes (room for 10 more)
    uint32_t payload_length;
};

struct token_list {
    uint32_t high;               // highest slot number stored so far
    uint32_t stored;             // stores since creation or the last clear; reading stops there
    dp_tab *slots;               // qv_index_token records owned by the list, null where none yet
};

struct qv_index_word_pos {
    uint64_t count;              // positions used; 0 when made
    dl_tab *positions;           // room for n + 1 positions
};

// Life cycle. Null when memory ran out (already reported); rm and free take null.

qv_index_token *init_qv_index_token();            // empty text of capacity 100, keep_table 0
qv_index_token *init_nostring_qv_index_token();   // text null
void rm_qv_index_token(qv_index_token *t);        // text, table, payload and record

// Makes t a word from a collection's index token: text and bounds, the table part when t keeps
// tables, a fresh copy of the payload when the index token has one. 1, or 0 when memory ran
// out (t then keeps its old text, table or payload where the copy failed).
int cp_index_token_qv_index_token(qv_index_token *t, const index_token *from);
// Fills t from a tokenizer token: text and its length, start, word bounds. The word length
// (0 for a token of variable length); t's old text stays if it cannot grow.
uint32_t cp_token_to_qv_index_token(qv_index_token *t, const token *from);
// Copies kind; for a document marker only id, else text (when both have one), bounds, id, id2,
// the table part when to keeps tables and from has one, and the payload when from has one.
// field_number stays. 1, or 0 when memory ran out.
int cp_qv_index_token(qv_index_token *to, const qv_index_token *from);
// "[text,field_number,word_start]\n" (an empty text for the no-text form); 1, or 0 on a write error.
int print_qv_index_token(FILE *file, const qv_index_token *t);

// Token lists.
token_list *init_token_list(uint32_t n);          // empty, room for n slots
// Copies t into slot i (growing the list when i is past its room); an empty slot gets a
// no-text record, so the stored copy keeps every field but the text. 1, or 0 when memory ran
// out (nothing counted then).
int store_token_token_list(token_list *list, uint32_t i, const qv_index_token *t);
// The record at *cursor copied into out, the cursor advanced: out; null once *cursor reaches
// stored or the slot holds no record (or a copy fails for lack of memory).
qv_index_token *next_token_token_list(const token_list *list, qv_index_token *out, uint32_t *cursor);
void clear_token_list(token_list *list);          // stored 0; the records stay for reuse
void free_token_list(token_list *list);           // the records of slots 0..high and the list
// Token lists are never stored: writes nothing and returns 1.
int write_token_list(FILE *file, const token_list *list);

// Word positions.
// Count 0 and n + 1 zero positions; null when memory ran out or n + 1 does not fit 32 bits.
qv_index_word_pos *init_qv_index_word_pos(uint32_t n);
void free_qv_index_word_pos(qv_index_word_pos *p);
