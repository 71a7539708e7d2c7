// qvi_client: a client of the query server's request lines (FSEARCH and BSEARCH ending with
// ENDRQ). A handle holds a server list used in rotation and, optionally, one kept
// connection per server; a query builds the request text; a result holds what a reply
// gave: the total, the result blocks and the named alerts. No threads, no locks: a
// handle, a query and a result belong to one thread at a time.
//
// Values copied into the request between double quotes or blanks (types, texts, field
// names, the dump request and file) are refused when they hold a CR, a LF or a double
// quote, so outside text cannot end the request line or add items to it. The dump file
// names a file on the server's side: callers set it from their own configuration, never
// from outside input.
#pragma once

#include <cstdint>

struct d_string;
struct d_strings;
struct dl_tab;

constexpr int32_t QVI_DEFAULT_TIMEOUT = 20000000;   // microseconds

struct qvi_handle {
    d_strings *hosts;        // host of server i
    dl_tab *ports;           // port of server i
    uint32_t nb_servers;
    int32_t current;         // -1 until the first request
    dl_tab *connections;     // per server: 0 never opened, -1 closed or failed, else a descriptor
    int32_t keep_connection;
    int32_t timeout;         // microseconds: connecting, writing, each byte of a reply line
};

struct qvi_query {
    int32_t kind;            // 0 FSEARCH, 1 BSEARCH
    int32_t from, to;
    int32_t from_date, to_date;
    int32_t sort;
    d_string *query;         // the FSEARCH type blocks, or the BSEARCH query
    uint32_t max_boolean;
    d_string *boolean_return;
    d_string *boolean_terms; // BSEARCH only
    d_string *norm_bool;
    uint32_t norm_bool_length;
    d_string *dump_request;
    d_string *dump_file;
    int32_t dump;
    d_string *negative_terms;
    d_string *ranking_field;
};

struct qvi_query_result {
    int32_t total;
    float total_variance;
    uint32_t nb_results;
    d_strings *results;
    d_string *exception;
    uint32_t nb_alerts;
    d_strings *alert_names;
    d_strings *alert_texts;
};

// ---------------------------------------------------------------- handle
qvi_handle *init_qvi_handle();                      // no servers; null when memory ran out
// "<host>:<port>" a line (no ":": the line as host, port 0; empty lines skipped). A file
// that cannot be opened gives a handle without servers.
qvi_handle *load_qvi_handle(const char *path);
int add_server_qvi_handle(qvi_handle *handle, const char *host, int32_t port);   // 1, or 0
void rm_qvi_handle(qvi_handle *handle);             // closes the connections it kept
void set_timeout_qvi_handle(qvi_handle *handle, int32_t microseconds);
void set_keep_connection_qvi_handle(qvi_handle *handle, int32_t flag);
// First call: the seconds of the local time modulo the server count; then the next one.
int32_t get_next_server_qvi_handle(qvi_handle *handle);
// The number of results, or -1 (no server connected: "NO SERVER CONNECTION"), -2 (request
// not written in time: "SERVER TIMEOUT"), -3 (reply ended before "OK": "SOCKET ERROR",
// what came stays in the result).
int32_t query_qvi_handle(qvi_query_result *result, const qvi_query *query, qvi_handle *handle);
// The stored text of the document at url into out (lines ended by LF); 1 when the whole
// document came, else 0 (lines received so far stay). A url with a line end is refused (0).
int get_doc_from_url_qvi_handle(d_string *out, const char *url, qvi_handle *handle);

// ---------------------------------------------------------------- query
// The setters taking texts answer 1, or 0 (query unchanged) for a refused value.
qvi_query *init_qvi_query();
void rm_qvi_query(qvi_query *query);
void clear_query_qvi_query(qvi_query *query);
void set_range_qvi_query(qvi_query *query, int32_t from, int32_t to);
void set_date_range_qvi_query(qvi_query *query, int32_t from_date, int32_t to_date);
void set_ranking_qvi_query(qvi_query *query, int32_t sort);
int set_ranking_field_qvi_query(qvi_query *query, const char *field);
// Boolean values are "<field>:<value>"; a pair without a term is left out.
int add_query_qvi_query(qvi_query *query, const char *text, const char *const *types, uint32_t type_count,
                        const char *const *boolean_values, uint32_t boolean_count, int32_t weight);
int set_bsearch_qvi_query(qvi_query *query, const char *text);
void set_bsearch_boolean_qvi_query(qvi_query *query, const char *const *positive_values, uint32_t positive_count,
                                   const char *const *negative_values, uint32_t negative_count);
int set_boolean_return_qvi_query(qvi_query *query, const char *const *fields, uint32_t field_count,
                                 uint32_t maximum);
void add_norm_bool_qvi_query(qvi_query *query, uint32_t count, const d_strings *fields, const d_strings *values);
void set_not_bool_qvi_query(qvi_query *query, uint32_t count, const d_strings *fields, const d_strings *values);
int set_bsearch_dump_bool_qvi_query(qvi_query *query, const char *field, const char *value, const char *dump_file);
void to_string_qvi_query(d_string *out, const qvi_query *query);   // appends the request line

// ---------------------------------------------------------------- result
qvi_query_result *init_qvi_query_result();
void rm_qvi_query_result(qvi_query_result *result);
void clear_qvi_query_result(qvi_query_result *result);
uint32_t get_nb_results_qvi_query_result(const qvi_query_result *result);
int32_t get_total_nb_results_qvi_query_result(const qvi_query_result *result);
int32_t get_total_nb_results_var_qvi_query_result(const qvi_query_result *result);   // (total - 1000) / 10 above 1000
void get_info_qvi_query_result(d_string *out, const qvi_query_result *result, uint32_t index);
void get_exception_qvi_query_result(d_string *out, const qvi_query_result *result);
int add_alert_qvi_query_result(const char *name, const char *text, qvi_query_result *result);
int get_alert_qvi_query_result(d_string *out, const char *name, const qvi_query_result *result);   // 1 found
// The "BOOLEAN" alert's lines "<count>,<field>:<value>" of field: values and counts from
// index 0; the number of pairs.
uint32_t get_ranked_bterms_qvi_query_result(d_strings *values_out, dl_tab *counts_out, const char *field,
                                            const qvi_query_result *result);
// A whole reply text read into the cleared result by the rules of query_qvi_handle (lines
// ended by LF, a CR before it dropped); 1 when a line "OK" ended it, else 0.
int parse_reply_qvi_query_result(qvi_query_result *result, const char *text, uint64_t length);
