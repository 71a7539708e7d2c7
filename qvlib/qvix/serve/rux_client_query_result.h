// rux_client_query_result: one reply of the query server as a client reads it: the total of
// matching documents, each returned document's block of lines (starting with its "url="
// line), the alerts, and the text of a failed exchange. The reply reader fills it; the
// in-process exchange runs a request against an index this process holds, through the
// query server's own parser, query run and reply writer, and reads the reply back. A
// result belongs to one thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct d_string;
struct rux;
struct rux_client_query;
struct rux_engine;
struct rux_protocol_o;
struct rux_router;
struct tis_router;

struct rux_client_query_result {
    int32_t total;                          // NB_DOC=
    float total_var;                        // NB_DOC_VAR=, 0 when absent
    int32_t nb_results;                     // document blocks held
    std::vector<std::string> documents;     // each line of a block followed by a line feed
    std::string exception;                  // the failure of an exchange, else empty
    int32_t nb_alerts;
    std::vector<std::string> alert_names;   // parallel to alert_texts, in reply order
    std::vector<std::string> alert_texts;
    std::string isearch_info;               // ISEARCH lines up to END_INFO
};

// Life cycle: init_ gives an empty result or null when memory ran out; rm_ frees (null
// passes). clear_ sets the counts and the variance to 0 and empties the exception and
// interim-search texts; the next reply overwrites the document and alert lists from 0.
rux_client_query_result *init_rux_client_query_result();
void rm_rux_client_query_result(rux_client_query_result *result, int32_t owner);
void clear_rux_client_query_result(rux_client_query_result *result);

int32_t get_nb_results_rux_client_query_result(const rux_client_query_result *result);
int32_t get_total_nb_results_rux_client_query_result(const rux_client_query_result *result);
// Block i into text (emptied when i is past the blocks). 1, or 0 when i is past them.
int get_info_rux_client_query_result(d_string *text, const rux_client_query_result *result, int32_t i);
// The rest of the first line of block i that begins with name and "=", into value: 1; 0
// when no line matches (value left as it was).
int get_info_field_value_rux_client_query_result(const rux_client_query_result *result, int32_t i,
                                                  const char *name, d_string *value);
void add_alert_rux_client_query_result(const char *name, const char *text, rux_client_query_result *result);

// Reads the lines of one reply (line feeds separate them) with the reply grammar, adding
// documents and alerts after those already held. 1 when the reply ended with "OK", else 0.
int parse_lines_rux_client_query_result(rux_client_query_result *result, const char *reply, uint64_t length);

// Parses the client query (rendered as its request line) or, without one, the request line
// with the protocol's reader, runs it on index (null: the index the request names, loaded
// on demand into the engine and released afterwards), writes the reply as the server would
// and reads it back into result. The number of documents in result; a request that does not
// parse runs nothing and leaves result as it was.
int in_memory_query_or_raw_query_rux_client_query(rux_client_query_result *result, rux_client_query *query,
                                                  const char *line, rux_protocol_o *protocol, rux_router *router,
                                                  tis_router *question_router, rux *index, rux_engine *engine,
                                                  int32_t use_concordance);
