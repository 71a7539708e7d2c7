// rux_builder_server_intake: the connections of a builder server or a virtual builder server
// while their command arrives. One thread polls the listening socket and every connection and
// feeds each one's command reader as its bytes come, so a slow or idle peer holds no worker:
// workers are handed complete commands only. Each command must arrive within its deadline
// and each of its lines within the time-out; one that does not, or is malformed, is answered
// here and its connection drained and closed. Used by rux_builder_server and
// rux_virtual_builder_server, which answer the commands.
#pragma once

#include <atomic>
#include <cstdint>

#include "qvskt/skt.h"

struct rux_builder_server_command;
struct rux_bs_intake;

// How long a whole command may take to arrive unless the server says otherwise
// (-tbs_command_deadline, milliseconds).
constexpr uint32_t RUX_BS_DEFAULT_COMMAND_DEADLINE_MS = 60000;
// Connections held at once, reading or waiting for a worker; one more is closed unanswered.
constexpr uint32_t RUX_BS_MAX_CONNECTIONS = 1024;
// What a connection answered here may still send is read and dropped, at most this much and
// within the time-out (10 s at most), so that closing does not reset it before the peer has
// read the reply.
constexpr uint64_t RUX_BS_DRAIN_BYTES = 1u << 20;

// One connection, handed to a worker once its command is complete.
struct rux_bs_connection {
    int socket;                            // blocking again when handed over
    int32_t tag;                           // what the server's accept hook gave it
    rux_builder_server_command *command;   // complete when handed over; the worker may reuse it
};

struct rux_bs_intake_settings {
    uint32_t timeout;              // µs for each line and each wait inside a body; SKT_NO_TIMEOUT: none
    uint32_t deadline_ms;          // the whole command, from the accept; 0: none
    uint32_t queue_size;           // complete commands waiting for a worker; one more gets stop_reply
    uint32_t max_connections;      // 0: RUX_BS_MAX_CONNECTIONS
    uint32_t max_doc_len;          // the command limits (0: the reader's defaults)
    uint32_t max_nb_docs;
    uint64_t max_command_bytes;
    uint64_t max_held_bytes;       // every command being read together; 0: four commands' worth
    const char *failed_reply;      // to a command that did not arrive whole and well-formed
    int32_t quiet_when_nothing;    // 1: a connection on which nothing came is closed without a reply
    const char *stop_reply;        // to a complete command that a stop or a full queue leaves unrun
    const std::atomic<int32_t> *stop;   // the server's stop flag, read each turn
    // A new connection: a tag >= 0 kept with it, or -1 when the hook has answered it itself
    // (it is then drained and closed). Null: every connection is read, tag 0.
    int32_t (*accepted)(void *owner, int socket, int family, const unsigned char *address);
    // A command that did not arrive, before its reply (for the log): its record as far as it
    // was read, and whether anything but line ends came.
    void (*failed)(void *owner, const rux_builder_server_command *command, int begun);
    void *owner;
    // An accept that fails for want of descriptors or memory leaves the client queued and the
    // listener ready: the listener then leaves the poll for the rest's pause, the connections
    // being served meanwhile; with a rest hook, the hook is the rest. Zeroed: the default.
    skt_accept_rest accept_rest;
};

// Life cycle. A new intake (settings copied; the strings and the owner stay borrowed), or null
// when memory or descriptors ran out.
rux_bs_intake *init_rux_bs_intake(const rux_bs_intake_settings *settings);
// After serve_ has returned and every worker is done. Null passes.
void free_rux_bs_intake(rux_bs_intake *intake);

// The accept thread: accepts on listen_socket and reads commands until the stop flag is set
// (seen at once when stop_ or a write to the wake descriptor wakes it) or the listening socket
// fails. Then commands still arriving get failed_reply, complete ones not yet taken
// stop_reply, and take_ gives nothing more. The listening socket stays the caller's.
void serve_rux_bs_intake(rux_bs_intake *intake, int listen_socket);
// Wakes serve_ to look at the stop flag. From any thread.
void wake_rux_bs_intake(rux_bs_intake *intake);
// A descriptor a byte written to wakes serve_: for signal handlers, which may only write(2).
int wake_descriptor_rux_bs_intake(const rux_bs_intake *intake);

// Nothing more is handed out: take_ gives null at once from now on, to the workers waiting
// too. serve_ does it when it returns; a server that never served calls it before joining
// its workers.
void end_rux_bs_intake(rux_bs_intake *intake);

// For workers: the next complete command, waiting at most wait_ms; null on time-out and
// once serving has ended. The connection is the worker's until done_.
rux_bs_connection *take_rux_bs_intake(rux_bs_intake *intake, int32_t wait_ms);
// Closes the connection (what its peer already sent is read first) and frees it.
void done_rux_bs_intake(rux_bs_intake *intake, rux_bs_connection *connection);

// Connections held now (reading, draining, waiting for a worker or with one), and complete
// commands waiting for a worker: for tests.
uint32_t nb_connections_rux_bs_intake(rux_bs_intake *intake);
uint32_t nb_waiting_rux_bs_intake(rux_bs_intake *intake);
