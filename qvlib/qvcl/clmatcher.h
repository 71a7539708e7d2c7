// clmatcher: the phrase matcher over a tokenizer. Phrases are stored as their tokens joined
// by '/' in a pattern classifier with string infos; a text is cut by the same tokenizer and
// matched token by token, so phrases are found at token boundaries whatever lies between
// the words. Optional case semantics lower-case the text first. Also a tokenizer kind that
// yields the words of a text followed by one token per phrase found, the ".cm" file and a
// memory image. Read-only once built or read: every matching call makes its own scratch.
#pragma once

#include <cstdint>
#include <cstdio>

struct case_semantic;
struct classifier;
struct d_string;
struct d_strings;
struct dl_tab;
struct hash_long;
struct image_extent;
struct plmr;
struct tokenizer_o;

constexpr int32_t CLMATCHER_TYPE = 3402938;               // file type, record type and tokenizer kind tag
constexpr int32_t CLMATCHER_VERSION = 3;
constexpr int32_t CLMATCHER_VERSION_2 = 2;                // tokenizer required, no slot tag
constexpr int32_t CLMATCHER_VERSION_3_SINCE = 20081001;   // a set compatibility date before it writes version 2
constexpr int32_t CLMATCHER_TOKENIZER_TAG = 8872393;
constexpr int32_t CLMATCHER_CASE_TAG = 230983;
constexpr uint32_t CLMATCHER_TABLE_ROOM = 10000;          // per-call scratch, before it grows

struct clmatcher {
    int32_t count;                   // reference count
    int32_t owner;                   // -1 on a header rebuilt over an image
    classifier *cl;                  // pattern classifier with string infos; one reference
    tokenizer_o *tokenizer;          // or null; one reference
    int32_t lower_case;              // 1: tokens yielded as a tokenizer are lower-cased
    int32_t padding;
    case_semantic *case_semantics;   // or null; one reference
};

// ---------------------------------------------------------------- life cycle
clmatcher *init_clmatcher();   // zeroed; null when memory ran out
// A clmatcher over the parts, each taking one reference (case semantics may be null).
clmatcher *build_clmatcher(tokenizer_o *tokenizer, classifier *cl, case_semantic *cs);
void inc_refcount_clmatcher(clmatcher *cm);   // null passes
// Replaces the tokenizer (the old one released with owner 0); nothing when either is null.
void set_tkzo_clmatcher(clmatcher *cm, tokenizer_o *tokenizer);
// Nothing unless owner matches; above one reference drops one; else releases the parts
// with owner and frees the record. A header over an image frees only itself.
void rm_clmatcher(clmatcher *cm, int32_t owner);
// A clmatcher from a phrase list: per line a phrase and its info, split at the first comma
// outside double quotes (comma_separated) or at the first tab. Null, with the reason in
// message ("Error on line %d: missing comma\n", "Error on line %d: missing tab
// character\n", "The synonym list file contained no data.\n"), on failure. The work file
// is made in a private temporary directory and removed.
clmatcher *build_synonym_list(const char *path, int comma_separated, tokenizer_o *tokenizer, d_string *message);

// ---------------------------------------------------------------- matching
// The phrases of text: per match its first and last token (word_bounds), the offsets of
// its first and last byte (char_bounds) and its info (infos, each followed by a byte 0),
// all overwritten from index 0. Mode 1 keeps the longest phrase per start and drops nested
// matches. The number of matches; 0 for a text without tokens.
uint32_t match_string_clmatcher(dl_tab *word_bounds, dl_tab *char_bounds, d_string *infos, const char *text, int mode,
                                const clmatcher *cm);
// Walks those infos in order; past their end (a count that claims more matches than
// infos) the current info is the empty string.
struct clmatcher_info_cursor {
    const char *at;
    const char *end;
    explicit clmatcher_info_cursor(const d_string *infos);
    bool done() const { return at >= end; }
    const char *current() const { return at < end ? at : ""; }
    void advance();       // past the current info
    const char *next();   // the current info, then advance
};
// Every line of input matched (mode 1), one line per match on output: format 2
// "/%s/ [%s]; %s\n", 1 "[%s]; %s\n", else "[%s];\n". The number of matches.
uint32_t match_in_file_clmatcher(FILE *output, FILE *input, const clmatcher *cm, int format);
// The whole phrase looked up ('/' inside tokens kept): its info split in place at
// separator; the number of parts (an empty last part not counted), 0 when absent.
uint32_t get_info_lookup_clmatcher(d_string *info, const char *phrase, const clmatcher *cm, char separator);
// Every phrase of text replaced by its info into output. positions (2 per replacement):
// start of the replacement and start plus replaced length minus one. With both the map and
// the texts: replaced text k stored at k, the map taking its output start to k. The number
// of replacements; 0 and nothing written when cm, text or output is null.
uint32_t replace_synonyms_in_text(const clmatcher *cm, const char *text, d_string *output, dl_tab *positions,
                                  int ignored, hash_long *replaced_map, d_strings *replaced_texts);

// ---------------------------------------------------------------- files
// Record layout (little-endian int32):
//   3402938, version 3
//   the classifier record
//   8872393 and the tokenizer (its kind tag and body), or 100000000
//   230983 and the case semantics record, or 100000000
// Version 2 (a set compatibility date before 20081001): the tokenizer without its tag.
int write_clmatcher(FILE *file, const clmatcher *cm);               // 1, or 0 on a write error
int write_clmatcher_without_tkzo(FILE *file, const clmatcher *cm);  // the tokenizer slot empty (version 3)
// A new clmatcher (count 0) of version 1, 2 or 3, or null after "Incorrect file type.",
// "Unknown version." or a part's error.
clmatcher *read_clmatcher(FILE *file);
// The ".cm" file: header 1, 3402938, then the record. 1, or 0 when the file cannot be
// opened or written.
int save_clmatcher(const char *path, const clmatcher *cm);
int save_clmatcher_without_tkzo(const char *path, const clmatcher *cm);
// Null after "Unable to open %s.", "Unknwon file type n %s." or read_clmatcher's errors.
clmatcher *load_clmatcher(const char *path);

// ---------------------------------------------------------------- memory image
// The record, then the classifier's, the tokenizer's and the case semantics' images.
uint64_t mem_clmatcher(const clmatcher *cm);
uint64_t serialize_clmatcher(void *dest, const clmatcher *cm);              // bytes used, 0 on failure
uint64_t serialize_to_file_clmatcher(FILE *file, const clmatcher *cm);     // 0 on failure
// A fresh header (owner -1) over the image with its parts rebuilt, from region when given;
// null after the corruption error or without memory.
clmatcher *offset_pointers_clmatcher_with_plmr(const void *image, const image_extent *extent, plmr *region);
clmatcher *offset_pointers_clmatcher(const void *image, const image_extent *extent);

// ---------------------------------------------------------------- tokenizer kind
// A tokenizer of kind CLMATCHER_TYPE over cm (one reference when cm's owner is 0); cm's
// tokens are lower-cased from then on. Null when memory ran out.
tokenizer_o *clmatcher_to_tokenizer_o(clmatcher *cm);
tokenizer_o *init_tokenizer_o_clmatcher_tkize();   // empty record of the kind; its read slot reads the body
// A tokenizer of the grammar, character-set or phrase-matcher kind from its tag and body;
// null for another tag (after "Unknown tokenizer type.") or the kind's error.
tokenizer_o *read_cl_tokenizer_o(FILE *file);
