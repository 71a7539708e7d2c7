// rux_reply_reader: the client side of the search reply. A front server that forwarded a
// request to another query server reads the reply back, line by line from a buffered socket
// reader, into a result set it then merges or uses like a local one: the document blocks,
// the Boolean-return values, the global-information numbers and the version. Runs on the
// caller's thread with its engine and reader; takes no lock.
#pragma once

#include <cstdint>
#include <cstdio>

struct bsockin;
struct rux_engine;
struct rux_protocol;
struct rux_result;
struct rux_server;

// The socket time-out when the caller gives no server record.
constexpr uint32_t RUX_REPLY_READER_TIMEOUT = 30000000;

// Empties result, then reads one reply into it. 1 when the reply was read to its end (the
// "OK" line, or the last global-information number); 0 with result->error set to 1 when a
// read failed or timed out before that, a Boolean-return line lacks its decimal count, its
// "," or a ":" after it, or a global-information line is not a number (what was read so far
// stays). Lines are logged with their time stamp
// to log when one is given and the server's log level is not 0. protocol is not read;
// server null: RUX_REPLY_READER_TIMEOUT and no log.
int get_next_result_socket_rux_protocol(rux_result *result, rux_protocol *protocol, bsockin *reader,
                                        const rux_server *server, rux_engine *engine, FILE *log);
