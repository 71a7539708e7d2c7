// weighted_topic_matcher: the weighted form of the topic and keyword matcher (new_aclmatcher,
// file version 3). Every "phrase,topics" entry of its source is a small document; the words
// of its phrase are indexed like a miniature inverted index: the whole phrase weighs 100 and
// each significant word of a phrase of several words a share of 80. A text is answered with
// the documents whose phrases occur in it, ranked by summed relevancy, optionally only those
// carrying topics of given codes. Shares the engine and result record of topic_matcher.h.
// A built matcher is read-only and shared by threads; each brings its engine and result.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qvcl/topic_matcher.h"

struct clmatcher;
struct d_string;
struct dl_tab;
struct static_hash_string;
struct tokenizer_o;

constexpr int32_t NEW_ACLMATCHER_VERSION = 3;               // file version of this form (type 2397389)
constexpr int32_t NEW_ACLMATCHER_TOPICS_END = 100000001;    // ends a document's topic run
constexpr int32_t NEW_ACLMATCHER_WHOLE = 100;               // posting weight of a whole phrase
constexpr int32_t NEW_ACLMATCHER_WORDS_SHARE = 80;          // shared among a phrase's good partial words
constexpr uint32_t NEW_ACLMATCHER_ACCUMULATED = 200;        // documents a text can gather

// The code of the topic text that starts at topic (running to the end of the entry's line).
using aclm_topic_function = int32_t (*)(const char *topic);

struct new_aclmatcher {
    uint32_t count;                 // use count, 0 as made
    int32_t owner;
    static_hash_string *stop_list;  // one reference
    uint32_t doc_info_size;         // entries of doc_info
    uint32_t nb_docs;               // documents, numbered from 0
    uint32_t *doc_info_starts;      // nb_docs indices into doc_info
    int32_t *doc_info;              // per document (topic code, text offset) pairs, then NEW_ACLMATCHER_TOPICS_END
    uint32_t topic_text_size;       // bytes of topic_texts
    uint32_t nb_full_offsets;       // entries of full_offsets (nb_docs)
    char *topic_texts;              // byte-0-ended topic texts
    uint32_t *full_offsets;         // per document its phrase in full_strings
    uint32_t full_size;             // bytes of full_strings
    uint32_t nb_terms;              // terms, numbered from 0
    char *full_strings;             // byte-0-ended phrases (lower-cased with case semantics)
    clmatcher *matcher;             // tokenizer, term classifier (info: the term number), case semantics; one reference
    uint32_t nb_posting_counts;     // entries of posting_counts (at least nb_terms)
    uint32_t nb_posting_starts;     // entries of posting_starts (at least nb_terms)
    uint32_t *posting_counts;       // per term its number of postings
    uint32_t *posting_starts;       // per term the index of its postings
    uint32_t nb_relevancies;        // entries of relevancies
    uint32_t nb_posting_docs;       // entries of posting_docs
    int32_t *relevancies;           // postings' relevancies; a 0 after each term's list
    uint32_t *posting_docs;         // postings' documents, ascending per term; a 0 after each list
};

// Documents gathered for one text, in ascending document order.
struct acm_accumulator {
    uint32_t capacity;
    uint32_t size;                  // documents held
    uint32_t *docs;
    int32_t *relevancies;
};

// ---------------------------------------------------------------- building
// A new matcher (count 0) from "phrase,topic<sep>topic..." lines, or null after "Unable to
// open %s", a stop list or case-semantics file that cannot be read, an empty term list or a
// classifier that could not be built. Without case semantics a line without a comma is
// reported ("Incorrect syntax on line %s") and skipped (it takes no document number); with
// them it is dropped. A word holding '/' (or ',') is never part of a term; a phrase without
// any other word makes no term. The term list is sorted in process and the classifier's
// source made in a private temporary directory and removed. topic_function null: every
// topic has code 1. The integer argument is ignored.
new_aclmatcher *new_build_from_file_aclmatcher(const char *source, tokenizer_o *tokenizer,
                                               const char *stop_list_path, const char *case_semantics_path, int ignored,
                                               const char *separator, aclm_topic_function topic_function);
int32_t local_topic_callback(const char *topic);   // 1
// The topics of an entry's data: cut at every occurrence of separator (none at the very end,
// an empty one between two adjacent separators; empty data gives none; an empty separator
// leaves the data whole). Per topic its code (topic_function at the topic's start, or
// local_topic_callback) into codes and its text and a byte 0 appended to buffer (emptied
// first). The number of topics; 0 also when a table could not grow.
uint32_t get_topic_info_aclmatcher(dl_tab *codes, d_string *buffer, const char *data, const char *separator,
                                   aclm_topic_function topic_function);
