// rux_io: the process's streams as a program hands them to the main program and its run
// modes, so that the library names none itself. The modes that speak a protocol read and
// write these (the standalone query and builder-server readers, the parse repository written
// in binary); every other text goes through the diagnostics sink (qvstd/qv_diag.h).
#pragma once

#include <cstdint>
#include <cstdio>

struct rux_io {
    FILE *in = nullptr;    // the standalone modes' requests: the program's standard input
    FILE *out = nullptr;   // their replies and the parse repository: its standard output
    // 1 when the diagnostics land on a terminal (the program's standard error is one): the
    // build then redraws its progress line in place.
    int32_t progress_on_terminal = 0;
};
