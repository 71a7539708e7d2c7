// chinese_utf8_dictionary: the Chinese word segmenter whose dictionary automaton reads UTF-8
// bytes. A UCS-2 text is cut sentence by sentence; each sentence becomes a lattice of
// dictionary matches, unlisted characters and ASCII runs whose cheapest path gives the words
// (chinese_utf8_lattice); ASCII stretches are cut again by an English tokenizer and long
// words may be split into their dictionary parts. The Unicode tokenizer kind with tag
// U_SEGMENTER_CHINESE_UTF8, read through the segmenter table and by the Unicode tagger.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qvcjk/u_segmenter_kinds.h"

struct chinese_utf8_lattice;
struct d_strings;
struct dl_tab;
struct fso;
struct tokenizer_o;
struct u_tokenizer_o;
struct utoken;

constexpr uint32_t CHINESE_UTF8_DICTIONARY_TAG = U_SEGMENTER_CHINESE_UTF8;   // 12354039
constexpr int32_t CHINESE_UTF8_DICTIONARY_VERSION = 1;                        // first int32 of the body

// Token kinds. Tokens of ASCII stretches carry the English tokenizer's own token type.
constexpr int32_t CHINESE_UTF8_KIND_UNKNOWN = 0;   // a run of unlisted characters, info "UNKNOWN"
constexpr int32_t CHINESE_UTF8_KIND_WORD = 2;      // a dictionary word or word part
constexpr int32_t CHINESE_UTF8_KIND_MARKED = 5;    // the type of a token whose info begins with 'W'

// Owned by its tokenizer shell; read-only once built or read, shared by every thread.
struct chinese_utf8_dictionary {
    fso *automaton;          // UTF-8 words; a word's final type is i + 1 for info string i (0: none)
    d_strings *infos;        // info strings, owned
    uint32_t nb_infos;       // info strings stored
    tokenizer_o *english;    // cuts ASCII stretches; one use held
    int32_t do_decompound;   // 1: words of 4 characters or more are split into dictionary parts
};

// Info strings are free text, except that one beginning with a decimal digit is a
// decomposition "n1/n2/.../nk|info1/.../infok": the word is cut into consecutive parts of
// n1, n2 ... characters, each with its (possibly empty) info.

// The tokens of the last tokenization, attached to each token of this kind, and the
// scratch of the lattice search, kept from one tokenization to the next.
struct chinese_utf8_token_data {
    dl_tab *starts;                  // first character of each token (whole text)
    dl_tab *ends;                    // last character, inclusive
    dl_tab *kinds;                   // kind or English token type
    d_strings *infos;                // info string of each token (UTF-8)
    uint32_t total;                  // tokens held
    uint32_t next;                   // index of the token handed out next
    chinese_utf8_lattice *lattice;   // scratch, made on first use
};

// ---------------------------------------------------------------- life cycle
// An empty record: no automaton, an empty info vector (room 100), no English tokenizer,
// decompounding off. Null when memory ran out.
chinese_utf8_dictionary *init_chinese_utf8_dictionary();
// Releases the automaton, the info strings and the English tokenizer (with owner) and frees
// the record. Null passes.
void rm_chinese_utf8_dictionary(chinese_utf8_dictionary *dictionary, int32_t owner);
void set_do_decompound_chinese_utf8_dictionary(chinese_utf8_dictionary *dictionary, int32_t flag);
void set_do_decompound_u_tokenizer_o_chinese_utf8_dictionary(u_tokenizer_o *tokenizer, int32_t flag);
// 1 when every info string that begins with a digit is a well-formed decomposition;
// otherwise 0 after the error of the first bad one (code 0): "wrong format, miss / or |",
// "wrong format, miss ," or "nb not match".
int check_infos_chinese_utf8_dictionary(const chinese_utf8_dictionary *dictionary);

