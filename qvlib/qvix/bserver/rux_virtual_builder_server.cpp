// rux_virtual_builder_server: the accept loop and its workers, forwarding of one command to
// the segments of a virtual index (broadcast) or to one of them (placement), and the
// reading of the server's settings from the option map.
#include "qvix/bserver/rux_virtual_builder_server.h"

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "qvix/build/rux_builder_server_command.h"
#include "qvix/bserver/rux_builder_server_intake.h"
#include "qvix/index/rux_index_prefix.h"
#include "qvix/serve/rux_peer_access.h"
#include "qvix/index/rux_virtual_index_descriptor.h"
#include "qvlog/qvlogger.h"
#include "qvmemd/mem.h"
#include "qvskt/skt.h"
#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_diag.h"
#include "qvthread/qvthread.h"
#include "zade/at_val.h"

// Takes builder commands from clients and passes each on to the real builder servers that hold a
// virtual index's segments. start_ reads the options, listens and creates the workers; serve_ then
// runs the intake until the stop flag is set and joins them, and end_ frees everything, so the
// three go in that order. A worker takes one complete command, opens the descriptor its index
// prefix names, and sends it either to every listed segment or to one with room. Throughout, 1
// means done, 2 means full and 0 means failed, and that result becomes the one-word reply. The
// stop flag and the wake descriptor are process-wide.
const char *const rux_policy_str[RUX_NB_POLICIES] = {
    "POLICY_IS_SEGMENT_FILL",         "POLICY_IS_SEGMENT_ROUND_ROBIN_EXISTING", "POLICY_IS_SEGMENT_ROUND_ROBIN_CREATE",
    "POLICY_IS_SERVER_FILL",          "POLICY_IS_SERVER_ROUND_ROBIN",
};

// One flag for the whole process: the workers poll it, the intake is given its address, and the
// signal path sets it. Starting a server resets it to 0.
std::atomic<int32_t> stop_rux_virtual_builder_server{0};

namespace {

// Time-outs are held in microseconds, so this is 10 seconds; the worker loop divides by 1000 where
// it needs milliseconds.
constexpr uint32_t kDefaultTimeoutUs = 10000000;
constexpr uint32_t kLogEntriesPerFile = 1000000;
constexpr uint32_t kLogFiles = 10;
constexpr uint32_t kAnyCategory = 0xFFFFFFFFu;
// The tag of a connection whose peer is not on the allow-list.
constexpr int32_t kRefusedPeer = 1;

// The descriptor a signal handler writes to in order to wake the intake; -1 whenever no server is
// between the start and the end of its serving call.
std::atomic<int> serving_wake{-1};

void log_at(rux_virtual_builder_server *server, uint32_t level, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
void log_at(rux_virtual_builder_server *server, uint32_t level, const char *format, ...)
{
    // The level test comes first, so a message that would not be logged costs no formatting.
    if (can_log_qvlogger(server->logger, level, kAnyCategory) == 0)
        return;
    va_list args;
    va_start(args, format);
    vprintf_message_qvlogger(server->logger, format, args);
    va_end(args);
}

const char *text_of(const d_string *s) { return get_buff_d_string(s); }

// ---------------------------------------------------------------------------------------- set-up

void open_log(rux_virtual_builder_server *server)
{
    // Either setting at 0 turns logging off: server->logger then stays null, and the logging calls
    // in this file pass that null on.
    if (server->log_flags == 0 || server->log_level == 0)
        return;
    qvlogger *logger = open_qvlogger(nullptr, ".vbs_log");
    if (logger == nullptr)
        return;   // runs without a log
    // Built-in limits go in first and the options override them below. The overrides are guarded
    // by a presence test because the number reader's fallback is 0, which would otherwise replace
    // these defaults when an option is absent.
    set_max_number_of_entries_qvlogger(logger, kLogEntriesPerFile);
    set_max_number_of_files_qvlogger(logger, kLogFiles);
    set_resume_qvlogger(logger, static_cast<uint32_t>(server->log_resume));
    set_flags_qvlogger(logger, static_cast<uint32_t>(server->log_flags));
    set_level_qvlogger(logger, static_cast<uint32_t>(server->log_level));
    const at_val *options = server->options;
    if (const char *v = get_info_value_at_val("-log_prefix", options))
        set_filename_prefix_qvlogger(logger, v);
    if (const char *v = get_info_value_at_val("-log_suffix", options))
        set_filename_suffix_qvlogger(logger, v);
    if (get_info_value_at_val("-log_max_files", options) != nullptr)
        set_max_number_of_files_qvlogger(logger,
                                         static_cast<uint32_t>(get_number_at_val(options, "-log_max_files", 0)));
    if (get_info_value_at_val("-log_max_entries", options) != nullptr)
        set_max_number_of_entries_qvlogger(logger,
                                           static_cast<uint32_t>(get_number_at_val(options, "-log_max_entries", 0)));
    start_qvlogger(logger);
    // Published only after the logger is fully set up and started; free_server closes it.
    server->logger = logger;
}

// The index root as an absolute directory name: -index_root, else the working directory.
bool set_index_root(rux_virtual_builder_server *server)
{
    const char *root = get_info_value_at_val("-index_root", server->options);
    std::string absolute;
    // With a working directory of /data, "idx" becomes /data/idx, while a missing or empty option
    // gives /data itself. A root that starts with a slash is taken as written.
    if (root == nullptr || root[0] != '/') {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd) == nullptr)
            return false;
        absolute = cwd;
        if (root != nullptr && root[0] != '\0')
            absolute += std::string("/") + root;
    } else {
        absolute = root;
    }
    return strcpy_d_string(server->index_root, absolute.c_str()) != 0;
}

