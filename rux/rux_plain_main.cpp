// _rux: the plain edition of the same program, authorising results over our own HTTP client
// with no kernel image. The process's streams are handed to the library from here.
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
    return run_main_rux(argc, argv, &RUX_PLAIN_EDITION, &io);
}
