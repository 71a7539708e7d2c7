// alp_dic_d143: the dictionary alphabet (kind 9977), whose letters are strings numbered
// densely in the order they are first seen, and the kind string bands get by default. It may
// stand on a frozen base (a word-numbering transducer held as an fso, or a TR_D143) whose
// words are letters already, and adds further strings in a prefix tree (AT_L13) of its own.
// It gives the string operations of transducer sequentialisation, can be locked, rolled back
// to a save point, copied into a growable copy sharing its base, compressed into a minimal
// base, and enters memory images as a frozen hash table. No locks: one thread edits it.
#pragma once

#include <cstdint>
#include <cstdio>

#include "zade/alph_o.h"

struct at_l13;
struct d_string;
struct dl_tab;
struct fso;
struct tr_d143;

constexpr uint32_t ALP_DIC_D143_VERSION = 1;
constexpr int32_t ALP_DIC_D143_TRANSDUCER_MARK = 164;   // a TR_D143 base follows
constexpr int32_t ALP_DIC_D143_NO_TRANSDUCER = 24;
constexpr int32_t ALP_DIC_D143_AUTOMATON_MARK = 543;    // a base automaton (tag and body) follows
constexpr int32_t ALP_DIC_D143_DEFAULT_INFO = 5;
constexpr char ALP_DIC_D143_NEUTRAL_CHAR = '0';

// Save points: none, taken on an empty added part, on the empty string alone, or later.
constexpr uint32_t ALP_DIC_D143_NO_POINT = 0;
constexpr uint32_t ALP_DIC_D143_POINT_EMPTY = 1;
constexpr uint32_t ALP_DIC_D143_POINT_EPSILON = 2;
constexpr uint32_t ALP_DIC_D143_POINT_LATER = 3;

struct alp_dic_d143 {
    uint32_t count;            // use count, 0 at creation
    int32_t owner;             // owner tag
    uint32_t locked;           // 1: additions refused
    uint32_t base_borrowed;    // 1: the base belongs to another alphabet and is never released here
    uint32_t point_mode;       // ALP_DIC_D143_ save point
    uint32_t star;             // 1: letters are strings over a character alphabet (getStar answers)
    uint32_t epsilon_letter;   // the letter of the empty string
    uint32_t neutral_char;     // the character concatenation ignores
    uint32_t nb_strings;       // letters
    uint32_t nb_string1;       // letters of the base, 0 without one
    tr_d143 *base_transducer;  // or null; its output is the letter
    fso *base_automaton;       // word-numbering transducer (band 0 bytes, band 1 weights), or null
    dl_tab *scratch_numbers;   // output of base lookups
    uint32_t added_count;      // entries of the added part
    at_l13 *tree;              // added strings from state 0; a string's end has type letter + 1
    dl_tab *infos;             // one info per entry
    dl_tab *offsets;           // one offset into strings per entry
    d_string *strings;         // added strings, NUL between them
    d_string *scratch1;
    d_string *scratch2;
    uint64_t point_length;     // length of strings at the save point
};

// Life cycle. Constructors give null after their error or when memory ran out.
// An alphabet holding the empty string (letter 0, info 5); room for about size × 10 strings.
alp_dic_d143 *init_alp_dic_d143(uint32_t size);
// An alphabet over the words of a one-band byte automaton turned into a word-numbering
// transducer: letters 1 .. words are the words in their numbering order; the automaton takes
// one use when its owner is 0.
alp_dic_d143 *fso_to_alp_dic_d143(fso *automaton);
// A new shell (ALPH_DICTIONARY) over the record, which takes a use when its owner is 0.
alph_o *alp_dic_d143_to_alph_o(alp_dic_d143 *record);
alph_o *new_alp_dic_d143_alph_o(uint32_t size);   // both at once; null with nothing left behind
// Owner first: nothing unless it matches; then one use less, or everything freed (the base
// released unless borrowed).
void rm_alp_dic_d143(alp_dic_d143 *record, int32_t owner);
// Warns "Call rm_alp_dic_d143() instead.\n", then frees all but the base.
void free_alp_dic_d143(alp_dic_d143 *record);

