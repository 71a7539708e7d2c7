// rux_protocol: the protocol object, a record of operation slots through which the query
// server, the standalone loop and the clients reach a request protocol, and the default
// protocol that fills them: its request grammar and the five expression parsers that read
// the expressions a request carries. The readers read one request line from a string, a
// file or a client, parse it with the worker's engine and turn it into the query record.
// The protocol, its grammar and parsers are made once and shared read-only by every
// worker; each worker parses with its own engine, so nothing here locks.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qvix/query/rux_search_query.h"

struct bsockin;
struct d_string;
struct rux;
struct rux_client_query;
struct rux_engine;
struct rux_protocol_parsed_obj;
struct rux_query;
struct rux_result;
struct rux_router;
struct rux_server;
struct tlex;
struct ty;

struct rux_protocol_o;
using rux_protocol_rm_fn = void (*)(rux_protocol_o *protocol, int32_t owner);
using rux_protocol_query_file_fn = int (*)(rux_query *query, rux_protocol_o *protocol, rux_router *router,
                                           rux_engine *engine, FILE *file, rux *index);
using rux_protocol_client_query_fn = int (*)(rux_query *query, rux_protocol_o *protocol, rux_router *router,
                                             rux_engine *engine, rux_client_query *client, const char *text,
                                             rux *index);
using rux_protocol_query_socket_fn = int (*)(rux_query *query, rux_protocol_o *protocol, int socket,
                                             rux_server *server, rux_engine *engine, FILE *log);
using rux_protocol_result_socket_fn = int (*)(rux_result *result, rux_protocol_o *protocol, bsockin *reader,
                                              rux_server *server, rux_engine *engine, FILE *log);
using rux_protocol_write_results_fn = int (*)(d_string *reply, rux_result *result, rux *index, rux_query *query,
                                              rux_protocol_o *protocol, rux_engine *engine);

// A slot a protocol does not fill stays null.
struct rux_protocol_o {
    void *data;   // the protocol's own record
    rux_protocol_rm_fn rm;
    rux_protocol_query_file_fn get_next_query_file;
    rux_protocol_client_query_fn get_next_query_rux_client_query;
    rux_protocol_query_socket_fn get_next_query_socket;
    rux_protocol_result_socket_fn get_next_result_socket;
    rux_protocol_write_results_fn write_results;
};

// The default protocol.
struct rux_protocol {
    tlex *lexer;
    ty *grammar;
    rux_query_parsers parsers;   // BSEARCH, simple, Boolean and integer constraints, sort expression
};

rux_protocol_o *init_rux_protocol_o();   // every slot null; null when no memory
void free_rux_protocol_o(rux_protocol_o *protocol);

// The grammar repository is made when there is none. Null after reporting when the grammar
// or a parser cannot be built (what was built is freed).
rux_protocol *init_rux_protocol();
// Frees what was built, then deletes the process-wide grammar repository. Null passes.
void rm_rux_protocol(rux_protocol *protocol, int32_t owner);
// A protocol object over the protocol with every slot this module fills; null when no memory.
rux_protocol_o *rux_protocol_to_rux_protocol_o(rux_protocol *protocol);
rux_protocol_o *get_protocol_o_rux_protocol();   // both of the above; null on failure
void rmProtocolO_rux_protocol(rux_protocol_o *protocol, int32_t owner);   // null passes

// The default protocol's record inside a protocol object, or null for another protocol.
rux_protocol *get_rux_protocol_rux_protocol_o(const rux_protocol_o *protocol);
// The expression parsers a request conversion may use; all null without the default protocol.
rux_query_parsers get_parsers_rux_protocol_o(const rux_protocol_o *protocol);

// Parsing: the engine's parsed request is cleared, the line parsed with the engine's grammar
// state and, when accepted, copied into the request text. 1 accepted, 0 not.
int parse_query_string_rux_protocol(rux_protocol *protocol, rux_engine *engine, const char *text);
// Lines of a file (line ends removed) until one parses, empty and bad lines skipped; 0 at
// the end of the file.
int parse_query_rux_protocol(rux_protocol *protocol, rux_engine *engine, FILE *file);

// Readers: each empties the query first; 1 only when the line parsed and converted.
int get_next_query_string_rux_protocol(rux_query *query, rux_protocol_o *protocol, rux_router *router,
                                       rux_engine *engine, const char *text, rux *index);
// Goes on past lines that do not parse or convert (releasing an index loaded on demand for
// a request that failed); 0 only at the end of the file.
int get_next_query_file_rux_protocol(rux_query *query, rux_protocol_o *protocol, rux_router *router,
                                     rux_engine *engine, FILE *file, rux *index);
// From a client-side query object rendered as its request line, or, without one, from the
// request text; 0 when neither is given.
int get_next_query_rux_client_query_rux_protocol(rux_query *query, rux_protocol_o *protocol, rux_router *router,
                                                 rux_engine *engine, rux_client_query *client, const char *text,
                                                 rux *index);

// The request line of a connection into line: the one the server's reader already took off
// it for this request (the engine's request_line), else one read from the socket (within
// the server's request time-out for the whole line, and its time-out when the close mode is
// not 0 and that is shorter; CRs before the LF dropped; a line past 1 MiB refused; nothing
// after its LF taken), logged without credentials when the server logs. 1 with the line;
// 0 with the engine's request_failure saying why (RUX_REQUEST_NOTHING when nothing came).
int take_request_line_rux_protocol(d_string *line, int socket, rux_server *server, rux_engine *engine, FILE *log);

// The index read lock (30 s at most), then, while the index is unloaded, a wait for the
// administration pages to load one (30 s at most each time). 1 with the read lock held and
// an index loaded; 0 with no lock held when either wait ran out or the server is stopping.
int hold_loaded_index_rux_protocol(rux_server *server);

// One request from a connection: the line taken as above and parsed, both before any lock;
// then the index read lock is taken (30 s at most), waiting while the index is unloaded, and
// the request converted. 1 with the read lock held until the reply is written; 0 with no
// lock held and the engine's request_failure set (RUX_REQUEST_: nothing came, not a request,
// not a valid one, no index in time).
int get_next_query_socket_rux_protocol(rux_query *query, rux_protocol_o *protocol, int socket, rux_server *server,
                                       rux_engine *engine, FILE *log);

// One request for the question-answering service from a connection: the query emptied, one
// line read with all its waits sharing timeout microseconds (a peer that sends nothing, or
// dribbles, is given up on), parsed and converted with no router and no index. No lock is
// taken and nothing is logged. 1 only when the line came, parsed and converted.
int get_next_qa_query_socket_rux_protocol(rux_query *query, rux_protocol_o *protocol, int socket, rux_engine *engine,
                                          uint32_t timeout);

// The request line as it may be logged or kept: the value of every credential field
// (SESSION_KEY, PASSWORD, AUTH...) replaced by "*". out is emptied first; 1, or 0 without memory.
int redact_request_rux_protocol(d_string *out, const char *line);
