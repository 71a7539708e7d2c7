// _rux_mox: the full engine as one command-line program, authorising results through the
// host toolkit kernel. The process's streams are handed to the library from here.
#include <unistd.h>

#include <cstdio>

#include "rux_allocator.h"
#include "qvrux/rux_edition.h"
#include "qvrux/rux_io.h"
#include "qvrux/rux_main.h"
#include "zedaziz/speller/speller_search.h"

int main(int argc, char **argv)
{
    tune_allocator_rux(argc, argv);
    set_speller_trace_stream(stderr);   // the spellers' traces, when switched on, go with the diagnostics
    const rux_io io = {stdin, stdout, isatty(fileno(stderr)) != 0 ? 1 : 0};
    return run_main_rux(argc, argv, &RUX_MOX_EDITION, &io);
}
