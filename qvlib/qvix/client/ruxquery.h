// ruxquery: the search half of the client API. A query is a set of named parameters an
// embedding program fills ("index.prefix", "query.string", "query.type", "query.field",
// "range.from", "range.to", "date.from", "date.to", "sortexpr", "label"); it renders as one
// BSEARCH request line sorted by expression (SORT=27), and search_ruxquery runs that line
// inside the process through the query server's own parser and query run, on the index named
// by "index.prefix" (a name below the query side's index root). The query keeps the index it
// loaded between searches, but never holds its lock between them: each search takes the
// index's read lock and uses the kept index only when none of the index's files changed on
// disk (same names, inodes, sizes and times), else loads it again, so that every search
// answers from the index as it is on disk at that moment.
//
// init_rux_api makes the process-wide objects every search shares, once however many threads
// call it. A query belongs to one thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct d_string;
struct parsed_bsearch_engine;
struct parsed_squery;
struct rux_client_query;
struct rux_client_query_result;
struct rux_engine;
struct rux_handler;
struct rux_query;
struct rux_result;
struct rux_router;
struct ruxresult;
struct squery_parser_engine;

// The most Boolean terms a search returns for its "label" fields.
constexpr uint32_t RUXQUERY_MAX_LABELS = 20;

// One file of a kept index as it was when the index was loaded.
struct ruxquery_file {
    std::string name;   // within the index's directory
    uint64_t inode, size;
    int64_t mtime_s, mtime_ns, ctime_s, ctime_ns;
    uint32_t mode;
};

struct ruxquery {
    std::vector<std::string> names;                 // compared without regard to ASCII letter case
    std::vector<std::vector<std::string>> values;   // per parameter, in order of addition
    uint32_t nb_params;
    // Work objects, reused by every rendering and search.
    parsed_squery *squery;
    squery_parser_engine *squery_engine;
    parsed_bsearch_engine *bsearch_pool;
    rux_client_query *client;
    rux_query *server_query;
    rux_result *server_result;
    rux_client_query_result *client_result;   // not filled by the search
    std::string scratch;
    d_string *line;                           // the rendered request line
    rux_engine *engine;                       // its on-demand index is the kept one
    // The kept index: its path under the root, its directory and the name start its files
    // share, its files as they were when it was loaded (sorted by name), and its router;
    // empty and null while none is kept.
    std::string kept_path, kept_dir, kept_base;
    std::vector<ruxquery_file> kept_files;
    rux_router *kept_router;
};

// ---------------------------------------------------------------- process-wide start-up
// 0 once the shared objects are there (made on the first call); otherwise a non-zero value
// after reporting "can't setup the file lock" (or what else failed) through the diagnostics.
int init_rux_api();
// Frees the shared objects; no search may run meanwhile. A later init_rux_api makes them anew.
void free_rux_api();

// ---------------------------------------------------------------- parameters
ruxquery *init_ruxquery();            // holds only "sortexpr" = "(cosine)"; null when memory ran out
void free_ruxquery(ruxquery *query);  // null passes
// Drops every parameter, empties the work objects and sets "sortexpr" = "(cosine)".
void clear_ruxquery(ruxquery *query);
// set_: the parameter gets this single value; add_: the value is appended to its values. A
// new name is appended either way. 1, or 0 with the query unchanged for a null name or value,
// a value holding CR or LF (it would end the request line), or no memory.
int set_param_ruxquery(ruxquery *query, const char *name, const char *value);
int add_param_ruxquery(ruxquery *query, const char *name, const char *value);
// The first value of the parameter (letter case ignored), null when it is not there.
const char *get_param_ruxquery(const ruxquery *query, const char *name);

// The request line into text (replaced): 0, or -1 when a value is refused by the client
// query (a prefix holding a double quote or a control character...) or, with "query.type"
// "fsearch", the query string does not parse.
int to_string_ruxquery(d_string *text, ruxquery *query);

// Runs the query on the index named by "index.prefix": 0 with result filled, or -1 with
// result empty when the line does not render or parse, no prefix is given or it is not a
// name below the index root, the API was not started, or the run failed.
int search_ruxquery(ruxresult *result, ruxquery *query);

// ---------------------------------------------------------------- the handler's query operations
// Deletes every document the query finds in the index prefix (the rendered line, as
// del_docs_by_query_line_rux_handler takes it). 0 or -1 with the handler's error text.
int del_docs_by_query_rux_handler(rux_handler *handler, const char *prefix, ruxquery *query);
// Sets the query's "index.prefix" to prefix and searches: as search_ruxquery.
int search_rux_handler(ruxresult *result, rux_handler *handler, const char *prefix, ruxquery *query);
