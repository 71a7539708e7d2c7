// rux_builder_server: the accept loop, the workers, the standalone mode and the shared
// builder's configuration file.
#include "qvix/bserver/rux_builder_server.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "qvix/build/coll_context.h"
#include "qvix/build/rux_builder.h"
#include "qvix/build/rux_builder_server_command.h"
#include "qvix/bserver/rux_builder_server_exec.h"
#include "qvix/bserver/rux_builder_server_intake.h"
#include "qvix/index/rux.h"
#include "qvix/index/rux_engine.h"
#include "qvix/serve/rux_engine_make.h"
#include "qvix/serve/rux_peer_access.h"
#include "qvlog/qvlogger.h"
#include "qvltk/sentence_tkzo.h"
#include "qvmemd/mem.h"
#include "qvskt/skt.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_diag.h"
#include "qvthread/qvlock.h"
#include "qvthread/qvthread.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/at_val.h"

std::atomic<int32_t> stop_rux_builder_server{0};

namespace {

// The wake descriptor of the server serving now, for stop_from_signal_; -1 when none.
std::atomic<int> serving_wake{-1};

const char *option(const at_val *options, const char *name)
{
    return options != nullptr ? get_info_value_at_val(name, options) : nullptr;
}

// A count or size: negative values read as absent.
int64_t non_negative_option(const at_val *options, const char *name, int64_t absent)
{
    const int64_t n = get_number_at_val(options, name, absent);
    return n < 0 ? absent : n;
}

int is_stopped()
{
    return stop_rux_builder_server.load() != 0;
}

void log_line(rux_builder_server *server, uint32_t level, const char *text)
{
    if (server->logger != nullptr &&
        can_log_qvlogger(server->logger, level, static_cast<uint32_t>(server->log_flags)))
        write_message_qvlogger(server->logger, text);
}

void reply(const rux_builder_server *server, int socket, const char *word)
{
    skt_write_with_timeout(socket, word, server->timeout);
}

// Every command changes or stops something: a peer off the list runs none, and is told so
// before it has sent anything more.
int32_t accept_peer(void *owner, int socket, int family, const unsigned char *address)
{
    auto *server = static_cast<rux_builder_server *>(owner);
    if (is_allowed_rux_peer_access(server->access, family, address))
        return 0;
    char peer[SKT_ADDRESS_TEXT_SIZE];
    peer_text_rux_peer_access(socket, peer, sizeof peer);
    const std::string line = std::string("REFUSED a command from ") + peer + " (not an allowed peer)\n";
    if (server->logger != nullptr)
        write_message_qvlogger(server->logger, line.c_str());
    else
        qv_diag(QV_DIAG_ERROR, "Error:  %s", line.c_str());
    reply(server, socket, RUX_BS_REPLY_COMMAND_ERROR);
    return -1;
}

// Each error raised under a command's trap reaches the program's handler as it would
// without the trap, unless that is the default one, which would end the process: then the
// diagnostics sink gets the line the default would have written.
void tell_error(uint32_t code, const char *text)
{
    const qv_error_handler handler = get_pcatch();
    if (handler != p_catch)
        handler(code, text);
    else
        qv_diag(QV_DIAG_ERROR, "ERROR: %s\n", text);
}

// One command under an error trap on the calling thread: damaged index files or a lack of
// memory met while it runs fail that command alone, and the caller goes on to the next. The
// reply follows the command's result, not the count of errors raised: an error raised after
// the command has committed (a warning the merge carries on past) must not make the peer
// send again what is already in the index, so every failure returns its failure value.
int run_trapped(rux_builder_server_command *command, rux_builder *shared, rux_engine *engine, qv_error_trap *trap)
{
    trap->report = tell_error;
    set_qv_error_trap(trap);
    const int result = do_rux_builder_server_command(command, shared, engine);
    unset_qv_error_trap(trap);
    return result;
}

// One complete command: run, one reply word.
void serve_command(rux_builder_server *server, int socket, rux_builder_server_command *command, rux_engine *engine,
                   d_string *text)
{
    if (server->logger != nullptr && to_string_rux_builder_server_command(text, command) == 1)
        log_line(server, 1, get_buff_d_string(text));
    qv_error_trap trap{};
    const int result = run_trapped(command, server->shared, engine, &trap);
    if (server->logger != nullptr) {
        std::string finished = std::string("FINISHED ") + (result != 0 ? "OK" : "FAIL") + " ";
        if (trap.nb_errors > 0)
            finished += std::string("ERROR: ") + trap.first;
        finished += "\n";
        log_line(server, 2, finished.c_str());
    }
    reply(server, socket, result == 2 ? RUX_BS_REPLY_FULL : result != 0 ? RUX_BS_REPLY_OK : RUX_BS_REPLY_COMMAND_ERROR);
    if (result == -1)
        request_stop_rux_builder_server(server);
}

qvlogger *open_log(const rux_builder_server *server)
{
    if (server->log_flags == 0 || server->log_level == 0)
        return nullptr;
    qvlogger *logger = open_qvlogger(nullptr, ".bs_log");
    if (logger == nullptr)
        return nullptr;   // the server runs without a log
    set_max_number_of_entries_qvlogger(logger, RUX_BS_LOG_MAX_ENTRIES);
    set_max_number_of_files_qvlogger(logger, RUX_BS_LOG_MAX_FILES);
    set_resume_qvlogger(logger, static_cast<uint32_t>(server->log_resume));
    set_flags_qvlogger(logger, static_cast<uint32_t>(server->log_flags));
    set_level_qvlogger(logger, static_cast<uint32_t>(server->log_level));
    if (const char *prefix = option(server->options, "-log_prefix"))
        set_filename_prefix_qvlogger(logger, prefix);
    if (const char *suffix = option(server->options, "-log_suffix"))
        set_filename_suffix_qvlogger(logger, suffix);
    const int64_t max_files = non_negative_option(server->options, "-log_max_files", -1);
    if (max_files >= 0 && max_files <= UINT32_MAX)
        set_max_number_of_files_qvlogger(logger, static_cast<uint32_t>(max_files));
    const int64_t max_entries = non_negative_option(server->options, "-log_max_entries", -1);
    if (max_entries >= 0 && max_entries <= UINT32_MAX)
        set_max_number_of_entries_qvlogger(logger, static_cast<uint32_t>(max_entries));
    start_qvlogger(logger);
    return logger;
}

uint32_t clamp_u32(int64_t value)
{
    return value < 0 ? 0 : value > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(value);
}

// Sets the stop flag and closes the listening socket once (the accept loop or the end,
// whichever comes first).
void close_listener(rux_builder_server *server)
{
    stop_rux_builder_server.store(1);
    lock_qvnlock(server->lock);
    const int socket = server->listen_socket;
    server->listen_socket = -1;
    unlock_qvnlock(server->lock);
    if (socket >= 0)
        skt_close(socket);
}

void rm_record(rux_builder_server *server)
{
    free_rux_bs_intake(server->intake);
    free_rux_peer_access(server->access);
    free_qvnlock(server->lock);
    qv_free(server->workers);
    qv_free(server);
}

}  // namespace

