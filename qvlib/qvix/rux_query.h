// rux_query: one request as the query server works on it: a search query for FSEARCH,
// BSEARCH and the requests answered without a search, or a question query for QASEARCH and
// CSEARCH. This is the least the reply writer needs of it so far; its life cycle, filling
// from a parsed request and road through the indexes come with the query road.
#pragma once

#include <cstdint>

struct rux_display_info;
struct rux_qa_query;
struct rux_search_query;

constexpr uint32_t RUX_QUERY_KIND_SEARCH = 0;
constexpr uint32_t RUX_QUERY_KIND_QA = 1;

struct rux_query {
    rux_qa_query *qa_query;           // owned
    rux_search_query *search_query;   // owned
    uint32_t kind;                    // RUX_QUERY_KIND_SEARCH or _QA
    rux_display_info *display;        // owned
    uint32_t more;                    // the request line began with "MORE "
};
