// rux_server: the record the query server's accept loop, its workers and its administration
// thread share, the ring of recent queries the administration pages show, the per-thread
// query logs, and the orderly stop that lets the program free the index only once no worker
// can touch it. The worker and accept loops themselves are rux_server_run.h.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>

#include "qvix/index/rux_engine.h"
#include "qvstd/pup_exception.h"

struct d_string;
struct dd_string;
struct int_queue;
struct plmr;
struct qvlock;
struct qvnlock;
struct qvrwlock;
struct qvthread;
struct query_mapping;
struct rux;
struct rux_auth_constraint;
struct rux_authenticator;
struct rux_loader;
struct rux_peer_access;
struct rux_protocol_o;
struct rux_result;
struct rux_router;
struct rux_server_reader;
struct tis_router;

// The program's result authenticator seen from here: given the request's authentication
// constraint, its user access value and the result set of a pass, the number of documents
// the user may see (decisions kept in the constraint).
using rux_authenticate_fn = uint32_t (*)(rux_authenticator *authenticator, rux_auth_constraint *auth,
                                         const char *user, rux_result *result);
// The program's part in unloading and loading the index from the administration pages:
// what it set on the index (concept types, phrase recognizers) is taken off before the index
// is released, and put on a newly loaded one (0 refuses that index: the load fails).
using rux_server_index_fn = int (*)(void *data, rux *index);

constexpr int32_t RUX_SERVER_LOG_PREFIX_SIZE = 100;
constexpr int32_t RUX_SERVER_STATISTICS_SIZE = 10;
constexpr int32_t RUX_SERVER_MAX_WILDCARD_EXPANSIONS = 50;
constexpr int32_t RUX_SERVER_USE_CONCORDANCE = 1;
// A worker's wait for a connection; the queue counts milliseconds. It only bounds how long an
// idle worker goes without resetting a dynamic remote configuration: a stop wakes it at once.
constexpr int32_t RUX_SERVER_QUEUE_WAIT_MS = 1000000;
// Taken by a worker off the queue: the server is stopping and the worker ends.
constexpr int32_t RUX_SERVER_STOP_MARK = -1;
// Connections a server holds waiting (for their request line or for a worker) when nothing
// else is said; the listen backlog is raised to match. Past it a new connection gets the
// busy reply.
constexpr int32_t RUX_SERVER_QUEUE_SIZE = 1024;
// Descriptors kept free of connections for the index, logs and the rest of the process.
constexpr uint64_t RUX_SERVER_SPARE_DESCRIPTORS = 64;

struct rux_server_statistics {
    qvnlock *lock;        // taken alone: for each added entry and for a whole page
    int32_t size;
    int32_t next;         // the slot the next entry goes to
    int32_t wrapped;      // 1 once every slot has been written
    int32_t *times;       // seconds since the epoch, per slot
    dd_string *requests;  // the request line of each slot, credentials redacted
    int32_t *nb_docs;     // matching documents, per slot
};