// ---------------------------------------------------------------------------------------------- workers

void *thread_main_rux_builder_server(void *arg)
{
    auto *server = static_cast<rux_builder_server *>(arg);
    rux_engine *engine = init_rux_engine();
    d_string *text = init_d_string(256);
    if (engine == nullptr || text == nullptr) {
        // A worker that cannot set itself up stops the server rather than leave commands
        // waiting for it.
        request_stop_rux_builder_server(server);
    }
    const int64_t wait_ms = std::max<int64_t>(1, std::min<int64_t>(server->timeout / 1000, INT32_MAX));
    while (!is_stopped() && engine != nullptr && text != nullptr) {
        rux_bs_connection *connection = take_rux_bs_intake(server->intake, static_cast<int32_t>(wait_ms));
        if (connection == nullptr)
            continue;
        serve_command(server, connection->socket, connection->command, engine, text);
        done_rux_bs_intake(server->intake, connection);
    }
    free_d_string(text);
    if (engine != nullptr)
        rm_rux_engine(engine, 0);
    return nullptr;
}

// ---------------------------------------------------------------------------------------------- the server

rux_builder_server *start_rux_builder_server(rux_builder *shared, const at_val *options, int32_t nb_threads,
                                             uint32_t timeout, int32_t queue_size, int32_t log_level)
{
    auto *server = static_cast<rux_builder_server *>(qv_alloc0(sizeof(rux_builder_server)));
    if (server == nullptr)
        return nullptr;
    server->listen_socket = -1;
    server->port = -1;
    server->timeout = timeout;
    server->options = options;
    server->shared = shared;
    server->log_level = log_level;
    server->log_flags = static_cast<int32_t>(non_negative_option(options, "-log_flags", RUX_BS_DEFAULT_LOG_FLAGS));
    server->log_resume = static_cast<int32_t>(non_negative_option(options, "-log_resume", RUX_BS_DEFAULT_LOG_RESUME));
    server->deadline_ms = clamp_u32(non_negative_option(options, "-tbs_command_deadline", RUX_BS_DEFAULT_COMMAND_DEADLINE_MS));
    server->lock = init_qvnlock();
    server->access = init_rux_peer_access(option(options, "-tbs_allow"));
    rux_bs_intake_settings intake{};
    intake.timeout = timeout;
    intake.deadline_ms = server->deadline_ms;
    intake.queue_size = queue_size > 0 ? static_cast<uint32_t>(queue_size) : 1;
    intake.max_doc_len = clamp_u32(non_negative_option(options, "-tbs_max_doc_len", 0));
    intake.max_nb_docs = clamp_u32(non_negative_option(options, "-tbs_max_nb_docs", 0));
    intake.max_command_bytes = static_cast<uint64_t>(non_negative_option(options, "-tbs_max_command_bytes", 0));
    intake.failed_reply = RUX_BS_REPLY_PROTOCOL_ERROR;
    intake.stop_reply = RUX_BS_REPLY_COMMAND_ERROR;
    intake.stop = &stop_rux_builder_server;
    intake.accepted = accept_peer;
    intake.owner = server;
    server->intake = init_rux_bs_intake(&intake);
    const int32_t wanted = nb_threads > 0 ? nb_threads : 1;
    server->workers = static_cast<qvthread **>(qv_alloc0(sizeof(qvthread *) * static_cast<uint64_t>(wanted)));
    if (server->lock == nullptr || server->intake == nullptr || server->access == nullptr || server->workers == nullptr) {
        rm_record(server);
        return nullptr;
    }
    server->logger = open_log(server);
    stop_rux_builder_server.store(0);
    skt_init();
    for (int32_t i = 0; i < wanted; i++) {
        server->workers[i] = create_joinable_qvthread(thread_main_rux_builder_server, server);
        if (server->workers[i] == nullptr)
            break;   // raised; the ones started serve
        server->nb_workers++;
    }
    const int socket = server->nb_workers > 0 ? listen_rux_peer_access(option(options, "-tbs_bind"), shared->tbs_port) : -1;
    if (socket >= 0) {
        server->port = skt_local_port(socket);
        lock_qvnlock(server->lock);   // a worker's wake-up may already look at it
        server->listen_socket = socket;
        unlock_qvnlock(server->lock);
    } else {
        // Nothing to serve: the workers end at once.
        stop_rux_builder_server.store(1);
    }
    return server;
}

