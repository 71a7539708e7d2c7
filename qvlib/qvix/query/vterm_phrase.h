// vterm_phrase: the iterator of a run of words at consecutive positions in one doc. It keeps
// one posting cursor per word itself (no word iterators), moves every word to the largest
// doc any of them reached, and aligns their positions to find the phrase starts.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qvix/query/vterm.h"

struct d_string;

constexpr uint32_t VTERM_PHRASE_CAPACITY = 100;   // first room of the per-word tables

// The walk state of one word of a phrase; the fields of the word iterator.
struct vterm_phrase_cursor {
    uint64_t cursor;       // forward: next posting; backward: end of the current one
    uint64_t end;          // forward bound
    uint64_t start;        // backward bound
    uint32_t doc;          // current doc; QV_NONE before and after
    uint64_t pos_cursor;   // QV_NONE unset
    uint32_t tf;
    uint32_t consumed;
    uint32_t decoded;      // occurrences decoded from the bytes so far
    uint32_t batch_first;  // the occurrence batch[0] holds
    uint32_t batch[VTERM_POSITION_BATCH + 7];   // positions decoded ahead; 7 of scratch
    uint32_t pos;          // QV_NONE before the first occurrence
    uint64_t cid_cursor;
    uint32_t cid;
    uint64_t pid_cursor;
    uint32_t pid;
    uint32_t skip_cursor;
    uint32_t skip_end;
    uint32_t skip_floor;
};

struct vterm_phrase {
    uint32_t nb_words;
    uint32_t capacity;               // room of the three tables below
    uint32_t *words;                 // word numbers; QV_NONE for a word not in the table
    uint32_t *offsets;               // word i at offset i from the phrase start
    uint32_t *fts;                   // postings of each word
    d_string *buffer;                // the words' posting bytes on a live builder
    vterm_phrase_cursor *cursors;    // per word; the first word's doc is the phrase's
    int32_t empty;                   // cannot match (set by initiating)
    rux_constraints *constraints;
};

extern const vterm_kind_slots vterm_phrase_slots;

vterm_phrase *init_vterm_phrase();   // no words; null when no memory
void rm_vterm_phrase(vterm_phrase *phrase, int32_t owner);   // null passes
void clear_vterm_phrase(vterm_phrase *phrase);   // no words again, its tables kept
// Plain runs are lower-cased, tokenized and looked up word by word; text before '}' is one
// word looked up exactly; a backslash takes the next character literally. 1 (0 only when
// memory ran out).
int parse_vterm_phrase(vterm_phrase *phrase, const char *text, rux_router *router, rux_engine *engine);
// Appends one word number (for callers that build phrases from ids). 1, or 0 when no memory.
int add_word_vterm_phrase(vterm_phrase *phrase, uint32_t term);
int set_constraints_vterm_phrase(vterm_phrase *phrase, const rux_constraints *constraints);
rux_constraints *get_constraints_vterm_phrase(const vterm_phrase *phrase);

void initiate_vterm_phrase(vterm_phrase *phrase, rux *index, rux_engine *engine);
void initiate_reverse_vterm_phrase(vterm_phrase *phrase, rux *index, rux_engine *engine);
uint32_t next_doc_min_vterm_phrase(uint32_t *vdoc, vterm_phrase *phrase, rux *index, uint32_t doc,
                                   int32_t unconstrained, rux_engine *engine);
uint32_t next_term_doc_min_vterm_phrase(vterm_phrase *phrase, uint32_t i, rux *index, uint32_t doc);
uint32_t next_doc_max_vterm_phrase(uint32_t *vdoc, vterm_phrase *phrase, rux *index, uint32_t doc,
                                   int32_t unconstrained, rux_engine *engine);
uint32_t next_term_doc_max_vterm_phrase(vterm_phrase *phrase, uint32_t i, rux *index, uint32_t doc);
uint32_t next_doc_min_date_vterm_phrase(uint32_t *vdoc, vterm_phrase *phrase, rux *index, uint32_t date,
                                        int32_t unconstrained, rux_engine *engine);
uint32_t next_doc_max_date_vterm_phrase(uint32_t *vdoc, vterm_phrase *phrase, rux *index, uint32_t date,
                                        int32_t unconstrained, rux_engine *engine);
uint32_t next_min_match_vterm_phrase(match_pos *match, vterm_phrase *phrase, rux *index, const match_pos *start,
                                     const match_flags *flags, int32_t unconstrained, rux_engine *engine);
uint32_t next_term_min_match_vterm_phrase(match_pos *match, vterm_phrase *phrase, uint32_t i, rux *index,
                                          const match_pos *candidate, const match_flags *flags);
uint32_t next_max_match_vterm_phrase(match_pos *match, vterm_phrase *phrase, rux *index, const match_pos *start,
                                     const match_flags *flags, int32_t unconstrained, rux_engine *engine);
uint32_t next_term_max_match_vterm_phrase(match_pos *match, vterm_phrase *phrase, uint32_t i, rux *index,
                                          const match_pos *candidate, const match_flags *flags);
// The next phrase start in the current doc after the current one; QV_NONE when none.
uint32_t next_hoc_vterm_phrase(vterm_phrase *phrase, rux *index);
// The smallest phrase start not below a in the current doc; QV_NONE when none.
uint32_t next_hoc_min_vterm_phrase(vterm_phrase *phrase, rux *index, uint32_t a);
uint32_t next_term_hoc_min_vterm_phrase(vterm_phrase *phrase, uint32_t i, rux *index, uint32_t a);
void compute_cid_pos_and_pid_pos_vterm_phrase(vterm_phrase *phrase, uint32_t i, const rux *index);

void get_weight_vterm_phrase(float *weight, vterm_phrase *phrase, uint32_t doc, uint32_t df,
                             const rux_search_query *query, const rux *index);
uint32_t get_match_count_vterm_phrase(vterm_phrase *phrase, uint32_t doc);
uint32_t get_ft_vterm_phrase(const vterm_phrase *phrase);
uint64_t get_current_tocpos_vterm_phrase(const vterm_phrase *phrase);
uint32_t first_doc_vterm_phrase(uint32_t *ignored, uint64_t *offset, vterm_phrase *phrase, const rux *index);
uint32_t last_doc_vterm_phrase(uint32_t *vdoc, uint64_t *offset, vterm_phrase *phrase, const rux *index);
uint32_t add_to_ccd_vterm_phrase(vterm_phrase *phrase, rux_search_query *query);
void display_vterm_phrase(const vterm_phrase *phrase, const rux_alph *alph, FILE *file, uint32_t depth);
