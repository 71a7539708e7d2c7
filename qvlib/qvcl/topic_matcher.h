// topic_matcher: the topic and keyword matcher (aclmatcher). Key phrases, each with a piece
// of data (a topic, a category path, a label), are found in a text whole or, with a lower
// relevancy, through some of their significant words; the phrases found come back ranked
// with their data. Built from "phrase,data" lines, saved in a file of its own, run through a
// per-thread engine into a reusable result. A built matcher is read-only and shared; each
// thread brings its own engine and result.
#pragma once

#include <cstdint>
#include <cstdio>

struct classifier_engine;
struct clmatcher;
struct d_string;
struct dl_tab;
struct hash_string;
struct static_hash_string;
struct tokenizer_o;

constexpr int32_t ACLMATCHER_TYPE = 2397389;   // file type and record type
constexpr int32_t ACLMATCHER_VERSION = 2;      // with the offsets form; 1 ends after the stop list
constexpr uint32_t ACLMATCHER_PHRASE_BUCKETS = 1237;
constexpr uint32_t ACLMATCHER_STOP_BUCKETS = 251;

struct aclmatcher {
    uint32_t count;                 // use count
    int32_t owner;
    clmatcher *matcher;             // tokenizer, classifier of canonical phrases, case semantics; one reference
    static_hash_string *stop_list;  // one reference
    int32_t offsets;                // 1: the classifier's infos are "offset_length" references into data
    uint32_t data_length;           // bytes of data
    char *data;                     // info strings, each ended by a byte 0 (offsets form only)
};

// Per-thread scratch (never shared).
struct aclmatcher_engine {
    int32_t count;
    int32_t owner;
    hash_string *phrases;           // phrase text to phrase number, for one call
    hash_string *text_stop_words;   // the text's words in the stop list, for one call
    dl_tab *word_bounds;            // two per match: first and last word
    dl_tab *char_bounds;            // two per match: first and last byte
    d_string *infos;                // every match's info, each ended by a byte 0
    d_string *raw_infos;            // the offsets form's references
    classifier_engine *cl_engine;
};

// Rows found by one call, reused across calls.
struct aclm_result {
    int32_t count;
    int32_t owner;
    uint32_t nb_rows;
    dl_tab *relevancies;
    dl_tab *full_offsets;           // each row's phrase in full_strings
    uint32_t full_length;
    d_string *full_strings;         // byte-0-ended phrases
    dl_tab *data_offsets;           // each row's data in data
    uint32_t data_length;
    d_string *data;                 // byte-0-ended data
};

// (full flag, word count, matched count, word flags or null, phrase, lowered text, pieces,
// data, user argument) to a relevancy.
using aclm_relevancy_function = int32_t (*)(int full, uint32_t word_count, uint32_t matched, const char *word_flags,
                                            const char *phrase, const char *text, const char *pieces,
                                            const char *data, void *user);

// ---------------------------------------------------------------- building
// A new matcher (count 0) from "phrase,data" lines, or null after "Unable to open %s", a
// stop list or case-semantics file that cannot be read, or a classifier that could not be
// built. Entries without a comma are reported ("Incorrect syntax on line %s") and skipped.
// Phrase lists are sorted in process; the classifier's source is written in a private
// temporary directory and removed.
aclmatcher *build_from_file_aclmatcher(const char *source, tokenizer_o *tokenizer, const char *stop_list_path,
                                       const char *case_semantics_path, int offsets);
// 1 when the word opens with an ASCII letter or digit and is not in the stop list.
int is_good_partial_word(const char *word, const static_hash_string *stop_list);
// For each "phrase,info" line of input: "phrase,offset_length" to output and the info and
// a byte 0 appended to block; the final offset into *length. Lines without a comma are
// dropped. 1, or 0 after "Unable to open %s." (the conversion stops).
int transforms_into_offsets(d_string *block, uint32_t *length, const char *output_path, const char *input_path);
// The n references of raw_infos replaced by their strings of the data block into infos
// (each ended by a byte 0); a reference without '_' after its digits gives "".
void offsets_to_infos_aclmatch(d_string *infos, const d_string *raw_infos, uint32_t n, const aclmatcher *m);

// ---------------------------------------------------------------- matching
// Fills result with up to max_rows phrases of text, highest relevancy first (equal ones in
// order of first occurrence); relevancy null means compute_relevancy_aclm. The number of rows.
uint32_t afind_aclmatcher(aclm_result *result, const char *text, const aclmatcher *m, aclmatcher_engine *engine,
                          uint32_t max_rows, aclm_relevancy_function relevancy, void *user);
// Whole phrases: 20 per word up to 2 words, else 100; partial: 15 per matched word up to 4,
// else 100.
int32_t compute_relevancy_aclm(int full, uint32_t word_count, uint32_t matched, const char *word_flags,
                               const char *phrase, const char *text, const char *pieces, const char *data,
                               void *user);

// ---------------------------------------------------------------- life cycle
aclmatcher *init_aclmatcher();   // zeroed; null when memory ran out
// Nothing unless owner matches; above one use drops one; else releases the parts and frees.
void rm_aclmatcher(aclmatcher *m, int32_t owner);
aclmatcher_engine *init_aclmatcher_engine();   // null when memory ran out
void rm_aclmatcher_engine(aclmatcher_engine *engine, int32_t owner);
aclm_result *init_aclm_result(uint32_t n);     // room for n rows; null when memory ran out
void clear_aclm_result(aclm_result *result);
void rm_aclm_result(aclm_result *result, int32_t owner);
uint32_t get_nb_elt_aclm_result(const aclm_result *result);
int32_t get_relevancy_aclm_result(uint32_t index, const aclm_result *result);   // QV_NONE past the rows
int get_fullstring_aclm_result(d_string *out, uint32_t index, const aclm_result *result);   // 1, or 0 past the rows
int get_data_aclm_result(d_string *out, uint32_t index, const aclm_result *result);         // 1, or 0 past the rows

// ---------------------------------------------------------------- files
// Record layout (little-endian int32):
//   2397389, version 2
//   the clmatcher record
//   the stop list (static hash string record)
//   offsets flag, data length, then with the flag that many bytes
// Version 1 ends after the stop list; version 3 belongs to the weighted form.
int write_aclmatcher(FILE *file, const aclmatcher *m);   // 1, or 0 on a write error
// A new matcher (count 0), or null after "Unknown type", "Unknown version" or a part's error.
aclmatcher *read_aclmatcher(FILE *file);
// The file: header 1, 2397389, then the record. 1 or 0.
int save_aclmatcher(const char *path, const aclmatcher *m);
// Null after "Unable to open %s.", "Incorrect file type in %s." or read_aclmatcher's errors.
aclmatcher *load_aclmatcher(const char *path);
