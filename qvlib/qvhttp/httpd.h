// httpd: a small threaded HTTP server for embedding. One listening socket, one accepting
// loop (a thread of its own, or the caller's) and a fixed number of protocol threads that
// take accepted connections from a queue. It understands GET and POST requests only, hands
// the path and the decoded parameters (query string and form body) to a request callback,
// which writes the whole reply itself. The server writes a reply of its own only when it
// refuses a request: time-outs and requests above its bounds get a short status reply.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

struct cgi_params;
struct d_string;
struct dp_tab;
struct int_queue;
struct qvthread;

struct httpd;

// Callbacks. The init callback gives one protocol thread's own data (called once per thread
// at its start); the free callback gets it back at the thread's end. The request callback
// runs per request on a protocol thread, several at once with more than one thread: the user
// data is shared among them, the thread data private to each. params and path are borrowed
// for the call; socket is the client's connection, closed by the server afterwards.
using httpd_init_thread_callback = void *(*)(httpd *server, void *user_data);
using httpd_free_thread_callback = void (*)(httpd *server, void *user_data, void *thread_data);
using httpd_request_callback = void (*)(httpd *server, const char *path, cgi_params *params, int32_t socket,
                                        void *user_data, void *thread_data);

constexpr int32_t HTTPD_DEFAULT_PORT = 80;
constexpr int32_t HTTPD_MAX_THREADS = 1024;               // a larger count is taken as this
constexpr uint32_t HTTPD_POLL_MICROSECONDS = 500000;     // how often idle loops look at the shutdown flag
// The whole request (request line, header lines and body) must arrive within this time,
// counted from the moment the connection was accepted, so time spent waiting in the queue
// counts; 408 otherwise. A connection whose time ran out in the queue is served only from
// what it already sent, and closed without a reply when that is not a whole request.
constexpr uint32_t HTTPD_DEFAULT_REQUEST_TIMEOUT = 10000000;   // 10 s, in microseconds
constexpr uint32_t HTTPD_MAX_REQUEST_LINE = 8192;        // longer: 414
constexpr uint32_t HTTPD_MAX_HEAD = 65536;               // request line and header lines together; more: 431
constexpr uint32_t HTTPD_DEFAULT_MAX_BODY = 1u << 20;    // a larger Content-Length of a POST: 413
// The reply (the callback's work and writes) must end within this time after the request
// came; past it the accepting loop shuts the connection down, so a client that stops
// reading fails the callback's writes instead of holding a protocol thread for ever.
constexpr uint32_t HTTPD_DEFAULT_REPLY_TIMEOUT = 60000000;     // 60 s, in microseconds
// Accepted connections waiting for a protocol thread; past this a new one is closed at once,
// so a flood of clients cannot grow the queue without end. The queue also stays below the
// process's descriptor limit (RLIMIT_NOFILE), leaving room for the threads' own files.
constexpr int32_t HTTPD_MAX_QUEUED = 65536;
// When accepting fails for want of descriptors or memory, the accepting loop waits this long
// before it tries again rather than spinning on a listener that stays ready.
constexpr uint32_t HTTPD_ACCEPT_RETRY_MICROSECONDS = 10000;

// The connection a protocol thread serves and when it must be done with it; the accepting
// loop reads it to cut overdue connections. Guarded by its lock, so a socket is never shut
// down after its thread closed it (its number may already name another connection).
struct httpd_slot {
    httpd *server;           // the server the thread serves
    std::mutex lock;
    int32_t socket;          // -1 when the thread is idle
    uint64_t deadline;       // monotonic microseconds
};

struct httpd {
    int32_t port;                                  // listening port, 80 by default; 0 lets the kernel pick
    int32_t nb_threads;                            // protocol threads, 1 by default
    void *user_data;                               // given to every callback
    httpd_init_thread_callback init_thread_data;   // null: thread data stays null
    httpd_free_thread_callback free_thread_data;   // null: nothing at a thread's end
    httpd_request_callback handle_request;         // null: requests are read and closed
    dp_tab *threads;                               // qvthread records of the protocol threads
    uint32_t nb_started;                           // protocol threads started
    qvthread *listen_thread;                       // null when the caller's thread accepts
    int32_t listen_socket;                         // -1 until started and after the end
    int_queue *queue;                              // accepted sockets waiting for a protocol thread
    std::atomic<int32_t> shutdown;                 // 0 while running; written by one thread, polled by all
    d_string *host;                                // address to listen on; empty: every address
    uint32_t request_timeout;                      // microseconds for the whole request
    uint32_t max_body;                             // largest POST body read
    uint32_t reply_timeout;                        // microseconds for the reply after the request
    httpd_slot *slots;                             // one per protocol thread while started
    uint32_t nb_slots;
    std::atomic<uint32_t> nb_finished;             // protocol threads that have ended since the start
    uint32_t max_queued;                           // the queue's bound while started
    // By descriptor: when the queued connection was accepted. Atomic because a descriptor
    // number is read by a protocol thread and, once closed, reused by the accepting loop.
    std::atomic<uint64_t> *accepted_at;
    uint32_t nb_accepted_at;                       // descriptors the table covers
};

// Life cycle. init gives null only when memory ran out. free releases the queue (closing the
// connections still in it) and the thread table; the threads must have ended.
httpd *init_httpd();
void free_httpd(httpd *server);                   // null passes

// Settings, before the start.
void set_port_httpd(httpd *server, int32_t port);
void set_number_of_threads_httpd(httpd *server, int32_t count);   // below 1 taken as 1
void set_user_data_httpd(httpd *server, void *data);
void set_init_thread_user_data_callback_httpd(httpd *server, httpd_init_thread_callback callback);
void set_free_thread_user_data_callback_httpd(httpd *server, httpd_free_thread_callback callback);
void set_handle_request_callback_httpd(httpd *server, httpd_request_callback callback);
// Listen on this address only ("127.0.0.1" keeps the server off the network); null or ""
// is every address. 1, or 0 when memory ran out.
int set_host_httpd(httpd *server, const char *host);
void set_request_timeout_httpd(httpd *server, uint32_t microseconds);   // 0 taken as the default
void set_max_body_httpd(httpd *server, uint32_t bytes);
void set_reply_timeout_httpd(httpd *server, uint32_t microseconds);     // 0 taken as the default
int32_t get_port_httpd(const httpd *server);      // the bound port once started (port 0 resolved), else the setting

// Running. start opens the listening socket and starts the protocol threads and the listen
// thread: 0, or -1 when the socket cannot be opened or a thread cannot start (nothing left
// running). run does the same with the caller's thread accepting; once the shutdown flag is
// set it waits for the threads and returns 0 (-1 as start).
int start_httpd(httpd *server);
int run_httpd(httpd *server);
// Sets the shutdown flag: the accepting loop and idle protocol threads stop within
// HTTPD_POLL_MICROSECONDS, a busy one after the connection in hand. Any thread may call it.
void shutdown_httpd(httpd *server);
// Joins the listen thread (when there is one), then every protocol thread, then closes the
// listening socket. The accepting loop keeps cutting overdue replies until every protocol
// thread has ended, so a client that stops reading holds the end back only until the
// deadline of its connection. Call it once after start, from a thread that is not one of the server's.
void wait_until_finished_httpd(httpd *server);

// Serves one connection on the calling thread as a protocol thread does (with scratch of
// its own and null thread data, and no accepting loop to cut an overdue reply) and closes
// the socket: what embedders and tests use to run a request without threads.
void serve_connection_httpd(httpd *server, int32_t socket);
