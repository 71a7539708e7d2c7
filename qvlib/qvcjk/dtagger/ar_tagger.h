// ar_tagger: the grammar-matching dictionary taggers: ar (Arabic, kind 5), fa (Persian, kind 6)
// and kr (Korean, kind 4). A token lattice is matched against a grammar list and ranked; ar and
// kr can consolidate the matches into dictionary segments. Built or read once, then read-only
// and shared between threads; each thread tags into its own result.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qvcjk/dtagger/dtagger_family.h"
#include "qvcjk/dtagger/dtagger_names.h"

struct fso;
struct mdic;
struct mdic_o;
struct sentence_tkzo;
struct tokenizer_o;

// kr file bodies by compatibility date: before 20120214 version 1; from then until 20120704
// version 2 (a file cookie in front); from 20120704, or with no date, version 3 (consolidate too).
constexpr int32_t KR_TAGGER_VERSION_2_SINCE = 20120214;
constexpr int32_t KR_TAGGER_VERSION_3_SINCE = 20120704;

struct ar_tagger {
    int32_t kind;                        // DTAGGER_AR
    int32_t owner;
    uint32_t count;
    struct mdic *mdic;                         // morphological dictionary
    tokenizer_o *tokenizer;              // word tokenizer
    sentence_tkzo *sentence_tokenizer;
    fso *grammar;                        // the grammar list
    fso *np_grammar;                     // union of the noun-phrase expressions
};

struct fa_tagger {
    int32_t kind;                        // DTAGGER_FA
    int32_t owner;
    uint32_t count;
    struct mdic *mdic;
    tokenizer_o *tokenizer;
    sentence_tkzo *sentence_tokenizer;
    fso *grammar;
    fso *np_grammar;
};

struct kr_tagger {
    int32_t kind;                        // DTAGGER_KR
    int32_t owner;
    uint32_t count;
    struct mdic *mdic;
    tokenizer_o *tokenizer;
    sentence_tkzo *sentence_tokenizer;
    fso *grammar;
    fso *np_grammar;
    int32_t consolidate;                 // not 0: general tagging consolidates
};

// Life cycle (dtagger_family.cpp). init_: a zeroed record of the member's kind, or null when
// memory ran out. rm_: nothing unless owner is the record's; below two uses free_, else one
// use less. free_: releases each part present (owner 0), then the record. Null passes.
ar_tagger *init_ar_tagger();
void rm_ar_tagger(ar_tagger *tagger, int32_t owner);
void free_ar_tagger(ar_tagger *tagger);
void set_incrmnt_count_ar_tagger(ar_tagger *tagger);   // one use more; nothing for null
fa_tagger *init_fa_tagger();
void rm_fa_tagger(fa_tagger *tagger, int32_t owner);
void free_fa_tagger(fa_tagger *tagger);
void set_incrmnt_count_fa_tagger(fa_tagger *tagger);
kr_tagger *init_kr_tagger();
void rm_kr_tagger(kr_tagger *tagger, int32_t owner);
void free_kr_tagger(kr_tagger *tagger);
void set_incrmnt_count_kr_tagger(kr_tagger *tagger);

// Parts, borrowed; null for a null tagger. get_mdic_o_: the dictionary's per-language part.
mdic *get_mdic_ar_tagger(const ar_tagger *tagger);
mdic_o *get_mdic_o_ar_tagger(const ar_tagger *tagger);
tokenizer_o *get_tkzo_ar_tagger(const ar_tagger *tagger);
mdic *get_mdic_fa_tagger(const fa_tagger *tagger);
mdic_o *get_mdic_o_fa_tagger(const fa_tagger *tagger);
tokenizer_o *get_tkzo_fa_tagger(const fa_tagger *tagger);
mdic *get_mdic_kr_tagger(const kr_tagger *tagger);
mdic_o *get_mdic_o_kr_tagger(const kr_tagger *tagger);
tokenizer_o *get_tkzo_kr_tagger(const kr_tagger *tagger);

// File bodies (dtagger_file.cpp; layouts there), after the kind word the union writes.
// Writers: 1, or 0 when a part failed or the stream refused a word. Readers: a new record
// with use count 0, the record a cookie names, or null (an unaccepted version, a cut body or
// a part's own error).
int fwrite_ar_tagger(const ar_tagger *tagger, FILE *file);
ar_tagger *fread_ar_tagger(FILE *file);
int fwrite_fa_tagger(const fa_tagger *tagger, FILE *file);
fa_tagger *fread_fa_tagger(FILE *file);
int32_t write_version_kr_tagger(int32_t date);   // the kr body version for a compatibility date (0: none)
int fwrite_kr_tagger(const kr_tagger *tagger, FILE *file);
kr_tagger *fread_kr_tagger(FILE *file);

// Tagging (ar_tag.cpp, fa_tag.cpp, kr_tag.cpp: the grammar-matching module). Builders load
// the dictionary (load_mdic), the tokenizer (universal_load_tokenizer_o), the sentence
// tokenizer (load_sentence_tkzo), the grammar list and the noun-phrase expressions; a new
// tagger, or null. Tagging calls do not clear the result; they return its nb_results after
// the call; extraction returns its nb_nps.
ar_tagger *build_ar_tagger(const char *dic_path, const char *tokenizer_path, const char *sentence_tokenizer_path,
                           const char *grammar_path, const char *np_path);
fa_tagger *build_fa_tagger(const char *dic_path, const char *tokenizer_path, const char *sentence_tokenizer_path,
                           const char *grammar_path, const char *np_path);
kr_tagger *build_kr_tagger(const char *dic_path, const char *tokenizer_path, const char *sentence_tokenizer_path,
                           const char *grammar_path, const char *np_path, int consolidate);
void set_consolidate_kr_tagger(kr_tagger *tagger, int32_t value);
uint32_t tag_string_ar_tagger(dtagger_result *result, const char *text, const ar_tagger *tagger);
uint32_t consolidate_tag_string_ar_tagger(dtagger_result *result, const char *text, const ar_tagger *tagger);
uint32_t tag_string_fa_tagger(dtagger_result *result, const char *text, const fa_tagger *tagger);
uint32_t general_tag_string_kr_tagger(dtagger_result *result, const char *text, const kr_tagger *tagger);
uint32_t consolidate_tag_string_kr_tagger(dtagger_result *result, const char *text, const kr_tagger *tagger);
uint32_t extract_np_string_ar_tagger(dtagger_result *result, const char *text, const ar_tagger *tagger);
uint32_t extract_np_string_fa_tagger(dtagger_result *result, const char *text, const fa_tagger *tagger);
uint32_t extract_np_string_kr_tagger(dtagger_result *result, const char *text, const kr_tagger *tagger);
