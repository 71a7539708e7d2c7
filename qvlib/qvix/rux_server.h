// rux_server: what the query server shares with the request readers: the index under its
// reader/writer lock, the index-loaded flag under its condition lock, the router and the
// connection settings. The workers, statistics and administration pages fill in the rest.
#pragma once

#include <cstdint>

struct qvnlock;
struct qvrwlock;
struct rux;
struct rux_router;

struct rux_server {
    qvrwlock *index_lock;    // readers answer queries; the administration pages write
    qvnlock *loaded_lock;    // guards index_loaded; notified when the index is loaded again
    int32_t index_loaded;
    rux *index;
    rux_router *router;
    int32_t close_socket;    // 0: a connection waits for its next request without limit
    uint32_t timeout;        // microseconds a read may wait, when close_socket is not 0
    int32_t log_level;       // 0: requests are not logged
};
