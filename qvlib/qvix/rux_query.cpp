// rux_query: the query record; a local search runs at start, a ping is answered there.
#include "qvix/rux_query.h"

#include "qvix/rux_engine.h"
#include "qvix/rux_result.h"
#include "qvix/rux_search_loops.h"
#include "qvix/rux_search_query.h"
#include "qvmemd/mem.h"

rux_query *init_rux_query()
{
    auto *query = static_cast<rux_query *>(qv_alloc0(sizeof(rux_query)));
    // A failed allocation ends here; otherwise the zeroed block already gives kind
    // RUX_QUERY_KIND_SEARCH, more 0 and null qa and display pointers.
    if (query == nullptr)
        return nullptr;
    query->search = init_rux_search_query();
    // A query without its search record must not get out, since clearing and starting a query
    // dereference it unchecked.
    if (query->search == nullptr) {
        qv_free(query);
        return nullptr;
    }
    return query;
}

void rm_rux_query(rux_query *query, int32_t owner)
{
    if (query == nullptr)
        return;
    rm_rux_search_query(query->search, owner);
    qv_free(query);
}

// Resets the record in place so that one query serves request after request; the search record is
// emptied, not replaced, and qa and display are left as they are.
void clear_rux_query(rux_query *query)
{
    clear_rux_search_query(query->search);
    query->kind = RUX_QUERY_KIND_SEARCH;
    query->more = 0;
}

int require_authentication_rux_query(const rux_query *query, const rux *index)
{
    if (query->kind == RUX_QUERY_KIND_QUESTION)
        return 0;
    return require_authentication_rux_search_query(query->search, index);
}

void start_query_rux(rux_result *result, rux_query *query, rux *index, tqd_router *router, rux_server *server,
                     rux_engine *engine, rux_protocol_o *protocol)
{
    (void)router;
    (void)server;
    (void)protocol;
    clear_rux_result(result);
    // With neither a passed index nor a demand index, the call ends with the result merely
    // cleared, and that holds for a ping too, because the ping test comes after this one.
    rux *asked = index != nullptr ? index : engine->demand_index;
    if (asked == nullptr)
        return;
    if (query->search->ping != 0) {
        result->ping_version = 1;
        result->state = 1;
        return;
    }
    do_search_query_rux(result, query->search, asked, engine);
}

void finish_query_rux(rux_result *result, rux_query *query, rux *index, rux_server *server, rux_engine *engine,
                      rux_protocol_o *protocol)
{
    (void)result;
    (void)query;
    (void)index;
    (void)server;
    (void)engine;
    (void)protocol;
}
