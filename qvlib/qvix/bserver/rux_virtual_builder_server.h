// rux_virtual_builder_server: one builder server to its clients (same commands, same reply
// words) that keeps each index as segments on several back-end builder servers, listed in
// the index's <P>.vid. Commands about existing documents or the whole index go to every
// segment; added documents go to one segment, chosen by a segment policy, and a new segment
// is made on a back end chosen by a server policy. It listens on loopback unless a bind
// address is configured and serves only peers on its allow-list.
#pragma once

#include <atomic>
#include <cstdint>

struct at_val;
struct d_string;
struct qvlogger;
struct qvthread;
struct rux_bs_intake;
struct rux_builder_server_command;
struct rux_peer_access;
struct rux_virtual_index_descriptor;

// Placement policies, by number; rux_policy_str names them.
constexpr int32_t RUX_POLICY_IS_SEGMENT_FILL = 0;                    // fill existing segments in order
constexpr int32_t RUX_POLICY_IS_SEGMENT_ROUND_ROBIN_EXISTING = 1;    // rotate over existing segments
constexpr int32_t RUX_POLICY_IS_SEGMENT_ROUND_ROBIN_CREATE = 2;      // a new segment per addition
constexpr int32_t RUX_POLICY_IS_SERVER_FILL = 3;                     // back ends in order, each filled
constexpr int32_t RUX_POLICY_IS_SERVER_ROUND_ROBIN = 4;              // segment numbers spread over back ends
constexpr int32_t RUX_NB_POLICIES = 5;

extern const char *const rux_policy_str[RUX_NB_POLICIES];

// A one-character text is a digit below 5 (else 0); an exact policy name gives its number;
// anything else keeps the digit's value or 0. Null gives 0.
int32_t rux_policy_from_string(const char *text);

// Set by STOP (or by stop_serving_...); the accept loop and every worker read it. Cleared
// when a server starts.
extern std::atomic<int32_t> stop_rux_virtual_builder_server;

// One back end (-bes group i); absent values are back end i-1's.
struct rux_vbs_backend {
    int32_t query_port;      // -bes_<i>_qs_port, 0 for back end 0
    int32_t builder_port;    // -bes_<i>_bs_port, 0 for back end 0
    int32_t max_segments;    // -bes_<i>_max_segments, 1 for back end 0
    d_string *prefix;        // -bes_<i>_prefix, empty for back end 0
    d_string *host;          // -bes_<i>_host, empty for back end 0
};

struct rux_virtual_builder_server {
    uint32_t timeout;              // microseconds, every socket wait; /1000 the queue wait (ms)
    int listen_socket;             // -1 when closed
    int32_t port;                  // the port actually bound
    rux_bs_intake *intake;         // connections while their command arrives, and the complete ones
    const at_val *options;
    d_string *vid_prefix;          // -vid_prefix as given
    d_string *descriptor_prefix;   // the same under the index root: the suffix is taken against it
    d_string *index_root;          // absolute; the <P>.vid files live under it
    qvlogger *logger;              // null without log
    int32_t log_level;
    int32_t log_flags;
    int32_t log_resume;
    int32_t server_policy;
    int32_t segment_policy;
    rux_vbs_backend *backends;
    int32_t nb_backends;
    int32_t max_segments;          // M: the largest max segments of all back ends
    rux_peer_access *access;       // the peers that may send commands
    int32_t nb_threads;
    qvthread **workers;
};

// ---------------------------------------------------------------- serving
// The whole run: start_, serve_, end_. 0 once served until STOP; 1 when the listening
// socket could not be opened (reported on standard error and in the log) or the server
// could not be made. The last two arguments are ignored.
int run_rux_virtual_builder_server(const at_val *options, int32_t nb_threads, uint32_t timeout, int32_t queue_size,
                                   int32_t unused, const char *unused_text);
// The record made from the options (-thread and -timeout replace the arguments), the
// listening socket open on -tbs_port (0: the kernel picks; see port) on -tbs_bind and the
// workers started. Null when the socket cannot be opened ("Error can not open socket %d\n"
// on standard error) or memory ran out; nothing is left running then.
rux_virtual_builder_server *start_rux_virtual_builder_server(const at_val *options, int32_t nb_threads,
                                                             uint32_t timeout, int32_t queue_size);
// The accept loop until STOP, a stop signal or a failing listening socket. Then it stops
// accepting, answers "ERROR" to what was still arriving (nothing to a connection that sent
// nothing) and to what waited for a worker, and joins the workers once they have finished
// the commands they run.
void serve_rux_virtual_builder_server(rux_virtual_builder_server *server);
// Sets the stop flag and wakes the accept loop; callable from any thread.
void stop_serving_rux_virtual_builder_server(rux_virtual_builder_server *server);
// The same for signal handlers (async-signal-safe): acts on the server serving now, if any.
void stop_from_signal_rux_virtual_builder_server();
// After serve_: closes the socket and the log and frees the record and the registry.
void end_rux_virtual_builder_server(rux_virtual_builder_server *server);

// A worker's body: one complete command at a time from the intake until stopped. Commands are
// read by the accept thread within -tbs_command_deadline and under the limits -tbs_max_doc_len,
// -tbs_max_nb_docs and -tbs_max_command_bytes (the reader's defaults when absent).
void thread_main_rux_virtual_builder_server(rux_virtual_builder_server *server);

// ---------------------------------------------------------------- commands
// Runs one command read from a peer: 1 "OK", 2 "FULL", 0 "ERROR", -1 STOP (the stop flag is
// set). The prefix is resolved under the index root for the descriptor; the back ends get
// their segment paths.
int do_rux_virtual_builder_server_command(rux_virtual_builder_server *server, rux_builder_server_command *command);
// Sends the command to every segment of the descriptor, then reads every reply: 1 success
// (no segment: nothing to do), 2 every segment answered "FULL", 0 a segment failed or its
// line could not be read.
int send_rux_virtual_builder_server_loop_multiple(rux_virtual_builder_server *server,
                                                  rux_builder_server_command *command,
                                                  rux_virtual_index_descriptor *descriptor);
// Places an ADD_DOCS on one segment by the policies, making a segment when needed: 1, 2
// (every segment tried is full and none can be made) or 0 (a back end failed, or a segment
// line could not be read or written: nothing more is sent).
int send_rux_virtual_builder_server_loop_single(rux_virtual_builder_server *server,
                                                rux_builder_server_command *command,
                                                rux_virtual_index_descriptor *descriptor);
