// inflate_buffer: zlib decompression of a memory buffer (the compressed body of a Flash
// movie). Output is capped, so a small bomb cannot take the process's memory.
#pragma once

#include <cstdint>

struct d_string;

// The most bytes one call produces unless its caller names another limit.
constexpr uint64_t INFLATE_BUFFER_MAX_OUTPUT = 64u << 20;

// Inflates the n bytes of a zlib stream and appends what they give to out (kept
// NUL-terminated): the number of bytes appended. A corrupt or truncated stream gives what
// came before the fault; output stops at max_output bytes.
uint64_t inflate_buffer(d_string *out, const void *input, uint64_t n, uint64_t max_output = INFLATE_BUFFER_MAX_OUTPUT);
