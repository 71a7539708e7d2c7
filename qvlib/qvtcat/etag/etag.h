// etag: the keyword tagger. It picks the terms that best characterise a document: the
// concepts an extractor finds and the single-reading words of the text outside them, scored
// by tag weight and spread over paragraphs (etag_compute.h). The tagger is assembled in
// memory from existing resources and has no file of its own. Once set up it is only read and
// may be shared by threads; each thread brings its own engine and result.
#pragma once

#include <cstdint>
#include <cstdio>

struct concepts;
struct concepts_engine;
struct d_strings;
struct dl_tab;
struct dt_engine;
struct hash_string;
struct ltk_engine;
struct mdic;
struct mrph_engine;
struct sentence_tkzo;
struct sheap;
struct tokenizer_o;

constexpr uint32_t ETAG_STOP_WORD_BUCKETS = 100;
constexpr uint32_t ETAG_TABLE_ROOM = 100;   // first room of the tag-weight and result tables

struct etag {
    tokenizer_o *tokenizer;           // word tokenizer; one use held
    mdic *dictionary;                 // morphological dictionary; one use held
    concepts *extractor;              // concept extractor; one use held
    sentence_tkzo *sentence_tokenizer;   // one use held
    hash_string *stop_words;
    d_strings *tag_names;             // entry i: the tag of weight i
    dl_tab *tag_weights;
    uint32_t nb_tag_weights;          // entries of the two tables
};

struct etag_context {
    int32_t unused;                   // no option is read
};

// Per-thread scratch of compute_tags_etag.
struct etag_engine {
    dt_engine *pool;
    sheap *best;                      // the N best terms
    mrph_engine *morphology;
    concepts_engine *concept_engine;
    ltk_engine *sentence_engine;
};

struct etag_result {
    d_strings *terms;                 // best first
    dl_tab *scores;                   // score of term i
    uint32_t nb_terms;
};

// Life cycle. init_ gives null when memory ran out. free_etag releases the four resources
// (owner 0) and frees the tables and the record; null passes.
etag *init_etag();
void free_etag(etag *tagger);

// Resources: each stores the object and takes a use of it; one stored before is released
// (owner 0). Null clears the slot.
void set_tokenizer_etag(etag *tagger, tokenizer_o *tokenizer);
void set_mdic_etag(etag *tagger, mdic *dictionary);
void set_concepts_etag(etag *tagger, concepts *extractor);
void set_sent_tkzo_etag(etag *tagger, sentence_tkzo *sentence_tokenizer);

// Lists. Tag weights: lines "tag,weight"; the tag is the text before the first comma
// (possibly empty), the weight the decimal number after it as atol reads it; lines without a
// comma are skipped; entries are appended to those already held. Stop words: the table is
// emptied, then each non-empty line is a stop word. The stream forms read to the end of in;
// 1, or 0 when memory ran out. The load_ forms skip a file that cannot be opened (1); flag is
// not used.
int read_tag_weight_etag(etag *tagger, FILE *in);
int read_stop_words_etag(etag *tagger, FILE *in);
int load_tag_weight_etag(etag *tagger, const char *path, int flag);
int load_stop_words_etag(etag *tagger, const char *path, int flag);

// Companions; init_ gives null when memory ran out, free_ passes null.
etag_context *init_etag_context();
void free_etag_context(etag_context *context);
etag_engine *init_etag_engine();
void free_etag_engine(etag_engine *engine);
etag_result *init_etag_result();
void clear_etag_result(etag_result *result);   // no terms; tables emptied
void free_etag_result(etag_result *result);

// Result access: term i (borrowed, valid until the next call), or null past the number.
const char *get_term_etag_result(const etag_result *result, uint32_t i);
int32_t get_score_etag_result(const etag_result *result, uint32_t i);   // 0 past the number
