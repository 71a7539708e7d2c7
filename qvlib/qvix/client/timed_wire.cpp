// Writes bounded by a time-out per wait, over a non-blocking socket.
#include "qvix/client/timed_wire.h"

#include <cstdint>

#include "qvskt/skt.h"

int set_timed_wire(int socket)
{
    return skt_set_nonblocking(socket, 1);
}

int64_t write_bytes_timed_wire(int socket, const void *bytes, size_t n, uint32_t timeout)
{
    const char *p = static_cast<const char *>(bytes);
    size_t done = 0;
    while (done < n) {
        // skt_wait gets a fresh copy each round, so the time-out bounds one wait and not the whole
        // write: a slow peer that keeps reading can take longer.
        uint32_t budget = timeout;
        if (skt_wait(socket, SKT_WRITABLE, &budget) != 1)
            return -1;
        const int64_t sent = skt_write_some(socket, p + done, n - done);
        if (sent > 0)
            done += static_cast<size_t>(sent);
        else if (sent == 0 || !skt_transfer_may_retry())
            return -1;
    }
    return static_cast<int64_t>(n);
}

int32_t write_network_long_timed_wire(int socket, int32_t value, uint32_t timeout)
{
    // Shifting the unsigned form keeps negative values well defined: 258 goes out as 0, 0, 1, 2
    // and -1 as four bytes of 255.
    const uint32_t bits = static_cast<uint32_t>(value);
    const unsigned char word[4] = {static_cast<unsigned char>(bits >> 24), static_cast<unsigned char>(bits >> 16),
                                   static_cast<unsigned char>(bits >> 8), static_cast<unsigned char>(bits)};
    return write_bytes_timed_wire(socket, word, 4, timeout) == 4 ? 4 : -1;
}

int64_t write_counted_timed_wire(int socket, const void *bytes, size_t n, uint32_t timeout)
{
    // Checked before the count is sent, since a count without its bytes would leave the peer
    // waiting for them.
    if (n > static_cast<size_t>(INT32_MAX) || (bytes == nullptr && n > 0))
        return -1;
    if (write_network_long_timed_wire(socket, static_cast<int32_t>(n), timeout) != 4)
        return -1;
    // write_bytes_timed_wire would return 0 here, so the count's 4 is returned instead.
    if (n == 0)
        return 4;
    return write_bytes_timed_wire(socket, bytes, n, timeout);
}
