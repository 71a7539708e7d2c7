// The POSIX form of the socket layer's platform part: opening, accepting, closing, waits,
// single transfers and options over plain descriptors. Waits go through poll so a
// descriptor above FD_SETSIZE is as safe as any other, and the time-out budgets are kept
// on the monotonic clock.
#include "qvskt/skt.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <initializer_list>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "qvskt/skt_bsd.h"
#include "qvstd/d_string.h"

// The portable constants are handed to poll and shutdown without translation, so the build must
// stop if any value differs.
static_assert(SKT_READABLE == POLLIN && SKT_URGENT == POLLPRI && SKT_WRITABLE == POLLOUT);
static_assert(SKT_SHUT_RD == SHUT_RD && SKT_SHUT_WR == SHUT_WR && SKT_SHUT_RDWR == SHUT_RDWR);

namespace {

bool retryable(int error)
{
    return error == EINTR || error == EAGAIN || error == EWOULDBLOCK;
}

// The seconds are widened before the multiplication so that it is done in 64 bits. 2 s and
// 500000000 ns give 2500000.
uint64_t monotonic_microseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_nsec) / 1000u;
}

// One write(2), without SIGPIPE where the descriptor is a socket (callers that skipped
// skt_init are not ended by a vanished peer); pipes and files take a plain write.
ssize_t write_once(int socket, const void *bytes, size_t n)
{
    const ssize_t sent = send(socket, bytes, n, MSG_NOSIGNAL);
    if (sent < 0 && errno == ENOTSOCK)
        return write(socket, bytes, n);
    return sent;
}

int set_int_option(int socket, int level, int name, int value)
{
    return setsockopt(socket, level, name, &value, sizeof value);
}

int get_int_option(int socket, int level, int name)
{
    int value = 0;
    socklen_t size = sizeof value;
    if (getsockopt(socket, level, name, &value, &size) != 0)
        return -1;
    return value;
}

// A non-blocking connect bounded by the time-out; the socket's file flags come back as
// they were right after the connect call.
bool connect_with_timeout(int socket, const sockaddr *address, socklen_t size, uint32_t timeout)
{
    const int flags = fcntl(socket, F_GETFL, 0);
    if (flags < 0 || fcntl(socket, F_SETFL, flags | O_NONBLOCK) < 0)
        return connect(socket, address, size) == 0;
    const int connected = connect(socket, address, size);
    // Saved at once, because the fcntl that restores the flags may overwrite errno.
    const int error = errno;
    // Restoring the flags here covers all the returns below. A connect already under way goes on
    // in the kernel, whatever the flags are now.
    fcntl(socket, F_SETFL, flags);
    if (connected == 0)
        return true;
    // Refused at once (no route, say): an unconnected socket polls writable with no
    // pending error, so only a connect still under way is waited on.
    if (error != EINPROGRESS && error != EINTR && error != EAGAIN)
        return false;
    uint32_t budget = timeout;
    // Writable means only that the connect has finished; SO_ERROR below tells whether it
    // succeeded.
    if (skt_wait(socket, POLLOUT, &budget) != 1)
        return false;
    int pending = 0;
    socklen_t length = sizeof pending;
    if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &pending, &length) != 0)
        return write(socket, "", 0) == 0;
    return pending == 0;
}

int open_client(const char *host, int port, uint32_t timeout)
{
    addrinfo *found;
    if (const int code = skt_bsd::resolve(host, port, AI_NUMERICSERV | AI_ADDRCONFIG, &found); code != 0)
        return code;
    int socket_found = -1;
    // Two passes over the answers put IPv6 addresses ahead of IPv4 ones, whatever order the
    // resolver chose. The time-out is given to each address anew, so three silent addresses can
    // take three time-outs. The first connection ends both passes.
    for (int family : {AF_INET6, AF_INET}) {
        for (const addrinfo *a = found; a != nullptr && socket_found < 0; a = a->ai_next) {
            if (a->ai_family != family)
                continue;
            const int s = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
            if (s < 0)
                continue;
            const bool connected = timeout == 0 ? connect(s, a->ai_addr, a->ai_addrlen) == 0
                                                : connect_with_timeout(s, a->ai_addr, a->ai_addrlen, timeout);
            if (connected)
                socket_found = s;
            else
                close(s);
        }
    }
    // Freed only now, because the loop reads the addresses in place in this list.
    freeaddrinfo(found);
    if (socket_found >= 0)
        skt_tune(socket_found);
    return socket_found;
}