// The -vid_prefix as the descriptors see the prefixes: under the index root when relative.
bool set_vid_prefix(rux_virtual_builder_server *server)
{
    const char *v = get_info_value_at_val("-vid_prefix", server->options);
    // Both strings are set empty here; the command path later tests the length of
    // descriptor_prefix and passes null to the descriptor when it is 0.
    if (v == nullptr || v[0] == '\0')
        return strcpy_d_string(server->vid_prefix, "") != 0 && strcpy_d_string(server->descriptor_prefix, "") != 0;
    if (strcpy_d_string(server->vid_prefix, v) == 0)
        return false;
    if (v[0] == '/')
        return strcpy_d_string(server->descriptor_prefix, v) != 0;
    // Needs index_root to be filled already, which is why start calls set_index_root first: root
    // /data and prefix "v/" give /data/v/. No slash is added after the prefix.
    return strcpy_d_string(server->descriptor_prefix, text_of(server->index_root)) != 0 &&
           fast_strcat_d_string(server->descriptor_prefix, "/") != 0 &&
           fast_strcat_d_string(server->descriptor_prefix, v) != 0;
}

bool read_backends(rux_virtual_builder_server *server)
{
    const at_val *options = server->options;
    if (get_info_value_at_val("-bes_max_servers", options) == nullptr)
        return true;
    // The option is the highest back-end number, not a count: 2 means back ends 0, 1 and 2, so
    // three entries are allocated. An absent or negative value leaves the server with none, which
    // is not an error.
    const long last = get_number_at_val(options, "-bes_max_servers", -1);
    if (last < 0)
        return true;
    // Checked while the value is still a long, before it is narrowed to 32 bits and used to size
    // the allocation.
    if (last >= 65536) {
        QV_RAISE(QV_ERR_ERROR, "too many back ends (%ld)", last + 1);
        return false;
    }
    const auto n = static_cast<int32_t>(last + 1);
    server->backends = static_cast<rux_vbs_backend *>(qv_alloc0(sizeof(rux_vbs_backend) * static_cast<uint64_t>(n)));
    if (server->backends == nullptr)
        return false;
    // Set before the strings exist: if a later step fails, free_server walks all n entries, and
    // the zero-filled allocation guarantees null pointers in those not reached yet.
    server->nb_backends = n;
    char name[64];
    for (int32_t i = 0; i < n; i++) {
        rux_vbs_backend &b = server->backends[i];
        // A back end inherits each setting it does not give from the one before it, so common
        // values need stating once. With -bes_0_qs_port 9000 and no -bes_1_qs_port, back end 1
        // also gets 9000, and so does back end 2 unless it names its own.
        const rux_vbs_backend *before = i > 0 ? &server->backends[i - 1] : nullptr;
        b.prefix = init_d_string(64);
        b.host = init_d_string(64);
        if (b.prefix == nullptr || b.host == nullptr)
            return false;
        // Absent and present are told apart by the text lookup, so a setting explicitly given as 0
        // stays 0 and is not replaced by the inherited value.
        auto number = [&](const char *format, int32_t absent) {
            std::snprintf(name, sizeof name, format, i);
            if (get_info_value_at_val(name, options) == nullptr)
                return absent;
            return static_cast<int32_t>(get_number_at_val(options, name, 0));
        };
        auto text = [&](const char *format, d_string *out, const d_string *absent) {
            std::snprintf(name, sizeof name, format, i);
            const char *v = get_info_value_at_val(name, options);
            return strcpy_d_string(out, v != nullptr ? v : absent != nullptr ? text_of(absent) : "") != 0;
        };
        // Back end 0 has nothing to inherit: its ports default to 0, its segment limit to 1 and
        // its texts to empty. A builder port of 0 or an empty host later makes open_and_send
        // report a failed connection instead of trying one.
        b.query_port = number("-bes_%d_qs_port", before != nullptr ? before->query_port : 0);
        b.builder_port = number("-bes_%d_bs_port", before != nullptr ? before->builder_port : 0);
        b.max_segments = number("-bes_%d_max_segments", before != nullptr ? before->max_segments : 1);
        if (!text("-bes_%d_prefix", b.prefix, before != nullptr ? before->prefix : nullptr) ||
            !text("-bes_%d_host", b.host, before != nullptr ? before->host : nullptr))
            return false;
        // "seg/" names the directory "seg" as naturally as "seg" does; kept, its slash would
        // give segment names with an empty component, which every builder server refuses.
        uint64_t length = last_c_d_string(b.prefix);
        // "seg//" becomes "seg", but a lone "/" is kept because the loop stops at length 1. Later
        // back ends inherit the trimmed form.
        while (length > 1 && get_buff_d_string(b.prefix)[length - 1] == '/')
            length--;
        if (ncpy_d_string(b.prefix, get_buff_d_string(b.prefix), length) == 0)
            return false;
        // Keeps the largest limit over all back ends; create_segment uses it as the loop bound and
        // skips the pairs beyond a smaller back end's own limit.
        if (b.max_segments > server->max_segments)
            server->max_segments = b.max_segments;
    }
    return true;
}

