// hntagger_result: what one call of the rule-based tagger produced — the text, its tokens and
// per word its text, tag, tag name, root and offsets, plus the concept matches. Made once per
// thread and reused; read through getters by word index. Results of text pieces are joined
// into one by the append operations.
#pragma once

#include <cstdint>

struct d_string;
struct d_strings;
struct dl2_tab;
struct dl_tab;
struct hntagger;
struct sent_info;
struct tokenizer_o;

struct hntagger_result {
    int32_t count;                   // use count
    int32_t owner;                   // owner tag
    d_string *text;                  // the tagged text
    sent_info *sentence;             // its tokens, in order
    tokenizer_o *tokenizer;          // the tokenizer that made them (not owned)
    uint32_t word_count;             // words
    dl_tab *tags;                    // internal tag code of each word
    d_strings *words;                // text of each word
    d_strings *tag_names;            // external tag symbol of each word, with its ":"
    d_strings *roots;                // root of each word
    dl_tab *offsets;                 // start and end offset of each word in text (end inclusive)
    uint32_t concept_count;          // concept matches
    dl_tab *concept_words;           // first and last word of each match
    dl_tab *concept_offsets;         // start of the first word, end of the last, per match
    d_string *concept_keep;          // one byte per match, while removing overlaps
    dl_tab *concepts_starting;       // per word, matches starting there
    dl2_tab *concepts_by_start;      // per word, those matches
};

// ---------------------------------------------------------------- life cycle
// Empty result taking the tagger's tokenizer (tagger may be null); null when memory ran out.
// Released before the tagger: its tokens go through the tokenizer that made them.
hntagger_result *init_hntagger_result(const hntagger *tagger);
void rm_hntagger_result(hntagger_result *result, int32_t owner);
// Empties sentence, words, tag names, roots, text and concepts; counts to 0.
void clear_hntagger_result(hntagger_result *result);
int set_tkzo_hntagger_result(hntagger_result *result, tokenizer_o *tokenizer);   // 1

// ---------------------------------------------------------------- words
// Each 0 or null when index is not below word_count. Texts are borrowed until the next call.
uint32_t get_word_count_hntagger_result(const hntagger_result *result);
const char *get_word_hntagger_result(const hntagger_result *result, uint32_t index);
const char *get_root_hntagger_result(const hntagger_result *result, uint32_t index);
const char *get_tagname_hntagger_result(const hntagger_result *result, uint32_t index);   // without ":"
uint32_t get_tag_hntagger_result(const hntagger_result *result, uint32_t index);          // internal code
int32_t get_start_hntagger_result(const hntagger_result *result, uint32_t index);
int32_t get_end_hntagger_result(const hntagger_result *result, uint32_t index);
int32_t get_sent_id_hntagger_result(const hntagger_result *result, uint32_t index);
int32_t get_para_id_hntagger_result(const hntagger_result *result, uint32_t index);
// Numbers the tokens' paragraphs from the sorted paragraph start offsets; 1, or 0 for null.
int set_para_id_hntagger_result(hntagger_result *result, const dl_tab *starts, uint32_t count);

// ---------------------------------------------------------------- concepts
// Each 1, or 0 when match is not below concept_count.
int get_concept_pos_hntagger_result(int32_t *start, int32_t *end, uint32_t match, const hntagger_result *result);
int get_concept_word_pos_hntagger_result(int32_t *first, int32_t *last, uint32_t match,
                                         const hntagger_result *result);
int get_concept_string_hntagger_result(d_string *out, uint32_t match, const hntagger_result *result);
// Appends a match over words first .. last (both below word_count); 1, or 0 otherwise.
int add_concept_match_hntagger(hntagger_result *result, uint32_t first, uint32_t last);

// ---------------------------------------------------------------- appending
// Appends every word of source with offsets shifted by offset and token sentence ids by
// sentence_id; the target's new word count.
uint32_t append_hntagger_results_with_offset(hntagger_result *target, const hntagger_result *source,
                                             int32_t offset, int32_t sentence_id);
uint32_t append_hntagger_results_with_offset_and_para_id(hntagger_result *target, const hntagger_result *source,
                                                         int32_t offset, int32_t sentence_id, int32_t para_id);
// Also appends source's concept matches, shifted by the target's former word count.
uint32_t append_hntagger_results_with_offset_and_concepts(hntagger_result *target,
                                                          const hntagger_result *source, int32_t offset,
                                                          int32_t sentence_id);
// "[%d(%d-%d)] %s:%s (ROOT=%s)\n" per word on standard output (a program's display aid).
void display_hntagger_result_std(const hntagger_result *result);
