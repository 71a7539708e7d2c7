// The Winsock form of the socket layer's platform part: the functions skt_posix.cpp gives
// elsewhere, under the same names. What differs here: listeners linger 1 s on close with
// a backlog of 1024 and no address reuse (on Windows that would let another program bind
// the same port), closing shuts both directions down first, each transfer stays below the
// socket's buffer size, and interrupted transfers are not tried again.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "platform/windows/skt_transfer.h"
#include "qvskt/skt.h"
#include "qvskt/skt_bsd.h"
#include "qvstd/d_string.h"

namespace {

constexpr int kBacklog = 1024;
constexpr int kLingerSeconds = 1;

// Winsock handles are small numbers that fit the layer's int descriptors; -1 and
// INVALID_SOCKET map onto each other.
SOCKET handle(int socket)
{
    return static_cast<SOCKET>(socket);
}

int descriptor(SOCKET s)
{
    return s == INVALID_SOCKET ? -1 : static_cast<int>(s);
}

int set_int_option(SOCKET s, int level, int name, int value)
{
    return setsockopt(s, level, name, reinterpret_cast<const char *>(&value), sizeof value) == 0 ? 0 : -1;
}

int get_int_option(SOCKET s, int level, int name)
{
    int value = 0;
    int size = sizeof value;
    if (getsockopt(s, level, name, reinterpret_cast<char *>(&value), &size) != 0)
        return -1;
    return value;
}

// The most one transfer may move: the buffer size minus 1 once the socket passed its
// liveness test, else the fallback. A single byte needs no look at the socket.
int transfer_length(int socket, int buffer_option, size_t n)
{
    if (n <= 1)
        return static_cast<int>(n);
    const int alive = skt_is_connected(socket) != 0 ? 1 : 0;
    const int size = alive != 0 ? get_int_option(handle(socket), SOL_SOCKET, buffer_option) : -1;
    return skt_transfer_length(n, skt_transfer_limit(alive, size));
}

void drop(SOCKET s)
{
    shutdown(s, SD_BOTH);
    closesocket(s);
}

// Non-blocking connect, then back to blocking, then at most one wait. Winsock reports a
// refused connection as an exception, not as writability, so the wait watches both and a
// refusal does not hold the caller for the whole time-out.
bool connect_with_timeout(SOCKET s, const sockaddr *address, int size, uint32_t timeout)
{
    u_long on = 1;
    u_long off = 0;
    if (ioctlsocket(s, FIONBIO, &on) != 0)
        return connect(s, address, size) == 0;
    const int connected = connect(s, address, size);
    const int error = WSAGetLastError();
    ioctlsocket(s, FIONBIO, &off);
    if (connected == 0)
        return true;
    if (error != WSAEWOULDBLOCK && error != WSAEINPROGRESS && error != WSAEINTR)
        return false;
    uint32_t budget = timeout;
    if (skt_wait(descriptor(s), SKT_WRITABLE | SKT_URGENT, &budget) != 1)
        return false;
    int pending = 0;
    int length = sizeof pending;
    if (getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char *>(&pending), &length) != 0)
        return send(s, "", 0, 0) == 0;
    return pending == 0;
}

int open_client(const char *host, int port, uint32_t timeout)
{
    addrinfo *found;
    if (const int code = skt_bsd::resolve(host, port, AI_NUMERICSERV | AI_ADDRCONFIG, &found); code != 0)
        return code > 0 ? -code : code;
    SOCKET chosen = INVALID_SOCKET;
    for (int family : {AF_INET6, AF_INET}) {
        for (const addrinfo *a = found; a != nullptr && chosen == INVALID_SOCKET; a = a->ai_next) {
            if (a->ai_family != family)
                continue;
            const SOCKET s = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
            if (s == INVALID_SOCKET)
                continue;
            const int size = static_cast<int>(a->ai_addrlen);
            const bool connected = timeout == 0 ? connect(s, a->ai_addr, size) == 0
                                                : connect_with_timeout(s, a->ai_addr, size, timeout);
            if (connected)
                chosen = s;
            else
                drop(s);
        }
    }
    freeaddrinfo(found);
    if (chosen == INVALID_SOCKET)
        return -1;
    skt_tune(descriptor(chosen));
    return descriptor(chosen);
}

