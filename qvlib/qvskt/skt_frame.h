// skt_frame: the wire vocabulary of the system's own client-server protocols: network
// longs, counted strings and blobs, floats and doubles, the interchange integer and text
// that can be sent byte by byte under a time-out, and lines with optional logs. After a
// failure in the middle of a value the connection is out of step: callers close it.
//
// Wire forms (no padding):
//   network long         4 bytes, big-endian two's-complement int32
//   string / blob        network long n (bytes, NUL not counted), then n bytes
//   float / double       4 / 8 bytes IEEE, little-endian (the host's order)
//   interchange integer  4 bytes, big-endian uint32
//   interchange text     interchange integer n, then n bytes (UTF-8 by convention)
//   line                 bytes up to an LF, which is consumed and not stored
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>

#include "qvstd/qv_defs.h"

struct d_string;
struct bsockin;

// The largest length a counted reader accepts unless its caller names another. A peer
// announcing more (or a negative length) is refused before anything is allocated and the
// connection is shut down in both directions: its bytes can no longer be trusted. Callers
// still close the descriptor.
constexpr uint32_t SKT_DEFAULT_MAX_FRAME = 64u << 20;

// In the framed readers and writers a time-out of 0 means no waiting at all (plain blocking
// I/O). Otherwise every wait, before each read or write, gets the whole time-out again, so
// a peer that stalls inside a value ends the call at the time-out.

// Integers, floats, doubles.
int32_t skt_write_network_long(int socket, int32_t value);            // 4, or -1
int32_t skt_read_network_long(int socket);                             // the value, or QV_NONE when short
int skt_write_network_long_with_timeout(int socket, int32_t value, uint32_t timeout);  // 1 written, 0 otherwise
int32_t skt_read_network_long_with_timeout(int socket, uint32_t timeout);  // QV_NONE on time-out or when short
int32_t skt_write_float(int socket, float value);                      // 4, or -1
int32_t skt_write_double(int socket, double value);                    // 8, or -1
float skt_read_float(int socket);                                      // 0.0 when short
double skt_read_double(int socket);
int skt_write_float_with_timeout(int socket, uint32_t timeout, float value);   // 1 written, 0 otherwise
int skt_write_double_with_timeout(int socket, uint32_t timeout, double value);
float skt_read_float_with_timeout(int socket, uint32_t timeout);       // 0.0 on time-out or when short
double skt_read_double_with_timeout(int socket, uint32_t timeout);

// Strings and blobs. Writers: 1 when everything was written, 0 on time-out or a failed
// write (an absent text is the empty string).
int skt_write_string_with_length_with_timeout(int socket, const char *text, uint32_t timeout);
int skt_write_string_with_length(int socket, const char *text);
int skt_write_blob_with_length_with_timeout(int socket, int32_t n, const void *bytes, uint32_t timeout);
int skt_write_blob_with_length(int socket, int32_t n, const void *bytes);
// Into the cleared string: its text (borrowed from s), "" when the length word came short;
// null on time-out, a refused length or no memory. A peer that closes inside the bytes
// leaves the part that came.
const char *skt_read_string_with_length_with_timeout(int socket, d_string *s, uint32_t timeout,
                                                     uint32_t max_length = SKT_DEFAULT_MAX_FRAME);
const char *skt_read_string_with_length(int socket, d_string *s, uint32_t max_length = SKT_DEFAULT_MAX_FRAME);
// The announced length n with the bytes (and a NUL) in s; 0 on time-out, for a zero
// length, a short length word, a refused length or no memory.
int32_t skt_read_blob_with_length_with_timeout(int socket, d_string *s, uint32_t timeout,
                                               uint32_t max_length = SKT_DEFAULT_MAX_FRAME);
int32_t skt_read_blob_with_length(int socket, d_string *s, uint32_t max_length = SKT_DEFAULT_MAX_FRAME);

// Interchange framing: with a time-out each byte waits and goes alone.
int skt_write_iff_uint32_with_timeout(int socket, uint32_t timeout, uint32_t value);   // 4, or -1
int skt_read_iff_uint32_with_timeout(int socket, uint32_t timeout, uint32_t *value);  // 4 (value stored), or -1
int64_t skt_write_iff_utf8_with_timeout(int socket, uint32_t timeout, const char *text);  // byte length, or -1
// length + 1 with the bytes and a NUL in s, or -1 (short, timed out, refused or no memory).
int64_t skt_read_iff_utf8_with_timeout(int socket, uint32_t timeout, d_string *s,
                                       uint32_t max_length = SKT_DEFAULT_MAX_FRAME);

// Lines, one byte per read so nothing past the line is taken from the socket. The waits
// of the timed readers are readiness waits: a time-out of 0 polls.
int skt_fgets(d_string *s, int socket);                  // 1 ended by LF (CRs kept), 0 at the end or on error
int64_t skt_fgets_return_size(d_string *s, int socket);  // the length, or -1 when no LF came
int skt_fgets_chop(d_string *s, int socket);             // NUL, LF, CR skipped before and end the line; 1, or 0 at the end
int skt_fgets_with_timeout(d_string *s, int socket, uint32_t timeout);   // each byte a full wait; 1, or 0
int skt_fgets_without_timeout(d_string *s, int socket);
// Line ends before the first byte are skipped; CR or LF ends the line. All waits share
// one budget. 1, or 0 on time-out, end or error.
int skt_fgets_with_timeout_chomp(d_string *s, int socket, uint32_t timeout);
int skt_fgets_with_log(d_string *s, int socket, FILE *log);   // a non-empty line read is logged
// Bytes up to the delimiter text, which is consumed and not stored: 1, or 0 at the end.
int skt_read_token(d_string *s, const char *delimiter, int socket);

// Time-stamped line logs of the query server. Trailing CRs are removed from the line; a
// non-empty line is logged, when the flag is set, under "TIME=MM/DD/YYYY HH:MM:.SS".
int skt_fgets_with_timeout_with_timestamp_log(d_string *s, int socket, uint32_t timeout, int log_flag, FILE *log);
int skt_fgets_without_timeout_with_timestamp_log(d_string *s, int socket, int log_flag, FILE *log);
// Through a buffered reader: 1 when a line (or the part that came before the end) was read, 0 when nothing came.
int fast_skt_fgets_with_timeout_with_timestamp_log(d_string *s, bsockin *reader, uint32_t timeout, int log_flag,
                                                   FILE *log);
// The log record of one line received at the local time when; flushed.
void skt_write_timestamp_log(FILE *log, const char *line, time_t when);
int skt_write_with_timeout_with_log(int socket, const char *text, uint32_t timeout, int log_flag, FILE *log);
