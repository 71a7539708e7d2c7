// The option checker of _rux_mox: every argument left after the common options is checked
// for its values, then the options for their fit to the run mode. The first fault is one
// "Error:  " message as an error through the diagnostics sink (standard error by default),
// and a result of 0 the program ends on (status 1), before anything is made.
#pragma once

#include <string>

struct d_strings;

// 1 when the command line is acceptable, 0 after the message of its first fault. argv[0]
// is the program name and is not read.
int check_rux_args(int argc, char **argv);

// Every option of required must be in seen (the first missing one is named through
// missing_format), and every option of seen must be in required or accepted (the first
// stray one is named through refused_format). Both lists end with a null entry. 1 when seen
// fits, 0 after the message.
int check_rux_args_combination(const d_strings *seen, const char *const *required, const char *const *accepted,
                               const char *missing_format, const char *refused_format);

// The message check_rux_args would write, or "" when the command line is acceptable;
// nothing is written.
std::string find_fault_rux_args(int argc, const char *const *argv);
