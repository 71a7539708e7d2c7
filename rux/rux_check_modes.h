// The index-check run modes of _rux_mox: -check, -check_sorted and -check_inclusive, and the
// option map they read, made from the words left after the common options.
#pragma once

struct at_val;

// The option map of a command line: each "-name" followed by its words (joined by single
// blanks) or, when no word follows, the flag value "-". Null when no memory.
at_val *read_option_map_rux(int argc, char **argv);

// 1 when the options name one of the check modes, 0 otherwise.
int is_check_mode_rux(const at_val *options);
// Runs the check mode the options name: its output on standard output, errors on standard
// error. The exit status: 0 when the check ran, 1 when an option is missing or the index
// does not load.
int run_check_mode_rux(const at_val *options);
