// The usage text of _rux_mox and _rux: every run mode with its options, printed for -h and when a
// command line names no run mode.
#pragma once

#include <cstdio>

// Writes the usage text to stream; the result of the last write (EOF when it failed).
int print_usage(FILE *stream);
