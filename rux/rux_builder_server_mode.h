// The -builder_server run mode of _rux_mox: makes the shared builder from the options and
// serves builder commands over TCP on -tbs_port, or without a port reads them from the
// -log_file file (or standard input).
#pragma once

struct at_val;

// The exit status: 0 once the server has stopped or the input ended; 1 when the shared
// builder could not be made, the index root is not usable, or the port could not be
// opened (the message is on standard error).
int run_builder_server_mode_rux(const at_val *options);
