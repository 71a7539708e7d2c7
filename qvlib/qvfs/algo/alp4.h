// alp4: the word-sequence alphabet (kind 11112). A letter's string is a sequence of words
// joined by a separator ('/' by default); each word is a letter of an inner dictionary
// alphabet, and sequences of inner letters are numbered densely as first seen through a
// prefix tree (AT_L44) over those letters. Looking a string up adds its words to the inner
// dictionary. No locks: one thread edits it.
#pragma once

#include <cstdint>
#include <cstdio>

#include "zade/alph_o.h"

struct alp_dic_d143;
struct at_l44;
struct d_string;
struct dl_tab;

constexpr int32_t ALP4_INFOS_MARK = 923434;   // the infos table follows in the stream body
constexpr char ALP4_DEFAULT_SEPARATOR = '/';

struct alp4 {
    uint32_t count;          // use count, 0 at creation
    int32_t owner;           // owner tag
    alp_dic_d143 *words;     // the inner dictionary; one use is this record's
    char word_sep;           // joins the words of a letter's string; 0: one word
    uint32_t nb_letters;     // the next letter
    uint32_t base_count;     // always 0: letters start at 0
    uint32_t nb_entries;     // sequences stored
    uint32_t reserved;       // 0
    at_l44 *seq_tree;        // sequences from state 0; a sequence's end has type letter + 1
    dl_tab *infos;           // one info per letter, or null
    dl_tab *seq_offsets;     // per letter, where its sequence starts in sequences
    uint32_t seq_total;      // values used in sequences
    dl_tab *sequences;       // every letter's inner letters, each sequence ended by 100000001
    dl_tab *scratch;
    d_string *scratch_text;
};

// A new record over words (a new dictionary of 100 when null), which takes a use; infos kept
// when with_infos. Null when memory ran out.
alp4 *init_alp4(uint32_t size, alp_dic_d143 *words, int with_infos);
void set_word_sep_alp4(alp4 *record, char separator);
// A new shell (ALPH_WORD_SEQUENCE) over the record, which takes a use when its owner is 0.
alph_o *alp4_to_alph_o(alp4 *record);
// Owner first: nothing unless it matches; then one use less, or everything released.
void rm_alp4(alp4 *record, int32_t owner);
void free_alp4(alp4 *record);   // everything at once (the inner dictionary through free_alp_dic_d143)

// Sequences of inner letters, ended by 100000001. info (may be null) receives a known
// letter's info and gives a new one's (5 without).
uint32_t in_num_alp4(int32_t *info, const uint32_t *sequence, alp4 *record);       // or QV_NONE
uint32_t in_add_num_alp4(int32_t *info, const uint32_t *sequence, alp4 *record);   // or QV_NONE without memory
// Strings: cut at word_sep (the empty piece between two separators is a word, a separator
// at the end adds none); the words are added to the inner dictionary either way.
uint32_t in_alp4(int32_t *info, const char *text, alp4 *record);
uint32_t in_add_alp4(int32_t *info, const char *text, alp4 *record);
// The letter's sequence into table (ended by 100000001); the letter, or QV_NONE past the last.
uint32_t get_dl_num_alp4(dl_tab *table, int32_t *info, uint32_t letter, alp4 *record);
// The letter's words joined by word_sep into text; what get_dl_num_alp4 gave (text left as
// it was for QV_NONE).
uint32_t get_dstr_alp4(d_string *text, int32_t *info, uint32_t letter, alp4 *record);
void lst_alp4(FILE *file, alp4 *record);   // "%s : %d\n" with infos, else "%s\n"

// Stream body after the alphabet framing (little-endian int32): 106, 11112 (the kind's
// header, repeated), the inner dictionary's body, word_sep (one byte), nb_letters,
// base_count, nb_entries, 0, the AT_L44 body without its alphabet, 923434 and the infos
// table or 0, seq_offsets, sequences (dl_tab bodies), seq_total.
int write_alp4(FILE *file, alp4 *record);   // 1, or 0 on a write error
// A new record, or null after "The file is of incorrect type." (a location line first),
// the inner readers' errors, the truncation error or "Corrupt word-sequence alphabet: %s".
alp4 *read_alp4(FILE *file);
alph_o *read_alph_o_alp4(FILE *file);          // the registry's reader: a new shell
alph_o *create_alph_o_alp4(uint32_t size);     // init_alp4(100, none, 0) in a shell
