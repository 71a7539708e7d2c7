// The -virtual_builder_server run mode of _rux_mox: serves the virtual builder server until
// a STOP command, SIGTERM or SIGINT, with everything it needs read from the option map by the
// server itself.
#pragma once

struct at_val;

// The exit status: 0 once the server ran until stopped (a command or a signal); 1 when its port could not be
// opened (the error is on standard error) or the server could not be made.
int run_virtual_builder_server_mode_rux(const at_val *options);
