// rux_protocol: the protocol object's readers. Without the default protocol's grammar no
// request text converts yet, so the string reader refuses every text.
#include "qvix/rux_protocol.h"

#include "qvix/rux_query.h"

int get_next_query_string_rux_protocol(rux_query *query, rux_protocol_o *protocol, rux_router *router,
                                       rux_engine *engine, const char *text, rux *index)
{
    (void)protocol;
    (void)router;
    (void)engine;
    (void)text;
    (void)index;
    clear_rux_query(query);
    return 0;
}
