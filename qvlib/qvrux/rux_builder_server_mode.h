// The -builder_server run mode of _rux_mox: makes the shared builder from the options and
// serves builder commands over TCP on -tbs_port, or without a port reads them from the
// -log_file file (or the input io names) and answers on io's output. SIGTERM and SIGINT stop
// a serving server in order.
#pragma once

#include <signal.h>

#include <cstdint>

struct at_val;
struct rux_io;

// The exit status: 0 once the server has stopped or the input ended; 1 when the shared
// builder could not be made, the index root is not usable, or the port could not be
// opened (the message goes as an error through the diagnostics sink).
int run_builder_server_mode_rux(const at_val *options, const rux_io *io);

// While it lives, SIGTERM and SIGINT call stop() (async-signal-safe) once; a second signal
// has its default effect, for an operator who will not wait. The earlier actions come back
// at the end. For the server run modes.
// While a builder server serves, an error raised by one command is that command's failure:
// written as an error through the diagnostics sink and answered with the error reply, not
// the end of a server every other index relies on. Running out of memory still ends the
// process. For the two builder-server run modes, as their error handler.
void command_error_handler_rux(uint32_t code, const char *text);

class rux_stop_signals {
  public:
    explicit rux_stop_signals(void (*stop)(int));
    ~rux_stop_signals();
    rux_stop_signals(const rux_stop_signals &) = delete;
    rux_stop_signals &operator=(const rux_stop_signals &) = delete;

  private:
    struct sigaction previous_[2];   // SIGTERM, SIGINT
};
