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
int write_stemming_queries(FILE *file, const stemming_queries *s);   // 1, or 0 on a write error
// Null after "[%s,%d,%s] error 0.\n" + "Incorrect file type.\n" / "Unknown version.\n" (code 0)
// or a sub-object reader's error.
stemming_queries *read_stemming_queries(FILE *file);
stemming_queries *load_stemming_queries(const char *path);   // file header, then the record

stemming_queries_context *init_stemming_queries_context();   // null without memory
void set_phrases_stemming_queries_context(stemming_queries_context *context);
void rm_stemming_queries_context(stemming_queries_context *context, int32_t owner);

// The items of phrase into the five caller tables from index 0: first and last byte of each
// item, marker 1, the offset of its replacement text in texts (NUL-ended texts from offset 0).
// Either phrase items or word items, never both; their number. A phrase with '"', '+', '-',
// ':', '/' or '@' gives 0 and the tables are not touched.
uint32_t stemming_on_phrases(dl_tab *starts, dl_tab *ends, dl_tab *markers, dl_tab *text_offsets, d_string *texts,
                             const char *phrase, const stemming_queries *s, const stemming_queries_context *context);
