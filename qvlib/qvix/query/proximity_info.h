// proximity_info: where each term of a query matched inside each candidate virtual document,
// recorded by the search loops when the relevancy weights ask for proximity, position,
// density or freshness, and the three per-candidate scores that post-processing
// (accumulator.h) fills from those positions. One per worker engine, reused by every query
// of that worker; never shared between threads.
#pragma once

#include <cstdint>

struct d_string;
struct df_tab;
struct dl_tab;
struct dl2_tab;
struct str_list_set;
struct rux;
struct rux_engine;
struct vterm;

// A recorded position is field number × this plus the word position in the document.
constexpr uint32_t PROXIMITY_FIELD_STRIDE = 10000;

// The recorded positions, one list per slot. A cell holds 32-bit values: term index, n,
// then the n positions of that term in increasing order (8 + 4n bytes).
struct proximity_list_rux {
    uint32_t count;        // use count: rm_ frees at 1 or below
    uint32_t owner;        // rm_ acts only for this owner
    str_list_set *lists;   // forward: cells read in the order they were added
};

struct proximity_info {
    uint32_t count;              // use count
    uint32_t slots_used;         // the next free slot
    proximity_list_rux *list;    // the recorded positions
    df_tab *prox_score;          // per slot
    df_tab *pos_score;           // per slot
    df_tab *density_score;       // per slot
    float *prox_buff;            // the score tables' buffers, refreshed on every resize
    float *pos_buff;
    float *density_buff;
    uint32_t nb_score_slots;     // slots every score table holds
    // Scratch of the scoring loops and of the recording, kept here so that post-processing
    // and each recorded document allocate nothing once the tables have grown.
    dl_tab *counts;              // per term: positions read for the current entry
    dl_tab *cursors;             // per term of a type: the window sweep's cursor
    dl_tab *type_terms;          // the term indexes of the type being scored
    dl2_tab *positions;          // per term: the positions read for the current entry
    dl_tab *cell;                // the cell being recorded
};

// Life cycle. Constructors give null when memory ran out (after the allocator's report).
// Score tables of `slots` zeroed slots, an empty list with use count 1, use count 0.
proximity_info *init_proximity_info(uint32_t slots);
// Every score table holds at least n slots: one that grows takes max(n, 1.3 × its size),
// new space zero, kept values kept; buffers refreshed. 1, or 0 when memory ran out.
int adjust_size_proximity_info(proximity_info *info, uint32_t n);
void clear_proximity_info(proximity_info *info);   // scores zero, no slot used, list emptied
void rm_proximity_info(proximity_info *info, int32_t owner);   // null passes

// The list of positions.
proximity_list_rux *init_proximity_list_rux(uint32_t n);   // empty; use count and owner 0
void clear_proximity_list_rux(proximity_list_rux *list);
// Nothing unless owner matches; lowers a use count above 1, else frees. Null passes.
void rm_proximity_list_rux(proximity_list_rux *list, int32_t owner);
// Appends the 4n + 8 bytes of cell (term index, n, positions) to the slot's list; 1, or
// 0 when the list could not grow.
int add_wordpos_proximity_list_rux(proximity_list_rux *list, uint32_t slot, uint32_t term, const int32_t *cell,
                                   uint32_t n);
// For every cell of the slot, counts[term] := n and positions[term][k] := its k-th position
// (a later cell of a term replaces an earlier one). Cells naming a term at or past
// nb_terms, or whose length disagrees with their n, are skipped. 0 when the slot has no
// cell, else 1. The cell buffer comes from the engine's string pool (a temporary without
// an engine).
int get_word_pos_proximity_list_rux(dl2_tab *positions, dl_tab *counts, const proximity_list_rux *list,
                                    uint32_t slot, uint32_t nb_terms, rux_engine *engine);

// Records where a term matches inside document `doc` (every match from position 0 on,
// asked of the iterator without the constraints) as field × 10000 + position, in a cell of
// the slot; slot QV_NONE takes the next free slot (which stays used even on failure). The
// slot, or QV_NONE when the term has no match in that document or the cell could not be
// stored.
uint32_t add_proximity_info_for_doc(proximity_info *info, uint32_t slot, uint32_t field, uint32_t term, uint32_t doc,
                                    vterm *v, rux *index, rux_engine *engine);

// The engine's proximity information: made with 1000 slots the first time (use count 1),
// cleared every later time; the engine keeps it. Null when memory ran out.
proximity_info *get_prox_info_rux_engine(rux_engine *engine);
