// rux_client_query: one search request of an index client, collected through setters and
// rendered as one request line of the query protocol (FSEARCH, BSEARCH or ISEARCH ...
// ENDRQ). The query server renders a client query handed to its protocol reader the same
// way. A text builder: beyond the checks below nothing is held against the server's grammar.
//
// Setters that return int give 1, or 0 with the query unchanged and a warning raised when
// they refuse: a value holding a CR or LF (it would end the request line and start another
// request), a value that would close its quotes or braces before its end (a double quote in
// a quoted field name, concept list, field weight or dump value; a "}" in the sort
// expression; an unescaped "}" in the Boolean constraint; braces beyond one nested level, a
// stray "}" or a trailing backslash in a simple query or BSEARCH expression), so that its
// rest would stand as more options, an index prefix holding a double quote or a control
// character, the older
// protocol 0 together with a BSEARCH expression, and time sampling by year (3) or any other
// unknown mode: the server's grammar accepts none of these, so they would fail there.
// A query belongs to one thread at a time; the process default protocol is set at start-up.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct d_string;
struct dl_tab;
struct df_tab;

constexpr int32_t RUX_CLIENT_FSEARCH = 0;
constexpr int32_t RUX_CLIENT_BSEARCH = 1;
constexpr int32_t RUX_CLIENT_ISEARCH = 2;

// The concordance values not set.
constexpr int32_t RUX_CLIENT_NOT_SET = 100000000;

struct rux_client_query {
    int32_t kind;                     // RUX_CLIENT_*
    std::string index_prefix;
    std::string sort_expression;      // SORTEXPR
    int32_t from, to;                 // result ranks: 0, 9
    int32_t from_date, to_date;       // 0, 99999999 (30000000 after a clear)
    int32_t ranking;                  // SORT
    std::string ranking_field;        // STFD
    std::string query_text;           // field query groups, or the BSEARCH expression part
    uint32_t max_boolean_terms;       // MAXBLN; 0: no Boolean return
    std::string boolean_return;       // "BLNRTN=... BLNSORT=... "
    std::string concept_return;       // "CONCEPT_RETURN=... NB_CONCEPT_RETURN=n "
    int32_t boolean_display;          // BLNDISP
    std::string bsearch_terms;        // BSEARCH "NBTERM=... BTERM=..."
    std::string boolean_constraint;   // "BLNCONSTR={...}"
    std::string norm_bool;            // "NORMBOOL=a,b|c"
    uint32_t norm_bool_length;
    std::string dump_text, dump_file; // protocol 0 only
    int32_t dump_flag;
    std::string not_terms;            // rendered after "NBTERM="
    int32_t protocol;                 // 0: the older request form
    int32_t time_sampling;            // 0 none, 1 by day, 2 plain
    std::string isearch_terms;
    int32_t cosine, proximity, position, density, freshness;   // 1, 0, 0, 0, 0
    uint32_t nb_field_weights;
    std::vector<std::string> field_weight_names;              // parallel, nb_field_weights used
    std::vector<int32_t> field_weights;
    std::string patch_dump_field, patch_dump_term;
    int32_t patch_dump_flag;
    int32_t has_max_dist;
    float max_dist;
    int32_t has_loc_x;
    float loc_x;
    int32_t has_loc_y;
    float loc_y;
    int32_t has_loc_z;
    float loc_z;
    int32_t ccd_display, ccd_line_width, ccd_max_lines, ccd_max_lines_per_word;   // RUX_CLIENT_NOT_SET
};

// Life cycle. init_ gives the defaults above, or null when memory ran out; clear_ empties
// for reuse (the locations keep their values, unmarked); rm_ frees (null passes).
rux_client_query *init_rux_client_query();
void clear_query_rux_client_query(rux_client_query *query);
void rm_rux_client_query(rux_client_query *query);

// The protocol new and cleared queries take; 1 at start.
void set_default_protocol_rux_client_query(int32_t protocol);
int32_t get_default_protocol_rux_client_query();

// 1 when a prefix may be rendered: no double quote, CR, LF or other control character.
int is_valid_index_prefix_rux_client_query(const char *prefix);

