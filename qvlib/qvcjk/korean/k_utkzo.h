// k_utkzo: the Korean dictionary tokenizer, the Unicode tokenizer kind over a Korean
// morphological dictionary (k_mdic). Runs of Latin-1 text go through the dictionary's byte
// tokenizer, runs of Hangul syllables become words carrying their analysis or lemma (or, in
// fine grain, one token per piece every analysis agrees on), and runs of other characters a
// token each. Tokens keep all state between calls in their kind data; the dictionary is
// shared read-only.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qvcjk/u_segmenter_kinds.h"

struct d_string;
struct d_ustring;
struct dl_tab;
struct k_mdic;
struct token;
struct tokenizer_o;
struct u_tokenizer_o;
struct utoken;

constexpr uint32_t SPKMDIC_TOKENIZER_TAG = U_SEGMENTER_KOREAN;   // 923874
constexpr uint32_t SPKMDIC_TOKENIZER_FILE_TAG = 23098;           // first int32 of the builder's files

// Last kind of a token (get_korean_token_type_utoken).
constexpr int32_t SPKMDIC_LAST_LATIN = 1;      // a Latin sub-token or a run of other characters
constexpr int32_t SPKMDIC_LAST_HANGUL = 2;     // a Hangul word or piece
constexpr int32_t SPKMDIC_LAST_UNSPLIT = 3;    // a fine-grain Hangul run with no decomposition

// Kind data of a token, in field order. Owned by the token; one thread at a time.
struct spkmdic_utoken_idata {
    int32_t count;              // use count
    int32_t owner;              // owner thread
    int32_t last_kind;          // SPKMDIC_LAST_ value of the token handed out last
    int32_t latin_pending;      // a Latin run is being cut by the byte tokenizer
    d_string *latin;            // the Latin run as bytes
    uint32_t latin_start;       // its first and last code unit in the text
    uint32_t latin_end;
    tokenizer_o *byte_tokenizer;   // the dictionary's Latin tokenizer, borrowed
    token *byte_token;             // its token, from its get-token slot
    int32_t pieces_pending;     // fine-grain pieces of a Hangul run wait
    uint32_t next_piece;
    uint32_t piece_count;
    uint32_t hangul_start;      // the Hangul run's first and last code unit in the text
    uint32_t hangul_end;
    d_ustring *other;           // a run of other characters
    uint32_t other_start;
    uint32_t other_end;
    int32_t other_pending;
    dl_tab *pieces;             // start and inclusive end per piece, offsets in the run
    d_ustring *hangul;          // the Hangul run's text
    d_ustring *labels;          // analysis scratch: label text, label list, position list
    dl_tab *label_list;
    dl_tab *position_list;
};

// ---------------------------------------------------------------- tokenizer shell
// A new shell (use count 0, tag 923874, slots filled) with no dictionary: it gives no token.
// Null when memory ran out.
u_tokenizer_o *init_u_tokenizer_o_spkmdic_tokenizer();
// A new shell holding dictionary (its use count + 1); null when memory ran out (the
// dictionary is then not held).
u_tokenizer_o *spkmdic_to_u_tokenizer_o(k_mdic *dictionary);
// The shell's dictionary (borrowed), or null for a shell of another kind.
k_mdic *get_k_mdic_spkmdic_tokenizer(const u_tokenizer_o *tokenizer);

// Slots. first_ starts a text (every pending state of the token dropped), next_ goes on;
// both give the token, or null at the end of the text, for a shell without dictionary, a
// token without kind data of this kind, or when memory ran out.
utoken *first_tokenO_spkmdic_tokenizer(u_tokenizer_o *tokenizer, utoken *token, const uint16_t *text);
utoken *next_tokenO_spkmdic_tokenizer(u_tokenizer_o *tokenizer, utoken *token, const uint16_t *text, int32_t a,
                                      int32_t b, int32_t c);
utoken *find_next_token_spkmdic_tokenizer(u_tokenizer_o *tokenizer, utoken *token, const uint16_t *text,
                                          int first);
