// bounded_read: reads a descriptor (a child's output pipe) to its end under a deadline, a
// cap on the bytes and an optional stop descriptor, handing each chunk to a sink. The
// callers decide how to stop what writes it; this only tells why the read ended.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

enum class bounded_read_end {
    whole,      // the end of the input was read
    late,       // the deadline passed
    too_long,   // the bytes read would pass the cap (the chunk that passes it is not handed on)
    stopped,    // the stop descriptor became readable
    failed,     // poll or read failed (errno tells), or the sink refused a chunk
};

// Milliseconds of the monotonic clock, the unit of the deadline.
int64_t monotonic_ms();

// Reads fd until one of the ends above. deadline: monotonic_ms() time, INT64_MAX for none;
// max_bytes: UINT64_MAX for none; stop_fd: -1 for none. sink returns false to fail the read.
bounded_read_end bounded_read(int fd, int stop_fd, uint64_t max_bytes, int64_t deadline,
                              const std::function<bool(const char *, size_t)> &sink);