// Letters. info (may be null) receives the letter's info.
// The string's letter, or QV_NONE. engine is accepted for the slot and not needed.
uint32_t in_alp_dic_d143(int32_t *info, const char *text, alp_dic_d143 *record, void *engine);
// The string's letter, added (with info, 5 without) when absent. A locked alphabet refuses an
// addition: "Alphabet is locked, modification not authorized\n" and QV_NONE.
// info (may be null) gives a new string's info and receives a known one's. Only additions
// are refused: a known string keeps its letter on a locked alphabet.
uint32_t in_add_alp_dic_d143(int32_t *info, const char *text, alp_dic_d143 *record);
// The letter's string into buffer, cut to size - 1 bytes: 1 when it fitted whole, 0 when cut
// or for the epsilon or a base letter, QV_NONE for a letter at or past nb_strings.
int get_str_alp_dic_d143(char *buffer, uint32_t size, int32_t *info, uint32_t letter, alp_dic_d143 *record);
// The letter's string into text: 1 for an added letter, 0 for the epsilon (info 1) or a base
// letter; QV_NONE (text unchanged) for a letter at or past nb_strings or without a string.
int get_dstr_alp_dic_d143(d_string *text, int32_t *info, uint32_t letter, alp_dic_d143 *record);

// String operations; results are letters, added when new (QV_NONE when locked).
uint32_t concat_str_let_alp_dic_d143(alp_dic_d143 *record, uint32_t letter, uint32_t character);
uint32_t lcp_alp_dic_d143(alp_dic_d143 *record, uint32_t first, uint32_t second);
uint32_t inv_a_b_alp_dic_d143(alp_dic_d143 *record, uint32_t prefix, uint32_t whole);   // QV_NONE: not a prefix

// Save point and rollback; the strings added after the point go with their letters.
void set_point_alp_dic_d143(alp_dic_d143 *record);
int reset_alp_dic_d143(alp_dic_d143 *record);   // 1 when something was rolled back
void lock_alp_dic_d143(alp_dic_d143 *record);
void unlock_alp_dic_d143(alp_dic_d143 *record);

// A growable record sharing the base; null after "Operation not possible\n" when strings
// were added beyond the base.
alp_dic_d143 *create_extendable_copy_alp_dic_143(alp_dic_d143 *record);
// The frozen table (static_hash_string in a shell) holding every letter's string with the
// letter as info: the form of the alphabet in memory images. Null after an error.
alph_o *alp_dic_d143_to_static_hash_string(alp_dic_d143 *record);
int assert_struct_alp_dic_d143(alp_dic_d143 *record);   // 1
uint64_t mem_alp_dic_d143(const alp_dic_d143 *record);
void display_alp_dic_d143(FILE *file, alp_dic_d143 *record, int level);
void display_alp_dic_d143_std(alp_dic_d143 *record, int level);
void lst_alp_dic_d143(FILE *file, alp_dic_d143 *record);   // "%s : %d\n" per letter
void lst_alp_dic_d143_std(alp_dic_d143 *record);

// Stream body after the alphabet framing (little-endian int32):
//   106, 9977, version 1, cookie (1 and number: the body follows; 0 and number: a record
//   already written to this stream), star, epsilon_letter, neutral_char, nb_strings,
//   nb_string1, 164 and the TR_D143 body or 24, 543 and the base automaton (tag and body) or
//   100000000, added_count, the AT_L13 body, infos (size, added_count values), offsets (size,
//   added_count values), strings capacity, and when added_count > 0: n, the strings' length,
//   n bytes.
int write_alp_dic_d143(FILE *file, alp_dic_d143 *record);   // 1, or 0 on a write error
// A new record (or the one already read under its cookie), or null after
// "Incorrect type\n", the truncation error or "Corrupt dictionary alphabet: %s". A body
// without version and cookie is read after the warning "Older version (%u)\n".
alp_dic_d143 *read_alp_dic_d143(FILE *file);
// The same layout for files whose dictionary alphabets were compressed; errors "The file is
// of incorrect type." and the warning "Older version of ALP_DIC_D143".
alp_dic_d143 *fsz_read_alp_dic_d143(FILE *file);
// Readers of the registry's row: a new shell over what the readers above give.
alph_o *read_alph_o_alp_dic_d143(FILE *file);
alph_o *fsz_read_alph_o_alp_dic_d143(FILE *file);

// Operations of the kind's dispatch row.
alph_o *create_alph_o_alp_dic_d143(uint32_t size);        // size 0: 10000
alph_o *create_star_alph_o_alp_dic_d143(alph_o *chars);   // star set, neutral char = chars' epsilon
// A new alphabet over the numbering transducer of the minimal automaton of every string
// (base and added): letters renumbered (epsilon 0, then the words in byte order), infos not
// carried over. Null when the base is numbered already and nothing was added, or after an error.
alp_dic_d143 *compress_alp_dic_d143(alp_dic_d143 *record);
alph_o *compressO_alp_dic_d143(alph_o *a);                // the same in a new shell
alph_o *fso_to_alph_o_alp_dic_d143(fso *f);
