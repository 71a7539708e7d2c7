// The main program both editions share: common options, the command-line check, the option
// map and one run mode, with the differences of the edition it is given (rux_edition.h).
// Each program's main is this call with its own edition and its own streams.
#pragma once

struct rux_edition;
struct rux_io;

// Runs one invocation over the streams io names (the program's own, from its main): the
// process exit status (0 after a run mode, -h or a command line without one; 1 when the
// checker refused the command line, the options cannot be read or the run mode failed). The
// default error handler ends the process with status 1 itself.
int run_main_rux(int argc, char **argv, const rux_edition *edition, const rux_io *io);