int listen_on(int family, int port)
{
    const int s = socket(family, SOCK_STREAM, IPPROTO_TCP);
    if (s < 0)
        return -1;
    // Lets a restarted server bind its port while connections of the previous run are still in
    // TIME_WAIT.
    bool ok = set_int_option(s, SOL_SOCKET, SO_REUSEADDR, 1) == 0;
    if (ok && family == AF_INET6) {
        // IPv4 clients arrive as mapped addresses, whatever the host's default says.
        set_int_option(s, IPPROTO_IPV6, IPV6_V6ONLY, 0);
        // The address is bound only after the IPv6-only option is set, since that option has to be
        // in place before bind.
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_addr = in6addr_any;
        address.sin6_port = htons(static_cast<uint16_t>(port));
        ok = bind(s, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    } else if (ok) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        address.sin_port = htons(static_cast<uint16_t>(port));
        ok = bind(s, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    }
    // A failure in any of the steps above ends here, so the descriptor is closed in one place and
    // does not leak.
    if (!ok || listen(s, SKT_LISTEN_BACKLOG) != 0) {
        close(s);
        return -1;
    }
    return s;
}

}  // namespace

// ---------------------------------------------------------------- waits and single transfers
int skt_wait(int socket, short events, uint32_t *budget)
{
    if (socket < 0)
        return -1;   // poll would skip it and wait out the whole time-out, or for ever
    pollfd watched{socket, events, 0};
    const uint64_t start = monotonic_microseconds();
    const uint64_t granted = budget != nullptr ? *budget : 0;
    for (;;) {
        // A negative time-out makes poll wait without limit; this is what a null budget asks for.
        int milliseconds = -1;
        if (budget != nullptr) {
            const uint64_t spent = monotonic_microseconds() - start;
            // Held at 0, because the unsigned subtraction would wrap to a huge value once the
            // budget is overspent. The largest budget, 4294967295 microseconds, becomes 4294968
            // milliseconds and fits an int.
            const uint64_t left = spent >= granted ? 0 : granted - spent;
            // Rounded up: a budget of a few microseconds still waits, it never polls.
            milliseconds = static_cast<int>((left + 999) / 1000);
        }
        const int ready = poll(&watched, 1, milliseconds);
        if (budget != nullptr) {
            const uint64_t spent = monotonic_microseconds() - start;
            *budget = spent >= granted ? 0 : static_cast<uint32_t>(granted - spent);
        }
        // poll also counts a hang-up or a socket error as ready, even if not asked for, so 1
        // promises only that the next transfer can report something.
        if (ready > 0)
            return 1;
        if (ready == 0)
            return 0;
        // After an interruption the loop works out the remaining time again from start, so
        // repeated signals do not lengthen the wait.
        if (errno != EINTR && errno != EAGAIN)
            return -1;
    }
}

