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
    int32_t socket_timeout;  // microseconds a read may wait, when close_socket is not 0
    int32_t log_level;       // 0 to 3; 0 logs nothing
    qvrwlock *index_lock = nullptr;    // readers answer queries; the administration pages write
    qvnlock *loaded_lock = nullptr;    // guards index_loaded; notified when the index is loaded again
    int32_t index_loaded = 0;
    rux *index = nullptr;
    rux_router *router = nullptr;
    int32_t close_socket = 0;    // 0: a connection waits for its next request without limit
};
