// rux_client_query: one search request of an index client, collected through setters and
// rendered as one request line of the query protocol (FSEARCH, BSEARCH or ISEARCH ...
// ENDRQ). The query server renders a client query handed to its protocol reader the same
// way. This holds the parts a plain search needs (range, dates, sort, field query groups,
// a Boolean expression, interim terms, time sampling); the Boolean-return, location,
// relevancy, concordance, NORMBOOL and dump parts of the full client are not here yet and
// render as absent. A text builder only: nothing is checked against the server's grammar.
#pragma once

#include <cstdint>
#include <string>

struct d_string;

constexpr int32_t RUX_CLIENT_FSEARCH = 0;
constexpr int32_t RUX_CLIENT_BSEARCH = 1;
constexpr int32_t RUX_CLIENT_ISEARCH = 2;

struct rux_client_query {
    int32_t kind;               // RUX_CLIENT_*
    std::string index_prefix;
    int32_t from, to;           // result ranks: 0, 9
    int32_t from_date, to_date; // 0, 99999999 (30000000 after a clear)
    int32_t ranking;            // SORT
    std::string ranking_field;  // STFD
    std::string query_text;     // field query groups, or the BSEARCH expression part
    int32_t boolean_display;    // BLNDISP
    int32_t protocol;           // 0: the older request form
    int32_t time_sampling;      // 0 none, 1 by day, 2 plain, 3 by year
    std::string isearch_terms;
};

// Life cycle. init_ gives the defaults above, or null when memory ran out; clear_ empties
// for reuse; rm_ frees (null passes).
rux_client_query *init_rux_client_query();
void clear_query_rux_client_query(rux_client_query *query);
void rm_rux_client_query(rux_client_query *query);

// Setters; strings are copied.
void set_index_prefix_rux_client_query(rux_client_query *query, const char *prefix);
void set_range_rux_client_query(rux_client_query *query, int32_t first, int32_t last);
void set_date_range_rux_client_query(rux_client_query *query, int32_t first, int32_t last);
void set_ranking_rux_client_query(rux_client_query *query, int32_t ranking);
void set_ranking_field_rux_client_query(rux_client_query *query, const char *field);
void set_boolean_display_rux_client_query(rux_client_query *query, int32_t value);
void set_protocol_rux_client_query(rux_client_query *query, int32_t protocol);
void set_time_sampling_rux_client_query(rux_client_query *query, int32_t mode);
// Kind ISEARCH with these comma-separated terms.
void set_isearch_terms_rux_client_query(rux_client_query *query, const char *terms);
// Kind BSEARCH; the query text becomes the expression's part ("QUERY={...} ").
void set_bsearch_rux_client_query(rux_client_query *query, const char *expression);
// One field query group: after another kind the text starts afresh (kind FSEARCH). The text
// goes in double quotes with each double quote turned into "^" (add_query) or unchanged in
// braces (add_squery); Boolean terms are "field:value" strings, those that give no term
// skipped.
void add_query_rux_client_query(rux_client_query *query, const char *text, const char *const *fields,
                                uint32_t nb_fields, const char *const *terms, uint32_t nb_terms, int32_t weight);
void add_squery_rux_client_query(rux_client_query *query, const char *text, const char *const *fields,
                                 uint32_t nb_fields, const char *const *terms, uint32_t nb_terms, int32_t weight);

// The request line, without a line feed, replacing text. 1, or 0 when memory ran out.
int to_string_rux_client_query(d_string *text, const rux_client_query *query);
