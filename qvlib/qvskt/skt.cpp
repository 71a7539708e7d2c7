// The portable part of the socket layer: everything built over the platform's waits,
// single transfers and options (skt_posix.cpp, or the Winsock form on Windows).
#include "qvskt/skt.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstring>

#include "qvstd/d_string.h"
#include "qvstd/os_time.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_diag.h"

namespace {

// Works on a copy of the time-out, because skt_wait takes the time spent off whatever budget it is
// given. The answer keeps all three cases apart: 1 ready, 0 time-out, -1 failed wait.
int wait_for_client(int socket, uint32_t timeout)
{
    uint32_t budget = timeout;
    return skt_wait(socket, SKT_READABLE, &budget);
}

// Looks at the first 12 of an address's 16 bytes. On a match, bytes 12 to 15 are the IPv4 address.
bool is_v4_mapped(const unsigned char *a)
{
    static const unsigned char prefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    return memcmp(a, prefix, sizeof prefix) == 0;
}

}  // namespace

// The setters' results are dropped: a socket that refuses an option is still usable and keeps that
// option's earlier value.
void skt_tune(int socket)
{
    qv_socket_enable_nagles_algorithm(socket, 0);
    qv_socket_set_send_buffer_size(socket, SKT_BUFFER_SIZE);
    qv_socket_set_recv_buffer_size(socket, SKT_BUFFER_SIZE);
}

// ---------------------------------------------------------------- opening
int skt_open(const char *host, int port)
{
    return skt_open_with_timeout(host, port, 0);
}

int open_socket_with_timeout(const char *host, int port, uint32_t timeout)
{
    const int s = skt_open_with_timeout(host, port, timeout);
    // Negative results pass through unchanged, resolver codes included, so callers must test for
    // below 0 and not for -1 alone.
    if (s != 0)
        return s;
    // Callers take 0 for "none": a socket there could never be used or closed by them.
    skt_close(s);
    return -1;
}

int open_socket(const char *host, int port)
{
    return open_socket_with_timeout(host, port, 0);
}

// ---------------------------------------------------------------- accepting
void skt_report_peer(int family, const unsigned char *raw, int *family_out, unsigned char *address, d_string *text)
{
    // For a family other than 4 and 6 this id is all that gets reported; address and text stay as
    // the caller left them.
    int id = SKT_FAMILY_OTHER;
    unsigned char bytes[16] = {};
    if (family == SKT_FAMILY_IPV4) {
        id = SKT_FAMILY_IPV4;
        memcpy(bytes, raw, 4);
    } else if (family == SKT_FAMILY_IPV6) {
        // A dual-stack listener sees IPv4 clients as 16-byte mapped addresses. Only the last four
        // bytes are kept, so one client gets the same id and text whichever kind of listener took
        // it.
        if (is_v4_mapped(raw)) {
            id = SKT_FAMILY_IPV4;
            memcpy(bytes, raw + 12, 4);
        } else {
            id = SKT_FAMILY_IPV6;
            memcpy(bytes, raw, 16);
        }
    }
    if (family_out != nullptr)
        *family_out = id;
    // An IPv4 peer fills 4 bytes only; the rest of a 16-byte buffer keeps its old content, so read
    // the address by its family id.
    if (address != nullptr && id != SKT_FAMILY_OTHER)
        memcpy(address, bytes, id == SKT_FAMILY_IPV4 ? 4 : 16);
    if (text != nullptr && id != SKT_FAMILY_OTHER)
        qv_inet_ntop(id, bytes, text);
}

int skt_accept(int socket)
{
    return skt_accept_client(socket, nullptr, nullptr, nullptr);
}

