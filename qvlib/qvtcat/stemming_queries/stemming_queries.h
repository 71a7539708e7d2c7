// Query stemmer of one language: the words of a short query phrase replaced by their
// canonical dictionary forms, or, with known phrases attached and asked for, whole known
// phrases mapped to their stored replacement texts. A stemmer is read-only once built or read
// and may serve several threads; the options live in a context record.
#pragma once

#include <cstdint>
#include <cstdio>

struct clmatcher;
struct d_string;
struct dl_tab;
struct mdic;
struct token;
struct tokenizer_o;

constexpr int32_t STEMMING_QUERIES_TYPE = 323983;       // record type and stand-alone file type
constexpr int32_t STEMMING_QUERIES_VERSION = 1;
constexpr int32_t STEMMING_QUERIES_PHRASES_MARKER = 3402938;
constexpr int32_t STEMMING_QUERIES_ABSENT = 100000000;

struct stemming_queries {
    uint32_t ref_count;           // use count; 0 after creation
    int32_t owner;                // owner tag; 0 after creation
    struct mdic *mdic;            // one use: canonical forms
    tokenizer_o *tokenizer;       // one use: cuts the phrase into words
    clmatcher *phrase_matcher;    // one use, or null: known phrases with replacement texts
};

struct stemming_queries_context {
    uint32_t ref_count;           // use count
    int32_t owner;                // owner tag
    int32_t do_stemming;          // 1 at creation: words replaced by canonical forms
    int32_t do_phrases;           // 0 at creation: known phrases looked up first
    float language_ratio;         // 0.5 at creation: read by the multi-language stemmer only
};

stemming_queries *init_stemming_queries();   // all fields zero; null without memory
// A new stemmer holding one use of each object given (the phrase matcher may be null).
stemming_queries *build_stemming_queries(mdic *dictionary, tokenizer_o *tokenizer, clmatcher *phrase_matcher);
void rm_stemming_queries(stemming_queries *s, int32_t owner);
// Record layout (little-endian int32): 323983, version 1, the dictionary (write_mdic), the
// tokenizer (its kind tag, then its body), then 3402938 and the phrase matcher
// (write_clmatcher) or 100000000. 1, or 0 on a write error or without dictionary or tokenizer.
int write_stemming_queries(FILE *file, const stemming_queries *s);
// A new stemmer (count 0, one use of each part), or null after
// "[qvtcat/stemming_queries/stemming_queries,121,read_stemming_queries] error 0.\n" and
// "Incorrect file type.\n" (line 148 and "Unknown version.\n" for a version other than 1),
// code 0; after the truncation error for a stream cut before the marker; or after a part's
// reader's error. A marker other than 3402938 means no phrase matcher.
stemming_queries *read_stemming_queries(FILE *file);
// The file: header (version not looked at, type 323983), then the record. Null after the
// error lines 173 "Unable to open %s.\n" or 187 "Incorrect file type in %s.\n" of
// load_stemming_queries (the file closed first), or read_stemming_queries' errors.
stemming_queries *load_stemming_queries(const char *path);

stemming_queries_context *init_stemming_queries_context();   // null without memory
void set_phrases_stemming_queries_context(stemming_queries_context *context);
void rm_stemming_queries_context(stemming_queries_context *context, int32_t owner);

// The items of phrase into the five caller tables from index 0: first and last byte of each
// item, marker 1, the offset of its replacement text in texts (NUL-ended texts from offset 0).
// Either phrase items or word items, never both; their number. A phrase with '"', '+', '-',
// ':', '/' or '@' gives 0 and the tables are not touched, as does a phrase without items.
// Phrase items (do_phrases and a phrase matcher) come from its longest matches; word items
// (do_stemming, only when there is no phrase item) give each word with a canonical form its
// first one. Scratch is the calling thread's own: once it has grown, a phrase allocates only
// the tokenizer's token record, taken and given back within the call. When a table or the
// texts cannot grow, the items stored before are the ones counted.
uint32_t stemming_on_phrases(dl_tab *starts, dl_tab *ends, dl_tab *markers, dl_tab *text_offsets, d_string *texts,
                             const char *phrase, const stemming_queries *s, const stemming_queries_context *context);
// The same with a token record of s->tokenizer's that the caller holds already (borrowed;
// its fields are overwritten): for a caller that has just cut the phrase with that tokenizer.
uint32_t stemming_on_phrases_with_token(dl_tab *starts, dl_tab *ends, dl_tab *markers, dl_tab *text_offsets,
                                        d_string *texts, const char *phrase, const stemming_queries *s,
                                        const stemming_queries_context *context, token *t);
