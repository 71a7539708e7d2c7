// skt: the system's only access to TCP. Every server and client opens, accepts, waits on,
// reads, writes and closes its connections here. A socket is a plain descriptor and the
// layer keeps no state of its own, so any thread may call it (one socket is read, or
// written, by one thread at a time). Framed values are skt_frame.h; buffered line input
// is bsockin.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct d_string;

// Time-outs are unsigned counts of microseconds. A readiness wait of 0 polls; the bulk
// readers take the all-ones value for "no limit".
constexpr uint32_t SKT_NO_TIMEOUT = 0xFFFFFFFFu;
constexpr int SKT_LISTEN_BACKLOG = 128;
constexpr int SKT_BUFFER_SIZE = 32768;        // send and receive buffers of every opened socket
constexpr int SKT_READ_CHUNK = 32768;         // bulk reads take this many bytes at a time
constexpr int SKT_ADDRESS_TEXT_SIZE = 46;     // room for the text of an IPv6 address
// Family ids given back by accept.
constexpr int SKT_FAMILY_IPV4 = 4;            // IPv4-mapped IPv6 clients count as IPv4
constexpr int SKT_FAMILY_IPV6 = 6;
constexpr int SKT_FAMILY_OTHER = -1;

// How skt_shutdown and skt_wait name directions and events on every platform (the values
// of shutdown(2) and poll(2) on Linux, so callers there may pass those too).
constexpr int SKT_SHUT_RD = 0;
constexpr int SKT_SHUT_WR = 1;
constexpr int SKT_SHUT_RDWR = 2;
constexpr short SKT_READABLE = 0x001;
constexpr short SKT_URGENT = 0x002;
constexpr short SKT_WRITABLE = 0x004;

// Life cycle. skt_init ignores SIGPIPE and SIGALRM, so a write to a vanished peer fails
// with an error instead of ending the process; call it at program start, before threads.
// On Windows it starts Winsock (version 1.1) and answers WSAStartup's result; 0 elsewhere.
int skt_init();
void skt_term();                              // WSACleanup on Windows, else nothing
// With a host: a client connection, IPv6 addresses tried before IPv4, each connect bounded
// by the time-out (0: blocking connect). Without one: a listening socket on every address
// (dual-stack IPv6, else IPv4), SO_REUSEADDR, backlog 128; port 0 lets the kernel pick.
// On Windows a listener takes no address reuse, lingers 1 s on close, backlog 1024.
// The socket has Nagle's algorithm off and 32768-byte buffers. -1 when nothing connected
// or bound; a resolver failure gives its (negative) getaddrinfo code.
int skt_open_with_timeout(const char *host, int port, uint32_t timeout);
int skt_open(const char *host, int port);                      // time-out 0
// A listening socket on the addresses host resolves to (the first that binds: "127.0.0.1"
// or "localhost" keep a server off the network); a null host is every address, as
// skt_open. Options and backlog as skt_open; -1 when nothing bound, a resolver failure its
// (negative) getaddrinfo code.
int skt_listen(const char *host, int port);
int open_socket_with_timeout(const char *host, int port, uint32_t timeout);  // descriptor 0 closed, -1 given
int open_socket(const char *host, int port);
int skt_close(int socket);                                     // close(2)'s result; Windows shuts both ways first
int skt_shutdown(int socket, int how);                         // SKT_SHUT_RD, _WR or _RDWR; shutdown(2)'s result
int skt_local_port(int socket);                                // the port a socket is bound to, -1 when unknown

// Accepting. The new socket has Nagle's algorithm off; -1 on failure or time-out.
// Outputs, each optional: the family id; the raw address (4 bytes for IPv4, 16 for IPv6:
// the caller gives room for 16); the address as text.
int skt_accept_client(int socket, int *family, unsigned char *address, d_string *text);
int skt_accept(int socket);
int skt_accept_client_with_timeout(int socket, uint32_t timeout, int *family, unsigned char *address, d_string *text);
int skt_accept_with_timeout(int socket, uint32_t timeout);     // one wait for a client first
int skt_accept_nonblocking(int socket);                        // a poll, then accept
// For a listener made non-blocking: a client already waiting, or -1 at once when none is
// (a client gone between a readiness report and the accept never blocks the caller).
// Outputs as skt_accept_client; *error gets errno on failure (EAGAIN: nobody waits).
int skt_accept_waiting_client(int socket, int *family, unsigned char *address, int *error);
// O_NONBLOCK on (on != 0) or off; 1, or 0 when fcntl fails.
int skt_set_nonblocking(int socket, int on);
// A listening socket's queue of connections not yet accepted, raised or lowered (the kernel
// caps it at net.core.somaxconn); 1, or 0 when listen fails.
int skt_set_backlog(int socket, int backlog);

