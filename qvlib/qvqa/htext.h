// htext: one passage as the pattern walk sees it, a short term sequence with per-position
// flags for content words and skip markers. Refilled per passage by one thread.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "qvqa/hpattern_apply.h"

struct alph_o;
struct hterm_info;

struct htext {
    int32_t count;                        // use count
    int32_t owner;
    alph_o *alphabet = nullptr;           // spells the terms (QA-context passages); borrowed, may be null
    uint32_t nb_local_terms = 0;          // entries of local_alphabet
    std::vector<uint32_t> local_alphabet;  // the passage's distinct term ids, increasing
    uint32_t nb_tokens = 0;               // positions
    std::vector<uint32_t> local_index;     // per position, its term's index in local_alphabet
    std::vector<uint32_t> terms;           // per position, its term id (the letter the walk reads)
    std::vector<uint32_t> folded;          // per position, the case-folded id an answer records;
                                           // empty: the term ids are recorded
    std::vector<uint8_t> content;          // 1: content word
    std::vector<uint8_t> skip;             // 1: skip marker
    std::vector<uint32_t> skip_count;      // per position; 0 unless a skip marker
    const uint8_t *packed = nullptr;       // packed token text, set by the producer (borrowed)
    uint32_t packed_size = 0;              // its bytes
    int32_t doc;
    int32_t context;                       // context offset within the document
    int32_t passage1 = 0;                  // three passage numbers the producer sets; the
    int32_t passage2 = 0;                  // answer records carry them
    int32_t passage3 = 0;
    const char *text = nullptr;            // the passage's text string (borrowed), or null
};

htext *init_htext();                         // room for 2000 positions; null when no memory
void rm_htext(htext *t, int32_t owner);      // frees at the last use; null passes
// Fills t from n term ids: local alphabet and indices, and the flags h gives (a skip marker
// gets its count, other terms a content flag unless h calls them special). 1, 0 on no memory.
// Folded ids are dropped: answers record the term ids.
int flat_text_to_htext(htext *t, const uint32_t *term_ids, uint32_t n, const hterm_info *h);
// Recomputes the flags of one position from h; positions out of range are ignored.
void update_term_in_htext(htext *t, uint32_t position, const hterm_info *h);
// Gives each position the case-folded id answers record of it (n must be the number of
// positions). 1, or 0 on a wrong count or no memory.
int set_folded_htext(htext *t, const uint32_t *folded, uint32_t n);
// Appends to out the recorded ids (folded, else term ids) of the content positions in
// [from, to) (clamped to the passage); the number appended, 0 when out of memory.
uint32_t get_output_htext(std::vector<uint32_t> *out, uint32_t from, uint32_t to, const htext *t);
// "HTEXT, NB_LOCAL_TERMS %d\n", "LOCAL ALPHABET:" with the local terms joined by ",", "\n",
// "SEQUENCE (%d TERMS):" with the tokens joined by ",", "\n". Terms are spelled through the
// passage's alphabet when it has one (the id where it gives no text), else written as ids.
// 1, or 0 when the stream fails.
int display_htext(FILE *out, const htext *t);
// The walk's view of t; capture ids are the folded ids when set, else the term ids. Valid
// while t is unchanged.
hpassage view_htext(const htext *t);
