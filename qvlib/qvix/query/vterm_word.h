// vterm_word: the iterator of one indexed word. It walks the word's postings forward or
// backward in the mapped posting file (or in the bytes a live builder loads for it), jumps
// with the skip table, reads positions and context ordinals lazily, and weighs the word
// for a document. A term the index's patch replaced by a list of docs is walked as that
// list (docs only, never positions). Corrupt postings end the process with status 1.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qvix/query/vterm.h"

struct d_string;

struct vterm_word {
    uint32_t term;             // word number; QV_NONE when missing from the word table
    uint32_t ft;               // postings of the term
    uint64_t cursor;           // forward: next posting to decode; backward: end of the current one
    uint64_t end;              // where the term's postings end
    uint64_t start;            // where they begin
    uint32_t doc;              // current doc; QV_NONE before the first and after the last
    uint64_t pos_cursor;       // next position number of the current posting; QV_NONE unset
    uint32_t pos;              // current position; QV_NONE before the first occurrence
    uint32_t tf;               // occurrences in the current posting
    uint32_t consumed;         // occurrences read so far
    uint32_t decoded;          // occurrences decoded from the bytes so far (pos_cursor is past them)
    uint32_t batch_first;      // the occurrence batch[0] holds
    uint32_t batch[VTERM_POSITION_BATCH + 7];   // positions decoded ahead in one run; 7 of scratch
    uint64_t cid_cursor;       // next context ordinal; QV_NONE unset
    uint32_t cid;              // current context ordinal; QV_NONE before the first
    uint64_t pid_cursor;       // paragraph numbers of the current posting; QV_NONE unset
    uint32_t pid;              // current paragraph number (never read)
    uint32_t skip_cursor;      // index in 64-bit words of the current skip pair
    uint32_t skip_end;         // one past the term's last skip word (forward)
    uint32_t skip_floor;       // the term's first skip pair (backward)
    int32_t empty;             // nothing to walk
    rux_constraints *constraints;
    int32_t patch_list;        // the patch replaced the postings by a list of docs
    d_string *buffer;          // the term's posting bytes on a live builder
    // The term's idf, the same for every document of one query: kept for the df it was
    // computed with (QV_NONE: none yet), cleared when the iterator is initiated.
    uint32_t idf_df;
    double idf;
};

extern const vterm_kind_slots vterm_word_slots;

// Fresh record: term QV_NONE, numbers 0, constraints and a 100-byte buffer; null when no memory.
vterm_word *init_vterm_word();
void rm_vterm_word(vterm_word *word, int32_t owner);   // null passes
void clear_vterm_word(vterm_word *word);   // as init_vterm_word made it, its tables kept
void set_term_vterm_word(vterm_word *word, uint32_t term);
// term = the word table's number of text (normalised, never added) as the router's
// tokenizer gives it after the case rule: QV_NONE when the tokenizer finds no word in it,
// text as written when it finds several. 1. Through the kind's row, a text the tokenizer
// cuts in several words is parsed as the phrase of them (the iterator's kind changes).
int parse_vterm_word(vterm_word *word, const char *text, rux_search_query *query, rux_router *router,
                     rux_engine *engine);
int set_constraints_vterm_word(vterm_word *word, const rux_constraints *constraints);
rux_constraints *get_constraints_vterm_word(const vterm_word *word);

void initiate_vterm_word(vterm_word *word, rux *index, rux_engine *engine);
void initiate_reverse_vterm_word(vterm_word *word, rux *index, rux_engine *engine);
uint32_t next_doc_min_vterm_word(uint32_t *vdoc, vterm_word *word, rux *index, uint32_t doc,
                                 int32_t unconstrained, rux_engine *engine);
uint32_t next_doc_max_vterm_word(uint32_t *vdoc, vterm_word *word, rux *index, uint32_t doc,
                                 int32_t unconstrained, rux_engine *engine);
uint32_t next_doc_min_date_vterm_word(uint32_t *vdoc, vterm_word *word, rux *index, uint32_t date,
                                      int32_t unconstrained, rux_engine *engine);
uint32_t next_doc_max_date_vterm_word(uint32_t *vdoc, vterm_word *word, rux *index, uint32_t date,
                                      int32_t unconstrained, rux_engine *engine);
uint32_t next_min_match_vterm_word(match_pos *match, vterm_word *word, rux *index, const match_pos *start,
                                   const match_flags *flags, int32_t unconstrained, rux_engine *engine);
uint32_t next_min_match_from_builder_vterm_word(match_pos *match, vterm_word *word, rux *index,
                                                const match_pos *start, const match_flags *flags,
                                                int32_t unconstrained, rux_engine *engine);
uint32_t next_max_match_vterm_word(match_pos *match, vterm_word *word, rux *index, const match_pos *start,
                                   const match_flags *flags, int32_t unconstrained, rux_engine *engine);
// Sets the context and paragraph cursors of the current posting from the position cursor.
void compute_cid_pos_and_pid_pos_vterm_word(vterm_word *word, const rux *index);
uint32_t next_hoc_vterm_word(vterm_word *word, rux *index);   // 0

void get_weight_vterm_word(float *weight, vterm_word *word, uint32_t doc, uint32_t df,
                           const rux_search_query *query, const rux *index);
uint32_t get_match_count_vterm_word(vterm_word *word, uint32_t doc);
uint32_t get_ft_vterm_word(const vterm_word *word);
uint64_t get_current_tocpos_vterm_word(const vterm_word *word);
uint32_t first_doc_vterm_word(uint32_t *ignored, uint64_t *offset, vterm_word *word, const rux *index);
uint32_t last_doc_vterm_word(uint32_t *vdoc, uint64_t *offset, vterm_word *word, const rux *index);
uint32_t add_to_ccd_vterm_word(vterm_word *word, rux_search_query *query);
void display_vterm_word(const vterm_word *word, const rux_alph *alph, FILE *file, uint32_t depth);