void request_stop_rux_builder_server(rux_builder_server *server)
{
    stop_rux_builder_server.store(1);
    if (server != nullptr)
        wake_rux_bs_intake(server->intake);
}

void stop_from_signal_rux_builder_server()
{
    stop_rux_builder_server.store(1);
    const int wake = serving_wake.load();
    if (wake >= 0)
        (void)write(wake, "s", 1);
}

void serve_rux_builder_server(rux_builder_server *server)
{
    if (server == nullptr)
        return;
    // A signal that came before the wake descriptor was known has set the flag, which the
    // intake reads first.
    serving_wake.store(wake_descriptor_rux_bs_intake(server->intake));
    serve_rux_bs_intake(server->intake, server->listen_socket);   // at once without a socket
    close_listener(server);
}

void end_rux_builder_server(rux_builder_server *server)
{
    if (server == nullptr)
        return;
    close_listener(server);
    end_rux_bs_intake(server->intake);   // also when the accept loop never ran
    for (int32_t i = 0; i < server->nb_workers; i++) {
        join_qvthread(server->workers[i]);
        free_qvthread(server->workers[i]);
    }
    serving_wake.store(-1);
    close_qvlogger(server->logger);
    rm_record(server);
    skt_term();
}

void run_rux_builder_server(rux_builder *shared, const at_val *options, int32_t nb_threads, uint32_t timeout,
                            int32_t queue_size, int32_t log_level)
{
    rux_builder_server *server = start_rux_builder_server(shared, options, nb_threads, timeout, queue_size, log_level);
    serve_rux_builder_server(server);
    end_rux_builder_server(server);
}