// A listener on one address, lingering 1 s on close; INVALID_SOCKET when a step fails.
SOCKET listen_at(int family, const sockaddr *address, int size)
{
    const SOCKET s = socket(family, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET)
        return INVALID_SOCKET;
    // IPv4 clients reach an IPv6 listener as mapped addresses.
    bool ok = family != AF_INET6 || set_int_option(s, IPPROTO_IPV6, IPV6_V6ONLY, 0) == 0;
    ok = ok && skt_set_linger(descriptor(s), 1, kLingerSeconds) == 0;
    ok = ok && bind(s, address, size) == 0 && listen(s, kBacklog) == 0;
    if (!ok) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    return s;
}

SOCKET listen_any(int port)
{
    sockaddr_in6 any6{};
    any6.sin6_family = AF_INET6;
    any6.sin6_addr = in6addr_any;
    any6.sin6_port = htons(static_cast<u_short>(port));
    const SOCKET s = listen_at(AF_INET6, reinterpret_cast<const sockaddr *>(&any6), sizeof any6);
    if (s != INVALID_SOCKET)
        return s;
    sockaddr_in any4{};
    any4.sin_family = AF_INET;
    any4.sin_addr.s_addr = htonl(INADDR_ANY);
    any4.sin_port = htons(static_cast<u_short>(port));
    return listen_at(AF_INET, reinterpret_cast<const sockaddr *>(&any4), sizeof any4);
}

// The POSIX code for what accept loops tell apart: a shortage to rest on, a client gone
// before it was taken, nothing waiting.
int errno_of(int error)
{
    switch (error) {
    case WSAEWOULDBLOCK:
        return EAGAIN;
    case WSAEINTR:
        return EINTR;
    case WSAEMFILE:
        return EMFILE;
    case WSAENOBUFS:
        return ENOBUFS;
    case WSAECONNRESET:
    case WSAECONNABORTED:
        return ECONNABORTED;
    default:
        return EIO;
    }
}

// One accept into a 128-byte address buffer, tried again while Winsock reports an
// interruption, or would-block when wait_again. The client with no Nagle delay, or -1.
int accept_peer(int socket, bool wait_again, int *family, unsigned char *address, d_string *text, int *error)
{
    static_assert(sizeof(sockaddr_storage) == 128);
    sockaddr_storage peer{};
    SOCKET client;
    for (;;) {
        int size = sizeof peer;
        client = accept(handle(socket), reinterpret_cast<sockaddr *>(&peer), &size);
        if (client != INVALID_SOCKET)
            break;
        // Winsock leaves errno alone: its own code says why the call failed.
        const int code = WSAGetLastError();
        if (code != WSAEINTR && !(wait_again && code == WSAEWOULDBLOCK)) {
            if (error != nullptr)
                *error = errno_of(code);
            return -1;
        }
    }
    skt_bsd::describe_peer(peer, family, address, text);
    qv_socket_enable_nagles_algorithm(descriptor(client), 0);
    return descriptor(client);
}

}  // namespace

// ---------------------------------------------------------------- waits and single transfers
int skt_wait(int socket, short events, uint32_t *budget)
{
    if (socket < 0)
        return -1;
    fd_set readable, writable, urgent;
    FD_ZERO(&readable);
    FD_ZERO(&writable);
    FD_ZERO(&urgent);
    if ((events & SKT_READABLE) != 0)
        FD_SET(handle(socket), &readable);
    if ((events & SKT_WRITABLE) != 0)
        FD_SET(handle(socket), &writable);
    if ((events & SKT_URGENT) != 0)
        FD_SET(handle(socket), &urgent);
    timeval wait{};
    timeval *limit = nullptr;
    const uint64_t granted = budget != nullptr ? *budget : 0;
    if (budget != nullptr) {
        wait.tv_sec = static_cast<long>(granted / 1000000u);
        wait.tv_usec = static_cast<long>(granted % 1000000u);
        limit = &wait;
    }
    const auto start = std::chrono::steady_clock::now();
    const int ready = select(0, &readable, &writable, &urgent, limit);
    if (budget != nullptr) {
        const auto spent = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
        *budget = spent < 0 || static_cast<uint64_t>(spent) >= granted ? 0 : static_cast<uint32_t>(granted - static_cast<uint64_t>(spent));
    }
    if (ready > 0)
        return 1;
    return ready == 0 ? 0 : -1;
}

int64_t skt_read_some(int socket, void *buffer, size_t n)
{
    const int got = recv(handle(socket), static_cast<char *>(buffer), transfer_length(socket, SO_RCVBUF, n), 0);
    return got < 0 ? -1 : got;
}

