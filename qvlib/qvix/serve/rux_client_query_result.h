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
struct d_strings;
struct dl_tab;
struct rux;
struct skt_line_reader;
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

// The exchange's return values on failure, with the text kept in the result.
constexpr int32_t RUX_CLIENT_NO_SERVER = -1;    // "NO SERVER CONNECTION"
constexpr int32_t RUX_CLIENT_TIMEOUT = -2;      // "SERVER TIMEOUT"
constexpr int32_t RUX_CLIENT_SOCKET_ERROR = -3; // "SOCKET ERROR"

int32_t get_nb_results_rux_client_query_result(const rux_client_query_result *result);
int32_t get_total_nb_results_rux_client_query_result(const rux_client_query_result *result);
// From the total alone: (total - 1000) / 10 when the total exceeds 1000, else 0.
uint32_t get_total_nb_results_var_rux_client_query_result(const rux_client_query_result *result);
// Block i into text (emptied when i is past the blocks). 1, or 0 when i is past them.
int get_info_rux_client_query_result(d_string *text, const rux_client_query_result *result, int32_t i);
// The rest of the first line of block i that begins with name and "=", into value: 1; 0
// when no line matches (value left as it was).
int get_info_field_value_rux_client_query_result(const rux_client_query_result *result, int32_t i,
                                                  const char *name, d_string *value);
// list emptied, then name and value of every line of block i holding "=" (split at the
// first one); lines without "=" skipped. The number of strings in list.
int32_t enumerate_info_fields_rux_client_query_result(const rux_client_query_result *result, int32_t i,
                                                      d_strings *list);
// The text of the first alert named name into text: 1; 0 when there is none (text emptied).
int get_alert_rux_client_query_result(d_string *text, const char *name, const rux_client_query_result *result);
// The terms of field in the "BOOLEAN" alert ("count,field:term" lines), in its order, with
// their counts: terms and counts emptied, then filled; the number of terms.
int32_t get_ranked_bterms_rux_client_query_result(d_strings *terms, dl_tab *counts, const char *field,
                                                  const rux_client_query_result *result);
void get_isearch_term_info_rux_client_query_result(d_string *text, const rux_client_query_result *result);
void get_exception_rux_client_query_result(d_string *text, const rux_client_query_result *result);
// Sets the exception text (an exchange's failure), or empties it with null.
void set_exception_rux_client_query_result(rux_client_query_result *result, const char *text);
void add_alert_rux_client_query_result(const char *name, const char *text, rux_client_query_result *result);

// How a reply ends: a search reply with "OK"; an interim-search reply with "END_INFO" as
// its last line (no "OK"); a ping reply with "OK" after its "ping_version=" line.
constexpr int32_t RUX_REPLY_SEARCH = 0;
constexpr int32_t RUX_REPLY_ISEARCH = 1;
constexpr int32_t RUX_REPLY_PING = 2;

// Reads one reply from lines (to "OK", or to the end of the input) with the reply grammar,
// adding documents and alerts after those already held. 1 when it ended as its mode asks,
// else 0. In ping mode *ping_version (when given) gets the number of "ping_version=".
int read_reply_rux_client_query_result(rux_client_query_result *result, skt_line_reader *lines, int32_t mode,
                                       int32_t *ping_version);
// Empties result and reads a search reply: the number of documents, or -3 with
// "SOCKET ERROR" when the reply did not end with "OK" (what was read stays).
int32_t parse_rux_client_query_result(skt_line_reader *lines, rux_client_query_result *result);
// The same grammar over the lines of one reply text (line feeds separate them), adding
// after what the result holds. 1 when the reply ended with "OK", else 0.
int parse_lines_rux_client_query_result(rux_client_query_result *result, const char *reply, uint64_t length);

// Parses the client query (rendered as its request line) or, without one, the request line
// with the protocol's reader, runs it on index (null: the index the request names, loaded
// on demand into the engine and released afterwards), writes the reply as the server would
// and reads it back into result, emptied first as a socket exchange empties it. The number
// of documents in result; a request that does not parse runs nothing (result left empty).
int in_memory_query_or_raw_query_rux_client_query(rux_client_query_result *result, rux_client_query *query,
                                                  const char *line, rux_protocol_o *protocol, rux_router *router,
                                                  tis_router *question_router, rux *index, rux_engine *engine,
                                                  int32_t use_concordance);