// ---------------------------------------------------------------------------------------------- standalone

void answer_standalone_rux_builder_server(rux_builder *shared, FILE *file, int input, FILE *out)
{
    stop_rux_builder_server.store(0);
    rux_engine *engine = init_rux_engine();
    rux_builder_server_command *command = init_rux_builder_server_command();
    while (engine != nullptr && command != nullptr && !is_stopped()) {
        // Standard input is waited for as long as it stays open: a slow writer is no error.
        if (read_rux_builder_server_command(command, file != nullptr ? -1 : input, SKT_NO_TIMEOUT, file, engine) == 0) {
            std::fputs(RUX_BS_REPLY_PROTOCOL_ERROR, out);
            break;
        }
        qv_error_trap trap{};
        const int result = run_trapped(command, shared, engine, &trap);
        std::fputs(result == 2 ? RUX_BS_REPLY_FULL : result != 0 ? RUX_BS_REPLY_OK : RUX_BS_REPLY_COMMAND_ERROR, out);
        std::fflush(out);
        if (result != 1 && result != 2)
            break;
    }
    std::fflush(out);
    stop_rux_builder_server.store(1);
    free_rux_builder_server_command(command);
    if (engine != nullptr)
        rm_rux_engine(engine, 0);
}

void run_standalone_rux_builder_server(rux_builder *shared, FILE *file, FILE *in, FILE *out)
{
    answer_standalone_rux_builder_server(shared, file, in != nullptr ? fileno(in) : -1, out);
}

// ---------------------------------------------------------------------------------------------- .binconf

int write_shared_builder_rux_builder_server(const rux_builder *shared, FILE *file)
{
    if (shared == nullptr || file == nullptr || shared->configuration == nullptr || shared->tokenizer == nullptr ||
        shared->sent_tokenizer == nullptr)
        return 0;
    return qv_write_int32_t(file, RUX_BS_BINCONF_VERSION) && write_coll_context(file, shared->configuration) == 1 &&
                   write_tokenizer_o(shared->tokenizer, file) == 1 &&
                   write_sentence_tkzo(file, shared->sent_tokenizer) == 1 &&
                   qv_write_int32_t(file, shared->context_level) && qv_write_int32_t(file, shared->concordance_level) &&
                   qv_write_int32_t(file, shared->has_coords) && qv_write_int32_t(file, shared->nb_int_fields) &&
                   qv_write_int32_t(file, shared->has_auth)
               ? 1
               : 0;
}

int save_shared_builder_rux_builder_server(const rux_builder *shared, const char *path)
{
    if (path == nullptr)
        return 0;
    FILE *file = std::fopen(path, "wb");
    if (file == nullptr)
        return 0;
    const int written = write_shared_builder_rux_builder_server(shared, file);
    const int closed = p_fclose_rux(file) == 0;
    return written && closed ? 1 : 0;
}

int save_by_prefix_shared_builder_rux_builder_server(const rux_builder *shared, const char *prefix, rux_engine *)
{
    if (prefix == nullptr)
        return 0;
    const std::string path = std::string(prefix) + ".binconf";
    return save_shared_builder_rux_builder_server(shared, path.c_str());
}
