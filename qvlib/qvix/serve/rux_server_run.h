// rux_server_run: the two loops the -query mode ends in. run_server_rux serves the request
// protocol over TCP: the calling thread accepts connections and reads their request lines
// (rux_server_reader.h), N workers answer each request once its line has come (with 0
// workers the accepting thread answers one request per connection itself).
// run_standalone_rux answers requests read from a stream. Both run each request through
// start_and_finish_query_rux, which adds the passes result authorisation needs, and under a
// trap: an error raised while answering one request is that request's error reply, and the
// loop goes on. A stopped server ends its accept loop, refuses the requests still queued
// and joins every worker before the record goes, so the program may free the index after it.
//
// What a client of the server sees, per request line:
//   the reply of the request (ending "OK\n" for searches)  the connection then serves on
//                                                           (close mode 0) or is closed;
//   "ERROR <reason>\n", then the close                      the request was refused or failed:
//                                                           it did not parse, asked for more
//                                                           than the request bounds, raised an
//                                                           error, or its line was too long
//                                                           or too slow;
//   "BUSY\n", then the close                                the server holds as many
//                                                           connections as it may, or is stopping;
//   the close alone                                         nothing was asked (the peer closed, or
//                                                           sent nothing within the time-out).
// MORE replies are held until the next plain request; a refused one drops them.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qvix/serve/rux_server.h"

struct d_string;
struct rux_engine;
struct rux_query;
struct rux_search_query;

// Settings of a server, in the order run_server_rux takes them.
struct rux_server_settings {
    int32_t port;                      // 0: the kernel picks (see skt_local_port)
    int32_t nb_threads;                // workers; 0: the accepting thread answers
    int32_t close_mode;                // 1: close after every reply
    int32_t socket_timeout;            // microseconds
    int32_t queue_size;
    rux_protocol_o *protocol;
    rux_router *router;
    int32_t router_from_index;         // 1: router is get_router_rux(index), remade on every load
    rux *index;
    plmr *record_pool;
    plmr *alph_pool;
    rux_loader *loader;
    int32_t log_level;
    const char *log_prefix;
    int32_t admin_port;                // 0: no administration pages (rux_admin.h)
    const char *admin_bind;            // null or empty: 127.0.0.1 only
    const char *admin_allow;           // peers admitted to the pages, as allow; null or empty: loopback
    rux_server_index_fn before_unload; // the program's part in the pages' unload and load; may be null
    rux_server_index_fn after_load;
    void *index_hooks_data;
    int32_t allow_list_size;
    int32_t *allow_list;
    int32_t statistics_size;           // 10 for the program
    int32_t use_concordance;
    tis_router *question_router;
    query_mapping *mapping;
    rux_authenticator *authenticator;
    rux_authenticate_fn authenticate;
    int32_t widening_mode;
    int32_t max_wildcard_expansions;
    int32_t wildcard_distance;
    const char *bind_address;          // null or empty: 127.0.0.1 only
    const char *allow;                 // peers served: addresses and CIDR blocks, comma-separated;
                                       // null or empty: loopback peers only
    uint32_t request_timeout;          // microseconds for the rest of a begun line; 0: 5 s
    rux_request_limits limits;         // a field of 0 keeps its default
    qv_error_handler report_error;     // told of the first error of each request that raised one (must
                                       // return); may be null
};

// The pieces of run_server_rux, for callers that stop the server from another thread.
// start_: the record filled, the listening socket opened, the workers and (with an
// administration port) the administration thread started; null when a socket cannot be
// opened or memory ran out (nothing is left running then), with *failure (when given) one of
// the reasons below.
constexpr int32_t RUX_SERVER_START_REFUSED = 1;         // settings refused, memory or a thread
constexpr int32_t RUX_SERVER_START_NO_PORT = 2;         // the listening socket cannot be opened
constexpr int32_t RUX_SERVER_START_NO_ADMIN_PORT = 3;   // the administration pages' socket cannot be
rux_server *start_rux_server(const rux_server_settings *settings, int32_t *failure = nullptr);
// The accept loop (or, with 0 workers, the single-connection loop) until the listening socket
// fails or stop_rux_server (the Shutdown page makes one and sets shutdown_asked); then the
// stop: queued connections closed, workers and the administration thread joined.
void serve_rux_server(rux_server *server);
// After serve_: closes the listening socket and frees the record.
void end_rux_server(rux_server *server);
// Request bounds of a server: each non-zero field replaces the server's (and its workers').
void set_limits_rux_server(rux_server *server, const rux_request_limits *limits);
// All three. Returns when the listening socket is no longer usable (or the server stopped).
void run_server_rux(const rux_server_settings *settings);

// The answering loops of one thread. worker is the thread's slot in the server's table of
// served connections. Both return only once the server is stopping.
void thread_main_rux_server(rux_server *server, int32_t worker);
void debug_thread_main_rux_server(rux_server *server);

// Answers the requests of in on out until the protocol's file reader reports no more. Lines
// that do not parse are skipped, as the file reader skips them; a request that raised an
// error while it was answered gets its error reply ("ERROR <reason>"). report_error as above.
void run_standalone_rux(FILE *out, FILE *in, rux_protocol_o *protocol, rux_router *router,
                        tis_router *question_router, rux *index, int32_t use_concordance, query_mapping *mapping,
                        rux_authenticator *authenticator, rux_authenticate_fn authenticate, int32_t widening_mode,
                        int32_t max_wildcard_expansions, int32_t wildcard_distance,
                        const rux_request_limits *limits = nullptr, qv_error_handler report_error = nullptr);

// The second query of a RELDOC request whose first query found the source document, from that
// document's Boolean terms ("name:value; ..."): for each Boolean field of the request, the
// first values (up to the field's limit) not among the terms to ignore, grouped under the
// field's operator, the source document itself excluded, in the index the query names (no
// INDEX_PREFIX when it names none). Values are escaped so that any value reads back as one
// quoted term. 1 with the request line in out; 0 when no field has a value
// (the reply is then "NB_DOC=0\nOK\n"); -1 when memory ran out.
int compose_second_reldoc_query_rux(d_string *out, const rux_search_query *query, const char *bln);
// For a RELDOC request: runs the second query and writes its reply over the first one's.
void do_second_reldoc_query_rux(d_string *reply, rux_result *result, rux_query *query, rux_server *server,
                                rux_engine *engine, rux *index);

// Runs one converted request to its finished result set, with the authorisation passes when
// the request needs them (the result's nb_doc is then the number of documents allowed).
void start_and_finish_query_rux(rux_result *result, rux_query *query, rux *index, tis_router *question_router,
                                rux_server *server, rux_engine *engine);
