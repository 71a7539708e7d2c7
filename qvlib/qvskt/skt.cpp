// The socket layer: opening, accepting, readiness waits, options and raw transfer over
// plain descriptors. Waits go through poll so a descriptor above FD_SETSIZE is as safe as
// any other, and the shared time-out budgets are kept on the monotonic clock.
#include "qvskt/skt.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdarg>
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

#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_diag.h"

namespace {

bool retryable(int error)
{
    return error == EINTR || error == EAGAIN || error == EWOULDBLOCK;
}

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

// What every socket handed out gets: no Nagle delay, buffers of the agreed size.
void tune_socket(int socket)
{
    qv_socket_enable_nagles_algorithm(socket, 0);
    qv_socket_set_send_buffer_size(socket, SKT_BUFFER_SIZE);
    qv_socket_set_recv_buffer_size(socket, SKT_BUFFER_SIZE);
}

// A non-blocking connect bounded by the time-out; the socket's file flags come back as
// they were right after the connect call.
bool connect_with_timeout(int socket, const sockaddr *address, socklen_t size, uint32_t timeout)
{
    const int flags = fcntl(socket, F_GETFL, 0);
    if (flags < 0 || fcntl(socket, F_SETFL, flags | O_NONBLOCK) < 0)
        return connect(socket, address, size) == 0;
    const int connected = connect(socket, address, size);
    const int error = errno;
    fcntl(socket, F_SETFL, flags);
    if (connected == 0)
        return true;
    // Refused at once (no route, say): an unconnected socket polls writable with no
    // pending error, so only a connect still under way is waited on.
    if (error != EINPROGRESS && error != EINTR && error != EAGAIN)
        return false;
    uint32_t budget = timeout;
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
    char service[16];
    snprintf(service, sizeof service, "%d", port);
    addrinfo hints{};
    hints.ai_flags = AI_NUMERICSERV | AI_ADDRCONFIG;
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo *found = nullptr;
    if (const int code = getaddrinfo(host, service, &hints, &found); code != 0)
        return code;
    int socket_found = -1;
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
    freeaddrinfo(found);
    if (socket_found >= 0)
        tune_socket(socket_found);
    return socket_found;
}

int listen_on(int family, int port)
{
    const int s = socket(family, SOCK_STREAM, IPPROTO_TCP);
    if (s < 0)
        return -1;
    bool ok = set_int_option(s, SOL_SOCKET, SO_REUSEADDR, 1) == 0;
    if (ok && family == AF_INET6) {
        // IPv4 clients arrive as mapped addresses, whatever the host's default says.
        set_int_option(s, IPPROTO_IPV6, IPV6_V6ONLY, 0);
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
    if (!ok || listen(s, SKT_LISTEN_BACKLOG) != 0) {
        close(s);
        return -1;
    }
    return s;
}

bool is_v4_mapped(const in6_addr &a)
{
    static const unsigned char prefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    return memcmp(a.s6_addr, prefix, sizeof prefix) == 0;
}

int wait_for_client(int socket, uint32_t timeout)
{
    uint32_t budget = timeout;
    return skt_wait(socket, POLLIN, &budget);
}

}  // namespace

// ---------------------------------------------------------------- shared waits and reads
int skt_wait(int socket, short events, uint32_t *budget)
{
    if (socket < 0)
        return -1;   // poll would skip it and wait out the whole time-out, or for ever
    pollfd watched{socket, events, 0};
    const uint64_t start = monotonic_microseconds();
    const uint64_t granted = budget != nullptr ? *budget : 0;
    for (;;) {
        int milliseconds = -1;
        if (budget != nullptr) {
            const uint64_t spent = monotonic_microseconds() - start;
            const uint64_t left = spent >= granted ? 0 : granted - spent;
            // Rounded up: a budget of a few microseconds still waits, it never polls.
            milliseconds = static_cast<int>((left + 999) / 1000);
        }
        const int ready = poll(&watched, 1, milliseconds);
        if (budget != nullptr) {
            const uint64_t spent = monotonic_microseconds() - start;
            *budget = spent >= granted ? 0 : static_cast<uint32_t>(granted - spent);
        }
        if (ready > 0)
            return 1;
        if (ready == 0)
            return 0;
        if (errno != EINTR && errno != EAGAIN)
            return -1;
    }
}

int64_t skt_read_some(int socket, void *buffer, size_t n)
{
    for (;;) {
        const ssize_t got = read(socket, buffer, n);
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

// ---------------------------------------------------------------- life cycle
void skt_init()
{
    signal(SIGALRM, SIG_IGN);
    signal(SIGPIPE, SIG_IGN);
}

void skt_term() {}

int skt_open_with_timeout(const char *host, int port, uint32_t timeout)
{
    if (host != nullptr)
        return open_client(host, port, timeout);
    int s = listen_on(AF_INET6, port);
    if (s < 0)
        s = listen_on(AF_INET, port);
    if (s >= 0)
        tune_socket(s);
    return s;
}

int skt_open(const char *host, int port)
{
    return skt_open_with_timeout(host, port, 0);
}

int skt_listen(const char *host, int port)
{
    if (host == nullptr)
        return skt_open_with_timeout(nullptr, port, 0);
    char service[16];
    snprintf(service, sizeof service, "%d", port);
    addrinfo hints{};
    hints.ai_flags = AI_NUMERICSERV | AI_PASSIVE;
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo *found = nullptr;
    if (const int code = getaddrinfo(host, service, &hints, &found); code != 0)
        return code;
    int listening = -1;
    for (const addrinfo *a = found; a != nullptr && listening < 0; a = a->ai_next) {
        const int s = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
        if (s < 0)
            continue;
        if (set_int_option(s, SOL_SOCKET, SO_REUSEADDR, 1) == 0 && bind(s, a->ai_addr, a->ai_addrlen) == 0 &&
            listen(s, SKT_LISTEN_BACKLOG) == 0)
            listening = s;
        else
            close(s);
    }
    freeaddrinfo(found);
    if (listening >= 0)
        tune_socket(listening);
    return listening;
}

int open_socket_with_timeout(const char *host, int port, uint32_t timeout)
{
    const int s = skt_open_with_timeout(host, port, timeout);
    if (s != 0)
        return s;
    // Callers take 0 for "none": a socket there could never be used or closed by them.
    close(s);
    return -1;
}

int open_socket(const char *host, int port)
{
    return open_socket_with_timeout(host, port, 0);
}

int skt_close(int socket)
{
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
    if (getsockname(socket, reinterpret_cast<sockaddr *>(&address), &size) != 0)
        return -1;
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6 *>(&address)->sin6_port);
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in *>(&address)->sin_port);
    return -1;
}

// ---------------------------------------------------------------- accepting
namespace {

// Family id, raw address and text of an accepted peer into the optional outputs.
void describe_peer(const sockaddr_storage &peer, int *family, unsigned char *address, d_string *text);

// One accept, tried again after an interruption, and after EAGAIN too when wait_again (a
// blocking listener that reports it spuriously). The client with Nagle's algorithm off, or
// -1 with errno in *error.
int accept_peer(int socket, bool wait_again, int *family, unsigned char *address, d_string *text, int *error)
{
    sockaddr_storage peer{};
    int client;
    for (;;) {
        socklen_t size = sizeof peer;
        client = accept(socket, reinterpret_cast<sockaddr *>(&peer), &size);
        if (client >= 0)
            break;
        if (errno != EINTR && !(wait_again && retryable(errno))) {
            if (error != nullptr)
                *error = errno;
            return -1;
        }
    }
    describe_peer(peer, family, address, text);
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
    const int flags = fcntl(socket, F_GETFL, 0);
    if (flags < 0)
        return 0;
    return fcntl(socket, F_SETFL, on != 0 ? flags | O_NONBLOCK : flags & ~O_NONBLOCK) == 0 ? 1 : 0;
}

int skt_set_backlog(int socket, int backlog)
{
    return listen(socket, backlog) == 0 ? 1 : 0;
}

namespace {

void describe_peer(const sockaddr_storage &peer, int *family, unsigned char *address, d_string *text)
{
    int id = SKT_FAMILY_OTHER;
    unsigned char raw[16] = {};
    if (peer.ss_family == AF_INET) {
        id = SKT_FAMILY_IPV4;
        memcpy(raw, &reinterpret_cast<const sockaddr_in *>(&peer)->sin_addr, 4);
    } else if (peer.ss_family == AF_INET6) {
        const in6_addr &a = reinterpret_cast<const sockaddr_in6 *>(&peer)->sin6_addr;
        if (is_v4_mapped(a)) {
            id = SKT_FAMILY_IPV4;
            memcpy(raw, a.s6_addr + 12, 4);
        } else {
            id = SKT_FAMILY_IPV6;
            memcpy(raw, a.s6_addr, 16);
        }
    }
    if (family != nullptr)
        *family = id;
    if (address != nullptr && id != SKT_FAMILY_OTHER)
        memcpy(address, raw, id == SKT_FAMILY_IPV4 ? 4 : 16);
    if (text != nullptr && id != SKT_FAMILY_OTHER)
        qv_inet_ntop(id, raw, text);
}

}  // namespace

int skt_accept(int socket)
{
    return skt_accept_client(socket, nullptr, nullptr, nullptr);
}

int skt_accept_client_with_timeout(int socket, uint32_t timeout, int *family, unsigned char *address, d_string *text)
{
    if (wait_for_client(socket, timeout) != 1)
        return -1;
    return skt_accept_client(socket, family, address, text);
}

int skt_accept_with_timeout(int socket, uint32_t timeout)
{
    return skt_accept_client_with_timeout(socket, timeout, nullptr, nullptr, nullptr);
}

int skt_accept_nonblocking(int socket)
{
    return skt_accept_with_timeout(socket, 0);
}

int qv_inet_ntop(int family, const void *address, d_string *s)
{
    if (family != SKT_FAMILY_IPV4 && family != SKT_FAMILY_IPV6) {
        QV_RAISE(QV_ERR_ERROR, "unknown address family ID (%d)\n", family);
        return -1;
    }
    if (d_string_adjust_size(s, SKT_ADDRESS_TEXT_SIZE) == 0)
        return 1;
    if (inet_ntop(family == SKT_FAMILY_IPV4 ? AF_INET : AF_INET6, address, get_buff_d_string(s),
                  SKT_ADDRESS_TEXT_SIZE) == nullptr)
        return 1;
    set_last_char_pos_d_string(s, strlen(get_buff_d_string(s)));
    return 0;
}

char *qv_inet_ntoa(uint32_t address, char *buffer)
{
    unsigned char b[4];
    memcpy(b, &address, 4);
    snprintf(buffer, 16, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
    return buffer;
}

// ---------------------------------------------------------------- readiness
int skt_is_ready_to_read(int socket, uint32_t timeout)
{
    return wait_for_client(socket, timeout) != 0;
}

int skt_is_ready_to_write(int socket, uint32_t timeout)
{
    uint32_t budget = timeout;
    return skt_wait(socket, POLLOUT, &budget) != 0;
}

int skt_is_ready_to_close(int socket, uint32_t timeout)
{
    uint32_t budget = timeout;
    return skt_wait(socket, POLLPRI, &budget) != 0;
}

int skt_is_connected(int socket)
{
    if (socket < 0)
        return 0;
    uint32_t none = 0;
    const int pending = skt_wait(socket, POLLIN, &none);
    if (pending == 0)
        return 1;
    if (pending < 0)
        return 0;
    char byte;
    for (;;) {
        const ssize_t peeked = recv(socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        if (peeked >= 0)
            return peeked > 0 ? 1 : 0;
        if (errno != EINTR)
            return -1;
    }
}

// ---------------------------------------------------------------- options
void qv_socket_enable_nagles_algorithm(int socket, int on)
{
    if (skt_is_connected(socket) != 0)
        set_int_option(socket, IPPROTO_TCP, TCP_NODELAY, on ? 0 : 1);
}

int qv_socket_is_nagles_algorithm_enabled(int socket)
{
    if (skt_is_connected(socket) == 0)
        return -1;
    const int delay_off = get_int_option(socket, IPPROTO_TCP, TCP_NODELAY);
    return delay_off < 0 ? -1 : delay_off == 0 ? 1 : 0;
}

int qv_socket_enable_keepalive(int socket, int on)
{
    if (skt_is_connected(socket) == 0)
        return 0;
    return set_int_option(socket, SOL_SOCKET, SO_KEEPALIVE, on);
}

int qv_socket_is_keepalive_enabled(int socket)
{
    if (skt_is_connected(socket) == 0)
        return -1;
    return get_int_option(socket, SOL_SOCKET, SO_KEEPALIVE);
}

int qv_socket_enable_time_wait(int socket, int on)
{
    if (skt_is_connected(socket) == 0)
        return 0;
    linger l{};
    l.l_onoff = on ? 0 : 1;
    l.l_linger = 0;
    return setsockopt(socket, SOL_SOCKET, SO_LINGER, &l, sizeof l);
}

int qv_socket_is_time_wait_enabled(int socket)
{
    if (skt_is_connected(socket) == 0)
        return -1;
    linger l{};
    socklen_t size = sizeof l;
    if (getsockopt(socket, SOL_SOCKET, SO_LINGER, &l, &size) != 0)
        return -1;
    return l.l_onoff == 0 ? 1 : 0;
}

int qv_socket_set_send_buffer_size(int socket, int bytes)
{
    return skt_is_connected(socket) == 0 ? 0 : set_int_option(socket, SOL_SOCKET, SO_SNDBUF, bytes);
}

int qv_socket_set_recv_buffer_size(int socket, int bytes)
{
    return skt_is_connected(socket) == 0 ? 0 : set_int_option(socket, SOL_SOCKET, SO_RCVBUF, bytes);
}

int qv_socket_get_send_buffer_size(int socket)
{
    return skt_is_connected(socket) == 0 ? -1 : get_int_option(socket, SOL_SOCKET, SO_SNDBUF);
}

int qv_socket_get_recv_buffer_size(int socket)
{
    return skt_is_connected(socket) == 0 ? -1 : get_int_option(socket, SOL_SOCKET, SO_RCVBUF);
}

void skt_flush(int socket)
{
    if (skt_is_connected(socket) == 0)
        return;
    qv_socket_enable_nagles_algorithm(socket, 0);
    write_once(socket, "", 0);
    qv_socket_enable_nagles_algorithm(socket, 1);
}

// ---------------------------------------------------------------- raw writing
int64_t write_n_skt_size_t(int socket, const void *bytes, size_t n)
{
    const char *p = static_cast<const char *>(bytes);
    size_t done = 0;
    while (done < n) {
        const ssize_t sent = write_once(socket, p + done, n - done);
        if (sent > 0)
            done += static_cast<size_t>(sent);
        else if (sent == 0 || !retryable(errno))
            return -1;
    }
    return static_cast<int64_t>(n);
}

int32_t write_n_skt(int socket, const void *bytes, int32_t n)
{
    if (n <= 0)
        return n;
    return write_n_skt_size_t(socket, bytes, static_cast<size_t>(n)) < 0 ? -1 : n;
}

int32_t write_skt(int socket, const char *text)
{
    return write_n_skt(socket, text, static_cast<int32_t>(strlen(text)));
}

int skt_write(int socket, const char *text)
{
    const size_t n = strlen(text);
    return write_n_skt_size_t(socket, text, n) == static_cast<int64_t>(n) ? 1 : 0;
}

int skt_fputs(int socket, const char *text)
{
    return skt_write(socket, text) == 1 && write_n_skt(socket, "\n", 1) == 1 ? 1 : 0;
}

int32_t skt_printf(int socket, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    d_string *s = init_vsprintf_d_string(format, args);
    va_end(args);
    if (s == nullptr)
        return -1;
    const int32_t written = write_n_skt(socket, get_buff_d_string(s), static_cast<int32_t>(last_c_d_string(s)));
    free_d_string(s);
    return written;
}

int skt_write_n_with_timeout(int socket, const void *bytes, int32_t n, uint32_t timeout)
{
    if (skt_is_ready_to_write(socket, timeout) == 0)
        return 0;
    return write_n_skt(socket, bytes, n) == n ? 1 : 0;
}

int skt_write_with_timeout(int socket, const char *text, uint32_t timeout)
{
    return skt_write_n_with_timeout(socket, text, static_cast<int32_t>(strlen(text)), timeout);
}

// ---------------------------------------------------------------- raw reading
int64_t read_skt_size_t(int socket, void *buffer, size_t n)
{
    char *p = static_cast<char *>(buffer);
    size_t done = 0;
    while (done < n) {
        const ssize_t got = read(socket, p + done, n - done);
        if (got > 0)
            done += static_cast<size_t>(got);
        else if (got == 0)
            break;
        else if (!retryable(errno))
            return -1;
    }
    return static_cast<int64_t>(done);
}

int32_t read_skt(int socket, void *buffer, int32_t n)
{
    if (n <= 0)
        return 0;
    return static_cast<int32_t>(read_skt_size_t(socket, buffer, static_cast<size_t>(n)));
}

int skt_read(d_string *s, int socket)
{
    clear_d_string(s);
    for (;;) {
        char byte;
        const int64_t got = skt_read_some(socket, &byte, 1);
        if (got == 0)
            return 1;
        if (got < 0 || d_string_add_char(s, static_cast<unsigned char>(byte)) == 0)
            return 0;
    }
}

int skt_buffer_read(d_string *s, int chunk, int socket)
{
    clear_d_string(s);
    if (chunk <= 0)
        return 0;
    for (;;) {
        if (d_string_additional_space(s, static_cast<uint64_t>(chunk) + 1) == 0)
            return 0;
        const int64_t got = skt_read_some(socket, get_buff_d_string(s) + last_c_d_string(s), static_cast<size_t>(chunk));
        if (got == 0)
            return 1;
        if (got < 0)
            return 0;
        set_last_char_pos_d_string(s, last_c_d_string(s) + static_cast<uint64_t>(got));
        get_buff_d_string(s)[last_c_d_string(s)] = '\0';
    }
}

namespace {

// Room for one more chunk after the bytes already held, doubling as the text grows.
char *chunk_room(d_string *s, size_t chunk)
{
    const uint64_t need = last_c_d_string(s) + chunk + 1;
    if (need > s->capacity && exp_adjust_size_d_string(s, need, 2.0f) == 0)
        return nullptr;
    return get_buff_d_string(s) + last_c_d_string(s);
}

void keep_chunk(d_string *s, int64_t got)
{
    set_last_char_pos_d_string(s, last_c_d_string(s) + static_cast<uint64_t>(got));
    get_buff_d_string(s)[last_c_d_string(s)] = '\0';
}

}  // namespace

int64_t skt_read_fully_blocking(d_string *s, int socket)
{
    clear_d_string(s);
    for (;;) {
        if (skt_wait(socket, POLLIN, nullptr) < 0) {
            qv_diag(QV_DIAG_ERROR, "select: %s\n", strerror(errno));
            return -1;
        }
        char *room = chunk_room(s, SKT_READ_CHUNK);
        if (room == nullptr)
            return -1;
        const int32_t got = read_skt(socket, room, SKT_READ_CHUNK);
        if (got < 0) {
            qv_diag(QV_DIAG_ERROR, "select: %s\n", strerror(errno));
            return -1;
        }
        keep_chunk(s, got);
        if (got < SKT_READ_CHUNK)
            return static_cast<int64_t>(last_c_d_string(s));
    }
}

int64_t skt_read_fully(d_string *s, int socket, uint32_t timeout)
{
    clear_d_string(s);
    uint32_t budget = timeout;
    for (;;) {
        char *room = chunk_room(s, SKT_READ_CHUNK);
        if (room == nullptr)
            return -1;
        int64_t got;
        if (timeout == SKT_NO_TIMEOUT) {
            got = read_skt(socket, room, SKT_READ_CHUNK);
        } else {
            // Each wait is followed by one read of what is there, so a peer that stalls
            // in mid-chunk ends the read at the budget instead of holding it forever.
            const int ready = skt_wait(socket, POLLIN, &budget);
            if (ready == 0)
                return static_cast<int64_t>(last_c_d_string(s));
            if (ready < 0)
                return -1;
            got = skt_read_some(socket, room, SKT_READ_CHUNK);
        }
        if (got < 0)
            return -1;
        keep_chunk(s, got);
        if (got == 0 || (timeout == SKT_NO_TIMEOUT && got < SKT_READ_CHUNK))
            return static_cast<int64_t>(last_c_d_string(s));
    }
}

int64_t skt_read_fully_with_timeout(d_string *s, int socket, uint32_t timeout)
{
    clear_d_string(s);
    uint32_t budget = timeout;
    for (;;) {
        if (skt_wait(socket, POLLIN, &budget) != 1)
            break;
        char byte;
        if (skt_read_some(socket, &byte, 1) != 1 || d_string_add_char(s, static_cast<unsigned char>(byte)) == 0)
            break;
    }
    return static_cast<int64_t>(last_c_d_string(s));
}

int32_t skt_read_buffer_blocking(void *buffer, int32_t n, int socket)
{
    if (skt_wait(socket, POLLIN, nullptr) < 0)
        return 0;
    if (n > 0)
        memset(buffer, 0, static_cast<size_t>(n));
    return read_skt(socket, buffer, n);
}

int32_t skt_read_buffer(void *buffer, int32_t n, int socket, uint32_t timeout)
{
    if (timeout != SKT_NO_TIMEOUT && skt_is_ready_to_read(socket, timeout) == 0)
        return 0;
    if (n > 0)
        memset(buffer, 0, static_cast<size_t>(n));
    return read_skt(socket, buffer, n);
}

int32_t skt_read_buffer_with_timeout(void *buffer, int32_t n, int socket, uint32_t timeout)
{
    if (n <= 0)
        return 0;
    memset(buffer, 0, static_cast<size_t>(n));
    char *p = static_cast<char *>(buffer);
    uint32_t budget = timeout;
    int32_t done = 0;
    while (done < n && skt_wait(socket, POLLIN, &budget) == 1 && skt_read_some(socket, p + done, 1) == 1)
        done++;
    return done;
}
