// The -builder_server run mode: the shared builder, the settings, then the TCP server or the
// standalone reader.
#include "qvrux/rux_builder_server_mode.h"

#include <signal.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "qvix/build/rux_builder.h"
#include "qvix/bserver/rux_builder_server.h"
#include "qvix/bserver/rux_builder_server_exec.h"
#include "qvskt/skt.h"
#include "qvrux/rux_io.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_diag.h"
#include "qvthread/file_rwlock.h"
#include "zade/at_val.h"

namespace {

// Runs in signal context, so it only passes the request on to the builder server and leaves all
// cleanup to run_builder_server_mode_rux.
void stop_on_signal(int)
{
    stop_from_signal_rux_builder_server();
}

// Narrows an option's 64-bit number without wrapping: -5 becomes 0, and 3000000000 becomes
// 2147483647.
int32_t clamp_i32(int64_t value)
{
    return value < 0 ? 0 : value > INT32_MAX ? INT32_MAX : static_cast<int32_t>(value);
}

// The order matters: previous_[i] holds the earlier action of kStopSignals[i], and both loops
// below count to 2.
constexpr int kStopSignals[] = {SIGTERM, SIGINT};

}  // namespace

void command_error_handler_rux(uint32_t code, const char *text)
{
    // Returning lets the code that raised the error carry on; any other code goes to p_catch.
    if (code == QV_ERR_ERROR) {
        qv_diag(QV_DIAG_ERROR, "ERROR: %s\n", text);
        return;
    }
    p_catch(code, text);
}

rux_stop_signals::rux_stop_signals(void (*stop)(int)) : previous_{}
{
    struct sigaction action {};
    action.sa_handler = stop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;   // the second signal is not caught
    for (int i = 0; i < 2; i++)
        sigaction(kStopSignals[i], &action, &previous_[i]);
}

rux_stop_signals::~rux_stop_signals()
{
    for (int i = 0; i < 2; i++)
        sigaction(kStopSignals[i], &previous_[i], nullptr);
}

int run_builder_server_mode_rux(const at_val *options, const rux_io *io)
{
    const char *root = get_info_value_at_val("-index_root", options);
    // Done before anything is acquired, so this failure returns with nothing to release.
    if (set_index_root_rux_builder_server(root) == 0) {
        qv_diag(QV_DIAG_ERROR, "Error:  The index root \"%s\" cannot be used.\n", root != nullptr ? root : ".");
        return 1;
    }
    // Each return from here on must pair this with free_file_rwlock.
    init_file_rwlock();
    rux_builder *builder = make_rux_builder(nullptr, options);
    if (builder == nullptr) {
        free_file_rwlock();
        return 1;   // the builder said why
    }
    const int32_t nb_threads = clamp_i32(get_number_at_val(options, "-thread", 1));
    const int64_t timeout = get_number_at_val(options, "-timeout", 10000000);
    // Capped before the cast, so a very large -timeout cannot wrap round to a short one.
    const uint32_t socket_timeout = timeout >= SKT_NO_TIMEOUT ? SKT_NO_TIMEOUT : static_cast<uint32_t>(timeout);
    const int32_t queue_size = clamp_i32(get_number_at_val(options, "-skt_queue_size", 10));
    const int32_t log_level = clamp_i32(get_number_at_val(options, "-log_level", 0));
    int status = 0;
    const qv_error_handler previous = get_pcatch();
    // Installed only once the shared builder exists, so errors raised while making it still reach
    // the earlier handler.
    set_pcatch(command_error_handler_rux);
    if (builder->tbs_port != 0) {
        // Constructed before the server starts and destroyed after it has ended, so the stop
        // signals are covered for the server's whole life.
        const rux_stop_signals signals(stop_on_signal);
        rux_builder_server *server =
            start_rux_builder_server(builder, options, nb_threads, socket_timeout, queue_size, log_level);
        if (server == nullptr) {
            status = 1;   // raised: a malformed allow-list, or no memory
        } else {
            if (server->listen_socket < 0) {
                // Not serving must not read as a clean stop.
                qv_diag(QV_DIAG_ERROR, "Error:  The builder server cannot listen on port %d.\n",
                        static_cast<int>(builder->tbs_port));
                status = 1;
            }
            // A server without a listening socket takes this path too, so it is ended like a
            // working one while status keeps the 1.
            serve_rux_builder_server(server);
            end_rux_builder_server(server);
        }
    } else {
        const char *path = get_info_value_at_val("-log_file", options);
        FILE *file = path != nullptr ? std::fopen(path, "rb") : nullptr;
        run_standalone_rux_builder_server(builder, file, io->in, io->out);
        // Only the file opened here is closed; the streams in io belong to the caller.
        if (file != nullptr)
            std::fclose(file);
    }
    set_pcatch(previous);
    std::fflush(io->out);
    qv_diag_flush();
    rm_rux_builder(builder, 0);
    free_file_rwlock();
    return status;
}
