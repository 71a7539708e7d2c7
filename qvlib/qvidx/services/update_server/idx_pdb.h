// idx_pdb: the update server. It accepts IDX_CMD commands on a TCP port (one command and
// one reply per connection), stores them as events (idx_pdb_data.h) and, in master mode,
// forwards the stored events in order to a list of downstream update servers, one
// forwarding thread per downstream server so each gets each event once and in order.
// It listens on loopback unless a bind address is configured, and only peers on the allow
// list may add events (any peer may ask for the last id).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "qvidx/services/update_server/idx_pdb_data.h"
#include "qvskt/skt.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvthread/int_queue.h"

struct rux_peer_access;

constexpr uint32_t IDX_PDB_FORWARD_BATCH = 100;          // events sent to one server per cycle
constexpr uint32_t IDX_PDB_FORWARD_INTERVAL_MS = 10000;  // pause between forwarding cycles
constexpr uint32_t IDX_PDB_NET_TIMEOUT = 5000000;        // microseconds for a connect or a reply

// Configuration: KEY=value lines (keys at the start of the line; "#" lines and empty lines
// skipped). Numbers are leading decimal digits; a value without any is refused.
struct idx_config {
    int32_t debug;                    // "pdb_debug=": 1 reports the configuration and forwarding progress
    d_string *prefix;                 // "pdb_prefix="
    d_string *home;                   // "pdb_home="
    d_string *mode;                   // "pdb_mode=": only "master" serves
    int32_t update_port;              // "pdb_update_port=" (0: the kernel picks one)
    int32_t server_port;              // "pdb_server_port=": read and shown only
    int32_t nb_update_thread;         // "pdb_nb_update_thread="
    int32_t nb_server_thread;         // "pdb_nb_server_thread=": read and shown only
    int32_t nb_update_servers;        // count of update_servers
    int32_t sz_update_skt_queue;      // "pdb_sz_update_skt_queue="
    d_strings *update_servers;        // "pdb_update_servers=": comma-separated hosts, lines add up
    int32_t updater_port;             // "updater_port=": port of the downstream servers
    d_string *updater_prefix;         // "updater_prefix=" (parse_config_file_idx_pdb only)
    d_string *updater_homedir;        // "updater_homedir=" (parse_config_file_idx_pdb only)
    d_string *bind_address;           // "pdb_bind_address=": empty listens on loopback
    d_string *allow;                  // "pdb_allow=": peers that may add events; empty: loopback
    uint32_t forward_interval_ms;     // "pdb_forward_interval_ms=", IDX_PDB_FORWARD_INTERVAL_MS by default
};

struct idx_pdb {
    int32_t reserved;
    idx_pdb_data *data;
    idx_config *config;
    int_queue *queue;                 // accepted sockets, made when the server starts
    rux_peer_access *access;          // made when the server starts
    uint32_t net_timeout;             // microseconds for each forwarding wait, IDX_PDB_NET_TIMEOUT
    int listener;                     // -1 until listening
    skt_accept_rest accept_rest;      // how the accept loop rests when descriptors run short
    std::atomic<int> port;            // the port listened on, 0 until then
    std::atomic<int> stop;            // set by stop_server_idx_pdb
    std::mutex mutex;                 // guards the wake-ups below
    std::condition_variable changed;
    uint64_t wake;                    // bumped to start a forwarding cycle at once
    std::vector<uint64_t> seen;       // per forwarding thread, the last wake-up it finished
};

idx_config *init_idx_config();
void free_idx_config(idx_config *config);
// Reads every key above from an open file into config; reports the configuration through
// the diagnostic hook when debug is set. 1, or 0 (raised, "update server: pdb_update_port=x
// is not a number\n") at a numeric value that is not a number.
int parse_config_idx_pdb(FILE *file, idx_config *config);
// Reads only "updater_prefix=", "updater_homedir=" and "updater_port="; 1 or 0 as above.
int parse_config_file_idx_pdb(FILE *file, idx_config *config);

idx_pdb *init_idx_pdb();
// Reads the configuration file and opens its store: null when the file cannot be opened
// (or, after their raised errors, a numeric value is not a number or the store cannot be opened).
idx_pdb *load_idx_pdb(const char *config_path);
void free_idx_pdb(idx_pdb *pdb);      // only once no server runs on it

// The threaded server: nothing unless mode is "master"; otherwise runs the command workers
// and the forwarding threads until the listening socket fails or stop_server_idx_pdb is
// called, then joins them. 0 after a stop, -1 when it could not listen or start.
int start_server_idx_pdb(idx_pdb *pdb);
// The single-threaded server (no lock, no forwarding); same ending.
int start_update_idx_pdb(idx_pdb *pdb);
void stop_server_idx_pdb(idx_pdb *pdb);
// The port once listening (waits at most timeout_ms, or until a stop): 0 when not listening.
int wait_port_idx_pdb(idx_pdb *pdb, uint32_t timeout_ms);
// Starts a forwarding cycle at once and waits at most timeout_ms until every forwarding
// thread finished one more: 1, or 0 on time-out.
int run_forwarding_cycle_idx_pdb(idx_pdb *pdb, uint32_t timeout_ms);

// One command from socket, stored, answered ("OK EVENTID=%d\n" or "ERR\n"); the socket is
// left open. may_write 0 refuses ADD_DOC. An error raised while answering makes the reply
// "ERR\n" and goes to the diagnostic hook as a warning, "update server: command failed: ...".
void handle_connection_idx_pdb(idx_pdb *pdb, int socket, int lock, int may_write);
// One forwarding pass to the downstream server at host: events sent.
uint32_t forward_once_idx_pdb(idx_pdb *pdb, const char *host);
