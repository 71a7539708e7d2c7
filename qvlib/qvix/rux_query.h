// rux_query: one request as the query server works on it: a search query for FSEARCH,
// BSEARCH and the requests answered without a search, or a question query for QASEARCH and
// CSEARCH. The least the server loops need of it for now; its filling from a parsed request
// and its road through local, component and remote indexes come with the query road.
#pragma once

#include <cstdint>

struct rux;
struct rux_engine;
struct rux_protocol_o;
struct rux_qa_query;
struct rux_result;
struct rux_search_query;
struct rux_server;
struct tqd_router;

constexpr uint32_t RUX_QUERY_KIND_SEARCH = 0;
constexpr uint32_t RUX_QUERY_KIND_QUESTION = 1;

struct rux_display_info;

struct rux_query {
    rux_qa_query *qa;                 // owned; null while this engine answers no questions
    rux_search_query *search;         // owned
    uint32_t kind;                    // RUX_QUERY_KIND_*
    rux_display_info *display;        // owned
    uint32_t more;                    // the request line began with "MORE "
};

rux_query *init_rux_query();   // kind 0, MORE 0; null when memory ran out
void rm_rux_query(rux_query *query, int32_t owner);   // null passes
void clear_rux_query(rux_query *query);
// 0 for a question request, else whether the search asks for result authorisation.
int require_authentication_rux_query(const rux_query *query, const rux *index);
// Starts the query into result (cleared first); index defaults to the engine's current index.
void start_query_rux(rux_result *result, rux_query *query, rux *index, tqd_router *router, rux_server *server,
                     rux_engine *engine, rux_protocol_o *protocol);
// Completes what start began.
void finish_query_rux(rux_result *result, rux_query *query, rux *index, rux_server *server, rux_engine *engine,
                      rux_protocol_o *protocol);
