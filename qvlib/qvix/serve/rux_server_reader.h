// rux_server_reader: the connections of a query server while no worker serves them. One
// thread (the one that accepts) owns every waiting connection: it reads each request line as
// its bytes come, keeps deadlines, and hands a connection to the worker queue only once a
// whole line has arrived, so no worker ever waits on a client. Workers give connections back
// for the next request or to be closed. It also answers what the workers never see: peers off
// the allow-list, connections beyond capacity (the busy reply), lines too long or too slow.
#pragma once

#include <cstddef>
#include <cstdint>

struct d_string;
struct rux_server;

// The replies of the server itself (no request answered). Each is followed by the close.
constexpr const char RUX_SERVER_BUSY_REPLY[] = "BUSY\n";   // no room for another connection: try again later
constexpr const char RUX_SERVER_ERROR_REPLY[] = "ERROR";   // "ERROR <reason>\n": the request gets no answer
// The longest request line taken; a longer one is refused.
constexpr size_t RUX_SERVER_MAX_REQUEST_LINE = size_t{1} << 20;
// The most reply bytes MORE requests may hold back on one connection; past it the request is
// refused (its replies would only grow the server for a client that never asks for them).
constexpr size_t RUX_SERVER_MAX_PENDING_REPLIES = size_t{64} << 20;
// Once a request line has begun, the rest of it must come within this (microseconds).
constexpr uint32_t RUX_SERVER_REQUEST_TIMEOUT = 5000000;

// Connection states.
constexpr int32_t RUX_CONNECTION_FREE = 0;
constexpr int32_t RUX_CONNECTION_WAITING = 1;   // the reader's, waiting for (the rest of) a line
constexpr int32_t RUX_CONNECTION_TAKEN = 2;     // queued for a worker, or served by one

// How a worker gives a connection back.
constexpr int32_t RUX_GIVE_BACK_KEEP = 0;       // wait for its next request
constexpr int32_t RUX_GIVE_BACK_CLOSE = 1;      // close it now
constexpr int32_t RUX_GIVE_BACK_DRAIN = 2;      // written and shut for writing: close once the peer has
                                                // closed too (or soon), so the reply is not cut by a reset
constexpr int32_t RUX_GIVE_BACK_CLOSED = 3;     // already closed: only the slot is free again

struct rux_server_connection {
    int32_t socket;              // -1 while free
    int32_t state;               // RUX_CONNECTION_
    uint64_t idle_deadline;      // monotonic microseconds; 0: waits for a request without limit
    uint64_t line_deadline;      // the end of the current line's time, set by its first byte
    d_string *line;              // the request line so far, without its line end; swapped with
                                 // the worker engine's when a worker takes the connection
    d_string *pending;           // replies of its MORE requests, held for the next plain one;
                                 // swapped with the worker's likewise
};

struct rux_server_reader;

// Life cycle. init_: nb_slots connections at most (waiting, queued and served together), an
// epoll set and a wake-up descriptor; null when memory or descriptors ran out. free_ closes
// every connection it still holds. Null passes.
rux_server_reader *init_rux_server_reader(uint32_t nb_slots);
void free_rux_server_reader(rux_server_reader *reader);

// The accept and read loop on the server's listening socket (made non-blocking here) until
// the server is stopping; the slot numbers of connections whose line is complete go to
// server->queue. Returns with connections still held (see close_rux_server_reader).
void run_rux_server_reader(rux_server *server);
// After the loop and the workers' end: connections queued but never served get the busy
// reply, every other one is closed, and so is what workers gave back meanwhile.
void close_rux_server_reader(rux_server *server);

// For a worker: the connection of a slot taken off the queue (borrowed; the worker's until it
// gives the slot back), or null for a number that is no slot.
rux_server_connection *get_connection_rux_server_reader(rux_server_reader *reader, int32_t slot);
// Gives a taken slot back (RUX_GIVE_BACK_) and wakes the loop. From any thread.
void give_back_rux_server_reader(rux_server_reader *reader, int32_t slot, int32_t how);
// Wakes the loop so that it looks at the server's stop flag. Async-signal-safe.
void wake_rux_server_reader(rux_server_reader *reader);

// A connection's own answer with no request behind it: the text written within a short time,
// then the connection shut for writing (the caller then drains or closes it). 1 when written.
int write_final_reply_rux_server_reader(int socket, const char *text);
