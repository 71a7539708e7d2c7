// rux_admin: the administration pages of a query server (HTTP/1.0): a menu, the statistics
// of the recent queries, unloading and loading the index while the workers keep serving,
// and the shutdown. One thread of its own serves them one request at a time, on its own
// listening socket (loopback unless a bind address is given) and only to the peers its
// allow-list admits (loopback ones unless configured). Shutdown never ends the process
// here: it stops the server, whose serve loop then joins workers and this thread and
// returns to the program.
#pragma once

#include <cstdint>

struct d_string;
struct rux_server;
struct rux_server_statistics;

// A request head is read within this many microseconds in all, each line at most
// RUX_ADMIN_MAX_LINE bytes and the whole head at most RUX_ADMIN_MAX_HEAD: a client that
// sends nothing, dribbles or floods is dropped instead of holding the port.
constexpr uint32_t RUX_ADMIN_READ_TIMEOUT = 5000000;
constexpr uint32_t RUX_ADMIN_MAX_LINE = 8192;
constexpr uint32_t RUX_ADMIN_MAX_HEAD = 65536;
// A page is written within this many microseconds.
constexpr uint32_t RUX_ADMIN_WRITE_TIMEOUT = 5000000;
// Unload and load wait this many milliseconds for the index write lock (workers hold the read
// lock while they write a reply); past it the page says the index could not be unloaded or
// loaded and nothing is done.
constexpr uint32_t RUX_ADMIN_LOCK_TIMEOUT = 10000;
// A peer not admitted gets its page at once; what it sent is then drained this many
// microseconds at most, so the close does not reset the page away.
constexpr uint32_t RUX_ADMIN_REFUSED_DRAIN = 100000;

// What a request asked for, as the pages are chosen.
constexpr int32_t RUX_ADMIN_MENU = 0;
constexpr int32_t RUX_ADMIN_UNLOAD = 1;
constexpr int32_t RUX_ADMIN_LOAD = 2;
constexpr int32_t RUX_ADMIN_STATISTICS = 3;
constexpr int32_t RUX_ADMIN_SHUTDOWN = 4;
constexpr int32_t RUX_ADMIN_NOT_FOUND = 5;
constexpr int32_t RUX_ADMIN_FORBIDDEN = 6;

// The page a request line selects (searched for "GET /admin HTTP" and the others in order).
int32_t page_of_request_rux_admin(const char *request_line);

// The width in pixels of the statistics bar of count between the smallest and largest counts
// (max above min): 50 x (count - min) / (max - min), in 64 bits.
int64_t bar_width_rux_admin(int32_t count, int32_t min, int32_t max);

// Page contents, appended to out. The statistics table is made under the ring's lock and
// written after it, so a slow client never holds up the workers adding entries.
int statistics_content_rux_admin(d_string *out, rux_server_statistics *ring);
// Unload and load under the index write lock, then the loaded lock; the Info or Error text.
// A router made from the index (router_from_index) is dropped with it and made again from
// the index loaded.
int unload_index_rux_admin(rux_server *server, d_string *out);
int load_index_rux_admin(rux_server *server, d_string *out);

// The whole answer to a request line: status line, skeleton and content, doing what the
// page asks (admitted 0: the 403 page and nothing done). 1, or 0 when memory ran out.
int answer_rux_admin(d_string *page, rux_server *server, const char *request_line, int admitted);

// The request line of a connection into line (CRs dropped), then its header lines up to
// the empty one, discarded; all within the bounds above. 1 with the line; 0 when the peer
// sent nothing whole in time or closed; -1 when a line or the head was too long.
int read_request_rux_admin(d_string *line, int socket, uint32_t timeout);

// One connection, answered and closed; a peer not admitted gets the 403 page before anything
// is read. The socket is the admin thread's own.
void serve_connection_rux_admin(rux_server *server, int socket, int admitted);

// The administration thread: port on bind_address (null or empty: loopback) with the peers
// allow admits (null or empty: loopback ones). 1 when it listens and runs (port 0 lets the
// kernel pick: skt_local_port(server->admin_socket)); 0 when it cannot (nothing runs then),
// with *no_socket (when given) 1 if it was the listening socket that could not be opened.
int start_rux_admin(rux_server *server, const char *bind_address, int32_t port, const char *allow,
                    int *no_socket = nullptr);
// Once the server is stopping: waits for the thread to end and closes its socket. Idempotent.
void join_rux_admin(rux_server *server);