struct rux_server {
    rux *index;                       // none while unloaded
    plmr *record_pool;                // the pools the index was loaded with
    plmr *alph_pool;
    rux_loader *loader;               // for the page that loads the index again
    int32_t close_socket;             // 1: close after every reply; 0: wait for the next request without limit
    uint32_t timeout;                 // microseconds; applied to reads only when close_socket is not 0
    rux_protocol_o *protocol;
    rux_router *router;
    int32_t router_from_index;        // 1: router is get_router_rux of the index, dropped and made again with it
    tis_router *question_router;
    int32_t listen_socket;            // -1 once closed
    int_queue *queue;                 // accepted connections waiting for a worker
    int32_t log_level;                // 0 to 3
    d_string *log_prefix;             // empty: no per-thread logs
    int32_t admin_port;               // 0: none
    int32_t allow_list_size;
    int32_t *allow_list;              // IPv4 addresses
    rux_server_statistics *statistics;
    int32_t index_loaded;             // guarded by loaded_lock; workers wait on its condition
    qvnlock *loaded_lock;
    qvrwlock *index_lock;             // read per query, written to load or unload
    int32_t use_concordance;          // 1
    query_mapping *mapping;
    rux_authenticator *authenticator; // none: results are not authorised
    rux_authenticate_fn authenticate; // the program's call into it
    int32_t widening_mode;            // authorisation passes widen TO step by step
    int32_t max_wildcard_expansions;  // 50
    int32_t wildcard_distance;        // 0
    uint32_t request_timeout;         // microseconds the rest of a request line may take once it began
    rux_request_limits limits;        // what one request may ask for (rux_engine.h)
    rux_peer_access *access;          // the peers served; loopback ones only unless configured
    qv_error_handler report_error;    // the program's: told of the first error of each request that raised one; may be null
    rux_server_reader *reader;        // the waiting connections, with workers
    // The stop. Once stopping is set no connection is taken in, a worker that takes the
    // stop mark or finds the flag ends, and the connection each worker serves is shut down
    // for reading, so that a read returns at once while the reply being written goes out.
    std::atomic<int32_t> stopping;
    qvlock *stop_lock;                // guards serving[] against the stop
    int32_t nb_workers;
    std::atomic<int32_t> running;     // workers started and not yet ended
    qvthread **workers;               // joinable
    int32_t *serving;                 // per worker: its connection, or -1
    // The administration pages (rux_admin.h): their listening socket (-1: none), thread and
    // admitted peers; shutdown_asked is 1 once the Shutdown page stopped the server.
    int32_t admin_socket;
    qvthread *admin_thread;
    rux_peer_access *admin_access;
    std::atomic<int32_t> shutdown_asked;
    uint32_t admin_timeout;              // microseconds for a request head; 0: RUX_ADMIN_READ_TIMEOUT
    uint32_t admin_lock_timeout;         // milliseconds unload and load wait for the write lock; 0: RUX_ADMIN_LOCK_TIMEOUT
    rux_server_index_fn before_unload;   // may be null
    rux_server_index_fn after_load;      // may be null
    void *index_hooks_data;
};

// Life cycle. init_ gives the record zeroed but for its defaults (an empty log prefix, the
// use of the concordance, 50 wildcard expansions, the request time-out and bounds, no
// listening socket, no worker), or null when memory ran out. rm_ frees what the record made
// (log prefix, ring, locks, queue, worker table, reader, peer list); the index, pools,
// loader, protocol, routers, mapping and authenticator belong to the program. Only for a
// server whose workers have ended; null passes.
rux_server *init_rux_server();
void rm_rux_server(rux_server *server, int32_t owner);
void set_protocol_rux_server(rux_server *server, rux_protocol_o *protocol);
void set_rux_router_rux_server(rux_server *server, rux_router *router);
void set_tis_router_rux_server(rux_server *server, tis_router *router);
// The log prefix, cut to 99 bytes. 1, or 0 when memory ran out.
int set_log_prefix_rux_server(rux_server *server, const char *prefix);

// Statistics ring. Null when memory ran out, or for a size below 1 (reported).
rux_server_statistics *init_rux_server_statistics(int32_t size);
// Keeps the current time, the request with its credentials redacted, and the count in the
// next slot, under the ring's lock. 1, or 0 when memory ran out (the slot is not used).
int add_entry_rux_server_statistics(rux_server_statistics *ring, const char *text, int32_t count);
void free_rux_server_statistics(rux_server_statistics *ring);   // null passes

// The per-thread query log: with a log level above 0 and a log prefix, a new file named by
// the prefix, ".log." and six unique characters, private to the user, opened for appending.
// Null when the server keeps no logs; when the file cannot be made, "can't open error log\n"
// goes to the error log and the process ends with status 1.
FILE *open_log_rux_server(const rux_server *server);

// The stop, from any thread: the accept loop ends at once, every worker ends after the
// request it is answering (one waiting for an unloaded index is woken). Idempotent.
void stop_rux_server(rux_server *server);
// The same asked from a signal handler: only the flag and a wake-up, both async-signal-safe;
// the accept loop then makes the stop.
void request_stop_rux_server(rux_server *server);
int is_stopping_rux_server(const rux_server *server);
// For a worker: takes socket as the connection it serves; 0 (socket then closed) when the
// server is already stopping. -1 lets it go again.
int serve_socket_rux_server(rux_server *server, int32_t worker, int32_t socket);