// Setters; strings are copied.
int set_index_prefix_rux_client_query(rux_client_query *query, const char *prefix);
int set_sortexpr_rux_client_query(rux_client_query *query, const char *expression);
int set_ranking_field_rux_client_query(rux_client_query *query, const char *field);
void set_range_rux_client_query(rux_client_query *query, int32_t first, int32_t last);
void set_date_range_rux_client_query(rux_client_query *query, int32_t first, int32_t last);
void set_ranking_rux_client_query(rux_client_query *query, int32_t ranking);
void set_boolean_display_rux_client_query(rux_client_query *query, int32_t value);
// Refuses 0 while the query is a BSEARCH.
int set_protocol_rux_client_query(rux_client_query *query, int32_t protocol);
// 0, 1 (by day) or 2 (plain); refuses any other mode.
int set_time_sampling_rux_client_query(rux_client_query *query, int32_t mode);
void set_relevancy_distribution_rux_client_query(rux_client_query *query, int32_t cosine, int32_t proximity,
                                                 int32_t position, int32_t density, int32_t freshness);
int set_field_weight_rux_client_query(rux_client_query *query, const char *field, int32_t weight);
void set_max_dist_from_loc_rux_client_query(rux_client_query *query, float distance);
void set_loc_x_coord_rux_client_query(rux_client_query *query, float x);
void set_loc_y_coord_rux_client_query(rux_client_query *query, float y);
void set_loc_z_coord_rux_client_query(rux_client_query *query, float z);
void set_concordance_display_rux_client_query(rux_client_query *query, int32_t display, int32_t line_width,
                                              int32_t max_lines, int32_t max_lines_per_word);
int set_concept_return_rux_client_query(rux_client_query *query, const char *concepts, uint32_t count);
int set_boolean_constraint_rux_client_query(rux_client_query *query, const char *constraint);
// Kind ISEARCH with these comma-separated terms.
int set_isearch_terms_rux_client_query(rux_client_query *query, const char *terms);
int set_patch_dump_rux_client_query(rux_client_query *query, const char *field, const char *term);
// Only with protocol 0 (otherwise nothing, 1).
int set_bsearch_dump_bool_rux_client_query(rux_client_query *query, const char *field, const char *value,
                                           const char *file);
// Kind BSEARCH; the query text becomes the expression's part ("QUERY={...} "). Refused with
// protocol 0.
int set_bsearch_rux_client_query(rux_client_query *query, const char *expression);
// The BSEARCH term text from "field:value" strings: not-terms after "NBTERM=", terms after
// "BTERM=", those that give no term skipped.
int set_bsearch_boolean_rux_client_query(rux_client_query *query, const char *const *terms, uint32_t nb_terms,
                                         const char *const *not_terms, uint32_t nb_not_terms);
// Boolean return of the fields (null entries skipped), with maximum terms in all.
int set_boolean_return_rux_client_query(rux_client_query *query, const char *const *fields, uint32_t count,
                                        uint32_t maximum);
int set_boolean_return_with_sorting_rux_client_query(rux_client_query *query, const char *const *fields,
                                                     const dl_tab *sorts, uint32_t count, uint32_t maximum);
int set_boolean_return_with_sorting_and_f_balance_rux_client_query(rux_client_query *query,
                                                                   const char *const *fields, const dl_tab *sorts,
                                                                   const df_tab *balances, uint32_t count,
                                                                   uint32_t maximum);
// One more AND group of the NORMBOOL constraint: the count pairs' terms as alternatives.
int add_norm_bool_rux_client_query(rux_client_query *query, uint32_t count, const char *const *fields,
                                   const char *const *values);
// The count pairs' terms appended to the not-terms.
int set_not_bool_rux_client_query(rux_client_query *query, uint32_t count, const char *const *fields,
                                  const char *const *values);
// One field query group: after another kind the text starts afresh (kind FSEARCH). The text
// goes in double quotes with each double quote turned into "^" (add_query) or unchanged in
// braces (add_squery); Boolean terms are "field:value" strings, those that give no term
// skipped.
int add_query_rux_client_query(rux_client_query *query, const char *text, const char *const *fields,
                               uint32_t nb_fields, const char *const *terms, uint32_t nb_terms, int32_t weight);
int add_squery_rux_client_query(rux_client_query *query, const char *text, const char *const *fields,
                                uint32_t nb_fields, const char *const *terms, uint32_t nb_terms, int32_t weight);

// The request line, without a line feed, replacing text. 1, or 0 when memory ran out.
int to_string_rux_client_query(d_string *text, const rux_client_query *query);
