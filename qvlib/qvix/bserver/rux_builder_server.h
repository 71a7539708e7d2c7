// rux_builder_server: the server that keeps indexes up to date while they are searched. It
// takes document commands on a TCP port (the accept thread reads every connection's command
// as it arrives, rux_builder_server_intake, and hands complete ones to N workers through a
// bounded queue) or from a file or standard input, runs each through
// do_rux_builder_server_command and answers with one reply word. Only peers on its allow-list
// may send commands, and it listens on loopback unless a bind address is configured.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>

struct at_val;
struct qvnlock;
struct qvlogger;
struct qvthread;
struct rux_bs_intake;
struct rux_builder;
struct rux_engine;
struct rux_peer_access;

// Defaults of the settings read from the options.
constexpr int32_t RUX_BS_DEFAULT_LOG_FLAGS = 255;           // -log_flags
constexpr int32_t RUX_BS_DEFAULT_LOG_RESUME = 1;            // -log_resume
constexpr uint32_t RUX_BS_LOG_MAX_ENTRIES = 1000000;        // per log file, unless -log_max_entries
constexpr uint32_t RUX_BS_LOG_MAX_FILES = 10;               // unless -log_max_files
constexpr int32_t RUX_BS_BINCONF_VERSION = 1;

// Process-wide: set by a STOP command, a stop signal or by the end of the standalone mode,
// read by the accept loop and every worker. A server start sets it back to 0.
extern std::atomic<int32_t> stop_rux_builder_server;

struct rux_builder_server {
    uint32_t timeout;             // microseconds: each line of a command, each socket wait; /1000 a worker's queue wait (ms)
    uint32_t deadline_ms;         // the whole command must arrive within it (-tbs_command_deadline)
    int32_t listen_socket;        // -1 when not listening (never opened, or closed); guarded by lock
    int32_t port;                 // the port bound (the kernel's choice for port 0); -1 when none
    rux_bs_intake *intake;        // connections while their command arrives, and the queue of complete ones
    const at_val *options;        // the program's; borrowed
    rux_builder *shared;          // configuration copied into every work builder; borrowed
    qvlogger *logger;             // none unless log flags and log level are both non-zero
    int32_t log_flags;            // -log_flags, default 255
    int32_t log_resume;           // -log_resume, default 1
    int32_t log_level;            // from the caller
    rux_peer_access *access;      // peers allowed to send commands (-tbs_allow; default loopback)
    uint32_t max_doc_len;         // limits of one command (-tbs_max_doc_len, -tbs_max_nb_docs,
    uint32_t max_nb_docs;         // -tbs_max_command_bytes); 0 for the defaults
    uint64_t max_command_bytes;
    int32_t nb_workers;           // started
    qvthread **workers;           // joinable
    qvnlock *lock;                // guards listen_socket against a worker's wake-up of the accept loop
};

// ---------------------------------------------------------------- TCP server
// Serves until stopped (a STOP command): start_, serve_, end_ in one call. Returns nothing,
// also when the port cannot be opened (the workers are then stopped at once).
void run_rux_builder_server(rux_builder *shared, const at_val *options, int32_t nb_threads, uint32_t timeout,
                            int32_t queue_size, int32_t log_level);
// The three steps, for callers that must know whether the port opened or which port the
// kernel chose. start_ fills the record from the options (-log_* settings, -tbs_bind,
// -tbs_allow, -tbs_command_deadline and the command limits), opens the log, starts the workers and listens on the
// shared builder's tbs_port (0: a port the kernel chooses, see port). It gives the new record,
// whose listen_socket is -1 when the port could not be opened; null when the options are
// malformed (an error raised: a bad -tbs_allow) or memory ran out.
rux_builder_server *start_rux_builder_server(rux_builder *shared, const at_val *options, int32_t nb_threads,
                                             uint32_t timeout, int32_t queue_size, int32_t log_level);
// The accept loop, until the stop flag is set or the socket fails. Then it stops accepting and
// answers what is still arriving "ERROR in protocol" and what waits for a worker "ERROR in
// do the command" (neither has run).
void serve_rux_builder_server(rux_builder_server *server);
// Closes the socket and the log, waits for the workers to finish the commands they run (so
// every lock directory they hold is released) and frees the record. Null passes.
void end_rux_builder_server(rux_builder_server *server);
// Sets the stop flag and wakes the accept loop at once. From any thread.
void request_stop_rux_builder_server(rux_builder_server *server);
// The same for signal handlers (async-signal-safe: an atomic store and a write(2)); acts on
// the server serving now, if any.
void stop_from_signal_rux_builder_server();

// The worker body; arg is the server record.
void *thread_main_rux_builder_server(void *arg);

// ---------------------------------------------------------------- standalone
// Reads and runs commands from file, or without one from in (the program's standard input,
// read through its descriptor and waited for as long as it stays open), until the input
// ends, a command fails or STOP; the reply words go to out (the program's standard output)
// without line ends. Sets the stop flag at its end.
void run_standalone_rux_builder_server(rux_builder *shared, FILE *file, FILE *in, FILE *out);
// The same with the input descriptor (used when file is null) and the output given.
void answer_standalone_rux_builder_server(rux_builder *shared, FILE *file, int input, FILE *out);

// ---------------------------------------------------------------- shared builder file
// <prefix>.binconf, for embedding callers (no run mode writes or reads it). Layout
// (little-endian):
//   int32   version                  1
//   ...     collection configuration write_coll_context
//   ...     tokenizer                 write_tokenizer_o
//   ...     sentence tokenizer        write_sentence_tkzo
//   int32   context level
//   int32   concordance level
//   int32   coordinates flag
//   int32   number of int fields
//   int32   has-auth flag
// Each gives 1 when every byte was written, 0 otherwise (a missing part, an open or write failure).
int write_shared_builder_rux_builder_server(const rux_builder *shared, FILE *file);
int save_shared_builder_rux_builder_server(const rux_builder *shared, const char *path);
int save_by_prefix_shared_builder_rux_builder_server(const rux_builder *shared, const char *prefix,
                                                    rux_engine *engine);   // engine: may be null