void free_server(rux_virtual_builder_server *server)
{
    if (server == nullptr)
        return;
    // Copes with a partly built server, because the structure is zero-filled when allocated and
    // the loop checks for a null array. The options are borrowed and stay the caller's.
    for (int32_t i = 0; server->backends != nullptr && i < server->nb_backends; i++) {
        free_d_string(server->backends[i].prefix);
        free_d_string(server->backends[i].host);
    }
    qv_free(server->backends);
    close_qvlogger(server->logger);
    free_d_string(server->vid_prefix);
    free_d_string(server->descriptor_prefix);
    free_d_string(server->index_root);
    free_rux_peer_access(server->access);
    free_rux_bs_intake(server->intake);
    // Frees the array alone. The thread objects in it must have been joined and freed before, as
    // serve_ and end_ do in turn.
    qv_free(server->workers);
    qv_free(server);
}

void *worker_main(void *arg)
{
    thread_main_rux_virtual_builder_server(static_cast<rux_virtual_builder_server *>(arg));
    return nullptr;
}

// ---------------------------------------------------------------------------------------- forwarding

// Connects to the descriptor's current segment and writes the command with its path as
// the prefix: the socket, or -1 (logged).
int open_and_send(rux_virtual_builder_server *server, rux_builder_server_command *command,
                  rux_virtual_index_descriptor *descriptor, d_string *text)
{
    // These are the fields of the segment last selected with rux_vid_parse, so the caller must
    // parse the segment it wants immediately before this call.
    const char *host = text_of(descriptor->host);
    const char *path = text_of(descriptor->path);
    const int32_t port = descriptor->builder_port;
    // An empty host would ask the socket layer for a listener, not a connection.
    const int socket = host[0] != '\0' && port > 0
                           ? skt_open_with_timeout(host, port, server->timeout)
                           : -1;
    if (socket < 0) {
        log_error_qvlogger(server->logger, "ERROR connecting to backend %s:%d:%s\n", host, port, path);
        return -1;
    }
    qv_socket_enable_keepalive(socket, 1);
    // Overwrites the prefix inside the command itself, so after forwarding the command carries the
    // last segment's path and no longer the client's virtual prefix. Each send sets it again,
    // which lets one command object serve all segments in turn.
    if (set_index_prefix_rux_builder_server_command(command, path) == 0 ||
        to_string_rux_builder_server_command(text, command) == 0 ||
        skt_write_with_timeout(socket, text_of(text), server->timeout) == 0) {
        log_error_qvlogger(server->logger, "ERROR sending command to backend %s:%d:%s\n", host, port, path);
        skt_close(socket);
        return -1;
    }
    return socket;
}

// Reads the back end's whole reply and closes: 1 "OK", 2 "FULL", 0 anything else (logged).
int finish_send(rux_virtual_builder_server *server, int socket, d_string *reply)
{
    clear_d_string(reply);
    // The reply has no length or terminator of its own here: it ends when the back end closes the
    // connection, and the socket is closed on this side whatever came back.
    const int64_t got = skt_read_fully(reply, socket, server->timeout);
    skt_close(socket);
    if (got <= 0) {   // an error, or nothing before the time-out or the close
        log_error_qvlogger(server->logger, "ERROR reading response from backend\n");
        return 0;
    }
    // The whole reply must match exactly; "OK" followed by a newline would count as a failure.
    if (std::strcmp(text_of(reply), RUX_BS_REPLY_OK) == 0)
        return 1;
    if (std::strcmp(text_of(reply), RUX_BS_REPLY_FULL) == 0)
        return 2;
    log_error_qvlogger(server->logger, "ERROR backend responded \"%s\"\n", text_of(reply));
    return 0;
}

// What the forwarding of one command needs besides the descriptor.
struct forwarding {
    // The server, command and descriptor are borrowed from the caller; the two strings are scratch
    // buffers that the placement function creates, reuses for every attempt and frees.
    rux_virtual_builder_server *server;
    rux_builder_server_command *command;
    rux_virtual_index_descriptor *descriptor;
    d_string *text;
    d_string *reply;
};

int send_one(forwarding &f)
{
    // Connects, sends and waits for the answer before returning, unlike the broadcast, which
    // separates sending from reading. The placement needs the answer to decide whether to try
    // another segment.
    const int socket = open_and_send(f.server, f.command, f.descriptor, f.text);
    return socket < 0 ? 0 : finish_send(f.server, socket, f.reply);
}