int skt_accept_client_with_timeout(int socket, uint32_t timeout, int *family, unsigned char *address, d_string *text)
{
    // Time-out and failed wait both end in -1 here, with no output written. A caller that must
    // tell them apart uses skt_accept_resting.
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

bool skt_accept_shortage(int error)
{
    return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}

int skt_accept_resting(int socket, uint32_t timeout, const skt_accept_rest *rest, int *family, unsigned char *address,
                       int *error)
{
    // A failure of 0 with no client means a time-out. Every other way of getting no client has to
    // leave an errno value here.
    int failure = 0;
    int client = -1;
    const int ready = wait_for_client(socket, timeout);
    // The value must not be 0: that would read as a time-out, skip the rest below and let a loop
    // over a dead listener spin. EBADF fills in for a negative descriptor or an errno that was not
    // set.
    if (ready < 0)
        failure = socket < 0 || errno == 0 ? EBADF : errno;
    else if (ready == 1)
        client = skt_accept_waiting_client(socket, family, address, &failure);
    // A time-out, a client another thread took and a client that left before it was taken
    // are over at once; anything else (a shortage, a listener that failed) would fail again
    // at once.
    const bool passing = failure == 0 || failure == EAGAIN || failure == EWOULDBLOCK || failure == EINTR ||
                         failure == ECONNABORTED || failure == EPROTO;
    if (client < 0 && !passing) {
        // With the default of 50000 microseconds, a loop that keeps failing makes about 20 tries a
        // second.
        const uint32_t pause = rest != nullptr && rest->pause != 0 ? rest->pause : SKT_ACCEPT_REST;
        // The hook replaces the sleep entirely and gets the pause already resolved, so it never
        // sees 0.
        if (rest != nullptr && rest->rest != nullptr)
            rest->rest(rest->context, pause);
        else
            qv_usleep(pause);   // an interrupted rest only ends the turn early
    }
    // The error was saved before the rest, so nothing the rest does to errno can change what is
    // reported.
    if (error != nullptr)
        *error = client < 0 ? failure : 0;
    return client;
}

int qv_inet_ntop(int family, const void *address, d_string *s)
{
    if (family != SKT_FAMILY_IPV4 && family != SKT_FAMILY_IPV6) {
        QV_RAISE(QV_ERR_ERROR, "unknown address family ID (%d)\n", family);
        return -1;
    }
    // The room must exist first, since the text is written straight into the string's buffer.
    if (d_string_adjust_size(s, SKT_ADDRESS_TEXT_SIZE) == 0)
        return 1;
    if (!skt_format_address(family, address, get_buff_d_string(s), SKT_ADDRESS_TEXT_SIZE))
        return 1;
    // Writing through the raw buffer does not move the string's recorded end, so the length is set
    // by hand afterwards.
    set_last_char_pos_d_string(s, strlen(get_buff_d_string(s)));
    return 0;
}

// Copying the bytes out in memory order prints them correctly on big- and little-endian machines
// alike. The longest text has 15 characters, which with the terminator fills the 16 bytes exactly.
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
    // A failed wait (-1) becomes 1 here, so the caller goes on to its read and meets the error
    // there.
    return wait_for_client(socket, timeout) != 0;
}

int skt_is_ready_to_write(int socket, uint32_t timeout)
{
    uint32_t budget = timeout;
    return skt_wait(socket, SKT_WRITABLE, &budget) != 0;
}

int skt_is_ready_to_close(int socket, uint32_t timeout)
{
    uint32_t budget = timeout;
    return skt_wait(socket, SKT_URGENT, &budget) != 0;
}

int skt_is_connected(int socket)
{
    if (socket < 0)
        return 0;
    uint32_t none = 0;
    const int pending = skt_wait(socket, SKT_READABLE, &none);
    // Nothing pending means no close or error has arrived yet. A peer that vanished without a word
    // still counts as connected.
    if (pending == 0)
        return 1;
    if (pending < 0)
        return 0;
    // A closed stream and waiting data both read as ready; peeking tells them apart without
    // consuming a byte that belongs to the next reader.
    return skt_peek(socket);
}

// ---------------------------------------------------------------- options
void qv_socket_enable_nagles_algorithm(int socket, int on)
{
    if (skt_is_connected(socket) != 0)
        skt_set_int_option(socket, SKT_OPTION_NODELAY, on ? 0 : 1);
}

int qv_socket_is_nagles_algorithm_enabled(int socket)
{
    if (skt_is_connected(socket) == 0)
        return -1;
    const int delay_off = skt_get_int_option(socket, SKT_OPTION_NODELAY);
    // The option is the inverse of the question: a TCP_NODELAY of 1 gives 0, a value of 0 gives 1,
    // and a failed query stays -1.
    return delay_off < 0 ? -1 : delay_off == 0 ? 1 : 0;
}

int qv_socket_enable_keepalive(int socket, int on)
{
    if (skt_is_connected(socket) == 0)
        return 0;
    return skt_set_int_option(socket, SKT_OPTION_KEEPALIVE, on);
}

int qv_socket_is_keepalive_enabled(int socket)
{
    if (skt_is_connected(socket) == 0)
        return -1;
    return skt_get_int_option(socket, SKT_OPTION_KEEPALIVE);
}

