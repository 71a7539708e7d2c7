// rux_result: a result set, the ranked virtual documents of one query. So far only its life
// cycle, for the sets the query engine keeps from request to request.
#pragma once

#include <cstdint>

struct rux_result {
    uint32_t nb_results;   // ranks held
};

rux_result *init_rux_result();                        // empty; null when no memory
void rm_rux_result(rux_result *result, int32_t owner);   // null passes
