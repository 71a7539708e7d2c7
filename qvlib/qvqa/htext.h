// htext: one passage as the pattern walk sees it, a short term sequence with per-position
// flags for content words and skip markers. Refilled per passage by one thread.
#pragma once

#include <cstdint>
#include <vector>

#include "qvqa/hpattern_apply.h"

struct hterm_info;

struct htext {
    int32_t count;                        // use count
    int32_t owner;
    std::vector<uint32_t> local_alphabet;  // the passage's distinct term ids, increasing
    std::vector<uint32_t> local_index;     // per position, its term's index in local_alphabet
    std::vector<uint32_t> terms;           // per position, its term id
    std::vector<uint8_t> content;          // 1: content word
    std::vector<uint8_t> skip;             // 1: skip marker
    std::vector<uint32_t> skip_count;      // per position; 0 unless a skip marker
    int32_t doc;
    int32_t context;
};

htext *init_htext();                         // room for 2000 positions; null when no memory
void rm_htext(htext *t, int32_t owner);      // frees at the last use; null passes
// Fills t from n term ids: local alphabet and indices, and the flags h gives (a skip marker
// gets its count, other terms a content flag unless h calls them special). 1, 0 on no memory.
int flat_text_to_htext(htext *t, const uint32_t *term_ids, uint32_t n, const hterm_info *h);
// Recomputes the flags of one position from h; positions out of range are ignored.
void update_term_in_htext(htext *t, uint32_t position, const hterm_info *h);
// The walk's view of t; capture ids are the term ids. Valid while t is unchanged.
hpassage view_htext(const htext *t);
