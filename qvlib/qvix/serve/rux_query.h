// rux_query: one request as the query server works on it. A search query for FSEARCH,
// BSEARCH and the requests answered without a search (PING, GETDOC, ISEARCH, RELDOC), or a
// question query for QASEARCH and CSEARCH. Each worker owns one and reuses it for every
// request. Also here: the road of a query, a start/finish pair over a local index (searched
// at once), a set of components (searched one by one into the engine's result sets, then
// glued and merged) or a remote server (the request text sent, the reply read back at the
// finish), and the per-query term statistics.
#pragma once

#include <cstdint>

struct dp_tab;
struct rux;
struct rux_engine;
struct rux_protocol_o;
struct rux_protocol_parsed_obj;
struct rux_qa_query;
struct rux_result;
struct rux_router;
struct rux_search_query;
struct rux_server;
struct tis_router;
struct vterm_stat;

constexpr uint32_t RUX_QUERY_KIND_SEARCH = 0;
constexpr uint32_t RUX_QUERY_KIND_QA = 1;

// Display settings handed to the reply; the query only creates them.
struct rux_display_info {
    int32_t first;    // 0 at creation and after clearing
    int32_t second;   // 9
};

struct rux_query {
    rux_qa_query *qa_query;           // owned
    rux_search_query *search_query;   // owned
    uint32_t kind;                    // RUX_QUERY_KIND_*
    rux_display_info *display;        // owned
    uint32_t more;                    // the request line began with "MORE "
};

// Life cycle. init_ gives kind 0, MORE 0, or null when memory ran out.
rux_query *init_rux_query();
void rm_rux_query(rux_query *query, int32_t owner);   // null passes
// Before every parse: the search query, display settings and question query emptied, kind
// and MORE back to 0.
void clear_rux_query(rux_query *query);

// 0 for a question request, else whether the search asks for result authorisation.
int require_authentication_rux_query(const rux_query *query, const rux *index);
// The request text gets its leading "_" and the mergeable flag. 1, or 0 without memory.
int set_mergeable_rux_query(rux_query *query, rux_engine *engine);

// Fills the cleared query from a parsed request; the router and the protocol go on to the
// request-tree conversion and to the parse of a RELDOC's first query. 1 when the request
// became a query, 0 otherwise (the query may then be partly filled). A RELDOC whose first
// query does not parse raises "first query for RELDOC is not parsed\n" (code 0): 0.
int rux_protocol_parsed_obj_to_rux_query(rux_query *query, rux_protocol_parsed_obj *parsed, rux_router *router,
                                         rux_protocol_o *protocol, rux_engine *engine, rux *index);

// GETDOC stays off until the program switches it on (process-wide, read atomically). Once
// on, it serves only the URLs of the index searched (any local component of a set) whose
// documents the request may see and that are not deleted; any other request is answered as
// a document that cannot be opened.
void set_get_doc_enabled_rux_query(int enabled);
int get_get_doc_enabled_rux_query();
// The directory GETDOC paths are resolved under (process-wide, set at start-up); null goes
// back to the working directory. 1, or 0 after raising "can't open the document directory
// %s" when it cannot be opened (the setting is then unchanged).
int set_get_doc_root_rux_query(const char *directory);
// Opens a GETDOC path for reading under the document root without leaving it. A relative
// path is taken under the root; an absolute one only when it starts with the root's own
// resolved path. A ".." component, a symbolic link anywhere below the root, or anything
// but a regular file at the end is refused. The descriptor (the caller closes it), or -1.
int open_get_doc_rux_query(const char *path);

// Whether the request may be shown vdoc of index, decided as its search's constraints
// decide: everything when the worker authorises nothing; otherwise a document with an access
// value only with the request's user and a valid decision for it. 1 or 0.
int may_see_vdoc_rux_query(const rux_search_query *query, uint32_t vdoc, const rux *index);

// Starts the query into result (cleared first); index defaults to the engine's current
// index (the one loaded on demand). router is the question router (may be null: questions
// then stay unmapped and get no answers), server the server record (may be null). Errors
// of a request end up in the result's error; a question the index cannot answer (no
// sentence contexts) also writes its reason to the error log.
void start_query_rux(rux_result *result, rux_query *query, rux *index, tis_router *router, rux_server *server,
                     rux_engine *engine, rux_protocol_o *protocol);
// Completes what start began: glues and merges component results, reads a remote reply
// through the protocol's reply reader, finishes alerts, ranking and time samples.
void finish_query_rux(rux_result *result, rux_query *query, rux *index, rux_server *server, rux_engine *engine,
                      rux_protocol_o *protocol);
// Reads the pending remote reply (when the result holds a reader), then closes and forgets
// the connection. Without a reply reader in the protocol the result is marked in error.
void finish_remote_query_rux(rux_result *result, rux_query *query, rux *index, rux_server *server,
                             rux_engine *engine, rux_protocol_o *protocol);
void finish_remote_search_query_rux(rux_result *result, rux_query *query, rux *index, rux_server *server,
                                    rux_engine *engine, rux_protocol_o *protocol);
// A source error becomes the target's; the target's error.
uint32_t DUMMY_accumulate_errors(rux_result *target, const rux_result *source);

// The term statistics of one query, indexed by term number; entries are made on demand.
struct rux_query_stat {
    uint32_t nb_stats;   // entries in use
    dp_tab *stats;       // vterm_stat *, possibly null
};

rux_query_stat *init_rux_query_stat();   // count 0, room for 100; null when no memory
void rm_rux_query_stat(rux_query_stat *stat, int32_t owner);   // null passes
void clear_stat_rux_query_stat(rux_query_stat *stat);
// Entry i, made empty when missing (the count is not changed); null when no memory.
vterm_stat *get_vterm_stat_rux_query_stat(rux_query_stat *stat, uint32_t i);
