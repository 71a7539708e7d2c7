// rux_edition: what tells _rux_mox and _rux apart. Both are the one main program of
// rux_main.h over the same run modes and option map; each program's edition module hands
// it one of these records: the name -version shows, how result authorisation travels, and
// the two command-line differences. Nothing else of the editions differs.
#pragma once

#include <cstdint>

struct rux_authenticator;

struct rux_edition {
    const char *name;                  // the program, as -version names it
    // Moves an authenticator just read from -authenticator (on our own HTTP client) to the
    // edition's transport: 1, or 0 after the edition's own error. Empty: it stays there.
    int (*attachTransport)(rux_authenticator *authenticator) = nullptr;
    int32_t reads_mox_params = 0;      // -mox_params pairs go to add_param_rux_authenticator
    int32_t help_on_stdout = 0;        // -h prints the usage on standard output, not error
};

// The two editions, each defined by its own module (and library) so that a program links
// only its own: RUX_MOX_EDITION (rux_mox_edition.cpp) posts through the host kernel's HTTP
// extension; RUX_PLAIN_EDITION (rux_plain_edition.cpp) through our own HTTP client, with no
// kernel image.
extern const rux_edition RUX_MOX_EDITION;
extern const rux_edition RUX_PLAIN_EDITION;
