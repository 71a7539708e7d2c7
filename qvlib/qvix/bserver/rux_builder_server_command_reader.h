// rux_builder_server_command_reader: the parser of the builder-server command text, fed with
// bytes in whatever pieces they come. A server that reads many connections at once feeds each
// one's reader as its bytes arrive and waits on none; read_rux_builder_server_command (in
// rux_builder_server_command.h) drives the same reader from one socket or file, waiting as
// the protocol allows. The reader takes only the bytes of its command and stops at its end.
#pragma once

#include <cstdint>

struct rux_builder_server_command;

// What a reader says after each piece.
constexpr int32_t RUX_BSC_READ_MORE = 0;     // the command is not complete yet
constexpr int32_t RUX_BSC_READ_DONE = 1;     // a complete, well-formed command is in the record
constexpr int32_t RUX_BSC_READ_FAILED = -1;  // malformed, or past a limit: nothing more is taken

// Where the bytes come from decides where a body starts: from a socket the line ends still
// pending after a DOC_LEN line are skipped first; from a file the body follows the single
// line end of its DOC_LEN line, and the end of the input ends a last line that has text.
constexpr int32_t RUX_BSC_FROM_SOCKET = 0;
constexpr int32_t RUX_BSC_FROM_FILE = 1;

struct rux_bsc_reader;

// A reader filling command (borrowed; emptied now), with the command's limits; null when
// memory ran out.
rux_bsc_reader *init_rux_bsc_reader(rux_builder_server_command *command, int32_t source);
void free_rux_bsc_reader(rux_bsc_reader *reader);   // null passes
// Empties the command and starts a new one.
void restart_rux_bsc_reader(rux_bsc_reader *reader);

// Takes from the n bytes what belongs to the command, *taken set to how many; the status
// after them. Once done or failed it takes nothing more.
int32_t feed_rux_bsc_reader(rux_bsc_reader *reader, const char *bytes, uint64_t n, uint64_t *taken);
// The input has ended: done when the command was complete (from a file, a last line that
// has text counts as ended), else failed.
int32_t end_rux_bsc_reader(rux_bsc_reader *reader);

int32_t status_rux_bsc_reader(const rux_bsc_reader *reader);   // RUX_BSC_READ_*
// Lines completed so far: a driver that bounds the wait for each line starts a new budget
// when it grows.
uint64_t lines_rux_bsc_reader(const rux_bsc_reader *reader);
// 1 while the reader is inside a body (each wait there has a budget of its own), else 0.
int in_body_rux_bsc_reader(const rux_bsc_reader *reader);
// The most bytes the reader can take now without going past its current part: 1 between
// the parts of a command (a line end may end it), the rest of a body inside one. For
// sources that cannot give bytes back.
uint64_t wants_rux_bsc_reader(const rux_bsc_reader *reader);
// 1 once any byte other than a line end came (the command has begun), else 0.
int has_begun_rux_bsc_reader(const rux_bsc_reader *reader);
// The bytes the command holds so far (its lines and bodies), for a server's memory budget.
uint64_t held_bytes_rux_bsc_reader(const rux_bsc_reader *reader);
