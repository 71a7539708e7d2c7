// The -virtual_builder_server run mode: one worker, a ten-second time-out and the socket
// queue size are the defaults the server starts from; -thread and -timeout replace them.
#include "qvrux/rux_virtual_builder_server_mode.h"

#include "qvrux/rux_builder_server_mode.h"

#include <cstdio>
#include <cstdlib>

#include "qvix/bserver/rux_virtual_builder_server.h"
#include "qvstd/pup_exception.h"
#include "zade/at_val.h"

namespace {

constexpr int32_t kThreads = 1;
constexpr uint32_t kTimeoutUs = 10000000;
constexpr int32_t kQueueSize = 10;

void stop_on_signal(int)
{
    stop_from_signal_rux_virtual_builder_server();
}

}  // namespace

int run_virtual_builder_server_mode_rux(const at_val *options)
{
    const char *queue = get_info_value_at_val("-skt_queue_size", options);
    const int32_t queue_size = queue != nullptr ? static_cast<int32_t>(std::strtol(queue, nullptr, 10)) : kQueueSize;
    const qv_error_handler before = get_pcatch();
    set_pcatch(command_error_handler_rux);
    const rux_stop_signals signals(stop_on_signal);
    const int status = run_rux_virtual_builder_server(options, kThreads, kTimeoutUs, queue_size, 0, "");
    set_pcatch(before);
    return status;
}
