// rux_server: the query server record. This is the least the reply reader needs of it so
// far: the socket time-out and the log level. The index, workers, locks, statistics and
// administration settings come with the server itself.
#pragma once

#include <cstdint>

struct rux_server {
    int32_t socket_timeout;   // microseconds for each wait on a connection
    int32_t log_level;        // 0 to 3; 0 logs nothing
};