// Accept loops. An accept that fails because the process or the system is out of
// descriptors (EMFILE, ENFILE) or of memory for a socket (ENOBUFS, ENOMEM) leaves the client
// in the listener's queue: the listener still reads as ready, so a loop that tries again at
// once spins a core for as long as the shortage lasts. Server loops accept through
// skt_accept_resting, which answers such a failure only after a rest: the loop then tries
// at most once a rest until a descriptor is freed, and still looks at its stop flag.
constexpr uint32_t SKT_ACCEPT_REST = 50000;   // microseconds
bool skt_accept_shortage(int error);          // error (an errno value) is one of the four above
// The rest after a shortage: pause microseconds (0: SKT_ACCEPT_REST), spent in rest(context,
// pause) when it is set (a test counts the rests there instead of sleeping), else in a timed
// wait on nothing. A zeroed record is the default.
struct skt_accept_rest {
    uint32_t pause;
    void (*rest)(void *context, uint32_t pause);
    void *context;
};
// One turn of an accept loop: a wait of at most timeout for a client, then one accept that
// never blocks on a non-blocking listener (a client taken by another thread in between).
// The client (Nagle's algorithm off; family and address as skt_accept_client, each
// optional), or -1 with *error (optional) 0 after a time-out and otherwise errno. After a
// shortage, or another failure that would come again at once (a listener that failed), the
// -1 comes once the rest (null: the default one) is over; a client taken by another thread
// or gone before it was taken costs no rest.
int skt_accept_resting(int socket, uint32_t timeout, const skt_accept_rest *rest, int *family, unsigned char *address,
                       int *error);
// The text of a raw address into s: 0, 1 when the conversion fails, -1 (error raised) for a
// family id other than 4 and 6.
int qv_inet_ntop(int family, const void *address, d_string *s);
// Dotted-decimal text of an IPv4 address in network byte order into buffer (16 bytes).
char *qv_inet_ntoa(uint32_t address, char *buffer);

// Readiness: 1 when the wait ends before the time-out (a failed wait counts as 1), 0 on
// time-out. Waits use poll (select on Windows), so any descriptor number is safe.
int skt_is_ready_to_read(int socket, uint32_t timeout);
int skt_is_ready_to_write(int socket, uint32_t timeout);
int skt_is_ready_to_close(int socket, uint32_t timeout);       // an exceptional condition
// 0 for a negative descriptor or a peer that has closed; 1 when nothing is pending or data
// waits; -1 when peeking fails. Any nonzero result means connected.
int skt_is_connected(int socket);

// Options. Each does nothing on an unconnected socket (setters give 0, queries -1).
void qv_socket_enable_nagles_algorithm(int socket, int on);    // TCP_NODELAY = !on
int qv_socket_is_nagles_algorithm_enabled(int socket);         // 1 with TCP_NODELAY off, 0 on, -1
int qv_socket_enable_keepalive(int socket, int on);            // setsockopt's result
int qv_socket_is_keepalive_enabled(int socket);                // the option's value, or -1
// Off: close resets the connection at once (SO_LINGER on with time 0), no time-wait state.
int qv_socket_enable_time_wait(int socket, int on);
int qv_socket_is_time_wait_enabled(int socket);                // 1 with linger off, 0 on, -1
int qv_socket_set_send_buffer_size(int socket, int bytes);
int qv_socket_set_recv_buffer_size(int socket, int bytes);
int qv_socket_get_send_buffer_size(int socket);                // the value, or -1
int qv_socket_get_recv_buffer_size(int socket);
void skt_flush(int socket);                                    // pushes pending bytes; leaves Nagle's algorithm on

// Raw writing. Interrupted and would-block writes are retried; any other error fails.
int32_t write_n_skt(int socket, const void *bytes, int32_t n);     // n, or -1; n <= 0 gives n
int64_t write_n_skt_size_t(int socket, const void *bytes, size_t n);
int32_t write_skt(int socket, const char *text);                  // write_n_skt over strlen
int skt_write(int socket, const char *text);                      // 1 when all written, else 0
int skt_fputs(int socket, const char *text);                      // the text and "\n"; 1 or 0
int32_t skt_printf(int socket, const char *format, ...) __attribute__((format(printf, 2, 3)));  // bytes written, -1
// 1 when the socket turns writable within the time-out (one wait) and all n bytes went.
int skt_write_n_with_timeout(int socket, const void *bytes, int32_t n, uint32_t timeout);
int skt_write_with_timeout(int socket, const char *text, uint32_t timeout);