int qv_socket_enable_time_wait(int socket, int on)
{
    if (skt_is_connected(socket) == 0)
        return 0;
    // Lingering for 0 seconds makes close discard bytes not yet sent, so switch time-wait off only
    // when the peer already has everything it needs.
    return skt_set_linger(socket, on ? 0 : 1, 0);
}

int qv_socket_is_time_wait_enabled(int socket)
{
    if (skt_is_connected(socket) == 0)
        return -1;
    const int lingering = skt_get_linger(socket);
    return lingering < 0 ? -1 : lingering == 0 ? 1 : 0;
}

int qv_socket_set_send_buffer_size(int socket, int bytes)
{
    return skt_is_connected(socket) == 0 ? 0 : skt_set_int_option(socket, SKT_OPTION_SEND_BUFFER, bytes);
}

int qv_socket_set_recv_buffer_size(int socket, int bytes)
{
    return skt_is_connected(socket) == 0 ? 0 : skt_set_int_option(socket, SKT_OPTION_RECV_BUFFER, bytes);
}

int qv_socket_get_send_buffer_size(int socket)
{
    return skt_is_connected(socket) == 0 ? -1 : skt_get_int_option(socket, SKT_OPTION_SEND_BUFFER);
}

int qv_socket_get_recv_buffer_size(int socket)
{
    return skt_is_connected(socket) == 0 ? -1 : skt_get_int_option(socket, SKT_OPTION_RECV_BUFFER);
}

void skt_flush(int socket)
{
    if (skt_is_connected(socket) == 0)
        return;
    // Turning the delay off is what releases held bytes; the empty write adds none. The last step
    // ignores the earlier setting, so a socket set up by skt_tune has Nagle's algorithm on after
    // its first flush.
    qv_socket_enable_nagles_algorithm(socket, 0);
    skt_write_some(socket, "", 0);
    qv_socket_enable_nagles_algorithm(socket, 1);
}

