// ipdb: the document-event database. Clients send DB_CMD records (db_cmd_record.h) framed
// by the lines "IPDB_START" and "IPDB_END"; every add or delete is numbered as an event
// (from 0) and kept in the events bundle "%s.env", and the current text of each document
// in the documents bundle "%s.doc". GET_EVE hands stored events out by number.
//
// The server listens as the builder server does: on loopback unless a bind address is
// configured, and only peers on the allow-list (loopback when none is given) may store
// commands; any peer that can connect may read events. Every wait has a deadline and the
// collected text of one command is bounded. An error while answering one command becomes
// that command's reply, "IPDB_ERROR <text>\n", and the server goes on. One GET_EVE reply
// holds at most max_reply_events events and, past its first, max_reply_bytes bytes of
// records, so answering one request is bounded: a client asks again from the event after the
// last it got until a reply brings none (the updater does).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "qvskt/skt.h"

struct doc_bundle;
struct qvpthread_lock;
struct rux_peer_access;

constexpr int32_t IPDB_LOCK_FAILED = 100000000;   // the answer when a lock could not be taken
constexpr int32_t IPDB_REFUSED = -1;              // a command refused or not stored (raised)
constexpr int32_t IPDB_DEFAULT_IDLE_TIMEOUT_MS = 60000;
constexpr int32_t IPDB_DEFAULT_MAX_COMMAND_BYTES = 64 << 20;
constexpr int32_t IPDB_DEFAULT_MAX_REPLY_EVENTS = 10000;
constexpr int32_t IPDB_DEFAULT_MAX_REPLY_BYTES = 64 << 20;

// KEY=value lines at the start of a line; other lines are ignored.
struct ipdb_config {
    int32_t port;               // "PORT="; 0 lets the kernel choose
    int32_t nb_threads;         // "NB_THREADS="; 0 serves in the calling thread
    int32_t close_socket;       // "CLOSE_SOCKET="; 1 closes the connection after every command
    int32_t idle_timeout_ms;    // "IDLE_TIMEOUT_MS=": a connection silent this long is closed
    int32_t max_command_bytes;  // "MAX_COMMAND_BYTES=": a longer command is refused, its connection closed
    int32_t max_reply_events;   // "MAX_REPLY_EVENTS=": the most events one GET_EVE reply holds
    int32_t max_reply_bytes;    // "MAX_REPLY_BYTES=": record bytes one GET_EVE reply holds past its first event
    std::string bind_address;   // "BIND_ADDRESS="; empty: loopback
    std::string allowed_peers;  // "ALLOWED_PEERS=": who may store commands (rux_peer_access list)
};

struct ipdb {
    int32_t next_event;             // events stored; the next one gets this number
    doc_bundle *events;             // key: decimal event number; text: its DB_CMD record
    qvpthread_lock *events_lock;    // guards events and next_event
    doc_bundle *documents;          // key: URL; text: the document's current text
    qvpthread_lock *documents_lock;
    ipdb_config *config;            // attached by the caller, owned
    std::mutex accept_lock;         // one worker accepts at a time
    skt_accept_rest accept_rest;    // how a worker rests when accepting fails for want of descriptors
    int listen_socket;              // -1 until listening
    rux_peer_access *access;        // made from config->allowed_peers when the server starts
    std::atomic<int> stopping;      // set by stop_server_ipdb
    std::atomic<int> port;          // the port listened on, once listening
};

// A new, empty database over new bundles (a bundle's file size limit is max_file_size, 0
// none), or the one stored under prefix. Null, raised, when a bundle cannot be opened.
ipdb *init_ipdb(const char *prefix, int32_t max_file_size);
ipdb *load_ipdb(const char *prefix, int32_t max_file_size);
void free_ipdb(ipdb *db);   // closes the listener, frees bundles, locks, configuration; null passes

// The configuration file at path; a missing file gives the defaults. Null when memory ran
// out, or (raised, "event database: PORT=x is not a number\n") a numeric value is not a number.
ipdb_config *load_config_ipdb(const char *path);
ipdb_config *init_ipdb_config();   // the defaults
void free_ipdb_config(ipdb_config *config);

// Storing one command: its event number, IPDB_LOCK_FAILED when a lock could not be taken
// (nothing stored), IPDB_REFUSED (raised) for values a record cannot hold, a DEL_DOC of a
// document that is not stored ("unknown document %s\n", nothing stored) or a bundle that
// refused the record.
int32_t add_doc_ipdb(ipdb *db, const char *url, const char *text, const char *type);
int32_t del_doc_ipdb(ipdb *db, const char *url);
int32_t add_bool_ipdb(ipdb *db, const char *url, const char *field, const char *term);
int32_t del_bool_ipdb(ipdb *db, const char *url, const char *field, const char *term);
// Appends the records of events start, start+1, ... (at most max when max is not 0, none
// past the last stored) to list: how many, or IPDB_LOCK_FAILED / IPDB_REFUSED.
int32_t get_events_ipdb(std::vector<std::string> *list, ipdb *db, uint32_t start, uint32_t max);
// The same, ending before the event that would take the records appended past max_bytes
// (the first event is always taken, so a caller that asks again always gets further).
int32_t get_events_bounded_ipdb(std::vector<std::string> *list, ipdb *db, uint32_t start, uint32_t max,
                                uint64_t max_bytes);

// Listens (config's port, bind address and peers) and serves. With nb_threads 0 it serves
// in the calling thread; otherwise it starts nb_threads workers and waits for them. Returns
// 0 after stop_server_ipdb, -1 (raised) when listening failed or the workers could not
// all be started (those started are stopped first).
int start_server_ipdb(ipdb *db);
// Listening only: 0 when db->listen_socket is open (db->port tells where), -1 (raised).
int listen_ipdb(ipdb *db);
// A worker: accepts (under the accept lock) and serves connections until stopping.
void thread_main_ipdb(ipdb *db);
// Makes the workers end within their next wait (at most about a tenth of a second).
void stop_server_ipdb(ipdb *db);
