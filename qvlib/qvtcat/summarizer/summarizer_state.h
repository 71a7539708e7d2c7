// summarizer_internal: the working state of one summary run, kept inside each summary
// result and reused by every run into it. Segmentation fills the sentences and paragraphs;
// weighting, special concepts, selection and name expansion fill the other tables. The
// record belongs to one thread at a time and takes no lock.
#pragma once

#include <cstdint>

struct d_string;
struct d_strings;
struct dl_tab;
struct dl2_tab;
struct hash_string;

constexpr uint32_t SUMMARIZER_TABLE_ROOM = 1000;        // first size of the per-sentence tables
constexpr uint32_t SUMMARIZER_SELECTION_ROOM = 100;     // first size of the selection
constexpr uint32_t SUMMARIZER_CONCEPT_TABLE_SIZE = 1237;
constexpr uint32_t SUMMARIZER_NAME_TABLE_SIZE = 251;
constexpr uint32_t SUMMARIZER_MIN_PARAGRAPH = 5;        // Western paragraph rule
constexpr uint32_t SUMMARIZER_WEIGHT_MARGIN = 40;       // paragraph pickers
constexpr uint32_t SUMMARIZER_NEXT_MARGIN = 20;         // incremental sentence picker
constexpr int32_t SUMMARIZER_PARAGRAPH_END = 100000001; // ends the paragraph table, marks an open end
constexpr uint32_t SUMMARIZER_MIN_VISIBLE = 20;         // shorter sentences are dropped

struct summarizer_internal {
    int32_t count;                  // use count
    int32_t owner;                  // owner tag
    uint32_t nb_sentences;          // n
    d_strings *sentences;           // sentence i (UTF-8 for Unicode segmentation)
    d_strings *sentence_infos;      // explanation strings when the context asks for them
    dl_tab *starts;                 // offset of the first kept character
    dl_tab *ends;                   // offset of the last character, inclusive
    dl_tab *lengths;                // bytes of the tokenizer's sentence text (UCS-2 units for Unicode text)
    uint32_t nb_paragraphs;
    dl_tab *paragraphs;             // (first, last) pairs, then (100000001, 100000001)
    uint32_t nb_keyword_pairs;      // keyword collection
    dl_tab *keyword_pairs;          // keyword collection: (sentence, keyword) pairs
    d_strings *keyword_texts;       // keyword collection: text per sentence and match
    dl_tab *matches_per_sentence;   // keyword collection
    hash_string *concepts;          // concept string -> concept number (id mapping on)
    dl_tab *concept_weights;        // per concept number
    dl_tab *sentence_weights;       // per sentence
    dl_tab *code_counts;            // per sentence: number of special codes
    dl2_tab *codes;                 // per sentence: its special codes
    dl_tab *selection;              // selected sentence numbers in order of selection
    uint32_t nb_selected;
    int32_t keyword_texts_on;       // 1: record each keyword text per sentence and match
    uint32_t min_paragraph;         // 5
    uint32_t weight_margin;         // 40
    uint32_t next_margin;           // 20
    hash_string *names;             // name -> longest form (string values)
};

// ---------------------------------------------------------------- life cycle
summarizer_internal *init_summarizer_internal();   // new, empty; null when memory ran out
// Empties every table for the next run; the memory stays.
void clear_summarizer_internal(summarizer_internal *state);
// Nothing unless owner matches; above a use count of 1 lowers it; otherwise frees all. Null passes.
void rm_summarizer_internal(summarizer_internal *state, int32_t owner);

// ---------------------------------------------------------------- access
// Sentence i into string (borrowed result: string's buffer); an empty string when i >= n.
char *get_sentence_summarizer_internal(d_string *string, uint32_t i, const summarizer_internal *state);
// Weight of sentence i; QV_NONE (100000000) when i >= n.
uint32_t get_sentence_weight_summarizer_internal(uint32_t i, const summarizer_internal *state);
// Weight of sentence i; 0 when i >= n.
uint32_t get_sent_weight_summarizer_internal(const summarizer_internal *state, uint32_t i);
// last - first + 1 of paragraph p; 0 when p is not below the number of paragraphs.
uint32_t get_nb_sent_in_par_summarizer_internal(uint32_t p, const summarizer_internal *state);
// first + k of paragraph p; QV_NONE when p is out of range or first + k passes last.
uint32_t get_sent_id_in_par_summarizer_internal(uint32_t p, uint32_t k, const summarizer_internal *state);
// First and last sentence of paragraph p (no check: p below the number of paragraphs).
uint32_t get_par_first_summarizer_internal(uint32_t p, const summarizer_internal *state);
uint32_t get_par_last_summarizer_internal(uint32_t p, const summarizer_internal *state);