int64_t skt_read_some(int socket, void *buffer, size_t n)
{
    for (;;) {
        const ssize_t got = read(socket, buffer, n);
        // Only an interruption is retried here. On a non-blocking socket EAGAIN goes back to the
        // caller as -1.
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

int64_t skt_read_block(int socket, void *buffer, size_t n)
{
    return skt_read_some(socket, buffer, n);
}

int64_t skt_write_some(int socket, const void *bytes, size_t n)
{
    // A single attempt: it may send fewer than n bytes and does not retry even after EINTR. The
    // caller goes on from the returned count or asks skt_transfer_may_retry.
    return write_once(socket, bytes, n);
}

bool skt_transfer_may_retry()
{
    // Reads errno, so it must be called straight after the failed transfer, before another call
    // can change it.
    return retryable(errno);
}

int skt_peek(int socket)
{
    char byte;
    for (;;) {
        // MSG_PEEK leaves the byte for the next read, and MSG_DONTWAIT keeps even a blocking
        // socket from waiting. 1 means data is there, 0 that the peer has ended its side, and -1
        // covers both an error and nothing to read yet.
        const ssize_t peeked = recv(socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        if (peeked >= 0)
            return peeked > 0 ? 1 : 0;
        if (errno != EINTR)
            return -1;
    }
}

int skt_set_int_option(int socket, skt_option option, int value)
{
    int level, name;
    // An option that option_name does not know gets the name -1, which setsockopt then refuses.
    skt_bsd::option_name(option, &level, &name);
    return set_int_option(socket, level, name, value);
}

int skt_get_int_option(int socket, skt_option option)
{
    int level, name;
    skt_bsd::option_name(option, &level, &name);
    return get_int_option(socket, level, name);
}

int skt_set_linger(int socket, int on, int seconds)
{
    linger l{};
    l.l_onoff = on;
    l.l_linger = seconds;
    return setsockopt(socket, SOL_SOCKET, SO_LINGER, &l, sizeof l);
}

int skt_get_linger(int socket)
{
    linger l{};
    socklen_t size = sizeof l;
    if (getsockopt(socket, SOL_SOCKET, SO_LINGER, &l, &size) != 0)
        return -1;
    // Reports only whether lingering is on, not the number of seconds.
    return l.l_onoff != 0 ? 1 : 0;
}

bool skt_format_address(int family, const void *address, char *buffer, size_t size)
{
    // Any family other than SKT_FAMILY_IPV4 is read as IPv6, so address must then point to 16
    // bytes. Too small a buffer makes inet_ntop fail and gives false.
    return inet_ntop(family == SKT_FAMILY_IPV4 ? AF_INET : AF_INET6, address, buffer,
                     static_cast<socklen_t>(size)) != nullptr;
}

// ---------------------------------------------------------------- life cycle
int skt_init()
{
    // Both settings hold for the whole process. With SIGPIPE ignored, writing to a vanished peer
    // fails with EPIPE instead of ending the program.
    signal(SIGALRM, SIG_IGN);
    signal(SIGPIPE, SIG_IGN);
    return 0;
}

void skt_term() {}

int skt_open_with_timeout(const char *host, int port, uint32_t timeout)
{
    if (host != nullptr)
        return open_client(host, port, timeout);
    // A null host asks for a listening socket, where the time-out plays no part. IPv6 comes first
    // because that one socket also takes IPv4 clients; plain IPv4 is the fallback for hosts
    // without IPv6.
    int s = listen_on(AF_INET6, port);
    if (s < 0)
        s = listen_on(AF_INET, port);
    if (s >= 0)
        skt_tune(s);
    return s;
}

int skt_listen(const char *host, int port)
{
    if (host == nullptr)
        return skt_open_with_timeout(nullptr, port, 0);
    addrinfo *found;
    if (const int code = skt_bsd::resolve(host, port, AI_NUMERICSERV | AI_PASSIVE, &found); code != 0)
        return code;
    int listening = -1;
    for (const addrinfo *a = found; a != nullptr && listening < 0; a = a->ai_next) {
        const int s = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
        if (s < 0)
            continue;
        // The order is fixed: the option must be set before bind, and bind must come before
        // listen. An address that fails a step is closed and the next one tried.
        if (set_int_option(s, SOL_SOCKET, SO_REUSEADDR, 1) == 0 && bind(s, a->ai_addr, a->ai_addrlen) == 0 &&
            listen(s, SKT_LISTEN_BACKLOG) == 0)
            listening = s;
        else
            close(s);
    }
    freeaddrinfo(found);
    if (listening >= 0)
        skt_tune(listening);
    return listening;
}

int skt_close(int socket)
{
    // Not repeated after EINTR: on Linux the descriptor is already released by then, and its
    // number may belong to a new file.
    return close(socket);
}

int skt_shutdown(int socket, int how)
{
    return shutdown(socket, how);
}

int skt_local_port(int socket)
{
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    // Asks the system for the bound address, so after binding to port 0 this gives the port that
    // was really assigned.
    if (getsockname(socket, reinterpret_cast<sockaddr *>(&address), &size) != 0)
        return -1;
    return skt_bsd::port_of(address);
}

// ---------------------------------------------------------------- accepting
namespace {

// One accept, tried again after an interruption, and after EAGAIN too when wait_again (a
// blocking listener that reports it spuriously). The client with Nagle's algorithm off, or
// -1 with errno in *error.
int accept_peer(int socket, bool wait_again, int *family, unsigned char *address, d_string *text, int *error)
{
    sockaddr_storage peer{};
    int client;
    for (;;) {
        // Set again on each try, because accept overwrites it with the size of the address it
        // stored.
        socklen_t size = sizeof peer;
        client = accept(socket, reinterpret_cast<sockaddr *>(&peer), &size);
        if (client >= 0)
            break;
        // With wait_again false, EAGAIN ends the call and reaches the caller through *error, so an
        // empty queue on a non-blocking listener is reported at once.
        if (errno != EINTR && !(wait_again && retryable(errno))) {
            if (error != nullptr)
                *error = errno;
            return -1;
        }
    }
    skt_bsd::describe_peer(peer, family, address, text);
    qv_socket_enable_nagles_algorithm(client, 0);
    return client;
}

}  // namespace

int skt_accept_client(int socket, int *family, unsigned char *address, d_string *text)
{
    return accept_peer(socket, true, family, address, text, nullptr);
}

int skt_accept_waiting_client(int socket, int *family, unsigned char *address, int *error)
{
    return accept_peer(socket, false, family, address, nullptr, error);
}

int skt_set_nonblocking(int socket, int on)
{
    // The current flags are read first so that only O_NONBLOCK changes; setting it alone would
    // clear the others, such as O_APPEND.
    const int flags = fcntl(socket, F_GETFL, 0);
    if (flags < 0)
        return 0;
    return fcntl(socket, F_SETFL, on != 0 ? flags | O_NONBLOCK : flags & ~O_NONBLOCK) == 0 ? 1 : 0;
}

int skt_set_backlog(int socket, int backlog)
{
    return listen(socket, backlog) == 0 ? 1 : 0;
}
