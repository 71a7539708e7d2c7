// qa_server: a small threaded TCP server for question answering. Each worker accepts on
// the one listening socket, reads one QASEARCH line, hands the parsed request to the
// owner's callback and writes the result back in the raw form; one request and one reply
// per connection. It does no answering of its own.
//
// It listens as the builder servers do: on loopback unless a bind address is given, and
// it serves only allow-listed peers (loopback when no list is set). Reads and writes have
// deadlines and the request line has a length cap, so a stalled or hostile client cannot
// pin a worker or hold up wait_until_finished_qa_server.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>

#include "qvskt/skt.h"

struct d_string;
struct qa_client_request;
struct qa_client_result;
struct qa_server;
struct qa_server_thread;
struct qvnlock;
struct qvthread;
struct rux_peer_access;

// Called on the worker thread with its record, its freshly parsed request and its emptied
// result. 0: the result is sent; any other value: the connection closes without reply.
// Called from several workers at once; per-worker state goes through the user data.
using qa_server_callback = int (*)(qa_server_thread *thread, qa_client_request *request, qa_client_result *result);

// How long each worker waits at once before it looks at the stop flag again.
constexpr uint32_t QA_SERVER_WAIT = 500000;
// Defaults of the mended limits: a request line must arrive within this many microseconds
// and hold at most this many bytes; the whole reply must be taken within the write
// time-out. Both give up within one QA_SERVER_WAIT of a stop.
constexpr uint32_t QA_SERVER_DEFAULT_READ_TIMEOUT = 10000000;
constexpr uint32_t QA_SERVER_DEFAULT_WRITE_TIMEOUT = 10000000;
constexpr uint64_t QA_SERVER_DEFAULT_MAX_LINE = 1048576;
// What a secret parameter's value reads as in the log.
constexpr const char QA_SERVER_REDACTED[] = "***";

struct qa_server_thread {
    qa_server *server;              // the owner
    void *user_data;                // the owner's, read by the callback
    qvthread *thread;               // set by start_qa_server
    qa_client_request *request;
    qa_client_result *result;
    d_string *line;                 // the request line (1024 initial)
};

struct qa_server {
    int32_t port;                   // -1 after init; the bound port once started
    qa_server_callback callback;    // null after init
    qa_server_thread **threads;     // in the order added
    int32_t nb_threads;
    int32_t max_threads;            // slots of threads (8 initial)
    std::atomic<int32_t> stop;      // 1 asks every worker to end
    int listen_socket;              // -1 until started, and again once finished
    FILE *log;                      // request log, opened "ab"; null for none
    qvnlock *log_lock;              // one line with its flush at a time
    char *bind_address;             // null: loopback
    rux_peer_access *access;        // null: loopback peers only
    d_string *secrets;              // comma-separated parameter names whose values the log hides
    uint32_t read_timeout;          // microseconds for the whole request line
    uint32_t write_timeout;         // microseconds for the whole reply
    uint64_t max_line;              // bytes of a request line, its newline not counted
    skt_accept_rest accept_rest;    // how a worker rests when accepting fails for want of descriptors
};

// Life cycle. init: port -1, no callback, threads or log, stop flag 0; null when memory
// ran out. free: after wait_until_finished_qa_server; frees the thread records with their
// request, result and line, closes the log. Null passes.
qa_server *init_qa_server();
void free_qa_server(qa_server *server);

void set_port_qa_server(qa_server *server, int32_t port);           // 0 lets the kernel choose
int32_t get_port_qa_server(const qa_server *server);               // the bound port once started
// Opens path for appending ("ab"); when that fails the server has no log.
void set_log_qa_server(qa_server *server, const char *path);
void set_query_callback_qa_server(qa_server *server, qa_server_callback callback);
// The address to listen on (null or empty: loopback) and the peers served (comma-separated
// addresses and CIDR blocks; null or empty: loopback only). 0, or -1 (error raised) for a
// malformed list, which leaves the previous one.
void set_bind_address_qa_server(qa_server *server, const char *address);
int set_allow_list_qa_server(qa_server *server, const char *allow_list);
// Comma-separated parameter names whose values the log shows as QA_SERVER_REDACTED.
void set_secret_parameters_qa_server(qa_server *server, const char *names);
void set_read_timeout_qa_server(qa_server *server, uint32_t microseconds);
void set_write_timeout_qa_server(qa_server *server, uint32_t microseconds);
void set_max_line_qa_server(qa_server *server, uint64_t bytes);

// A new worker record with its own request, result and line; started by start_qa_server.
// Null when memory ran out.
qa_server_thread *add_thread_qa_server(qa_server *server);
int32_t get_number_of_threads_qa_server(const qa_server *server);
qa_server_thread *get_thread_qa_server(const qa_server *server, int32_t n);   // null out of range
void set_user_data_qa_server_thread(qa_server_thread *thread, void *data);
void *get_user_data_qa_server_thread(const qa_server_thread *thread);

// 0, or -1 when the listening socket cannot be opened (then no thread starts). A worker
// that cannot be started is reported and left out; the others serve.
int start_qa_server(qa_server *server);
void stop_qa_server(qa_server *server);              // sets the stop flag, returns at once
// Joins every worker, then closes the listening socket.
void wait_until_finished_qa_server(qa_server *server);

// The worker loop on one record; start_qa_server runs it on each.
void *thread_main_qa_server(void *arg);

// The line as the log shows it: the value of every parameter named in names (comma-
// separated) replaced by QA_SERVER_REDACTED. out is cleared first.
void redact_line_qa_server(const char *line, const char *names, d_string *out);
