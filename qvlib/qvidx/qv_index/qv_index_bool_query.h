// The Boolean query of the legacy index: group 0 holds the ranking terms, groups 1 and up
// are Boolean groups of which a document must match one term each, with optional
// document-type and set filters and an optional attached fielded query. The preprocessing
// fills it, the accumulator Boolean query runs it; it can be emptied and filled again.
#pragma once

#include <cstdint>

struct d_string;
struct d_strings;
struct dl_tab;
struct qv_index;
struct query_context;
struct query_engine;
struct fsearch_query;

struct internal_bool_query {
    uint32_t group_count;          // Boolean groups; groups run 0 .. group_count
    uint32_t *group_sizes;         // group_count + 1 term counts, or null
    uint32_t **group_terms;        // group_count + 1 term-id arrays (null for an empty group)
    // Per-term cursors of the Boolean groups (group 0 leaves them unused), one entry per
    // term: consumed postings, list position, last document, further-list postings, list
    // start, further-list position. Each is group_count + 1 arrays, or null.
    int32_t **pos_consumed;        // starts at 0
    int32_t **pos_offset;          // starts at the term's tdpos
    int32_t **pos_last_doc;        // starts at 0
    int32_t **pos_aux_consumed;    // starts at 0
    int32_t **pos_start;           // starts at the term's tdpos
    int32_t **pos_aux_offset;      // starts at 0
    uint32_t *doc_types;           // accepted document-type bytes, or null
    uint32_t nb_doc_types;         // 0: every type qualifies
    d_string *text;                // query text (capacity 1000)
    int32_t text_set;              // 1 once set_text_internal_bool_query ran
    uint32_t nb_required_sets;     // 0: no set filter
    dl_tab *required_sets;         // set ids (capacity 10); a document must be in one of them
    fsearch_query *fsearch;        // attached fielded query, or null (owned)
    int32_t all_terms;             // set by the fielded preprocessing
    int32_t searchable_bool;       // set by the fielded preprocessing
};

struct boolean_term_result {
    uint64_t count;
    d_strings *terms;              // term texts (capacity 10)
    uint64_t value;
};

// A new empty query; null when memory ran out.
internal_bool_query *init_internal_bool_query();
// Copies text (null taken as "") and sets text_set to 1; 1, or 0 when memory ran out.
int set_text_internal_bool_query(internal_bool_query *query, const char *text);
// Empties the query for reuse: groups, sizes and type filter released, text emptied, the
// group, type-filter and required-set counts and searchable_bool set to 0. The set list and
// an attached fielded query stay.
void clear_internal_bool_query(internal_bool_query *query);
// Clears, then frees the text, the set list and the record; an attached fielded query is
// left to its other owner. Null passes through.
void free_internal_bool_query(internal_bool_query *query);
// Releases everything, the attached fielded query included. Null passes through.
void rm_internal_bool_query(internal_bool_query *query);

// Makes room for groups 0 .. group_count, all empty (earlier groups are released).
// 1, or 0 when memory ran out (the query is then left with no groups).
int set_group_count_internal_bool_query(internal_bool_query *query, uint32_t group_count);
// Group g gets a copy of the count terms; a Boolean group (g >= 1) gets its cursors at the
// start of each term's list in index (null index: position 0). 1, or 0 when g is past the
// groups or memory ran out (the group is then empty).
int set_group_internal_bool_query(internal_bool_query *query, uint32_t g, const uint32_t *terms, uint32_t count,
                                  const qv_index *index);

// Orders the terms of every group with more than one term by ascending global document
// frequency (index plus aux index). context and engine may be null. 1, or 0 when memory ran
// out (the order is then unchanged).
int sort_ranking_terms_internal_bool_query(internal_bool_query *query, const qv_index *index,
                                           const query_context *context, query_engine *engine);

// The accumulator Boolean query calls it before each ranking term; the cursors need no reset.
void clear_pos_bool_query(internal_bool_query *query, const qv_index *index);

boolean_term_result *init_boolean_term_result();   // null when memory ran out
void free_boolean_term_result(boolean_term_result *result);   // null passes through