// ---------------------------------------------------------------- raw writing
int64_t write_n_skt_size_t(int socket, const void *bytes, size_t n)
{
    const char *p = static_cast<const char *>(bytes);
    size_t done = 0;
    // One transfer may take only part: of 10 bytes, 4 may go and then 6. On -1 an unknown number
    // has already gone, so sending the whole block again would repeat bytes. With n of 0 the
    // socket is not touched.
    while (done < n) {
        const int64_t sent = skt_write_some(socket, p + done, n - done);
        if (sent > 0)
            done += static_cast<size_t>(sent);
        else if (sent == 0 || !skt_transfer_may_retry())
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
    // An empty text counts as written: 0 equals 0, giving 1.
    return write_n_skt_size_t(socket, text, n) == static_cast<int64_t>(n) ? 1 : 0;
}

int skt_fputs(int socket, const char *text)
{
    // These are two separate writes, so a result of 0 can still mean that the text went out
    // without its newline.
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
    // The text is formatted completely before anything is sent. A result of 0 means it came out
    // empty, not that it failed.
    const int32_t written = write_n_skt(socket, get_buff_d_string(s), static_cast<int32_t>(last_c_d_string(s)));
    free_d_string(s);
    return written;
}

int skt_write_n_with_timeout(int socket, const void *bytes, int32_t n, uint32_t timeout)
{
    // The time-out bounds this wait only; the write below then runs until all bytes went or it
    // fails. A failed wait also gets through, and an n of 0 or less then gives 1.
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
    // A count below n therefore means the peer closed, and 0 that it closed before the first byte.
    // After an error the buffer may hold bytes that the -1 does not count.
    while (done < n) {
        const int64_t got = skt_read_some(socket, p + done, n - done);
        if (got > 0)
            done += static_cast<size_t>(got);
        else if (got == 0)
            break;
        else if (!skt_transfer_may_retry())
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
        // Failure to grow the string ends the read like a socket error; the bytes read so far stay
        // in s.
        if (got < 0 || d_string_add_char(s, static_cast<unsigned char>(byte)) == 0)
            return 0;
    }
}

int skt_buffer_read(d_string *s, int chunk, int socket)
{
    clear_d_string(s);
    // A read of 0 bytes would return 0 and pass for the end of the stream.
    if (chunk <= 0)
        return 0;
    for (;;) {
        // The extra byte is for the terminator. The buffer pointer is fetched again after this
        // call because growing may move the buffer.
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
    // With 32768 bytes held and a chunk of 32768, need is 65537, the last byte being for the
    // terminator. The pointer returned holds only until the string grows again.
    const uint64_t need = last_c_d_string(s) + chunk + 1;
    if (need > s->capacity && exp_adjust_size_d_string(s, need, 2.0f) == 0)
        return nullptr;
    return get_buff_d_string(s) + last_c_d_string(s);
}

// Takes over bytes already written at chunk_room's pointer. Check for a negative count first: the
// unsigned cast would turn it into a huge length.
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
        if (skt_wait(socket, SKT_READABLE, nullptr) < 0) {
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
        // read_skt stops short only at the end of the stream. For 70000 bytes the rounds give
        // 32768, 32768 and 4464; a length that is an exact multiple of the chunk takes one more
        // round of 0 bytes.
        if (got < SKT_READ_CHUNK)
            return static_cast<int64_t>(last_c_d_string(s));
    }
}

int64_t skt_read_fully(d_string *s, int socket, uint32_t timeout)
{
    return skt_read_fully_up_to(s, socket, timeout, UINT64_MAX);
}

int64_t skt_read_fully_up_to(d_string *s, int socket, uint32_t timeout, uint64_t most)
{
    clear_d_string(s);
    uint32_t budget = timeout;
    while (last_c_d_string(s) < most) {
        // The last chunk is cut to what is still allowed: with most at 40000, a full first chunk
        // of 32768 leaves 7232. With most at 0 the loop is never entered and the result is 0.
        const auto chunk = static_cast<int32_t>(std::min<uint64_t>(SKT_READ_CHUNK, most - last_c_d_string(s)));
        char *room = chunk_room(s, static_cast<size_t>(chunk));
        if (room == nullptr)
            return -1;
        int64_t got;
        if (timeout == SKT_NO_TIMEOUT) {
            got = read_skt(socket, room, chunk);
        } else {
            // Each wait is followed by one read of what is there, so a peer that stalls
            // in mid-chunk ends the read at the budget instead of holding it forever.
            const int ready = skt_wait(socket, SKT_READABLE, &budget);
            if (ready == 0)
                return static_cast<int64_t>(last_c_d_string(s));
            if (ready < 0)
                return -1;
            got = skt_read_some(socket, room, chunk);
        }
        if (got < 0)
            return -1;
        keep_chunk(s, got);
        // Under a budget a short read only means that no more had arrived, so just 0 marks the
        // end. Without one, read_skt filled the chunk unless the stream ended.
        if (got == 0 || (timeout == SKT_NO_TIMEOUT && got < chunk))
            return static_cast<int64_t>(last_c_d_string(s));
    }
    return static_cast<int64_t>(last_c_d_string(s));
}

int64_t skt_read_fully_with_timeout(d_string *s, int socket, uint32_t timeout)
{
    clear_d_string(s);
    uint32_t budget = timeout;
    for (;;) {
        // SKT_NO_TIMEOUT is not special here: it is an ordinary budget of about 4295 seconds.
        // Time-out, close and errors all leave the loop the same way, so the result is never
        // negative.
        if (skt_wait(socket, SKT_READABLE, &budget) != 1)
            break;
        char byte;
        if (skt_read_some(socket, &byte, 1) != 1 || d_string_add_char(s, static_cast<unsigned char>(byte)) == 0)
            break;
    }
    return static_cast<int64_t>(last_c_d_string(s));
}

int32_t skt_read_buffer_blocking(void *buffer, int32_t n, int socket)
{
    if (skt_wait(socket, SKT_READABLE, nullptr) < 0)
        return 0;
    // After a short read the rest of the buffer is zero, but n bytes read in full leave no
    // terminator. A failed wait returns before this and leaves the buffer untouched.
    if (n > 0)
        memset(buffer, 0, static_cast<size_t>(n));
    return read_skt(socket, buffer, n);
}

int32_t skt_read_buffer(void *buffer, int32_t n, int socket, uint32_t timeout)
{
    // The time-out covers only the arrival of the first bytes; read_skt then blocks until n bytes
    // came or the peer closed. Use skt_read_buffer_with_timeout to bound the whole read.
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
    // The count is tested first, so a full buffer never waits again. If n is 4 and the peer stalls
    // after two bytes, the result is 2 and the last two bytes stay zero.
    while (done < n && skt_wait(socket, SKT_READABLE, &budget) == 1 && skt_read_some(socket, p + done, 1) == 1)
        done++;
    return done;
}
