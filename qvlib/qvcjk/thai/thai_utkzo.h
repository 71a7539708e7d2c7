// thai_utkzo: the Thai dictionary tokenizer. Each sentence is scanned by longest dictionary
// match, a match is split into the parts its info string lists, characters no word covers
// form unlisted runs, and neighbouring pieces are joined until the joint falls between a
// character that can end a word and one that can start a word. The Unicode tokenizer kind
// with tag U_SEGMENTER_THAI, read through the segmenter table.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qvcjk/u_segmenter_kinds.h"

struct d_strings;
struct dic_walk_index;
struct dl_tab;
struct fso;
struct thai_sent_utkzo;
struct thai_validator;
struct u_tokenizer_o;
struct utoken;

constexpr uint32_t THAI_UTKZO_TAG = U_SEGMENTER_THAI;   // 230498235

// Read-only once built or read and shared by every thread, except the unknown-words stream,
// which words are appended to whole (the stream is locked for each word).
struct thai_utkzo {
    fso *dictionary;              // 16-bit words; an entry's final type is its info number + 1
    thai_sent_utkzo *sentences;   // owned
    thai_validator *validator;    // owned
    FILE *unknown_words;          // words ending in an unlisted run go here; null: none
    d_strings *infos;             // info number i: part lengths in characters, "/"-separated
    int32_t nb_infos;             // info strings used
    dic_walk_index *walk_index;   // first-step index of the dictionary, made when read (or null)
};

// The pieces of the last text tokenized, attached to each token of this kind.
struct thai_utoken_data {
    dl_tab *firsts;      // first character of each piece (whole text)
    dl_tab *lasts;       // last character, inclusive
    dl_tab *unlisted;    // 1 for an unlisted run, 0 for a dictionary part
    uint32_t count;      // pieces held
    uint32_t cursor;     // next piece to give out
};

// ---------------------------------------------------------------- life cycle
// An empty record: no dictionary, sentence tokenizer or validator; an empty info vector.
// Null when memory ran out.
thai_utkzo *init_thai_utkzo();
// Releases the dictionary, validator, sentence tokenizer and infos, closes the unknown-words
// stream and frees the record (no use count). Null passes.
void rm_thai_utkzo(thai_utkzo *tokenizer, int32_t owner);
// 1 when every info string is a "/"-separated list of positive decimal lengths and the info
// count matches the stored strings; otherwise 0 after "num must be non-zero\n" or "Error in
// type\n" (code 0) naming nothing else. The reader refuses a tokenizer that fails it.
int check_infos_thai_utkzo(const thai_utkzo *tokenizer);
// Makes the dictionary's first-step index (faster scans); 1, or 0 when memory ran out (the
// tokenizer still works without it). Call before sharing the tokenizer.
int index_thai_utkzo(thai_utkzo *tokenizer);

// File form: the dictionary (write_fsobject), the sentence tokenizer, the validator (1024
// bytes), int32 info count (little-endian), the info strings (write_d_strings). 1, or 0 on
// a write error or a missing part.
int write_thai_utkzo(const thai_utkzo *tokenizer, FILE *file);
// A new tokenizer, or null after the error of the part that did not read, "Truncated Thai
// tokenizer.\n", or the check of its infos (above).
thai_utkzo *read_thai_utkzo(FILE *file);

// Opens path for appending; 1, or 0 after "can't open output file for unknwon words\n"
// (code 0). A stream opened before is closed. Set before the tokenizer is shared.
int set_output_unknown_words_thai_utkzo(thai_utkzo *tokenizer, const char *path);
int set_output_unknown_words_u_tokenizer_o_thai(u_tokenizer_o *tokenizer, const char *path);

// ---------------------------------------------------------------- tokenizing
// Segments the 0-terminated text into the token's data and gives the first word, or null
// when the text yields no piece. A dictionary fault met here ("num must be non-zero\n",
// "Error in type\n" for parts that do not tile the match or a type naming no info) is raised
// as a warning (code 1) and the match is kept as one undivided piece. (A state of type 0 is
// not final, so no match ever has final type 0.)
utoken *first_token_thai_utkzo(const thai_utkzo *tokenizer, utoken *token, const uint16_t *text);
// The next word (pieces joined until a valid joint): start and end (inclusive), its text
// with whatever lies between its pieces; null after the last piece.
utoken *next_token_thai_utkzo(const thai_utkzo *tokenizer, utoken *token, const uint16_t *text);
utoken *get_token_thai_utkzo();   // a token with fresh data; null when memory ran out
void rm_token_thai_utkzo(utoken *token, int32_t owner);

thai_utoken_data *init_thai_utoken_data();   // three tables of 100 entries; null when memory ran out
void clear_thai_utoken_data(thai_utoken_data *data);
void rm_thai_utoken_data(thai_utoken_data *data);   // null passes

// ---------------------------------------------------------------- tokenizer shell
// A new shell (use count 0, tag 230498235, slots filled) owning tokenizer (null: a shell that
// gives no token). Null when memory ran out.
u_tokenizer_o *init_u_tokenizer_o_thai(thai_utkzo *tokenizer);
thai_utkzo *get_thai_utkzo(const u_tokenizer_o *tokenizer);   // borrowed; null for another kind

utoken *first_token_u_tokenizer_o_thai(u_tokenizer_o *tokenizer, utoken *token, const uint16_t *text);
utoken *next_token_u_tokenizer_o_thai(u_tokenizer_o *tokenizer, utoken *token, const uint16_t *text, int32_t a,
                                      int32_t b, int32_t c);
int write_u_tokenizer_o_thai(FILE *file, u_tokenizer_o *tokenizer);   // the file form, no tag
u_tokenizer_o *read_u_tokenizer_o_thai(FILE *file);   // a new shell, or null as read_thai_utkzo
// Owner must match: at the last use releases the tokenizer and frees the shell, otherwise
// lowers the count.
void rm_u_tokenizer_o_thai(u_tokenizer_o *tokenizer, int32_t owner);
utoken *get_token_u_tokenizer_o_thai(u_tokenizer_o *tokenizer);
void rm_token_u_tokenizer_o_thai(u_tokenizer_o *tokenizer, utoken *token, int32_t owner);

// The segmenter table's row of this kind, for register_qvcjk_kinds.
const u_segmenter_kind &thai_utkzo_segmenter_kind();