// ---------------------------------------------------------------- body and files
// Body (little-endian): int32 version 1; the automaton as its write operation stores it;
// int32 info count; the d_strings of the infos; the English tokenizer as its write operation
// stores it (kind tag, then its body); int32 decompound flag.
// 1, or 0 on a write error or when the automaton or the English tokenizer is missing.
int write_chinese_utf8_dictionary(FILE *file, const chinese_utf8_dictionary *dictionary);
// A new dictionary, or null: for a first int32 other than 1 (no message), or after the error
// of a part that did not read, or after the check of its decompositions (above).
chinese_utf8_dictionary *read_chinese_utf8_dictionary(FILE *file);
// Stand-alone files (a Unicode tokenizer file): int32 12354039, then the body. 1, or 0 after
// "%s: cannot open file for writing\n" or "%s: write error\n" (the partial file removed).
int save_chinese_utf8_dictionary(const char *path, const chinese_utf8_dictionary *dictionary);
int save_utkzo_chinese_utf8_dictionary(const char *path, const u_tokenizer_o *tokenizer);

// ---------------------------------------------------------------- tokenizing
// Tokenizes the 0-terminated UCS-2 text into data (its earlier tokens dropped): the number
// of tokens. 0 for an empty text, a null argument, or when memory ran out. A malformed
// decomposition met here raises its message as a warning (code 1) and the word is given
// undivided with its raw info.
uint32_t tokenize_all_chinese_utf8_dictionary(const chinese_utf8_dictionary *dictionary,
                                              chinese_utf8_token_data *data, const uint16_t *text);
// Tokenizes the text into the token's data and fills the token with the first: token, or
// null when the text gives none (or token has no data of this kind).
utoken *first_token_chinese_utf8_dictionary(const chinese_utf8_dictionary *dictionary, utoken *token,
                                            const uint16_t *text);
// Fills token with the next stored token: start and end (characters of text, inclusive),
// type (its kind, CHINESE_UTF8_KIND_MARKED when its info begins with 'W'), text (characters
// start..end of text) and info (UCS-2). Null past the last, or when the token's strings
// could not grow (the allocator has reported it; the token stays next).
utoken *next_token_chinese_utf8_dictionary(utoken *token, const uint16_t *text);
// A new token with new per-token data; null when memory ran out.
utoken *get_token_chinese_utf8_dictionary();
// Frees the per-token data, then releases the token.
void rm_token_chinese_utf8_dictionary(utoken *token, int32_t owner);

chinese_utf8_token_data *init_chinese_utf8_token_data();   // null when memory ran out
void free_chinese_utf8_token_data(chinese_utf8_token_data *data);   // null passes

// ---------------------------------------------------------------- tokenizer shell
// A new shell (use count 0, kind tag 12354039, slots filled) holding dictionary, which it
// then owns (null: an empty shell that gives no token). Null when memory ran out.
u_tokenizer_o *init_u_tokenizer_o_chinese_utf8_dictionary(chinese_utf8_dictionary *dictionary);
// The shell's dictionary (borrowed), or null for a shell of another kind.
chinese_utf8_dictionary *get_chinese_utf8_dictionary(const u_tokenizer_o *tokenizer);

// Slot functions.
utoken *first_token_u_tokenizer_o_chinese_utf8_dictionary(u_tokenizer_o *tokenizer, utoken *token,
                                                          const uint16_t *text);
utoken *next_token_u_tokenizer_o_chinese_utf8_dictionary(u_tokenizer_o *tokenizer, utoken *token,
                                                         const uint16_t *text, int32_t a, int32_t b, int32_t c);
// The body, without the kind tag.
int write_u_tokenizer_o_chinese_utf8_dictionary(FILE *file, u_tokenizer_o *tokenizer);
// The body into a new shell (use count 0), or null as read_chinese_utf8_dictionary: the
// reader of the segmenter table's row.
u_tokenizer_o *read_u_tokenizer_o_chinese_utf8_dictionary(FILE *file);
// Owner must match: at the last use releases the dictionary and frees the shell, otherwise
// lowers the count.
void rm_u_tokenizer_o_chinese_utf8_dictionary(u_tokenizer_o *tokenizer, int32_t owner);
utoken *get_token_u_tokenizer_o_chinese_utf8_dictionary(u_tokenizer_o *tokenizer);
void rm_token_u_tokenizer_o_chinese_utf8_dictionary(u_tokenizer_o *tokenizer, utoken *token, int32_t owner);

// The segmenter table's row of this kind, for register_qvcjk_kinds.
const u_segmenter_kind &chinese_utf8_dictionary_segmenter_kind();