// Segment k as a placement tries it: 1, 2 (full, now or by the cache), or 0 (a failure, or a
// line that cannot be read: nothing is sent then).
int try_segment(forwarding &f, int32_t k)
{
    // Parsing also makes segment k the current one, which the cache lookup, the send and the cache
    // update below all refer to.
    if (rux_vid_parse(f.descriptor, k) != 0) {
        log_error_qvlogger(f.server->logger, "ERROR reading segment #%d of %s\n", k,
                           text_of(f.descriptor->file->filename));
        return 0;
    }
    // A segment remembered as full is skipped without a connection, so a walk over many full
    // segments stays cheap.
    if (rux_vid_cache_get_full(f.descriptor))
        return 2;
    const int result = send_one(f);
    if (result == 2)
        rux_vid_cache_set_full(f.descriptor);
    return result;
}

// The creation step, under the descriptor's exclusive hold; n is the segment count the
// command started with.
int create_segment(forwarding &f, int32_t n)
{
    rux_virtual_builder_server *server = f.server;
    rux_virtual_index_descriptor *descriptor = f.descriptor;
    rux_vid_file *file = descriptor->file;
    // Held while the new segment is filled as well, not just while the file is changed, so two
    // commands cannot both add a segment for the same lack of room.
    lock_exclusive_rux_virtual_index_descriptor(descriptor);
    int result = 2;
    bool walked_all = true;
    // Another command made a segment meanwhile: it is the one to fill first.
    if (file->nb_segments > n) {
        // The count grew from n while this command waited for the hold, so the last segment is one
        // it has not tried. If that one takes the documents or fails, the walk below does not
        // start; only a full one lets it go on.
        result = try_segment(f, file->nb_segments - 1);
        walked_all = result == 2;
    }
    // One pair: false when the walk stops here.
    auto try_pair = [&](int32_t b, int32_t k) {
        const rux_vbs_backend &backend = server->backends[b];
        // True means "go on to the next pair". Pairs beyond the back end's limit and pairs already
        // listed are passed over without sending anything, since listed segments are tried by the
        // caller or just above.
        if (k >= backend.max_segments ||
            rux_vid_contains(descriptor, text_of(backend.host), backend.builder_port, backend.query_port,
                             text_of(backend.prefix), k))
            return true;
        // A segment the file cannot list would hold documents no query server finds.
        if (rux_vid_append(descriptor, text_of(backend.host), backend.builder_port, backend.query_port,
                           text_of(backend.prefix), k) != 0) {
            log_error_qvlogger(server->logger, "ERROR cannot add a segment to %s\n", text_of(file->filename));
            result = 0;
            return false;
        }
        // The segment just appended is the last one, hence nb_segments - 1. It stays listed even
        // if this send fails. A full answer moves on to the next pair; an accepted or failed send
        // ends the walk.
        result = try_segment(f, file->nb_segments - 1);
        return result == 2;
    };
    // Chooses which index moves fastest. For back ends A and B with two segments each, round robin
    // creates A0, B0, A1, B1 and spreads the segments; otherwise the order is A0, A1, B0, B1 and
    // one back end is used up before the next.
    const bool by_segment = server->server_policy == RUX_POLICY_IS_SERVER_ROUND_ROBIN;
    const int32_t outer = by_segment ? server->max_segments : server->nb_backends;
    const int32_t inner = by_segment ? server->nb_backends : server->max_segments;
    // walked_all is tested in both loops, so the first pair that settles the command ends both.
    // With no back ends the body never runs and it stays true.
    for (int32_t i = 0; walked_all && i < outer; i++)
        for (int32_t j = 0; walked_all && j < inner; j++)
            walked_all = by_segment ? try_pair(j, i) : try_pair(i, j);
    if (walked_all) {
        // Every permitted pair is now listed, so later placements need not come here to find that
        // nothing can be made. The store is atomic because the placement function reads the flag
        // without this hold.
        std::atomic_ref<int32_t>(file->complete).store(1);
        if (result == 2 && server->max_segments < file->nb_segments)
            result = try_segment(f, server->max_segments);
    }
    unlock_exclusive_rux_virtual_index_descriptor(descriptor);
    return result;
}

// ---------------------------------------------------------------------------------------- one connection

void reply(rux_virtual_builder_server *server, int socket, const char *word)
{
    // A failed write is ignored: the command has already run or been refused, and its outcome does
    // not depend on the client hearing of it.
    skt_write_with_timeout(socket, word, server->timeout);
}

int32_t accept_peer(void *owner, int, int family, const unsigned char *address)
{
    auto *server = static_cast<rux_virtual_builder_server *>(owner);
    // Only tags the connection. A refused peer's command still reaches a worker, which answers
    // with the error word instead of running it.
    return is_allowed_rux_peer_access(server->access, family, address) ? 0 : kRefusedPeer;
}

