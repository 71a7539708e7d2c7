// pipeline_connection: the client of the pipeline server that takes the XML items of the
// socket store. One item per connection: the request words 1 and 512, the item's id and
// text as counted strings, then a status word from the server (0 accepted; 1 refused,
// followed by a counted reply string that is read and dropped). Every write and read
// waits at most the connection's time-out.
#pragma once

#include <cstdint>

struct d_string;

constexpr int32_t PIPELINE_DEFAULT_TIMEOUT = 20000000;       // microseconds
constexpr uint32_t PIPELINE_MAX_REPLY = 1u << 20;             // a longer refusal text is not read

struct pipeline_connection {
    d_string *host;
    int32_t port;
    int32_t timeout;  // microseconds for each wait; 0: plain blocking I/O
};

// Host empty, port 0, time-out PIPELINE_DEFAULT_TIMEOUT; null when memory ran out.
pipeline_connection *init_pipeline_connection();
void free_pipeline_connection(pipeline_connection *connection);
// The server to send to (the host replaces any set before).
void set_address_pipeline_connection(pipeline_connection *connection, const char *host, int32_t port);
void set_timeout_pipeline_connection(pipeline_connection *connection, int32_t microseconds);
// 1 when the server accepted the item (status 0); 0 when it refused it, sent another
// status, stalled past the time-out or could not be reached.
int send_item_pipeline_connection(pipeline_connection *connection, const char *id, const char *text);
