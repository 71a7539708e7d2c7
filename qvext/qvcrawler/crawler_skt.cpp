// crawler_skt: connections whose resolver failures are reported, and writes bounded as a
// whole.
#include "qvcrawler/crawler_skt.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "qvskt/skt.h"
#include "qvstd/pup_exception.h"

int crawler_open_with_timeout(const char *host, int port, uint32_t timeout)
{
    const int s = skt_open_with_timeout(host, port, timeout);
    if (s >= 0)
        return s;
    // qvskt gives a resolver failure as its negative getaddrinfo code, anything else as -1.
    if (s < -1 && host != nullptr)
        QV_RAISE(QV_ERR_WARNING, "Socket error: %s:%d\n", host, port);
    return -1;
}

namespace {

// Sends from done on, each wait taken from one budget (null: no limit): false on a
// time-out or a failed send.
bool send_from(int socket, const char *bytes, uint64_t n, uint32_t *budget)
{
    uint64_t done = 0;
    while (done < n) {
        if (skt_wait(socket, POLLOUT, budget) != 1)
            return false;
        const ssize_t sent = send(socket, bytes + done, n - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0)
            done += static_cast<uint64_t>(sent);
        else if (sent == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK))
            return false;
    }
    return true;
}

}  // namespace

int crawler_write_n_with_timeout(int socket, const void *bytes, uint64_t n, uint32_t timeout)
{
    uint32_t budget = timeout;
    return send_from(socket, static_cast<const char *>(bytes), n, timeout == 0 ? nullptr : &budget) ? 1 : 0;
}

int crawler_write_string_with_length_with_timeout(int socket, const char *text, uint32_t timeout)
{
    const uint64_t n = text == nullptr ? 0 : strlen(text);
    if (n > static_cast<uint64_t>(INT32_MAX))
        return 0;
    const unsigned char length[4] = {static_cast<unsigned char>(n >> 24), static_cast<unsigned char>(n >> 16),
                                     static_cast<unsigned char>(n >> 8), static_cast<unsigned char>(n)};
    uint32_t budget = timeout;
    uint32_t *limit = timeout == 0 ? nullptr : &budget;
    return send_from(socket, reinterpret_cast<const char *>(length), 4, limit) && send_from(socket, text, n, limit) ? 1
                                                                                                                     : 0;
}