// int32 kind tag 923874, then the dictionary body (write_k_mdic). 1, or 0 on a write error
// or for a shell without dictionary.
int writeO_spkmdic_tokenizer(FILE *file, u_tokenizer_o *tokenizer);
// Drops an int32 (the kind tag), then reads the dictionary body: a new shell (use count 0),
// or null after the dictionary reader's error. The reader of the segmenter table's rows.
u_tokenizer_o *readO_spkmdic_tokenizer(FILE *file);
// Only the owner releases: at the last use the dictionary is released and the shell freed,
// otherwise the count goes down.
void rmO_spkmdic_tokenizer(u_tokenizer_o *tokenizer, int32_t owner);
utoken *getToken_spkmdic_tokenizer(u_tokenizer_o *tokenizer);   // a new token with kind data, or null
void rmToken_spkmdic_tokenizer(u_tokenizer_o *tokenizer, utoken *token, int32_t owner);
// cp_utoken; the kind data is not copied.
void cpToken_spkmdic_tokenizer(utoken *destination, const utoken *source);

// ---------------------------------------------------------------- kind data
spkmdic_utoken_idata *init_spkmdic_utoken_idata();   // null when memory ran out
// By its owner thread only: frees strings and tables and gives the byte token back to the
// byte tokenizer, which must still be alive. Null passes.
void rm_spkmdic_utoken_idata(spkmdic_utoken_idata *data, int32_t owner);
void cp_spkmdic_utoken_idata(spkmdic_utoken_idata *destination, const spkmdic_utoken_idata *source);   // nothing
// Drops the pending Latin run (pending, start and end to 0).
void clear_spkmdic_utoken_idata(spkmdic_utoken_idata *data);

// ---------------------------------------------------------------- switches and queries
// Set-up only, before threads: the dictionary's switches. Shells of another kind: nothing.
void set_korean_morpho_u_tokenizer_o(u_tokenizer_o *tokenizer, int32_t value);
void set_korean_fine_grain_u_tokenizer_o(u_tokenizer_o *tokenizer, int32_t value);
// The last kind of the token (SPKMDIC_LAST_), 0 for a token without this kind's data.
int32_t get_korean_token_type_utoken(const utoken *token);
// The analyses of the token's text (analyze_token_k_mdic without frequencies) into the label
// text and the position list; the label list is the token's own. 0 for a Latin or other
// token, a token of another kind or a shell without dictionary.
uint32_t analyze_korean_token_utkzo(dl_tab *position_list, d_ustring *label_text, utoken *token,
                                    u_tokenizer_o *tokenizer);
// Roots of the token by the tokenizer's kind: Korean, the segment texts of the first analysis
// each followed by '|' (the lemma and '|' for a lemma), their count; an empty info gives the
// token's text and '|' and 0. Japanese: the info up to its first ';' and '|', 1. Any other
// kind: 0, out untouched. out is rewritten from its start.
uint32_t get_roots_utoken(d_ustring *out, const utoken *token, const u_tokenizer_o *tokenizer);

// The generic morphological queries over a tokenizer of this kind: the lemma ("lemma:LABEL",
// result 1) or the analyses (result 0) of the zero-terminated token (lemmatize_token_k_mdic);
// and the analyses of the token into the label text and position list (no frequencies;
// analyze_token_k_mdic with a scratch label list), their number. For a shell of another kind
// or without dictionary: out emptied and 0.
int morpho_analyze_segmented_token_kutkzo(d_ustring *out, const uint16_t *token, const u_tokenizer_o *tokenizer);
uint32_t analyze_word_kutkzo(d_ustring *label_text, dl_tab *position_list, const uint16_t *token,
                             const u_tokenizer_o *tokenizer);

int is_korean_kr(uint16_t unit);   // 1 for a Hangul syllable, U+AC00 to U+D7A3
int is_punct_kr(uint16_t unit);    // 1 for U+3000 to U+303F
int is_ascii_kr(uint16_t unit);    // 1 below U+0100

// The segmenter table's rows: under the kind tag (files of the records holding a segmenter)
// and under the builder's file tag (23098), both read by readO_spkmdic_tokenizer.
const u_segmenter_kind &spkmdic_tokenizer_segmenter_kind();
const u_segmenter_kind &spkmdic_tokenizer_file_segmenter_kind();
