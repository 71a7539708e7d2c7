// The option checker of _rux_mox: every argument left after the common options is checked
// for its values, then the options for their fit to the run mode. The first fault is one
// "Error:  " message on standard error and the end of the process with status 1.
#pragma once

#include <string>

struct d_strings;

// Returns only when the command line is acceptable; its result means nothing. argv[0] is
// the program name and is not read.
int check_rux_args(int argc, char **argv);

// Every option of required must be in seen (the first missing one is named through
// missing_format), and every option of seen must be in required or accepted (the first
// stray one is named through refused_format). Both lists end with a null entry. Returns
// only when seen fits.
int check_rux_args_combination(const d_strings *seen, const char *const *required, const char *const *accepted,
                               const char *missing_format, const char *refused_format);

// The message check_rux_args would print before ending the process, or "" when the command
// line is acceptable; nothing is printed and the process goes on.
std::string find_fault_rux_args(int argc, const char *const *argv);
