// What a Unicode tagging call produced: the words with their byte positions, tags and roots,
// and after an extraction the noun phrases. Word positions and phrase positions live in
// tables of their own, so a word getter never answers with a phrase's offsets. A result
// belongs to one thread and is reused from call to call.
#pragma once

#include <cstdint>

#include "qvcjk/dtagger/tagger_o.h"

struct d_string;
struct d_strings;
struct dl_tab;
struct htagger_result;
struct tokenizer_o;
struct u_htagger;

struct u_htagger_result {
    int32_t mode;                // copied from the tagger when the result is made
    int32_t use_count;           // uses
    int32_t owner;               // owning thread id
    int32_t nb_words;            // words of the last tagging in mode 0
    htagger_result *hresult;     // mode 0: the pattern tagger's result
    d_strings *nps;              // noun-phrase texts
    int32_t nb_nps;              // noun phrases of the last extraction
    dl_tab *starts;              // start byte of each word
    dl_tab *ends;                // last byte (inclusive) of each word
    dl_tab *np_first_word;       // index of the first word of each noun phrase
    dl_tab *np_last_word;        // index of the last word of each noun phrase
    d_strings *tags;             // tag of each word, filled by an extraction
    d_strings *np_roots;         // root form of each noun phrase
    d_strings *direct_tags;      // tag of each word when the segmenter filled the result
    d_strings *direct_words;     // word texts in that case
    int32_t direct;              // 1 once the Vietnamese segmenter filled the result itself
    tagger_result_o *dresult;    // modes 1 to 4
    dl_tab *np_starts;           // start byte of each noun phrase
    dl_tab *np_ends;             // last byte (inclusive) of each noun phrase
    d_strings *entries;          // mode 0: the lexicon entry string of each word ("" when none)
};

// A result for the tagger (modes 1 to 4: a dictionary result of kind 5, 4, 3 or 6); null for
// a null tagger or when memory ran out.
u_htagger_result *init_u_htagger_result(const u_htagger *tagger);
// Nothing unless owner matches; one use less at 2 or more; otherwise freed.
void rm_u_htagger_result(u_htagger_result *result, int32_t owner);

// Words. Strings are borrowed until the result changes; null (or 0) past the counts.
uint32_t nb_words_u_htagger_result(const u_htagger_result *result);
int32_t get_start_u_htagger_result(const u_htagger_result *result, uint32_t index);   // byte offset
int32_t get_end_u_htagger_result(const u_htagger_result *result, uint32_t index);     // last byte
const char *get_word_u_htagger_result(const u_htagger_result *result, uint32_t index);
const char *get_tagname_u_htagger_result(const u_htagger_result *result, uint32_t index);
// 1 when the mode-0 word's lexicon entry holds more than one alternative, else 0.
int ambiguous_u_htagger_result(const u_htagger_result *result, uint32_t index);
// The tags of the alternatives of an ambiguous word joined by separator; 1, or 0 (out
// emptied) when the word has no entry.
int get_ambiguous_u_htagger_result(d_string *out, const u_htagger_result *result, uint32_t index, int separator);
// The word's root into out; 1, or 0 (out emptied) past the words.
int get_root_u_htagger_result(d_string *out, const u_htagger_result *result, uint32_t index);

// Noun phrases of the last extraction: index below the phrase count, else 0 or null.
uint32_t nb_nps_u_htagger_result(const u_htagger_result *result);
int32_t get_np_start_u_htagger_result(const u_htagger_result *result, uint32_t index);
int32_t get_np_end_u_htagger_result(const u_htagger_result *result, uint32_t index);
int32_t get_word_pos_start_u_htagger_result(const u_htagger_result *result, uint32_t index);   // first word
int32_t get_word_pos_end_u_htagger_result(const u_htagger_result *result, uint32_t index);     // last word
const char *get_np_u_htagger_result(const u_htagger_result *result, uint32_t index);
const char *get_root_np_u_htagger_result(const u_htagger_result *result, uint32_t index);
// Mode 0: the tag an extraction gave word index; modes 1 to 4: the dictionary result's.
const char *get_part_of_speech_u_htagger_result(const u_htagger_result *result, uint32_t index);

void set_tag_mode_u_htagger_result(u_htagger_result *result, int32_t mode);   // modes 1 to 4
int set_tkzo_u_htagger_result(u_htagger_result *result, tokenizer_o *tokenizer);   // 1 when nothing to set
