// fp_extractor: the frequent-phrase extractor. It cuts a text into words with a tokenizer
// object, numbers them, and reads every repeated word sequence off the shared-prefix
// intervals of the word suffix array, once forwards and once over the reversed words: a
// phrase is kept when it can be stretched neither right nor left without losing
// occurrences, neither end is a stop word and every word is a real word of more than two
// bytes. Counts add up in an fp_result across chunks and calls. One thread at a time.
#pragma once

#include <cstdint>

struct alph_o;
struct d_string;
struct d_strings;
struct dl_tab;
struct dt_engine;
struct hash_string;
struct sentence_tkzo;
struct suffix_array_builder;
struct tokenizer_o;

constexpr uint32_t FP_EXTRACTOR_CHUNK = 100000;   // bytes of text per suffix array when chunking

struct fp_extractor {
    int32_t use_chunks;        // 1: texts longer than a chunk are cut into chunks
    int32_t level;             // nonzero: no phrase of one word
    d_string *work_text;       // the chunk being processed, followed by " $"
    int32_t nb_words;          // words of the chunk, the final "$" included
    tokenizer_o *tokenizer;    // the word tokenizer (one use held)
    sentence_tkzo *stkzo;      // kept and released with the extractor, not used
    alph_o *alphabet;          // word text -> word number (a dictionary alphabet)
    dl_tab *sequence;          // the chunk's word numbers in text order
    dl_tab *word_kinds;        // word number -> token type of its latest occurrence
    d_strings *word_texts;     // word number -> text
    dl_tab *suffixes;          // the suffix array of the current pass
    dl_tab *lcp;               // its shared-prefix table
    d_strings *left_phrases;   // phrases of the backward pass
    dl_tab *left_counts;
    d_strings *right_phrases;  // phrases of the forward pass
    dl_tab *right_counts;
    hash_string *stop_words;   // words no phrase begins or ends with, or null
    dt_engine *pool;           // scratch strings and tables
    suffix_array_builder *suffix_builder;   // kept across chunks; made again only for a longer one
};

struct fp_result {
    hash_string *table;        // phrase -> accumulated count
    d_strings *phrases;        // the flattened list
    dl_tab *counts;
    int32_t nb;                // length of the flattened list
};

// Life cycle. init_ gives null when memory ran out. rm_ releases the alphabet and the
// tokenizer with owner, the sentence tokenizer with owner 0, the rest, and the record; null passes.
fp_extractor *init_fp_extractor();
void rm_fp_extractor(fp_extractor *extractor, int32_t owner);

// Settings.
void set_tkzo_from_object_fp_extractor(fp_extractor *extractor, tokenizer_o *tokenizer);  // takes one use
tokenizer_o *set_tkzo_fp_extractor(fp_extractor *extractor, const char *path);    // the loaded tokenizer, or null after the loader's error
sentence_tkzo *set_stkzo_fp_extractor(fp_extractor *extractor, const char *path); // the same for a sentence tokenizer
void set_use_chuncks_true_fp_extractor(fp_extractor *extractor);
void set_level_fp_extractor(fp_extractor *extractor, int32_t level);
// The lines of the file become the stop words; 1, or 0 after the reader's error (no stop words then).
int set_stop_words_fp_extractor(fp_extractor *extractor, const char *path);

// Extraction. Adds the phrases of the text's length bytes to the result; the text is
// lower-cased (C locale) unless keep_case is set; a NUL inside it reads as a space. 1, or 0
// after an error (no tokenizer, no memory); the chunks done before a failure stay added.
int get_freq_phrases_fp_extractor(fp_result *result, const char *text, uint64_t length, int keep_case,
                                  fp_extractor *extractor);
// Every non-empty line of the list names a file whose content is appended, after a space,
// to one text, which is then extracted as above. A list that cannot be opened gives an
// empty text; a named file that cannot be read adds nothing.
int get_freq_phrases_from_flist_fp_extractor(fp_result *result, const char *list_path, int keep_case,
                                             fp_extractor *extractor);
// Processes work_text as one chunk (the text must end with its "$" word). 1, or 0 after an error.
int get_freq_phrases_chunck_fp_extractor(fp_result *result, fp_extractor *extractor);

// Sorting callbacks (jeepsort) over left_phrases / right_phrases: byte-wise comparison as
// unsigned bytes; the exchange swaps phrases and counts.
int compare_lcs_callback(uint32_t i, uint32_t j, void *extractor);
void exchange_lcs_callback(uint32_t i, uint32_t j, void *extractor);
int compare_rcs_callback(uint32_t i, uint32_t j, void *extractor);
void exchange_rcs_callback(uint32_t i, uint32_t j, void *extractor);

// Results. init_ gives null when memory ran out.
fp_result *init_fp_result();
void rm_fp_result(fp_result *result);   // null passes
void clear_fp_result(fp_result *result);
// The phrase's count becomes count, or its earlier count plus count; 1, or 0 when no memory.
int add_to_fp_result(fp_result *result, const char *phrase, int32_t count);
// Appends every (phrase, count) of the table to the flattened list in bucket and chain
// order, raising nb; the list is not emptied first.
void flatten_fp_result(fp_result *result);
// Copies phrase number index of the flattened list into out; its text (borrowed from out),
// or null for an index at or past nb.
const char *get_fp_string_fp_result(d_string *out, int32_t index, const fp_result *result);
hash_string *get_raw_result_fp_result(fp_result *result);   // the table (borrowed)
void display_sorted_fp_result(fp_result *result);          // does nothing
