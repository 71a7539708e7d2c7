// vietnamese_tkzo: the Vietnamese word segmenter. One UTF-8 byte automaton holds every
// dictionary word (syllables joined by spaces), template and expression; an accepting
// state's type is its info number + 1. Each sentence-sized chunk of text becomes a lattice of
// all matches plus one-byte steps, and the path with the fewest tokens gives the words. An
// info string is a tag, or a compound description "3/6|N/V" (byte lengths, then one tag per
// part) that cuts the match into parts. The Unicode tokenizer kind with tag
// U_SEGMENTER_VIETNAMESE; the Unicode tagger tags UTF-8 strings with it directly.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qvcjk/u_segmenter_kinds.h"

struct case_mapping;
struct case_semantic;
struct d_string;
struct d_strings;
struct dl_tab;
struct fso;
struct hash_string;
struct token;
struct tokenizer_o;
struct u_htagger_result;
struct u_tokenizer_o;
struct utoken;

constexpr uint32_t VIETNAMESE_TKZO_UTAG = U_SEGMENTER_VIETNAMESE;   // 329084798, the Unicode kind
constexpr uint32_t VIETNAMESE_TKZO_TAG = 512343287;                 // the byte tokenizer inside it
constexpr int32_t VIETNAMESE_TKZO_VERSION = 1;

// Owned by its shell; read-only once built or read, shared by every thread.
struct vietnamese_tkzo {
    int32_t count;             // use count
    int32_t owner;
    fso *automaton;            // final type = info number + 1
    d_strings *infos;          // info strings by number
    int32_t nb_infos;
    hash_string *info_table;   // info string -> number, sized from the infos
    int32_t in_region;         // 1: a relocated record whose parts go with their region
    int32_t pad;
};

// The words of the last segmentation, one per token, and the lattice scratch reused from one
// text to the next. Offsets are bytes of the UTF-8 text, ends inclusive.
struct vietnamese_token_data {
    dl_tab *firsts;
    dl_tab *lasts;
    dl_tab *infos;     // info number, QV_NONE for none
    int32_t nb_words;
    uint32_t cursor;   // index of the word handed out next
    void *scratch;     // the lattice's own tables, made on first use
};

// The Unicode token's data: the UTF-8 form of the current text, the unit of each of its
// bytes and the words found in it.
struct vietnamese_utoken_data {
    d_string *utf8;
    dl_tab *map;
    vietnamese_token_data *words;
};

// ---------------------------------------------------------------- life cycle
// An empty record (100 info strings of room, no automaton); null when memory ran out.
vietnamese_tkzo *init_vietnamese_tkzo();
// Nothing unless owner matches; lowers a use count of 2 or more; else frees all.
void rm_vietnamese_tkzo(vietnamese_tkzo *tokenizer, int32_t owner);
// Checks the infos and (re)builds the info table from them: 1, or 0 after the error of the
// first fault (code 0): "num must be non-zero" (no info strings while an automaton is held),
// "Error in type" (fewer strings than the count), or a malformed compound description
// ("wrong format, miss / or |", "wrong format, miss ,", "nb not match"; "num must be non-zero"
// for a part of length 0).
int prepare_vietnamese_tkzo(vietnamese_tkzo *tokenizer);
const char *get_info_vietnamese_tkzo(const vietnamese_tkzo *tokenizer, uint32_t info);   // null when out of range
const char *get_info_o_vietnamese_tkzo(const u_tokenizer_o *tokenizer, uint32_t info);

// ---------------------------------------------------------------- files
// File form (little-endian int32): version 1; info count; the info strings; the automaton;
// the info table. On reading the table is read past and rebuilt from the strings.
int write_vietnamese_tkzo(FILE *file, const vietnamese_tkzo *tokenizer);   // 1, or 0
// A new record (use count 0), or null: for a version other than 1 ("Unknown version"), a part
// that did not read, or a fault of prepare_vietnamese_tkzo.
vietnamese_tkzo *read_vietnamese_tkzo(FILE *file);
vietnamese_tkzo *load_vietnamese_tkzo(const char *path);   // null when it cannot be opened
int save_vietnamese_tkzo(const char *path, const vietnamese_tkzo *tokenizer);
// A Unicode tokenizer file: 329084798 twice, 512343287, 1, then the file form (the kind tag,
// then what the write slot writes).
int save_u_tokenizer_o_vietnamese_tkzo(const char *path, const u_tokenizer_o *tokenizer);

// ---------------------------------------------------------------- segmentation
vietnamese_token_data *init_vietnamese_token_data();   // null when memory ran out
void clear_vietnamese_token_data(vietnamese_token_data *data);
int add_word_vietnamese_token_data(vietnamese_token_data *data, int32_t first, int32_t last, int32_t info);
void free_vietnamese_token_data(vietnamese_token_data *data);   // null passes
// 1 after copying the words and the cursor of source into destination.
int cp_vietnamese_token_data(vietnamese_token_data *destination, const vietnamese_token_data *source);

// The three tables of a Unicode token (100 entries each); null when memory ran out.
vietnamese_utoken_data *init_vietnamese_utoken_data();
void clear_vietnamese_utoken_data(vietnamese_utoken_data *data);
void free_vietnamese_utoken_data(vietnamese_utoken_data *data);   // null passes

// Segments length bytes of UTF-8 text into data (its words replaced): the word count. An
// automaton match whose info is not in the dictionary raises a warning (code 1) and is given
// as a word without info; a match that the dictionary cannot describe is never fatal.
uint32_t segment_vietnamese_tkzo(const vietnamese_tkzo *tokenizer, vietnamese_token_data *data, const char *text,
                                 uint64_t length);

