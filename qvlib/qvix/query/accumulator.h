// accumulator: the candidate virtual documents of one FSEARCH loop run, in parallel
// per-entry tables (id, relevancy, hits, matched types, proximity slot), filled by merge
// passes that copy and append entries in virtual document order. Also the final proximity
// post-processing that turns recorded positions (proximity_info.h) into proximity,
// position, density and freshness scores. The accumulator never grows: the search loops
// keep within its capacity.
#pragma once

#include <cstdint>
#include <ctime>

struct d_string;
struct proximity_info;
struct rux;
struct rux_engine;
struct rux_search_query;

struct accumulator {
    uint32_t capacity;           // the most virtual documents it can hold
    uint32_t count;              // virtual documents held (raised by the caller)
    uint32_t cursor;             // merge target: entries written; source: next entry to read
    uint32_t *vdocs;             // per entry, in merge order
    float *relevancy;            // per entry
    float *base_relevancy;       // per entry: relevancy before post-processing, else 0
    float *freshness;            // per entry: set by post-processing, else 0
    uint32_t *hits;              // per entry: query terms that matched (each at most once)
    d_string *rows;              // capacity × nb_types bytes: "1" where a type matched
    uint32_t nb_types;           // bytes per row
    proximity_info *prox_info;   // borrowed from the engine; null without proximity weights
    uint32_t *prox_slots;        // per entry: its slot in prox_info
};

// Life cycle. Every table zeroed, count and cursor 0, no proximity information; null when
// memory ran out or capacity × nb_types passes 32 bits (after a report).
accumulator *init_accumulator(uint32_t capacity, uint32_t nb_types);
// Frees the tables, the rows and the record, never the proximity information. Null passes.
void rm_accumulator(accumulator *acc, int32_t owner);

// Merging.
// When the cursor is past 0 and the last written entry holds vdoc: adds relevancy and hits
// to it, marks type in its row and gives 0. Otherwise writes a new entry at the cursor
// (row's "1" bytes copied when row is given, type marked unless QV_NONE), advances the
// cursor and gives 1. The count is left to the caller. A new entry past the capacity is
// refused with "Accumulator full" (code 0) and 0; a type past nb_types is not marked.
int append_accumulator(accumulator *acc, uint32_t vdoc, uint32_t hits, uint32_t type, const char *row,
                       float relevancy);
// Copies n entries (ids, relevancy, hits, rows, proximity slots) of source from
// source_index to target at target_index, advances target's cursor by n and gives it the
// source's number of types. 1, or 0 after "Accumulator copy out of range" (code 0) when a
// range passes a capacity, or when the rows could not grow (nothing copied).
int copy_accumulator(accumulator *target, uint32_t target_index, const accumulator *source, uint32_t source_index,
                     uint32_t n);

// Proximity scoring.
// 1 when any of the proximity, position, density and freshness weights is above 0.
int has_proximity_weights_rux_search_query(const rux_search_query *query);
// The final scoring of every entry (does nothing without proximity information or without
// a proximity weight): each type scored, then freshness from the entry's date and the
// relevancy replaced by the weighted sum of the five scores, the old one kept as base.
void proximity_postprocessing_accumulator(accumulator *acc, uint32_t nb_terms, const rux_search_query *query,
                                          const rux *index, rux_engine *engine);
// The proximity, position and density scores of the type's nb_type_terms terms, combined
// into each entry's slot (proximity and position keep the larger, density adds up).
void proximity_postprocessing_for_type(accumulator *acc, uint32_t nb_terms, uint32_t nb_type_terms, uint32_t type,
                                       const rux_search_query *query, const rux *index, rux_engine *engine);

// The four score functions; each gives exactly one of its listed single-precision values.
float compute_prox_relevancy_from_window(uint32_t window, uint32_t n);   // 1, 0.75, 0.25 or 0
float compute_position_relevancy_from_pos_sum(uint64_t sum, uint32_t n); // 1, 0.75, 0.5, 0.25 or 0
float compute_density_relevancy_from_min_fdt(uint32_t min_ft, uint32_t term_count);
float compute_freshness_relevancy_from_date(uint32_t date);              // against the current time
// The same against the given time; date is YYYYMMDD, taken as local midnight.
float compute_freshness_relevancy_from_date_at(uint32_t date, time_t now);