void log_failed_read(void *owner, const rux_builder_server_command *command, int begun)
{
    // A connection that closed or timed out before sending any of a command leaves no log entry;
    // only a command broken off part-way does.
    if (begun != 0)
        log_error_qvlogger(static_cast<rux_virtual_builder_server *>(owner)->logger,
                           "ERROR in the virtual builder server protocol %s\n", text_of(command->line));
}

// One complete command: run, one reply word.
void serve_command(rux_virtual_builder_server *server, rux_builder_server_command *command, d_string *text,
                   int socket, bool refused)
{
    const int32_t kind = command->kind;
    // Rendered before the command runs, because forwarding replaces its prefix with segment paths:
    // the log lines below thus show what the client sent. If rendering fails the text is merely
    // empty, and the command still runs.
    if (to_string_rux_builder_server_command(text, command) == 0)
        clear_d_string(text);
    if (refused) {
        reply(server, socket, RUX_VBS_REPLY_ERROR);
        log_error_qvlogger(server->logger, "ERROR command %d refused: the peer is not on the allow-list\n", kind);
        return;
    }
    log_at(server, 1, "Read command %d \n%s\n", kind, text_of(text));
    const int result = do_rux_virtual_builder_server_command(server, command);
    if (result == 2) {
        reply(server, socket, RUX_BS_REPLY_FULL);
        log_at(server, 1, "FULL\n");
    } else if (result != 0) {
        // Covers 1 and also the -1 returned for a stop command, so the client that asked for the
        // stop is told OK.
        reply(server, socket, RUX_BS_REPLY_OK);
    } else {
        reply(server, socket, RUX_VBS_REPLY_ERROR);
        log_error_qvlogger(server->logger, "ERROR in the virtual do command : %s\n", text_of(text));
    }
    log_at(server, 2, "command %d : %s\n", kind, text_of(text));
}

}  // namespace

// ---------------------------------------------------------------------------------------- policies

int32_t rux_policy_from_string(const char *text)
{
    if (text == nullptr)
        return 0;
    // Policy 0, the first name in the table, is the answer for null, empty or unknown text, so a
    // misspelt option is not reported.
    int32_t policy = 0;
    // Accepts a single digit below the number of policies: "3" selects the fourth name, while "12"
    // fails the one-character test and falls back to 0.
    if (text[0] != '\0' && text[1] == '\0' && text[0] >= '0' && text[0] < '0' + RUX_NB_POLICIES)
        policy = text[0] - '0';
    // Relies on the table's order matching the policy numbers: the position of the name is the
    // value returned.
    for (int32_t i = 0; i < RUX_NB_POLICIES; i++)
        if (std::strcmp(text, rux_policy_str[i]) == 0)
            policy = i;
    return policy;
}

// ---------------------------------------------------------------------------------------- commands

int send_rux_virtual_builder_server_loop_multiple(rux_virtual_builder_server *server,
                                                  rux_builder_server_command *command,
                                                  rux_virtual_index_descriptor *descriptor)
{
    // The count is taken once, so a segment appended by another command while this one runs does
    // not receive it. With no segments there is nothing to do, which counts as success.
    const int32_t n = descriptor->file->nb_segments;
    if (n == 0)
        return 1;
    std::vector<int> sockets;
    d_string *text = init_d_string(256);
    d_string *reply = init_d_string(16);
    bool ready = text != nullptr && reply != nullptr;
    try {
        // Entries start at -1, so a segment that is never reached is skipped in the reading loop.
        // If an allocation failed the vector stays empty, both loops do nothing, and the result is
        // 0.
        if (ready)
            sockets.assign(static_cast<size_t>(n), -1);
    } catch (const std::bad_alloc &) {
        ready = false;
    }
    bool failed = !ready;
    // Every segment starts on the command before any reply is awaited.
    for (int32_t k = 0; ready && k < n; k++) {
        if (rux_vid_parse(descriptor, k) != 0) {
            // A segment that cannot be named keeps its documents: the command did not reach it.
            log_error_qvlogger(server->logger, "ERROR reading segment #%d of %s\n", k,
                               text_of(descriptor->file->filename));
            failed = true;
            continue;
        }
        // A failed connection does not stop the loop: the remaining segments still get the
        // command, and the failure only shows in the final result. Waiting for replies in a second
        // loop lets the back ends work at the same time.
        sockets[static_cast<size_t>(k)] = open_and_send(server, command, descriptor, text);
        failed = failed || sockets[static_cast<size_t>(k)] < 0;
    }
    int32_t full = 0;
    for (int32_t k = 0; k < static_cast<int32_t>(sockets.size()); k++) {
        const int socket = sockets[static_cast<size_t>(k)];
        if (socket < 0)
            continue;
        // Runs for every open socket even after a failure, since this call is also what closes it.
        const int result = finish_send(server, socket, reply);
        if (result == 2)
            full++;
        if (result == 0) {
            log_error_qvlogger(server->logger, "ERROR finishing backend communication for segment #%d\n", k);
            failed = true;
        }
    }
    free_d_string(text);
    free_d_string(reply);
    // Full is reported only when every segment said so. Of three segments, OK, FULL, OK gives 1;
    // FULL three times gives 2; OK, OK and one failed connection gives 0.
    if (full == n)
        return 2;
    return failed ? 0 : 1;
}