int64_t skt_read_block(int socket, void *buffer, size_t n)
{
    const int got = recv(handle(socket), static_cast<char *>(buffer), skt_transfer_length(n, 0x7FFFFFFF), 0);
    return got < 0 ? -1 : got;
}

int64_t skt_write_some(int socket, const void *bytes, size_t n)
{
    const int sent = send(handle(socket), static_cast<const char *>(bytes), transfer_length(socket, SO_SNDBUF, n), 0);
    return sent < 0 ? -1 : sent;
}

bool skt_transfer_may_retry()
{
    return false;
}

int skt_peek(int socket)
{
    char byte;
    const int peeked = recv(handle(socket), &byte, 1, MSG_PEEK);
    return peeked > 0 ? 1 : peeked == 0 ? 0 : -1;
}

int skt_set_int_option(int socket, skt_option option, int value)
{
    int level, name;
    skt_bsd::option_name(option, &level, &name);
    return set_int_option(handle(socket), level, name, value);
}

int skt_get_int_option(int socket, skt_option option)
{
    int level, name;
    skt_bsd::option_name(option, &level, &name);
    return get_int_option(handle(socket), level, name);
}

int skt_set_linger(int socket, int on, int seconds)
{
    linger l{};
    l.l_onoff = static_cast<u_short>(on != 0 ? 1 : 0);
    l.l_linger = static_cast<u_short>(seconds);
    return setsockopt(handle(socket), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char *>(&l), sizeof l) == 0 ? 0 : -1;
}

int skt_get_linger(int socket)
{
    linger l{};
    int size = sizeof l;
    if (getsockopt(handle(socket), SOL_SOCKET, SO_LINGER, reinterpret_cast<char *>(&l), &size) != 0)
        return -1;
    return l.l_onoff != 0 ? 1 : 0;
}

bool skt_format_address(int family, const void *address, char *buffer, size_t size)
{
    return inet_ntop(family == SKT_FAMILY_IPV4 ? AF_INET : AF_INET6, address, buffer, size) != nullptr;
}

// ---------------------------------------------------------------- life cycle
int skt_init()
{
    WSADATA data;
    return WSAStartup(MAKEWORD(1, 1), &data);
}

void skt_term()
{
    WSACleanup();
}

int skt_open_with_timeout(const char *host, int port, uint32_t timeout)
{
    if (host != nullptr)
        return open_client(host, port, timeout);
    const SOCKET s = listen_any(port);
    if (s == INVALID_SOCKET)
        return -1;
    skt_tune(descriptor(s));
    return descriptor(s);
}

int skt_listen(const char *host, int port)
{
    if (host == nullptr)
        return skt_open_with_timeout(nullptr, port, 0);
    addrinfo *found;
    if (const int code = skt_bsd::resolve(host, port, AI_NUMERICSERV | AI_PASSIVE, &found); code != 0)
        return code > 0 ? -code : code;
    SOCKET listening = INVALID_SOCKET;
    for (const addrinfo *a = found; a != nullptr && listening == INVALID_SOCKET; a = a->ai_next)
        listening = listen_at(a->ai_family, a->ai_addr, static_cast<int>(a->ai_addrlen));
    freeaddrinfo(found);
    if (listening == INVALID_SOCKET)
        return -1;
    skt_tune(descriptor(listening));
    return descriptor(listening);
}

int skt_close(int socket)
{
    if (socket < 0)
        return -1;
    shutdown(handle(socket), SD_BOTH);
    return closesocket(handle(socket)) == 0 ? 0 : -1;
}

int skt_shutdown(int socket, int how)
{
    return shutdown(handle(socket), how) == 0 ? 0 : -1;
}

int skt_local_port(int socket)
{
    sockaddr_storage address{};
    int size = sizeof address;
    if (getsockname(handle(socket), reinterpret_cast<sockaddr *>(&address), &size) != 0)
        return -1;
    return skt_bsd::port_of(address);
}

// ---------------------------------------------------------------- accepting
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
    u_long mode = on != 0 ? 1 : 0;
    return ioctlsocket(handle(socket), FIONBIO, &mode) == 0 ? 1 : 0;
}

int skt_set_backlog(int socket, int backlog)
{
    return listen(handle(socket), backlog) == 0 ? 1 : 0;
}
