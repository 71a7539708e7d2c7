// mrph_dic: the compiled table of inflection codes. Each code is a small automaton template
// over a string alphabet (tags, the word's placeholder, derived-form placeholders), the rules
// that derive each form from the word, and the template positions that receive the word and
// each form. The code-list builder makes it, word-automaton building reads it and the word
// dictionary stores it in its own file; this module holds the record, its stream layouts by
// version, its life cycle, alphabet unification and the dump. Images live in mrph_dic_image.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct alph_o;
struct bit_vector;

constexpr int32_t MRPH_DIC_TYPE = 1123;              // type word after the version
constexpr int32_t MRPH_DIC_VERSION = 3;              // the layout write_mrph_dic writes
constexpr int32_t MRPH_DIC_VERSION_2 = 2;            // alphabet read with read_alph_o; T words of weight starts
constexpr int32_t MRPH_DIC_VERSION_1 = 1;            // as 2 without pn_code and int_alph
constexpr int32_t MRPH_DIC_VERSION_NO_WEIGHTS = 103; // as 1 without the weight section
constexpr int32_t MRPH_DIC_ALPH_MARKER = 8533;       // row 3: an alphabet follows
constexpr uint32_t MRPH_DIC_NONE = 100000000;        // no alphabet, no pn code; "every code" to display
constexpr uint32_t MRPH_DIC_END = 100000001;         // ends each state's transitions and each position list
constexpr uint32_t MRPH_DIC_TERMINAL_VALUE = 5;      // state value of each code's last state
constexpr uint32_t MRPH_DIC_MAX_RULES = 100;         // derived-form rules of one code at most

// The compiled dictionary, fields in image order. C codes, S state values, T transition
// words, N weights, F rules, Q rule positions, W word positions. Arrays are owned unless
// the record was rebuilt over an image (owner -1).
struct mrph_dic {
    uint32_t count;                  // use count; 0 after build or read
    int32_t owner;                   // owner tag; -1 over an image
    alph_o *alph;                    // string alphabet of every label
    alph_o *int_alph;                // integer alphabet made by the reader of versions 2 and 3, or null
    uint32_t default_code;           // the code used for MRPH_DIC_NONE: the last code built
    uint32_t pn_code;                // the ":PN" line's code, or MRPH_DIC_NONE
    uint32_t word_separator;         // letter of "##" in alph
    uint32_t n_codes;                // C
    uint32_t *code_states;           // C: states of each code's template
    uint32_t n_state_values;         // S
    uint32_t n_trans;                // T
    uint32_t *trans;                 // T: per state (label, target) pairs then MRPH_DIC_END; targets local to the code
    uint32_t *code_trans_start;      // C: index in trans of each code's first word
    uint32_t *code_state_start;      // C: index in state_values of each code's first state
    uint32_t *state_values;          // S: 0, MRPH_DIC_TERMINAL_VALUE for each code's last state
    uint32_t has_weights;            // the three weight fields below are present
    uint32_t *code_weight_start;     // C (read from version 2: T): index in weights of each code's first weight
    bit_vector *weighted;            // bit i: the label word at index i of trans carries a weight
    uint32_t *weights;               // N: weights of the weighted transitions, in trans order
    uint32_t n_weights;              // N
    unsigned char *code_n_can;       // C: rules of each code (at most MRPH_DIC_MAX_RULES)
    uint32_t n_can;                  // F
    uint32_t *code_can_start;        // C: each code's first rule in can_offsets
    uint32_t *can_offsets;           // F: offset of each rule string in can_pool
    char *can_pool;                  // rule strings, each NUL-terminated: digits to cut, then the suffix
    uint32_t can_pool_len;           // bytes used in can_pool
    uint32_t *code_can_pos_start;    // C: each code's first rule in can_pos_start
    uint32_t *can_pos_start;         // F: index in can_pos of each rule's position list
    uint32_t *can_pos;               // Q: lists ended by MRPH_DIC_END of word indexes relative to the code's first word
    uint32_t n_can_pos;              // Q
    uint32_t *code_word_pos_start;   // C: index in word_pos of each code's list
    uint32_t *word_pos;              // W: per code, relative word indexes receiving the word, ended by MRPH_DIC_END
    uint32_t n_word_pos;             // W
};
// The image copies the record byte for byte: its layout is part of the image format.
static_assert(sizeof(mrph_dic) == 232);
static_assert(offsetof(mrph_dic, alph) == 8);
static_assert(offsetof(mrph_dic, int_alph) == 16);
static_assert(offsetof(mrph_dic, default_code) == 24);
static_assert(offsetof(mrph_dic, n_codes) == 36);
static_assert(offsetof(mrph_dic, code_states) == 40);
static_assert(offsetof(mrph_dic, n_state_values) == 48);
static_assert(offsetof(mrph_dic, trans) == 56);
static_assert(offsetof(mrph_dic, code_trans_start) == 64);
static_assert(offsetof(mrph_dic, code_state_start) == 72);
static_assert(offsetof(mrph_dic, state_values) == 80);
static_assert(offsetof(mrph_dic, has_weights) == 88);
static_assert(offsetof(mrph_dic, code_weight_start) == 96);
static_assert(offsetof(mrph_dic, weighted) == 104);
static_assert(offsetof(mrph_dic, weights) == 112);
static_assert(offsetof(mrph_dic, n_weights) == 120);
static_assert(offsetof(mrph_dic, code_n_can) == 128);
static_assert(offsetof(mrph_dic, n_can) == 136);
static_assert(offsetof(mrph_dic, code_can_start) == 144);
static_assert(offsetof(mrph_dic, can_offsets) == 152);
static_assert(offsetof(mrph_dic, can_pool) == 160);
static_assert(offsetof(mrph_dic, can_pool_len) == 168);
static_assert(offsetof(mrph_dic, code_can_pos_start) == 176);
static_assert(offsetof(mrph_dic, can_pos_start) == 184);
static_assert(offsetof(mrph_dic, can_pos) == 192);
static_assert(offsetof(mrph_dic, n_can_pos) == 200);
static_assert(offsetof(mrph_dic, code_word_pos_start) == 208);
static_assert(offsetof(mrph_dic, word_pos) == 216);
static_assert(offsetof(mrph_dic, n_word_pos) == 224);