// Raw reading. read_skt blocks until n bytes came or the peer closed: the bytes read, -1
// on an error other than an interruption, 0 for n <= 0.
int32_t read_skt(int socket, void *buffer, int32_t n);
int64_t read_skt_size_t(int socket, void *buffer, size_t n);
int skt_read(d_string *s, int socket);                  // byte by byte to the end: 1, 0 on error
int skt_buffer_read(d_string *s, int chunk, int socket);  // the same in reads of up to chunk bytes
int64_t skt_read_fully_blocking(d_string *s, int socket);  // to the end: total bytes, or -1 (prints "select")
// To the end, the waits sharing one budget of timeout microseconds (SKT_NO_TIMEOUT: none):
// a wait that runs out ends the read with what came. Total bytes, or -1 on a read error.
int64_t skt_read_fully(d_string *s, int socket, uint32_t timeout);
// The same, ending once most bytes came (the rest stays unread): a peer cannot make the
// text grow past what the caller can hold.
int64_t skt_read_fully_up_to(d_string *s, int socket, uint32_t timeout, uint64_t most);
int64_t skt_read_fully_with_timeout(d_string *s, int socket, uint32_t timeout);  // byte by byte, shared budget
// Into a zeroed buffer of n bytes: one wait (none for the blocking form or SKT_NO_TIMEOUT),
// then read_skt of n bytes. The bytes read; 0 on time-out or a failed wait; -1 on error.
int32_t skt_read_buffer_blocking(void *buffer, int32_t n, int socket);
int32_t skt_read_buffer(void *buffer, int32_t n, int socket, uint32_t timeout);
// Byte by byte, each wait from one shared budget: the bytes read before n, the end or the time-out.
int32_t skt_read_buffer_with_timeout(void *buffer, int32_t n, int socket, uint32_t timeout);

// ---------------------------------------------------------------- shared by the modules of qvskt
// What each platform's form (skt_posix.cpp, the Winsock one) gives the portable code.
// One readiness wait for events (SKT_READABLE, SKT_WRITABLE, SKT_URGENT) of at most
// *budget microseconds (a null budget: no limit); the time spent is taken off *budget. 1
// ready (a hang-up or error counts), 0 on time-out, -1 when the wait fails for a reason
// other than an interruption.
int skt_wait(int socket, short events, uint32_t *budget);
// One transfer of up to n bytes, retried on interruption where the platform does so: the
// byte count, 0 at the end of the stream, -1 on failure. Windows caps each one below the
// socket's buffer size; skt_read_block is one receive of up to n bytes with no such cap.
int64_t skt_read_some(int socket, void *buffer, size_t n);
int64_t skt_read_block(int socket, void *buffer, size_t n);
int64_t skt_write_some(int socket, const void *bytes, size_t n);
// After a failed transfer: true when the loop should try again (would-block, interrupted).
bool skt_transfer_may_retry();
// One byte peeked without waiting: 1 one waits, 0 the peer closed, -1 the peek failed.
int skt_peek(int socket);
// Integer socket options by name; setters give setsockopt's result, getters the value or -1.
enum skt_option { SKT_OPTION_NODELAY, SKT_OPTION_KEEPALIVE, SKT_OPTION_SEND_BUFFER, SKT_OPTION_RECV_BUFFER };
int skt_set_int_option(int socket, skt_option option, int value);
int skt_get_int_option(int socket, skt_option option);
int skt_set_linger(int socket, int on, int seconds);          // setsockopt's result
int skt_get_linger(int socket);                               // 1 on, 0 off, -1
// The text of a raw IPv4 (family id 4) or IPv6 (6) address into buffer: true when it fit.
bool skt_format_address(int family, const void *address, char *buffer, size_t size);
// An accepted peer's address (4 or 16 raw bytes, IPv4-mapped IPv6 counted as IPv4) into
// skt_accept_client's optional outputs.
void skt_report_peer(int family, const unsigned char *raw, int *family_out, unsigned char *address, d_string *text);
// No Nagle delay and buffers of SKT_BUFFER_SIZE, each after its own liveness test.
void skt_tune(int socket);
