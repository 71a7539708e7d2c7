// dorlin_wire: the one line reader under the categories and concepts server client's
// helpers (dorlin_client.h), with its three ways of ending a line. The exchanges use the
// helpers of dorlin_client.h; this form adds the greeting's own reader and time-out.
#pragma once

#include <cstdint>

struct dorlin_client;

enum class dorlin_line_mode {
    chop,    // NUL, CR and LF skipped before the line; the next one ends it (never empty)
    chomp,   // CR and LF skipped before the line; the next one ends it (the greeting)
    raw,     // up to the next LF; a CR stays; may be empty
};

// One line into client->line, all of it within timeout microseconds: 1, or 0 at the end of
// the connection, on a time-out, a failed read or a line past DORLIN_MAX_LINE (the caller
// then closes: the stream is out of step). Only the terminator is taken after the line.
int read_line_mode_dorlin_client(dorlin_client *client, dorlin_line_mode mode, uint32_t timeout);