int send_rux_virtual_builder_server_loop_single(rux_virtual_builder_server *server,
                                                rux_builder_server_command *command,
                                                rux_virtual_index_descriptor *descriptor)
{
    rux_vid_file *file = descriptor->file;
    const int32_t n = file->nb_segments;
    int32_t policy = server->segment_policy;
    // Read once and used for the whole call; if another command completes the descriptor
    // meanwhile, create_segment simply finds no pair left to add.
    const bool complete = std::atomic_ref<int32_t>(file->complete).load() != 0;
    // These two policies go straight to creating a segment without retrying the older ones, so on
    // a complete descriptor there is nothing to try and no connection is made.
    if (complete && (policy == RUX_POLICY_IS_SERVER_FILL || policy == RUX_POLICY_IS_SERVER_ROUND_ROBIN))
        return 2;
    // With no more segments to create, this policy turns to rotating over the existing ones;
    // changing the local copy leaves the server's setting as it was.
    if (complete && policy == RUX_POLICY_IS_SEGMENT_ROUND_ROBIN_CREATE)
        policy = RUX_POLICY_IS_SEGMENT_ROUND_ROBIN_EXISTING;
    forwarding f{server, command, descriptor, init_d_string(256), init_d_string(16)};
    int result = 2;
    if (f.text == nullptr || f.reply == nullptr) {
        result = 0;
    } else if (policy == RUX_POLICY_IS_SEGMENT_FILL || policy == RUX_POLICY_IS_SEGMENT_ROUND_ROBIN_EXISTING) {
        // At most n attempts, going on only while segments are full. A failure ends the walk: a
        // lost reply reads as 0 even if the back end took the documents, and sending them to
        // another segment could then store them twice.
        for (int32_t i = 0; result == 2 && i < n; i++)
            result = try_segment(f, policy == RUX_POLICY_IS_SEGMENT_FILL ? i : rux_vid_file_get_next_segment(file));
        // Rotating over a complete descriptor makes nothing new.
        if (result == 2 && !complete)
            result = create_segment(f, n);
    } else {
        result = create_segment(f, n);
    }
    free_d_string(f.text);
    free_d_string(f.reply);
    return result;
}

int do_rux_virtual_builder_server_command(rux_virtual_builder_server *server, rux_builder_server_command *command)
{
    if (command->kind == RUX_BSC_STOP) {
        // Handled before the prefix is looked at, so a stop needs no index. The -1 is non-zero and
        // so is answered as OK.
        stop_serving_rux_virtual_builder_server(server);
        return -1;
    }
    if (command->kind == RUX_BSC_NONE)
        return 0;
    // The prefix names this server's own <P>.vid: it must stay under the index root, reached
    // without passing a link; its directory is made for an addition only.
    const bool adds = command->kind == RUX_BSC_ADD_DOCS || command->kind == RUX_BSC_UPDATE_DOCS;
    rux_index_place *place = init_rux_index_place();
    const int opened = place != nullptr ? open_checked_rux_index_place(place, text_of(server->index_root),
                                                                       text_of(command->index_prefix), adds ? 1 : 0)
                                        : 0;
    if (opened != 1) {
        free_rux_index_place(place);
        return opened == -1 ? 1 : 0;   // no directory, no descriptor: no segment to send to
    }
    rux_virtual_index_descriptor *descriptor = init_at_rux_virtual_index_descriptor(
        text_of(place->name), text_of(place->files),
        last_c_d_string(server->descriptor_prefix) > 0 ? text_of(server->descriptor_prefix) : nullptr);
    if (descriptor == nullptr) {
        free_rux_index_place(place);
        return 0;
    }
    int result = 0;
    switch (command->kind) {
    case RUX_BSC_ADD_DOCS:
        result = send_rux_virtual_builder_server_loop_single(server, command, descriptor);
        break;
    case RUX_BSC_DEL_DOCS:
    case RUX_BSC_DEL_DOCS_BY_QUERY:
        result = send_rux_virtual_builder_server_loop_multiple(server, command, descriptor);
        break;
    case RUX_BSC_UPDATE_DOCS: {
        // An update becomes two commands built from the same object: a deletion sent to every
        // segment, since any of them may hold the old versions, then an addition placed on one.
        // The deletion must come first, or it would also remove the new versions.
        set_command_rux_builder_server_command(command, RUX_BSC_DEL_DOCS);
        const int deleted = send_rux_virtual_builder_server_loop_multiple(server, command, descriptor);
        set_command_rux_builder_server_command(command, RUX_BSC_ADD_DOCS);
        result = send_rux_virtual_builder_server_loop_single(server, command, descriptor);
        // Old versions left on a segment the deletion missed: the update is not done.
        if (deleted == 0)
            result = 0;
        break;
    }
    case RUX_BSC_UNION:
        result = send_rux_virtual_builder_server_loop_multiple(server, command, descriptor);
        // Drops the remembered full marks, so the next placement asks the segments again instead
        // of skipping them on old answers.
        rux_vid_cache_clear_now(descriptor);
        break;
    case RUX_BSC_DEL_INDEX:
        result = send_rux_virtual_builder_server_loop_multiple(server, command, descriptor);
        rux_vid_cache_clear_now(descriptor);
        clear_rux_vid_file(descriptor->file);
        break;
    default:
        break;
    }
    free_rux_virtual_index_descriptor(descriptor);
    free_rux_index_place(place);
    return result;
}

