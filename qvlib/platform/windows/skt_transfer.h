// How much one send or receive may move on a Windows socket: one byte below the socket's
// buffer size, so a single transfer never fills the buffer; a fixed 32767 when the socket
// failed its liveness test or its size could not be read. Pure arithmetic, so every
// platform builds and tests it.
#pragma once

#include <cstddef>

constexpr int SKT_TRANSFER_FALLBACK = 32767;

// alive: the liveness test passed; buffer_size: the option's value, -1 when unread.
constexpr int skt_transfer_limit(int alive, int buffer_size)
{
    // Winsock takes a buffer size of 0 (no buffering): "size minus 1" would then allow no
    // byte at all, or a negative count, so sizes below 2 take the fallback too.
    return alive != 0 && buffer_size > 1 ? buffer_size - 1 : SKT_TRANSFER_FALLBACK;
}

// The length of one transfer of what is left (n bytes) under a limit of at least 1.
constexpr int skt_transfer_length(size_t n, int limit)
{
    return n < static_cast<size_t>(limit) ? static_cast<int>(n) : limit;
}
