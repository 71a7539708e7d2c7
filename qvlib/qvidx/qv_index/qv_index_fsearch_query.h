// The fielded query attached to a Boolean query: one Boolean query per sub-query.
#pragma once

#include <cstdint>

struct dl_tab;
struct internal_bool_query;
struct norm_bool_query;

struct fsearch_query {
    internal_bool_query **queries;   // one per sub-query (owned)
    uint32_t nb_queries;
    norm_bool_query *norm;           // shared with the parsed query (not owned)
    dl_tab *excluded;                // excluded Boolean terms (shared)
    uint32_t nb_excluded;
};

fsearch_query *init_fsearch_query();   // zeroed; null when memory ran out
// Releases every sub-query with rm_internal_bool_query, the array and the record.
void rm_fsearch_query(fsearch_query *query);
