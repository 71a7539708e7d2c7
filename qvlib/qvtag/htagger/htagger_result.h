// What a caller of the pattern tagger reads: the words of the text with offsets, tags and
// roots. A result of a wrapped tagger forwards to the hntagger_result it holds; an own-form
// result reads the sentence and the tags that sentence tagging wrote. htagger_ref is a
// table of hand-made reference tags keyed by character span.
#pragma once

#include <cstddef>
#include <cstdint>

struct d_string;
struct dl_tab;
struct hash_string;
struct hntagger_result;
struct htagger;
struct sent_info;
struct sent_info_tags;
struct tokenizer_o;

struct htagger_result {
    uint32_t count;                  // use count
    int32_t owner;                   // owner tag
    sent_info *sentence;             // own form: the words of the last text
    sent_info_tags *tags;            // own form: their tags and roots
    tokenizer_o *tokenizer;          // own form: whose tokens sentence holds (no use taken)
    struct hntagger_result *hntagger_result;    // wrapped form: the wrapped tagger's result
};

struct htagger_ref {
    uint32_t count;                  // use count
    int32_t owner;                   // owner tag
    hash_string *spans;              // "start end" -> tag text
};

htagger_result *init_htagger_result(const htagger *tagger);
htagger_result *init_from_hntagger_result_htagger_result(hntagger_result *result);
void rm_htagger_result(htagger_result *result, int32_t owner);
void clear_htagger_result(htagger_result *result);
uint32_t nb_words_htagger_result(const htagger_result *result);
int32_t get_start_htagger_result(const htagger_result *result, uint32_t n);
int32_t get_end_htagger_result(const htagger_result *result, uint32_t n);
const char *get_word_htagger_result(const htagger_result *result, uint32_t n);
const char *get_tagname_htagger_result(const htagger_result *result, uint32_t n);
// The root alone: an own-form root field "root,word" (a root differing from its word) gives
// root; a field without that tail (the word's own text, which may hold commas: "1,200") is
// given whole. 1, or 0 (out emptied) past the last own-form word.
int get_root_htagger_result(d_string *out, const htagger_result *result, uint32_t n);
size_t root_length_htagger(const char *field, const char *word);   // bytes of the root in field
// Entry n of a string table written by sentence tagging (offsets into one NUL-ended text);
// "" for a word the tags do not reach.
const char *tags_entry_htagger(const sent_info_tags *tags, const dl_tab *starts, const d_string *text, uint32_t n);
int32_t get_sent_id_htagger_result(const htagger_result *result, uint32_t n);
int32_t get_para_id_htagger_result(const htagger_result *result, uint32_t n);
int set_tkzo_htagger_result(htagger_result *result, tokenizer_o *tokenizer);
uint32_t append_htagger_results_with_offset(htagger_result *target, const htagger_result *source,
                                            int32_t byte_offset, int32_t sent_id_offset);
uint32_t append_htagger_results_with_offset_and_para_id(htagger_result *target, const htagger_result *source,
                                                        int32_t byte_offset, int32_t sent_id_offset,
                                                        int32_t para_id_offset);
int set_para_id_htagger_result(htagger_result *result, const dl_tab *starts, uint32_t count);

htagger_ref *init_htagger_ref();
void rm_htagger_ref(htagger_ref *ref, int32_t owner);
void clear_htagger_ref(htagger_ref *ref);
int load_htagger_ref(htagger_ref *ref, const char *path);
int get_tag_htagger_ref(d_string *out, int32_t start, int32_t end, const htagger_ref *ref);