// Life cycle.
mrph_dic *init_mrph_dic();   // a zeroed record, pn_code MRPH_DIC_NONE; null without memory
// With a use count above 1: lowers it when owner is the record's owner, nothing else.
// Otherwise, whatever the owner, releases alph and int_alph with owner and frees every array
// and the record. Null passes. Not for a header rebuilt over an image (rm_offset_mrph_dic).
void rm_mrph_dic(mrph_dic *md, int32_t owner);

// Streams. Writers: 1, or 0 on a write error (nothing reliable written).
int write_mrph_dic(FILE *file, const mrph_dic *md);       // version 3
// The older layout without pn_code and weights, under its own version word 103 so that
// read_mrph_dic reads back what it wrote.
int write_mrph_dic_200(FILE *file, const mrph_dic *md);
// A new record (use count 0, owner 0) from any of versions 1, 2, 3, 103; null after
// "Unknown version (%u)\n", "Incorrect object type (%u)\n", a "Truncated mrph_dic" error (a
// count past what the stream holds, or the stream ending inside the record), "Corrupt
// mrph_dic stream\n" (an index outside its array) or the alphabet reader's error. The reader
// raises the use count of every alphabet it reads or creates.
mrph_dic *read_mrph_dic(FILE *file);
// 1 when every count has its array, every index and position lies inside its array, codes and
// lists follow one another and every list ends; else 0. Readers of files and images check it.
int check_indexes_mrph_dic(const mrph_dic *md);

// Shares new_alph: when it is another object than alph and both are dictionary alphabets,
// relabels word_separator and every label word of trans through the strings of the old
// alphabet (adding them to the new one), releases the old alphabet with the record's owner
// and installs the new one (raising its use count when its owner is 0). Otherwise nothing.
// 1, or 0 after "Cannot add the label %s to the alphabet\n" (the record is then unchanged).
int unify_alph_mrph_dic(mrph_dic *md, alph_o *new_alph);

// The dump of every code (code MRPH_DIC_NONE) or of one code. A code past the table prints
// the header lines only.
void display_mrph_dic(FILE *file, const mrph_dic *md, uint32_t code);