// ---------------------------------------------------------------------------------------- serving

void thread_main_rux_virtual_builder_server(rux_virtual_builder_server *server)
{
    d_string *text = init_d_string(256);
    // The time-out in milliseconds: 10,000,000 gives 10,000. Values under 1000 come out as 0 and
    // are raised to 1 in the call below.
    const auto wait_ms = static_cast<int32_t>(server->timeout / 1000);
    while (text != nullptr && stop_rux_virtual_builder_server.load() == 0) {
        rux_bs_connection *connection = take_rux_bs_intake(server->intake, wait_ms > 0 ? wait_ms : 1);
        // Nothing arrived in time or the intake was woken; going round again is what makes an idle
        // worker notice the stop flag.
        if (connection == nullptr)
            continue;
        serve_command(server, connection->command, text, connection->socket, connection->tag == kRefusedPeer);
        // Every connection taken must be handed back here, including a refused one or one whose
        // command failed.
        done_rux_bs_intake(server->intake, connection);
    }
    if (text == nullptr)
        stop_serving_rux_virtual_builder_server(server);   // no worker may leave commands waiting
    free_d_string(text);
}

rux_virtual_builder_server *start_rux_virtual_builder_server(const at_val *options, int32_t nb_threads,
                                                             uint32_t timeout, int32_t queue_size)
{
    auto *server = static_cast<rux_virtual_builder_server *>(qv_alloc0(sizeof(rux_virtual_builder_server)));
    if (server == nullptr)
        return nullptr;
    // The allocation is zero-filled, and 0 is a valid descriptor, so "not listening" has to be set
    // explicitly for the test in end_.
    server->listen_socket = -1;
    // Kept as a pointer, not copied: the helpers called below read their settings through it.
    server->options = options;
    server->vid_prefix = init_d_string(64);
    server->descriptor_prefix = init_d_string(128);
    server->index_root = init_d_string(128);
    if (server->vid_prefix == nullptr || server->descriptor_prefix == nullptr || server->index_root == nullptr) {
        free_server(server);
        return nullptr;
    }
    static_init_rux_virtual_index_descriptor();
    stop_rux_virtual_builder_server.store(0);

    static_rux_virtual_index_descriptor_cache_interval(
        static_cast<int32_t>(get_number_at_val(options, "-cache_interval", 0)));
    server->server_policy = rux_policy_from_string(get_info_value_at_val("-server_policy", options));
    server->segment_policy = rux_policy_from_string(get_info_value_at_val("-segment_policy", options));
    const long timeout_option = get_number_at_val(options, "-timeout", static_cast<long>(timeout));
    // Zero or a negative value selects the 10-second default, so there is no way to ask for an
    // unlimited wait.
    server->timeout = timeout_option > 0 ? static_cast<uint32_t>(timeout_option) : kDefaultTimeoutUs;
    nb_threads = static_cast<int32_t>(get_number_at_val(options, "-thread", nb_threads));
    server->nb_threads = nb_threads > 0 ? nb_threads : 1;
    server->log_level = static_cast<int32_t>(get_number_at_val(options, "-log_level", 2));
    server->log_flags = static_cast<int32_t>(get_number_at_val(options, "-log_flags", 255));
    server->log_resume = static_cast<int32_t>(get_number_at_val(options, "-log_resume", 1));
    const auto port = static_cast<int32_t>(get_number_at_val(options, "-tbs_port", 0));
    rux_bs_intake_settings intake{};
    intake.timeout = server->timeout;
    const long deadline = get_number_at_val(options, "-tbs_command_deadline", RUX_BS_DEFAULT_COMMAND_DEADLINE_MS);
    // A negative deadline gets the default, and one too large for 32 bits is capped at the maximum
    // instead of wrapping to a short one. Zero is passed on as it is.
    intake.deadline_ms = deadline < 0 ? RUX_BS_DEFAULT_COMMAND_DEADLINE_MS
                                      : static_cast<uint32_t>(std::min<long>(deadline, UINT32_MAX));
    intake.queue_size = queue_size > 0 ? static_cast<uint32_t>(queue_size) : 1;
    intake.max_doc_len = static_cast<uint32_t>(get_number_at_val(options, "-tbs_max_doc_len", 0));
    intake.max_nb_docs = static_cast<uint32_t>(get_number_at_val(options, "-tbs_max_nb_docs", 0));
    intake.max_command_bytes = static_cast<uint64_t>(get_number_at_val(options, "-tbs_max_command_bytes", 0));
    intake.failed_reply = RUX_VBS_REPLY_ERROR;
    intake.quiet_when_nothing = 1;
    intake.stop_reply = RUX_VBS_REPLY_ERROR;
    // The intake watches the same flag as the workers, so setting it once ends both.
    intake.stop = &stop_rux_virtual_builder_server;
    intake.accepted = accept_peer;
    intake.failed = log_failed_read;
    intake.owner = server;
    server->workers = static_cast<qvthread **>(qv_alloc0(sizeof(qvthread *) * static_cast<uint64_t>(server->nb_threads)));
    // The order matters: the prefix is built from the index root. Evaluation stops at the first
    // failure, and free_server then releases whatever had been made.
    if (server->workers == nullptr || !set_index_root(server) || !set_vid_prefix(server) || !read_backends(server) ||
        (server->access = init_rux_peer_access(get_info_value_at_val("-tbs_allow", options))) == nullptr ||
        (server->intake = init_rux_bs_intake(&intake)) == nullptr) {
        free_server(server);
        static_free_rux_virtual_index_descriptor();
        return nullptr;
    }
    // Opened only once the settings have been accepted, but before listening, so that a socket
    // failure can be logged.
    open_log(server);

    server->listen_socket = listen_rux_peer_access(get_info_value_at_val("-tbs_bind", options), port);
    if (server->listen_socket < 0) {
        log_error_qvlogger(server->logger, "ERROR can not open socket %d\n", port);
        qv_diag(QV_DIAG_ERROR, "Error can not open socket %d\n", port);
        server->listen_socket = -1;
        free_server(server);
        static_free_rux_virtual_index_descriptor();
        return nullptr;
    }
    // The port actually bound: with -tbs_port 0 the system picks a free one, and this is where the
    // caller can find it.
    server->port = skt_local_port(server->listen_socket);
    for (int32_t i = 0; i < server->nb_threads; i++) {
        server->workers[i] = create_joinable_qvthread(worker_main, server);
        if (server->workers[i] == nullptr) {
            // Shrinks the count to the workers that exist, so joining and freeing stop before the
            // empty slot. The normal shutdown is then reused: with the stop flag already set, the
            // serving call winds up and joins them, and end_ frees the server.
            server->nb_threads = i;
            stop_serving_rux_virtual_builder_server(server);
            serve_rux_virtual_builder_server(server);
            end_rux_virtual_builder_server(server);
            return nullptr;
        }
    }
    return server;
}

