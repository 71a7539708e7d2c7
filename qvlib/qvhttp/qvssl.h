// qvssl: the TLS client behind the https requests of the HTTP client (transfer.h calls
// only these names). Nothing links OpenSSL: qvssl_init loads libssl and libcrypto at run
// time from the two paths it is given and sets up one process-wide client context; until
// it has succeeded no client can be made and the HTTP client refuses https URLs. No
// program of the system calls it: HTTPS is for embedding programs. Each fetch gets one
// client, attached to a TCP socket the caller has already connected. The client sends the
// host as the server name, checks the server's chain against the system trust store and
// its certificate against that host; a server it cannot verify is refused, never talked
// to. Call skt_init first: a write to a vanished peer must fail, not end the process.
#pragma once

#include <cstdint>

struct d_string;
struct qvssl_client;   // opaque: callers hold it as a pointer-sized handle

constexpr int32_t QVSSL_DEFAULT_TIMEOUT = 15;        // seconds, when none (or 0) is set
constexpr uint64_t QVSSL_MAX_LINE = 1u << 20;       // a longer line is an error, not a growing string
constexpr uint64_t QVSSL_IO_CHUNK = 8192;           // bytes per library read or write

// Where Debian keeps OpenSSL 3 (package libssl3): the paths null or empty arguments of
// qvssl_init stand for, in the multiarch library directory of this build.
extern const char QVSSL_DEBIAN_SSL_LIBRARY[];       // ".../libssl.so.3"
extern const char QVSSL_DEBIAN_CRYPTO_LIBRARY[];    // ".../libcrypto.so.3"

// Process-wide set-up, before the threads that fetch start and after they end. init loads
// the TLS library, then the crypto library (OpenSSL 1.1.1 or later: the server-name and
// host checks need it), resolves the entry points and makes the context with peer
// verification on and the default certificate locations loaded. Paths must be absolute (a
// relative one would load whatever the current directory holds); null or empty: the Debian
// path. 1 when TLS is available (also when already set up; the paths are then not looked
// at), else 0 with "Fail to load Openssl DLLs: %s, %s\n" (the two paths) in the process-wide
// log and nothing left loaded. free releases the context and unloads both libraries once
// the last client made before is freed; clients keep working until then.
int qvssl_init(const char *ssl_library_path, const char *crypto_library_path);
void qvssl_free();

// Client life cycle. init_ gives null when qvssl_init has not succeeded (https requests
// then fail) or memory ran out. free_ takes null.
qvssl_client *init_qvssl_client();
void free_qvssl_client(qvssl_client *client);
// The client's time-out: it bounds each wait of the handshake, a read or a write (the HTTP
// client passes its request time-out). <= 0: the default. Null does nothing.
void set_timeout_qvssl_client(qvssl_client *client, int32_t seconds);
// The host the server must prove to be: sent as the server name (not for an address
// literal) and checked against its certificate. 1, or 0 for a null or empty name or one
// holding a control byte (the client then has no host and will not connect).
int set_host_qvssl_client(qvssl_client *client, const char *host);
// Trusts the certificates of one PEM file instead of the system store, for this client
// only: private authorities and test servers. 1, or 0 when the file gives no certificate.
int set_trust_file_qvssl_client(qvssl_client *client, const char *pem_path);

// 1 when the handshake over the connected socket succeeded and the server proved the
// host set above with a chain the trust store accepts; 0 otherwise (no host set, refused
// certificate, time-out, socket error), never -1. The socket is switched to non-blocking
// until close_qvssl_client gives it back as it was.
int connect_server_qvssl_client(qvssl_client *client, int socket);
// Sends the close notification (one attempt, no wait for the peer's) and detaches the
// connection so that the client could be connected again; the socket stays open for the
// caller to close. Null does nothing.
void close_qvssl_client(qvssl_client *client);

// Transfer, at most QVSSL_IO_CHUNK bytes per library call. Every wait is bounded by the
// client's time-out; after a failure the client stays failed until it is connected again.
// The bytes written: length when all went out, fewer when an error or a time-out ended it.
int64_t write_qvssl_client(qvssl_client *client, const void *bytes, uint64_t length);
// Appends the next line to text, its line feed included, and terminates it: the number of
// bytes appended. The text ends without a line feed when the stream ended, failed or ran
// QVSSL_MAX_LINE bytes without one (the stream is then out of step: nothing more is read).
int64_t read_line_qvssl_client(d_string *text, qvssl_client *client);
// Up to length bytes: the number read before length, the end, an error or a time-out.
int64_t read_buff_qvssl_client(void *buffer, uint64_t length, qvssl_client *client);
// Everything until the peer closes (or an error or time-out ends the stream), placed from
// the start of text (its length and terminator set): the number of bytes.
int64_t read_fully_qvssl_client(d_string *text, qvssl_client *client);