// Appends a document's n topics (codes and buffer as above) to the document-info table and
// the topic texts, closing the run with NEW_ACLMATCHER_TOPICS_END; the sizes advance. The
// document's start in the table, or QV_NONE when a table could not grow.
uint32_t writes_info_aclmatcher(dl_tab *doc_info, uint32_t *doc_info_size, d_string *topic_texts,
                                uint32_t *topic_text_size, const dl_tab *codes, const d_string *buffer, uint32_t n);

// ---------------------------------------------------------------- matching
// Fills result with up to max_rows documents whose terms occur in text, highest summed
// relevancy first (equal ones in ascending document order); with filter_count > 0 only
// documents carrying one of the filter codes, each row then showing its first such topic
// (else its first topic). A document without such a topic gives no row and does not count
// against max_rows: up to max_rows rows, not the first max_rows documents (deliberate).
// The number of rows.
uint32_t afind_new_aclmatcher(aclm_result *result, const char *text, uint32_t filter_count,
                              const int32_t *filter_codes, const new_aclmatcher *m, aclmatcher_engine *engine,
                              uint32_t max_rows);
// 1 when filter_count is 0 or one of the document's topic codes is a filter code, else 0.
int is_right_topic_aclmatcher(uint32_t doc, uint32_t filter_count, const int32_t *filter_codes,
                              const new_aclmatcher *m);
// Appends a row. 1, or 0 when a table could not grow.
int add_elt_aclm_result(aclm_result *result, int32_t relevancy, const char *full_string, const char *data);

acm_accumulator *init_acm_accumulator(uint32_t capacity);   // empty; null when memory ran out
void rm_acm_accumulator(acm_accumulator *accumulator);

// ---------------------------------------------------------------- life cycle and result
new_aclmatcher *init_new_aclmatcher();   // zeroed; null when memory ran out
// Nothing unless owner matches; above one use drops one; else releases the phrase matcher
// and stop list with owner and frees every table and the record.
void rm_new_aclmatcher(new_aclmatcher *m, int32_t owner);
// The result record of topic_matcher.h under the names of this form.
aclm_result *init_new_aclm_result(uint32_t n);
void clear_new_aclm_result(aclm_result *result);
void rm_new_aclm_result(aclm_result *result, int32_t owner);
int32_t get_relevancy_new_aclm_result(uint32_t index, const aclm_result *result);   // QV_NONE past the rows
int get_fullstring_new_aclm_result(d_string *out, uint32_t index, const aclm_result *result);   // 1, or 0
int get_data_new_aclm_result(d_string *out, uint32_t index, const aclm_result *result);         // 1, or 0

// ---------------------------------------------------------------- files
// Record layout (little-endian int32; a table is its count, then that many entries):
//   2397389, version 3
//   the stop list (static hash string record)
//   document-info size S, number of documents D
//   D document-info starts (no count), S document-info entries (no count)
//   topic-text size T, T bytes
//   full-string offsets (table), full-string size F, F bytes
//   number of terms N
//   the clmatcher record
//   posting counts, posting starts, posting relevancies, posting documents (tables)
// The first three posting tables may hold more than is used (0 entries, never read).
int write_new_aclmatcher(FILE *file, const new_aclmatcher *m);   // 1, or 0 on a write error
// A new matcher (count 0), or null after "Unknown type", "Unknown version" (any version but
// 3), "Corrupt weighted topic matcher: ..." or a part's error.
new_aclmatcher *read_new_aclmatcher(FILE *file);
// The file: header 1, 2397389, then the record. 1, or 0.
int save_new_aclmatcher(const char *path, const new_aclmatcher *m);
// Null after "Unable to open %s", "Incorrect file type in %s." or read_new_aclmatcher's errors.
new_aclmatcher *load_new_aclmatcher(const char *path);

// ---------------------------------------------------------------- inspection
// Reads command lines from input until its end or "q" and answers on output: "MATCH: text",
// "TERM: n", "DOC: n", "STRING: n" and "help"; other lines are ignored. A number outside the
// tables is answered "No term %ld.\n" or "No document %ld.\n".
void debug_struct_new_aclmatcher(FILE *output, FILE *input, const new_aclmatcher *m);
