// rux_protocol: the protocol object, a record of operation slots through which the query
// server, the standalone loop and the clients reach a request protocol. The least the server
// loops need of it for now; the default protocol and its readers come with the query road.
#pragma once

#include <cstdint>
#include <cstdio>

struct bsockin;
struct d_string;
struct rux;
struct rux_client_query;
struct rux_engine;
struct rux_query;
struct rux_result;
struct rux_router;
struct rux_server;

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

// Empties the query, parses the request text and converts it: 1 only when both succeed.
int get_next_query_string_rux_protocol(rux_query *query, rux_protocol_o *protocol, rux_router *router,
                                       rux_engine *engine, const char *text, rux *index);
