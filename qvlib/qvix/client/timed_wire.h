// timed_wire: the writes of the two push clients (index build service, document server),
// each wait for the socket to take more bytes bounded by a time-out, so a peer that stops
// reading ends the write instead of holding the caller. The socket must be non-blocking
// (set_timed_wire does it); reads go through qvskt's timed framed readers. Wire forms as
// skt_frame.h: a network long is 4 bytes big-endian, a counted string its length as a
// network long and then its bytes.
#pragma once

#include <cstddef>
#include <cstdint>

// Makes a connected socket ready for the timed writes: 1, or 0 when it cannot be made
// non-blocking.
int set_timed_wire(int socket);

// Every wait gets the whole time-out again (a time-out of 0 polls). Each returns the bytes
// written by its last write, or -1 when a write failed or a wait ran out; after -1 the
// peer may have part of the value.
int64_t write_bytes_timed_wire(int socket, const void *bytes, size_t n, uint32_t timeout);     // n (0 for n = 0)
int32_t write_network_long_timed_wire(int socket, int32_t value, uint32_t timeout);           // 4
// The count, then the bytes: n, or 4 when n is 0 (the count alone). -1 and nothing written
// for n past INT32_MAX or null bytes with n > 0.
int64_t write_counted_timed_wire(int socket, const void *bytes, size_t n, uint32_t timeout);