void stop_serving_rux_virtual_builder_server(rux_virtual_builder_server *server)
{
    // The flag is set before the wake-up, so an intake roused by it finds the stop already
    // requested. A null server sets the flag alone.
    stop_rux_virtual_builder_server.store(1);
    if (server != nullptr)
        wake_rux_bs_intake(server->intake);
}

void stop_from_signal_rux_virtual_builder_server()
{
    // Limited to atomic accesses and write(), which a signal handler may use; taking a lock or
    // writing the log here could deadlock with the code that was interrupted.
    stop_rux_virtual_builder_server.store(1);
    const int wake = serving_wake.load();
    if (wake >= 0)
        (void)write(wake, "s", 1);
}

void serve_rux_virtual_builder_server(rux_virtual_builder_server *server)
{
    // Published before the loop starts, so that a signal can interrupt its wait. This call blocks
    // until serving ends.
    serving_wake.store(wake_descriptor_rux_bs_intake(server->intake));
    serve_rux_bs_intake(server->intake, server->listen_socket);
    // What was still arriving or waiting has been answered; the workers finish what they
    // run and find nothing more to take.
    stop_rux_virtual_builder_server.store(1);
    for (int32_t i = 0; i < server->nb_threads; i++)
        if (server->workers[i] != nullptr)
            join_qvthread(server->workers[i]);
    // Withdrawn before end_ frees the intake, so a late signal does not write to a descriptor that
    // has been closed or reused.
    serving_wake.store(-1);
}

void end_rux_virtual_builder_server(rux_virtual_builder_server *server)
{
    if (server == nullptr)
        return;
    // Call only after serve_ has returned: it frees the thread objects and the intake, which the
    // workers use until they are joined.
    if (server->listen_socket >= 0)
        skt_close(server->listen_socket);
    server->listen_socket = -1;
    for (int32_t i = 0; i < server->nb_threads; i++)
        free_qvthread(server->workers[i]);
    free_server(server);
    static_free_rux_virtual_index_descriptor();
}

int run_rux_virtual_builder_server(const at_val *options, int32_t nb_threads, uint32_t timeout, int32_t queue_size,
                                   int32_t, const char *)
{
    skt_init();
    rux_virtual_builder_server *server = start_rux_virtual_builder_server(options, nb_threads, timeout, queue_size);
    // Start has already cleaned up after itself when it returns null, so only the exit status is
    // left to report.
    if (server == nullptr)
        return 1;
    serve_rux_virtual_builder_server(server);
    end_rux_virtual_builder_server(server);
    return 0;
}