// ---------------------------------------------------------------- Unicode tokenizer shell
// A new shell (use count 0, tag 329084798) owning tokenizer; null when memory ran out.
u_tokenizer_o *init_u_tokenizer_o_vietnamese_tkzo(vietnamese_tkzo *tokenizer);
vietnamese_tkzo *get_vietnamese_tkzo(const u_tokenizer_o *tokenizer);   // borrowed; null for another kind

// Tokens: start and end are 16-bit units of the text (ends inclusive), type the info number
// (QV_NONE when none), info the info string (empty when none), text the word's units.
utoken *first_token_u_tokenizer_o_vietnamese_tkzo(u_tokenizer_o *tokenizer, utoken *token, const uint16_t *text);
utoken *next_token_u_tokenizer_o_vietnamese_tkzo(u_tokenizer_o *tokenizer, utoken *token, const uint16_t *text,
                                                 int32_t a, int32_t b, int32_t c);
// Body after the kind tag: 329084798 again, 512343287, 1, then the file form.
int write_u_tokenizer_o_vietnamese_tkzo(FILE *file, u_tokenizer_o *tokenizer);
u_tokenizer_o *read_u_tokenizer_o_vietnamese_tkzo(FILE *file);   // the segmenter table's reader
void rm_u_tokenizer_o_vietnamese_tkzo(u_tokenizer_o *tokenizer, int32_t owner);
utoken *get_token_u_tokenizer_o_vietnamese_tkzo(u_tokenizer_o *tokenizer);
void rm_token_u_tokenizer_o_vietnamese_tkzo(u_tokenizer_o *tokenizer, utoken *token, int32_t owner);
// Copies the token and its remaining words, making the destination's data when it has none.
void cp_token_u_tokenizer_o_vietnamese_tkzo(utoken *destination, const utoken *source);

// ---------------------------------------------------------------- byte tokenizer kind
// The tokenizer_o kind 512343287 over UTF-8 text, sharing the record. Tokens: start and end
// are bytes (inclusive), type the info number (QV_NONE when none), text the word's bytes.
// A new empty shell (no record until its read slot gives one); null when memory ran out.
tokenizer_o *init_tokenizer_o_vietnamese_tkzo();
// The same over tokenizer, which the shell then owns.
tokenizer_o *init_tokenizer_o_vietnamese_tkzo_with(vietnamese_tkzo *tokenizer);
vietnamese_tkzo *get_vietnamese_tkzo_o(const tokenizer_o *tokenizer);   // borrowed; null for another kind
// A tokenizer file: 1, 8872393, then the kind tag, 1 and the file form.
int save_tokenizer_o_vietnamese_tkzo(const char *path, tokenizer_o *tokenizer);
const char *get_info_tkzo_o_vietnamese_tkzo(const tokenizer_o *tokenizer, uint32_t info);

// Tags the UTF-8 text into result's direct fields: per word its first and last byte, its tag
// (its info up to the first ",", or "DEFAULT") and text; direct set to 1. The word count.
uint32_t tag_string_o_vietnamese_tkzo(u_htagger_result *result, const char *text, u_tokenizer_o *tokenizer);

// Segments the whole text into the token's data (its kind data) and gives the token filled
// with the first word, or null when the text yields none; the next word after it, or null
// after the last. A word fills start and end (bytes, inclusive), text and type (the info
// number, QV_NONE when none).
token *first_token_vietnamese_tkzo(const vietnamese_tkzo *tokenizer, token *t, const char *text);
token *next_token_vietnamese_tkzo(const vietnamese_tkzo *tokenizer, token *t, const char *text);
// The kind's slots.
token *first_token_tokenizer_o_vietnamese_tkzo(tokenizer_o *tokenizer, token *t, const char *text);
token *next_token_tokenizer_o_vietnamese_tkzo(tokenizer_o *tokenizer, token *t, const char *text);
int write_tokenizer_o_vietnamese_tkzo(tokenizer_o *tokenizer, FILE *file);   // the kind tag, 1, the file form
// Sets the kind, reads an int32 that must be 1 and then the file form: the record, or null.
void *read_tokenizer_o_vietnamese_tkzo(tokenizer_o *tokenizer, FILE *file);
int assert_tokenizer_o_vietnamese_tkzo(tokenizer_o *tokenizer);   // 0
void rm_tokenizer_o_vietnamese_tkzo(tokenizer_o *tokenizer, int32_t owner);
token *get_token_tokenizer_o_vietnamese_tkzo(tokenizer_o *tokenizer);
void rm_token_tokenizer_o_vietnamese_tkzo(tokenizer_o *tokenizer, token *t, int32_t owner);
case_semantic *case_semantic_tokenizer_o_vietnamese_tkzo(tokenizer_o *tokenizer);   // null: none
case_mapping *case_mapping_tokenizer_o_vietnamese_tkzo(tokenizer_o *tokenizer);     // null: none
// Copies the token and then its words and cursor, making the destination's data when it has none.
void cp_token_tokenizer_o_vietnamese_tkzo(tokenizer_o *tokenizer, token *destination, const token *source);

const u_segmenter_kind &vietnamese_tkzo_segmenter_kind();
// The tokenizer_o registry's row of the byte kind, for register_qvcjk_kinds.
int register_vietnamese_tkzo_kind();
