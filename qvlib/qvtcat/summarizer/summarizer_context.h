// summarizer_context: what one summary run is to produce. It holds the table of summary ids
// (each with its sentence count, character limit and word-compression switch), the sentence
// cut-offs, the sentence percent and the keyword, paragraph, position and explanation
// switches. It is an option record reused across calls: a run only reads it, so one context
// may serve several runs and several threads at once. It is never written to a file.
#pragma once

#include <cstdint>

#include "qvstd/qv_defs.h"

struct dl_tab;
struct hash_long;
struct long_info_heap;
struct summarizer;

constexpr uint32_t SUMMARIZER_NO_LIMIT = QV_NONE;        // no character limit, every sentence
constexpr float SUMMARIZER_SPECIAL_FACTOR = 2.0f;        // default multiplier of special concepts
constexpr uint32_t SUMMARIZER_CUTOFF_BUCKETS = 100;      // cut-off table
constexpr uint32_t SUMMARIZER_CUTOFF_HEAP = 100;         // cut-off heap's first capacity
constexpr uint32_t SUMMARIZER_ID_ROWS = 10;              // first size of the four id tables

struct summarizer_context {
    uint32_t ref_count;              // use count
    int32_t owner;                   // owner tag
    uint32_t default_char_length;    // limit of an id made by set_sent_length_: SUMMARIZER_NO_LIMIT
    uint32_t default_word_compress;  // switch of such an id: 0
    uint32_t default_sent_length;    // count of an id made by set_char_length_: SUMMARIZER_NO_LIMIT
    int32_t with_pos;                // text results start each sentence with "[%d-%d]:"
    int32_t extract_keywords;        // collect keywords
    int32_t nb_keywords;             // how many keywords to return
    int32_t paragraph_summaries;     // find the best sentence of every paragraph
    float special_factor;            // multiplier of the special-concept adjustments: 2.0
    int32_t sentence_info;           // build the per-sentence explanation strings
    hash_long *cutoffs;              // owned: cut-off value -> number of sentences
    long_info_heap *cutoff_heap;     // owned: max heap of the cut-off values
    uint32_t sent_percent;           // not 0: the sentence count is this share of the document's
    uint32_t nb_ids;                 // rows of the four id tables
    dl_tab *ids;                     // owned: id of each summary, in the order added
    dl_tab *char_lengths;            // owned: per row, character limit (SUMMARIZER_NO_LIMIT or 0: none)
    dl_tab *word_compress;           // owned: per row, non-zero = abbreviate words
    dl_tab *sent_lengths;            // owned: per row, sentences of the summary
};

// Life cycle. New contexts hold the defaults above; null when memory ran out.
summarizer_context *init_summarizer_context();
// The same defaults; the summariser (may be null) is not read.
summarizer_context *get_default_context_summarizer(const summarizer *summariser);
// Nothing when owner differs; with two uses or more drops one; otherwise frees the tables,
// the heap, the cut-off table and the record. Null passes.
void rm_summarizer_context(summarizer_context *context, int32_t owner);

// Summary ids. An id is found by linear search in the order ids were added; the first equal
// row wins. Each setter returns 1, or 0 when memory ran out (the table is unchanged then).
// A known id gets this limit and switch; a new one is appended with them and
// default_sent_length.
int set_char_length_summarizer_context(summarizer_context *context, int32_t id, uint32_t char_length,
                                       uint32_t word_compress);
// A known id gets this count; a new one is appended with it, default_char_length and
// default_word_compress.
int set_sent_length_summarizer_context(summarizer_context *context, int32_t id, uint32_t nb_sentences);
uint32_t find_id_summarizer_context(const summarizer_context *context, int32_t id);   // row, or QV_NONE
uint32_t get_nb_ids_summarizer_context(const summarizer_context *context);
// Per row (not checked: row is below nb_ids; rows past it read 0).
int32_t get_id_at_summarizer_context(const summarizer_context *context, uint32_t row);
uint32_t get_char_length_at_summarizer_context(const summarizer_context *context, uint32_t row);
uint32_t get_word_compress_at_summarizer_context(const summarizer_context *context, uint32_t row);
uint32_t get_sent_length_at_summarizer_context(const summarizer_context *context, uint32_t row);

// Cut-offs. Stores value -> nb_sentences (an existing value gets the new count) and pushes
// the value on the heap; 1, or 0 when memory ran out. A count of QV_NONE or more (every
// sentence) is stored as QV_NONE - 1.
int set_sentence_cutoff_nb_sentence(summarizer_context *context, uint32_t cutoff, uint32_t nb_sentences);
// The distinct cut-off values, largest first, into values (from index 0; may be null) with
// their numbers of sentences into counts (may be null); how many. Nothing is removed.
uint32_t get_cutoffs_summarizer_context(const summarizer_context *context, dl_tab *values, dl_tab *counts);

// Plain setters: each stores its argument in the field of the same meaning.
void set_with_pos_summarizer_context(summarizer_context *context, int32_t flag);
void set_extract_paragraph_summaries_context(summarizer_context *context, int32_t flag);
void set_sent_percent_summarizer_context(summarizer_context *context, uint32_t percent);
void set_default_char_length_summarizer_context(summarizer_context *context, uint32_t char_length);
void set_default_sent_length_summarizer_context(summarizer_context *context, uint32_t nb_sentences);
void set_default_word_compress_summarizer_context(summarizer_context *context, uint32_t word_compress);
// n not 0: keywords on, n of them; 0: both cleared.
void set_extract_keywords_summarizer_context(summarizer_context *context, int32_t n);
// Sets the sentence information flag (a setter, whatever the name says).
void get_sentence_info_summarizer_context(summarizer_context *context, int32_t flag);

// How many sentences a run selects from a document of nb_doc_sentences sentences: the count
// of the largest cut-off; without one, the largest sentence count of the ids (0 without
// ids); with a sentence percent p, trunc(float(n x p / 100) + 0.5) instead. The context is
// only read, so every run with the same context and document asks for the same number.
uint32_t get_nb_sentences_summarizer_context(const summarizer_context *context, uint32_t nb_doc_sentences);
